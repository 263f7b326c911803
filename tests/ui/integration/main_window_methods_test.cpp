// The main window's window methods as the other windows reach them, and the end of the
// application once no window is shown: the real core and libApp.so on the host's services.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tests/ui/support/app_harness.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using testing::AppHarness;
using testing::eventually;

// Sends window methods to the main window, window 0, under a chosen caller id and judges the
// outcome from the replies, the log, the started windows and their start arguments. Tests that
// need a session window open one by handing over a link and work out its id from the last one
// started. A session window's start arguments hold JSON, which shows what the main window made of
// a request. The later tests send "hide" for one window after another and watch whether the main
// window closes and when the application is told to terminate.
class MainWindowMethods : public ::testing::Test {
  protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a main
    // window that never appeared.
    void SetUp() override { ASSERT_TRUE(app.waitForVisible(0)); }

    // The caller id is only a label on the call: the target stays window 0, and a test may name a
    // caller it never opened, such as 5. The default argument is JSON null.
    host_api::CallResult call(host_api::WindowId from, const QString& method, const QJsonValue& argument = {}) {
        return app.call(from, 0, method, argument);
    }

    // Opens a remote-desktop window through a link, as a second start would.
    host_api::WindowId openRemoteWindow(const QString& peerId) {
        // Read before the link is handed over, because the new id is derived from it: with {0}
        // started, the next window is 1. The checks below are EXPECT, since ASSERT cannot be used
        // in a function that returns a value; after a failure the caller still gets the predicted
        // id.
        const std::vector<host_api::WindowId> before = app.startedWindows();
        EXPECT_TRUE(app.handOverLink(app.linkPrefix() + "connect/" + peerId));
        const host_api::WindowId id = before.back() + 1;
        EXPECT_TRUE(app.waitForVisible(id));
        return id;
    }

    // The third start argument is the session's JSON. A missing argument or unreadable text gives
    // an empty object, so a test then fails on its own comparison.
    QJsonObject startObject(host_api::WindowId id) const {
        return QJsonDocument::fromJson(app.startArguments(id).value(2).toUtf8()).object();
    }

    // GoogleTest builds a new fixture for each test, so each starts a harness of its own and can
    // expect the started windows to begin as {0}.
    AppHarness app;
};

// An unknown method counts as a success with a null reply, unlike a known method with malformed
// arguments, which fails the call.
TEST_F(MainWindowMethods, AMethodItDoesNotKnowIsLoggedAndAnsweredWithNull) {
    const host_api::CallResult result = call(5, "no_such_method", QStringLiteral("x"));
    EXPECT_TRUE(result.ok());
    EXPECT_TRUE(result.reply.isNull());
    EXPECT_TRUE(app.log.any_contains("[Main] call no_such_method with args x from window 5"));
}

TEST_F(MainWindowMethods, TheWindowInfoIsTheScreenOfTheMainWindowOrEmptyWithoutOne) {
    const host_api::CallResult shown = call(1, "get_window_info");
    ASSERT_TRUE(shown.ok()) << shown.error.toStdString();
    const QJsonObject map = QJsonDocument::fromJson(shown.reply.toString().toUtf8()).object();
    const QRectF screen = app.windows().screens().front().frame;
    // A QRectF's right edge is x plus width, so a screen 1920 wide at 0 gives 1920, where a QRect
    // would give 1919.
    EXPECT_EQ(map.value("frame").toObject().value("r").toDouble(), screen.right());
    EXPECT_TRUE(map.contains("visibleFrame"));
    EXPECT_TRUE(map.contains("scaleFactor"));

    // Hidden directly at the host: the "hide" method would end the application here, as no other
    // window is shown.
    app.windows().hide(0);
    const host_api::CallResult hidden = call(1, "get_window_info");
    // toString() also gives an empty string for a null reply, so the type is checked first to tell
    // "empty text" from "no answer".
    EXPECT_TRUE(hidden.reply.isString());
    EXPECT_EQ(hidden.reply.toString(), QString());
}

TEST_F(MainWindowMethods, TheScreenListHasAMapPerScreen) {
    const host_api::CallResult result = call(1, "get_screen_list");
    const QJsonArray list = QJsonDocument::fromJson(result.reply.toString().toUtf8()).array();
    // Fatal, because the next line indexes the first entry.
    ASSERT_EQ(list.size(), app.windows().screens().size());
    // QJsonObject returns its keys sorted, so this checks which keys exist, not the order they
    // were written in.
    EXPECT_EQ(list[0].toObject().keys(), QStringList({"frame", "scaleFactor", "visibleFrame"}));
}

TEST_F(MainWindowMethods, WindowCoordsAreNullForAnArgumentThatIsNoInteger) {
    EXPECT_TRUE(call(1, "remote_window_coords", QStringLiteral("one")).reply.isNull());
    // "1" is text that reads as an integer, so the call gets past parsing. No window 1 was opened
    // here, and the answer is the text of an empty list, not null.
    const host_api::CallResult none = call(1, "remote_window_coords", QStringLiteral("1"));
    EXPECT_EQ(none.reply.toString(), QStringLiteral("[]"));
}

TEST_F(MainWindowMethods, AMovedTabThatCannotBeReadOpensNothing) {
    // The argument is window id, peer id, session id and window type, split by commas. This one
    // lacks the type; the next has all four but a window id that is no number. Both calls succeed,
    // and the failure shows only in the log.
    EXPECT_TRUE(call(1, "move_tab_to_new_window", QStringLiteral("1,123,0b1c")).ok());
    EXPECT_TRUE(call(1, "move_tab_to_new_window", QStringLiteral("one,123,0b1c,RemoteDesktop")).ok());
    // Gives a wrongly opened window time to appear; checked at once, the list could be {0} merely
    // because it was too early.
    AppHarness::settle(100ms);
    EXPECT_TRUE(app.log.any_contains("Failed to parse window type '1,123,0b1c': no such window type"));
    EXPECT_TRUE(app.log.any_contains("Failed to parse window id 'one,123,0b1c,RemoteDesktop': not an integer"));
    EXPECT_EQ(app.startedWindows(), std::vector<host_api::WindowId>{0});
}

TEST_F(MainWindowMethods, AMovedTabOpensAWindowOfItsOwn) {
    const host_api::WindowId from = openRemoteWindow("111");
    // With the first session in window 1 the argument is "1,111,0b1c,RemoteDesktop", and the tab
    // must arrive in window 2 with tab_window_id 1 and the same session id.
    EXPECT_TRUE(call(from, "move_tab_to_new_window", QString::number(from) + ",111,0b1c,RemoteDesktop").ok());
    ASSERT_TRUE(app.waitForWindow(from + 1));
    EXPECT_EQ(app.startArguments(from + 1).value(2),
              QStringLiteral(R"({"type":1,"id":"111","tab_window_id":%1,"session_id":"0b1c"})").arg(from));
}

TEST_F(MainWindowMethods, MalformedArgumentsFailTheCallAndChangeNothing) {
    // Each entry has a value of the wrong JSON type: text for a window id, a bare number for an
    // object, text for a flag, text for a display number.
    const std::vector<std::pair<QString, QJsonValue>> calls = {
        {"show", QJsonObject{{"id", "1"}}},
        {"hide", QJsonValue(0)},
        {"connect", QJsonObject{{"id", "123"}, {"isFileTransfer", "yes"}}},
        {"open_monitor_session", QStringLiteral(R"({"window_id":1,"peer_id":"p","display":"0"})")},
    };
    // The checks in the loop are not fatal, so one method that accepts bad input does not hide the
    // results of the rest.
    for (const auto& [method, argument] : calls) {
        const host_api::CallResult result = call(1, method, argument);
        EXPECT_FALSE(result.ok()) << method.toStdString();
        EXPECT_TRUE(result.error.startsWith(method + ": ")) << result.error.toStdString();
    }
    AppHarness::settle(100ms);
    EXPECT_EQ(app.startedWindows(), std::vector<host_api::WindowId>{0});
    // The malformed "hide" carried 0, the main window's own id, so this shows that it was not
    // acted on.
    EXPECT_TRUE(app.windows().isVisible(0));
}

TEST_F(MainWindowMethods, AConnectionFromAnotherWindowKeepsTheSharedPasswordFlag) {
    const host_api::WindowId from = openRemoteWindow("111");
    // Only the file-transfer flag is set among the kinds, which gives type 2. The null connToken
    // leaves no key in the start arguments, while the shared-password flag must come through as
    // true.
    const QJsonObject request{{"id", "222"},
                              {"isFileTransfer", true},
                              {"isViewCamera", false},
                              {"isTcpTunneling", false},
                              {"isRDP", false},
                              {"password", "shared-pw"},
                              {"isSharedPassword", true},
                              {"forceRelay", false},
                              {"connToken", QJsonValue::Null}};
    const host_api::CallResult result = call(from, "connect", request);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    ASSERT_TRUE(app.waitForWindow(from + 1));
    EXPECT_EQ(
        app.startArguments(from + 1).value(2),
        QStringLiteral(R"({"type":2,"id":"222","password":"shared-pw","forceRelay":false,"isSharedPassword":true})"));
}

TEST_F(MainWindowMethods, AMonitorSessionBesideOneWindowOpensAnotherWithItsDisplays) {
    const host_api::WindowId from = openRemoteWindow("333");
    const QString request =
        QStringLiteral(R"({"window_id":%1,"peer_id":"333","display":-1,"display_count":3,"window_type":1})").arg(from);
    // Display -1 stands for all displays: with a count of 3 the new window is started with [0, 1,
    // 2].
    ASSERT_TRUE(call(from, "open_monitor_session", request).ok());
    ASSERT_TRUE(app.waitForWindow(from + 1));
    // Parsed rather than compared as text, so the test fixes these two fields and leaves the
    // others open.
    const QJsonObject session = startObject(from + 1);
    EXPECT_EQ(session.value("displays").toArray(), (QJsonArray{0, 1, 2}));
    EXPECT_EQ(session.value("tab_window_id").toInt(), from);
}

TEST_F(MainWindowMethods, WithNoWindowShownTheApplicationEnds) {
    // The call ends with the main window (its reply never comes).
    call(0, "hide", QJsonObject{{"id", 0}});
    // Five sends are needed, as the checks below read times[0] to times[4].
    ASSERT_TRUE(eventually([&] { return app.terminateTimes().size() >= 5; }));
    EXPECT_TRUE(app.mainWindowClosed());
    EXPECT_FALSE(app.windows().exists(0));
    const auto times = app.terminateTimes();
    // At once, then every 30 ms (a delivery may come a little late, so over three periods).
    EXPECT_LT(times[0] - *app.mainWindowClosedAt(), 25ms);
    // From the second send to the fifth there are three periods, 90 ms nominally. The bound is 75
    // ms because a late second send shortens the span.
    EXPECT_GE(times[4] - times[1], 3 * 25ms);
    EXPECT_TRUE(app.log.any_contains("Start closing Quillmar..."));
}

TEST_F(MainWindowMethods, WhileAWindowIsShownTheApplicationGoesOn) {
    const host_api::WindowId remote = openRemoteWindow("444");
    // The same call as in the test above, but the remote window is still shown, so the main window
    // lives on and the reply arrives.
    ASSERT_TRUE(call(0, "hide", QJsonObject{{"id", 0}}).ok());
    // Five periods of 30 ms, long enough for a terminate to show if one had been started.
    AppHarness::settle(150ms);
    EXPECT_TRUE(app.terminateTimes().empty());
    EXPECT_TRUE(app.windows().exists(0));
    EXPECT_TRUE(app.windows().exists(remote));
}

TEST_F(MainWindowMethods, TheLastWindowGoneClosesEverySessionWindowSavingEachFrameFirst) {
    const host_api::WindowId first = openRemoteWindow("555");
    const QString monitor =
        QStringLiteral(R"({"window_id":%1,"peer_id":"555","display":1,"display_count":2,"window_type":1})").arg(first);
    ASSERT_TRUE(call(first, "open_monitor_session", monitor).ok());
    const host_api::WindowId second = first + 1;
    // Each window's start-up has restored its frame once its view is there.
    for (host_api::WindowId id : {first, second})
        ASSERT_NE(app.waitForWidget(id, QStringLiteral("desktopRemoteScreen")), nullptr);
    // The two frames differ in every number, so each logged line can belong to one window only.
    // Set before the start-up restore, they could be overwritten by it.
    app.windows().setFrame(first, QRectF(10, 20, 800, 600));
    app.windows().setFrame(second, QRectF(30, 40, 900, 700));
    // Drops what start-up logged, so that the records read below come from the hiding and closing.
    app.log.clear();

    // The main window is hidden first and the session windows after it. Each call goes to window
    // 0, with the window meant in "id", and the closing begins only once the last of the three is
    // gone.
    ASSERT_TRUE(call(0, "hide", QJsonObject{{"id", 0}}).ok());
    ASSERT_TRUE(call(0, "hide", QJsonObject{{"id", int(first)}}).ok());
    // The last one ends with the main window.
    call(0, "hide", QJsonObject{{"id", int(second)}});
    ASSERT_TRUE(eventually([&] { return app.mainWindowClosed(); }));
    std::vector<std::string> order;
    for (const auto& record : app.log.records()) {
        const std::string& m = record.message;
        // Keeps just the three kinds of line whose order matters; other log lines may fall between
        // them.
        if (m.starts_with("closing multi window") || m.starts_with("Saving frame") || m.starts_with("closing window"))
            order.push_back(m);
    }
    const std::string one = std::to_string(first), two = std::to_string(second);
    // The whole list is compared, so a missing, repeated or misplaced step fails. For the first
    // window the frame (10, 20, 800, 600) is logged as 800.0/600.0 with offset 10.0/20.0, between
    // its two closing lines, and the main window comes last.
    EXPECT_EQ(order,
              (std::vector<std::string>{
                  "closing multi window, type: WindowType.RemoteDesktop id: " + one,
                  "Saving frame: " + one + ": 800.0/600.0, offset:10.0/20.0, isMaximized:false, isFullscreen:false",
                  "closing window " + one,
                  "closing multi window, type: WindowType.RemoteDesktop id: " + two,
                  "Saving frame: " + two + ": 900.0/700.0, offset:30.0/40.0, isMaximized:false, isFullscreen:false",
                  "closing window " + two,
                  "closing window 0",
              }));
    EXPECT_FALSE(app.windows().exists(first));
    EXPECT_FALSE(app.windows().exists(second));
}

}  // namespace
}  // namespace quillmar
