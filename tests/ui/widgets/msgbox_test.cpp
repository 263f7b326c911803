/*
 * Shows message boxes through msgBox and msgBoxCommon and checks which buttons the type word gives
 * them, what Enter and Escape do, and whether the session's tab survives. The fixture adds one tab
 * and hands its controller to the window's context, so a tab count of 1 means the session was left
 * alone and 0 that it was closed. A dialog counts as open while the manager lists a tag.
 * Countdowns run on window.timers, which the tests advance by hand.
 */
#include "ui/common/widgets/dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "tests/ui/support/widget_test_window.h"
#include "ui/desktop/widgets/desktop_tab_controller.h"

namespace quillmar::widgets {
namespace {

using quillmar::testing::WidgetTestWindow;

const QUuid kSession = QUuid::fromString(QStringLiteral("{0e2b9a6c-5d43-4a8e-9f1e-2b7c9d0a1f35}"));

class MsgBoxTest : public ::testing::Test {
  protected:
    // The window type is a parameter because it changes what OK does; a derived fixture passes
    // portForward. The tab controller has to be in the context before a box is shown, or OK would
    // have no tab to close.
    explicit MsgBoxTest(common::DesktopType type = common::DesktopType::remote) : window(type) {
        tabs.add(desktop::TabInfo{"peer-1", "peer-1", {}, {}, true, {}, {}, {}});
        window.context->tabController = &tabs;
    }

    void show(const QString& type, const QString& title = "Title", const QString& text = "text",
              const QString& link = "", MsgBoxActions actions = {}) {
        msgBox(kSession, type, title, text, link, *window.dialogs, std::move(actions));
        WidgetTestWindow::settle();
    }
    // The key goes to the window's current key target, as typing would, and not to a chosen
    // button.
    void press(int key) {
        QTest::keyClick(window.keyTarget(), static_cast<Qt::Key>(key));
        WidgetTestWindow::settle();
    }
    bool open() const { return !window.dialogs->tags().isEmpty(); }

    WidgetTestWindow window;
    desktop::DesktopTabController tabs{desktop::DesktopTabType::remoteScreen, false, window.timers};
};

// A type word with the buttons it should give, in the order shown, and whether Enter and Escape
// close the box.
struct KeyCase {
    const char* type;
    QStringList buttons;
    bool enterCloses;
    bool escapeCloses;
};

class MsgBoxKeysTest : public MsgBoxTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MsgBoxKeysTest, ButtonsEnterAndEscapeFollowTheTypeWord) {
    const KeyCase& c = GetParam();
    show(c.type);
    EXPECT_EQ(window.visibleButtons(), c.buttons);
    press(Qt::Key_Return);
    EXPECT_EQ(!open(), c.enterCloses);
    // Enter leaves some of the boxes open and closes others; dismissing brings every case to the
    // same start before Escape is tried.
    window.dialogs->dismissAll();
    WidgetTestWindow::settle();
    show(c.type);
    press(Qt::Key_Escape);
    EXPECT_EQ(!open(), c.escapeCloses);
}

// The words joined by dashes act one by one: in custom-nook-nocancel-hasclose, nook takes away OK,
// nocancel takes away Cancel and hasclose adds Close. Enter goes with OK and Escape with Cancel,
// so that box reacts to neither key, while info, which has both buttons, reacts to both.
INSTANTIATE_TEST_SUITE_P(Types, MsgBoxKeysTest,
                         ::testing::Values(KeyCase{"error", {"OK"}, true, false},
                                           KeyCase{"info", {"Cancel", "OK"}, true, true},
                                           KeyCase{"success", {"Cancel"}, false, true},
                                           KeyCase{"connecting", {"Cancel"}, false, true},
                                           KeyCase{"restarting", {"OK"}, true, false},
                                           KeyCase{"custom-nook-nocancel-hasclose", {"Close"}, false, false},
                                           KeyCase{"wait-remote-accept-nook", {"Cancel"}, false, true}));

TEST_F(MsgBoxTest, CloseOnlyClosesTheDialogsAndLeavesTheSession) {
    show("custom-nook-nocancel-hasclose");
    window.button("Close")->click();
    WidgetTestWindow::settle();
    EXPECT_FALSE(open());
    EXPECT_EQ(tabs.length(), 1);
}

TEST_F(MsgBoxTest, OkOfAnErrorClosesTheSelectedSessionTab) {
    show("error", "Connection Error", "Failed to connect: timeout");
    window.button("OK")->click();
    WidgetTestWindow::settle();
    EXPECT_FALSE(open());
    EXPECT_EQ(tabs.length(), 0);
}

TEST_F(MsgBoxTest, OkOfACustomTypeOrWithItsOwnActionLeavesTheSession) {
    // The box has an OK button like an error box, but the custom type keeps it from closing the
    // tab.
    show("custom-nocancel");
    window.button("OK")->click();
    EXPECT_EQ(tabs.length(), 1);
    int submitted = 0;
    MsgBoxActions actions;
    // With its own onSubmit an error box runs that in place of closing the session, so the tab
    // count stays 1 although the type is error.
    actions.onSubmit = [&] { ++submitted; };
    show("error", "Title", "text", "", actions);
    press(Qt::Key_Return);
    EXPECT_EQ(submitted, 1);
    EXPECT_EQ(tabs.length(), 1);
}

class PortForwardMsgBoxTest : public MsgBoxTest {
  protected:
    PortForwardMsgBoxTest() : MsgBoxTest(common::DesktopType::portForward) {}
};

TEST_F(PortForwardMsgBoxTest, OkInAPortForwardWindowLeavesTheTab) {
    show("error");
    window.button("OK")->click();
    WidgetTestWindow::settle();
    EXPECT_FALSE(open());
    // The same press closes the tab in a remote window.
    EXPECT_EQ(tabs.length(), 1);
}

TEST_F(MsgBoxTest, AMessageBoxReplacesEveryDialogOfItsManagerUnderItsTag) {
    show("info");
    show("error", "Connection Error", "second", "");
    // The tag joins session id, type, title, text and link with dashes. The link is empty here, so
    // the tag ends in a dash. The info box shown first is gone from the list.
    EXPECT_EQ(window.dialogs->tags(),
              QStringList{kSession.toString(QUuid::WithoutBraces) + "-error-Connection Error-second-"});
}

TEST_F(MsgBoxTest, TheReconnectButtonCountsDownWithoutPressingItself) {
    QStringList reconnects;
    MsgBoxActions actions;
    actions.reconnect = [&](OverlayDialogManager&, const QUuid& id, bool forceRelay) {
        // Both flags are written as digits: 1/0 means the right session id and no forced relay.
        reconnects << QString("%1/%2").arg(id == kSession).arg(forceRelay);
    };
    actions.reconnectTimeout = 5;
    show("error", "Connection Error", "lost", "", actions);
    // Buttons are found by their plain name, while the text on the button also carries the
    // countdown.
    EXPECT_EQ(window.visibleButtons(), QStringList({"Reconnect", "OK"}));
    QPushButton* reconnect = window.button("Reconnect");
    EXPECT_EQ(reconnect->text(), QStringLiteral("Reconnect (5s)"));
    // Five seconds bring the label from 5s to 0s. Ten more must neither go below zero nor press
    // the button.
    window.timers.advance(5000);
    EXPECT_EQ(reconnect->text(), QStringLiteral("Reconnect (0s)"));
    window.timers.advance(10000);
    EXPECT_TRUE(reconnects.isEmpty());
    reconnect->click();
    // One press disables the button, so a second click can't ask for another reconnect.
    EXPECT_FALSE(reconnect->isEnabled());
    EXPECT_EQ(reconnects, QStringList{"1/0"});
}

TEST_F(MsgBoxTest, ASubmitTimeoutCountsTheOkButtonDownAndSubmits) {
    MsgBoxActions actions;
    actions.submitTimeout = 3;
    show("error", "Title", "text", "", actions);
    QPushButton* ok = window.button("OK");
    // The first label is read before any time passes, so three steps give four labels, from 3s to
    // 0s.
    QStringList labels{ok->text()};
    for (int i = 0; i < 3; ++i) {
        window.timers.advance(1000);
        labels << ok->text();
    }
    EXPECT_EQ(labels, QStringList({"OK (3s)", "OK (2s)", "OK (1s)", "OK (0s)"}));
    // Reaching 0s doesn't submit yet; the next second does, 4000 ms after the box was shown with a
    // timeout of 3. The submit acts like OK on an error box and closes the tab.
    EXPECT_TRUE(open());
    window.timers.advance(1000);
    WidgetTestWindow::settle();
    EXPECT_FALSE(open());
    EXPECT_EQ(tabs.length(), 0);
}

TEST_F(MsgBoxTest, TheLinkButtonOpensOnlyWebLinks) {
    show("info", "Title", "text", "https://help.example/page");
    // A link that isn't empty adds the JumpLink button in front of the others.
    EXPECT_EQ(window.visibleButtons(), QStringList({"JumpLink", "Cancel", "OK"}));
    window.button("JumpLink")->click();
    EXPECT_EQ(window.launched, QList<QUrl>{QUrl("https://help.example/page")});
    show("info", "Title", "text", "ftp://files.example");
    window.button("JumpLink")->click();
    // The ftp link still gets its button, but pressing it launches nothing, so the count stays at
    // the one web link.
    EXPECT_EQ(window.launched.size(), 1);
    // A scheme that merely begins like a web one.
    show("info", "Title", "text", "httpx-runner:payload");
    window.button("JumpLink")->click();
    EXPECT_EQ(window.launched.size(), 1);
}

TEST_F(MsgBoxTest, TitleAndTextAreTranslatedAndLinksOpenWithoutTheirPunctuation) {
    // The table holds "Failed to connect" without the rest of the sentence: the part before the
    // colon is translated on its own and the remainder is kept.
    window.core.translations = {{"Title", "Titel"}, {"Failed to connect", "Verbindung fehlgeschlagen"}};
    show("error", "Title", "Failed to connect: see https://help.example/x, then retry");
    auto* title = window.root->findChild<QLabel*>("msgboxTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Titel"));
    auto* content = window.root->findChild<QLabel*>("dialogContent");
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->text().startsWith("Verbindung fehlgeschlagen: "));
    // The comma that follows the address stays in the visible text of the link.
    EXPECT_TRUE(content->text().contains("https://help.example/x,</a>"));
    // Emitted by hand in place of a mouse click on the link.
    emit content->linkActivated("https://help.example/x");
    EXPECT_EQ(window.launched, QList<QUrl>{QUrl("https://help.example/x")});
}

TEST_F(MsgBoxTest, APlainDialogClosesOnEscapeAndLeavesEnterToItsContent) {
    window.core.translations = {{"Trackpad speed", "Geschwindigkeit"}};
    auto* field = new QLineEdit;
    int entered = 0;
    QObject::connect(field, &QLineEdit::returnPressed, field, [&] { ++entered; });
    msgBoxCommon(*window.dialogs, "Trackpad speed", field,
                 {dialogButton(*window.context, "Close", [this] { window.dialogs->dismissAll(); })});
    WidgetTestWindow::settle();
    // msgBoxCommon gives no tag of its own, so the dialog gets the manager's first number.
    EXPECT_EQ(window.dialogs->tags(), QStringList{"0"});
    EXPECT_EQ(window.root->findChild<QLabel*>("msgBoxCommonTitle")->text(), QStringLiteral("Geschwindigkeit"));
    field->setFocus();
    // Without a submit action the dialog lets Enter through to the field, which reports it once,
    // and stays open.
    press(Qt::Key_Return);
    EXPECT_EQ(entered, 1);
    EXPECT_TRUE(open());
    press(Qt::Key_Escape);
    EXPECT_FALSE(open());
    EXPECT_EQ(tabs.length(), 1);
}

}  // namespace
}  // namespace quillmar::widgets
