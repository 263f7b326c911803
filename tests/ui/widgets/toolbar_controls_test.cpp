/*
 * Checks which entries the toolbar's control menu offers for a given peer and what pressing them
 * does. A test describes a peer, sets scripted core answers where it needs them, builds the menu
 * with toolbarControls() and compares the labels, the recorded core calls or the requests made to
 * the window. The parameterized suite covers the labels, the ControlActions tests cover the
 * presses. After a change the menu is built again, because a list made earlier keeps the labels of
 * its own time. Effects queued by a press can be checked only after settle().
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include "tests/ui/widgets/toolbar_test_support.h"
#include "ui/common/shared_state.h"
#include "ui/common/widgets/toolbar.h"
#include "ui/models/local_clipboard.h"

namespace quillmar::testing {
namespace {

using model::ConnType;
using toolbar::toolbarControls;

// Fields a case leaves out keep these defaults: an empty audit server, one session and supported
// screenshots. The cases use designated initializers, which must name the fields in the order
// declared here, so moving a field breaks them.
struct ControlsCase {
    const char* name{};
    Peer peer{};
    std::string auditServer{};
    uint64_t sessionsCount = 1;
    bool screenshotSupported = true;
    QStringList labels{};
};

class ControlLabels : public ToolbarTest, public ::testing::WithParamInterface<ControlsCase> {};

// The whole list is compared, so a wrong order, a misplaced divider or an extra entry fails as
// surely as a missing one. A disabled entry would show up too, since labels() puts (x) in front of
// it.
TEST_P(ControlLabels, ShowEachEntryOnlyWhereTheSessionAllowsIt) {
    const ControlsCase& c = GetParam();
    describe(c.peer);
    script.auditServer = c.auditServer;
    script.sessionsCount = c.sessionsCount;
    script.screenshotSupported = c.screenshotSupported;
    EXPECT_EQ(labels(toolbarControls(peerId, *ffi)), c.labels);
}

// Compared with the WindowsWithoutSasCanElevate case, a peer with sas set gains Insert Ctrl + Alt
// + Del after the divider and loses Request Elevation at the front; the rest is the same.
const QStringList kWindowsWithSas{"OS Password",
                                  "Send clipboard keystrokes",
                                  "Transfer file",
                                  "View camera",
                                  "TCP tunneling",
                                  "---",
                                  "Insert Ctrl + Alt + Del",
                                  "Restart remote device",
                                  "Insert Lock",
                                  "Block user input",
                                  "Switch Sides",
                                  "Refresh",
                                  "Take screenshot"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Toolbar, ControlLabels, ::testing::Values(
    ControlsCase{.name = "Camera",
                 .peer = {.connType = ConnType::viewCamera},
                 .labels = {"Refresh", "Take screenshot"}},
    ControlsCase{.name = "CameraBeforePeerInfoWithoutScreenshots",
                 .peer = {.version = "", .connType = ConnType::viewCamera},
                 .screenshotSupported = false,
                 .labels = {}},
    ControlsCase{.name = "KeyboardRevoked",
                 .peer = {.permissions = {{"keyboard", false}}},
                 .auditServer = "https://audit.example",
                 .labels = {"Transfer file", "View camera", "TCP tunneling", "Note", "---",
                            "Restart remote device", "Refresh", "Take screenshot"}},
    ControlsCase{.name = "WindowsWithSas", .peer = {.sas = true}, .labels = kWindowsWithSas},
    ControlsCase{.name = "WindowsWithoutSasCanElevate",
                 .peer = {},
                 .labels = {"Request Elevation", "OS Password", "Send clipboard keystrokes", "Transfer file",
                            "View camera", "TCP tunneling", "---", "Restart remote device", "Insert Lock",
                            "Block user input", "Switch Sides", "Refresh", "Take screenshot"}},
    ControlsCase{.name = "ViewOnlyKeepsBlockInput",
                 .peer = {.viewOnly = true, .sas = true},
                 .labels = {"OS Password", "Send clipboard keystrokes", "Transfer file", "View camera",
                            "TCP tunneling", "---", "Restart remote device", "Block user input", "Switch Sides",
                            "Refresh", "Take screenshot"}},
    ControlsCase{.name = "LinuxWithoutSas",
                 .peer = {.platform = "Linux"},
                 .labels = {"OS Password", "Send clipboard keystrokes", "Transfer file", "View camera",
                            "TCP tunneling", "---", "Insert Ctrl + Alt + Del", "Restart remote device",
                            "Insert Lock", "Switch Sides", "Refresh", "Take screenshot"}},
    ControlsCase{.name = "OldPeerHasNoSwitchSides",
                 .peer = {.platform = "Linux", .version = "1.1.9"},
                 .labels = {"OS Password", "Send clipboard keystrokes", "Transfer file", "View camera",
                            "TCP tunneling", "---", "Insert Ctrl + Alt + Del", "Restart remote device",
                            "Insert Lock", "Refresh", "Take screenshot"}},
    ControlsCase{.name = "SecondSessionHasNoSwitchSides",
                 .peer = {.platform = "Linux"},
                 .sessionsCount = 2,
                 .labels = {"OS Password", "Send clipboard keystrokes", "Transfer file", "View camera",
                            "TCP tunneling", "---", "Insert Ctrl + Alt + Del", "Restart remote device",
                            "Insert Lock", "Refresh", "Take screenshot"}},
    ControlsCase{.name = "MacWithoutRestartPermission",
                 .peer = {.platform = "Mac OS", .permissions = {{"restart", false}, {"block_input", true}}},
                 .labels = {"OS Password", "Send clipboard keystrokes", "Transfer file", "View camera",
                            "TCP tunneling", "---", "Insert Lock", "Refresh", "Take screenshot"}},
    ControlsCase{.name = "AndroidHeadlessLike",
                 .peer = {.platform = "Android", .version = "", .additions = {{"headless", true}}},
                 .screenshotSupported = false,
                 .labels = {"OS Account", "Transfer file", "View camera", "TCP tunneling", "---", "Insert Lock"}},
    ControlsCase{.name = "WindowsWithoutBlockInputPermission",
                 .peer = {.permissions = {{"block_input", false}}, .sas = true},
                 .labels = {"OS Password", "Send clipboard keystrokes", "Transfer file", "View camera",
                            "TCP tunneling", "---", "Insert Ctrl + Alt + Del", "Restart remote device",
                            "Insert Lock", "Switch Sides", "Refresh", "Take screenshot"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

class ControlActions : public ToolbarTest {
  public:
    // Builds a fresh menu, so an entry that was renamed, such as Unblock user input, must be asked
    // for by its new label. The list is held in a local so that entry stays valid through the
    // call. A failed ASSERT leaves only this helper, and the calling test goes on.
    void press(const QString& label) {
        const auto entries = toolbarControls(peerId, *ffi);
        const auto& entry = entryOf(entries, label);
        ASSERT_TRUE(entry.onPressed) << label.toStdString();
        entry.onPressed();
        settle();
    }
    // Presses the secondary control attached to the OS Password entry, not the entry itself. Both
    // the control and its callback are checked, so a missing one fails the test before the call is
    // made.
    void pressEdit() {
        const auto entries = toolbarControls(peerId, *ffi);
        const auto& entry = entryOf(entries, QStringLiteral("OS Password"));
        ASSERT_TRUE(entry.endControl && entry.endControl->onPressed);
        entry.endControl->onPressed();
        settle();
    }
};

TEST_F(ControlActions, AStoredOsPasswordIsTypedAtOnceWithoutADialog) {
    describe({});
    script.options["os-password"] = "hunter2";
    press(QStringLiteral("OS Password"));
    EXPECT_EQ(callsOf("session_input_os_password"), QStringList{"hunter2"});
    EXPECT_EQ(window.last("showSetOSPassword"), nullptr);
}

TEST_F(ControlActions, WithoutAStoredOsPasswordTheTypingDialogOpens) {
    describe({});
    press(QStringLiteral("OS Password"));
    EXPECT_TRUE(callsOf("session_input_os_password").isEmpty());
    const auto* dialog = window.last("showSetOSPassword");
    ASSERT_NE(dialog, nullptr);
    // login tells the two uses of this dialog apart: true with one empty argument when it asks for
    // a password to type, false with no arguments when it edits the stored one.
    EXPECT_EQ(dialog->login, true);
    EXPECT_EQ(dialog->args, QStringList{""});
}

TEST_F(ControlActions, TheEditButtonOpensTheStoredPasswordWithoutTypingAndHoldsTheNextPress) {
    describe({});
    script.options["os-password"] = "hunter2";
    pressEdit();
    const auto* dialog = window.last("showSetOSPassword");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->login, false);
    EXPECT_TRUE(dialog->args.isEmpty());
    EXPECT_TRUE(callsOf("session_input_os_password").isEmpty());

    // While the editing dialog is open, a press of the entry only lowers the flag.
    press(QStringLiteral("OS Password"));
    EXPECT_TRUE(callsOf("session_input_os_password").isEmpty());
    // The flag is down again after the swallowed press, so this one types the password: two
    // presses after the edit, one call.
    press(QStringLiteral("OS Password"));
    EXPECT_EQ(callsOf("session_input_os_password"), QStringList{"hunter2"});

    // Closing the dialog lowers it too.
    pressEdit();
    // The closing is played by calling onClose by hand. Without it the next press would be
    // swallowed like the one above.
    window.last("showSetOSPassword")->onClose();
    press(QStringLiteral("OS Password"));
    // Recorded calls add up over the test: the first hunter2 is from the press further up, the
    // second from the one after closing.
    EXPECT_EQ(callsOf("session_input_os_password"), QStringList({"hunter2", "hunter2"}));
}

TEST_F(ControlActions, BlockingRelabelsAtOnceAndTheNextPressUnblocks) {
    describe({});
    const auto entries = toolbarControls(peerId, *ffi);
    // Called directly instead of through press(), which would settle first and so could not show
    // that the label changes before the queued work has run.
    entryOf(entries, QStringLiteral("Block user input")).onPressed();
    // Without waiting for the core.
    EXPECT_EQ(labels(toolbarControls(peerId, *ffi)).filter("block user input", Qt::CaseInsensitive),
              QStringList{"Unblock user input"});
    settle();
    press(QStringLiteral("Unblock user input"));
    EXPECT_EQ(callsOf("session_toggle_option"), QStringList({"block-input", "unblock-input"}));
    EXPECT_FALSE(shared_state::BlockInputState::find(*instance, peerId).value());
}

TEST_F(ControlActions, AScreenshotLocksTheEntryUntilThirtySecondsPass) {
    describe({.currentDisplay = 1, .displays = 2});
    press(QStringLiteral("Take screenshot"));
    EXPECT_EQ(callsOf("session_take_screenshot"), QStringList{"1"});
    EXPECT_EQ(labels(toolbarControls(peerId, *ffi)).last(), "(x) Taking screenshot ...");
    // One millisecond short of the limit the entry is still locked; the next step makes 29,999 + 1
    // = 30,000 ms and frees it.
    timers.advance(29'999);
    EXPECT_EQ(labels(toolbarControls(peerId, *ffi)).last(), "(x) Taking screenshot ...");
    timers.advance(1);
    EXPECT_EQ(labels(toolbarControls(peerId, *ffi)).last(), "Take screenshot");
}

TEST_F(ControlActions, AScreenshotOfAllDisplaysIsRefusedWithABox) {
    // A current display of -1 stands for all displays shown together.
    describe({.currentDisplay = -1, .displays = 2});
    press(QStringLiteral("Take screenshot"));
    EXPECT_TRUE(callsOf("session_take_screenshot").isEmpty());
    const auto* box = window.last("msgBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->args, QStringList({"custom-nook-nocancel-hasclose-info", "Take screenshot",
                                      "screenshot-merged-screen-not-supported-tip", ""}));
    // A refused screenshot must not start the lock, or the entry would be blocked with no picture
    // on its way.
    EXPECT_EQ(labels(toolbarControls(peerId, *ffi)).last(), "Take screenshot");
}

TEST_F(ControlActions, NewSessionsToThePeerCarryThisSessionsToken) {
    describe({});
    script.connToken = "token-1";
    press(QStringLiteral("View camera"));
    const auto* request = window.last("connect");
    ASSERT_NE(request, nullptr);
    ASSERT_TRUE(request->connect);
    EXPECT_EQ(request->connect->id, peerId);
    EXPECT_TRUE(request->connect->isViewCamera);
    // Camera, file transfer and tunneling sessions share one request type, so the two other flags
    // must be false here.
    EXPECT_FALSE(request->connect->isFileTransfer || request->connect->isTcpTunneling);
    EXPECT_EQ(request->connect->connToken, QStringLiteral("token-1"));
}

TEST_F(ControlActions, ClipboardTextIsTypedAndAnEmptyClipboardSendsNothing) {
    describe({});
    // The reader captures this variable by reference, so assigning to it changes what the next
    // press finds. It must outlive each press made with that reader.
    QString clipboard;
    instance->component<model::LocalClipboard>().setReader([&clipboard] { return clipboard; });
    press(QStringLiteral("Send clipboard keystrokes"));
    EXPECT_TRUE(callsOf("session_input_string").isEmpty());
    clipboard = QStringLiteral("echo hi");
    press(QStringLiteral("Send clipboard keystrokes"));
    // A single call in the record also shows that the earlier press with an empty clipboard added
    // none.
    EXPECT_EQ(callsOf("session_input_string"), QStringList{"echo hi"});
}

// The process's clipboard as a window reads it: its plain text only.
TEST_F(ControlActions, AClipboardOfLinksOnlySendsNothingAndPlainTextIsTyped) {
    describe({});
    // The clipboard takes ownership of the mime data in setMimeData(), so the test must not delete
    // it.
    auto* links = new QMimeData;
    // With only URLs set, QMimeData::text() can hand those URLs back as text, so a reader that
    // relied on it alone would type the link.
    links->setUrls({QUrl(QStringLiteral("https://example.invalid/a"))});
    QGuiApplication::clipboard()->setMimeData(links);
    press(QStringLiteral("Send clipboard keystrokes"));
    EXPECT_TRUE(callsOf("session_input_string").isEmpty());
    QGuiApplication::clipboard()->setText(QStringLiteral("ls -l"));
    press(QStringLiteral("Send clipboard keystrokes"));
    EXPECT_EQ(callsOf("session_input_string"), QStringList{"ls -l"});
}

}  // namespace
}  // namespace quillmar::testing
