// What reaches a window through its global session object and global event stream, on the host's
// real windows over the stand-in core: links the core hands to the main window, the events of
// theme, language and plugin UI, and the window's account login behind the shell's settings.

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPalette>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/ui/support/host_windows_fixture.h"
#include "ui/common/shell_window.h"
#include "ui/models/ffi.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/models/peer_model.h"
#include "ui/models/user_model.h"

namespace quillmar {
namespace {

namespace harness = quillmar::testing;

class GlobalSessionTest : public harness::HostWindowsTest {
  protected:
    common::ShellWindow& shellOf(host_api::WindowId id) { return common::ShellWindow::of(*instanceOf(id)); }
    utils::QuillmarMultiWindowManager& manager() { return shellOf(0).windowManager(); }

    // The core hands `url` to the main window's global session object ("on_url_scheme_received"),
    // as it does with a link that reached the connection manager.
    void sendUrlScheme(const QString& url) {
        harness::runTask(shellOf(0).core().sendUrlScheme(url));
        harness::drainEvents(30);
    }
    // Whether some handler of the window's global stream took the event.
    bool deliver(host_api::WindowId id, const QJsonObject& event) {
        bool handled = false;
        harness::runTask([](UiInstance& instance, QJsonObject item, bool& taken) -> QCoro::Task<> {
            taken = co_await native_model::PlatformFFI::of(instance).tryHandle(item);
        }(*instanceOf(id), event, handled));
        return handled;
    }
    host_api::WindowId openRemote(const char* peer) {
        const host_api::WindowId id = windows().createWindow(
            QString::fromUtf8(QJsonDocument(QJsonObject{{"type", 1}, {"id", peer}}).toJson(QJsonDocument::Compact)));
        waitForWindow(id);
        return id;
    }
};

TEST_F(GlobalSessionTest, ALinkOfTheApplicationOpensItsSessionWindow) {
    const QString prefix = shellOf(0).core().mainUriPrefixSync();
    harness::LogCapture log;
    sendUrlScheme(prefix + "connect/123456789?password=Zq7xK2");
    ASSERT_TRUE(harness::waitUntil([&] { return !windows().subWindowIds().isEmpty(); }));
    const host_api::WindowId id = windows().subWindowIds().front();
    waitForWindow(id);
    const QJsonObject start = QJsonDocument::fromJson(recorder.startArguments[id].value(2).toUtf8()).object();
    EXPECT_EQ(start.value("type").toInt(), 1);
    EXPECT_EQ(start.value("id").toString(), QStringLiteral("123456789"));
    // The session gets the password; no log line shows it.
    EXPECT_EQ(start.value("password").toString(), QStringLiteral("Zq7xK2"));
    EXPECT_FALSE(log.any_contains("Zq7xK2"));
}

struct FrontCase {
    const char* label;
    // After the prefix when `link` is set.
    const char* text;
    bool link;
};

class TextsThatOpenNothing : public GlobalSessionTest, public ::testing::WithParamInterface<FrontCase> {};

// A link that names nothing, or a text that is no link, brings the main window to the front.
TEST_P(TextsThatOpenNothing, BringTheMainWindowToTheFront) {
    windows().minimize(0);
    shellOf(0).stateGlobal().isMinimized = true;
    const QString text = QString::fromUtf8(GetParam().text);
    sendUrlScheme(GetParam().link ? shellOf(0).core().mainUriPrefixSync() + text : text);
    ASSERT_TRUE(harness::waitUntil([&] { return !windows().isMinimized(0) && windows().isVisible(0); }));
    EXPECT_TRUE(harness::waitUntil([&] { return manager().activeWindows().count(0) == 1; }));
    EXPECT_TRUE(windows().subWindowIds().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Texts, TextsThatOpenNothing,
                         ::testing::Values(FrontCase{"ConfigLink", "config/x", true},
                                           FrontCase{"FileTransferWithoutPeer", "file-transfer/", true},
                                           FrontCase{"NoLink", "hello", false}),
                         harness::ByLabel());

TEST_F(GlobalSessionTest, CloseClosesEverySessionWindowThenTheMainWindow) {
    // Two remote windows the main window opened (tabs off: one window per session).
    setLocalOption(QStringLiteral("enable-open-new-connections-in-tabs"), QStringLiteral("N"));
    std::vector<std::string> expected;
    for (const char* peer : {"777", "888"}) {
        connect(*main(), QString::fromLatin1(peer));
        ASSERT_TRUE(
            harness::waitUntil([&] { return windows().subWindowIds().size() == qsizetype(expected.size()) + 1; }));
        const host_api::WindowId id = windows().subWindowIds().back();
        waitForWindow(id);
        expected.push_back("closing multi window, type: WindowType.RemoteDesktop id: " + std::to_string(id));
    }
    harness::LogCapture log;
    sendUrlScheme(QStringLiteral("close"));
    ASSERT_TRUE(harness::waitUntil([&] { return !windows().exists(0); }));
    EXPECT_TRUE(windows().subWindowIds().isEmpty());
    std::vector<std::string> closing;
    for (const auto& record : log.records())
        if (record.message.starts_with("closing multi window")) closing.push_back(record.message);
    EXPECT_EQ(closing, expected);
}

struct ThemeCase {
    const char* label;
    std::optional<const char*> dark;              // absent: the event has no "dark"
    std::optional<theme::Brightness> brightness;  // absent: unchanged
};

class ThemeEvents : public GlobalSessionTest, public ::testing::WithParamInterface<ThemeCase> {};

// A session window takes the theme the main window chose from its "theme" event.
TEST_P(ThemeEvents, SetTheSessionWindowsTheme) {
    const host_api::WindowId id = openRemote("9");
    common::ShellContext& context = shellOf(id).context();
    // The offscreen platform is light: start from dark, so that every change shows.
    context.brightness.set(theme::Brightness::dark);
    QJsonObject event{{"name", "theme"}};
    if (GetParam().dark) event.insert("dark", *GetParam().dark);
    EXPECT_TRUE(deliver(id, event));
    EXPECT_EQ(context.brightness.value(), GetParam().brightness.value_or(theme::Brightness::dark));
}

INSTANTIATE_TEST_SUITE_P(Events, ThemeEvents,
                         ::testing::Values(ThemeCase{"Light", "light", theme::Brightness::light},
                                           ThemeCase{"Dark", "dark", theme::Brightness::dark},
                                           ThemeCase{"AnyOtherTextFollowsTheSystem", "auto", theme::Brightness::light},
                                           ThemeCase{"WithoutDark", std::nullopt, std::nullopt}),
                         harness::ByLabel());

TEST_F(GlobalSessionTest, TheMainWindowDecidesThemeAndLanguageItselfAndEveryWindowTakesPluginUi) {
    const host_api::WindowId id = openRemote("9");
    shellOf(0).context().brightness.set(theme::Brightness::light);
    EXPECT_FALSE(deliver(0, QJsonObject{{"name", "theme"}, {"dark", "dark"}}));
    EXPECT_EQ(shellOf(0).context().brightness.value(), theme::Brightness::light);
    EXPECT_FALSE(deliver(0, QJsonObject{{"name", "language"}}));
    EXPECT_TRUE(deliver(0, QJsonObject{{"name", "native_ui"}}));
    EXPECT_TRUE(deliver(id, QJsonObject{{"name", "native_ui"}}));

    harness::LogCapture log;
    EXPECT_TRUE(deliver(id, QJsonObject{{"name", "language"}}));
    EXPECT_TRUE(harness::waitUntil(
        [&] { return log.any_contains("=====Global State Rebuild (win-" + std::to_string(id) + ")====="); }));
}

struct ShiftCase {
    const char* label;
    Qt::Key key;
    quint32 nativeKey;
    bool held;
};

class ShiftKeys : public GlobalSessionTest, public ::testing::WithParamInterface<ShiftCase> {};

// The main window tells its peer lists while the left Shift key is held (several peers can then
// be selected); other keys, the right Shift key among them, change nothing.
TEST_P(ShiftKeys, HeldAnywhereInTheMainWindowSelectSeveralPeers) {
    model::PeerTabModel& peerTabs = *model::findGlobalFFI(*main())->peerTabModel;
    QWidget* target = windows().windowWidget(0)->findChild<QWidget*>(QStringLiteral("desktopTab"));
    ASSERT_NE(target, nullptr);
    QKeyEvent press(QEvent::KeyPress, GetParam().key, Qt::NoModifier, 0, GetParam().nativeKey, 0);
    QApplication::sendEvent(target, &press);
    EXPECT_EQ(peerTabs.shiftDown(), GetParam().held);
    QKeyEvent release(QEvent::KeyRelease, GetParam().key, Qt::NoModifier, 0, GetParam().nativeKey, 0);
    QApplication::sendEvent(target, &release);
    EXPECT_FALSE(peerTabs.shiftDown());
}

INSTANTIATE_TEST_SUITE_P(Keys, ShiftKeys,
                         ::testing::Values(ShiftCase{"LeftShift", Qt::Key_Shift, 0xffe1, true},
                                           ShiftCase{"ShiftWithoutNativeKey", Qt::Key_Shift, 0, true},
                                           ShiftCase{"RightShift", Qt::Key_Shift, 0xffe2, false},
                                           ShiftCase{"Control", Qt::Key_Control, 0xffe3, false}),
                         harness::ByLabel());

// Puts a dark application palette in place for a test and the original one back.
struct DarkPlatform {
    DarkPlatform() {
        QPalette dark = original;
        dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
        QApplication::setPalette(dark);
    }
    ~DarkPlatform() { QApplication::setPalette(original); }
    const QPalette original = QApplication::palette();
};

// The platform's appearance changes: while the theme preference is the system's the main window
// follows it and tells the core, which hands the theme on to the other windows.
TEST_F(GlobalSessionTest, AnAppearanceChangeOfThePlatformIsFollowedOnlyWithTheSystemPreference) {
    const host_api::WindowId id = openRemote("9");
    QWidget* app = windows().windowWidget(0)->findChild<QWidget*>(QStringLiteral("app"));
    ASSERT_NE(app, nullptr);
    setLocalOption(QStringLiteral("theme"), QStringLiteral("light"));
    DarkPlatform platform;
    QEvent change(QEvent::ThemeChange);
    QApplication::sendEvent(app, &change);
    harness::drainEvents(50);
    EXPECT_EQ(shellOf(0).context().brightness.value(), theme::Brightness::light);
    EXPECT_EQ(shellOf(id).context().brightness.value(), theme::Brightness::light);

    setLocalOption(QStringLiteral("theme"), QStringLiteral("system"));
    QApplication::sendEvent(app, &change);
    EXPECT_EQ(shellOf(0).context().brightness.value(), theme::Brightness::dark);
    EXPECT_TRUE(
        harness::waitUntil([&] { return shellOf(id).context().brightness.value() == theme::Brightness::dark; }));
}

// The user model of a test: who is logged in is set by the test; log-outs are recorded.
class RecordingUserModel : public model::UserModel {
  public:
    QStringList loggedOutOf;
    QCoro::Task<> logOut(std::optional<QString> apiServer) override {
        loggedOutOf << apiServer.value_or(QStringLiteral("(none)"));
        co_return;
    }
};

// The shell's settings (the server configuration's log-out after the API server changed) reach
// the user model of the window's global session object.
TEST_F(GlobalSessionTest, TheWindowsLoginIsTheUserModelOfItsGlobalSessionObject) {
    std::shared_ptr<model::FFI> global = model::findGlobalFFI(*main());
    ASSERT_NE(global, nullptr);
    auto recording = std::make_unique<RecordingUserModel>();
    RecordingUserModel* users = recording.get();
    global->userModel = std::move(recording);

    common::UserSession* login = shellOf(0).context().user;
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->userName(), QString());
    users->userName.set(QStringLiteral("alice"));
    EXPECT_EQ(login->userName(), QStringLiteral("alice"));
    login->logOut(QStringLiteral("https://old.example.com"));
    EXPECT_TRUE(harness::waitUntil([&] { return !users->loggedOutOf.isEmpty(); }));
    EXPECT_EQ(users->loggedOutOf, QStringList{QStringLiteral("https://old.example.com")});
}

}  // namespace
}  // namespace quillmar
