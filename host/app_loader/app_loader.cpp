/*
 * Opens the core and the App with dlopen and reports a failed load or a missing entry point as a
 * NotFound error that names the path.
 */
#include "host/app_loader/app_loader.h"

#include <QFile>

#include <dlfcn.h>

namespace quillmar::host {
namespace {

vorn_common::Error loadError(const QString& path) {
    // dlerror clears its message when read, so it is called once and kept; it may be null, which
    // must not reach the string concatenation.
    const char* reason = dlerror();
    return vorn_common::make_error(vorn_common::ErrorKind::NotFound,
                                   "cannot load " + path.toStdString() + ": " + (reason ? reason : "unknown error"));
}

}  // namespace

vorn_common::Status loadCore(const QString& path) {
    // The handle is not kept, so the core stays loaded for the life of the process.
    if (!dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_GLOBAL)) return loadError(path);
    return {};
}

vorn_common::Result<host_api::AppEntryPoints> loadApp(const QString& path) {
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return loadError(path);
    host_api::AppEntryPoints entry;
    entry.create = reinterpret_cast<QuillmarAppCreateFn>(dlsym(handle, host_api::kAppCreateSymbol));
    entry.run = reinterpret_cast<QuillmarAppRunFn>(dlsym(handle, host_api::kAppRunSymbol));
    entry.shutdown = reinterpret_cast<QuillmarAppShutdownFn>(dlsym(handle, host_api::kAppShutdownSymbol));
    entry.destroy = reinterpret_cast<QuillmarAppDestroyFn>(dlsym(handle, host_api::kAppDestroySymbol));
    // One missing symbol fails the whole load, so a caller that gets a result can use all four
    // pointers without testing them.
    if (!entry.create || !entry.run || !entry.shutdown || !entry.destroy)
        return vorn_common::make_error(vorn_common::ErrorKind::NotFound,
                                       path.toStdString() + " lacks the entry points of the App");
    return entry;
}

}  // namespace quillmar::host
