// The verification key of custom-client files, set per build (QUILLMAR_CUSTOM_CLIENT_PUBKEY); this
// file is compiled once per key.
#include "src/common/custom_client.h"

#ifndef QUILLMAR_CUSTOM_CLIENT_PUBKEY
#error "QUILLMAR_CUSTOM_CLIENT_PUBKEY must be defined"
#endif

namespace quillmar::common {

std::string_view custom_client_public_key() { return QUILLMAR_CUSTOM_CLIENT_PUBKEY; }

}  // namespace quillmar::common
