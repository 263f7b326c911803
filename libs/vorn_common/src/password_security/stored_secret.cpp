/*
 * Seals secrets for the settings files and opens them again. Sealing runs from the plain text
 * through the secret box to Base64 and the prefix; opening takes the same path backwards, and each
 * stage gives up with an empty optional. The key is derived anew in every machine_key_crypt call,
 * so a value opens only while the store yields the same key. Callers get plain text back from
 * decrypt_stored_value either way and must look at its flags to learn whether the value had been
 * sealed.
 */
#include "libs/vorn_common/src/password_security/stored_secret.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>

#include "libs/vorn_common/src/config/config.h"
#include "libs/vorn_common/src/log/log.h"
#include "libs/vorn_common/src/utf8/utf8.h"

namespace vorn_common::password_security {
namespace {

constexpr std::string_view kTarget = "vorn_common::password_security";

// The machine key; its bytes are wiped when it goes out of scope.
class MachineKey {
  public:
    explicit MachineKey(Store& store) {
        auto facts = store.facts();
        if (auto id = facts->machine_id()) {
            // The smaller size bounds the copy both ways: a 36-byte identifier loses its last 4
            // bytes, while a 20-byte one leaves 12 bytes at their initial zero.
            std::copy_n(id->data(), std::min(id->size(), bytes_.size()), bytes_.begin());
        } else {
            const config::KeyPair pair = config::get_key_pair(store);
            std::copy_n(pair.public_key.data(), std::min(pair.public_key.size(), bytes_.size()), bytes_.begin());
        }
    }
    // The compiler may drop a plain memset on an object about to die; sodium_memzero is made not
    // to be optimised away.
    ~MachineKey() { sodium_memzero(bytes_.data(), bytes_.size()); }
    MachineKey(const MachineKey&) = delete;
    MachineKey& operator=(const MachineKey&) = delete;
    const unsigned char* data() const { return bytes_.data(); }

  private:
    std::array<unsigned char, crypto_secretbox_KEYBYTES> bytes_{};
};

}  // namespace

void ensure_sodium() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) std::abort();  // no secure random source: nothing here can work
    });
}

std::optional<Bytes> machine_key_crypt(std::span<const uint8_t> data, Crypt direction, Store& store) {
    ensure_sodium();
    const std::array<unsigned char, crypto_secretbox_NONCEBYTES> nonce{};
    const MachineKey key(store);
    if (direction == Crypt::Seal) {
        // The authenticator takes the first 16 bytes, so 5 bytes of data become 21.
        Bytes out(data.size() + crypto_secretbox_MACBYTES);
        crypto_secretbox_easy(out.data(), data.data(), data.size(), nonce.data(), key.data());
        return out;
    }
    // The sizes are unsigned: without this check, 10 - 16 would wrap to a huge allocation below.
    if (data.size() < crypto_secretbox_MACBYTES) return std::nullopt;
    Bytes out(data.size() - crypto_secretbox_MACBYTES);
    if (crypto_secretbox_open_easy(out.data(), data.data(), data.size(), nonce.data(), key.data()) != 0)
        return std::nullopt;
    return out;
}

std::string base64_encode(std::span<const uint8_t> data) {
    ensure_sodium();
    // The length counts the terminating NUL: 5 bytes need 8 characters, so this is 9.
    const size_t length = sodium_base64_encoded_len(data.size(), sodium_base64_VARIANT_ORIGINAL);
    std::string out(length, '\0');
    sodium_bin2base64(out.data(), length, data.data(), data.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(length - 1);  // the terminating NUL
    return out;
}

std::optional<Bytes> base64_decode(std::string_view text) {
    ensure_sodium();
    // An upper bound that also covers lengths that are no multiple of 4: 8 characters reserve 9
    // bytes and decode to at most 6.
    Bytes out(text.size() / 4 * 3 + 3);
    size_t length = 0;
    // With no ignore set, a foreign character stops the decoding, and with no end pointer,
    // stopping before the end counts as an error.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    out.resize(length);
    return out;
}

std::optional<std::string> encrypt_to_base64(std::span<const uint8_t> data, Store& store) {
    if (data.empty()) return std::nullopt;
    auto sealed = machine_key_crypt(data, Crypt::Seal, store);
    // Sealing always yields a value, so the result is dereferenced unchecked.
    return base64_encode(*sealed);
}

std::optional<Bytes> decrypt_from_base64(std::string_view text, Store& store) {
    auto sealed = base64_decode(text);
    if (!sealed) return std::nullopt;
    return machine_key_crypt(*sealed, Crypt::Open, store);
}

DecryptedValue decrypt_stored_value(std::string_view value, Store& store) {
    // The size must exceed the prefix, so a bare "00" counts as plain text.
    if (value.size() > kStoredPrefix.size() && value.starts_with(kStoredPrefix)) {
        if (auto opened = decrypt_from_base64(value.substr(kStoredPrefix.size()), store)) {
            const std::string_view bytes(reinterpret_cast<const char*>(opened->data()), opened->size());
            return {utf8::decode_lossy(bytes), true, false};
        }
    }
    return {std::string(value), false, !value.empty()};
}

std::string encrypt_stored_value(std::string_view value, size_t max_chars, Store& store) {
    // Only a value that really opens counts as stored. The plain text "0042" has the prefix, but
    // "42" is not complete Base64, so it is sealed like other texts. This test must come before
    // the length limit: 128 ASCII characters seal to 144 bytes, 192 Base64 characters and 194 with
    // the prefix, which the limit of 128 would turn into an empty text.
    if (decrypt_stored_value(value, store).decrypted) {
        VORN_ERROR(kTarget, "Duplicate encryption!");
        return std::string(value);
    }
    if (utf8::count_scalars(value) > max_chars) return {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(value.data());
    auto body = encrypt_to_base64(std::span<const uint8_t>(bytes, value.size()), store);
    // Sealing refuses only empty data, so this returns the empty text.
    if (!body) return std::string(value);
    return std::string(kStoredPrefix) + *body;
}

// No key is involved, so this can tell a sealed text from a plain one even when it does not open.
// The shortest match has 26 characters: the prefix and 24 for 16 bytes.
bool has_stored_shape(std::string_view value) {
    if (value.size() <= kStoredPrefix.size() || !value.starts_with(kStoredPrefix)) return false;
    auto box = base64_decode(value.substr(kStoredPrefix.size()));
    return box && box->size() >= crypto_secretbox_MACBYTES;
}

}  // namespace vorn_common::password_security
