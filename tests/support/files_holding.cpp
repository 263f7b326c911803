/*
 * Walks a directory tree and collects the paths of regular files whose bytes contain a given
 * string, passing over one subtree.
 */
#include "tests/support/files_holding.h"

#include <fstream>

namespace quillmar::testing {

namespace fs = std::filesystem;

namespace {

// Compares whole path components, so /a/bc is not under /a/b, while /a/b is under itself. An empty
// root would match every path, hence the early return. Nothing is resolved on disk, so both paths
// must be spelled alike.
bool isUnder(const fs::path& path, const fs::path& root) {
    if (root.empty()) return false;
    auto [end, _] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return end == root.end();
}

}  // namespace

std::vector<std::string> filesHolding(const fs::path& dir, std::string_view secret, const fs::path& skip) {
    std::vector<std::string> holding;
    std::error_code error;
    // An error ends the walk, and the files found until then are still returned.
    for (auto it = fs::recursive_directory_iterator(dir, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        std::error_code status;
        if (!it->is_regular_file(status) || isUnder(it->path(), skip)) continue;
        std::ifstream file(it->path(), std::ios::binary | std::ios::ate);
        if (!file) continue;
        std::string bytes(static_cast<size_t>(file.tellg()), '\0');
        file.seekg(0);
        file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (bytes.find(secret) != std::string::npos) holding.push_back(it->path().string());
    }
    return holding;
}

}  // namespace quillmar::testing
