/*
 * Reads and changes the permanent password, salt and key-confirmation flag in Config and the
 * unlock PIN in Config2. Setters compare within the record's write callback and return early when
 * nothing changes, so the file is stored only after a change. The preset password stays in the
 * builtin settings and is consulted when the stored password is empty; it is not copied into the
 * record.
 */
#include "libs/vorn_common/src/config/passwords.h"

#include "libs/vorn_common/src/config/config.h"
#include "libs/vorn_common/src/config/config2.h"
#include "libs/vorn_common/src/config/options.h"
#include "libs/vorn_common/src/config/secret_fields.h"
#include "libs/vorn_common/src/config/trusted_devices.h"
#include "libs/vorn_common/src/password_security/temporary_password.h"

namespace vorn_common::config {
namespace {

constexpr std::string_view kPresetPasswordKey = "password";
constexpr size_t kSaltLength = 6;

}  // namespace

LayerMap& builtin_settings(Store& store) { return store.builtin_settings(); }

std::string get_permanent_password(Store& store) {
    std::string password = store.config().read([](const Config& c) { return c.password; });
    if (!password.empty()) return password;
    return store.builtin_settings().find(kPresetPasswordKey).value_or(std::string());
}

void set_permanent_password(std::string_view password, Store& store) {
    const bool is_preset = store.builtin_settings().holds(kPresetPasswordKey, password);
    store.config().write([&](Config& c) {
        if (is_preset) {
            // A stored form that did not open also counts as a stored password: the field is empty
            // in memory while the file still holds the secret. There is nothing to clear only when
            // both are absent.
            if (c.password.empty() && !c.unopened.contains(kPasswordField)) return;
            // Stores the empty text rather than the preset itself, so get_permanent_password falls
            // through to the builtin settings.
            set_secret_field(c.password, kPasswordField, "", c.unopened);
        } else if (!set_secret_field(c.password, kPasswordField, password, c.unopened)) {
            return;
        }
        store_config(c, store);
        // Both early returns skip this, so setting the same password again keeps the trusted
        // devices.
        set_trusted_devices({}, store);
    });
}

std::string get_salt(Store& store) {
    std::string salt = store.config().read([](const Config& c) { return c.salt; });
    // Only an empty salt reaches the generator; a stored one is returned unchanged on later calls.
    if (!salt.empty()) return salt;
    salt = password_security::random_text(kSaltLength, password_security::kPasswordAlphabet);
    set_salt(salt, store);
    return salt;
}

void set_salt(std::string_view salt, Store& store) {
    store.config().write([&](Config& c) {
        if (c.salt == salt) return;
        c.salt = std::string(salt);
        store_config(c, store);
    });
}

std::string get_unlock_pin(Store& store) {
    return store.config2().read([](const Config2& c) { return c.unlock_pin; });
}

void set_unlock_pin(std::string_view pin, Store& store) {
    store.config2().write([&](Config2& c) {
        // set_secret_field also receives the unopened forms, because a PIN that did not open reads
        // as empty although its stored form is kept.
        if (set_secret_field(c.unlock_pin, kUnlockPinField, pin, c.unopened)) store_config2(c, store);
    });
}

bool get_key_confirmed(Store& store) {
    return store.config().read([](const Config& c) { return c.key_confirmed; });
}

void set_key_confirmed(bool confirmed, Store& store) {
    store.config().write([&](Config& c) {
        if (c.key_confirmed == confirmed) return;
        c.key_confirmed = confirmed;
        // Reached when the flag goes from true to false; the per-key flags are dropped before the
        // store, so the file gets both changes together.
        if (!confirmed) c.keys_confirmed.clear();
        store_config(c, store);
    });
}

// An option that no layer has reads as the empty text and fails its comparison, so the answer is
// false unless all three values are set explicitly in some layer.
bool hide_cm_allowed(Store& store) {
    if (get_option("approve-mode", store) != "password") return false;
    if (get_option("verification-method", store) != "use-permanent-password") return false;
    return get_option("allow-hide-cm", store) == "Y";
}

}  // namespace vorn_common::config
