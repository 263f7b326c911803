#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "libs/vorn_common/src/result.h"

// Files of the core that several processes (the main process, the connection manager, the install
// page) read and write: an advisory lock beside the file, whole-file replacement through a private
// temporary file, and a stamp that tells a reader when another process changed the file.
namespace quillmar::core::state {

// An exclusive advisory lock (flock) on a lock file, held until destruction. Every writer of a
// shared file takes it around its reload-change-store, so no write of another process is lost.
class FileLock {
  public:
    // Creates the lock file (mode 0600) and its directory (0700) when missing; blocks until the
    // lock is free.
    static vorn_common::Result<FileLock> acquire(const std::filesystem::path& lockPath);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    ~FileLock();

  private:
    explicit FileLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

// What identifies one version of a file on disk: a rename gives a new inode, a rewrite in place a
// new time or size. A missing file has a stamp of its own.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    int64_t mtimeNs = 0;
    int64_t size = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const std::filesystem::path& path);

// The whole file, or nothing when it does not exist; an error when it exists but cannot be read.
vorn_common::Result<std::optional<std::string>> readWholeFile(const std::filesystem::path& path);

// Replaces `path` by `bytes`: a temporary file (mode 0600) in the same directory, written, synced
// and renamed over the old one, so a reader sees the old or the new content and never a part. The
// directory is created with mode 0700 when missing.
vorn_common::Status replaceFile(const std::filesystem::path& path, std::string_view bytes);

// Creates `dir` and its missing parents with mode 0700.
vorn_common::Status makePrivateDirectory(const std::filesystem::path& dir);

}  // namespace quillmar::core::state
