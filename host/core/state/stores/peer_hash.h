#pragma once

#include <string>
#include <string_view>

namespace quillmar::core::state {

// The hash of a remembered peer password that the personal address book keeps: the lower-case
// hex SHA-256 of the password's bytes followed by the peer's salt's bytes. It is enough to
// connect with, so it is kept and logged like the password itself.
std::string peerPasswordHash(std::string_view password, std::string_view salt);

}  // namespace quillmar::core::state
