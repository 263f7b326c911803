#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shotline::common::hwcodec {

enum class CodecFormat : int32_t { H264 = 0, H265 = 1, VP8 = 2, VP9 = 3, AV1 = 4 };

enum class HwDeviceType : uint8_t {
    AV_HWDEVICE_TYPE_NONE = 0,
    AV_HWDEVICE_TYPE_VDPAU = 1,
    AV_HWDEVICE_TYPE_CUDA = 2,
    AV_HWDEVICE_TYPE_VAAPI = 3,
    AV_HWDEVICE_TYPE_DXVA2 = 4,
    AV_HWDEVICE_TYPE_QSV = 5,
    AV_HWDEVICE_TYPE_VIDEOTOOLBOX = 6,
    AV_HWDEVICE_TYPE_D3D11VA = 7,
    AV_HWDEVICE_TYPE_DRM = 8,
    AV_HWDEVICE_TYPE_OPENCL = 9,
    AV_HWDEVICE_TYPE_MEDIACODEC = 10,
    AV_HWDEVICE_TYPE_VULKAN = 11,
};

struct CodecInfo {
    std::string name;
    std::optional<std::string> mc_name;  // never serialised
    CodecFormat format = CodecFormat::H264;
    int32_t priority = 0;
    HwDeviceType hwdevice = HwDeviceType::AV_HWDEVICE_TYPE_NONE;

    bool operator==(const CodecInfo&) const = default;
};

// The usable hardware encoders and decoders of the machine. The service carries the record without
// interpreting it.
struct HwCodecConfig {
    uint64_t signature = 0;
    std::vector<CodecInfo> ram_encode;
    std::vector<CodecInfo> ram_decode;

    bool operator==(const HwCodecConfig&) const = default;
};

// Variant names as they are serialised ("H264", "AV_HWDEVICE_TYPE_VAAPI"), in value order.
std::span<const std::string_view> codec_format_names();
std::span<const std::string_view> hw_device_type_names();
std::string_view codec_format_name(CodecFormat format);
std::string_view hw_device_type_name(HwDeviceType type);
// Exact, case-sensitive lookups of those names.
std::optional<CodecFormat> codec_format_from_name(std::string_view name);
std::optional<HwDeviceType> hw_device_type_from_name(std::string_view name);

// The form used in logs: every field, mc_name included, enumerations by name.
std::string debug_text(const HwCodecConfig& config);

}  // namespace shotline::common::hwcodec
