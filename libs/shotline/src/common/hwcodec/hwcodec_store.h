#pragma once

#include <optional>
#include <string_view>

#include "libs/shotline/src/common/hwcodec/hwcodec_config.h"

namespace shotline::common::hwcodec {

// Takes a record received from a client: parses `json` (an invalid text gives the default record),
// logs it, writes its pretty JSON into the "_hwcodec" settings file, holds it for the life of the
// process and marks that a record was received. A failed file write is logged by the settings store
// and changes nothing else.
void set_hwcodec_config(std::string_view json);

// A copy of the record held, none before the first set. The settings file is never read back.
std::optional<HwCodecConfig> get_hwcodec_config();

// True once a record was received in this process.
bool hwcodec_config_received();

}  // namespace shotline::common::hwcodec
