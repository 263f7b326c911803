#include "tests/support/temp_home.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quillmar::testing {

TempHome::TempHome(vorn_common::config::Store& store) : org_id_(store.org_id()) {
    static std::atomic<int> counter{0};
    app_name_ = "QuillmarT" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    std::string pattern = (std::filesystem::temp_directory_path() / "qm-home-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    if (const char* home = std::getenv("HOME")) previous_home_ = home;
    ::setenv("HOME", path_.c_str(), 1);
    // Each test starts with the store of a new process, whatever the test before it left.
    store.reset_state();
    store.app_name().set(app_name_);
}

TempHome::~TempHome() {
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
    return static_cast<int>(st.st_mode & 07777);
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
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
