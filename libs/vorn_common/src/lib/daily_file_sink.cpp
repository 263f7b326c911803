/*
 * Appends formatted log records to a current file and renames that file aside once a record from a
 * later local day arrives. Opening recovers the file's start day from its content; each record's
 * day is compared with it, and a later one triggers rotation, reopening and pruning before the
 * record is written. The descriptor and start day change together in open_current(), and spdlog's
 * base_sink holds its mutex around sink_it_(), so the rotation code takes no in-process lock of
 * its own.
 */
#include "libs/vorn_common/src/lib/daily_file_sink.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "libs/vorn_common/src/lib/log_line.h"

namespace vorn_common::lib {
namespace {

std::tm local_tm(std::chrono::system_clock::time_point time) {
    const std::time_t t = std::chrono::system_clock::to_time_t(time);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// Packs the date so that integer order is calendar order: 9 March 2024 becomes 2024 * 10000 + 3 *
// 100 + 9 = 20240309.
int local_day(std::chrono::system_clock::time_point time) {
    const std::tm tm = local_tm(time);
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

// The date of the file's first line, "[YYYY-MM-DD ...", as YYYYMMDD.
std::optional<int> first_line_day(int fd) {
    // Exactly the 11 bytes of "[2024-03-09"; a shorter file yields no day. The digit loop below
    // skips the dashes at 5 and 8.
    char head[11];
    const ssize_t n = pread(fd, head, sizeof head, 0);
    if (n != static_cast<ssize_t>(sizeof head) || head[0] != '[' || head[5] != '-' || head[8] != '-')
        return std::nullopt;
    int day = 0;
    for (int i : {1, 2, 3, 4, 6, 7, 9, 10}) {
        if (head[i] < '0' || head[i] > '9') return std::nullopt;
        day = day * 10 + (head[i] - '0');
    }
    return day;
}

// Empty when the file has no content or cannot be examined; sink_it_() then takes the day from the
// next record.
std::optional<int> start_day_of(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size == 0) return std::nullopt;
    if (auto day = first_line_day(fd)) return day;
    // Not one of our lines: the last change is the best guess of its day.
    return local_day(std::chrono::system_clock::from_time_t(st.st_mtime));
}

// Continues after a partial write and retries when a signal interrupts; any other failure drops
// the rest of the data.
void write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Compares device and inode, so a renamed file no longer matches its old path. A missing path also
// counts as different.
bool same_file(int fd, const std::filesystem::path& path) {
    struct stat open_st {}, disk_st {};
    return fstat(fd, &open_st) == 0 && stat(path.c_str(), &disk_st) == 0 && open_st.st_dev == disk_st.st_dev &&
           open_st.st_ino == disk_st.st_ino;
}

}  // namespace

DailyFileSink::DailyFileSink(std::filesystem::path dir, std::string base, std::string suffix, size_t keep)
    : dir_(std::move(dir)), base_(std::move(base)), suffix_(std::move(suffix)), keep_(keep) {
    set_formatter_(std::make_unique<LogLineFormatter>());
}

Result<std::shared_ptr<DailyFileSink>> DailyFileSink::open(std::filesystem::path dir, std::string base,
                                                           std::string suffix, size_t keep) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return make_error(ErrorKind::Other, fmt::format("cannot create {}: {}", dir.string(), ec.message()));
    auto sink = std::make_shared<DailyFileSink>(std::move(dir), std::move(base), std::move(suffix), keep);
    if (auto status = sink->open_current(); !status) return status.error();
    sink->remove_old_files();
    return sink;
}

DailyFileSink::~DailyFileSink() {
    if (fd_ >= 0) ::close(fd_);
}

std::filesystem::path DailyFileSink::current_path() const { return dir_ / (base_ + "_rCURRENT." + suffix_); }

Status DailyFileSink::open_current() {
    const int fd = ::open(current_path().c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return make_error(ErrorKind::Other,
                          fmt::format("cannot open {}: {}", current_path().string(), std::strerror(errno)));
    // The old descriptor is closed only once the new one is open, so a failed open leaves the
    // sink's state unchanged.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    start_day_ = start_day_of(fd_);
    return {};
}

std::filesystem::path DailyFileSink::rotated_path(std::chrono::system_clock::time_point now) const {
    const std::tm tm = local_tm(now);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &tm);
    return dir_ / fmt::format("{}_r{}.{}", base_, stamp, suffix_);
}

void DailyFileSink::rotate(std::chrono::system_clock::time_point now, int day) {
    // Two rounds at most: when another writer rotated already, the file reopened in the first round
    // is normally of today and needs nothing more.
    for (int round = 0; round < 2 && start_day_ && day > *start_day_; ++round) {
        const int old_fd = fd_;
        // The lock belongs to the open file, not its name, so writers still holding the same file
        // take turns here. The check must follow the lock, since another writer may have renamed
        // the file during the wait.
        flock(old_fd, LOCK_EX);
        if (same_file(old_fd, current_path())) {
            const auto first = rotated_path(now);
            auto target = first;
            // RENAME_NOREPLACE makes a taken name fail with EEXIST instead of overwriting an older
            // log; the loop then tries "_1", "_2" and so on.
            for (int n = 1; renameat2(AT_FDCWD, current_path().c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0;
                 ++n) {
                if (errno != EEXIST || n > 1000) break;
                target = first;
                target.replace_filename(fmt::format("{}_{}.{}", first.stem().string(), n, suffix_));
            }
        }
        // Either this writer renamed the file or another one did: continue in the current file.
        fd_ = -1;
        // With fd_ at -1, open_current() cannot close the old descriptor, which still holds the
        // lock and is the fallback if opening fails.
        const auto status = open_current();
        flock(old_fd, LOCK_UN);
        if (!status) {
            fd_ = old_fd;  // keep writing where we can rather than lose records
            return;
        }
        ::close(old_fd);
    }
    remove_old_files();
}

void DailyFileSink::remove_old_files() const {
    const std::string prefix = base_ + "_r";
    const std::string ending = "." + suffix_;
    const std::string current = current_path().filename().string();
    std::vector<std::string> rotated;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir_, ec)) {
        const std::string name = entry.path().filename().string();
        // Something must stand between prefix and ending: with base "app" and suffix "log",
        // "app_r.log" is skipped.
        if (name == current || name.size() <= prefix.size() + ending.size()) continue;
        if (name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            rotated.push_back(name);
    }
    if (rotated.size() <= keep_) return;
    // The time stamps in the names sort in time order.
    std::sort(rotated.begin(), rotated.end());
    // With five rotated files and keep_ at 3, indexes 0 and 1 are removed, the oldest two.
    for (size_t i = 0; i + keep_ < rotated.size(); ++i) std::filesystem::remove(dir_ / rotated[i], ec);
}

void DailyFileSink::sink_it_(const spdlog::details::log_msg& msg) {
    const int day = local_day(msg.time);
    // Only a later day rotates; a record from an earlier day, as after a clock change, goes into
    // the current file.
    if (start_day_ && day > *start_day_) rotate(msg.time, day);
    if (fd_ < 0) return;
    if (!start_day_) start_day_ = day;
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    write_all(fd_, line.data(), line.size());
}

}  // namespace vorn_common::lib
