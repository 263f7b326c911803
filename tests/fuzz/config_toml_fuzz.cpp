// Loads any bytes as each settings record. A file that reads must also write and read back as
// the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "libs/vorn_common/src/config/config.h"
#include "libs/vorn_common/src/config/config2.h"
#include "libs/vorn_common/src/config/local_config.h"

namespace {

template <class Parse, class Write>
void round_trip(std::string_view text, Parse parse, Write write) {
    auto record = parse(text);
    if (!record) return;
    auto written = write(*record);
    if (!written) return;  // a text that TOML cannot hold is refused, never written
    auto again = parse(*written);
    if (!again || !(*again == *record)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace config = vorn_common::config;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    round_trip(text, config::parse_config_toml, config::config_to_toml);
    round_trip(text, config::parse_config2_toml, config::config2_to_toml);
    round_trip(text, config::parse_local_config_toml, config::local_config_to_toml);
    return 0;
}
