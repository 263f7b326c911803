/*
 * Checks a package file against its detached signature with libsodium, and converts the
 * hexadecimal key text into the bytes that check needs. Each failure has its own error, and
 * success is returned only after the signature has verified over the whole file.
 */
#include "host/core/state/net/package_signature.h"

#include <sodium.h>

#include <algorithm>

#include "host/core/state/stores/locked_file.h"

namespace quillmar::core::state {

using vorn_common::Error;
using vorn_common::ErrorKind;

vorn_common::Status verifyPackageSignature(const std::filesystem::path& package, const std::filesystem::path& signature,
                                           const PackageKey& key) {
    if (std::all_of(key.begin(), key.end(), [](uint8_t b) { return b == 0; }))
        return Error{ErrorKind::PermissionDenied, "this build has no package signing key"};
    auto data = readWholeFile(package);
    auto sig = readWholeFile(signature);
    if (!data.ok() || !data.value()) return Error{ErrorKind::NotFound, "the package cannot be read"};
    if (!sig.ok() || !sig.value()) return Error{ErrorKind::NotFound, "the package has no signature"};
    // libsodium takes no signature length and reads crypto_sign_BYTES bytes, so a shorter file
    // would be read past its end.
    if (sig.value()->size() != crypto_sign_BYTES) return Error{ErrorKind::InvalidData, "the signature is malformed"};
    // sodium_init may be called repeatedly; it returns 1 when already initialised, so only a
    // negative value is a failure.
    if (sodium_init() < 0) return Error{ErrorKind::Other, "the crypto library cannot start"};
    const auto& bytes = *data.value();
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.value()->data()),
                                    reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                    key.data()) != 0)
        return Error{ErrorKind::PermissionDenied, "the package signature does not verify"};
    return {};
}

PackageKey packageKeyFromHex(const std::string& hex) {
    PackageKey key{};
    if (hex.size() != key.size() * 2) return key;
    size_t written = 0;
    // A character that is not a hexadecimal digit stops the conversion after part of the key may
    // have been written, so a fresh key is returned instead of the partial one.
    if (sodium_hex2bin(key.data(), key.size(), hex.data(), hex.size(), nullptr, &written, nullptr) != 0 ||
        written != key.size())
        return PackageKey{};
    return key;
}

}  // namespace quillmar::core::state
