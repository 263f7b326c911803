#pragma once

#include <filesystem>
#include <functional>
#include <mutex>

#include <nlohmann/json.hpp>

#include "host/core/state/stores/locked_file.h"
#include "libs/vorn_common/src/result.h"

namespace quillmar::core::state {

// A JSON object kept in one file that several processes share. Reads answer from a cached copy
// that is loaded again whenever the file's stamp changed; every change takes the in-process mutex
// and the lock file, reloads, applies the change and replaces the file, so changes of other
// processes made in between are kept. A file that is not a JSON object reads as the empty object
// (and is replaced by the next change).
class SharedJsonFile {
  public:
    explicit SharedJsonFile(std::filesystem::path path);

    nlohmann::json read();
    // `change` edits the freshly loaded object; the file is written only when it changed.
    vorn_common::Status update(const std::function<void(nlohmann::json&)>& change);

    const std::filesystem::path& path() const { return m_path; }

  private:
    nlohmann::json loadLocked();

    std::filesystem::path m_path;
    std::filesystem::path m_lockPath;
    std::mutex m_mutex;
    FileStamp m_stamp;
    nlohmann::json m_cached = nlohmann::json::object();
    bool m_loaded = false;
};

}  // namespace quillmar::core::state
