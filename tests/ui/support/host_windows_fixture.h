#pragma once

#include <QJsonValue>
#include <QStringList>

#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "host/core/core_instance.h"
#include "host/host_services.h"
#include "libs/vorn_common/src/config/store.h"
#include "tests/support/fake_system_facts.h"
#include "tests/support/temp_home.h"
#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/qt_printers.h"
#include "ui/common/connect.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::testing {

// What the session windows of a test received, and how they answer "active_session".
struct WindowCallRecorder {
    std::map<host_api::WindowId, QStringList> calls;
    std::map<host_api::WindowId, QStringList> sessionsOf;
    std::map<host_api::WindowId, QStringList> startArguments;
};

// The host's real multi-window service over the stand-in core in this process, in a home of its
// own. Window 0 runs the App with the shell and answers the main window's methods; every session
// window runs the App's own start-up and, once that has built its screen, records the calls it
// receives (its own tab window answers none of them).
class HostWindowsTest : public ::testing::Test {
  protected:
    HostWindowsTest();
    ~HostWindowsTest() override;

    UiInstance* instanceOf(host_api::WindowId id) const;
    UiInstance* main() const { return instanceOf(0); }
    host::WindowServiceImpl& windows() { return services->windows(); }

    void connect(UiInstance& from, const QString& id, common::ConnectOptions options = {});
    void waitForWindow(host_api::WindowId id);
    void setLocalOption(const QString& key, const QString& value);
    void setLocalUiOption(const QString& key, const QString& value);

    vorn_common::config::Store& store = vorn_common::config::Store::global();
    TempHome home{store};
    std::shared_ptr<FakeSystemFacts> facts = FakeSystemFacts::install(store);
    CoreInstallation core{core::makeCore()};
    FakePlatformInfo platform;
    WindowCallRecorder recorder;
    std::unique_ptr<host::HostServicesImpl> services;
};

}  // namespace quillmar::testing
