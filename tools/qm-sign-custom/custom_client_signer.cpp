#include "tools/qm-sign-custom/custom_client_signer.h"

#include <sodium.h>

#include <cstdlib>
#include <vector>

#include "libs/vorn_common/src/json_text/content.h"

namespace quillmar::tools {
namespace {

using vorn_common::ErrorKind;
using vorn_common::make_error;

std::string base64(const uint8_t* data, size_t size) {
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

struct KeyPair {
    std::array<uint8_t, crypto_sign_ed25519_PUBLICKEYBYTES> public_key{};
    std::array<uint8_t, crypto_sign_ed25519_SECRETKEYBYTES> secret_key{};
    ~KeyPair() { sodium_memzero(secret_key.data(), secret_key.size()); }
};

KeyPair key_pair(const SignSeed& seed) {
    if (sodium_init() < 0) std::abort();  // no signing without a working libsodium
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
    std::vector<uint8_t> signed_message(message.size() + crypto_sign_ed25519_BYTES);
    unsigned long long length = 0;
    crypto_sign_ed25519(signed_message.data(), &length, reinterpret_cast<const unsigned char*>(message.data()),
                        message.size(), pair.secret_key.data());
    return base64(signed_message.data(), length);
}

std::string sign_public_key(const SignSeed& seed) {
    const KeyPair pair = key_pair(seed);
    return base64(pair.public_key.data(), pair.public_key.size());
}

}  // namespace quillmar::tools
