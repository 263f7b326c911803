// The connection-manager window over the recording core: the waiting view, the tabs and their
// selection, the click guard, the window's close paths, the card's header and its clock, the side
// page, and pictures of the window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QToolButton>
#include <QToolTip>

#include <string>
#include <vector>

#include "tests/ui/desktop/cm_window_support.h"
#include "tests/ui/support/screenshots.h"
#include "ui/common/widgets/overlay.h"
#include "ui/common/widgets/small_views.h"
#include "ui/desktop/pages/cm_header.h"
#include "ui/desktop/widgets/delayed_tooltip.h"
#include "ui/models/cm_file_model.h"

namespace {

using namespace quillmar;
using quillmar::testing::ClientSpec;
using quillmar::testing::record;

// Shared by the suites below, which add parameters to it. headerText gives an empty string when
// the label is missing, so a comparison with real text fails instead of dereferencing null.
class DesktopServerPage : public quillmar::testing::CmWindowTest {
  protected:
    QString headerText(const QString& name) {
        auto* label = find<QLabel>(name);
        return label ? label->text() : QString();
    }
    // The tags of the dialogs in this window. The close tests use only their number, to tell
    // whether a question was asked.
    QStringList confirmDialogs() { return common::ShellWindow::of(*instance).dialogs().tags(); }
};

TEST_F(DesktopServerPage, WithoutClientsShowsTheTitleBarAndWaiting) {
    openPage();
    EXPECT_TRUE(shown("cmTitleBar"));
    EXPECT_TRUE(shown("cmWaiting"));
    EXPECT_EQ(find<QLabel>("cmWaiting")->text(), "Waiting");
    EXPECT_FALSE(shown("desktopTab"));
    // Looks below the card container for headers that exist at all, not just visible ones: without
    // clients no card has been built.
    EXPECT_EQ(find<QWidget>("cmCards")->findChildren<QWidget*>("cmHeader").size(), 0);

    // The same page has to change over from waiting to tabs when a client arrives, without being
    // opened again.
    listClients({record({.id = 1})});
    EXPECT_FALSE(shown("cmWaiting"));
    EXPECT_TRUE(shown("desktopTab"));
    EXPECT_TRUE(shown("cmCard:1"));
}

TEST_F(DesktopServerPage, APageIsTheWindowsRootAndItsTabsAreTheWindowsTabs) {
    openPage();
    EXPECT_EQ(page->objectName(), "desktopServerPage");
    EXPECT_EQ(common::ShellWindow::of(*instance).context().tabController, &server().tabController);
    delete page;
    // The fixture keeps this pointer, so it is cleared after the delete to leave nothing dangling.
    page = nullptr;
    // The server model outlives the page. Both the window's pointer to the tab controller and the
    // selection callback must be gone with the page, or a later selection would call into a
    // destroyed object.
    EXPECT_EQ(common::ShellWindow::of(*instance).context().tabController, nullptr);
    EXPECT_FALSE(server().tabController.onSelected);
}

TEST_F(DesktopServerPage, ASelectedKeyThatNamesNoClientChangesNothing) {
    listClients({record({.id = 1, .peerId = "555", .authorized = true})});
    const model::MessageKey before = ffi->chatModel->shownKey;
    // Dropped so that the titles seen below come only from the selections made in this test.
    host.titles.clear();
    // "1x" begins with the id of a real client, so a parser that stops at the first bad character
    // would select client 1. "2" is a proper number, but no client has it.
    for (const char* key : {"abc", "1x", "", "2", "-"}) {
        SCOPED_TRACE(key);
        manager().onSelected(QString::fromLatin1(key));
        settle();
        EXPECT_EQ(ffi->chatModel->shownKey.peerId, before.peerId);
        EXPECT_EQ(ffi->chatModel->shownKey.connId, before.connId);
        EXPECT_TRUE(host.titles.empty());
    }
    // The same call with a valid key does change the chat and the title, which shows that the
    // calls above were ignored because of their keys and not because selecting does nothing.
    manager().onSelected(QStringLiteral("1"));
    settle();
    EXPECT_EQ(ffi->chatModel->shownKey.peerId, "555");
    EXPECT_EQ(ffi->chatModel->shownKey.connId, 1);
    EXPECT_TRUE(host.titles[0].startsWith("555")) << host.titles[0].toStdString();
}

TEST_F(DesktopServerPage, SelectingAClientWithUnreadMessagesClearsItsCountAndOpensItsChat) {
    listClients({record({.id = 1, .peerId = "555", .authorized = true})});
    // The count is set directly on the client, with no message received, so the chat can only have
    // been opened by the selection.
    server().clientById(1)->unreadChatMessageCount.set(2);
    manager().onSelected(QStringLiteral("1"));
    settle();
    EXPECT_EQ(server().clientById(1)->unreadChatMessageCount.value(), 0);
    EXPECT_TRUE(ffi->chatModel->isShowCMSidePage());
}

// A guarded press `pressedAfterClickMs` after the core's latest recorded click of the
// connection, with the remote-modification option as given.
struct GuardCase {
    const char* name;
    const char* allowRemote;
    // Negative when the recorded click is later than the press: -5 puts it five milliseconds ahead
    // of the present time.
    int pressedAfterClickMs;
    bool acts;
};

// clang-format off
const GuardCase kGuardCases[] = {
    {"within the guard",         "",  50,  false},
    {"at the guard's edge",      "",  120, false},
    {"after the guard",          "",  121, true},
    {"click after the press",    "",  -5,  false},
    {"remote modification on",   "Y", 50,  true},
};
// clang-format on

class ClickGuard : public DesktopServerPage, public ::testing::WithParamInterface<GuardCase> {
  protected:
    // Reads the present test time, so it has to run right before the press. With 50 the click is
    // recorded 50 ms in the past; time that passed between arming and pressing would shift the
    // case, and 120 and 121 lie on either side of the limit.
    void arm() {
        script.localOptions["allow-remote-cm-modification"] = GetParam().allowRemote;
        script.clickTime = static_cast<double>(timers.nowMs() - GetParam().pressedAfterClickMs);
    }
    // What the guard lets through is seen only once its 120 ms passed, unless it is off.
    void expectActsAfterTheGuard(const std::function<bool()>& acted) {
        // With remote modification allowed the guard is off: the action happens at once and the
        // core is not asked for the click time.
        const bool off = std::string(GetParam().allowRemote) == "Y";
        // The core records the click first; the wait begins with its answer.
        settle();
        // Even a press that will be let through must not have acted yet. Only the unguarded case
        // has acted by now.
        EXPECT_EQ(acted(), off) << "before the guard's wait";
        // 119 ms and then 1 ms more make up the 120 ms wait, so an action that comes a millisecond
        // early is caught here.
        advance(119);
        EXPECT_EQ(acted(), off);
        advance(1);
        EXPECT_EQ(acted(), GetParam().acts);
        // A guarded press asks the core exactly once, whether it is let through or dropped.
        EXPECT_EQ(count("cm_check_click_time"), off ? 0 : 1);
    }
};

TEST_P(ClickGuard, AButtonActsOnlyWhenThePressIsNotThePeersClick) {
    listClients({record({.id = 1})});
    arm();
    button("Accept")->click();
    expectActsAfterTheGuard([this] { return count("cm_login_res") == 1; });
    // The client's own state has to agree with the answer sent to the core: a dropped press leaves
    // it unauthorized.
    EXPECT_EQ(server().clientById(1)->authorized, GetParam().acts);
}

TEST_P(ClickGuard, ATileSwitchesOnlyWhenThePressIsNotThePeersClick) {
    listClients({record({.id = 1, .authorized = true})});
    arm();
    auto* tile = find<QToolButton>("cmPermission:clipboard");
    ASSERT_NE(tile, nullptr);
    // The client starts with the clipboard allowed, so a tap that acts must turn it off. The
    // expectations below are negated for that reason.
    ASSERT_TRUE(tile->isChecked());
    tile->click();
    settle();
    // The tile is looked up again after settling instead of using the earlier pointer, as the
    // tiles may have been rebuilt by then. With the guard off it is already unchecked; with the
    // guard on it still shows the old state.
    EXPECT_EQ(find<QToolButton>("cmPermission:clipboard")->isChecked(), std::string(GetParam().allowRemote) != "Y")
        << "a guarded tap alone does not switch the tile";
    expectActsAfterTheGuard([this] { return count("cm_switch_permission") == 1; });
    // A dropped tap leaves both the client's permission and the tile on; one that acts turns both
    // off.
    EXPECT_EQ(server().clientById(1)->clipboard, !GetParam().acts);
    EXPECT_EQ(find<QToolButton>("cmPermission:clipboard")->isChecked(), !GetParam().acts);
    if (GetParam().acts) {
        // The call carries the connection id, the permission's name and the new value, which is
        // the opposite of what the tile showed.
        const auto calls = script.callsOf("cm_switch_permission");
        EXPECT_EQ(calls.at(0).args, (std::vector<std::string>{"1", "clipboard", "false"}));
    }
}

// Test names may hold only letters, digits and underscores, so other characters are replaced: "at
// the guard's edge" becomes "at_the_guard_s_edge". The cast is needed because isalnum is undefined
// for negative char values.
INSTANTIATE_TEST_SUITE_P(Presses, ClickGuard, ::testing::ValuesIn(kGuardCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

// The tab strip's close button with `tabs` clients and the confirmation option as given.
struct CloseCase {
    const char* name;
    int tabs;
    const char* confirmOption;
    // One tab closes without a question. With two tabs the question comes unless the option is
    // "N".
    bool asks;
};

// clang-format off
const CloseCase kCloseCases[] = {
    {"one_tab",              1, "",  false},
    {"two_tabs",             2, "",  true},
    {"two_tabs_option_Y",    2, "Y", true},
    {"two_tabs_option_N",    2, "N", false},
};
// clang-format on

class WindowCloseButton : public DesktopServerPage, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(WindowCloseButton, ClosesUnaskedOrAsksFirst) {
    // Set before the clients are listed and the button is pressed, so the whole run sees one
    // value.
    script.localOptions["enable-confirm-closing-tabs"] = GetParam().confirmOption;
    std::vector<nlohmann::ordered_json> records;
    for (int id = 1; id <= GetParam().tabs; ++id)
        records.push_back(record({.id = id, .peerId = std::to_string(500 + id)}));
    listClients(records);
    // The question depends on the number of tabs, so a wrong count stops the test here instead of
    // failing as a missing dialog.
    ASSERT_EQ(server().tabController.length(), GetParam().tabs);
    find<QToolButton>("cmWindowCloseButton")->click();
    settle();
    EXPECT_EQ(!confirmDialogs().isEmpty(), GetParam().asks);
    EXPECT_EQ(terminated(), !GetParam().asks);
    // While the question is open no client may have been disconnected. Without a question there is
    // one close call for each tab.
    EXPECT_EQ(count("cm_close_connection"), GetParam().asks ? 0 : GetParam().tabs);
}

INSTANTIATE_TEST_SUITE_P(Tabs, WindowCloseButton, ::testing::ValuesIn(kCloseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopServerPage, ConfirmingTheQuestionClosesEveryClientThenEnds) {
    listClients({record({.id = 1, .peerId = "501"}), record({.id = 2, .peerId = "502"})});
    find<QToolButton>("cmWindowCloseButton")->click();
    settle();
    ASSERT_EQ(confirmDialogs().size(), 1);
    QPushButton* ok = nullptr;
    // Buttons are found by object name below the root, which may also give hidden ones, so only a
    // visible button is taken.
    for (QPushButton* b : root.findChildren<QPushButton*>("dialogButton:OK"))
        if (b->isVisible()) ok = b;
    ASSERT_NE(ok, nullptr);
    ok->click();
    settle();
    // Both connections are closed by the one answer, and the window ends in the same run.
    EXPECT_EQ(count("cm_close_connection"), 2);
    EXPECT_TRUE(terminated());
}

TEST_F(DesktopServerPage, EveryWayOfClosingDisconnectsEveryClientBeforeTheEnd) {
    listClients({record({.id = 1, .peerId = "501"}), record({.id = 2, .peerId = "502"})});
    // The host's close event gets no question here, although the tab strip's button asks with the
    // same two clients.
    host.emitEvent(0, host_api::WindowEvent::Close);
    settle();
    EXPECT_EQ(count("cm_close_connection"), 2);
    EXPECT_TRUE(terminated());
    // The event may arrive again after the end. The count must stay at two, or the clients would
    // be disconnected twice.
    host.emitEvent(0, host_api::WindowEvent::Close);
    settle();
    EXPECT_EQ(count("cm_close_connection"), 2) << "a second close runs nothing again";
}

TEST_F(DesktopServerPage, TheTitleBarsCloseButtonEndsTheApplication) {
    openPage();
    find<QToolButton>("cmCloseButton")->click();
    settle();
    EXPECT_TRUE(terminated());
}

TEST_F(DesktopServerPage, RemovingTheLastTabClosesTheWindow) {
    listClients({record({.id = 1}), record({.id = 2, .peerId = "556"})});
    // The core's list is changed before the removal is announced, so that the list and the event
    // agree whenever the model reads it.
    script.clientsState = quillmar::testing::clientList({{.id = 2, .peerId = "556"}});
    server().onClientRemove(QJsonObject{{"id", "1"}, {"close", "true"}});
    settle();
    // One tab is left, so the window has to stay; only the removal of client 2 below ends it.
    EXPECT_FALSE(terminated());
    script.clientsState = "[]";
    server().onClientRemove(QJsonObject{{"id", "2"}, {"close", "true"}});
    settle();
    EXPECT_TRUE(terminated());
}

TEST_F(DesktopServerPage, TheConnectedTimeStandsStillWhileWaitingAndAfterADisconnect) {
    listClients({record({.id = 1})});
    // Three seconds pass before the client is approved. They must not count, which is why the
    // clock below starts at 00:00:00.
    advance(3000);
    EXPECT_EQ(headerText("cmHeaderState"), "Request access to your device...");

    script.clientsState = quillmar::testing::clientList({{.id = 1, .authorized = true}});
    // The same id arrives again, now authorized. The existing client is brought up to date and its
    // header changes from the request to the clock.
    server().addConnection(
        QJsonObject{{"client", QString::fromStdString(record({.id = 1, .authorized = true}).dump())}});
    settle();
    EXPECT_EQ(headerText("cmHeaderState"), "Connected 00:00:00");
    advance(3000);
    EXPECT_EQ(headerText("cmHeaderState"), "Connected 00:00:03");

    // With close set to "false" the card remains after the disconnect, so its header can still be
    // read.
    server().onClientRemove(QJsonObject{{"id", "1"}, {"close", "false"}});
    settle();
    // Two more seconds pass, yet the header keeps the three seconds of the connection.
    advance(2000);
    EXPECT_EQ(headerText("cmHeaderState"), "Disconnected 00:00:03");
}

TEST_F(DesktopServerPage, AHeaderThatIsNotShownKeepsCounting) {
    listClients({record({.id = 1, .authorized = true}), record({.id = 2, .peerId = "556", .authorized = true})});
    // Client 2 is selected, so the card of client 1 is out of view while the time passes.
    server().jumpTo(2);
    advance(2000);
    QStringList states;
    // Collects the state labels of both cards, hidden or not. If only the shown card were updated,
    // one of them would lag behind.
    for (QLabel* label : find<QWidget>("cmCards")->findChildren<QLabel*>("cmHeaderState")) states.append(label->text());
    EXPECT_EQ(states, (QStringList{"Connected 00:00:02", "Connected 00:00:02"}));
}

// What the header shows of a client's name and peer ID.
struct NameCase {
    const char* name;
    const char* clientName;
    const char* peerId;
    // The expected avatar text: the first character of the name as typed, without changing its
    // case, or nothing for an empty name.
    const char* letter;
};

// clang-format off
const NameCase kNameCases[] = {
    {"markup_shows_literally", "<b>x</b>", "<i>9</i>", "<"},
    {"empty_name_no_letter",   "",         "555",      ""},
    {"plain_name",             "ann",      "555",      "a"},
    {"letter_outside_the_bmp", "\xF0\x9F\x98\x80z", "555", "\xF0\x9F\x98\x80"},
};
// clang-format on

class HeaderNames : public DesktopServerPage, public ::testing::WithParamInterface<NameCase> {};

TEST_P(HeaderNames, ShowAsPlainText) {
    listClients({record({.id = 1, .peerId = GetParam().peerId, .name = GetParam().clientName})});
    // A label left on Qt's automatic text format would take a name such as "<b>x</b>" for markup
    // and show a bold x.
    for (const char* name : {"cmHeaderAvatar", "cmHeaderName", "cmHeaderPeerId", "cmHeaderState"})
        EXPECT_EQ(find<QLabel>(name)->textFormat(), Qt::PlainText) << name;
    EXPECT_EQ(headerText("cmHeaderName"), QString::fromUtf8(GetParam().clientName));
    EXPECT_EQ(headerText("cmHeaderPeerId"), QStringLiteral("(%1)").arg(QString::fromUtf8(GetParam().peerId)));
    // A character outside the basic plane takes two QChar units. Taking just the first unit would
    // leave half a surrogate pair, which the last case catches.
    EXPECT_EQ(headerText("cmHeaderAvatar"), QString::fromUtf8(GetParam().letter));
    QWidget* tab = find<QWidget>("cmTab:1");
    ASSERT_NE(tab, nullptr);
    // The labels of the tab carry the client's name as well, so the same rule holds for them. The
    // unread badge is left out of the check.
    for (QLabel* label : tab->findChildren<QLabel*>())
        if (label->objectName() != "unreadCount") {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    // The tab's tooltip is its connection id, after a second of hovering; the label's own, the
    // name as markup, never shows.
    QToolTip::hideText();
    // The tooltip is shared by the whole application, so one left from an earlier case was hidden
    // first. The help event then goes straight to the label, as Qt would send it on hovering.
    QLabel* label = tab->findChild<QLabel*>("tabLabel");
    ASSERT_NE(label, nullptr);
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(label, &help);
    settle();
    EXPECT_FALSE(QToolTip::isVisible()) << QToolTip::text().toStdString();
    // No real pointer is needed: the enter event starts the delay, and the test's clock runs it.
    // Nothing shows at 999 ms, and the tooltip is there at 1000 ms.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), tab->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(tab, &enter);
    advance(999);
    EXPECT_FALSE(QToolTip::isVisible());
    advance(1);
    // Compared with the output of plainTooltip, which is how the tab is expected to wrap its id,
    // and not with the bare "1".
    EXPECT_EQ(QToolTip::text(), desktop::plainTooltip("1"));
}

INSTANTIATE_TEST_SUITE_P(Names, HeaderNames, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopServerPage, TheSidePageButtonShowsForApprovedRemoteFileAndCameraClients) {
    // clang-format off
    struct Row { ClientSpec spec; bool shown; };
    const Row rows[] = {
        {{.id = 1, .authorized = false},                          false},
        {{.id = 1, .authorized = true},                           true},
        {{.id = 1, .authorized = true, .isFileTransfer = true},   true},
        {{.id = 1, .authorized = true, .isViewCamera = true},     true},
        {{.id = 1, .authorized = true, .portForward = "x:22"},    false},
    };
    // clang-format on
    openPage();
    // The rows reuse id 1 and the same page, so the button has to follow the client's changed
    // flags in both directions. A port forward hides it even though the client is authorized.
    for (const Row& row : rows) {
        listClients({record(row.spec)});
        EXPECT_EQ(shown("cmSidePageButton"), row.shown) << row.spec.authorized << row.spec.portForward;
    }
}

// The split of the tab view at a window width: the card part and the side part beside it.
struct SplitCase {
    // Card and side add up to the width in each case: 680 leaves 280 for the card beside a side
    // page of 400, and 700 leaves 300. A side of 0 means that the side part is not shown.
    int width;
    int card;
    int side;
};

class SidePageWidths : public DesktopServerPage, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SidePageWidths, SplitTheWindowBetweenTheSidePageAndTheCard) {
    listClients({record({.id = 1, .authorized = true})});
    resizeWindow(GetParam().width);
    EXPECT_EQ(shown("cmSidePart"), GetParam().side > 0);
    EXPECT_EQ(find<QWidget>("cmCardPart")->width(), GetParam().card);
    // The card starts where the side page ends, so the side page lies to its left.
    EXPECT_EQ(find<QWidget>("cmCardPart")->x(), GetParam().side);
    // The width of the side part is checked only where it is shown.
    if (GetParam().side > 0) {
        EXPECT_EQ(find<QWidget>("cmSidePart")->width(), GetParam().side);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Widths, SidePageWidths, ::testing::Values(
    SplitCase{.width = 300, .card = 300, .side = 0},
    SplitCase{.width = 600, .card = 300, .side = 300},
    SplitCase{.width = 680, .card = 280, .side = 400},
    SplitCase{.width = 700, .card = 300, .side = 400}),
    [](const auto& info) { return std::to_string(info.param.width); });
// clang-format on

TEST_F(DesktopServerPage, TheCardAndTheSidePageAreGuardedUnlessRemoteModificationIsAllowed) {
    // clang-format off
    struct Row { const char* option; bool guarded; };
    const Row rows[] = {{"", true}, {"N", true}, {"Y", false}};
    // clang-format on
    for (const Row& row : rows) {
        // Each row starts with a new page, so the guards are built under that row's option. In the
        // first round there may be no page yet, and deleting a null pointer does nothing.
        SCOPED_TRACE(row.option);
        delete page;
        page = nullptr;
        script.localOptions["allow-remote-cm-modification"] = row.option;
        listClients({record({.id = 1, .authorized = true})});
        // The parts keep their object names with or without the guard, and only the widget's type
        // tells the two apart. The cast gives null for a plain widget.
        auto* side = dynamic_cast<widgets::RemoteBlock*>(find<QWidget>("cmSidePart"));
        auto* card = dynamic_cast<widgets::RemoteBlock*>(find<QWidget>("cmCardPart"));
        EXPECT_EQ(side != nullptr, row.guarded);
        EXPECT_EQ(card != nullptr, row.guarded);
        // Without the guard both pointers are null, so the checks below, which use them, must be
        // skipped.
        if (!row.guarded) continue;
        // The flags are set by hand here, in place of remote input. The card and the side page
        // have a flag each.
        manager().panelInputBlocked()->set(true);
        manager().sidePageInputBlocked()->set(true);
        settle();
        EXPECT_FALSE(find<QWidget>("cmCards")->isEnabled()) << "a blocked card takes no input";
        EXPECT_FALSE(card->findChild<QWidget*>("remoteBlockMask")) << "the card is blocked without a mask";
        // Unlike the card, the side page has a mask over it while it is blocked.
        ASSERT_NE(side->findChild<QWidget*>("remoteBlockMask"), nullptr);
        EXPECT_FALSE(side->findChild<QWidget*>("remoteBlockMask")->isHidden());
        // Blocking has to be reversible: once the flags are cleared, the card accepts input again.
        manager().panelInputBlocked()->set(false);
        manager().sidePageInputBlocked()->set(false);
        settle();
        EXPECT_TRUE(find<QWidget>("cmCards")->isEnabled());
    }
}

TEST_F(DesktopServerPage, TheCardNeverKeepsTheKeyboardFocus) {
    listClients({record({.id = 1, .authorized = true})});
    // A control for the test: if this field could not take the focus either, the final check would
    // pass for the wrong reason.
    auto* outside = new QLineEdit(&root);
    outside->show();
    root.activateWindow();
    // A widget has the focus only while its window is the active one, so the window is activated
    // before the focus is asked for.
    QApplication::setActiveWindow(&root);
    outside->setFocus();
    settle();
    ASSERT_TRUE(outside->hasFocus()) << "a field outside the card takes the focus";
    // The field is put inside the card only now, and asks for the focus just as the outer one did.
    // By the time events have settled the card must have given it up.
    auto* field = new QLineEdit(find<QWidget>("cmCard:1"));
    field->show();
    field->setFocus();
    settle();
    EXPECT_FALSE(field->hasFocus());
}

TEST_F(DesktopServerPage, ATabShowsItsClientsUnreadCount) {
    listClients({record({.id = 1, .authorized = true})});
    auto* badge = find<QWidget>("cmTab:1")->findChild<QLabel*>("unreadCount");
    ASSERT_NE(badge, nullptr);
    // isVisibleTo asks whether the badge would show if the root did, so the result does not depend
    // on the root window itself.
    EXPECT_FALSE(badge->isVisibleTo(&root));
    // The badge follows the value as it changes; the tab is neither rebuilt nor selected for it.
    server().clientById(1)->unreadChatMessageCount.set(3);
    settle();
    EXPECT_TRUE(badge->isVisibleTo(&root));
    EXPECT_EQ(badge->text(), "3");
}

TEST_F(DesktopServerPage, TheSidePageFollowsTheWidthAndTheSelectedClient) {
    listClients({record({.id = 1, .authorized = true, .isFileTransfer = true}),
                 record({.id = 2, .peerId = "556", .authorized = true})});
    server().jumpTo(1);
    advance(200);
    // At the starting width the card takes up all 300 pixels, so even a selected file client shows
    // no side page.
    EXPECT_FALSE(shown("cmSidePart"));
    EXPECT_EQ(find<QWidget>("cmCardPart")->width(), 300);
    // Widening alone brings the side page in, with no new selection: 400 for the side and 680 -
    // 400 = 280 for the card.
    resizeWindow(680);
    ASSERT_TRUE(shown("cmSidePart"));
    EXPECT_EQ(find<QWidget>("cmSidePart")->width(), 400);
    EXPECT_EQ(find<QWidget>("cmCardPart")->width(), 280);
    EXPECT_TRUE(shown("cmFileTransferLogPage"));
    EXPECT_FALSE(shown("cmChatSidePage"));
    // The width stays the same, so only the selection can change the page: the log for the file
    // client, the chat for the other.
    server().jumpTo(2);
    advance(200);
    EXPECT_TRUE(shown("cmChatSidePage"));
    EXPECT_FALSE(shown("cmFileTransferLogPage"));
    // The chat side page is the chat panel of the global chat model.
    EXPECT_NE(find<QWidget>("cmChatSidePage")->findChild<QWidget*>("chatPage"), nullptr);
}

TEST_F(DesktopServerPage, PointerActivityOverTheTabsCancelsAPendingMinimise) {
    listClients({record({.id = 1})});
    // Approving the waiting client starts the timer that minimises the window. The assertion below
    // makes sure it is running, or its cancelling would prove nothing.
    server().addConnection(
        QJsonObject{{"client", QString::fromStdString(record({.id = 1, .authorized = true}).dump())}});
    settle();
    ASSERT_TRUE(server().minimiseTimerPending());
    // There is no settling after the press: the timer has to be cancelled while the press itself
    // is handled.
    QTest::mousePress(find<QWidget>("cmCard:1"), Qt::LeftButton);
    EXPECT_FALSE(server().minimiseTimerPending());
    EXPECT_TRUE(logged("CM hidden timer has been canceled"));
}

// The window as the user sees it, in both themes.
class DesktopServerPagePictures : public DesktopServerPage, public ::testing::WithParamInterface<theme::Brightness> {
  protected:
    // Only dark has to be set, as the window is expected to start out light. The tests call this
    // before listing clients, so the widgets are built in the right theme.
    void theme() {
        if (GetParam() == theme::Brightness::dark)
            common::ShellWindow::of(*instance).context().brightness.set(theme::Brightness::dark);
    }
    // A coarse check that needs no reference picture: more than 20 colours rule out a blank
    // window, and the mean lightness must lie on the theme's side of 128, the middle of the scale.
    void check(const QString& file) {
        const bool dark = GetParam() == theme::Brightness::dark;
        const QImage shown = quillmar::testing::saveScreenshot(&root, file + (dark ? "-dark.png" : "-light.png"));
        EXPECT_GT(quillmar::testing::distinctColours(shown), 20);
        const double light = quillmar::testing::meanLightness(shown, shown.rect());
        EXPECT_TRUE(dark ? light < 128 : light > 128) << light;
    }
};

TEST_P(DesktopServerPagePictures, AWaitingClient) {
    theme();
    // The elevation state is set before the client is listed, so that its card is built with it.
    script.canElevate = true;
    server().setShowElevation(true);
    listClients({record({.id = 1, .peerId = "123456789", .name = "Ann Example"})});
    check(QStringLiteral("cm-waiting-client"));
}

TEST_P(DesktopServerPagePictures, TheTransferLogOfAFileClient) {
    theme();
    listClients(
        {record({.id = 1, .peerId = "123456789", .name = "Ann Example", .authorized = true, .isFileTransfer = true})});
    resizeWindow(700);
    // One transfer is under way, with 3145728 of 10485760 bytes or 30 percent, and one is done.
    // They go opposite ways, so the picture shows both directions. Their connId has to be that of
    // the listed client.
    const char* transfers[] = {
        R"({"connId":1,"id":1,"path":"/home/ann/video.mp4","isRemote":true,"totalSize":10485760,"finishedSize":3145728,"transferred":3145728})",
        R"({"connId":1,"id":2,"path":"/home/ann/notes.txt","isRemote":false,"totalSize":2048,"finishedSize":2048,"done":true})",
    };
    for (const char* transfer : transfers)
        ffi->cmFileModel->onFileTransferLog(QJsonObject{{"transfer", QString::fromLatin1(transfer)}});
    // Removals and new folders come under keys of their own. As with transfers, the value is JSON
    // held in a string and not a nested object.
    ffi->cmFileModel->onFileTransferLog(QJsonObject{{"remove", R"({"connId":1,"id":3,"path":"/home/ann/old"})"}});
    ffi->cmFileModel->onFileTransferLog(QJsonObject{{"create_dir", R"({"connId":1,"id":4,"path":"/home/ann/new"})"}});
    advance(200);
    ASSERT_TRUE(shown("cmFileTransferLogPage"));
    check(QStringLiteral("cm-file-transfer-log"));
}

TEST_P(DesktopServerPagePictures, TheChatWithAClient) {
    theme();
    listClients({record({.id = 1, .peerId = "123456789", .name = "Ann Example", .authorized = true})});
    // The peer's message is received in full before the answer is typed, which fixes the order of
    // the two rows.
    quillmar::testing::runTask(ffi->chatModel->receive(1, QStringLiteral("Could you look at the printer settings?")));
    auto* input = find<QPlainTextEdit>("chatInput");
    input->setPlainText(QStringLiteral("Sure, one moment."));
    QTest::mouseClick(find<QAbstractButton>("chatSendButton"), Qt::LeftButton);
    resizeWindow(700);
    advance(200);
    ASSERT_TRUE(shown("cmChatSidePage"));
    // One message received and one sent. A click that did not send would leave a single message.
    EXPECT_EQ(ffi->chatModel->currentConversation()->messageList.size(), 2);
    check(QStringLiteral("cm-chat-side-page"));
}

// Each picture is taken once in either theme, and the file name's ending keeps the two apart.
INSTANTIATE_TEST_SUITE_P(Themes, DesktopServerPagePictures,
                         ::testing::Values(theme::Brightness::light, theme::Brightness::dark));

}  // namespace
