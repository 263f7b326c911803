#pragma once

#include <chrono>
#include <filesystem>
#include <vector>

#include "libs/vorn_common/src/config/store.h"

// What stores killed half-way leave behind: the temporary file beside a settings file, which no
// later store removes, since it never knows an older one's name.
namespace vorn_common::config {

// A temporary file younger than this is left alone, whoever wrote it.
inline constexpr std::chrono::seconds kStaleTemporaryAge{60};

// Removes from the configuration directory the temporary files of this application's settings
// files ("<file stem>.<pid>_ThreadId(<n>)_<stamp>", as a store names them) whose writer is gone
// (no live process has the pid) and that were last written more than kStaleTemporaryAge ago, by
// the store's clock. Files of a live process (this one included) or of another naming, links and
// directories are never touched. Each removal is logged. Answers the paths removed.
std::vector<std::filesystem::path> remove_stale_temporaries(Store& store = Store::global());

}  // namespace vorn_common::config
