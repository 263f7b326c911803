/*
 * Makes and checks time-based one-time codes with HMAC-SHA1, and handles the base32 form in which
 * secrets are exchanged. A time is divided into numbered steps, codeAt() turns a step into a code,
 * and verify() compares the given text with the codes around the current step. The functions keep
 * no state, so the caller stores the secret and supplies the clock.
 */
#include "host/core/state/account/totp.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace quillmar::core::state::totp {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

std::string percentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Works byte by byte, so a UTF-8 character gives several escapes: "é" becomes "%C3%A9". The
    // unsigned type keeps such bytes from being negative, which isalnum() does not accept.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(begin, end - begin));
}

}  // namespace

std::string base32Encode(std::span<const uint8_t> bytes) {
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (uint8_t b : bytes) {
        // At most 4 bits are left over from earlier bytes, so the 32-bit buffer is wide enough.
        // Older bits shift out at the top and are masked off below.
        buffer = (buffer << 8) | b;
        bits += 8;
        while (bits >= 5) {
            out += kAlphabet[(buffer >> (bits - 5)) & 31];
            bits -= 5;
        }
    }
    // The remaining bits are filled with zeros on the right, and no "=" is added. The byte 0x66
    // gives 01100 ("M"), then 110 filled to 11000 ("Y"), so "MY".
    if (bits > 0) out += kAlphabet[(buffer << (5 - bits)) & 31];
    return out;
}

// Accepts lower case and skips grouping characters, but any other character outside the alphabet,
// such as "1", fails the whole text. Leftover bits are dropped: "MY" holds 10 bits and gives the
// one byte 0x66. An empty text gives an empty list, not a failure.
std::optional<std::vector<uint8_t>> base32Decode(std::string_view text) {
    std::vector<uint8_t> out;
    uint32_t buffer = 0;
    int bits = 0;
    for (char raw : text) {
        if (raw == '=' || raw == ' ' || raw == '-') continue;
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(raw)));
        auto index = kAlphabet.find(c);
        if (index == std::string_view::npos) return std::nullopt;
        buffer = (buffer << 5) | static_cast<uint32_t>(index);
        bits += 5;
        if (bits >= 8) {
            out.push_back(static_cast<uint8_t>((buffer >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    }
    return out;
}

std::string codeAt(std::span<const uint8_t> secret, int64_t step) {
    std::array<uint8_t, 8> counter{};
    // Fills the counter with the most significant byte first, as the HMAC input requires: step 258
    // ends in the bytes 1 and 2.
    for (int i = 7; i >= 0; --i) {
        counter[static_cast<size_t>(i)] = static_cast<uint8_t>(step & 0xff);
        step >>= 8;
    }
    std::array<uint8_t, EVP_MAX_MD_SIZE> mac{};
    unsigned int macLength = 0;
    HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()), counter.data(), counter.size(), mac.data(),
         &macLength);
    // The low four bits of the last byte choose where to read. A SHA-1 result has 20 bytes, so
    // even offset 15 reads no further than index 18.
    size_t offset = mac[macLength - 1] & 0x0f;
    // The top bit is cleared, which leaves a 31-bit number.
    uint32_t binary = (uint32_t{mac[offset]} & 0x7f) << 24 | uint32_t{mac[offset + 1]} << 16 |
                      uint32_t{mac[offset + 2]} << 8 | uint32_t{mac[offset + 3]};
    uint32_t modulus = 1;
    for (int i = 0; i < kDigits; ++i) modulus *= 10;
    std::string code = std::to_string(binary % modulus);
    // The remainder has at most kDigits digits, so the padding count cannot go below zero. With
    // six digits, 1234 becomes "001234".
    return std::string(static_cast<size_t>(kDigits) - code.size(), '0') + code;
}

std::string codeForTime(std::span<const uint8_t> secret, int64_t unixSeconds) {
    return codeAt(secret, unixSeconds / kStepSeconds);
}

bool verify(std::span<const uint8_t> secret, std::string_view code, int64_t unixSeconds) {
    std::string given = trim(code);
    // trim() removed only the outer spaces, so a code typed with a gap in the middle fails the
    // length test.
    if (given.size() != static_cast<size_t>(kDigits) || secret.empty()) return false;
    int64_t step = unixSeconds / kStepSeconds;
    // The steps before and after are accepted too, which tolerates a small clock difference or a
    // code typed just as the step changes.
    for (int64_t s = step - 1; s <= step + 1; ++s)
        if (codeAt(secret, s) == given) return true;
    return false;
}

std::string setupUri(std::string_view issuer, std::string_view account, std::string_view base32Secret) {
    // The ":" between issuer and account is written plain, while one inside a name becomes "%3A",
    // so the two parts stay separable. The secret goes in unescaped and must already be base32.
    return "otpauth://totp/" + percentEncode(issuer) + ":" + percentEncode(account) +
           "?secret=" + std::string(base32Secret) + "&issuer=" + percentEncode(issuer);
}

std::vector<uint8_t> newSecret() {
    std::vector<uint8_t> secret(kSecretBytes);
    // sodium_init() may be called repeatedly: it answers 1 when already initialised, and only a
    // negative value is a failure. It must come before randombytes_buf().
    if (sodium_init() < 0) std::abort();  // the process has no randomness at all
    randombytes_buf(secret.data(), secret.size());
    return secret;
}

}  // namespace quillmar::core::state::totp
