#pragma once

#include <string>
#include <string_view>

namespace quillmar::core::state {

// The hash of a peer's password that the address book keeps and the peer accepts in the
// password's place: the lower-case hex SHA-256 of the password's bytes followed by the peer's
// salt's bytes.
std::string peerPasswordHash(std::string_view password, std::string_view salt);

}  // namespace quillmar::core::state
