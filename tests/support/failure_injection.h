#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>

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

}  // namespace quillmar::testing
