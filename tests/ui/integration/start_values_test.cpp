// The start of each window kind in this process, on the stand-in core linked into the test: the
// start values a window keeps, the lists that run no view, and the connection manager's first
// show or hide, which later requests wait for.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/host_services.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_home.h"
#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/host_windows_fixture.h"
#include "tests/ui/support/recording_core.h"
#include "ui/common/shell_window.h"
#include "ui/generated_bridge/port_registry.h"
#include "ui/main/main.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/utils/ui_instance.h"

namespace quillmar {
namespace {

namespace harness = quillmar::testing;
using StartValuesTest = harness::HostWindowsTest;

TEST_F(StartValuesTest, ASessionWindowKeepsItsIdAndKind) {
    const host_api::WindowId id = windows().createWindow(QStringLiteral(R"({"type":3,"id":"7"})"));
    waitForWindow(id);
    common::ShellWindow& shell = common::ShellWindow::of(*instanceOf(id));
    EXPECT_EQ(shell.context().windowId, id);
    EXPECT_EQ(shell.context().windowType, utils::WindowType::ViewCamera);
    EXPECT_EQ(shell.context().desktopType, common::DesktopType::viewCamera);
    EXPECT_EQ(shell.stateGlobal().windowId, id);
    EXPECT_EQ(shell.lastTapTime, std::nullopt);
    EXPECT_EQ(instanceOf(id)->bootArgs(), QStringList({"multi_window", QString::number(id), R"({"type":3,"id":"7"})"}));

    common::ShellWindow& main = common::ShellWindow::of(*this->main());
    EXPECT_EQ(main.context().windowId, std::nullopt);
    EXPECT_EQ(main.context().windowType, std::nullopt);
    EXPECT_EQ(main.stateGlobal().windowId, -1);
}

struct MalformedCase {
    const char* label;
    QStringList arguments;
    const char* problem;
};

// clang-format off
const MalformedCase kMalformed[] = {
    {.label = "a window id that is not decimal", .arguments = {"multi_window", "x2", R"({"type":1})"},
     .problem = "the window ID is not a decimal number"},
    {.label = "fewer than three", .arguments = {"multi_window", "2"}, .problem = "fewer than three arguments"},
    {.label = "json that is no object", .arguments = {"multi_window", "2", R"([{"type":1}])"},
     .problem = "the start JSON is not an object"},
    {.label = "a type that is no integer", .arguments = {"multi_window", "2", R"({"type":"1"})"},
     .problem = "\"type\" is not an integer"},
};
// clang-format on

class MalformedSessionLists : public harness::HostWindowsTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedSessionLists, AreLoggedAndRunNoView) {
    QWidget window;
    UiInstance instance({services.get(), harness::inProcessCore()}, 2);
    native_model::PlatformFFI::attach(instance, platform);
    instance.attachTo(&window);
    harness::LogCapture log;
    main::main(instance, GetParam().arguments);
    harness::drainEvents(100);
    EXPECT_TRUE(log.any_contains(std::string("no view for the window arguments: ") + GetParam().problem));
    EXPECT_FALSE(native_model::PlatformFFI::of(instance).hasBridge());
    EXPECT_TRUE(window.findChildren<QWidget*>().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Lists, MalformedSessionLists, ::testing::ValuesIn(kMalformed), harness::ByLabel());

// The connection manager's window, as its own process starts it: window 0 run with "--cm".
class ConnectionManagerStart : public ::testing::Test {
  protected:
    ConnectionManagerStart() {
        harness::ensureWidgetsApp();
        // Window 0 again, as in a process of its own: an earlier test of this program closed it.
        bridge::PortRegistry::process().reset();
        services = std::make_unique<host::HostServicesImpl>(harness::testAppEntryPoints(), QStringList{"--cm"}, [] {});
        services->windows().openMainWindow({"--cm"});
    }
    ~ConnectionManagerStart() override {
        services.reset();
        harness::drainEvents(20);
    }

    UiInstance& cm() { return *UiInstance::of(services->windows().windowWidget(0)); }
    host::WindowServiceImpl& windows() { return services->windows(); }

    vorn_common::config::Store& store = vorn_common::config::Store::global();
    harness::TempHome home{store};
    harness::CoreInstallation core{core::makeCore()};
    std::unique_ptr<host::HostServicesImpl> services;
};

TEST_F(ConnectionManagerStart, RequestsBeforeItsStartUpDecisionAreIgnored) {
    // The start-up has not decided yet: neither request does anything.
    harness::runTask(main::hideCmWindow(cm()));
    harness::runTask(main::showCmWindow(cm()));
    EXPECT_FALSE(windows().isVisible(0));
    EXPECT_FALSE(windows().isMinimized(0));

    // Without a service to ask, "hide_cm" is not "true": the start-up shows the window.
    ASSERT_TRUE(harness::waitUntil([&] { return windows().isVisible(0); }));
    const QRectF screen = windows().screens().front().visibleFrame;
    const QRectF topRight(QPointF(screen.right() - 300, screen.top()), QSizeF(300, 490));
    EXPECT_EQ(windows().frame(0), topRight);
    EXPECT_EQ(windows().opacity(0), 1.0);
    EXPECT_TRUE(windows().isAlwaysOnTop(0));

    harness::runTask(main::hideCmWindow(cm()));
    EXPECT_FALSE(windows().isVisible(0));
    EXPECT_EQ(windows().opacity(0), 0.0);
    EXPECT_TRUE(windows().isMinimized(0));

    harness::runTask(main::showCmWindow(cm()));
    EXPECT_TRUE(windows().isVisible(0));
    EXPECT_EQ(windows().opacity(0), 1.0);
    EXPECT_EQ(windows().frame(0), topRight);
}

TEST_F(ConnectionManagerStart, ALinkThatReachesItGoesToTheCore) {
    ASSERT_TRUE(harness::waitUntil([&] { return windows().isVisible(0); }));
    harness::LogCapture log;
    services->links().deliver(QStringLiteral("quillmar://connect/123?password=secret"));
    // This process has no main window: the core says so, and the link opens nothing here.
    ASSERT_TRUE(harness::waitUntil([&] { return log.any_contains("send_url_scheme"); }));
    EXPECT_TRUE(log.any_contains("A uri was received: quillmar://connect/123?password=***, handleByUi: false"));
    EXPECT_FALSE(log.any_contains("secret"));
    EXPECT_EQ(windows().subWindowIds(), QList<host_api::WindowId>{});
}

// A start-up core that also keeps the local options and records the main window's theme calls.
class ThemeJournalCore : public harness::RecordingCore {
  public:
    explicit ThemeJournalCore(harness::CoreJournal& journal) : RecordingCore(journal), m_journal(journal) {}

    core::SyncResult<std::string> mainGetLocalOption(std::string key) override { return m_options[key]; }
    void mainSetLocalOption(core::Reply<void> reply, std::string key, std::string value) override {
        m_journal.calls.push_back("main_set_local_option(" + key + "," + value + ")");
        m_options[key] = value;
        reply.ok();
    }
    void mainChangeTheme(core::Reply<void> reply, std::string dark) override {
        m_journal.calls.push_back("main_change_theme(" + dark + ")");
        reply.ok();
    }

  private:
    harness::CoreJournal& m_journal;
    std::map<std::string, std::string> m_options;
};

// The install page, as its own process starts it: window 0 run with "--install".
class InstallPageStart : public ::testing::Test {
  protected:
    InstallPageStart() {
        harness::ensureWidgetsApp();
        // Window 0 again, as in a process of its own: an earlier test of this program closed it.
        bridge::PortRegistry::process().reset();
        services =
            std::make_unique<host::HostServicesImpl>(harness::testAppEntryPoints(), QStringList{"--install"}, [] {});
        services->windows().openMainWindow({"--install"});
    }
    ~InstallPageStart() override {
        services.reset();
        harness::drainEvents(20);
    }

    UiInstance& page() { return *UiInstance::of(services->windows().windowWidget(0)); }

    harness::CoreJournal journal;
    harness::CoreInstallation core{std::make_unique<ThemeJournalCore>(journal)};
    std::unique_ptr<host::HostServicesImpl> services;
};

// A theme event applies the theme to the page alone: only the main window stores the theme and
// tells the core about it.
TEST_F(InstallPageStart, AThemeEventIsAppliedWithoutSpeakingForTheMainWindow) {
    ASSERT_TRUE(harness::waitUntil([&] { return services->windows().isVisible(0); }));
    common::ShellWindow& shell = common::ShellWindow::of(page());
    EXPECT_FALSE(shell.isMainWindow());
    ASSERT_EQ(journal.streamsOf(0).size(), 1u);
    EXPECT_EQ(journal.streamsOf(0).front()->appType, "main");
    journal.streamsOf(0).front()->sink.add(R"({"name":"theme","dark":"dark"})");
    ASSERT_TRUE(harness::waitUntil([&] { return shell.context().brightness.value() == theme::Brightness::dark; }));
    harness::drainEvents(20);
    for (const std::string& call : journal.calls) {
        EXPECT_EQ(call.find("main_set_local_option(theme"), std::string::npos) << call;
        EXPECT_EQ(call.find("main_change_theme"), std::string::npos) << call;
    }
}

}  // namespace
}  // namespace quillmar
