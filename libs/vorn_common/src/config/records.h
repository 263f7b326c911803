#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The settings records of the service and the values they are made of.
namespace vorn_common::config {

using Bytes = std::vector<uint8_t>;
// Option maps compare keys byte for byte and can be searched with a string_view.
using OptionMap = std::map<std::string, std::string, std::less<>>;
using FlagMap = std::map<std::string, bool, std::less<>>;
// Stored forms of secret fields that did not open on this machine, by field name. The field then
// holds the empty text in memory, and every store writes the stored form back unchanged until the
// field is set anew. Not part of a record's value: comparisons and the JSON forms leave it out.
using UnopenedSecrets = std::map<std::string, std::string, std::less<>>;

// An Ed25519 key pair: the 64-byte secret key (seed, then public key) and the 32-byte public key.
struct KeyPair {
    Bytes secret_key;
    Bytes public_key;
    bool operator==(const KeyPair&) const = default;
};

inline constexpr size_t kSecretKeyBytes = 64;
inline constexpr size_t kPublicKeyBytes = 32;

// True when both keys have their Ed25519 lengths; any other pair counts as no pair at all.
bool is_usable_key_pair(const KeyPair& pair);

// The identity record, kept in the file with the empty suffix.
struct Config {
    std::string id;
    std::string enc_id;
    std::string password;
    std::string salt;
    KeyPair key_pair;
    bool key_confirmed = false;
    FlagMap keys_confirmed;
    UnopenedSecrets unopened;

    bool operator==(const Config& other) const;
};

// Proxy settings: the proxy URL as entered, and its credentials.
struct Socks5Server {
    std::string proxy;
    std::string username;
    std::string password;
    bool operator==(const Socks5Server&) const = default;
};

// The network and security record, kept in the file with the suffix "2".
struct Config2 {
    std::string rendezvous_server;
    int32_t nat_type = 0;
    int32_t serial = 0;
    std::string unlock_pin;
    std::string trusted_devices;  // stored form of the trusted-device list's JSON
    std::optional<Socks5Server> socks;
    OptionMap options;
    UnopenedSecrets unopened;

    bool operator==(const Config2& other) const;
};

// The desktop side's record, kept in the file with the suffix "_local".
struct LocalConfig {
    std::string remote_id;
    std::string kb_layout_type;
    std::array<int32_t, 4> size{};
    std::vector<std::string> fav;
    OptionMap options;
    OptionMap ui_options;
    bool operator==(const LocalConfig&) const = default;
};

// One trusted device; `time` is in milliseconds since the Unix epoch.
struct TrustedDevice {
    Bytes hwid;
    int64_t time = 0;
    std::string id;
    std::string name;
    std::string platform;
    bool operator==(const TrustedDevice&) const = default;
};

// Names of the secret fields in `UnopenedSecrets`.
inline constexpr std::string_view kPasswordField = "password";
inline constexpr std::string_view kUnlockPinField = "unlock_pin";
inline constexpr std::string_view kSocksPasswordField = "socks.password";

}  // namespace vorn_common::config
