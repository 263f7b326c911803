#include "libs/shotline/src/common/hwcodec/hwcodec_config.h"

#include <array>

#include <fmt/format.h>

namespace shotline::common::hwcodec {
namespace {

constexpr std::array<std::string_view, 5> kFormatNames{"H264", "H265", "VP8", "VP9", "AV1"};

constexpr std::array<std::string_view, 12> kDeviceNames{
    "AV_HWDEVICE_TYPE_NONE",         "AV_HWDEVICE_TYPE_VDPAU",   "AV_HWDEVICE_TYPE_CUDA",
    "AV_HWDEVICE_TYPE_VAAPI",        "AV_HWDEVICE_TYPE_DXVA2",   "AV_HWDEVICE_TYPE_QSV",
    "AV_HWDEVICE_TYPE_VIDEOTOOLBOX", "AV_HWDEVICE_TYPE_D3D11VA", "AV_HWDEVICE_TYPE_DRM",
    "AV_HWDEVICE_TYPE_OPENCL",       "AV_HWDEVICE_TYPE_MEDIACODEC", "AV_HWDEVICE_TYPE_VULKAN",
};

std::optional<size_t> index_of(std::span<const std::string_view> names, std::string_view name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return i;
    return std::nullopt;
}

// Text in the debug form: quoted, with quotes, backslashes and control characters escaped.
std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7f) {
            out += fmt::format("\\u{{{:x}}}", c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string codec_list(const std::vector<CodecInfo>& codecs) {
    std::string out = "[";
    for (size_t i = 0; i < codecs.size(); ++i) {
        const auto& c = codecs[i];
        if (i) out += ", ";
        out += fmt::format("CodecInfo {{ name: {}, mc_name: {}, format: {}, priority: {}, hwdevice: {} }}",
                           quoted(c.name), c.mc_name ? "Some(" + quoted(*c.mc_name) + ")" : std::string("None"),
                           codec_format_name(c.format), c.priority, hw_device_type_name(c.hwdevice));
    }
    return out + "]";
}

}  // namespace

std::span<const std::string_view> codec_format_names() { return kFormatNames; }

std::span<const std::string_view> hw_device_type_names() { return kDeviceNames; }

std::string_view codec_format_name(CodecFormat format) {
    const auto i = static_cast<size_t>(format);
    return i < kFormatNames.size() ? kFormatNames[i] : std::string_view("?");
}

std::string_view hw_device_type_name(HwDeviceType type) {
    const auto i = static_cast<size_t>(type);
    return i < kDeviceNames.size() ? kDeviceNames[i] : std::string_view("?");
}

std::optional<CodecFormat> codec_format_from_name(std::string_view name) {
    if (auto i = index_of(kFormatNames, name)) return static_cast<CodecFormat>(*i);
    return std::nullopt;
}

std::optional<HwDeviceType> hw_device_type_from_name(std::string_view name) {
    if (auto i = index_of(kDeviceNames, name)) return static_cast<HwDeviceType>(*i);
    return std::nullopt;
}

std::string debug_text(const HwCodecConfig& config) {
    return fmt::format("HwCodecConfig {{ signature: {}, ram_encode: {}, ram_decode: {} }}", config.signature,
                       codec_list(config.ram_encode), codec_list(config.ram_decode));
}

}  // namespace shotline::common::hwcodec
