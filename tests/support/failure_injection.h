#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "libs/vorn_common/src/config/file_calls.h"
#include "libs/vorn_common/src/config/store.h"

namespace quillmar::testing {

// Ways to make file operations fail that also work as root, where permission bits do not stop
// anything.

// Puts a regular file at `path` (creating its parents), so creating or opening anything beneath
// it fails with ENOTDIR.
void occupy_with_file(const std::filesystem::path& path);

// Puts a non-empty directory at `path`, so renaming a file onto it fails (EISDIR).
void occupy_with_directory(const std::filesystem::path& path);

// While alive, writes that would make a file of this process longer than `bytes` fail with
// EFBIG (SIGXFSZ is ignored meanwhile). Restores the limit and the signal when destroyed.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit previous_{};
    struct sigaction previous_action_ {};
};

// The steps of replacing a settings file, as the store's file calls take them.
enum class FileStep { CreateNew, SetMode, Write, Sync, Close, Rename, OpenDirectory, SyncDirectory };

// While alive, the store's file calls fail at `step` with `error`: the first `times` calls of that
// step, or every one when `times` is none; everything else goes to the system. (A failed close
// still closes.) Puts back the calls installed before when destroyed.
//
//   quillmar::testing::FileCallFailure failure(FileStep::SyncDirectory, EIO);
//   vorn_common::config::store_settings_text("2", "a = 1\n");   // logged, the new file in place
class FileCallFailure {
  public:
    FileCallFailure(FileStep step, int error, std::optional<int> times = std::nullopt,
                    vorn_common::config::Store& store = vorn_common::config::Store::global());
    ~FileCallFailure();
    FileCallFailure(const FileCallFailure&) = delete;
    FileCallFailure& operator=(const FileCallFailure&) = delete;

    // How often the step was reached, failed or not.
    int reached() const;

    class Calls;

  private:
    vorn_common::config::Store& store_;
    std::shared_ptr<const vorn_common::config::FileCalls> previous_;
    std::shared_ptr<Calls> calls_;
};

}  // namespace quillmar::testing
