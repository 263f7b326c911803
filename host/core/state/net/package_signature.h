#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "libs/vorn_common/src/result.h"

namespace quillmar::core::state {

// The key that signs update packages, set when the build is configured; all zero when the build
// has none, and then no package verifies.
using PackageKey = std::array<uint8_t, 32>;

// Checks the detached Ed25519 signature (64 bytes, file `signature`) of the package file
// `package` with `key`. Nothing downloaded is ever run without this check passing.
vorn_common::Status verifyPackageSignature(const std::filesystem::path& package, const std::filesystem::path& signature,
                                           const PackageKey& key);

// The key from its hexadecimal text (64 digits); the all-zero key for any other text.
PackageKey packageKeyFromHex(const std::string& hex);

}  // namespace quillmar::core::state
