/*
 * Runs the App's windows inside the test process, with a thin recording layer between the host
 * services and the loaded App. The constructor sets the environment, writes the options, starts
 * the service, loads the libraries and only then opens window 0. The host gets the static wrappers
 * instead of the App's own entry points; they note instances and starts in the current harness and
 * pass the call on through `g_app`. The queries read those notes or the host's windows, and the
 * waits poll them with `eventually`.
 */
#include "tests/ui/support/app_harness.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>

#include "host/app_loader/app_loader.h"
#include "host/core/abi/peer_control.h"
#include "host/link_listener/link_listener.h"
#include "libs/vorn_common/src/config/local_config.h"
#include "libs/vorn_common/src/config/options.h"
#include "libs/vorn_common/src/config/socks.h"
#include "libs/vorn_common/src/config/store.h"

namespace quillmar::testing {

namespace fs = std::filesystem;

namespace {

// The static wrappers get no harness argument, so they find the current one here; it is null
// outside a harness's lifetime, and they then only forward.
AppHarness* g_harness = nullptr;
host_api::AppEntryPoints g_app;

// The application of the test program, created with the first harness and destroyed after the
// last test (a QApplication must not outlive main).
class ApplicationEnvironment : public ::testing::Environment {
  public:
    void make() {
        // QApplication keeps references to the argument count and array, which is why both are
        // members that live longer than `m_app`.
        if (!QCoreApplication::instance()) m_app = std::make_unique<QApplication>(m_argc, m_argv);
    }
    void TearDown() override { m_app.reset(); }

  private:
    int m_argc = 1;
    char m_name[32] = "quillmar-app-test";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

// Registered during static initialisation, before the tests run; GoogleTest owns and deletes the
// object, so this pointer must not be deleted here.
ApplicationEnvironment* const g_environment =
    static_cast<ApplicationEnvironment*>(::testing::AddGlobalTestEnvironment(new ApplicationEnvironment));

// The App's entry points, loaded once per test program (a library stays loaded).
host_api::AppEntryPoints loadedApp(const AppInstallation& installation) {
    // Filled only after both libraries have loaded, so a failed load throws and leaves it empty.
    // Once it is set, the `installation` argument no longer matters.
    static std::optional<host_api::AppEntryPoints> loaded;
    if (loaded) return *loaded;
    const QString bin = QString::fromStdString(installation.bin().string());
    if (auto core = host::loadCore(bin + QStringLiteral("/libquillmar_core.so")); !core.ok())
        throw std::runtime_error(core.error().text);
    auto app = host::loadApp(bin + QStringLiteral("/libApp.so"));
    if (!app.ok()) throw std::runtime_error(app.error().text);
    loaded = *app;
    return *loaded;
}

// Turns the running test and the label into a file name: suite "Home", test "opens/1" and label
// "main" give "Home.opens_1-main.png". Outside a test there is no test info, and the name starts
// with "harness". The cast to unsigned char matters because isalnum is undefined for negative
// values.
std::string pngName(const std::string& label) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "harness";
    name += "-" + label;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
    return name + ".png";
}

}  // namespace

UiInstance* AppHarness::createInstance(host_api::HostServices* host, int64_t windowId, QWidget* root) {
    UiInstance* instance = g_app.create(host, windowId, root);
    if (g_harness) g_harness->m_instances[instance] = windowId;
    return instance;
}

void AppHarness::runInstance(UiInstance* instance, const QStringList* arguments) {
    // Noted before the App runs, so the start is already visible to anything that asks during
    // `run`.
    if (g_harness) g_harness->m_started.push_back({g_harness->m_instances[instance], *arguments});
    g_app.run(instance, arguments);
}

void AppHarness::shutdownInstance(UiInstance* instance) { g_app.shutdown(instance); }

void AppHarness::destroyInstance(UiInstance* instance) {
    // The entry goes before the object does, so the map does not keep a freed pointer whose
    // address a later instance might reuse.
    if (g_harness) g_harness->m_instances.erase(instance);
    g_app.destroy(instance);
}

AppHarness::AppHarness(Options options) : installation(home, options.app) {
    if (g_harness) throw std::logic_error("one AppHarness at a time");
    // The core is loaded once per process and keeps the state of the first test's home.
    static int harnesses = 0;
    // Only marks the test as failed; construction goes on. The count comes after the check above,
    // so a harness rejected there is not counted.
    if (++harnesses > 1)
        ADD_FAILURE() << "one AppHarness per test program run: run its tests through ctest, or one at a time "
                         "with --gtest_filter";
    g_harness = this;
    // Has to come before the QApplication is made, which reads QT_QPA_PLATFORM in its constructor,
    // and before the options are written under the test's HOME.
    installation.applyToThisProcess();
    ::setenv("QUILLMAR_CORE_TRACE", trace.path().c_str(), 1);
    g_environment->make();
    for (const auto& [key, value] : options.localOptions) vorn_common::config::set_local_option(key, value);
    for (const auto& [key, value] : options.globalOptions) vorn_common::config::config_set_option(key, value);
    if (options.socks) vorn_common::config::set_socks(options.socks);
    vorn_common::config::OptionMap builtin;
    // A key given twice keeps its last value.
    for (const auto& [key, value] : options.builtinSettings) builtin[key] = value;
    vorn_common::config::Store::global().builtin_settings().replace(std::move(builtin));
    if (options.service) service.emplace(installation, home);
    if (options.beforeApp) options.beforeApp(*this);

    // Done before the arguments are handed to the host services and to `isMainWindowStart`, so
    // both see the finished link.
    for (QString& argument : options.arguments) argument.replace(QStringLiteral("{link}"), linkPrefix());
    g_app = loadedApp(installation);
    // `g_app` must be filled by now, because opening the window below calls these wrappers and
    // they forward through it.
    m_app = {.create = createInstance, .run = runInstance, .shutdown = shutdownInstance, .destroy = destroyInstance};
    auto now = [this] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start);
    };
    // Records the request without ending the process. Both lists grow together, so index i in each
    // means the same request. `now` is captured by copy because the local is gone once the
    // constructor returns.
    m_services = std::make_unique<host::HostServicesImpl>(m_app, options.arguments, [this, now] {
        m_terminateTimes.push_back(now());
        m_terminateTraced.push_back(trace.calls().size());
    });
    // Set before the window opens, so that a close during start-up is recorded too.
    windows().setMainWindowClosedHandler([this, now] { m_mainWindowClosed = now(); });
    if (options.serveLinks.value_or(host::LinkListenerImpl::isMainWindowStart(options.arguments)))
        m_services->links().serve(host::LinkListenerImpl::defaultSocketPath());
    windows().openMainWindow(options.arguments);
}

AppHarness::~AppHarness() {
    // The services go while `g_harness` is still set, so wrappers called during the teardown can
    // still update the notes. The short settle then lets events left in the queue run before the
    // harness is cleared.
    m_services.reset();
    settle(50ms);
    g_harness = nullptr;
}

QWidget* AppHarness::window(host_api::WindowId id) const { return m_services->windows().windowWidget(id); }

QStringList AppHarness::startArguments(host_api::WindowId id) const {
    // The first start recorded for the id wins.
    for (const auto& started : m_started)
        if (started.id == id) return started.arguments;
    return {};
}

std::vector<host_api::WindowId> AppHarness::startedWindows() const {
    std::vector<host_api::WindowId> ids;
    for (const auto& started : m_started) ids.push_back(started.id);
    return ids;
}

bool AppHarness::waitForWindow(host_api::WindowId id, std::chrono::milliseconds limit) {
    // The widget alone is not enough, since an instance is created before the App runs in it. An
    // empty argument list counts as not started.
    return eventually([&] { return window(id) != nullptr && !startArguments(id).isEmpty(); }, limit);
}

bool AppHarness::waitForVisible(host_api::WindowId id, std::chrono::milliseconds limit) {
    return eventually([&] { return windows().isVisible(id); }, limit);
}

bool AppHarness::waitForHidden(host_api::WindowId id, std::chrono::milliseconds limit) {
    return eventually([&] { return !windows().isVisible(id); }, limit);
}

void AppHarness::settle(std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    // The limit is a second longer than the time asked for (1050 ms for 50 ms), so the wait ends
    // by its condition and not by the limit.
    eventually([&] { return std::chrono::steady_clock::now() >= until; }, time + 1s);
}

bool AppHarness::click(host_api::WindowId id, const QString& objectName) {
    QWidget* target = find(id, objectName);
    if (!target) return false;
    // Nothing touches `target` after the click, as its handler may delete the widget.
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    return true;
}

QStringList AppHarness::objectNames(host_api::WindowId id) const {
    QStringList names;
    if (QWidget* root = window(id))
        for (QObject* child : root->findChildren<QObject*>())
            if (!child->objectName().isEmpty()) names << child->objectName();
    return names;
}

host_api::CallResult AppHarness::call(host_api::WindowId from, host_api::WindowId target, const QString& method,
                                      const QJsonValue& arguments, std::chrono::milliseconds limit) {
    auto future = windows().invokeMethod(from, target, method, arguments);
    // The windows answer on this same thread, so the loop has to keep running while waiting;
    // blocking on the future would stall the answer. On a timeout the caller gets an error text
    // such as "no answer within 10000 ms".
    if (!eventually([&] { return future.isReady(); }, limit))
        return {{}, QStringLiteral("no answer within %1 ms").arg(limit.count())};
    return future.result();
}

bool AppHarness::handOverLink(const QString& link) {
    return host::LinkListenerImpl::handOver(host::LinkListenerImpl::defaultSocketPath(), link);
}

QString AppHarness::linkPrefix() const {
    return QString::fromStdString(home.app_name()).toLower().remove(u' ') + QStringLiteral("://");
}

std::unique_ptr<AppProcess> AppHarness::startProcess(QStringList arguments, const std::string& name) {
    return std::make_unique<AppProcess>(installation, std::move(arguments), name);
}

nlohmann::json AppHarness::peerControl(const nlohmann::json& command) const {
    auto* control = reinterpret_cast<QuillmarPeerControlFn>(coreSymbols()(QUILLMAR_SYMBOL_PEER_CONTROL));
    if (!control) return {{"error", "the core is not loaded"}};
    // Parsing without exceptions: a malformed answer comes back as a discarded JSON value instead
    // of a throw.
    return nlohmann::json::parse(control(command.dump().c_str()), nullptr, false);
}

bridge::SymbolLookup AppHarness::coreSymbols() const {
    const std::string core = (installation.bin() / "libquillmar_core.so").string();
    // The path is captured by value, so the lookup does not depend on the harness object.
    // RTLD_NOLOAD finds the core only if it is already loaded; otherwise each lookup gives null.
    return [core](const char* name) -> void* {
        void* handle = ::dlopen(core.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle) return nullptr;
        void* symbol = ::dlsym(handle, name);
        // The harness's own load keeps the core, and so the symbol, loaded.
        ::dlclose(handle);
        return symbol;
    };
}

QImage AppHarness::grab(host_api::WindowId id) const {
    QWidget* root = window(id);
    return root ? root->grab().toImage() : QImage();
}

fs::path AppHarness::savePng(host_api::WindowId id, const std::string& label) const {
    const char* configured = std::getenv("QUILLMAR_TEST_PNG_DIR");
    // An empty variable counts as unset. The fallback is a sibling of the programs' directory.
    const fs::path dir = configured && *configured ? fs::path(configured) : buildBinDir().parent_path() / "test-png";
    fs::create_directories(dir);
    const fs::path path = dir / pngName(label);
    grab(id).save(QString::fromStdString(path.string()), "PNG");
    return path;
}

// Tells a blank window from a painted one. A null image counts as uniform, so a missing window
// does not pass for painted, and pixel (0, 0) is read only when it exists.
bool isUniform(const QImage& image) {
    if (image.isNull()) return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first) return false;
    return true;
}

}  // namespace quillmar::testing
