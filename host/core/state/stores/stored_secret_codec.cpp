/*
 * Adapts the stored-secret functions of the common library to SecretCodec, passing m_store to each
 * of them. Short secrets and blobs use different pairs of functions, so what sealSecret() returns
 * has to go back through openSecret(), and what sealBlob() returns through openBlob(). The secret
 * pair maps empty to empty without calling the library; the blob pair has no such shortcut and
 * hands even an empty text on. Values that do not open come back as nullopt, not as an empty
 * string.
 */
#include "host/core/state/stores/stored_secret_codec.h"

#include <span>

#include "libs/vorn_common/src/password_security/stored_secret.h"

namespace quillmar::core::state {

namespace ps = vorn_common::password_security;

std::string StoredSecretCodec::sealSecret(std::string_view plain) {
    // Keeps "no secret" recognisable in its stored form: an empty password is stored as the empty
    // text, and openSecret() turns that back into an empty password.
    if (plain.empty()) return {};
    return ps::encrypt_stored_value(plain, ps::kMaxSecretChars, m_store);
}

std::optional<std::string> StoredSecretCodec::openSecret(std::string_view stored) {
    // An empty stored form is a valid answer, a secret that was never set, and has to be handled
    // before decryption, where it would not count as a sealed text. Callers can so tell it from
    // nullopt, which means that the form did not open.
    if (stored.empty()) return std::string();
    auto opened = ps::decrypt_stored_value(stored, m_store);
    // The core writes only stored forms: any other text was not written by it and is not trusted.
    if (!opened.decrypted) return std::nullopt;
    return opened.text;
}

std::optional<std::string> StoredSecretCodec::sealBlob(std::string_view plain) {
    // The span views the caller's bytes without copying them, so it is valid only while `plain`
    // is; it is used up within this call.
    auto bytes = std::span(reinterpret_cast<const uint8_t*>(plain.data()), plain.size());
    return ps::encrypt_to_base64(bytes, m_store);
}

std::optional<std::string> StoredSecretCodec::openBlob(std::string_view sealed) {
    auto bytes = ps::decrypt_from_base64(sealed, m_store);
    if (!bytes) return std::nullopt;
    // Building the string from the byte range keeps its full length, zero bytes included, so a
    // blob comes back exactly as it was sealed.
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace quillmar::core::state
