/*
 * Reads and writes the pid file beside the IPC socket and looks up process names in /proc. Readers
 * get 0 for any unusable content, so callers need a single test for "no pid". Both file functions
 * open first and then examine the open descriptor, so the checks apply to the very file that is
 * read or written.
 */
#include "src/ipc/pid_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <string>

#include "libs/vorn_common/src/json_text/json_text.h"

namespace quillmar::ipc {

uint64_t parse_pid_text(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return 0;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so value cannot wrap: after 1844674407370955161 a digit 5
        // still fits and gives UINT64_MAX, while a digit 6 returns 0.
        if (value > (UINT64_MAX - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value;
}

namespace {

// Closes a descriptor when it goes out of scope.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

uint64_t read_pid_file(const std::string& path) {
    // O_NONBLOCK keeps the open from hanging when the path is a FIFO without a writer; the
    // regular-file test below then rejects it.
    Fd file{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) return 0;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    // One byte more than the limit, so an oversized file shows itself: 4096 bytes are accepted,
    // while filling all 4097 means the file is too large.
    std::string content(kMaxPidFileSize + 1, '\0');
    size_t filled = 0;
    while (filled < content.size()) {
        const ssize_t n = ::read(file.fd, content.data() + filled, content.size() - filled);
        // A signal may interrupt the read before any byte arrives; that is a retry, not the end of
        // the file.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        filled += static_cast<size_t>(n);
    }
    if (filled > kMaxPidFileSize) return 0;
    content.resize(filled);
    if (!vorn_common::json_text::is_valid_utf8(content)) return 0;
    return parse_pid_text(content);
}

void write_pid_file(const std::string& path, pid_t pid, mode_t mode) {
    // O_TRUNC is left out on purpose: an existing file must keep its content until the owner and
    // link checks below have passed.
    Fd file{::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666)};
    if (file.fd < 0) return;
    struct stat st {};
    // The link count matters because a hard link would let this write truncate another file of the
    // same user under a different name.
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) return;
    if (::ftruncate(file.fd, 0) != 0) return;
    (void)::fchmod(file.fd, mode);
    const std::string text = std::to_string(pid);
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(file.fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        written += static_cast<size_t>(n);
    }
}

namespace {

std::optional<std::string> comm_of(const std::string& dir) {
    std::ifstream in(dir + "/comm");
    std::string name;
    if (!in || !std::getline(in, name)) return std::nullopt;
    return name;
}

}  // namespace

std::optional<std::string> process_name(uint64_t pid) {
    // Larger values do not fit a positive pid_t, so no process can have them and /proc is not
    // consulted.
    if (pid == 0 || pid > static_cast<uint64_t>(INT_MAX)) return std::nullopt;
    return comm_of("/proc/" + std::to_string(pid));
}

std::optional<std::string> own_process_name() { return comm_of("/proc/self"); }

}  // namespace quillmar::ipc
