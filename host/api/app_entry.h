#pragma once

#include <QStringList>

#include <cstdint>

#include "host/api/host_services.h"

namespace quillmar {
class UiInstance;
}

// The entry points of the App library (libApp.so), looked up by the host with dlsym.
//  - create: a new UI instance for a window of the host, attached to the window's widget;
//  - run: the App's entry with the instance and its start arguments;
//  - shut down: closes the instance's ports (its pending calls fail, its streams end) and
//    releases its bridge; the instance's coroutines that were waiting run on now;
//  - destroy: destroys the instance (shutting it down first if that was not done).
extern "C" {
using QuillmarAppCreateFn = quillmar::UiInstance* (*)(quillmar::host_api::HostServices* host, int64_t windowId,
                                                      QWidget* root);
using QuillmarAppRunFn = void (*)(quillmar::UiInstance* instance, const QStringList* arguments);
using QuillmarAppShutdownFn = void (*)(quillmar::UiInstance* instance);
using QuillmarAppDestroyFn = void (*)(quillmar::UiInstance* instance);
}

namespace quillmar::host_api {

inline constexpr const char* kAppCreateSymbol = "quillmar_app_create_instance";
inline constexpr const char* kAppRunSymbol = "quillmar_app_run";
inline constexpr const char* kAppShutdownSymbol = "quillmar_app_shutdown_instance";
inline constexpr const char* kAppDestroySymbol = "quillmar_app_destroy_instance";

struct AppEntryPoints {
    QuillmarAppCreateFn create = nullptr;
    QuillmarAppRunFn run = nullptr;
    QuillmarAppShutdownFn shutdown = nullptr;
    QuillmarAppDestroyFn destroy = nullptr;
};

}  // namespace quillmar::host_api
