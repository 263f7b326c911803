/*
 * Cleans up temporary settings files whose writer died before renaming or removing them. It
 * derives the name prefixes from the settings paths, scans their directory and parses the writer's
 * pid from each matching name. A file goes only after passing every test in turn: name, dead
 * writer, regular file, age. A file that fails a test or cannot be removed is skipped, and the
 * scan goes on.
 */
#include "libs/vorn_common/src/config/stale_temporaries.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "libs/vorn_common/src/config/names.h"
#include "libs/vorn_common/src/log/log.h"

namespace vorn_common::config {
namespace {

constexpr std::string_view kTarget = "vorn_common::config";
constexpr std::string_view kSuffixes[] = {kConfigSuffix, kConfig2Suffix, kLocalConfigSuffix, kHwcodecSuffix};

bool is_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The writer's pid from a stamp "<pid>_ThreadId(<n>)_<digits>"; none for any other text.
std::optional<pid_t> writer_of(std::string_view stamp) {
    // For "812_ThreadId(3)_5000" the pid text is "812" and `rest` starts as "ThreadId(3)_5000".
    // Removing the 9 characters of "ThreadId(" leaves "3)_5000", which splits at ")_" into "3" and
    // "5000".
    const size_t pid_end = stamp.find('_');
    if (pid_end == std::string_view::npos) return std::nullopt;
    const std::string_view pid_text = stamp.substr(0, pid_end);
    std::string_view rest = stamp.substr(pid_end + 1);
    if (!rest.starts_with("ThreadId(")) return std::nullopt;
    rest.remove_prefix(9);
    const size_t thread_end = rest.find(")_");
    if (thread_end == std::string_view::npos || !is_digits(rest.substr(0, thread_end)) ||
        !is_digits(rest.substr(thread_end + 2)) || !is_digits(pid_text)) {
        return std::nullopt;
    }
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
    // A number too large for pid_t fails in from_chars. Zero is refused because kill(0, ...)
    // addresses the caller's own process group, not one process.
    if (ec != std::errc() || end != pid_text.data() + pid_text.size() || pid <= 0) return std::nullopt;
    return pid;
}

// The writer's pid when `name` is a temporary name of one of this application's settings files.
std::optional<pid_t> temporary_writer(std::string_view name, const std::vector<std::string>& prefixes) {
    for (const std::string& prefix : prefixes) {
        // The dot that ends each prefix keeps "name." from matching "name2.812_...".
        if (name.starts_with(prefix)) return writer_of(name.substr(prefix.size()));
    }
    return std::nullopt;
}

// A process that exists, whoever owns it, may still be writing.
bool is_alive(pid_t pid) { return pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH; }

int64_t modified_ns(const struct stat& status) {
    return int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec;
}

}  // namespace

std::vector<std::filesystem::path> remove_stale_temporaries(Store& store) {
    const std::filesystem::path dir = config_file_path(kConfigSuffix, store).parent_path();
    if (dir.empty()) return {};
    std::vector<std::string> prefixes;
    for (std::string_view suffix : kSuffixes) prefixes.push_back(config_file_path(suffix, store).stem().string() + ".");
    const int64_t now = store.facts()->realtime_ns();
    const int64_t max_age = std::chrono::nanoseconds(kStaleTemporaryAge).count();
    std::vector<std::filesystem::path> removed;
    std::error_code ec;
    // An error on opening or advancing sets `ec` and ends the scan without throwing; what was
    // removed so far is still returned.
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const std::filesystem::path path = it->path();
        const std::optional<pid_t> writer = temporary_writer(path.filename().string(), prefixes);
        if (!writer || is_alive(*writer)) continue;
        struct stat status {};
        // lstat looks at the entry itself, so a link is skipped and its target is never judged.
        if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        // An age of exactly 60 seconds is still kept, and so is a file dated after `now`, whose
        // age is negative.
        if (now - modified_ns(status) <= max_age) continue;
        if (::unlink(path.c_str()) != 0) {
            VORN_WARN(kTarget, "Failed to remove the stale temporary file {}: {}", path.string(),
                      std::error_code(errno, std::system_category()).message());
            continue;
        }
        VORN_INFO(kTarget, "Removed the stale temporary file {}", path.string());
        removed.push_back(path);
    }
    return removed;
}

}  // namespace vorn_common::config
