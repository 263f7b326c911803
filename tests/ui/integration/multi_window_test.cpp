// The shell over the host's real multi-window service and the stand-in core in this process:
// connecting places sessions into windows that record the calls they receive, and the windows of
// one process keep their dialogs, toasts and window state apart.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QGuiApplication>
#include <QScreen>

#include <map>

#include "host/core/core_instance.h"
#include "host/host_services.h"
#include "libs/vorn_common/src/config/store.h"
#include "tests/support/fake_system_facts.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_home.h"
#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/qt_printers.h"
#include "ui/common/connect.h"
#include "ui/common/shell_window.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/toast.h"
#include "ui/main/app_entry.h"
#include "ui/main/ui_instance.h"

namespace quillmar {
namespace {

namespace harness = quillmar::testing;

// What the session windows of a test received, and how they answer "active_session".
struct Recorder {
    std::map<host_api::WindowId, QStringList> calls;
    std::map<host_api::WindowId, QStringList> sessionsOf;
    std::map<host_api::WindowId, QStringList> startArguments;
};

Recorder* g_recorder = nullptr;
harness::FakePlatformInfo* g_platform = nullptr;

QString text(const QJsonValue& value) {
    return value.isString() ? value.toString()
                            : QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

UiInstance* createInstance(host_api::HostServices* host, int64_t windowId, QWidget* root) {
    auto* instance = new UiInstance({host, harness::inProcessCore(), g_platform}, windowId);
    instance->attachTo(root);
    return instance;
}

QCoro::Task<QJsonValue> recordCall(host_api::WindowId self, QString method, QJsonValue arguments) {
    g_recorder->calls[self] << method + u':' + text(arguments);
    if (method == QLatin1String("active_session")) {
        co_return g_recorder->sessionsOf[self].contains(arguments.toString());
    }
    if (method == QLatin1String("new_remote_desktop")) {
        g_recorder->sessionsOf[self] << QJsonDocument::fromJson(arguments.toString().toUtf8())["id"].toString();
    }
    co_return QJsonValue();
}

void runInstance(UiInstance* instance, const QStringList* arguments) {
    app::run(*instance, *arguments);
    common::ShellWindow& shell = common::ShellWindow::of(*instance);
    host_api::WindowService& windows = instance->host().windows();
    const host_api::WindowId id = instance->windowId();
    if (id == 0) {
        windows.setMethodHandler(0, common::mainWindowMethodHandler(*instance));
    } else {
        g_recorder->startArguments[id] = *arguments;
        g_recorder->sessionsOf[id] << QJsonDocument::fromJson(arguments->value(2).toUtf8())["id"].toString();
        windows.setMethodHandler(id, [id](host_api::WindowId, QString method, QJsonValue args) {
            return recordCall(id, std::move(method), std::move(args));
        });
    }
    (void)shell;
}

void shutdownInstance(UiInstance* instance) { instance->shutdown(); }

void destroyInstance(UiInstance* instance) {
    instance->shutdown();
    delete instance;
}

class MultiWindowTest : public ::testing::Test {
  protected:
    MultiWindowTest() {
        harness::ensureWidgetsApp();
        g_recorder = &recorder;
        g_platform = &platform;
        services = std::make_unique<host::HostServicesImpl>(
            host_api::AppEntryPoints{.create = createInstance,
                                     .run = runInstance,
                                     .shutdown = shutdownInstance,
                                     .destroy = destroyInstance},
            QStringList{}, [] {});
        services->windows().openMainWindow({});
        EXPECT_TRUE(harness::waitUntil([this] { return main() != nullptr && main()->platformFFI().hasBridge(); }));
    }
    ~MultiWindowTest() override {
        services.reset();
        harness::drainEvents(20);
        g_recorder = nullptr;
    }

    UiInstance* instanceOf(host_api::WindowId id) const {
        QWidget* widget = services->windows().windowWidget(id);
        return widget ? UiInstance::of(widget) : nullptr;
    }
    UiInstance* main() const { return instanceOf(0); }
    host::WindowServiceImpl& windows() { return services->windows(); }

    void connect(UiInstance& from, const QString& id, common::ConnectOptions options = {}) {
        harness::runTask(common::connect(from, id, options));
        harness::drainEvents(30);
    }
    void waitForWindow(host_api::WindowId id) {
        ASSERT_TRUE(harness::waitUntil([&] { return instanceOf(id) != nullptr && windows().isVisible(id); }));
        harness::drainEvents(20);
    }
    void setLocalOption(const QString& key, const QString& value) {
        harness::runTask(common::ShellWindow::of(*main()).core().mainSetLocalOption(key, value));
    }
    void setLocalUiOption(const QString& key, const QString& value) {
        harness::runTask(common::ShellWindow::of(*main()).core().setLocalUiOption(key, value));
    }

    vorn_common::config::Store& store = vorn_common::config::Store::global();
    harness::TempHome home{store};
    std::shared_ptr<harness::FakeSystemFacts> facts = harness::FakeSystemFacts::install(store);
    harness::CoreInstallation core{core::makeCore()};
    harness::FakePlatformInfo platform;
    Recorder recorder;
    std::unique_ptr<host::HostServicesImpl> services;
};

TEST_F(MultiWindowTest, TheFirstSessionGetsACentredWindowStartedWithItsJson) {
    connect(*main(), "123 456 789", {QStringLiteral("pw"), {}, false, false, false, {}});
    waitForWindow(1);
    EXPECT_EQ(recorder.startArguments[1],
              QStringList({"multi_window", "1", R"({"type":1,"id":"123456789","password":"pw","forceRelay":false})"}));
    const QRectF frame = windows().frame(1).value();
    EXPECT_EQ(frame.size(), QSizeF(1300, 740));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred on the screen, to the rounding of an odd pixel.
    EXPECT_NEAR(frame.center().x(), screen.center().x(), 4);
    EXPECT_NEAR(frame.center().y(), screen.center().y(), 4);
    // The label of the peer, then the kind and the application's name.
    EXPECT_TRUE(windows().title(1).startsWith(QStringLiteral("123456789 - Remote Desktop - ")))
        << windows().title(1).toStdString();
}

TEST_F(MultiWindowTest, ABlankOnlyIdOpensASessionForTheEmptyIdAndAnEmptyOneNothing) {
    connect(*main(), "");
    harness::drainEvents(30);
    EXPECT_FALSE(windows().exists(1));
    connect(*main(), "   ");
    waitForWindow(1);
    EXPECT_EQ(recorder.startArguments[1].value(2),
              QStringLiteral(R"({"type":1,"id":"","password":null,"forceRelay":false})"));
}

TEST_F(MultiWindowTest, InTabsModeTheOnlyRemoteWindowGetsTheSessionWithoutBeingAsked) {
    connect(*main(), "111");
    waitForWindow(1);
    connect(*main(), "222222222/r");
    EXPECT_EQ(recorder.calls[1],
              QStringList{R"(new_remote_desktop:{"type":1,"id":"222222222","password":null,"forceRelay":true})"});
}

TEST_F(MultiWindowTest, WithTwoWindowsActiveSessionIsAskedInListOrder) {
    connect(*main(), "111");
    waitForWindow(1);
    setLocalOption("enable-open-new-connections-in-tabs", "N");
    connect(*main(), "222");
    waitForWindow(2);
    EXPECT_EQ(recorder.calls[1], QStringList{"active_session:222"});
    setLocalOption("enable-open-new-connections-in-tabs", "");
    recorder.calls.clear();
    connect(*main(), "222");
    EXPECT_EQ(recorder.calls[1], QStringList{"active_session:222"});
    EXPECT_EQ(recorder.calls[2], QStringList{"active_session:222"});
    recorder.calls.clear();
    connect(*main(), "333");
    EXPECT_EQ(recorder.calls[1].value(0), QStringLiteral("active_session:333"));
    EXPECT_EQ(recorder.calls[2], QStringList{"active_session:333"});
    EXPECT_TRUE(recorder.calls[1].value(1).startsWith("new_remote_desktop:"));
}

TEST_F(MultiWindowTest, WithTabsOffAHiddenWindowIsReusedAndFramedFromTheStore) {
    setLocalOption("enable-open-new-connections-in-tabs", "N");
    connect(*main(), "111");
    waitForWindow(1);
    connect(*main(), "222");
    waitForWindow(2);
    // Window 2 hides itself and tells the main window.
    harness::await(windows().invokeMethod(2, 0, "hide", QJsonObject{{"id", 2}}));
    windows().hide(2);
    setLocalUiOption("wm_RemoteDesktop", R"({"width":800.0,"height":600.0,"offsetWidth":100.0,"offsetHeight":80.0,)"
                                         R"("isMaximized":false,"isFullscreen":false})");
    recorder.calls.clear();
    connect(*main(), "333");
    EXPECT_EQ(recorder.calls[2],
              QStringList({"active_session:333",
                           R"(new_remote_desktop:{"type":1,"id":"333","password":null,"forceRelay":false})"}));
    EXPECT_FALSE(windows().exists(3));
    // Window 2 is cascaded by 2 × 30 from the shared frame; it shows itself on its session.
    windows().show(2);
    EXPECT_EQ(windows().frame(2).value(), QRectF(160, 140, 800, 600));
}

TEST_F(MultiWindowTest, ASubWindowAsksTheMainWindowWhichOpensTheSessionAndNoLineShowsThePassword) {
    connect(*main(), "111");
    waitForWindow(1);
    harness::LogCapture capture;
    common::ConnectOptions options;
    options.password = QStringLiteral("s3cret-pass");
    options.isFileTransfer = true;
    connect(*instanceOf(1), "444", options);
    ASSERT_TRUE(harness::waitUntil([&] { return windows().exists(2); }));
    waitForWindow(2);
    EXPECT_EQ(recorder.startArguments[2].value(2),
              QStringLiteral(R"({"type":2,"id":"444","password":"s3cret-pass","forceRelay":false})"));
    const auto lines = capture.lines("ui::connect");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[Main] call connect with args {", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("from window 1"), std::string::npos);
    EXPECT_FALSE(capture.any_contains("s3cret-pass"));
}

TEST_F(MultiWindowTest, DialogsToastsAndFullscreenStayInTheirWindow) {
    connect(*main(), "111");
    waitForWindow(1);
    common::ShellWindow& one = common::ShellWindow::of(*instanceOf(1));
    common::ShellWindow& zero = common::ShellWindow::of(*main());
    widgets::msgBox(QUuid::createUuid(), "info", "Title", "text", "", one.dialogs());
    widgets::showToast(one.context(), "only here");
    harness::drainEvents(20);
    QWidget* rootOne = windows().windowWidget(1);
    QWidget* rootZero = windows().windowWidget(0);
    EXPECT_NE(rootOne->findChild<QWidget*>("customAlertDialog"), nullptr);
    EXPECT_NE(rootOne->findChild<QLabel*>("toast"), nullptr);
    EXPECT_EQ(rootZero->findChild<QWidget*>("customAlertDialog"), nullptr);
    EXPECT_EQ(rootZero->findChild<QLabel*>("toast"), nullptr);
    EXPECT_TRUE(zero.dialogs().tags().isEmpty());

    one.stateGlobal().setFullscreen(true);
    harness::drainEvents(20);
    EXPECT_TRUE(windows().isFullScreen(1));
    EXPECT_FALSE(zero.stateGlobal().fullscreen.value());
    EXPECT_TRUE(zero.stateGlobal().showTabBar.value());
    EXPECT_FALSE(windows().isFullScreen(0));
}

}  // namespace
}  // namespace quillmar
