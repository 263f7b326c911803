/*
 * Checks key pair lengths and compares the two records that hold unopened secrets by value.
 */
#include "libs/vorn_common/src/config/records.h"

#include <tuple>

namespace vorn_common::config {

// A default-constructed pair has two empty keys and so is not usable.
bool is_usable_key_pair(const KeyPair& pair) {
    return pair.secret_key.size() == kSecretKeyBytes && pair.public_key.size() == kPublicKeyBytes;
}

// A field added to the record must join both ties, or records differing only in it compare equal.
bool Config::operator==(const Config& o) const {
    return std::tie(id, enc_id, password, salt, key_pair, key_confirmed, keys_confirmed) ==
           std::tie(o.id, o.enc_id, o.password, o.salt, o.key_pair, o.key_confirmed, o.keys_confirmed);
}

bool Config2::operator==(const Config2& o) const {
    return std::tie(rendezvous_server, nat_type, serial, unlock_pin, trusted_devices, socks, options) ==
           std::tie(o.rendezvous_server, o.nat_type, o.serial, o.unlock_pin, o.trusted_devices, o.socks, o.options);
}

}  // namespace vorn_common::config
