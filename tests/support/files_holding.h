#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar::testing {

// The regular files under `dir` (none when it does not exist) whose bytes hold `secret`, leaving
// out those under `skip`. Each file is read whole in one go: a byte-by-byte read of an installed
// library is slow enough under a sanitizer to outlast a test's time.
std::vector<std::string> filesHolding(const std::filesystem::path& dir, std::string_view secret,
                                      const std::filesystem::path& skip = {});

}  // namespace quillmar::testing
