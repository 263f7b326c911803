#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "libs/vorn_common/src/result.h"

namespace quillmar::core::jobs {

// A transfer job left unfinished, as the user interface gets it back ("load_last_job"):
// `remote` is the path on the peer's side, `to` the path on this machine, `isRemote` whether it
// ran from the peer to this machine, `fileNum` the file it was at.
struct UnfinishedJob {
    std::string remote;
    std::string to;
    bool showHidden = false;
    int32_t fileNum = 0;
    bool isRemote = false;
    bool operator==(const UnfinishedJob&) const = default;
};

// {"remote", "to", "show_hidden", "file_num", "is_remote"}.
nlohmann::ordered_json unfinishedJson(const UnfinishedJob& job);

// The unfinished jobs of each peer, kept across sessions and processes: one file per peer
// (mode 0600) in a directory of its own (0700), written whole through a temporary. They hold
// paths and numbers, never a secret. Thread-safe.
class UnfinishedJobs {
  public:
    explicit UnfinishedJobs(std::filesystem::path dir) : m_dir(std::move(dir)) {}

    // The peer's jobs, which are forgotten here (the session that takes them keeps them again
    // at its end if they are still unfinished then).
    std::vector<UnfinishedJob> take(const std::string& peerId);
    // Adds jobs to the peer's.
    vorn_common::Status keep(const std::string& peerId, const std::vector<UnfinishedJob>& jobs);

  private:
    std::filesystem::path fileOf(const std::string& peerId) const;
    std::vector<UnfinishedJob> read(const std::filesystem::path& file) const;

    std::filesystem::path m_dir;
    std::mutex m_mutex;
};

}  // namespace quillmar::core::jobs
