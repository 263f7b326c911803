/*
 * Passes each step straight to the system, without retries: a short write or an interrupted call
 * is left to the caller, with errno as the system set it.
 */
#include "libs/vorn_common/src/config/file_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace vorn_common::config {

int FileCalls::create_new(const std::filesystem::path& path, mode_t mode) const {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

// Unlike the mode given to open, this one is not reduced by the umask.
int FileCalls::set_mode(int fd, mode_t mode) const { return ::fchmod(fd, mode); }

ssize_t FileCalls::write(int fd, const void* data, size_t size) const { return ::write(fd, data, size); }

int FileCalls::sync(int fd) const { return ::fsync(fd); }

int FileCalls::close(int fd) const { return ::close(fd); }

int FileCalls::rename(const std::filesystem::path& from, const std::filesystem::path& to) const {
    return ::rename(from.c_str(), to.c_str());
}

int FileCalls::open_directory(const std::filesystem::path& path) const {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

std::shared_ptr<const FileCalls> real_file_calls() {
    // Built once, even if threads race here; the object has no state, so sharing it is harmless.
    static const auto calls = std::make_shared<const FileCalls>();
    return calls;
}

}  // namespace vorn_common::config
