#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "host/core/state/stores/secret_codec.h"
#include "libs/vorn_common/src/result.h"

namespace quillmar::core::state {

// A cache of the account server's data (the address book, the device groups): its text is
// returned byte for byte as it was saved, and kept at rest only sealed, in a file of mode 0600,
// because it carries the access token and the peers' shared passwords.
class SealedCache {
  public:
    SealedCache(std::filesystem::path path, SecretCodec& secrets);

    vorn_common::Status save(std::string_view text);
    // The saved text; the empty text when there is none or it does not open on this machine.
    std::string load();
    vorn_common::Status clear();

  private:
    std::filesystem::path m_path;
    SecretCodec& m_secrets;
    std::mutex m_mutex;
};

}  // namespace quillmar::core::state
