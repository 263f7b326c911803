#pragma once

#include <QString>

#include "host/api/app_entry.h"
#include "libs/vorn_common/src/result.h"

namespace quillmar::host {

// Loads the stand-in native core into the process's global scope (RTLD_NOW | RTLD_GLOBAL), so
// the App finds the core's symbols through the process handle without linking it.
vorn_common::Status loadCore(const QString& path);

// Loads the App library (RTLD_NOW, its own symbols kept local) and finds its entry points.
vorn_common::Result<host_api::AppEntryPoints> loadApp(const QString& path);

}  // namespace quillmar::host
