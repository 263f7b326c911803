// Feeds any bytes as the opened message of a custom-client file (the part after the signature
// check, where outside JSON is read): nothing may crash, and an accepted message holds an object.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/common/custom_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillmar::common;
    const std::string_view message(reinterpret_cast<const char*>(data), size);
    auto result = read_custom_client_message(message);
    if (std::holds_alternative<CustomClientContent>(result) && message.find('{') == std::string_view::npos)
        std::abort();
    return 0;
}
