#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "libs/vorn_common/src/result.h"

namespace quillmar::tools {

using SignSeed = std::array<uint8_t, 32>;

// A seed written as 64 hexadecimal digits; white space around them is ignored.
vorn_common::Result<SignSeed> parse_sign_seed(std::string_view text);

// The text of a custom-client file: standard Base64 of the Ed25519 signed message (signature, then
// the message) made with the key pair of `seed`.
std::string sign_custom_client(std::string_view message, const SignSeed& seed);

// Succeeds when `message` is a strict JSON object no deeper than 128 levels, the only message the
// service accepts.
vorn_common::Status check_custom_client_message(std::string_view message);

// The 44-character Base64 text of the public key of `seed`, the value the service is built with.
std::string sign_public_key(const SignSeed& seed);

}  // namespace quillmar::tools
