// Feeds any bytes to the strict JSON reader: reading straight from the text and reading the
// parsed generic value must agree on every document, and nothing may crash.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "libs/vorn_common/src/json_text/content.h"
#include "libs/vorn_common/src/json_text/text_reader.h"
#include "tests/vorn_common/json_text/walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vorn_common::json_text;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    TextReader reader(text);
    auto from_text = quillmar::testing::walk(reader);
    auto parsed = parse(text);
    if (from_text.ok() != parsed.ok()) std::abort();

    TextReader skipper(text);
    const bool skipped = skipper.skip_value().ok() && skipper.finish().ok();
    if (!parsed.ok()) return 0;
    // Skipping has no depth limit, so it accepts at least what parsing accepts.
    if (!skipped) std::abort();

    ContentReader content(std::move(*parsed));
    auto from_content = quillmar::testing::walk(content);
    if (!from_content.ok() || *from_content != *from_text) std::abort();
    return 0;
}
