#pragma once

#include "host/core/state/stores/secret_codec.h"
#include "libs/vorn_common/src/config/store.h"

namespace quillmar::core::state {

// The secrets of the core in the configuration store's stored-secret form, under the machine key
// of `store`: passwords as its sealed text, caches as the Base64 of their secret box.
class StoredSecretCodec : public SecretCodec {
  public:
    explicit StoredSecretCodec(vorn_common::config::Store& store) : m_store(store) {}

    std::string sealSecret(std::string_view plain) override;
    std::optional<std::string> openSecret(std::string_view stored) override;
    std::optional<std::string> sealBlob(std::string_view plain) override;
    std::optional<std::string> openBlob(std::string_view sealed) override;

  private:
    vorn_common::config::Store& m_store;
};

}  // namespace quillmar::core::state
