#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "host/api/app_entry.h"
#include "host/core/core_instance.h"
#include "host/core/runtime/exported_symbols.h"
#include "libs/async/future.h"
#include "ui/generated_bridge/symbol.h"
#include "ui/models/platform_model/platform_info.h"

// Helpers for tests that run the bridge against the core linked into the test program.
namespace quillmar::testing {

// The process's QCoreApplication (created on first use) so queued deliveries can run.
void ensureQtApp();
// The same as a QGuiApplication, for tests of the session models (images, cursors, the
// clipboard); call it before anything else needs Qt.
void ensureGuiApp();
// The same as a QApplication, for tests with widgets; call it before anything else needs Qt.
// Defined with the App's entry (quillmar_ui_test_support): a test of the layers below the views
// does not link it.
void ensureWidgetsApp();

// Runs the event loop until `done` holds or `timeoutMs` of real time passed; answers `done()`.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// Lets queued work of the event loop run for a while (for checks that something does NOT happen).
void drainEvents(int ms = 50);

// Waits for a future and answers its value (rethrows its error); throws when it does not settle.
template <class T>
T await(const async::Future<T>& future, int timeoutMs = 5000) {
    if (!waitUntil([&] { return future.isReady(); }, timeoutMs)) throw std::runtime_error("the future did not settle");
    return future.result();
}

// Runs a coroutine to its end on the event loop.
void runTask(QCoro::Task<void> task, int timeoutMs = 5000);

// A label made a test-name suffix: every character but letters and digits becomes "_".
std::string testName(std::string label);
// The name generator of a parameterised suite whose cases carry a `label`.
struct ByLabel {
    template <class Info>
    std::string operator()(const Info& info) const {
        return testName(info.param.label);
    }
};

// The text of an error (what() of a std::exception, else "unknown error").
std::string errorText(std::exception_ptr error);
// A stream's error handler that appends the error's text to `texts`.
std::function<void(std::exception_ptr)> appendErrorTo(std::vector<std::string>& texts);

// The symbols of the core linked into this program, looked up the way the host process does.
bridge::SymbolLookup inProcessCore();

// A lookup that hides some symbols (as a core that lacks them) until they are allowed again.
class FilteredLookup {
  public:
    explicit FilteredLookup(bridge::SymbolLookup base = inProcessCore());
    void hide(const std::string& name);
    void allow(const std::string& name);
    int lookups(const std::string& name) const;
    bridge::SymbolLookup lookup();

  private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Installs `core` as the core every wire_* function calls, for the life of the guard.
class CoreInstallation {
  public:
    explicit CoreInstallation(std::unique_ptr<core::CoreApi> core);
    ~CoreInstallation();
};

// Platform facts of a test: fixed values, a documents directory that may be missing.
class FakePlatformInfo : public platform_model::PlatformInfo {
  public:
    QString documents = QStringLiteral("/docs");
    bool documentsMissing = false;
    platform_model::DeviceInfo device{QStringLiteral("test-host"), QStringLiteral("guid-1234")};
    QString locale = QStringLiteral("en_US");

    vorn_common::Result<QString> documentsDirectory() const override;
    platform_model::DeviceInfo deviceInfo() const override { return device; }
    QString localeName() const override { return locale; }
    QString version() const override { return QStringLiteral("9.9.9"); }
};

// The platform facts of the instances that testAppEntryPoints() makes.
FakePlatformInfo& testPlatform();
// Entry points of the App for a host in a test: instances on the core linked into this program,
// with testPlatform() as their platform facts, running the App's real entry. Defined with the
// App's entry (quillmar_ui_test_support).
host_api::AppEntryPoints testAppEntryPoints();

}  // namespace quillmar::testing
