/*
 * Gives a test its own HOME and application name, removes what was made under them afterwards, and
 * offers small helpers to look at and write files. Names carry the process id, which lets the
 * sweep for leftovers tell a dead process's entries from a live one's. HOME belongs to the whole
 * process and each object puts back the value it found, so TempHome and ScopedHome objects must be
 * destroyed in the reverse order of their creation.
 */
#include "tests/support/temp_home.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace quillmar::testing {

namespace {

constexpr std::string_view kHomePrefix = "qm-home-";
constexpr std::string_view kAppPrefix = "QuillmarT";

// The process that made an entry of a test: the decimal number after one of the two prefixes,
// ended by '-'. None for any other name.
std::optional<pid_t> maker_of(std::string_view name) {
    for (std::string_view prefix : {kHomePrefix, kAppPrefix}) {
        if (!name.starts_with(prefix)) continue;
        name.remove_prefix(prefix.size());
        pid_t pid = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
        // The end is checked before *end is read, which would otherwise look past the name.
        // Numbers below 1 are refused because kill() takes them for process groups.
        // "qm-home-123-ab" gives 123, while "qm-home-123" and "qm-home-12x-ab" give none.
        if (error != std::errc() || end == name.data() || end == name.data() + name.size() || *end != '-' || pid <= 0)
            return std::nullopt;
        return pid;
    }
    return std::nullopt;
}

// Only a process that is certainly gone counts as gone: one we may not signal is alive.
bool gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

void remove_stale_test_entries(const std::filesystem::path& directory) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
        const std::optional<pid_t> maker = maker_of(entry.path().filename().string());
        if (!maker || *maker == ::getpid() || !gone(*maker)) continue;
        // remove_all takes a link away without following it.
        std::error_code ignored;
        // Errors are dropped, since another test program may be sweeping the same entries at the
        // same moment.
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

TempHome::TempHome(vorn_common::config::Store& store) : org_id_(store.org_id()) {
    static std::once_flag swept;
    std::call_once(swept, [] {
        std::error_code ec;
        const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
        if (!ec) remove_stale_test_entries(temp);
        // The temporary directory may lie elsewhere, but ipc_dir() is under /tmp regardless, so
        // /tmp is swept too unless that has just been done.
        if (ec || temp != "/tmp") remove_stale_test_entries("/tmp");
    });
    static std::atomic<int> counter{0};
    const std::string pid = std::to_string(::getpid());
    // The process id separates programs and the counter separates homes within one: process 4711
    // starts with "QuillmarT4711-1".
    app_name_ = std::string(kAppPrefix) + pid + "-" + std::to_string(++counter);
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(kHomePrefix) + pid + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so afterwards the pattern holds the real path.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    if (const char* home = std::getenv("HOME")) previous_home_ = home;
    ::setenv("HOME", path_.c_str(), 1);
    // Each test starts with the store of a new process, whatever the test before it left.
    store.reset_state();
    store.app_name().set(app_name_);
}

TempHome::~TempHome() {
    // An absent HOME is kept apart from an empty one, and is unset again here.
    if (previous_home_)
        ::setenv("HOME", previous_home_->c_str(), 1);
    else
        ::unsetenv("HOME");
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    // Never follow a link that a test put in place of the directory.
    if (std::filesystem::is_symlink(ipc_dir(), ec))
        std::filesystem::remove(ipc_dir(), ec);
    else
        std::filesystem::remove_all(ipc_dir(), ec);
}

void TempHome::share_with(vorn_common::config::Store& other) const { other.app_name().set(app_name_); }

std::filesystem::path TempHome::preferences_dir() const {
    return path_ / "Library" / "Preferences" / (org_id_ + "." + app_name_);
}

std::filesystem::path TempHome::settings_file(std::string_view suffix) const {
    return preferences_dir() / (app_name_ + std::string(suffix) + ".toml");
}

std::vector<std::string> TempHome::preferences_entries() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(preferences_dir(), ec))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order, so sorting is what makes the list comparable.
    std::sort(names.begin(), names.end());
    return names;
}

ScopedHome::ScopedHome(std::optional<std::string> value) {
    if (const char* home = std::getenv("HOME")) previous_ = home;
    if (value)
        ::setenv("HOME", value->c_str(), 1);
    else
        ::unsetenv("HOME");
}

ScopedHome::~ScopedHome() {
    if (previous_)
        ::setenv("HOME", previous_->c_str(), 1);
    else
        ::unsetenv("HOME");
}

int mode_of(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return -1;
    // The mask drops the file type but keeps the setuid, setgid and sticky bits: a regular file's
    // 0100600 becomes 0600.
    return static_cast<int>(st.st_mode & 07777);
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    // For an empty file this sets the fail bit on `out`, but str() still returns "", so an empty
    // file stays distinct from an unreadable one.
    out << in.rdbuf();
    return out.str();
}

void write_file(const std::filesystem::path& path, std::string_view content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace quillmar::testing
