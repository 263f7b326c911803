#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/core/jobs/local_files.h"

namespace quillmar::core::peer {

// The simulated peer's file system: a directory tree ("root") on this machine's disk that
// stands for the peer's whole disk. A path text of the peer is the real path of a place in the
// tree (for a "Windows" peer, "C:\..." names the root's top-level directory "C"); nothing
// outside the tree is ever reached: a path that leaves it, relative paths and symbolic links
// whose target lies outside resolve to nothing.
class FileSandbox {
  public:
    // `root` must exist; `home` is below it.
    FileSandbox(const std::filesystem::path& root, const std::string& home, bool windows);

    bool windows() const { return m_windows; }
    char separator() const { return m_windows ? '\\' : '/'; }
    // The peer's text of its home directory.
    std::string homeText() const { return textOf(m_home); }

    // The place a path text names inside the tree ("" is the home); none when it lies outside
    // or is not a path of the peer's. "/" of a Windows peer is the drive list (drives()).
    std::optional<std::filesystem::path> resolve(const std::string& text) const;
    bool isDriveList(const std::string& text) const { return m_windows && text == "/"; }
    // The drives of a Windows peer: the root's top-level directories with a one-letter name.
    std::vector<jobs::ListedEntry> drives() const;
    // The peer's text of a place inside the tree.
    std::string textOf(const std::filesystem::path& place) const;
    // Accepts a symbolic link whose target lies inside the tree.
    jobs::LinkFilter links() const;
    // Joins a path text and a name with the peer's separator.
    std::string join(const std::string& dir, const std::string& name) const;

  private:
    bool inside(const std::filesystem::path& place) const;

    std::filesystem::path m_root;  // canonical
    std::filesystem::path m_home;
    bool m_windows;
};

}  // namespace quillmar::core::peer
