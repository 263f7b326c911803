/*
 * Runs the host's window service inside the test process and swaps in a recorder for the session
 * windows' method calls. The service drives each window through the four entry points: create,
 * run, shutdown and destroy. Window 0 gets the main window's handler at once, while a session
 * window is polled until its screen exists and then handed to recordCall. The entry points reach
 * the fixture through two globals, so one fixture can be alive at a time.
 */
#include "tests/ui/support/host_windows_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "ui/common/shell_window.h"
#include "ui/common/window_root.h"
#include "ui/generated_bridge/port_registry.h"
#include "ui/main/app_entry.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/utils/spawn.h"
#include "ui/utils/timer.h"

namespace quillmar::testing {

namespace {

// Set by the fixture before the first window opens; the functions below dereference both without a
// check.
WindowCallRecorder* g_recorder = nullptr;
FakePlatformInfo* g_platform = nullptr;

// A string is recorded as it is and an object as compact JSON. Other kinds, null included, convert
// to an empty object and are recorded as "{}".
QString text(const QJsonValue& value) {
    return value.isString() ? value.toString()
                            : QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

// The returned instance is a plain allocation that destroyInstance deletes.
UiInstance* createInstance(host_api::HostServices* host, int64_t windowId, QWidget* root) {
    auto* instance = new UiInstance({host, inProcessCore()}, windowId);
    native_model::PlatformFFI::attach(*instance, *g_platform);
    instance->attachTo(root);
    return instance;
}

QCoro::Task<QJsonValue> recordCall(host_api::WindowId self, QString method, QJsonValue arguments) {
    g_recorder->calls[self] << method + u':' + text(arguments);
    if (method == QLatin1String("active_session")) {
        co_return g_recorder->sessionsOf[self].contains(arguments.toString());
    }
    // The new session's id joins the window's list, so a later "active_session" with that id
    // answers true.
    if (method == QLatin1String("new_remote_desktop")) {
        g_recorder->sessionsOf[self] << QJsonDocument::fromJson(arguments.toString().toUtf8())["id"].toString();
    }
    co_return QJsonValue();
}

// Whether the window's start-up has built its root screen ("desktopRemoteScreen" ...), whose tab
// window takes the window's calls as it is made.
bool screenBuilt(UiInstance& instance) {
    QWidget* root = common::rootWidget(instance);
    if (!root) return false;
    for (const QWidget* child : root->findChildren<QWidget*>())
        if (child->objectName().startsWith(u"desktop") && child->objectName().endsWith(u"Screen")) return true;
    return false;
}

// From the moment the session window's own start-up has built its screen, the recorder answers
// the window's calls.
QCoro::Task<> recordOnceBuilt(UiInstance* instance, host_api::WindowId id) {
    // The instance can go away during a delay, so the guard is tested before each use of the
    // pointer. Installing the handler before the screen is built would let the tab window replace
    // it.
    const InstanceGuard alive(*instance);
    while (alive && !screenBuilt(*instance)) co_await utils::delay(5);
    if (!alive) co_return;
    instance->host().windows().setMethodHandler(id, [id](host_api::WindowId, QString method, QJsonValue args) {
        return recordCall(id, std::move(method), std::move(args));
    });
}

void runInstance(UiInstance* instance, const QStringList* arguments) {
    app::run(*instance, *arguments);
    common::ShellWindow::of(*instance);
    const host_api::WindowId id = instance->windowId();
    if (id == 0) {
        instance->host().windows().setMethodHandler(0, common::mainWindowMethodHandler(*instance));
        return;
    }
    g_recorder->startArguments[id] = *arguments;
    // The third start argument is JSON whose "id" is the window's first session; value(2) gives an
    // empty string if there are fewer arguments.
    g_recorder->sessionsOf[id] << QJsonDocument::fromJson(arguments->value(2).toUtf8())["id"].toString();
    utils::spawn(recordOnceBuilt(instance, id), "record the window's calls");
}

void shutdownInstance(UiInstance* instance) { instance->shutdown(); }

void destroyInstance(UiInstance* instance) {
    instance->shutdown();
    delete instance;
}

}  // namespace

HostWindowsTest::HostWindowsTest() {
    ensureWidgetsApp();
    // The globals must be set before openMainWindow, whose start-up goes through createInstance
    // and reads them.
    g_recorder = &recorder;
    g_platform = &platform;
    services = std::make_unique<host::HostServicesImpl>(
        host_api::AppEntryPoints{
            .create = createInstance, .run = runInstance, .shutdown = shutdownInstance, .destroy = destroyInstance},
        QStringList{}, [] {});
    services->windows().openMainWindow({});
    // The main window's start-up has run once it shows.
    EXPECT_TRUE(waitUntil([this] { return main() != nullptr && services->windows().isVisible(0); }));
}

HostWindowsTest::~HostWindowsTest() {
    // The windows go first, while the core, platform and recorder members still exist. The
    // recorder pointer is cleared only after the drain, since a late call would still go through
    // it.
    services.reset();
    drainEvents(20);
    // The next test's windows are those of a new process, numbered from 0 again.
    bridge::PortRegistry::process().reset();
    g_recorder = nullptr;
}

UiInstance* HostWindowsTest::instanceOf(host_api::WindowId id) const {
    QWidget* widget = services->windows().windowWidget(id);
    return widget ? UiInstance::of(widget) : nullptr;
}

void HostWindowsTest::connect(UiInstance& from, const QString& id, common::ConnectOptions options) {
    runTask(common::connect(from, id, options));
    drainEvents(30);
}

void HostWindowsTest::waitForWindow(host_api::WindowId id) {
    // A failed ASSERT returns from this helper only; the calling test runs on unless it checks for
    // a fatal failure.
    ASSERT_TRUE(waitUntil([&] { return instanceOf(id) != nullptr && windows().isVisible(id); }));
    drainEvents(20);
}

void HostWindowsTest::setLocalOption(const QString& key, const QString& value) {
    runTask(common::ShellWindow::of(*main()).core().mainSetLocalOption(key, value));
}

void HostWindowsTest::setLocalUiOption(const QString& key, const QString& value) {
    runTask(common::ShellWindow::of(*main()).core().setLocalUiOption(key, value));
}

}  // namespace quillmar::testing
