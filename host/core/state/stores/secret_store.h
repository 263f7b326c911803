#pragma once

#include <filesystem>
#include <string>

#include "host/core/state/stores/secret_codec.h"
#include "host/core/state/stores/shared_json_file.h"

namespace quillmar::core::state {

// Secrets of the core that are not the service's (the account's access token): one file of mode
// 0600 shared by the core processes, each value sealed (tokens can be longer than a password).
class SecretStore {
  public:
    SecretStore(std::filesystem::path path, SecretCodec& codec);

    // The plain value; empty when unset or when it does not open on this machine.
    std::string get(const std::string& key);
    // The empty value removes the key.
    vorn_common::Status set(const std::string& key, const std::string& value);

  private:
    SharedJsonFile m_file;
    SecretCodec& m_codec;
};

}  // namespace quillmar::core::state
