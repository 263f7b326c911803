#include "libs/shotline/src/common/hwcodec/hwcodec_json.h"

#include <nlohmann/json.hpp>

namespace shotline::common::hwcodec {
namespace {

using nlohmann::ordered_json;

ordered_json codecs_json(const std::vector<CodecInfo>& codecs) {
    ordered_json list = ordered_json::array();
    for (const auto& c : codecs) {
        ordered_json codec;
        codec["name"] = c.name;
        codec["format"] = codec_format_name(c.format);
        codec["priority"] = c.priority;
        codec["hwdevice"] = hw_device_type_name(c.hwdevice);
        list.push_back(std::move(codec));
    }
    return list;
}

vorn_common::Result<std::string> dump(const HwCodecConfig& config, int indent) {
    ordered_json record;
    record["signature"] = config.signature;
    record["ram_encode"] = codecs_json(config.ram_encode);
    record["ram_decode"] = codecs_json(config.ram_decode);
    try {
        return record.dump(indent);
    } catch (const ordered_json::exception& e) {  // invalid UTF-8 in a name
        return vorn_common::make_error(vorn_common::ErrorKind::InvalidData, e.what());
    }
}

}  // namespace

vorn_common::Result<std::string> hwcodec_config_to_json(const HwCodecConfig& config) { return dump(config, -1); }

vorn_common::Result<std::string> hwcodec_config_to_pretty_json(const HwCodecConfig& config) { return dump(config, 2); }

}  // namespace shotline::common::hwcodec
