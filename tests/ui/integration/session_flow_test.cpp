// Sessions as a user runs them: the App (with a test session view per session, since the
// session pages come later) on the real core, whose simulated peers come from the fixture.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/abi/peer_control.h"
#include "tests/ui/support/app_harness.h"
#include "tests/ui/support/core_fixture_file.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::AppHarness;
using testing::eventually;

// The test control of the peers of the core the harness loaded.
json peerControl(AppHarness& app, const json& command) {
    const auto core = app.installation.bin() / "libquillmar_core.so";
    void* handle = ::dlopen(core.c_str(), RTLD_NOW | RTLD_NOLOAD);
    auto control =
        handle ? reinterpret_cast<QuillmarPeerControlFn>(::dlsym(handle, QUILLMAR_SYMBOL_PEER_CONTROL)) : nullptr;
    if (!control) return {{"error", "no peer control"}};
    return json::parse(control(command.dump().c_str()), nullptr, false);
}

class SessionFlow : public ::testing::Test {
  protected:
    explicit SessionFlow(const json& peers, AppHarness::Options options = {})
        : fixture(json{{"peers", peers}}), app(withApp(options)) {}
    static AppHarness::Options withApp(AppHarness::Options options) {
        options.app = QUILLMAR_SESSION_APP;
        return options;
    }

    void connect(const std::string& peer, std::optional<std::string> password = std::nullopt) {
        QJsonObject request{{"id", QString::fromStdString(peer)}};
        if (password) request.insert("password", QString::fromStdString(*password));
        const auto result = app.call(0, 0, "connect", request);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        ASSERT_TRUE(app.waitForWidget<QWidget>(1, "testSessionView")) << app.objectNames(1).join(",").toStdString();
    }
    QJsonObject state(host_api::WindowId window, const std::string& peer) {
        return app.call(0, window, "test_state", QJsonObject{{"id", QString::fromStdString(peer)}}).reply.toObject();
    }
    bool framesShown(host_api::WindowId window, const std::string& peer, int atLeast,
                     std::chrono::milliseconds limit = 10s) {
        return eventually([&] { return state(window, peer).value("images").toInt() >= atLeast; }, limit);
    }
    json peerState(const std::string& peer) { return peerControl(app, {{"cmd", "state"}, {"peer", peer}})["state"]; }
    // Two grabs of the painted picture a few frames apart show different frame counters, so that
    // a first frame painted once cannot pass for the pictures.
    void expectPaintingMovesOn(host_api::WindowId window, const std::string& peer) {
        const QJsonObject first = state(window, peer);
        ASSERT_TRUE(first.value("frame").isDouble())
            << "no frame counter painted: " << QJsonDocument(first).toJson().toStdString();
        const int images = first.value("images").toInt();
        const bool textures = first.value("useTextureRender").toBool();
        QJsonObject later;
        ASSERT_TRUE(eventually([&] {
            later = state(window, peer);
            // Textures are painted without an image of the model.
            return textures ? later.value("frame") != first.value("frame")
                            : later.value("images").toInt() >= images + 3;
        }));
        EXPECT_NE(later.value("frame"), first.value("frame"));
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
        const std::string installed = app.installation.bin().string() + "/";
        for (const std::filesystem::path& root : {app.home.path(), app.home.ipc_dir()}) {
            if (!std::filesystem::exists(root)) continue;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
                if (!entry.is_regular_file() || entry.path().string().starts_with(installed)) continue;
                std::ifstream file(entry.path(), std::ios::binary);
                const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
                for (const std::string& secret : secrets)
                    EXPECT_EQ(content.find(secret), std::string::npos) << secret << " in " << entry.path();
            }
        }
    }

    testing::CoreFixtureFile fixture;
    AppHarness app;
};

const std::string kPassword = "Zq7-right-pass";

class PasswordPeer : public SessionFlow {
  protected:
    PasswordPeer() : SessionFlow({{"pw", {{"password", kPassword}, {"colour", "#3366cc"}, {"fps", 60}}}}) {}
};

TEST_F(PasswordPeer, APasswordGivenAtAddShowsFramesEachReleasedOnce) {
    ASSERT_TRUE(app.waitForVisible(0));
    connect("pw", kPassword);
    ASSERT_TRUE(framesShown(1, "pw", 10));
    const QJsonObject shown = state(1, "pw");
    EXPECT_EQ(shown.value("centre").toString(), "#3366cc");
    EXPECT_EQ(shown.value("width").toInt(), 640);
    EXPECT_GE(shown.value("firstImages").toInt(), 1);
    expectPaintingMovesOn(1, "pw");
    peerControl(app, {{"cmd", "pause_frames"}, {"peer", "pw"}, {"paused", true}});
    AppHarness::settle(300ms);
    const json frames = peerState("pw")["connections"][0]["frames"]["0"];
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
    ASSERT_TRUE(framesShown(1, "pw", 3));
}

TEST_F(PasswordPeer, NoPasswordIsWrittenToAnyFileLogOrTrace) {
    ASSERT_TRUE(app.waitForVisible(0));
    connect("pw", kPassword);
    ASSERT_TRUE(framesShown(1, "pw", 2));
    expectNowhere({kPassword});
}

TEST_F(PasswordPeer, TheCanvasIsSavedOnlyAfterAnImage) {
    ASSERT_TRUE(app.waitForVisible(0));
    connect("pw", "wrong");
    ASSERT_NE(button(1, "dialogButton:Retry"), nullptr);
    ASSERT_TRUE(app.call(0, 1, "test_close", QJsonObject{{"id", "pw"}}).ok());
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
    ASSERT_TRUE(framesShown(1, "os", 2));
    ASSERT_TRUE(app.call(0, 1, "test_close", QJsonObject{{"id", "os"}}).ok());
    ASSERT_TRUE(eventually([&] { return app.find<QWidget>(1, "testSessionView") == nullptr; }));
    // The next session logs in with both stored secrets: no prompt, straight to the pictures.
    connect("os");
    ASSERT_TRUE(framesShown(1, "os", 2)) << app.objectNames(1).join(",").toStdString();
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
    ASSERT_TRUE(framesShown(1, "plain", 2));
    ASSERT_TRUE(app.call(0, 1, "test_close", QJsonObject{{"id", "plain"}}).ok());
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
    ASSERT_TRUE(framesShown(1, "2fa", 2));
    EXPECT_EQ(peerControl(app, {{"cmd", "calls"}, {"peer", "2fa"}})["calls"].dump().find("123456"), std::string::npos);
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
    ASSERT_TRUE(framesShown(1, "flaky", 2, 15s));
    EXPECT_EQ(calls("session_reconnect"), 2);
    EXPECT_TRUE(state(1, "flaky").value("dialogs").toArray().isEmpty());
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
        const QString sessionId = state(1, "mv").value("sessionId").toString();
        ASSERT_TRUE(app.call(1, 0, "move_tab_to_new_window", "1,mv," + sessionId + ",RemoteDesktop").ok());
        ASSERT_TRUE(app.waitForWidget<QWidget>(2, "testSessionView"));
    }
};

TEST_F(MovingPeer, AMovedTabGoesOnInItsNewWindowAndClosesOnce) {
    ASSERT_TRUE(app.waitForVisible(0));
    connect("mv");
    ASSERT_TRUE(framesShown(1, "mv", 3));
    const QJsonValue sessionId = state(1, "mv").value("sessionId");
    moveTab();
    ASSERT_TRUE(framesShown(2, "mv", 3));
    const QJsonObject moved = state(2, "mv");
    EXPECT_EQ(moved.value("centre").toString(), "#22aa44");
    EXPECT_EQ(moved.value("sessionId"), sessionId);
    expectPaintingMovesOn(2, "mv");
    // The peer does not describe itself again on the new stream: the displays are the replayed
    // cached data's, and the replay asked for the display's first messages.
    EXPECT_EQ(moved.value("displays").toInt(), 2);
    EXPECT_EQ(calls("session_request_new_display_init_msgs"), 1);
    // The old window handed over its tab without closing the session.
    ASSERT_TRUE(eventually([&] { return app.find<QWidget>(1, "testSessionView") == nullptr; }));
    EXPECT_EQ(calls("session_close"), 0);
    EXPECT_EQ(calls("session_add_sync"), 1);
    const auto asked = app.trace.callsOf("session_start");
    ASSERT_EQ(asked.size(), 2u);
    ASSERT_TRUE(app.call(0, 2, "test_close", QJsonObject{{"id", "mv"}}).ok());
    EXPECT_EQ(calls("session_close"), 1);
}

TEST_F(MovingPeer, ADisplayOpenedInAnotherWindowJoinsTheConnection) {
    ASSERT_TRUE(app.waitForVisible(0));
    connect("mv");
    ASSERT_TRUE(framesShown(1, "mv", 2));
    const QJsonObject monitor{
        {"window_id", 1}, {"peer_id", "mv"}, {"display", 1}, {"display_count", 2}, {"window_type", 1}};
    const QString monitorText = QString::fromUtf8(QJsonDocument(monitor).toJson(QJsonDocument::Compact));
    ASSERT_TRUE(app.call(1, 0, "open_monitor_session", monitorText).ok());
    ASSERT_TRUE(app.waitForWidget<QWidget>(2, "testSessionView"));
    ASSERT_TRUE(framesShown(2, "mv", 2));
    EXPECT_EQ(calls("session_add_existed_sync"), 1);
    EXPECT_EQ(calls("session_start_with_displays"), 1);
    const QJsonObject second = state(2, "mv");
    EXPECT_EQ(second.value("currentDisplay").toInt(), 1);
    EXPECT_EQ(second.value("centre").toString(), "#aa2244");
    EXPECT_EQ(second.value("width").toInt(), 320);
    expectPaintingMovesOn(2, "mv");
    // The first window keeps its own session and display.
    EXPECT_NE(app.find<QWidget>(1, "testSessionView"), nullptr);
    EXPECT_EQ(state(1, "mv").value("currentDisplay").toInt(), 0);
}

class TexturePeer : public SessionFlow {
  protected:
    // Every session renders into textures from its start (the local option the user sets).
    TexturePeer() : SessionFlow({{"tx", {{"colour", "#8844cc"}}}}, {.localOptions = {{"use-texture-render", "Y"}}}) {}
};

TEST_F(TexturePeer, TexturesFollowTheTabIntoItsNewWindow) {
    ASSERT_TRUE(app.waitForVisible(0));
    connect("tx");
    ASSERT_TRUE(eventually([&] { return state(1, "tx").value("centre").toString() == "#8844cc"; }));
    EXPECT_TRUE(state(1, "tx").value("useTextureRender").toBool());
    app.savePng(1, "texture");
    const QString sessionId = state(1, "tx").value("sessionId").toString();
    ASSERT_TRUE(app.call(1, 0, "move_tab_to_new_window", "1,tx," + sessionId + ",RemoteDesktop").ok());
    ASSERT_TRUE(app.waitForWidget<QWidget>(2, "testSessionView"));
    ASSERT_TRUE(eventually([&] { return app.find<QWidget>(1, "testSessionView") == nullptr; }));
    ASSERT_TRUE(eventually([&] { return state(2, "tx").value("centre").toString() == "#8844cc"; }));
    // Read in the taller second window: in the first, the canvas keeps the default display size
    // (1080 x 720), which puts the texture's top rows, the counter's, above the view.
    expectPaintingMovesOn(2, "tx");
    AppHarness::settle(300ms);
    ASSERT_TRUE(app.call(0, 2, "test_close", QJsonObject{{"id", "tx"}}).ok());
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
    ASSERT_TRUE(framesShown(1, "pic", 3));
    peerControl(app, {{"cmd", "pause_frames"}, {"peer", "pic"}, {"paused", true}});
    peerControl(app, {{"cmd", "emit"}, {"peer", "pic"}, {"event", {{"name", "use_texture_render"}, {"v", "N"}}}});
    ASSERT_TRUE(app.waitForWidget<QPushButton>(1, "dialogButton:Cancel"));
    AppHarness::settle(100ms);
    app.savePng(1, "waiting-box-" + GetParam());
    EXPECT_FALSE(testing::isUniform(app.grab(1)));
    EXPECT_EQ(state(1, "pic").value("centre").toString(), "#2f6f9f");
}

TEST_P(PicturePeer, TheLoginDialogOverThePicture) {
    ASSERT_TRUE(app.waitForVisible(0));
    connect("pic");
    ASSERT_TRUE(framesShown(1, "pic", 3));
    peerControl(app, {{"cmd", "pause_frames"}, {"peer", "pic"}, {"paused", true}});
    peerControl(
        app, {{"cmd", "box"},
              {"peer", "pic"},
              {"box",
               {{"type", "session-re-login"}, {"title", "Login"}, {"text", ""}, {"link", ""}, {"hasRetry", "false"}}}});
    ASSERT_TRUE(app.waitForWidget<QWidget>(1, "osUsername"));
    AppHarness::settle(100ms);
    app.savePng(1, "login-dialog-" + GetParam());
    EXPECT_FALSE(testing::isUniform(app.grab(1)));
    EXPECT_EQ(state(1, "pic").value("centre").toString(), "#2f6f9f");
}

INSTANTIATE_TEST_SUITE_P(Themes, PicturePeer, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace quillmar
