// The entry points of libApp.so (see host/api/app_entry.h).

#include <QWidget>

#include "host/api/app_entry.h"
#include "ui/generated_bridge/symbol.h"
#include "ui/main/app_entry.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/models/platform_model/platform_info.h"
#include "ui/utils/ui_instance.h"

// Keeps an entry point visible to the host even if the library is built with hidden symbols.
#define QUILLMAR_APP_EXPORT __attribute__((visibility("default")))

namespace {

// Built at the first call and then shared by the instances of the process.
const quillmar::platform_model::PlatformInfo& processPlatform() {
    static const quillmar::platform_model::SystemPlatformInfo platform;
    return platform;
}

}  // namespace

// The caller owns the returned instance and ends it with quillmar_app_destroy_instance.
extern "C" QUILLMAR_APP_EXPORT quillmar::UiInstance* quillmar_app_create_instance(
    quillmar::host_api::HostServices* host, int64_t windowId, QWidget* root) {
    auto* instance =
        new quillmar::UiInstance(quillmar::UiInstance::Environment{host, quillmar::bridge::processSymbols()}, windowId);
    quillmar::native_model::PlatformFFI::attach(*instance, processPlatform());
    instance->attachTo(root);
    return instance;
}

// Both pointers are dereferenced unchecked, so neither may be null.
extern "C" QUILLMAR_APP_EXPORT void quillmar_app_run(quillmar::UiInstance* instance, const QStringList* arguments) {
    quillmar::app::run(*instance, *arguments);
}

// Accepts null. It does not free the instance, which still has to be destroyed.
extern "C" QUILLMAR_APP_EXPORT void quillmar_app_shutdown_instance(quillmar::UiInstance* instance) {
    if (instance) instance->shutdown();
}

// Null is allowed, as delete ignores it.
extern "C" QUILLMAR_APP_EXPORT void quillmar_app_destroy_instance(quillmar::UiInstance* instance) { delete instance; }
