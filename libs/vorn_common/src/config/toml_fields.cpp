/*
 * Copies single fields from a parsed table into record fields, going by the exact TOML type: a
 * quoted number is not taken for an integer. Lists, maps and key pairs are built in a local value
 * and moved to `out` only after the last element has passed. Refusals are silent, so a caller
 * cannot tell a missing key from a value of the wrong form.
 */
#include "libs/vorn_common/src/config/toml_fields.h"

#include <limits>
#include <optional>

namespace vorn_common::config::toml_fields {
namespace {

std::optional<int32_t> as_i32(const toml::node& node) {
    const auto* v = node.as_integer();
    if (!v) return std::nullopt;
    const int64_t n = v->get();
    // Checked in 64 bits before the cast: 2147483648 is refused instead of turning into
    // -2147483648.
    if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(n);
}

// An empty array gives empty bytes, which differs from none. The range is checked before the cast,
// since 256 would otherwise become 0.
std::optional<Bytes> as_bytes(const toml::node& node) {
    const auto* array = node.as_array();
    if (!array) return std::nullopt;
    Bytes out;
    out.reserve(array->size());
    for (const toml::node& element : *array) {
        const auto* v = element.as_integer();
        if (!v || v->get() < 0 || v->get() > 255) return std::nullopt;
        out.push_back(static_cast<uint8_t>(v->get()));
    }
    return out;
}

// `Value` is the TOML type that each entry must have, and `get` turns the entry into what the map
// holds. One entry of another type ends the read with `out` unchanged, while an empty table
// replaces `out` with an empty map.
template <class Map, class Value, class Get>
void read_map(const toml::table& table, std::string_view key, Map& out, Get get) {
    const auto* sub = table.get_as<toml::table>(key);
    if (!sub) return;
    Map map;
    for (const auto& [k, v] : *sub) {
        const auto* value = v.template as<Value>();
        if (!value) return;
        map.insert_or_assign(std::string(k.str()), get(*value));
    }
    out = std::move(map);
}

}  // namespace

void read_string(const toml::table& table, std::string_view key, std::string& out) {
    if (const auto* v = table.get_as<std::string>(key)) out = v->get();
}

void read_i32(const toml::table& table, std::string_view key, int32_t& out) {
    if (const toml::node* node = table.get(key))
        if (auto v = as_i32(*node)) out = *v;
}

void read_bool(const toml::table& table, std::string_view key, bool& out) {
    if (const auto* v = table.get_as<bool>(key)) out = v->get();
}

// The length of the two keys is not checked here: `[[], []]` is accepted and gives two empty keys,
// so the user of the pair must test it.
void read_key_pair(const toml::table& table, std::string_view key, KeyPair& out) {
    const auto* array = table.get_as<toml::array>(key);
    // The size test also guards the dereferences below, because `get` returns null past the end.
    if (!array || array->size() != 2) return;
    auto secret = as_bytes(*array->get(0));
    auto pub = as_bytes(*array->get(1));
    if (!secret || !pub) return;
    out = KeyPair{std::move(*secret), std::move(*pub)};
}

void read_flag_map(const toml::table& table, std::string_view key, FlagMap& out) {
    // A flag written as the string "true" refuses the whole map.
    read_map<FlagMap, bool>(table, key, out, [](const toml::value<bool>& v) { return v.get(); });
}

void read_string_map(const toml::table& table, std::string_view key, OptionMap& out) {
    read_map<OptionMap, std::string>(table, key, out, [](const toml::value<std::string>& v) { return v.get(); });
}

// An empty array counts as present and empties `out`; a default list survives only when the key is
// missing or the value is refused.
void read_string_list(const toml::table& table, std::string_view key, std::vector<std::string>& out) {
    const auto* array = table.get_as<toml::array>(key);
    if (!array) return;
    std::vector<std::string> list;
    list.reserve(array->size());
    for (const toml::node& element : *array) {
        const auto* v = element.as_string();
        if (!v) return;
        list.push_back(v->get());
    }
    out = std::move(list);
}

void read_i32x4(const toml::table& table, std::string_view key, std::array<int32_t, 4>& out) {
    const auto* array = table.get_as<toml::array>(key);
    // Three or five numbers leave all four defaults in place; nothing is padded or cut.
    if (!array || array->size() != 4) return;
    std::array<int32_t, 4> values{};
    for (size_t i = 0; i < 4; ++i) {
        auto v = as_i32(*array->get(i));
        if (!v) return;
        values[i] = *v;
    }
    out = values;
}

}  // namespace vorn_common::config::toml_fields
