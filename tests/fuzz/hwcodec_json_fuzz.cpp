// Feeds any bytes to the hardware-codec record reader: nothing may crash, and every record it
// accepts must write in both JSON forms and read back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "libs/shotline/src/common/hwcodec/hwcodec_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace shotline::common::hwcodec;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto config = hwcodec_config_from_json(text);
    if (!config) return 0;
    for (auto written : {hwcodec_config_to_json(*config), hwcodec_config_to_pretty_json(*config)}) {
        if (!written) std::abort();
        auto back = hwcodec_config_from_json(*written);
        if (!back || !(*back == *config)) std::abort();
    }
    return 0;
}
