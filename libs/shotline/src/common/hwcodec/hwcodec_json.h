#pragma once

#include <string>

#include "libs/shotline/src/common/hwcodec/hwcodec_config.h"
#include "libs/vorn_common/src/result.h"

namespace shotline::common::hwcodec {

// The compact JSON text handed to IPC clients: members signature, ram_encode, ram_decode and, in each
// codec, name, format, priority, hwdevice, in that order, without whitespace; mc_name is never written.
// Fails when a text is not valid UTF-8.
vorn_common::Result<std::string> hwcodec_config_to_json(const HwCodecConfig& config);

// The same members laid out with two spaces per level, "[]" for an empty list, no final line break.
vorn_common::Result<std::string> hwcodec_config_to_pretty_json(const HwCodecConfig& config);

}  // namespace shotline::common::hwcodec
