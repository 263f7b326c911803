// Feeds any bytes to the server configuration's import: nothing may crash, and a configuration
// that decodes exports a text that decodes back to it, trimmed.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ui/common/server_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quillmar::common::ServerConfig;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)quillmar::common::trimSpace(text);
    const auto decoded = ServerConfig::decode(text);
    if (!decoded.ok()) return 0;
    const auto again = ServerConfig::decode(decoded->encode());
    if (!again.ok() || *again != ServerConfig::trimmed(*decoded)) std::abort();
    return 0;
}
