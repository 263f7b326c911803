// A session page's floating chat window: opened and closed from the toolbar's chat menu on the
// peer's conversation, brought up by a message of the peer, and holding the chat panel of the
// session's chat model, whose input sends to that session.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QListView>

#include <string>

#include "tests/ui/desktop/session_pages_support.h"
#include "tests/ui/support/screenshots.h"
#include "tests/ui/widgets/remote_toolbar_test_support.h"
#include "ui/common/shell_window.h"
#include "ui/common/widgets/chat_page.h"
#include "ui/desktop/pages/remote_page.h"
#include "ui/desktop/widgets/remote_toolbar_state.h"
#include "ui/desktop/widgets/toolbar_menus/chat_menus.h"
#include "ui/models/chat_model.h"
#include "ui/models/ffi.h"

namespace {

using namespace quillmar;
using desktop::RemotePage;
using desktop::SessionPageBase;
using quillmar::testing::SessionPageTest;

// The tests start from running(), then open the window by the menu or by an incoming message, and
// look for it below the root.
class SessionChatWindow : public SessionPageTest {
  protected:
    // The order matters: the page reaches its running phase only with the peer info and a first
    // frame. The toolbar is then shown explicitly, so that its chat button can be clicked.
    RemotePage* running() {
        auto* page = openPage<RemotePage>("456");
        peerInfoArrives();
        frameArrives(qRgb(40, 120, 60));
        EXPECT_EQ(page->phase(), SessionPageBase::Phase::running);
        page->barState().show.set(true);
        settle();
        return page;
    }
    // Goes through the real menu: the first click opens it, and the entry exists only once events
    // have settled. A failed assertion leaves this helper only, not the calling test.
    void textChat(SessionPageBase& page) {
        auto* button = page.findChild<QAbstractButton*>(QStringLiteral("toolbarChatMenu"));
        ASSERT_NE(button, nullptr);
        button->click();
        settle();
        QAbstractButton* entry = quillmar::testing::shownEntry(root, "Text chat");
        ASSERT_NE(entry, nullptr) << quillmar::testing::shownMenuLabels(root).join(" | ").toStdString();
        entry->click();
        settle();
    }
    // The floating chat window shown over the page, if any.
    QWidget* chatWindow() {
        settle();
        // A closed window may still exist as a hidden widget, so only a visible one counts. Null
        // therefore means closed.
        for (QWidget* w : root.findChildren<QWidget*>(QStringLiteral("draggableChatWindow")))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // The page is found by name and the cast does not check its type. A missing page stays null,
    // which the callers can test for.
    static widgets::ChatPage* chatPageOf(QWidget* window) {
        return static_cast<widgets::ChatPage*>(window->findChild<QWidget*>(QStringLiteral("chatPage")));
    }
    // Reads the texts from the row model and not from painted widgets, so the rows need not be
    // scrolled into view.
    static QStringList rowTexts(widgets::ChatPage* page) {
        QStringList out;
        for (int row = 0; row < page->rows()->rowCount(); ++row)
            out << page->rows()->index(row).data(Qt::DisplayRole).toString();
        return out;
    }
};

TEST_F(SessionChatWindow, TextChatTwiceOpensThenClosesTheWindowOnThePeersConversation) {
    RemotePage* page = running();
    model::ChatModel& chat = *page->ffi().chatModel;
    // The chat is moved to another conversation first, so that opening the window has to bring it
    // back to this session's peer.
    chat.changeCurrentKey({.peerId = "999", .connId = 3});
    textChat(*page);
    QWidget* window = chatWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(chat.shownKey.peerId, "456");
    EXPECT_EQ(chat.shownKey.connId, model::ChatModel::clientModeID());
    ASSERT_NE(chatPageOf(window), nullptr);
    // Opened below the Chat button, as no place was stored yet.
    auto* button = page->findChild<QWidget*>(QStringLiteral("toolbarChatMenu"));
    // Both points are mapped to the root. The window's top left corner lies on the button's left
    // edge, kChatWindowDrop pixels below its top.
    EXPECT_EQ(window->mapTo(&root, QPoint(0, 0)), button->mapTo(&root, QPoint(0, remote_toolbar::kChatWindowDrop)));

    textChat(*page);
    EXPECT_EQ(chatWindow(), nullptr);
    EXPECT_TRUE(chat.isChatOverlayHidden());
    // Closing only hides the window; the conversation stays selected.
    EXPECT_EQ(chat.shownKey.peerId, "456");
}

TEST_F(SessionChatWindow, APeersMessageOpensTheWindowAndItsInputSendsToTheSession) {
    RemotePage* page = running();
    // No menu is used here: the message alone has to bring up the window.
    event(R"({"name":"chat_client_mode","text":"hello from the peer"})");
    QWidget* window = chatWindow();
    ASSERT_NE(window, nullptr);
    widgets::ChatPage* chatPage = chatPageOf(window);
    ASSERT_NE(chatPage, nullptr);
    EXPECT_EQ(rowTexts(chatPage), QStringList{"hello from the peer"});

    chatPage->input()->setPlainText("hi back");
    // The key goes straight to the input, so the test does not depend on the keyboard focus.
    // sendEvent does not take ownership, which lets the event live on the stack.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, 36, 0, 0);
    QApplication::sendEvent(chatPage->input(), &enter);
    settle();
    // Counted for this page's session id, so a message sent to some other session would not
    // satisfy the check.
    EXPECT_EQ(countFor("session_send_chat", page->ffi().sessionId), 1);
    EXPECT_EQ(script.callsOf("session_send_chat").back().args.back(), "hi back");
    // The sent text joins the same list after the peer's message, and the input is emptied for the
    // next one.
    EXPECT_EQ(rowTexts(chatPage), (QStringList{"hello from the peer", "hi back"}));
    EXPECT_TRUE(chatPage->input()->toPlainText().isEmpty());
}

class ChatWindowPictures : public SessionChatWindow, public ::testing::WithParamInterface<bool> {};

TEST_P(ChatWindowPictures, AFewMessagesOfBothSides) {
    const bool dark = GetParam();
    // The theme is set before the page opens, so the window is built in it.
    if (dark) common::ShellWindow::of(*instance).context().brightness.set(theme::Brightness::dark);
    running();
    event(R"({"name":"chat_client_mode","text":"Hello! Can you see my screen?"})");
    QWidget* window = chatWindow();
    ASSERT_NE(window, nullptr);
    widgets::ChatPage* chatPage = chatPageOf(window);
    chatPage->input()->setPlainText("Yes, all of it. Open the report, please.");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, 36, 0, 0);
    QApplication::sendEvent(chatPage->input(), &enter);
    event(R"({"name":"chat_client_mode","text":"Done <b>now</b>"})");
    // This text is not sent, so that the picture also shows a filled input.
    chatPage->input()->setPlainText("Thanks");
    settle();
    const QImage image =
        quillmar::testing::saveScreenshot(window, dark ? "chat-window-dark.png" : "chat-window-light.png");
    EXPECT_GT(quillmar::testing::distinctColours(image), 16);
    // Only a strip across the window is measured, from 40 to 80 pixels below its top. The limits
    // of 100 and 150 leave a gap, so a middling grey fails in both themes.
    const double body = quillmar::testing::meanLightness(image, QRect(0, 40, image.width(), 40));
    if (dark)
        EXPECT_LT(body, 100);
    else
        EXPECT_GT(body, 150);
}

INSTANTIATE_TEST_SUITE_P(SessionChatWindow, ChatWindowPictures, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Dark" : "Light"); });

}  // namespace
