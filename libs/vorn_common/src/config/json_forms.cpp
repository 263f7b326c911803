/*
 * Turns the settings records into ordered JSON values and dumps such values as text. The record
 * writers only build values, with config2_to_json nesting the proxy record through socks_to_json;
 * compact_json is the separate last step to text.
 */
#include "libs/vorn_common/src/config/json_forms.h"

#include "libs/vorn_common/src/json_object/unique_members.h"

namespace vorn_common::config {

nlohmann::ordered_json socks_to_json(const std::optional<Socks5Server>& socks) {
    // The nullptr becomes a JSON null, so config2_to_json still writes a "socks" member when no
    // proxy is set.
    if (!socks) return nullptr;
    nlohmann::ordered_json out;
    out["proxy"] = socks->proxy;
    out["username"] = socks->username;
    out["password"] = socks->password;
    return out;
}

nlohmann::ordered_json config_to_json(const Config& c) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (!c.id.empty()) out["id"] = c.id;
    out["enc_id"] = c.enc_id;
    out["password"] = c.password;
    out["salt"] = c.salt;
    // The secret key comes first. Bytes convert to arrays of numbers, so an empty pair gives
    // [[],[]].
    out["key_pair"] = nlohmann::ordered_json::array({c.key_pair.secret_key, c.key_pair.public_key});
    out["key_confirmed"] = c.key_confirmed;
    out["keys_confirmed"] = json_object::from_unique_members(c.keys_confirmed);
    return out;
}

nlohmann::ordered_json config2_to_json(const Config2& c) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["rendezvous_server"] = c.rendezvous_server;
    out["nat_type"] = c.nat_type;
    out["serial"] = c.serial;
    out["unlock_pin"] = c.unlock_pin;
    out["trusted_devices"] = c.trusted_devices;
    out["socks"] = socks_to_json(c.socks);
    out["options"] = json_object::from_unique_members(c.options);
    return out;
}

std::string compact_json(const nlohmann::ordered_json& value) {
    // The indent of -1 selects the single-line form; false leaves non-ASCII text unescaped.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace vorn_common::config
