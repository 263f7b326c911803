#pragma once

#include <string>
#include <string_view>

#include "libs/shotline/src/common/hwcodec/hwcodec_config.h"
#include "libs/vorn_common/src/result.h"

namespace shotline::common::hwcodec {

// The compact JSON text handed to IPC clients: members signature, ram_encode, ram_decode and, in each
// codec, name, format, priority, hwdevice, in that order, without whitespace; mc_name is never written.
// Fails when a text is not valid UTF-8.
vorn_common::Result<std::string> hwcodec_config_to_json(const HwCodecConfig& config);

// The same members laid out with two spaces per level, "[]" for an empty list, no final line break.
vorn_common::Result<std::string> hwcodec_config_to_pretty_json(const HwCodecConfig& config);

// Reads a record by the input rules: an object (members in any order, missing ones at their
// defaults, a member given twice invalid, other members skipped) or an array of at most three
// elements in field order; each codec an object with all four fields (other members, mc_name
// included, skipped) or an array of exactly four; enumerations as a variant name or as an object
// with that name as its single member and null as its value. Whitespace may stand around the
// record, nothing else. A text either yields a record or is invalid as a whole.
vorn_common::Result<HwCodecConfig> hwcodec_config_from_json(std::string_view text);

}  // namespace shotline::common::hwcodec
