// Sessions as a user runs them: the App's own remote-desktop windows on the real core, whose
// simulated peers come from the fixture. What a page shows is read from grabs of its window, its
// widgets, the core's trace and the peers' test control.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/files_holding.h"
#include "tests/ui/support/app_harness.h"
#include "tests/ui/support/core_fixture_file.h"
#include "tests/ui/support/painted_page.h"
#include "tests/ui/support/peer_control.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::AppHarness;
using testing::eventually;
using testing::PaintedPage;

class SessionFlow : public ::testing::Test {
  protected:
    explicit SessionFlow(const json& peers, AppHarness::Options options = {})
        : fixture(json{{"peers", peers}}), app(std::move(options)) {}

    void connect(const std::string& peer, std::optional<std::string> password = std::nullopt) {
        QJsonObject request{{"id", QString::fromStdString(peer)}};
        if (password) request.insert("password", QString::fromStdString(*password));
        const auto result = app.call(0, 0, "connect", request);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        ASSERT_TRUE(app.waitForWidget<QWidget>(1, "remotePage")) << app.objectNames(1).join(",").toStdString();
    }
    bool framesShown(host_api::WindowId window, uint32_t atLeast, std::chrono::milliseconds limit = 10s) {
        return PaintedPage(app, window).framesShown(atLeast, limit);
    }
    // The session the first tab added to the core.
    QString firstSessionId() {
        const auto added = app.trace.callsOf("session_add_sync");
        return added.empty() ? QString() : QString::fromStdString(added[0]["args"].value("sessionId", ""));
    }
    // The peer's connection of a session (its phase, displays in view, textures).
    json connectionOf(const std::string& peer, const QString& sessionId) {
        const json state = peers.state(peer);
        for (const json& connection : state["connections"])
            if (connection.value("session", "") == sessionId.toStdString()) return connection;
        return json();
    }
    // Closes the peer's tab of the window with its close button, and waits until the core has
    // closed as many sessions as `closes`.
    void closeTab(host_api::WindowId window, const std::string& peer, int closes) {
        ASSERT_TRUE(testing::closeTab(app, window, QString::fromStdString(peer)))
            << app.objectNames(window).join(",").toStdString();
        ASSERT_TRUE(eventually([&] { return app.find<QWidget>(window, "remotePage") == nullptr; }));
        EXPECT_TRUE(eventually([&] { return calls("session_close") >= closes; }));
    }
    QPushButton* button(host_api::WindowId window, const QString& name) {
        return app.waitForWidget<QPushButton>(window, name, 5s);
    }
    QLineEdit* field(host_api::WindowId window, const QString& name) {
        QWidget* widget = app.waitForWidget<QWidget>(window, name, 5s);
        return widget ? widget->findChild<QLineEdit*>() : nullptr;
    }
    int calls(const std::string& op) { return static_cast<int>(app.trace.callsOf(op).size()); }
    // The reads ("s": session_get_rgba_size) and releases ("n": session_next_rgba) of a display's
    // frames in call order.
    std::string frameCalls(int display) {
        std::string sequence;
        for (const json& call : app.trace.calls()) {
            const bool read = call["op"] == "session_get_rgba_size", release = call["op"] == "session_next_rgba";
            if ((read || release) && call["args"].value("display", -1) == display) sequence += read ? 's' : 'n';
        }
        return sequence;
    }
    // Some visible label of the window shows `text`.
    bool shows(host_api::WindowId window, const QString& text) {
        QWidget* root = app.window(window);
        if (!root) return false;
        for (const QLabel* label : root->findChildren<QLabel*>())
            if (label->isVisible() && label->text().contains(text)) return true;
        return false;
    }
    // No secret is in a log line, a trace line or a file the App, the core and the service wrote
    // (their home, but for the installed programs, and the IPC directory).
    void expectNowhere(const std::vector<std::string>& secrets) {
        for (const std::string& secret : secrets) {
            EXPECT_FALSE(app.log.any_contains(secret)) << secret;
            EXPECT_EQ(app.trace.text().find(secret), std::string::npos) << secret;
        }
        for (const std::filesystem::path& root : {app.home.path(), app.home.ipc_dir()})
            for (const std::string& secret : secrets)
                EXPECT_EQ(testing::filesHolding(root, secret, app.installation.bin()), std::vector<std::string>{})
                    << secret;
    }

    testing::CoreFixtureFile fixture;
    AppHarness app;
    testing::PeerControl peers{app.coreSymbols()};
};

const std::string kPassword = "Zq7-right-pass";

class PasswordPeer : public SessionFlow {
  protected:
    PasswordPeer() : SessionFlow({{"pw", {{"password", kPassword}, {"colour", "#3366cc"}, {"fps", 60}}}}) {}
};

TEST_F(PasswordPeer, APasswordGivenAtAddShowsFramesEachReleasedOnce) {
    ASSERT_TRUE(app.waitForVisible(0));
    connect("pw", kPassword);
    PaintedPage painted(app, 1);
    ASSERT_TRUE(painted.framesShown(10));
    // The peer's 640 x 360 picture in its colour: its last column painted, the next one not.
    EXPECT_EQ(painted.colourAt(PaintedPage::centre(640, 360)), "#3366cc");
    EXPECT_EQ(painted.colourAt({639, 180}), "#3366cc");
    EXPECT_EQ(painted.colourAt({640, 180}), "#000000");
    // The page's step after its first image asks whether the session records.
    EXPECT_GE(calls("session_get_is_recording"), 1);
    EXPECT_TRUE(painted.paintingMovesOn());
    peers.pauseFrames("pw", true);
    AppHarness::settle(300ms);
    const json frames = peers.state("pw")["connections"][0]["frames"]["0"];
    const int sent = frames["sent"].get<int>();
    const int out = frames["out"].get<int>();
    EXPECT_LE(out, 1);
    // Every frame the peer sent was released once: none twice, none left behind but the last.
    EXPECT_EQ(calls("session_next_rgba"), sent - out);
    EXPECT_EQ(calls("session_get_rgba_size"), calls("session_next_rgba") + out);
    // Each frame was released before the next one was read: never two in flight.
    const std::string sequence = frameCalls(0);
    ASSERT_GE(sequence.size(), 20u);
    for (size_t i = 0; i < sequence.size(); ++i) EXPECT_EQ(sequence[i], i % 2 ? 'n' : 's') << "call " << i;
    app.savePng(1, "frames");
}

TEST_F(PasswordPeer, AWrongPasswordAsksAgainAndTheRightOneConnects) {
    ASSERT_TRUE(app.waitForVisible(0));
    connect("pw", "wrong");
    QPushButton* retry = button(1, "dialogButton:Retry");
    ASSERT_NE(retry, nullptr) << app.objectNames(1).join(",").toStdString();
    // The peer's "re-input-password" box.
    EXPECT_TRUE(shows(1, "Wrong Password"));
    EXPECT_TRUE(shows(1, "Do you want to enter again?"));
    retry->click();
    QLineEdit* password = field(1, "password");
    ASSERT_NE(password, nullptr) << app.objectNames(1).join(",").toStdString();
    password->setText(QString::fromStdString(kPassword));
    app.savePng(1, "login-dialog");
    QPushButton* ok = button(1, "dialogButton:OK");
    ASSERT_NE(ok, nullptr);
    ok->click();
    ASSERT_TRUE(framesShown(1, 3));
}

TEST_F(PasswordPeer, NoPasswordIsWrittenToAnyFileLogOrTrace) {
    ASSERT_TRUE(app.waitForVisible(0));
    connect("pw", kPassword);
    ASSERT_TRUE(framesShown(1, 2));
    expectNowhere({kPassword});
}

TEST_F(PasswordPeer, TheCanvasIsSavedOnlyAfterAnImage) {
    ASSERT_TRUE(app.waitForVisible(0));
    connect("pw", "wrong");
    ASSERT_NE(button(1, "dialogButton:Retry"), nullptr);
    closeTab(1, "pw", 1);
    AppHarness::settle(200ms);
    EXPECT_EQ(calls("session_set_ui_option"), 0);
    EXPECT_EQ(calls("session_close"), 1);
}

const std::string kOsPassword = "Os-Secret-77";

class OsLoginPeer : public SessionFlow {
  protected:
    OsLoginPeer()
        : SessionFlow(
              {{"os", {{"password", kPassword}, {"os_login", {{"username", "ann"}, {"password", kOsPassword}}}}}}) {}
};

TEST_F(OsLoginPeer, NeitherPasswordIsWrittenToAnyFileLogOrTraceThoughBothAreRemembered) {
    ASSERT_TRUE(app.waitForVisible(0));
    connect("os");
    QLineEdit* username = field(1, "osUsername");
    ASSERT_NE(username, nullptr) << app.objectNames(1).join(",").toStdString();
    username->setText("ann");
    field(1, "osPassword")->setText(QString::fromStdString(kOsPassword));
    field(1, "password")->setText(QString::fromStdString(kPassword));
    for (const QString& box :
         {QStringLiteral("check:remember_account_tip"), QStringLiteral("check:Remember password")}) {
        auto* check = app.find<QAbstractButton>(1, box);
        ASSERT_NE(check, nullptr) << box.toStdString();
        check->setChecked(true);
    }
    button(1, "dialogButton:OK")->click();
    ASSERT_TRUE(framesShown(1, 2));
    closeTab(1, "os", 1);
    // The next session logs in with both stored secrets: no prompt, straight to the pictures.
    connect("os");
    ASSERT_TRUE(framesShown(1, 2)) << app.objectNames(1).join(",").toStdString();
    EXPECT_EQ(app.find<QWidget>(1, "osUsername"), nullptr);
    EXPECT_EQ(calls("session_login"), 1);
    expectNowhere({kPassword, kOsPassword});
}

class PlainPeer : public SessionFlow {
  protected:
    PlainPeer() : SessionFlow({{"plain", {{"colour", "#cc3366"}}}}) {}
};

TEST_F(PlainPeer, ClosingAfterAnImageSavesTheCanvas) {
    ASSERT_TRUE(app.waitForVisible(0));
    connect("plain");
    ASSERT_TRUE(framesShown(1, 2));
    closeTab(1, "plain", 1);
    const auto saved = app.trace.callsOf("session_set_ui_option");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["args"]["k"], "canvas");
    EXPECT_EQ(calls("session_close"), 1);
}

class TwoFactorPeer : public SessionFlow {
  protected:
    TwoFactorPeer() : SessionFlow({{"2fa", {{"two_factor", "123456"}}}}) {}
};

TEST_F(TwoFactorPeer, TheCodeConnects) {
    ASSERT_TRUE(app.waitForVisible(0));
    connect("2fa");
    QLineEdit* code = field(1, "dialog2FaField");
    ASSERT_NE(code, nullptr) << app.objectNames(1).join(",").toStdString();
    code->setText("123456");
    QPushButton* ok = button(1, "dialogButton:OK");
    ASSERT_NE(ok, nullptr);
    ASSERT_TRUE(eventually([&] { return ok->isEnabled(); }));
    ok->click();
    ASSERT_TRUE(framesShown(1, 2));
    EXPECT_EQ(peers.command({{"cmd", "calls"}, {"peer", "2fa"}})["calls"].dump().find("123456"), std::string::npos);
}

class FlakyPeer : public SessionFlow {
  protected:
    FlakyPeer()
        : SessionFlow({{"flaky",
                        {{"steps", json::array({{{"on", "connect"},
                                                 {"times", 2},
                                                 {"fail",
                                                  {{"type", "error"},
                                                   {"title", "Connection Error"},
                                                   {"text", "Connection failed"},
                                                   {"link", ""},
                                                   {"retry", true}}}}})}}}}) {}
};

TEST_F(FlakyPeer, TwoRetryBoxesThenTheSessionComes) {
    ASSERT_TRUE(app.waitForVisible(0));
    connect("flaky");
    // The boxes reconnect after 1 and then 2 seconds.
    ASSERT_TRUE(framesShown(1, 2, 15s));
    EXPECT_EQ(calls("session_reconnect"), 2);
    EXPECT_FALSE(testing::showsADialog(app, 1)) << app.savePng(1, "a-box-left");
}

class MovingPeer : public SessionFlow {
  protected:
    MovingPeer()
        : SessionFlow(
              {{"mv",
                {{"colour", "#22aa44"},
                 {"displays", json::array({{{"width", 640}, {"height", 360}, {"colour", "#22aa44"}},
                                           {{"x", 640}, {"width", 320}, {"height", 240}, {"colour", "#aa2244"}}})}}}}) {
    }

    // Moves window 1's tab of the peer into a window of its own, as the tab bar's drag does.
    void moveTab() {
        ASSERT_TRUE(app.call(1, 0, "move_tab_to_new_window", "1,mv," + firstSessionId() + ",RemoteDesktop").ok());
        ASSERT_TRUE(app.waitForWidget<QWidget>(2, "remotePage"));
    }
};

TEST_F(MovingPeer, AMovedTabGoesOnInItsNewWindowAndClosesOnce) {
    ASSERT_TRUE(app.waitForVisible(0));
    connect("mv");
    ASSERT_TRUE(framesShown(1, 3));
    const QString sessionId = firstSessionId();
    moveTab();
    PaintedPage moved(app, 2);
    ASSERT_TRUE(moved.framesShown(3));
    EXPECT_EQ(moved.colourAt(PaintedPage::centre(640, 360)), "#22aa44");
    EXPECT_TRUE(moved.paintingMovesOn());
    // The new window goes on with the same session, on the peer's one connection.
    const auto asked = app.trace.callsOf("session_start");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1]["window"], 2);
    EXPECT_EQ(asked[1]["args"]["sessionId"], sessionId.toStdString());
    EXPECT_EQ(peers.state("mv")["connections"].size(), 1u);
    // The peer does not describe itself again on the new stream: the displays are the replayed
    // cached data's (the toolbar offers a choice of monitors, as it does from two on), and the
    // replay asked for the display's first messages.
    EXPECT_TRUE(eventually([&] { return app.find<QWidget>(2, "toolbarSelectMonitor") != nullptr; }))
        << app.objectNames(2).join(",").toStdString();
    EXPECT_EQ(calls("session_request_new_display_init_msgs"), 1);
    // The old window handed over its tab without closing the session.
    ASSERT_TRUE(eventually([&] { return app.find<QWidget>(1, "remotePage") == nullptr; }));
    EXPECT_EQ(calls("session_close"), 0);
    EXPECT_EQ(calls("session_add_sync"), 1);
    closeTab(2, "mv", 1);
    AppHarness::settle(200ms);
    EXPECT_EQ(calls("session_close"), 1);
}

TEST_F(MovingPeer, ADisplayOpenedInAnotherWindowJoinsTheConnection) {
    ASSERT_TRUE(app.waitForVisible(0));
    connect("mv");
    ASSERT_TRUE(framesShown(1, 2));
    const QJsonObject monitor{
        {"window_id", 1}, {"peer_id", "mv"}, {"display", 1}, {"display_count", 2}, {"window_type", 1}};
    const QString monitorText = QString::fromUtf8(QJsonDocument(monitor).toJson(QJsonDocument::Compact));
    ASSERT_TRUE(app.call(1, 0, "open_monitor_session", monitorText).ok());
    ASSERT_TRUE(app.waitForWidget<QWidget>(2, "remotePage"));
    PaintedPage second(app, 2);
    ASSERT_TRUE(second.framesShown(2));
    EXPECT_EQ(calls("session_add_existed_sync"), 1);
    EXPECT_EQ(calls("session_start_with_displays"), 1);
    // The second window shows display 1: its 320 x 240 picture in its colour.
    const auto joined = app.trace.callsOf("session_start_with_displays");
    ASSERT_EQ(joined.size(), 1u);
    const QString secondSession = QString::fromStdString(joined[0]["args"].value("sessionId", ""));
    EXPECT_EQ(connectionOf("mv", secondSession)["viewed"], json::array({1}));
    EXPECT_EQ(second.colourAt(PaintedPage::centre(320, 240)), "#aa2244");
    EXPECT_EQ(second.colourAt({319, 120}), "#aa2244");
    EXPECT_EQ(second.colourAt({320, 120}), "#000000");
    EXPECT_TRUE(second.paintingMovesOn());
    // The first window keeps its own session and display.
    EXPECT_NE(app.find<QWidget>(1, "remotePage"), nullptr);
    EXPECT_EQ(connectionOf("mv", firstSessionId())["viewed"], json::array({0}));
    EXPECT_EQ(PaintedPage(app, 1).colourAt(PaintedPage::centre(640, 360)), "#22aa44");
}

class TexturePeer : public SessionFlow {
  protected:
    // Every session renders into textures from its start (the local option the user sets).
    TexturePeer() : SessionFlow({{"tx", {{"colour", "#8844cc"}}}}, {.localOptions = {{"use-texture-render", "Y"}}}) {}
};

TEST_F(TexturePeer, TexturesFollowTheTabIntoItsNewWindow) {
    ASSERT_TRUE(app.waitForVisible(0));
    connect("tx");
    PaintedPage first(app, 1);
    ASSERT_TRUE(eventually([&] { return first.colourAt(PaintedPage::centre(640, 360)) == "#8844cc"; }));
    // The peer's pictures go into the session's textures, none through the images.
    EXPECT_EQ(peers.state("tx")["connections"][0]["textures"], true);
    EXPECT_EQ(calls("session_get_rgba_size"), 0);
    app.savePng(1, "texture");
    ASSERT_TRUE(app.call(1, 0, "move_tab_to_new_window", "1,tx," + firstSessionId() + ",RemoteDesktop").ok());
    ASSERT_TRUE(app.waitForWidget<QWidget>(2, "remotePage"));
    ASSERT_TRUE(eventually([&] { return app.find<QWidget>(1, "remotePage") == nullptr; }));
    PaintedPage moved(app, 2);
    ASSERT_TRUE(eventually([&] { return moved.colourAt(PaintedPage::centre(640, 360)) == "#8844cc"; }));
    EXPECT_TRUE(moved.paintingMovesOn()) << app.savePng(2, "texture-moved");
    closeTab(2, "tx", 1);
    AppHarness::settle(300ms);
    EXPECT_EQ(calls("session_close"), 1);
}

// The boxes over the picture in either theme.
class PicturePeer : public SessionFlow, public ::testing::WithParamInterface<std::string> {
  protected:
    PicturePeer()
        : SessionFlow({{"pic", {{"colour", "#2f6f9f"}, {"fps", 60}}}}, {.localOptions = {{"theme", GetParam()}}}) {}
};

TEST_P(PicturePeer, TheWaitingBoxOverThePicture) {
    ASSERT_TRUE(app.waitForVisible(0));
    connect("pic");
    ASSERT_TRUE(framesShown(1, 3));
    peers.pauseFrames("pic", true);
    peers.sendEvent("pic", {{"name", "use_texture_render"}, {"v", "N"}});
    ASSERT_TRUE(app.waitForWidget<QPushButton>(1, "dialogButton:Cancel"));
    AppHarness::settle(100ms);
    app.savePng(1, "waiting-box-" + GetParam());
    EXPECT_FALSE(testing::isUniform(app.grab(1)));
    // The picture stays painted beneath the box.
    EXPECT_EQ(PaintedPage(app, 1).colourAt(PaintedPage::centre(640, 360), PaintedPage::Layer::imageView), "#2f6f9f");
}

TEST_P(PicturePeer, TheLoginDialogOverThePicture) {
    ASSERT_TRUE(app.waitForVisible(0));
    connect("pic");
    ASSERT_TRUE(framesShown(1, 3));
    peers.pauseFrames("pic", true);
    peers.box("pic",
              {{"type", "session-re-login"}, {"title", "Login"}, {"text", ""}, {"link", ""}, {"hasRetry", "false"}});
    ASSERT_TRUE(app.waitForWidget<QWidget>(1, "osUsername"));
    AppHarness::settle(100ms);
    app.savePng(1, "login-dialog-" + GetParam());
    EXPECT_FALSE(testing::isUniform(app.grab(1)));
    EXPECT_EQ(PaintedPage(app, 1).colourAt(PaintedPage::centre(640, 360), PaintedPage::Layer::imageView), "#2f6f9f");
}

INSTANTIATE_TEST_SUITE_P(Themes, PicturePeer, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace quillmar
