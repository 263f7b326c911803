#pragma once

#include <string>
#include <string_view>

namespace shotline::common::hwcodec {

// The record the "_hwcodec" settings file holds: the pretty JSON text of the codec record.
struct HwCodecConfigFile {
    std::string config;
};

// The file's exact TOML text: "config = " and the text as a multi-line literal string (three
// apostrophes, a line break, the text, three apostrophes), then a line break. A text holding three
// apostrophes in a row is written as a multi-line basic string with escapes instead. A TOML reader
// yields exactly the text either way.
std::string hwcodec_file_toml(const HwCodecConfigFile& file);

}  // namespace shotline::common::hwcodec
