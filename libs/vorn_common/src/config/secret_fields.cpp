/*
 * Moves secret texts between their stored form and plain memory, with a side map, `unopened`, for
 * stored forms that this machine cannot open. Opening fills the map, and sealing reads it while
 * the plain text is empty. Setting a value drops the entry, so an unreadable secret outlives a
 * load and a store until it is replaced.
 */
#include "libs/vorn_common/src/config/secret_fields.h"

#include "libs/vorn_common/src/log/log.h"
#include "libs/vorn_common/src/password_security/stored_secret.h"

namespace vorn_common::config {

namespace ps = password_security;

OpenedField open_secret_field(std::string_view field, std::string_view stored, UnopenedSecrets& unopened,
                              Store& store) {
    ps::DecryptedValue d = ps::decrypt_stored_value(stored, store);
    if (d.decrypted) return {std::move(d.text), false};
    if (ps::has_stored_shape(stored)) {
        unopened.insert_or_assign(std::string(field), std::string(stored));
        VORN_WARN("vorn_common::config", "The stored {} does not open on this machine; it is kept unchanged", field);
        return {"", false};
    }
    return {std::move(d.text), d.needs_store};
}

std::string seal_secret_field(std::string_view field, std::string_view plain, const UnopenedSecrets& unopened,
                              size_t max_chars, Store& store) {
    if (plain.empty())
        if (auto it = unopened.find(field); it != unopened.end()) return it->second;
    return ps::encrypt_stored_value(plain, max_chars, store);
}

bool set_secret_field(std::string& field_value, std::string_view field, std::string_view value,
                      UnopenedSecrets& unopened) {
    auto kept = unopened.find(field);
    if (field_value == value && kept == unopened.end()) return false;
    // Dropped even when `value` is empty: otherwise seal_secret_field would write the old form
    // back and the secret could not be cleared.
    if (kept != unopened.end()) unopened.erase(kept);
    field_value = std::string(value);
    return true;
}

}  // namespace vorn_common::config
