/*
 * Provides the POSIX file operations the stores build on. A writer takes a FileLock, reads the
 * current content, and passes the new content to replaceFile while the lock is still held. Readers
 * can do without the lock because replacement happens by rename, and they can compare stamps to
 * avoid reading an unchanged file. Missing directories are created on the way by both locking and
 * replacing.
 */
#include "host/core/state/stores/locked_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

namespace quillmar::core::state {
namespace {

using vorn_common::Error;
using vorn_common::ErrorKind;

// Reads errno, so it must run before any cleanup call such as close or unlink can overwrite it.
Error ioError(const std::string& what, const std::filesystem::path& path) {
    return Error{ErrorKind::Other, what + " " + path.string() + ": " + std::strerror(errno)};
}

// The process ID and a random number keep writers in different processes and threads from choosing
// the same name.
std::string temporaryName(const std::filesystem::path& path) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    return path.filename().string() + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(rng());
}

}  // namespace

vorn_common::Status makePrivateDirectory(const std::filesystem::path& dir) {
    // A bare file name has an empty parent path, which means the current directory, so there is
    // nothing to create.
    if (dir.empty()) return {};
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {};
        return Error{ErrorKind::Other, "not a directory: " + dir.string()};
    }
    // Parents come first: for a/b/c, a is made, then a/b, then a/b/c. The comparison with dir ends
    // the recursion at the root, which is its own parent.
    if (auto parent = dir.parent_path(); !parent.empty() && parent != dir) {
        if (auto made = makePrivateDirectory(parent); !made.ok()) return made;
    }
    // EEXIST is accepted because another process may have created the directory since the stat
    // above.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return ioError("cannot create", dir);
    return {};
}

vorn_common::Result<FileLock> FileLock::acquire(const std::filesystem::path& lockPath) {
    if (auto made = makePrivateDirectory(lockPath.parent_path()); !made.ok()) return made.error();
    // O_CLOEXEC keeps a program started by this process from inheriting the descriptor, which
    // would hold the lock beyond our close.
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return ioError("cannot open lock", lockPath);
    // Waits without a time limit; a signal that interrupts the wait only starts it again.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        auto error = ioError("cannot lock", lockPath);
        ::close(fd);
        return error;
    }
    return FileLock(fd);
}

// Leaves -1 in the source, so only the new owner closes the descriptor and the lock is not
// released early.
FileLock::FileLock(FileLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

FileLock::~FileLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing the descriptor releases the flock
}

FileStamp stampOf(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    // Seconds and nanoseconds are joined into one count: 2 s and 5 ns become 2000000005.
    return FileStamp{true, st.st_dev, st.st_ino, int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec,
                     int64_t{st.st_size}};
}

vorn_common::Result<std::optional<std::string>> readWholeFile(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::optional<std::string>{};
        return ioError("cannot open", path);
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            auto error = ioError("cannot read", path);
            ::close(fd);
            return error;
        }
        if (n == 0) break;
        // Appends by length, so zero bytes in the file are kept.
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return std::optional<std::string>{std::move(text)};
}

vorn_common::Status replaceFile(const std::filesystem::path& path, std::string_view bytes) {
    if (auto made = makePrivateDirectory(path.parent_path()); !made.ok()) return made;
    auto temporary = path.parent_path() / temporaryName(path);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return ioError("cannot create", temporary);
    auto fail = [&](const char* what) {
        auto error = ioError(what, temporary);
        ::close(fd);
        ::unlink(temporary.c_str());
        return error;
    };
    // The umask could have narrowed the mode further but never widened it; make it exact.
    if (::fchmod(fd, 0600) != 0) return fail("cannot set the mode of");
    size_t written = 0;
    // A write may take only part of the data: if 4 of 10 bytes go out, the next round starts at
    // byte 4 and asks for 6.
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail("cannot write");
        written += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on
    // incomplete content.
    if (::fsync(fd) != 0) return fail("cannot sync");
    // Does not use fail here, since that would close the descriptor a second time.
    if (::close(fd) != 0) {
        auto error = ioError("cannot close", temporary);
        ::unlink(temporary.c_str());
        return error;
    }
    // The rename is atomic because the temporary file lies in the same directory, and so on the
    // same file system.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        auto error = ioError("cannot rename over", path);
        ::unlink(temporary.c_str());
        return error;
    }
    return {};
}

}  // namespace quillmar::core::state
