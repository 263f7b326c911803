/*
 * Gives each peer whose files have no root a fresh, seeded directory and removes these directories
 * at the end. The constructor writes the new path into the fixtures it was given, so it must run
 * before anything reads a peer's root. A peer whose directory cannot be made is left without a
 * root, and the others go on.
 */
#include "host/core/peer/seeded_sandboxes.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/core/jobs/local_files.h"
#include "libs/vorn_common/src/log/log.h"

namespace quillmar::core::peer {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLogTarget = "quillmar_core::peer";

struct SeedFile {
    const char* path;  // below the home
    const char* text;
};

constexpr SeedFile kSeed[] = {
    {"Documents/notes.txt", "Notes of the simulated peer.\n"},
    {"Documents/plan.md", "# Plan\n\n- copy files both ways\n- rename and remove them\n"},
    {"Documents/Archive/2024.txt", "Last year's notes.\n"},
    {"Pictures/.keep", ""},
    {"readme.txt", "These files belong to a simulated peer and go when the program ends.\n"},
    {".profile", "# a hidden file\n"},
};

bool seed(const fs::path& home) {
    for (const auto& file : kSeed) {
        auto written = jobs::TemporaryFile::open(home / file.path, 0);
        if (!written.ok() || !written.value()->write(file.text).ok() || !written.value()->commit().ok()) return false;
    }
    return jobs::createDirectory(home / "Downloads").ok();
}

// Two IDs can give one name ("a-b" and "a_b" both become "a_b"); the random end that mkdtemp fills
// in keeps their directories apart.
std::string safeName(const std::string& id) {
    std::string out;
    for (unsigned char c : id) out += std::isalnum(c) ? char(c) : '_';
    return out;
}

}  // namespace

SeededSandboxes::SeededSandboxes(std::optional<state::PeerFixtures>& fixtures, const fs::path& cacheDir) {
    if (!fixtures) return;
    for (auto& [id, peer] : fixtures->peers) {
        if (!peer.files || !peer.files->root.empty()) continue;
        if (auto made = jobs::createDirectory(cacheDir); !made.ok()) {
            VORN_WARN(kLogTarget, "no sandbox for peer {}: {}", id, made.error().text);
            continue;
        }
        // mkdtemp makes the directory 0700, new: no other user reads or prepares it.
        std::string pattern = (cacheDir / ("sandbox-" + safeName(id) + "-XXXXXX")).string();
        // mkdtemp replaces the X's in `pattern` itself, which afterwards holds the real path.
        if (!::mkdtemp(pattern.data())) {
            VORN_WARN(kLogTarget, "no sandbox for peer {}: {}", id, std::strerror(errno));
            continue;
        }
        // Listed before the seeding, so a directory whose seeding fails is removed too; its peer
        // still gets the root.
        m_made.emplace_back(pattern);
        if (!seed(m_made.back() / peer.files->home)) VORN_WARN(kLogTarget, "cannot seed the sandbox {}", pattern);
        peer.files->root = pattern;
    }
}

SeededSandboxes::~SeededSandboxes() {
    for (const auto& dir : m_made) {
        // With an error code a failed removal is logged rather than thrown from the destructor,
        // and the remaining directories still get their turn.
        std::error_code ec;
        fs::remove_all(dir, ec);
        if (ec) VORN_WARN(kLogTarget, "cannot remove the sandbox {}: {}", dir.string(), ec.message());
    }
}

}  // namespace quillmar::core::peer
