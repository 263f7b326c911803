// Reads any bytes as the SyncConfig pair and as a trusted-device list. A pair that reads must
// write and read back as the same pair in both reading forms, and the two forms must agree
// whenever both read the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "libs/vorn_common/src/config/sync.h"
#include "libs/vorn_common/src/config/trusted_devices.h"
#include "libs/vorn_common/src/json_text/content.h"
#include "libs/vorn_common/src/json_text/text_reader.h"

namespace {

namespace config = vorn_common::config;
namespace jt = vorn_common::json_text;

vorn_common::Result<config::ConfigPair> from_text(std::string_view text) {
    jt::TextReader reader(text);
    auto pair = config::config_pair_from_json(reader);
    if (pair)
        if (auto end = reader.finish(); !end) return end.error();
    return pair;
}

vorn_common::Result<config::ConfigPair> from_content(std::string_view text) {
    auto content = jt::parse(text);
    if (!content) return content.error();
    return config::config_pair_from_content(std::move(*content));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto text_pair = from_text(text);
    auto buffered_pair = from_content(text);
    if (text_pair && buffered_pair && !(*text_pair == *buffered_pair)) std::abort();
    if (text_pair) {
        std::string written;
        config::config_pair_to_json(*text_pair, written);
        auto again = from_text(written);
        auto again_buffered = from_content(written);
        if (!again || !(*again == *text_pair) || !again_buffered || !(*again_buffered == *text_pair)) std::abort();
    }
    if (auto devices = config::trusted_devices_from_json(text)) {
        auto again = config::trusted_devices_from_json(config::trusted_devices_to_json(*devices));
        if (!again || !(*again == *devices)) std::abort();
    }
    return 0;
}
