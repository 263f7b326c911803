/*
 * Generates the temporary password from the store's options and keeps it in the store. An update
 * replaces the previous password, and readers receive a copy.
 */
#include "libs/vorn_common/src/password_security/temporary_password.h"

#include <sodium.h>

#include <cstdint>

#include "libs/vorn_common/src/config/options.h"
#include "libs/vorn_common/src/password_security/stored_secret.h"

namespace vorn_common::password_security {

std::string random_text(size_t length, std::string_view alphabet) {
    ensure_sodium();
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        uint64_t r = 0;
        randombytes_buf(&r, sizeof r);
        // The alphabet must not be empty, since the remainder would divide by zero. With 64 random
        // bits the remainder is spread almost evenly over a short alphabet.
        out.push_back(alphabet[r % alphabet.size()]);
    }
    return out;
}

std::string generate_temporary_password(Store& store) {
    const std::string length_option = config::get_option("temporary-password-length", store);
    // Only the exact texts "10" and "8" are recognised; an unset option or a value such as "12"
    // gives 6.
    const size_t length = length_option == "10" ? 10 : length_option == "8" ? 8 : 6;
    const bool numeric = config::get_option("allow-numeric-one-time-password", store) == "Y";
    return random_text(length, numeric ? kNumericAlphabet : kPasswordAlphabet);
}

void update_temporary_password(Store& store) {
    std::string fresh = generate_temporary_password(store);
    // The password is generated beforehand, so the callback only has to move it in.
    store.temporary_password().write([&](std::string& password) { password = std::move(fresh); });
}

std::string get_temporary_password(Store& store) { return store.temporary_password().copy(); }

}  // namespace vorn_common::password_security
