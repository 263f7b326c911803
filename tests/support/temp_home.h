#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vorn_common/src/config/store.h"

namespace quillmar::testing {

// A home directory of one test. Sets HOME to a new empty directory ("qm-home-<pid>-XXXXXX" in the
// temporary directory) and gives the store an application name of its own ("QuillmarT<pid>-<n>"),
// so tests that run in parallel never share settings files or /tmp/<app>/. The store first forgets
// what it held in memory, so each test sees the store of a new process. When destroyed it
// restores HOME and removes the directory and /tmp/<app>/.
//
// A test program that is killed leaves its homes behind: the first home a program makes removes
// those of processes that are gone (remove_stale_test_entries), never one of a live program.
//
//   quillmar::testing::TempHome home;                    // the global store
//   vorn_common::config::get_id();                       // writes home.settings_file("")
//   EXPECT_EQ(quillmar::testing::mode_of(home.settings_file("")), 0600);
class TempHome {
  public:
    explicit TempHome(vorn_common::config::Store& store = vorn_common::config::Store::global());
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    // Gives another store this home's application name (two "processes" over one home).
    void share_with(vorn_common::config::Store& other) const;

    const std::filesystem::path& path() const { return path_; }
    const std::string& app_name() const { return app_name_; }
    // $HOME/Library/Preferences/<org>.<app>, spelled out independently of the code under test.
    std::filesystem::path preferences_dir() const;
    // The settings file of a record: preferences_dir() / (<app> + suffix + ".toml").
    std::filesystem::path settings_file(std::string_view suffix) const;
    // The names in preferences_dir(), sorted; empty when it does not exist.
    std::vector<std::string> preferences_entries() const;
    std::filesystem::path ipc_dir() const { return "/tmp/" + app_name_; }

  private:
    std::filesystem::path path_;
    std::string app_name_;
    std::string org_id_;
    std::optional<std::string> previous_home_;
};

// Removes the entries of `directory` that tests of a process now gone left: "qm-home-<pid>-..."
// and "QuillmarT<pid>-..." (the application's /tmp/<app>/ and the core's temporary directories
// named after it). Entries of this process and of any process that may still run stay.
void remove_stale_test_entries(const std::filesystem::path& directory);

// While alive, HOME holds `value`, or is unset when `value` is none; restored when destroyed.
// With FakeSystemFacts' default of no account record, ScopedHome(std::nullopt) leaves the store
// without any home directory.
class ScopedHome {
  public:
    explicit ScopedHome(std::optional<std::string> value);
    ~ScopedHome();
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

  private:
    std::optional<std::string> previous_;
};

// The permission bits of `path` (without following a link); -1 when it cannot be read.
int mode_of(const std::filesystem::path& path);
// The whole content of a file; none when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);
// Writes `content` to `path`, creating the parent directories.
void write_file(const std::filesystem::path& path, std::string_view content);

}  // namespace quillmar::testing
