#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Time-based one-time passwords (RFC 6238 over HMAC-SHA1, 6 digits, 30-second steps) and the
// Base32 secrets and set-up links that authenticator apps read.
namespace quillmar::core::state::totp {

inline constexpr int kDigits = 6;
inline constexpr int64_t kStepSeconds = 30;
inline constexpr size_t kSecretBytes = 20;

// RFC 4648 Base32, upper case, without "=" fill.
std::string base32Encode(std::span<const uint8_t> bytes);
// Accepts upper or lower case, ignores "=" fill, spaces and dashes; nothing for any other character.
std::optional<std::vector<uint8_t>> base32Decode(std::string_view text);

// The code of one time step (HOTP of RFC 4226 with the step number as counter).
std::string codeAt(std::span<const uint8_t> secret, int64_t step);
// The code at a Unix time in seconds.
std::string codeForTime(std::span<const uint8_t> secret, int64_t unixSeconds);

// True when `code` (surrounding whitespace ignored) is the code of the step of `unixSeconds` or of
// the step just before or after it, to allow for clocks that differ a little.
bool verify(std::span<const uint8_t> secret, std::string_view code, int64_t unixSeconds);

// "otpauth://totp/<issuer>:<account>?secret=<base32>&issuer=<issuer>" with the label and issuer
// percent-encoded; the secret is followed by "&" as set-up dialogs expect.
std::string setupUri(std::string_view issuer, std::string_view account, std::string_view base32Secret);

// A new random secret of kSecretBytes bytes.
std::vector<uint8_t> newSecret();

}  // namespace quillmar::core::state::totp
