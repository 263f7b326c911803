/*
 * Each printer writes its record in the text form of the config library's own converters, TOML for
 * LocalConfig and JSON for the others. They live in the records' namespace because gtest finds
 * PrintTo by argument-dependent lookup.
 */
#include "tests/support/record_printers.h"

#include "libs/vorn_common/src/config/json_forms.h"
#include "libs/vorn_common/src/config/local_config.h"
#include "libs/vorn_common/src/config/trusted_devices.h"

namespace vorn_common::config {

void PrintTo(const KeyPair& pair, std::ostream* os) {
    *os << compact_json(nlohmann::ordered_json::array({pair.secret_key, pair.public_key}));
}

void PrintTo(const Config& c, std::ostream* os) { *os << compact_json(config_to_json(c)); }

void PrintTo(const Socks5Server& s, std::ostream* os) { *os << compact_json(socks_to_json(s)); }

void PrintTo(const Config2& c, std::ostream* os) { *os << compact_json(config2_to_json(c)); }

void PrintTo(const LocalConfig& c, std::ostream* os) {
    // The conversion can yield no text, and dereferencing an empty result would be undefined.
    auto text = local_config_to_toml(c);
    *os << (text ? *text : "(not printable)");
}

void PrintTo(const TrustedDevice& d, std::ostream* os) { *os << trusted_devices_to_json({d}); }

}  // namespace vorn_common::config
