// Message boxes and reconnection: which dialog a "msgbox" opens, the retry back-off and its
// timer, the waiting-for-image box.

#include "ui/models/ffi_model.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <climits>
#include <string>

#include "tests/ui/support/session_window_fixture.h"
#include "ui/models/ffi.h"

namespace {

using namespace quillmar;
using quillmar::testing::SessionWindowTest;

// The text is pasted into the JSON unescaped, so it must hold no quotes or backslashes. hasRetry
// is the string "true", not a JSON boolean.
std::string retryBox(const std::string& text = "Timeout") {
    return R"({"name":"msgbox","type":"error","title":"Connection Error","text":")" + text +
           R"(","link":"","hasRetry":"true"})";
}

// The same kind of error without a retry; its arrival sets the back-off to its start.
const char* const kPlainBox =
    R"({"name":"msgbox","type":"error","title":"Error","text":"X","link":"","hasRetry":"false"})";
const char* const kWaitingBox =
    R"({"name":"msgbox","type":"success","title":"Successful","text":"Connected, waiting for image...","link":"","hasRetry":"false"})";
// The display list is itself JSON inside a string, hence the escaped quotes. It holds one display,
// which is enough to count as a successful connection.
const char* const kPeerInfo = R"({"name":"peer_info","version":"1.3.0","platform":"Linux","current_display":"0",)"
                              R"("displays":"[{\"width\":640,\"height\":360}]","features":"{}","resolutions":"[]"})";

class MsgBoxTest : public SessionWindowTest {
  protected:
    // Counts from the start of the test, so a test that needs the calls of one period has to
    // compare two readings.
    int reconnects() const { return script.count("session_reconnect"); }
    // Runs the timers for `ms` and answers how many reconnects they made.
    int reconnectsAfter(int ms) {
        const int before = reconnects();
        timers.advance(ms);
        // The second count is read after settle(), not straight after the clock moves.
        settle();
        return reconnects() - before;
    }
};

TEST_F(MsgBoxTest, RetryBoxesReconnectAfterOneTwoAndFourSeconds) {
    start();
    // Nothing resets the back-off between the rounds: a reconnect that was sent does not shorten
    // the next wait. Each round checks both sides of the limit, for example none at 1999 ms and
    // one at 2000 ms.
    for (int seconds : {1, 2, 4}) {
        event(retryBox());
        EXPECT_EQ(reconnectsAfter(seconds * 1000 - 1), 0) << seconds;
        EXPECT_EQ(reconnectsAfter(1), 1) << seconds;
    }
}

TEST_F(MsgBoxTest, ABoxWithoutRetryStartsTheBackOffAgain) {
    start();
    event(retryBox());
    event(retryBox());
    // After two retry boxes the next wait would be 4 seconds. This box brings it back to 1, and
    // the single reconnect at 1000 ms also shows that the two earlier ones are not still pending.
    event(kPlainBox);
    event(retryBox());
    EXPECT_EQ(reconnectsAfter(1000), 1);
}

TEST_F(MsgBoxTest, TheRetryBoxShowsItsCountDown) {
    start();
    event(retryBox());
    event(retryBox());
    const auto reconnect = buttons("countDownButton:Reconnect");
    // One button, not two: the second box takes the place of the first, and its label shows the
    // doubled wait.
    ASSERT_EQ(reconnect.size(), 1);
    EXPECT_EQ(reconnect[0]->text(), "Reconnect (2s)");
}

TEST_F(MsgBoxTest, ASecondRetryBoxReplacesThePendingReconnect) {
    start();
    event(retryBox("first"));
    timers.advance(500);
    // The first box was due at 1000 ms. This one arrives at 500 ms with a wait of 2000 ms and is
    // due at 2500 ms, so the checks below look at 1500, 2500 and 12500 ms.
    event(retryBox("second"));
    EXPECT_EQ(reconnectsAfter(1000), 0);  // the first box's reconnect is gone
    EXPECT_EQ(reconnectsAfter(1000), 1);
    EXPECT_EQ(reconnectsAfter(10000), 0);
}

TEST_F(MsgBoxTest, AReconnectByHandCancelsThePendingOne) {
    start();
    event(retryBox());
    const auto reconnect = buttons("countDownButton:Reconnect");
    ASSERT_EQ(reconnect.size(), 1);
    reconnect[0]->click();
    settle();
    EXPECT_EQ(reconnects(), 1);
    // A minute is far beyond the one-second wait, so a timer left running by the click would show
    // up as a second reconnect.
    EXPECT_EQ(reconnectsAfter(60000), 0);
}

TEST_F(MsgBoxTest, APeerInfoWithDisplaysCancelsThePendingReconnect) {
    start();
    event(retryBox());
    event(kPeerInfo);
    // The field holds the wait in seconds for the next retry box, so 1 means that the back-off
    // starts again.
    EXPECT_EQ(ffi->ffiModel->reconnects, 1);
    EXPECT_EQ(reconnectsAfter(60000), 0);
}

TEST_F(MsgBoxTest, SeventyRetryBoxesKeepEveryIntervalPositiveAndWithinTheTimersRange) {
    start();
    // Plain doubling would leave the range of an int of milliseconds at i = 22: 2^21 seconds are
    // 2,097,152,000 ms and still fit, 2^22 seconds are 4,194,304,000 ms and do not.
    for (int i = 0; i < 70; ++i) {
        event(retryBox());
        // No time passes here, so a reconnect would mean that the interval had wrapped to zero or
        // below.
        ASSERT_EQ(reconnectsAfter(0), 0) << "box " << i;
        EXPECT_GT(ffi->ffiModel->reconnects, 0) << "box " << i;
    }
    const auto reconnect = buttons("countDownButton:Reconnect");
    ASSERT_FALSE(reconnect.isEmpty());
    // The label rounds the longest wait down to 2147483 whole seconds, while the timer itself runs
    // for INT_MAX ms, 647 ms longer, as the next two checks show.
    EXPECT_EQ(reconnect.back()->text(), "Reconnect (" + QString::number(INT_MAX / 1000) + "s)");
    EXPECT_EQ(reconnectsAfter(INT_MAX - 1), 0);
    EXPECT_EQ(reconnectsAfter(1), 1);
}

TEST_F(MsgBoxTest, ReconnectingAsksTheCoreAndShowsConnecting) {
    start();
    // Takes the keyboard permission away first, so that the later check can tell emptied
    // permissions, which count as granted, from ones that were left alone.
    event(R"({"name":"permission","keyboard":"false"})");
    event(retryBox());
    EXPECT_EQ(reconnectsAfter(1000), 1);
    EXPECT_EQ(script.callsOf("session_reconnect").at(0).args[1], "false");
    EXPECT_TRUE(ffi->ffiModel->keyboard());  // permissions emptied
    // The retry box is gone and the connecting box, with its Cancel button, is the one dialog
    // left.
    ASSERT_EQ(dialogTags().size(), 1);
    EXPECT_EQ(buttons("dialogButton:Cancel").size(), 1);
}

TEST_F(MsgBoxTest, ARestartingBoxHasNoCancelAndResetsTheBackOff) {
    start();
    event(retryBox());
    event(retryBox());
    // The type decides here, not hasRetry: although that is "true", no new reconnect is planned,
    // and the one pending from the two boxes before is dropped.
    event(
        R"({"name":"msgbox","type":"restarting","title":"Restarting remote device","text":"restarting_tip","link":"","hasRetry":"true"})");
    EXPECT_TRUE(buttons("dialogButton:Cancel").isEmpty());
    EXPECT_EQ(ffi->ffiModel->reconnects, 1);
    EXPECT_EQ(reconnectsAfter(60000), 0);
}

TEST_F(MsgBoxTest, TheWaitingBoxTypesTheStoredOsPasswordOnceAfterItsDelay) {
    start();
    event(kWaitingBox);
    EXPECT_EQ(dialogTags(), QStringList{tagOf("waiting-for-image")});
    EXPECT_EQ(script.count("session_on_waiting_for_image_dialog_show"), 1);
    // The delay is 1500 ms: one millisecond short of it nothing is typed, and the next one brings
    // the call.
    timers.advance(1499);
    settle();
    EXPECT_EQ(script.count("session_input_os_password"), 0);
    timers.advance(1);
    settle();
    ASSERT_EQ(script.count("session_input_os_password"), 1);
    EXPECT_EQ(script.callsOf("session_input_os_password")[0].args[1], "");
}

TEST_F(MsgBoxTest, TwoWaitingBoxesWithinTheDelayTypeThePasswordOnce) {
    start();
    event(kWaitingBox);
    timers.advance(1000);
    // Comes while the first delay still has 500 ms to run. The 5000 ms that follow cover both a
    // delay kept from the first box and one begun anew by the second, so a count of one rules out
    // two timers.
    event(kWaitingBox);
    timers.advance(5000);
    settle();
    EXPECT_EQ(script.count("session_input_os_password"), 1);
}

TEST_F(MsgBoxTest, ARendererSwitchWaitsWithoutThePassword) {
    start();
    // This event opens the same waiting box, but without the password timer; 5000 ms is well past
    // the 1500 ms that a waiting msgbox would need.
    event(R"({"name":"use_texture_render","v":"Y"})");
    timers.advance(5000);
    settle();
    EXPECT_EQ(script.count("session_input_os_password"), 0);
}

TEST_F(MsgBoxTest, AfterTheFirstFrameTheWaitingBoxIsNotShown) {
    start();
    // Sets by hand the state that holds once an image has arrived. From then on the box is neither
    // opened nor announced to the core.
    ffi->ffiModel->waitForFirstImage.set(false);
    event(kWaitingBox);
    EXPECT_TRUE(dialogTags().isEmpty());
    EXPECT_EQ(script.count("session_on_waiting_for_image_dialog_show"), 0);
}

TEST_F(MsgBoxTest, APrivacyModeBoxWaitsThreeSecondsForItsEnterText) {
    start();
    event(
        R"({"name":"msgbox","type":"info","title":"Privacy mode","text":"Enter privacy mode","link":"","hasRetry":"false"})");
    EXPECT_TRUE(dialogTags().isEmpty());
    timers.advance(3000);
    settle();
    // A box's tag joins type, title, text and link with hyphens; the link is empty here, so the
    // tag ends in one.
    EXPECT_EQ(dialogTags(), QStringList{tagOf("info-Privacy mode-Enter privacy mode-")});
    // The delay belongs to the entering text alone: this one shows at once and replaces the box
    // that is open.
    event(R"({"name":"msgbox","type":"info","title":"Privacy mode","text":"Failed","link":"","hasRetry":"false"})");
    EXPECT_EQ(dialogTags(), QStringList{tagOf("info-Privacy mode-Failed-")});
}

struct RelayCase {
    std::string label;
    std::string type;
    std::string text;
    // The expected buttons in order, where "relay" stands for the connectViaRelay button and the
    // rest are the names after "dialogButton:".
    QStringList buttons;
    // Whether the dialog adds the relay hint to its text. The two reset errors leave it out but
    // keep the same buttons.
    bool tip;
};

// The fixture already derives from the test base class, so the parameter comes through
// WithParamInterface; TestWithParam would bring in that base a second time.
class RelayHint : public MsgBoxTest, public ::testing::WithParamInterface<RelayCase> {};

TEST_P(RelayHint, OffersRelayAndRetryInItsOrder) {
    start();
    event(R"({"name":"msgbox","type":")" + GetParam().type + R"(","title":"Connection Error","text":")" +
          GetParam().text + R"(","link":"","hasRetry":"false"})");
    // A relay box is tagged by its type alone, not by title and text like an ordinary box.
    EXPECT_EQ(dialogTags(), QStringList{tagOf(QString::fromStdString(GetParam().type))});
    QStringList order;
    // findChildren() follows the widget tree, so the order checked is that of the children.
    // mid(13) cuts off "dialogButton:", which is 13 characters long.
    for (QPushButton* button : root.findChildren<QPushButton*>())
        if (button->objectName() == "connectViaRelay" || button->objectName().startsWith("dialogButton:"))
            order << (button->objectName() == "connectViaRelay" ? "relay" : button->objectName().mid(13));
    EXPECT_EQ(order, GetParam().buttons);
    const QString content = root.findChild<QLabel*>("dialogContent")->text();
    EXPECT_EQ(content.contains("relay_hint_tip"), GetParam().tip);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, RelayHint, ::testing::Values(
    RelayCase{"relay-hint", "relay-hint", "Timeout", {"Close", "relay", "Retry"}, true},
    RelayCase{"relay-hint2", "relay-hint2", "Timeout", {"Close", "Retry", "relay"}, true},
    RelayCase{"reset by peer", "relay-hint", "os error 10054", {"Close", "relay", "Retry"}, false},
    RelayCase{"reset 104", "relay-hint", "os error 104", {"Close", "relay", "Retry"}, false}),
    quillmar::testing::ByLabel());
// clang-format on

}  // namespace

namespace {

struct Route {
    std::string label;
    std::string type;
    std::string title;
    std::string text;
    QString shows;  // the object name of a widget of the dialog it opens
};

class MsgBoxRoute : public MsgBoxTest, public ::testing::WithParamInterface<Route> {};

// Type, title and text go into one msgbox event, and the dialog is recognised by a widget peculiar
// to it. This checks the choice of dialog, not its content.
TEST_P(MsgBoxRoute, OpensItsDialog) {
    start();
    event(R"({"name":"msgbox","type":")" + GetParam().type + R"(","title":")" + GetParam().title + R"(","text":")" +
          GetParam().text + R"(","link":"","hasRetry":"false"})");
    settle();
    EXPECT_NE(root.findChild<QWidget*>(GetParam().shows), nullptr) << GetParam().shows.toStdString();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Types, MsgBoxRoute, ::testing::Values(
    Route{"password", "input-password", "Password Required", "", "password"},
    Route{"wrong password", "re-input-password", "Wrong Password", "Do you want to enter again?", "dialogButton:Retry"},
    Route{"2fa", "input-2fa", "", "", "dialogButton:OK"},
    Route{"login", "session-login", "", "", "osUsername"},
    Route{"re-login", "session-re-login", "", "", "osUsername"},
    Route{"login and password", "session-login-password", "", "", "osPassword"},
    Route{"relay hint", "relay-hint", "Connection Error", "Timeout", "connectViaRelay"},
    Route{"waiting box", "success", "Successful", "Connected, waiting for image...", "dialogButton:Cancel"},
    Route{"generic", "info", "Note", "Something", "dialogButton:OK"}),
    quillmar::testing::ByLabel());
// clang-format on

}  // namespace

namespace {

TEST_F(MsgBoxTest, PeerTextsInBoxesAndToastsArePlainText) {
    start();
    event(R"({"name":"msgbox","type":"error","title":"<b>Bold</b>","text":"<i>x</i>","link":"","hasRetry":"false"})");
    auto* title = root.findChild<QLabel*>("msgboxTitle");
    ASSERT_NE(title, nullptr);
    // A QLabel guesses the format by default and would render these tags as markup. With the
    // format fixed to plain text, what the peer sends is shown letter by letter.
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(root.findChild<QLabel*>("dialogContent")->textFormat(), Qt::PlainText);
    event(R"({"name":"toast","type":"error","text":"<img src=x>"})");
    auto* toast = root.findChild<QLabel*>("sessionToastText");
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->textFormat(), Qt::PlainText);
    EXPECT_EQ(toast->text(), "<img src=x>");
    EXPECT_TRUE(toast->styleSheet().contains("rgba(255,0,0,255)"));  // an error is red
}

TEST_F(MsgBoxTest, AToastStaysTwoSecondsByDefaultAndAnEmptyTextShowsLoading) {
    start();
    event(R"({"name":"toast","text":"Hello"})");
    // Checks both sides of the default: still there at 1999 ms, gone at 2000 ms.
    timers.advance(1999);
    settle();
    EXPECT_NE(root.findChild<QLabel*>("sessionToastText"), nullptr);
    timers.advance(1);
    settle();
    EXPECT_EQ(root.findChild<QLabel*>("sessionToastText"), nullptr);
    // dur_msec is a number here, unlike the string values elsewhere in these events, and replaces
    // the default of 2000 ms. The empty text brings up the loading widget in place of a label.
    event(R"({"name":"toast","text":"","dur_msec":500})");
    EXPECT_NE(root.findChild<QWidget*>("sessionToastLoading"), nullptr);
    timers.advance(500);
    settle();
    EXPECT_EQ(root.findChild<QWidget*>("sessionToastLoading"), nullptr);
}

}  // namespace

namespace {

class ScreenshotTest : public MsgBoxTest {
  protected:
    // Collects what the dialog told the core, in order: "0:" and a path to save, "1" to copy, "2"
    // to discard.
    std::vector<std::string> actions() {
        std::vector<std::string> out;
        for (const auto& call : script.callsOf("session_handle_screenshot")) out.push_back(call.args[1]);
        return out;
    }
};

TEST_F(ScreenshotTest, AnErrorTextOnlyShowsABox) {
    start();
    event(R"({"name":"screenshot","msg":"Failed to take the screenshot"})");
    EXPECT_EQ(dialogTags(),
              QStringList{tagOf("custom-nook-nocancel-hasclose-Take screenshot-Failed to take the screenshot-")});
    // With a message there is no picture to act on, so the buttons of the normal dialog must be
    // missing.
    EXPECT_TRUE(buttons("dialogButton:Copy to clipboard").isEmpty());
}

TEST_F(ScreenshotTest, CopyAndCancelTellTheCore) {
    start();
    event(R"({"name":"screenshot"})");
    buttons("dialogButton:Copy to clipboard").at(0)->click();
    settle();
    EXPECT_TRUE(dialogTags().isEmpty());
    // The first click closed the dialog, so a second screenshot is needed to reach Cancel.
    event(R"({"name":"screenshot"})");
    buttons("dialogButton:Cancel").at(0)->click();
    settle();
    EXPECT_EQ(actions(), (std::vector<std::string>{"1", "2"}));
}

TEST_F(ScreenshotTest, SaveAsAsksForAFileAndShowsTheCoresError) {
    start();
    QString proposed;
    // Stands in for the file dialog. It holds a reference to a local variable, so it must not be
    // called after this test body has ended.
    windowShell().saveFilePicker = [&proposed](const QString&, const QString& name,
                                               const QString&) -> std::optional<QString> {
        proposed = name;
        return QStringLiteral("/tmp/shot.png");
    };
    // An answer with text in it is taken as a failure and shown in an error box once the dialog
    // has closed.
    script.screenshotAnswer = "Failed to save";
    event(R"({"name":"screenshot"})");
    ASSERT_EQ(buttons("dialogButton:Save as").size(), 1);
    // The button is found by the name "Save as", while its label carries the dots.
    EXPECT_EQ(buttons("dialogButton:Save as")[0]->text(), "Save as...");
    buttons("dialogButton:Save as")[0]->click();
    settle();
    // The proposed name takes the time in whole seconds from the test clock, which makes it
    // predictable.
    EXPECT_EQ(proposed, QString("screenshot_%1.png").arg(timers.nowMs() / 1000));
    EXPECT_EQ(actions(), std::vector<std::string>{"0:/tmp/shot.png"});
    EXPECT_EQ(dialogTags(), QStringList{tagOf("custom-nook-nocancel-hasclose-error-Take screenshot-Failed to save-")});
}

TEST_F(ScreenshotTest, NoFileChosenDiscardsTheScreenshot) {
    start();
    windowShell().saveFilePicker = [](const QString&, const QString&, const QString&) -> std::optional<QString> {
        return std::nullopt;
    };
    event(R"({"name":"screenshot"})");
    buttons("dialogButton:Save as").at(0)->click();
    settle();
    // Closing the file dialog without a choice sends the same "2" as Cancel, so the core is told
    // to drop the picture.
    EXPECT_EQ(actions(), std::vector<std::string>{"2"});
}

}  // namespace
