#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "host/core/state/stores/locked_file.h"
#include "libs/vorn_common/src/config/records.h"
#include "libs/vorn_common/src/config/store.h"

namespace quillmar::core::state {

// The user's `LocalConfig` record (local options, local UI options, favourites, the last remote
// ID, the keyboard layout type) as the core of one process sees it, while the connection-manager
// and install processes write the same file: a read loads the file again when its stamp changed,
// and a write takes an advisory lock, reloads, changes and stores, so no process loses another's
// change. The file code is the configuration store's.
class LocalSettings {
  public:
    explicit LocalSettings(vorn_common::config::Store& store);

    // The local option through the store's layers; empty when unset.
    std::string option(const std::string& key);
    // Sets a local option by the store's rules (the empty value clears it).
    void setOption(const std::string& key, const std::string& value);

    // The whole record as read now.
    vorn_common::config::LocalConfig record();
    // Changes the record with `change` and stores it.
    void update(const std::function<void(vorn_common::config::LocalConfig&)>& change);

  private:
    void reloadIfChangedLocked();

    vorn_common::config::Store& m_store;
    std::filesystem::path m_path;
    std::filesystem::path m_lockPath;
    std::mutex m_mutex;
    FileStamp m_stamp;
    bool m_loaded = false;
};

}  // namespace quillmar::core::state
