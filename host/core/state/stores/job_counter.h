#pragma once

#include <cstdint>
#include <filesystem>

#include "libs/vorn_common/src/result.h"

namespace quillmar::core::state {

// The file-transfer job numbers: one counter file under an advisory lock, so every window of
// every process of the user gets a number no other caller got. Numbers start at 1.
class JobCounter {
  public:
    explicit JobCounter(std::filesystem::path path);

    vorn_common::Result<int64_t> next();

  private:
    std::filesystem::path m_path;
    std::filesystem::path m_lockPath;
};

}  // namespace quillmar::core::state
