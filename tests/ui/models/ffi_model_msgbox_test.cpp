// Message boxes, toasts and the screenshot as the session model asks its window for them: which
// box a "msgbox" event asks for, with which texts and buttons, and what each button does.

#include "ui/models/ffi_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/models/support/session_fixture.h"
#include "ui/common/msgbox_rules.h"
#include "ui/models/ffi.h"

namespace {

using namespace quillmar;
using quillmar::testing::RecordingWindow;
using quillmar::testing::SessionTest;

// The texts are joined in without escaping, so a quote or a backslash in an argument would make
// the event invalid JSON. "hasRetry" is sent as the text "true" or "false", and the link is always
// empty.
std::string msgbox(const std::string& type, const std::string& title, const std::string& text,
                   const std::string& hasRetry = "false") {
    return R"({"name":"msgbox","type":")" + type + R"(","title":")" + title + R"(","text":")" + text +
           R"(","link":"","hasRetry":")" + hasRetry + R"("})";
}

// The buttons the window's message box shows for a recorded request.
std::vector<common::MsgBoxButton> buttonsOf(const RecordingWindow::Request& box) {
    // The arguments are type, title, text and link, in that order. The text at index 2 is left out
    // because the layout does not take it. A request with fewer than four arguments must not be
    // passed in, so this suits "msgBox" requests and not the other kinds. Whether there is a
    // reconnect button follows from whether the request carries a callback.
    return common::msgBoxLayout(box.args[0], box.args[1], box.args[3],
                                {.hasCancel = box.hasCancel,
                                 .hasReconnect = static_cast<bool>(box.reconnect),
                                 .reconnectTimeout = box.reconnectTimeout,
                                 .submitTimeout = std::nullopt})
        .buttons;
}

// The number of texts in "args" depends on the kind: none for the password box, the type alone for
// "wait-uac", and four with the link for the generic box. The rows use designated initializers, so
// they must follow the order of the fields.
struct Route {
    std::string label;
    std::string type;
    std::string title;
    std::string text;
    std::string kind;  // the request the window gets
    QStringList args;  // its texts
};

void PrintTo(const Route& route, std::ostream* os) { *os << route.label; }

class MsgBoxRoute : public SessionTest, public ::testing::WithParamInterface<Route> {};

// The type picks the dialog, and a type without its own dialog falls to the generic box. The
// "success" route depends on a fresh session that has had no image yet: once the first image is
// there, the same event asks for nothing.
TEST_P(MsgBoxRoute, AsksForItsBox) {
    const Route& route = GetParam();
    start();
    event(msgbox(route.type, route.title, route.text));
    // Comparing the whole list proves that the event led to exactly one request, and stopping here
    // on failure keeps the index 0 below valid.
    ASSERT_EQ(window.kinds(), std::vector<std::string>{route.kind});
    EXPECT_EQ(window.requests[0].args, route.args);
    if (route.kind != "showWaitAcceptDialog") {
        EXPECT_EQ(window.requests[0].sessionId, ffi->sessionId);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Types, MsgBoxRoute, ::testing::Values(
    Route{.label = "password", .type = "input-password", .title = "Password Required", .text = "",
          .kind = "enterPasswordDialog", .args = {}},
    Route{.label = "wrong password", .type = "re-input-password", .title = "Wrong Password",
          .text = "Do you want to enter again?", .kind = "wrongPasswordDialog",
          .args = {"re-input-password", "Wrong Password", "Do you want to enter again?"}},
    Route{.label = "2fa", .type = "input-2fa", .title = "", .text = "", .kind = "enter2FaDialog", .args = {}},
    Route{.label = "login", .type = "session-login", .title = "", .text = "", .kind = "enterUserLoginDialog",
          .args = {}},
    Route{.label = "re-login", .type = "session-re-login", .title = "", .text = "", .kind = "enterUserLoginDialog",
          .args = {}},
    Route{.label = "login and password", .type = "session-login-password", .title = "", .text = "",
          .kind = "enterUserLoginAndPasswordDialog", .args = {}},
    Route{.label = "waiting for the remote user", .type = "wait-remote-accept-nook", .title = "Prompt",
          .text = "Please wait for the remote side to accept your session request...",
          .kind = "showWaitAcceptDialog",
          .args = {"wait-remote-accept-nook", "Prompt", "Please wait for the remote side to accept your session request..."}},
    Route{.label = "behind an elevation prompt", .type = "on-uac", .title = "Prompt", .text = "Prompt",
          .kind = "showOnBlockDialog", .args = {"on-uac", "Prompt", "Prompt"}},
    Route{.label = "behind an elevated window", .type = "on-foreground-elevated", .title = "Prompt", .text = "Prompt",
          .kind = "showOnBlockDialog", .args = {"on-foreground-elevated", "Prompt", "Prompt"}},
    Route{.label = "waiting for the elevation", .type = "wait-uac", .title = "", .text = "",
          .kind = "showWaitUacDialog", .args = {"wait-uac"}},
    Route{.label = "a failed elevation", .type = "elevation-error", .title = "Elevation Error", .text = "Failed",
          .kind = "showElevationError", .args = {"elevation-error", "Elevation Error", "Failed"}},
    Route{.label = "relay hint", .type = "relay-hint", .title = "Connection Error", .text = "Timeout",
          .kind = "showRelayHintDialog", .args = {"relay-hint", "Connection Error", "Timeout"}},
    Route{.label = "relay hint2", .type = "relay-hint2", .title = "Connection Error", .text = "Timeout",
          .kind = "showRelayHintDialog", .args = {"relay-hint2", "Connection Error", "Timeout"}},
    Route{.label = "waiting for the image", .type = "success", .title = "Successful",
          .text = "Connected, waiting for image...", .kind = "showWaitingForImageDialog",
          .args = {"success", "Successful", "Connected, waiting for image..."}},
    Route{.label = "generic", .type = "info", .title = "Note", .text = "Something", .kind = "msgBox",
          .args = {"info", "Note", "Something", ""}}),
    quillmar::testing::ByLabel());
// clang-format on

class MsgBoxTest : public SessionTest {
  protected:
    // Counts the reconnects that reached the core, whether a button or a timer caused them.
    int reconnects() const { return script.count("session_reconnect"); }
};

TEST_F(MsgBoxTest, ARetryBoxOffersReconnectCountingDownTheBackOff) {
    start();
    // The wait doubles from one failure to the next: the first error box counts down 1 second, and
    // after that retry the next box shows 2 and then 4.
    for (int seconds : {1, 2, 4}) {
        SCOPED_TRACE(seconds);
        // Drops the requests of the previous round, so the box found below belongs to this round's
        // event.
        window.clear();
        event(msgbox("error", "Connection Error", "Timeout", "true"));
        const auto* box = window.last("msgBox");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->reconnectTimeout, seconds);
        EXPECT_EQ(buttonsOf(*box),
                  (std::vector<common::MsgBoxButton>{common::MsgBoxButton::Reconnect, common::MsgBoxButton::OK}));
        // Lets the countdown run out, so the pending retry fires before the next error arrives.
        timers.advance(seconds * 1000);
        settle();
    }
}

TEST_F(MsgBoxTest, ReconnectingAsksTheCoreAndShowsConnectingWhoseCancelClosesTheSession) {
    start();
    event(msgbox("error", "Connection Error", "Timeout", "true"));
    // The callback is copied out first, because clear() drops the request that holds it.
    const auto reconnect = window.last("msgBox")->reconnect;
    window.clear();
    reconnect();
    settle();
    ASSERT_EQ(reconnects(), 1);
    // The second argument says whether to use the relay. An ordinary retry box sends "false",
    // while the relay hint can send either value.
    EXPECT_EQ(script.callsOf("session_reconnect")[0].args, (std::vector<std::string>{sid(), "false"}));
    // The old boxes have to go before the loading box comes. In the other order the loading box
    // would be dismissed with them.
    ASSERT_EQ(window.kinds(), (std::vector<std::string>{"dismissAll", "showLoading"}));
    EXPECT_EQ(window.requests[1].args, QStringList{"Connecting..."});
    // Copied before the call, because cancelling adds another request to the list that holds the
    // original.
    const auto cancel = window.requests[1].onCancel;
    cancel();
    EXPECT_EQ(window.kinds().back(), "closeConnection");
    EXPECT_TRUE(window.requests.back().args.isEmpty()) << "the selected tab";
    // A minute is far beyond the first wait of 1 second, so a retry timer that was still running
    // would have raised the count to 2.
    timers.advance(60000);
    settle();
    EXPECT_EQ(reconnects(), 1) << "the pending retry went with the reconnect by hand";
}

// The event says "true" for a retry, but the "restarting" type overrides it: the request carries
// no reconnect callback, no cancel is offered, and the layout is left with OK alone.
TEST_F(MsgBoxTest, ARestartingBoxHasNoCancelAndNoReconnect) {
    start();
    event(msgbox("restarting", "Restarting remote device", "restarting_tip", "true"));
    const auto* box = window.last("msgBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->hasCancel, false);
    EXPECT_FALSE(box->reconnect);
    EXPECT_EQ(buttonsOf(*box), std::vector<common::MsgBoxButton>{common::MsgBoxButton::OK});
}

TEST_F(MsgBoxTest, TheRelayHintReconnectsWithTheRelayOrWithout) {
    start();
    event(msgbox("relay-hint", "Connection Error", "Timeout"));
    // This callback takes the choice as an argument, unlike the plain one of a retry box. The test
    // calls the same copy twice, and each call must reach the core by itself with its own value.
    const auto reconnect = window.last("showRelayHintDialog")->reconnectWith;
    reconnect(true);
    reconnect(false);
    settle();
    const auto calls = script.callsOf("session_reconnect");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args[1], "true");
    EXPECT_EQ(calls[1].args[1], "false");
}

// The core is told about the box when it is shown, so the two have to go together: the suppressed
// second box must not be reported either, and the count stays at 1.
TEST_F(MsgBoxTest, TheWaitingBoxIsAskedForOnlyBeforeTheFirstImage) {
    start();
    event(msgbox("success", "Successful", "Connected, waiting for image..."));
    EXPECT_NE(window.last("showWaitingForImageDialog"), nullptr);
    EXPECT_EQ(script.count("session_on_waiting_for_image_dialog_show"), 1);
    window.clear();
    // Stands in for the arrival of the first image.
    ffi->ffiModel->waitForFirstImage.set(false);
    event(msgbox("success", "Successful", "Connected, waiting for image..."));
    EXPECT_TRUE(window.requests.empty());
    EXPECT_EQ(script.count("session_on_waiting_for_image_dialog_show"), 1);
}

// The type "info" alone does not cause the delay, since the generic route with that type shows its
// box at once. The two steps pin the limit at exactly 3000 ms: nothing at 2999, and the box one
// millisecond later.
TEST_F(MsgBoxTest, APrivacyModeBoxComesThreeSecondsLater) {
    start();
    event(msgbox("info", "Privacy mode", "Enter privacy mode"));
    EXPECT_TRUE(window.requests.empty());
    timers.advance(2999);
    settle();
    EXPECT_TRUE(window.requests.empty());
    timers.advance(1);
    settle();
    ASSERT_EQ(window.kinds(), std::vector<std::string>{"msgBox"});
    EXPECT_EQ(window.requests[0].args, (QStringList{"info", "Privacy mode", "Enter privacy mode", ""}));
}

// The event is kept as full JSON because the cases differ in how a field is present: "dur_msec"
// may be missing, a number, or a text.
struct ToastCase {
    std::string label;
    std::string event;
    std::string kind;
    QStringList args;
    int durationMs;
    bool isError;
};

void PrintTo(const ToastCase& c, std::ostream* os) { *os << c.label; }

class Toasts : public SessionTest, public ::testing::WithParamInterface<ToastCase> {};

// A duration counts only as a JSON number: 800 is used as it is, while the text "9" falls back to
// 2000. An empty text turns the toast into a loading toast without arguments, which still keeps
// its duration of 500.
TEST_P(Toasts, AreAskedForWithTheirTextAndTime) {
    const ToastCase& c = GetParam();
    start();
    event(c.event);
    ASSERT_EQ(window.kinds(), std::vector<std::string>{c.kind});
    EXPECT_EQ(window.requests[0].args, c.args);
    EXPECT_EQ(window.requests[0].durationMs, c.durationMs);
    EXPECT_EQ(window.requests[0].isError, c.isError);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, Toasts, ::testing::Values(
    ToastCase{.label = "two seconds by default", .event = R"({"name":"toast","text":"Hello"})",
              .kind = "showToast", .args = {"Hello"}, .durationMs = 2000, .isError = false},
    ToastCase{.label = "an error", .event = R"({"name":"toast","type":"custom-error","text":"Bad","dur_msec":800})",
              .kind = "showToast", .args = {"Bad"}, .durationMs = 800, .isError = true},
    ToastCase{.label = "a duration that is no number", .event = R"({"name":"toast","text":"Hi","dur_msec":"9"})",
              .kind = "showToast", .args = {"Hi"}, .durationMs = 2000, .isError = false},
    ToastCase{.label = "no text is loading", .event = R"({"name":"toast","text":"","dur_msec":500})",
              .kind = "showLoadingToast", .args = {}, .durationMs = 500, .isError = false}),
    quillmar::testing::ByLabel());
// clang-format on

class ScreenshotTest : public SessionTest {
  protected:
    // Gives the action codes in the order the core got them: "1" for copy, "2" for cancel, and
    // "0:" followed by the path for a save.
    std::vector<std::string> actions() {
        std::vector<std::string> out;
        for (const auto& call : script.callsOf("session_handle_screenshot")) out.push_back(call.args[1]);
        return out;
    }
    // Brings the session to the point where the dialog is open and hands out its button callbacks.
    // The window's record is cleared at the end, so the tests see just the requests that the
    // buttons cause.
    model::SessionShell::ScreenshotActions offered() {
        start();
        event(R"({"name":"screenshot"})");
        const auto* box = window.last("showScreenshotDialog");
        // An ASSERT cannot be used in a function that returns a value, so a missing dialog is
        // reported here and the next line falls back to empty actions.
        EXPECT_NE(box, nullptr);
        const auto actions = box != nullptr ? box->screenshot : model::SessionShell::ScreenshotActions{};
        window.clear();
        return actions;
    }
};

// A "msg" field replaces the dialog: the text goes into a plain message box and no screenshot
// actions are offered.
TEST_F(ScreenshotTest, AnErrorTextOnlyAsksForABox) {
    start();
    event(R"({"name":"screenshot","msg":"Failed to take the screenshot"})");
    ASSERT_EQ(window.kinds(), std::vector<std::string>{"msgBox"});
    EXPECT_EQ(window.requests[0].args,
              (QStringList{"custom-nook-nocancel-hasclose", "Take screenshot", "Failed to take the screenshot", ""}));
}

// Each button closes the box itself, so two presses give two "dismissAll" requests. The callbacks
// stay usable after the first has closed the box.
TEST_F(ScreenshotTest, CopyAndCancelTellTheCoreAndCloseTheBox) {
    const auto box = offered();
    box.copy();
    box.cancel();
    settle();
    EXPECT_EQ(actions(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(window.kinds(), (std::vector<std::string>{"dismissAll", "dismissAll"}));
}

TEST_F(ScreenshotTest, SaveAsAsksForAFileAndShowsTheCoresError) {
    // The chosen path and the core's answer are prepared first, because saveAs() picks them up
    // while it runs.
    window.savePath = QStringLiteral("/tmp/shot.png");
    script.screenshotAnswer = "Failed to save";
    const auto box = offered();
    box.saveAs();
    settle();
    EXPECT_EQ(actions(), std::vector<std::string>{"0:/tmp/shot.png"});
    // The screenshot dialog closes before the file dialog opens. The message box comes last,
    // because it shows the error that the core returned for the save.
    ASSERT_EQ(window.kinds(), (std::vector<std::string>{"dismissAll", "askSaveFile", "msgBox"}));
    // The suggested name holds the test clock in whole seconds: 12345 ms would give
    // "screenshot_12.png". The clock is not advanced in this test, so the value still matches
    // here.
    EXPECT_EQ(window.requests[1].args,
              (QStringList{"Save as", QString("screenshot_%1.png").arg(timers.nowMs() / 1000), "*.png"}));
    EXPECT_EQ(window.requests[2].args,
              (QStringList{"custom-nook-nocancel-hasclose-error", "Take screenshot", "Failed to save", ""}));
}

// No save path is set, so the file dialog ends without a choice. The core then gets "2", the same
// code as for cancel, and no message box follows.
TEST_F(ScreenshotTest, NoFileChosenDiscardsTheScreenshot) {
    const auto box = offered();
    box.saveAs();
    settle();
    EXPECT_EQ(actions(), std::vector<std::string>{"2"});
    EXPECT_EQ(window.kinds(), (std::vector<std::string>{"dismissAll", "askSaveFile"}));
}

}  // namespace
