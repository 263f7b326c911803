/*
 * Turns address-book JSON from outside into the form that is stored. The kForm table fixes which
 * peer members exist and what kind each one is; full_form_peer walks that table to build a whole
 * peer, while update_peer walks the incoming changes and looks their keys up in it. Both send
 * present values through member_value, so a value is checked and converted alike on creation and
 * on update. Tags take a separate path through tag_form, which does not use the table. Refused
 * input comes back as an InvalidInput result that the caller has to test.
 */
#include "tests/support/account_server/peer_form.h"

#include <array>

namespace quillmar::testing::account_server {
namespace {

using vorn_common::ErrorKind;
using vorn_common::make_error;

enum class Kind { Text, Tags, Relay, SameServer };

struct Member {
    std::string_view key;
    Kind kind;
};

// clang-format off
constexpr std::array<Member, 14> kForm{{
    {"id", Kind::Text}, {"hash", Kind::Text}, {"password", Kind::Text}, {"username", Kind::Text},
    {"hostname", Kind::Text}, {"platform", Kind::Text}, {"alias", Kind::Text}, {"tags", Kind::Tags},
    {"forceAlwaysRelay", Kind::Relay}, {"rdpPort", Kind::Text}, {"rdpUsername", Kind::Text},
    {"loginName", Kind::Text}, {"device_group_name", Kind::Text}, {"same_server", Kind::SameServer},
}};
// clang-format on

Json empty_value(Kind kind) {
    switch (kind) {
        case Kind::Text:
            return "";
        case Kind::Tags:
            return Json::array();
        case Kind::Relay:
            return "false";
        case Kind::SameServer:
            return nullptr;
    }
    return nullptr;
}

bool is_tag_list(const Json& value) {
    if (!value.is_array()) return false;
    for (const auto& tag : value)
        if (!tag.is_string()) return false;
    return true;
}

// The stored form of a present member, or an error naming it.
vorn_common::Result<Json> member_value(const Member& member, const Json& value) {
    bool fits = false;
    switch (member.kind) {
        case Kind::Text:
            fits = value.is_string();
            break;
        case Kind::Tags:
            fits = is_tag_list(value);
            break;
        case Kind::Relay:
            // A text must be exactly "true" or "false", so "True", "1" and null are all refused.
            fits = value.is_boolean() || (value.is_string() && (value == "true" || value == "false"));
            break;
        case Kind::SameServer:
            fits = value.is_boolean() || value.is_null();
            break;
    }
    if (!fits) return make_error(ErrorKind::InvalidInput, "wrong type of member \"" + std::string(member.key) + "\"");
    // Only a boolean needs converting here; a text that passed the check is already in its stored
    // form.
    if (member.kind == Kind::Relay && value.is_boolean()) return Json(value.get<bool>() ? "true" : "false");
    return value;
}

const Member* find_member(std::string_view key) {
    for (const auto& member : kForm)
        if (member.key == key) return &member;
    return nullptr;
}

}  // namespace

vorn_common::Result<Json> full_form_peer(const Json& object) {
    if (!object.is_object()) return make_error(ErrorKind::InvalidInput, "a peer must be an object");
    auto id = object.find("id");
    // The id is checked apart from the loop because the table treats it as ordinary text, which
    // would fill in a missing id as "" and let an empty one pass.
    if (id == object.end() || !id->is_string() || id->get<std::string>().empty())
        return make_error(ErrorKind::InvalidInput, "a peer needs a non-empty text \"id\"");
    Json peer = Json::object();
    for (const auto& member : kForm) {
        auto present = object.find(std::string(member.key));
        // Only an absent key takes the empty value. A key that is present with null goes on to
        // member_value, where null fits same_server alone.
        if (present == object.end()) {
            peer[std::string(member.key)] = empty_value(member.kind);
            continue;
        }
        auto value = member_value(member, *present);
        if (!value) return value.error();
        peer[std::string(member.key)] = std::move(*value);
    }
    return peer;
}

vorn_common::Result<void> update_peer(Json& peer, const Json& changes) {
    // Changes are made on a copy, so when the third member of a body is refused, the first two
    // have not touched the caller's peer.
    Json updated = peer;
    for (const auto& [key, value] : changes.items()) {
        // Skipped ahead of any check: an id in the body neither renames the peer nor causes a
        // refusal, whatever its type.
        if (key == "id") continue;
        const Member* member = find_member(key);
        if (!member) return make_error(ErrorKind::InvalidInput, "unknown member \"" + key + "\"");
        auto stored = member_value(*member, value);
        if (!stored) return stored.error();
        updated[key] = std::move(*stored);
    }
    peer = std::move(updated);
    return {};
}

vorn_common::Result<Json> tag_form(const Json& value) {
    Json name;
    Json color = kDefaultTagColor;
    if (value.is_string()) {
        name = value;
    } else if (value.is_object()) {
        // A missing name becomes null here and is then refused by the string check below, together
        // with names of a wrong type.
        name = value.value("name", Json());
        if (value.contains("color")) color = value["color"];
    } else {
        return make_error(ErrorKind::InvalidInput, "a tag must be a text or an object");
    }
    if (!name.is_string() || name.get<std::string>().empty())
        return make_error(ErrorKind::InvalidInput, "a tag needs a non-empty text \"name\"");
    // The test is on the JSON type, not the numeric value, so 5 passes while 5.0 is refused as a
    // floating-point number.
    if (!color.is_number_integer()) return make_error(ErrorKind::InvalidInput, "a tag's \"color\" must be an integer");
    Json tag;
    tag["name"] = name;
    tag["color"] = color;
    return tag;
}

}  // namespace quillmar::testing::account_server
