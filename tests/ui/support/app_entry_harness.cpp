// The parts of the bridge harness that need the App above the session models: the widgets'
// application and the App's entry points.

#include <QApplication>
#include <QWidget>

#include "tests/ui/support/bridge_harness.h"
#include "ui/main/app_entry.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::testing {

namespace {

int g_argc = 1;
char g_name[] = "quillmar-test";
char* g_argv[] = {g_name, nullptr};

}  // namespace

void ensureWidgetsApp() {
    if (!QCoreApplication::instance()) new QApplication(g_argc, g_argv);
}

host_api::AppEntryPoints testAppEntryPoints() {
    host_api::AppEntryPoints entry;
    entry.create = [](host_api::HostServices* host, int64_t windowId, QWidget* root) {
        auto* instance = new UiInstance(UiInstance::Environment{host, inProcessCore()}, windowId);
        native_model::PlatformFFI::attach(*instance, testPlatform());
        instance->attachTo(root);
        return instance;
    };
    entry.run = [](UiInstance* instance, const QStringList* arguments) { app::run(*instance, *arguments); };
    entry.shutdown = [](UiInstance* instance) { instance->shutdown(); };
    entry.destroy = [](UiInstance* instance) { delete instance; };
    return entry;
}

}  // namespace quillmar::testing
