#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "host/core/state/fixtures/peer_fixture.h"

namespace quillmar::core::peer {

// The sandboxes a core makes for peers whose "files" name no root: each a new private
// directory (0700) under `cacheDir`, seeded with a few files and folders in the peer's home,
// whose path becomes the peer's root. They are removed with this object, at the core's end.
class SeededSandboxes {
  public:
    SeededSandboxes(std::optional<state::PeerFixtures>& fixtures, const std::filesystem::path& cacheDir);
    ~SeededSandboxes();
    SeededSandboxes(const SeededSandboxes&) = delete;
    SeededSandboxes& operator=(const SeededSandboxes&) = delete;

    const std::vector<std::filesystem::path>& made() const { return m_made; }

  private:
    std::vector<std::filesystem::path> m_made;
};

}  // namespace quillmar::core::peer
