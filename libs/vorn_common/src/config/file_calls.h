#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <memory>

// The system calls through which a settings file is replaced, one function each, so that tests
// can make any single step fail (a full disk, an I/O error) and watch what the store leaves behind.
// Each answers like the call it stands for: -1 with errno set on failure.
namespace vorn_common::config {

class FileCalls {
  public:
    virtual ~FileCalls() = default;

    // Creates a file that did not exist, for writing only, never through a link (open(2) with
    // O_CREAT | O_EXCL | O_NOFOLLOW).
    virtual int create_new(const std::filesystem::path& path, mode_t mode) const;
    virtual int set_mode(int fd, mode_t mode) const;  // fchmod(2)
    virtual ssize_t write(int fd, const void* data, size_t size) const;
    virtual int sync(int fd) const;  // fsync(2)
    // close(2): the descriptor is released even when this fails.
    virtual int close(int fd) const;
    virtual int rename(const std::filesystem::path& from, const std::filesystem::path& to) const;
    // Opens a directory for reading, for syncing its entries.
    virtual int open_directory(const std::filesystem::path& path) const;
};

// The calls of the system itself, shared by every store that is given no others.
std::shared_ptr<const FileCalls> real_file_calls();

}  // namespace vorn_common::config
