#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmar::core::state {

// How the core keeps secrets and private caches at rest. The real one is the configuration
// store's stored-secret form (a secret box under the machine key); tests give their own.
class SecretCodec {
  public:
    virtual ~SecretCodec() = default;

    // The stored form of a short secret (a password); the empty text stays empty.
    virtual std::string sealSecret(std::string_view plain) = 0;
    // The plain text of a stored form; nothing when it does not open on this machine.
    virtual std::optional<std::string> openSecret(std::string_view stored) = 0;

    // The same for a text of any length (a cache file's content).
    virtual std::optional<std::string> sealBlob(std::string_view plain) = 0;
    virtual std::optional<std::string> openBlob(std::string_view sealed) = 0;
};

}  // namespace quillmar::core::state
