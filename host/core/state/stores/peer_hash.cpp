/*
 * Feeds the password and then the salt into one SHA-256 state and returns the digest as hex; the
 * order is part of the result, so changing it would no longer match hashes already kept.
 */
#include "host/core/state/stores/peer_hash.h"

#include <sodium.h>

#include "libs/vorn_common/src/crypto/sodium.h"

namespace quillmar::core::state {

std::string peerPasswordHash(std::string_view password, std::string_view salt) {
    vorn_common::crypto::ensure_sodium();
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(password.data()), password.size());
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(salt.data()), salt.size());
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    // Two digits per byte and the closing zero: 32 bytes need 65 characters.
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

}  // namespace quillmar::core::state
