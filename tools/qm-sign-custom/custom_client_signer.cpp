/*
 * Turns seed text into an Ed25519 key pair and gives out either a Base64 signed message or the
 * Base64 public key. A caller first gets a seed from parse_sign_seed; both output functions then
 * derive the key pair afresh and keep nothing afterwards. Signing does not check the message, so
 * the caller must run check_custom_client_message before it.
 */
#include "tools/qm-sign-custom/custom_client_signer.h"

#include <sodium.h>

#include <vector>

#include "libs/vorn_common/src/json_text/content.h"
#include "libs/vorn_common/src/password_security/stored_secret.h"

namespace quillmar::tools {
namespace {

using vorn_common::ErrorKind;
using vorn_common::make_error;

struct KeyPair {
    std::array<uint8_t, crypto_sign_ed25519_PUBLICKEYBYTES> public_key{};
    std::array<uint8_t, crypto_sign_ed25519_SECRETKEYBYTES> secret_key{};
    // Wipes the secret key when the pair goes out of scope; unlike a plain memset, sodium_memzero
    // is not optimised away.
    ~KeyPair() { sodium_memzero(secret_key.data(), secret_key.size()); }
};

KeyPair key_pair(const SignSeed& seed) {
    vorn_common::password_security::ensure_sodium();
    KeyPair pair;
    crypto_sign_ed25519_seed_keypair(pair.public_key.data(), pair.secret_key.data(), seed.data());
    return pair;
}

}  // namespace

vorn_common::Result<SignSeed> parse_sign_seed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    const std::string_view hex = first == std::string_view::npos ? std::string_view() : text.substr(first, last - first + 1);
    SignSeed seed{};
    size_t length = 0;
    // 64 digits make 32 bytes. The comparison of `length` also rejects a text in which decoding
    // stopped early.
    if (hex.size() != 64 ||
        sodium_hex2bin(seed.data(), seed.size(), hex.data(), hex.size(), nullptr, &length, nullptr) != 0 ||
        length != seed.size())
        return make_error(ErrorKind::InvalidInput, "the seed must be 64 hexadecimal digits");
    return seed;
}

vorn_common::Status check_custom_client_message(std::string_view message) {
    auto parsed = vorn_common::json_text::parse(message, vorn_common::json_text::Options{.max_depth = 128});
    if (!parsed) return make_error(ErrorKind::InvalidData, "the message is not strict JSON: " + parsed.error().text);
    if (!parsed->object()) return make_error(ErrorKind::InvalidData, "the message is not a JSON object");
    return {};
}

std::string sign_custom_client(std::string_view message, const SignSeed& seed) {
    const KeyPair pair = key_pair(seed);
    // Room for the 64-byte signature in front of the message: 100 bytes of message need 164.
    std::vector<uint8_t> signed_message(message.size() + crypto_sign_ed25519_BYTES);
    unsigned long long length = 0;
    crypto_sign_ed25519(signed_message.data(), &length, reinterpret_cast<const unsigned char*>(message.data()),
                        message.size(), pair.secret_key.data());
    signed_message.resize(length);
    return vorn_common::password_security::base64_encode(signed_message);
}

std::string sign_public_key(const SignSeed& seed) {
    const KeyPair pair = key_pair(seed);
    return vorn_common::password_security::base64_encode(pair.public_key);
}

}  // namespace quillmar::tools
