#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vorn_common/src/config/store.h"

// The stored form of secrets in the settings files: "00" followed by the standard Base64 of a
// secret box (XSalsa20-Poly1305, authenticator first) sealed with the machine key and a nonce of
// 24 zero bytes. The machine key is the machine identifier's first 32 bytes (zero-filled when
// shorter), or the device's public key when there is no identifier; it is built per call and
// wiped after use. Memory and IPC hold the plain texts.
namespace vorn_common::password_security {

using config::Bytes;
using config::Store;

inline constexpr std::string_view kStoredPrefix = "00";
// Longest texts that are sealed (in characters): secrets, and the trusted-device list.
inline constexpr size_t kMaxSecretChars = 128;
inline constexpr size_t kMaxTrustedDevicesChars = 1048576;

enum class Crypt { Seal, Open };

// Seals `data` (always a result: 16 bytes longer) or opens it (nothing when shorter than 16
// bytes or when the authenticator does not verify).
std::optional<Bytes> machine_key_crypt(std::span<const uint8_t> data, Crypt direction, Store& store = Store::global());

// The Base64 of the sealed `data`; nothing for empty data.
std::optional<std::string> encrypt_to_base64(std::span<const uint8_t> data, Store& store = Store::global());

// Opens the Base64 `text`, which must decode whole with its "=" fill; nothing otherwise.
std::optional<Bytes> decrypt_from_base64(std::string_view text, Store& store = Store::global());

struct DecryptedValue {
    std::string text;
    bool decrypted = false;
    bool needs_store = false;  // a non-empty text that was not in stored form
};

// Opens a stored form; any other text (also a stored form that does not open here) comes back
// unchanged and needs a store when it is not empty.
DecryptedValue decrypt_stored_value(std::string_view value, Store& store = Store::global());

// The text to write for `value`: its stored form; the empty text for a value of more than
// `max_chars` characters; `value` unchanged (with an error line) when it is a stored form already.
std::string encrypt_stored_value(std::string_view value, size_t max_chars, Store& store = Store::global());

// True when `value` looks like a stored form: "00", then Base64 that decodes strictly to at least
// the 16 bytes of an authenticator. Such a text that does not open was sealed under another key.
bool has_stored_shape(std::string_view value);

// Standard Base64 with the "=" fill; decoding refuses anything else, whitespace included.
std::string base64_encode(std::span<const uint8_t> data);
std::optional<Bytes> base64_decode(std::string_view text);

// Initialises libsodium once; every user of its functions calls this first.
void ensure_sodium();

}  // namespace vorn_common::password_security
