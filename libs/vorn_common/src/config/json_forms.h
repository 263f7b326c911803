#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "libs/vorn_common/src/config/json_fields.h"
#include "libs/vorn_common/src/config/records.h"
#include "libs/vorn_common/src/json_text/json_text.h"
#include "libs/vorn_common/src/result.h"

// The JSON forms of `Socks5Server`, `Config` and `Config2` carried by the IPC messages. Writers
// give nlohmann values with the members in their fixed order (compact when dumped); readers work
// over either source of json_text, so the same code reads a payload straight from the message
// text and from a payload already buffered as a generic value. Every field is lenient (a value of
// another form gives the field's default) except `socks`, whose errors make the record unreadable.
namespace vorn_common::config {

// null for none, else {"proxy":..,"username":..,"password":..}.
nlohmann::ordered_json socks_to_json(const std::optional<Socks5Server>& socks);
// "id" only when not empty, then "enc_id", "password", "salt", "key_pair", "key_confirmed",
// "keys_confirmed".
nlohmann::ordered_json config_to_json(const Config& c);
// "rendezvous_server", "nat_type", "serial", "unlock_pin", "trusted_devices", "socks", "options".
nlohmann::ordered_json config2_to_json(const Config2& c);

// A dump without whitespace in which texts that are not UTF-8 get U+FFFD instead of an exception.
std::string compact_json(const nlohmann::ordered_json& value);

inline constexpr std::array<std::string_view, 3> kSocksFields{"proxy", "username", "password"};
inline constexpr std::array<std::string_view, 7> kConfigFields{"id",       "enc_id",        "password",      "salt",
                                                               "key_pair", "key_confirmed", "keys_confirmed"};
inline constexpr std::array<std::string_view, 7> kConfig2Fields{"rendezvous_server", "nat_type", "serial", "unlock_pin",
                                                                "trusted_devices",   "socks",    "options"};

// null is none; an object or an array of at most three values is a record whose texts read as
// empty when they are not texts; a repeated member, or any other value, is an error.
template <class Src>
Result<std::optional<Socks5Server>> read_socks_json(Src& src) {
    auto kind = src.peek();
    if (!kind) return kind.error();
    if (*kind == json_text::Kind::Null) {
        if (auto s = src.read_null(); !s) return s.error();
        return std::optional<Socks5Server>();
    }
    Socks5Server s;
    std::string* fields[] = {&s.proxy, &s.username, &s.password};
    auto read = json_fields::read_record(src, kSocksFields, "struct Socks5Server", [&](size_t i, Src& v) -> Status {
        auto text = json_fields::lenient_string(v);
        if (!text) return text.error();
        json_fields::assign_or_default(*fields[i], std::move(*text));
        return {};
    });
    if (!read) return read.error();
    return std::optional<Socks5Server>(std::move(s));
}

template <class Src>
Result<Config> read_config_json(Src& src) {
    namespace jf = json_fields;
    Config c;
    std::string* texts[] = {&c.id, &c.enc_id, &c.password, &c.salt};
    auto read = jf::read_record(src, kConfigFields, "struct Config", [&](size_t i, Src& v) -> Status {
        if (i < 4) {
            auto r = jf::lenient_string(v);
            if (!r) return r.error();
            jf::assign_or_default(*texts[i], std::move(*r));
        } else if (i == 4) {
            auto r = jf::lenient_key_pair(v);
            if (!r) return r.error();
            jf::assign_or_default(c.key_pair, std::move(*r));
        } else if (i == 5) {
            auto r = jf::lenient_bool(v);
            if (!r) return r.error();
            jf::assign_or_default(c.key_confirmed, std::move(*r));
        } else {
            auto r = jf::lenient_flag_map(v);
            if (!r) return r.error();
            jf::assign_or_default(c.keys_confirmed, std::move(*r));
        }
        return {};
    });
    if (!read) return read.error();
    return c;
}

template <class Src>
Result<Config2> read_config2_json(Src& src) {
    namespace jf = json_fields;
    Config2 c;
    auto read = jf::read_record(src, kConfig2Fields, "struct Config2", [&](size_t i, Src& v) -> Status {
        switch (i) {
            case 1:
            case 2: {
                auto r = jf::lenient_integer<int32_t>(v);
                if (!r) return r.error();
                jf::assign_or_default(i == 1 ? c.nat_type : c.serial, std::move(*r));
                return {};
            }
            case 5: {
                auto r = read_socks_json(v);
                if (!r) return r.error();
                c.socks = std::move(*r);
                return {};
            }
            case 6: {
                auto r = jf::lenient_string_map(v);
                if (!r) return r.error();
                jf::assign_or_default(c.options, std::move(*r));
                return {};
            }
            default: {
                std::string* text = i == 0 ? &c.rendezvous_server : i == 3 ? &c.unlock_pin : &c.trusted_devices;
                auto r = jf::lenient_string(v);
                if (!r) return r.error();
                jf::assign_or_default(*text, std::move(*r));
                return {};
            }
        }
    });
    if (!read) return read.error();
    return c;
}

}  // namespace vorn_common::config
