#include "libs/shotline/src/common/hwcodec/hwcodec_json.h"

#include <array>

#include <nlohmann/json.hpp>

#include "libs/vorn_common/src/json_text/text_reader.h"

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

namespace json = vorn_common::json_text;
using vorn_common::Result;
using vorn_common::Status;

#define TRY(expr)                          \
    do {                                   \
        if (auto s_ = (expr); !s_) return s_.error(); \
    } while (0)

// An object's members in any order: each known field once (`on_field` reads its value), members
// of other names skipped with their values.
template <class OnField>
Status read_object_fields(json::TextReader& in, json::FieldSet& fields, OnField on_field) {
    TRY(in.begin_object());
    std::string name;
    for (;;) {
        auto more = in.next_member(name);
        if (!more) return more.error();
        if (!*more) return {};
        const auto field = fields.find(name);
        if (!field) {
            TRY(in.skip_value());
            continue;
        }
        if (auto marked = fields.mark(*field); !marked) return in.located(marked.error());
        TRY(on_field(*field));
    }
}

// An enumeration: "NAME", or {"NAME": null}.
template <class E>
Result<E> read_variant(json::TextReader& in, std::span<const std::string_view> names, std::string_view what,
                       std::optional<E> (*from_name)(std::string_view)) {
    auto kind = in.peek();
    if (!kind) return kind.error();
    std::string name;
    if (*kind == json::Kind::String) {
        auto s = in.read_string();
        if (!s) return s.error();
        name = std::move(*s);
    } else if (*kind == json::Kind::Object) {
        TRY(in.begin_object());
        auto more = in.next_member(name);
        if (!more) return more.error();
        if (!*more) return in.invalid_type(what);
        TRY(in.read_null());
        auto extra = in.next_member(name);
        if (!extra) return extra.error();
        if (*extra) return in.located(json::invalid_length_error(2, "map with a single key"));
    } else {
        return in.invalid_type(what);
    }
    if (auto value = from_name(name)) return *value;
    return in.located(json::unknown_variant_error(name, names));
}

Result<CodecInfo> read_codec(json::TextReader& in) {
    CodecInfo codec;
    auto read_field = [&](size_t field) -> Status {
        switch (field) {
            case 0: {
                auto kind = in.peek();
                if (!kind) return kind.error();
                if (*kind != json::Kind::String) return in.invalid_type("a string");
                auto s = in.read_string();
                if (!s) return s.error();
                codec.name = std::move(*s);
                return {};
            }
            case 1: {
                auto f = read_variant<CodecFormat>(in, codec_format_names(), "enum CodecFormat", codec_format_from_name);
                if (!f) return f.error();
                codec.format = *f;
                return {};
            }
            case 2: {
                auto p = json::read_integer<int32_t>(in);
                if (!p) return p.error();
                codec.priority = *p;
                return {};
            }
            default: {
                auto d = read_variant<HwDeviceType>(in, hw_device_type_names(), "enum AVHWDeviceType", hw_device_type_from_name);
                if (!d) return d.error();
                codec.hwdevice = *d;
                return {};
            }
        }
    };
    static constexpr std::array<std::string_view, 4> kFields{"name", "format", "priority", "hwdevice"};
    auto kind = in.peek();
    if (!kind) return kind.error();
    if (*kind == json::Kind::Array) {
        TRY(in.begin_array());
        for (size_t i = 0; i < kFields.size(); ++i) {
            auto more = in.next_element();
            if (!more) return more.error();
            if (!*more) return in.located(json::invalid_length_error(i, "struct CodecInfo with 4 elements"));
            TRY(read_field(i));
        }
        auto more = in.next_element();
        if (!more) return more.error();
        if (*more) return in.located(json::invalid_length_error(5, "fewer elements in array"));
        return codec;
    }
    if (*kind != json::Kind::Object) return in.invalid_type("struct CodecInfo");
    json::FieldSet fields(kFields);
    TRY(read_object_fields(in, fields, read_field));
    if (auto all = fields.require_all(); !all) return in.located(all.error());
    return codec;
}

Result<std::vector<CodecInfo>> read_codecs(json::TextReader& in) {
    auto kind = in.peek();
    if (!kind) return kind.error();
    if (*kind != json::Kind::Array) return in.invalid_type("a sequence");
    TRY(in.begin_array());
    std::vector<CodecInfo> codecs;
    for (;;) {
        auto more = in.next_element();
        if (!more) return more.error();
        if (!*more) return codecs;
        auto codec = read_codec(in);
        if (!codec) return codec.error();
        codecs.push_back(std::move(*codec));
    }
}

Status read_record_field(json::TextReader& in, size_t field, HwCodecConfig& config) {
    if (field == 0) {
        auto signature = json::read_integer<uint64_t>(in);
        if (!signature) return signature.error();
        config.signature = *signature;
        return {};
    }
    auto codecs = read_codecs(in);
    if (!codecs) return codecs.error();
    (field == 1 ? config.ram_encode : config.ram_decode) = std::move(*codecs);
    return {};
}

Result<HwCodecConfig> read_record(json::TextReader& in) {
    static constexpr std::array<std::string_view, 3> kFields{"signature", "ram_encode", "ram_decode"};
    HwCodecConfig config;
    auto kind = in.peek();
    if (!kind) return kind.error();
    if (*kind == json::Kind::Array) {
        TRY(in.begin_array());
        for (size_t i = 0;; ++i) {
            auto more = in.next_element();
            if (!more) return more.error();
            if (!*more) return config;
            if (i == kFields.size()) return in.located(json::invalid_length_error(4, "fewer elements in array"));
            TRY(read_record_field(in, i, config));
        }
    }
    if (*kind != json::Kind::Object) return in.invalid_type("struct HwCodecConfig");
    json::FieldSet fields(kFields);
    TRY(read_object_fields(in, fields, [&](size_t field) { return read_record_field(in, field, config); }));
    return config;
}

#undef TRY

}  // namespace

vorn_common::Result<HwCodecConfig> hwcodec_config_from_json(std::string_view text) {
    json::TextReader in(text);
    auto config = read_record(in);
    if (!config) return config.error();
    if (auto end = in.finish(); !end) return end.error();
    return config;
}

vorn_common::Result<std::string> hwcodec_config_to_json(const HwCodecConfig& config) { return dump(config, -1); }

vorn_common::Result<std::string> hwcodec_config_to_pretty_json(const HwCodecConfig& config) { return dump(config, 2); }

}  // namespace shotline::common::hwcodec
