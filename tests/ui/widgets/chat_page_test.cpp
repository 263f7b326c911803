// The chat panel: the shown conversation's bubbles, its rows as messages arrive, the input's Enter
// and Shift keys, the send button, and the connection manager's read-only panel.

#include "ui/common/widgets/chat_page.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>

#include <optional>
#include <ostream>
#include <string>

#include "tests/ui/models/support/cm_session.h"
#include "tests/ui/support/session_window_fixture.h"
#include "tests/ui/widgets/toolbar_test_support.h"
#include "ui/models/server_model.h"
#include "ui/utils/instance_registry.h"

namespace quillmar::testing {
namespace {

// X11 keycodes of the keys the chat input looks at.
constexpr quint32 kLeftShiftScan = 50;
// Both Shift keys arrive as Qt::Key_Shift, so the scan code is the only thing that tells left from
// right.
constexpr quint32 kRightShiftScan = 62;
constexpr quint32 kReturnScan = 36;

// A fixed moment with a one-digit hour, so the expected "9:05" also checks that the hour gets no
// leading zero.
const QDateTime kMorning(QDate(2026, 3, 5), QTime(9, 5));

class ChatPage : public SessionWindowTest {
  public:
    // The root is slightly larger than the 300 by 400 page placed in it, and it is shown first
    // because a child of a hidden window never counts as visible.
    ChatPage() {
        root.resize(320, 420);
        root.show();
    }
    // The page refers to the instance and the chat model, so it goes before the base class tears
    // those down. Deleting it also removes it from the root's children, and without a page the
    // delete does nothing.
    ~ChatPage() override {
        delete page;
        settle();
    }

    model::ChatModel& chat() { return *ffi->chatModel; }
    // Call this once per test: the field keeps only the latest page, and that is the one the
    // destructor deletes. Without a type the page is not marked as the connection manager's.
    widgets::ChatPage* makePage(std::optional<widgets::ChatPageType> type = std::nullopt) {
        page = new widgets::ChatPage(*instance, chat(), type, &root);
        page->setGeometry(0, 0, 300, 400);
        page->show();
        settle();
        return page;
    }
    void showPeersConversation() { chat().changeCurrentKey({.peerId = peerId, .connId = model::kClientModeId}); }
    // A message of `senderId` stored in the shown conversation, as a received one is.
    void add(const QString& text, const QString& senderId, QDateTime at = kMorning) {
        // The message goes to whatever conversation is shown at this moment, so the conversation
        // has to be chosen before add() is called.
        chat().insertMessage(chat().shownKey, {.text = text, .user = {.id = senderId, .name = "x"}, .createdAt = at});
        chat().notifyListeners();
        settle();
    }
    void key(QEvent::Type type, int code, Qt::KeyboardModifiers modifiers, quint32 scanCode) {
        // This constructor carries the native scan code, which the shorter ones leave out; the
        // native key and modifiers stay zero.
        QKeyEvent event(type, code, modifiers, scanCode, 0, 0);
        QApplication::sendEvent(page->input(), &event);
        settle();
    }
    void type(const QString& text) {
        page->input()->setPlainText(text);
        // setPlainText leaves the cursor at the start. Without this move a new line from Enter
        // would land before the text, giving "\nhi" where the cases expect "hi\n".
        page->input()->moveCursor(QTextCursor::End);
        settle();
    }
    // Reads the rows from the list's model, so it also covers messages scrolled out of sight.
    QStringList rowTexts() const {
        QStringList out;
        for (int row = 0; row < page->rows()->rowCount(); ++row)
            out << page->rows()->index(row).data(Qt::DisplayRole).toString();
        return out;
    }
    QStringList sentTexts() const { return sessionCallsOf(script, "session_send_chat"); }

    widgets::ChatPage* page = nullptr;
};

// The columns of one row's bubble in the painted list: where the pixels of `colour` begin and
// end; none without any.
struct Span {
    // Both ends are inclusive, so the width is right - left + 1; -1 stands for a colour that was
    // not found.
    int left = -1;
    int right = -1;
    bool empty() const { return left < 0; }
};

// Only exact matches count, so smoothed edges and the text's own pixels are passed over. The image
// must be opaque and the row must lie inside it.
Span colourSpan(const QImage& image, const QRect& row, QRgb colour) {
    Span span;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= row.right(); ++x)
            if (image.pixel(x, y) == colour) {
                // The two ends are tracked over all lines of the row, so the result is the widest
                // extent of the bubble and not that of one pixel line.
                if (span.left < 0 || x < span.left) span.left = x;
                span.right = std::max(span.right, x);
            }
    return span;
}

struct BubbleCase {
    const char* name{};
    // The sender ID; "me" stands for the model's own.
    QString sender{};
    bool own = false;
};

void PrintTo(const BubbleCase& c, std::ostream* os) { *os << c.name; }

class Bubbles : public ChatPage, public ::testing::WithParamInterface<BubbleCase> {};

TEST_P(Bubbles, OwnMessagesAreAccentAtTheEndThePeersBlueGreyAtTheStart) {
    const BubbleCase& c = GetParam();
    makePage();
    showPeersConversation();
    // The model's own ID is known only at run time, so the table writes "me" and the ID is put in
    // here.
    add("hello there", c.sender == "me" ? chat().me.id : c.sender);
    ASSERT_EQ(page->rows()->rowCount(), 1);
    QListView* list = page->messageList();
    // The viewport is grabbed rather than the list because visualRect is in viewport coordinates.
    // RGB32 makes every pixel opaque, as the exact comparison in colourSpan needs.
    const QImage image = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect row = list->visualRect(page->rows()->index(0));
    const Span accent = colourSpan(image, row, widgets::kChatAccent);
    const Span blueGrey = colourSpan(image, row, widgets::kChatPeerBubble);
    const int width = list->viewport()->width();
    if (c.own) {
        // Without a bubble both ends would be -1, and the positions below would mean nothing.
        ASSERT_FALSE(accent.empty());
        EXPECT_TRUE(blueGrey.empty());
        // In a viewport 300 pixels wide the bubble must begin beyond column 100 and reach at least
        // column 286.
        EXPECT_GT(accent.left, width / 3);
        EXPECT_GE(accent.right, width - 14);
    } else {
        ASSERT_FALSE(blueGrey.empty());
        EXPECT_TRUE(accent.empty());
        // The mirror image: with 300 pixels the peer's bubble starts by column 14 and ends before
        // column 200.
        EXPECT_LE(blueGrey.left, 14);
        EXPECT_LT(blueGrey.right, width * 2 / 3);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(ChatPage, Bubbles, ::testing::Values(
    BubbleCase{.name = "MyOwnId", .sender = "me", .own = true},
    BubbleCase{.name = "BlankId", .sender = "  ", .own = true},
    BubbleCase{.name = "EmptyId", .sender = "", .own = true},
    BubbleCase{.name = "ThePeer", .sender = "123", .own = false},
    BubbleCase{.name = "AnotherId", .sender = "some-other-uuid", .own = false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(ChatPage, ABubbleIsAtMostSeventyPercentOfTheWidth) {
    makePage();
    showPeersConversation();
    // One word without a space, which can only keep to the limit by breaking inside the word.
    add(QString(400, QLatin1Char('w')), "123");
    QListView* list = page->messageList();
    const QImage image = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const Span bubble = colourSpan(image, list->visualRect(page->rows()->index(0)), widgets::kChatPeerBubble);
    ASSERT_FALSE(bubble.empty());
    EXPECT_LE(bubble.right - bubble.left + 1, list->viewport()->width() * 0.7);
    // More than three text lines high, so the text was wrapped and not cut off at the bubble's
    // edge.
    EXPECT_GT(list->visualRect(page->rows()->index(0)).height(), 3 * page->fontMetrics().height());
}

TEST_F(ChatPage, TextsShowAsPlainText) {
    makePage();
    showPeersConversation();
    // Its narrow bubble is the measure for the one with markup.
    add("x", "123");
    add("<b>x</b>", "123");
    QListView* list = page->messageList();
    const QImage image = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const Span plain = colourSpan(image, list->visualRect(page->rows()->index(0)), widgets::kChatPeerBubble);
    const Span markup = colourSpan(image, list->visualRect(page->rows()->index(1)), widgets::kChatPeerBubble);
    // Markup read as markup would show a bubble as narrow as the one of "x".
    EXPECT_GT(markup.right - markup.left, plain.right - plain.left + 20);
    EXPECT_EQ(rowTexts(), (QStringList{"x", "<b>x</b>"}));
}

TEST_F(ChatPage, RowsRunOldestFirstWithTheTimeAndADayLineForEachNewDay) {
    makePage();
    showPeersConversation();
    add("first", "123", kMorning);
    // An hour later is 10:05 on the same date, so this row needs no day line; the next one falls
    // on 6 March and gets one.
    add("second", "", kMorning.addSecs(3600));
    add("next day", "123", kMorning.addDays(1));
    EXPECT_EQ(rowTexts(), (QStringList{"first", "second", "next day"}));
    QStringList days;
    for (int row = 0; row < 3; ++row)
        days << page->rows()->index(row).data(widgets::ChatMessageListModel::daySeparatorRole).toString();
    EXPECT_EQ(days, (QStringList{"2026-03-05", "", "2026-03-06"}));
    EXPECT_EQ(page->rows()->index(0).data(widgets::ChatMessageListModel::timeRole).toString(), "9:05");
    // Both rows hold one short line of text, so the extra height shows that the day line takes up
    // room in the list and is not just data.
    EXPECT_GT(page->messageList()->visualRect(page->rows()->index(2)).height(),
              page->messageList()->visualRect(page->rows()->index(1)).height());
}

TEST_F(ChatPage, AReceivedMessageAppendsOneRowAndScrollsToIt) {
    start();
    makePage();
    showPeersConversation();
    // Enough rows to overflow the 400 pixel page, so that following the newest message needs real
    // scrolling.
    for (int i = 0; i < 40; ++i) add(QString("message %1").arg(i), "123");
    // The spies start after the 40 messages and count only what the next event causes.
    QSignalSpy inserted(page->rows(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(page->rows(), &QAbstractItemModel::modelReset);
    // This message takes the path of a received event instead of add(), which writes to the model
    // directly.
    event(R"({"name":"chat_client_mode","text":"one more"})");
    settle();
    EXPECT_EQ(inserted.size(), 1);
    // A reset would show the same texts, but it would drop the selection and rebuild all rows for
    // one new message.
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(rowTexts().last(), "one more");
    QScrollBar* bar = page->messageList()->verticalScrollBar();
    // With nothing to scroll, value and maximum would both be 0 and the next check would pass
    // without proving anything.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    chat().changeCurrentKey({.peerId = "other", .connId = 4});
    // Changing the conversation replaces the rows as a whole, so here exactly one reset is
    // expected.
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(page->rows()->rowCount(), 0);
}

TEST_F(ChatPage, SelectedMessagesCopyAsTheirTextsOldestFirst) {
    makePage();
    showPeersConversation();
    add("first", "123");
    add("second", "");
    add("third", "123");
    widgets::ChatMessageList* list = page->messageList();
    const QRect second = list->visualRect(page->rows()->index(1));
    QMouseEvent press(QEvent::MouseButtonPress, second.center(), list->viewport()->mapToGlobal(second.center()),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Item views take mouse events through their viewport, and the positions are in its
    // coordinates.
    QApplication::sendEvent(list->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, second.center(), list->viewport()->mapToGlobal(second.center()),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &release);
    settle();
    EXPECT_EQ(list->selectedText(), "second");

    // The rows are selected last one first, so the copied "first\nthird" shows that the order
    // comes from the rows and not from the selection. ClearAndSelect drops "second", which the
    // click had chosen.
    list->selectionModel()->select(page->rows()->index(2), QItemSelectionModel::ClearAndSelect);
    list->selectionModel()->select(page->rows()->index(0), QItemSelectionModel::Select);
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(list, &copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "first\nthird");

    // Emptied so that the text found after the action cannot be left over from Ctrl+C.
    QGuiApplication::clipboard()->clear();
    auto* action = list->findChild<QAction*>("chatCopy");
    ASSERT_NE(action, nullptr);
    // Being a child object does not make an action usable; it has to be among the widget's actions
    // for its shortcut and for menus built from them.
    EXPECT_TRUE(list->actions().contains(action));
    action->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "first\nthird");
}

TEST_F(ChatPage, AKeyWithoutAConversationShowsNoRowsAndTheInputBar) {
    makePage();
    // The key is assigned directly rather than through changeCurrentKey, so the listeners have to
    // be told by hand.
    chat().shownKey = {.peerId = "nobody", .connId = 3};
    chat().notifyListeners();
    settle();
    EXPECT_EQ(page->rows()->rowCount(), 0);
    EXPECT_TRUE(page->findChild<QWidget*>("chatInputBar")->isVisible());
}

struct KeyCase {
    const char* name{};
    QString typed{};
    // A Shift key pressed before Enter, by its scan code.
    std::optional<quint32> shiftPressed{};
    // Enter arrives with the Shift modifier.
    bool shiftModifier = false;
    QStringList sent{};
    // Cases that leave this out expect an emptied input. That includes Blanks, which sends nothing
    // and still loses what was typed.
    QString inputAfter{};
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class EnterKey : public ChatPage, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(EnterKey, SendsOrStartsANewLineByTheShiftKeyHeld) {
    const KeyCase& c = GetParam();
    makePage();
    showPeersConversation();
    type(c.typed);
    // Only this event tells which Shift is down. Enter itself carries just the modifier, the same
    // for both sides, so the input has to remember the key.
    if (c.shiftPressed) key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, *c.shiftPressed);
    key(QEvent::KeyPress, Qt::Key_Return, c.shiftModifier ? Qt::ShiftModifier : Qt::NoModifier, kReturnScan);
    EXPECT_EQ(sentTexts(), c.sent);
    EXPECT_EQ(page->input()->toPlainText(), c.inputAfter);
    // A sent text must also appear as a row, and one that was not sent must not.
    EXPECT_EQ(rowTexts(), c.sent);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(ChatPage, EnterKey, ::testing::Values(
    KeyCase{.name = "EnterAlone", .typed = "hi", .sent = {"hi"}},
    KeyCase{.name = "RightShift", .typed = "hi", .shiftPressed = kRightShiftScan, .shiftModifier = true,
            .sent = {"hi"}},
    KeyCase{.name = "LeftShift", .typed = "hi", .shiftPressed = kLeftShiftScan, .shiftModifier = true,
            .inputAfter = "hi\n"},
    KeyCase{.name = "ShiftPressedElsewhere", .typed = "hi", .shiftModifier = true, .inputAfter = "hi\n"},
    KeyCase{.name = "Blanks", .typed = "  \n ", .sent = {}},
    KeyCase{.name = "EmptyInput", .typed = "", .sent = {}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(ChatPage, ReleasingTheLeftShiftLetsTheRightOneSend) {
    makePage();
    showPeersConversation();
    type("hi");
    key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, kLeftShiftScan);
    // If this release were missed, the left Shift would still count as held, and the Enter below
    // would start a new line although only the right one is down.
    key(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, kLeftShiftScan);
    key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, kRightShiftScan);
    key(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier, kReturnScan);
    EXPECT_EQ(sentTexts(), QStringList{"hi"});
}

TEST_F(ChatPage, TheInputGrowsWithItsLinesUpToFive) {
    makePage();
    // Replaces the whole text with the given number of short lines and returns the height the
    // input settles at.
    const auto heightFor = [&](int lines) {
        QStringList text;
        for (int i = 0; i < lines; ++i) text << QString("line %1").arg(i);
        type(text.join('\n'));
        return page->input()->height();
    };
    const int one = heightFor(1);
    const int line = page->input()->fontMetrics().lineSpacing();
    // The first line is already part of the base height, so three lines add two line spacings and
    // five add four.
    EXPECT_EQ(heightFor(3), one + 2 * line);
    EXPECT_EQ(heightFor(5), one + 4 * line);
    // Eight lines stay at the height of five.
    EXPECT_EQ(heightFor(8), one + 4 * line);
    // The input has to shrink again as well, not only grow.
    EXPECT_EQ(heightFor(1), one);
}

TEST_F(ChatPage, TheSendButtonSendsTheTrimmedTextAndEmptiesTheInput) {
    makePage();
    showPeersConversation();
    auto* send = page->findChild<QToolButton*>("chatSendButton");
    ASSERT_NE(send, nullptr);
    // Blanks alone must not be sent, by the button any more than by Enter.
    type("   ");
    send->click();
    settle();
    EXPECT_EQ(sentTexts(), QStringList{});
    type("  hello ");
    send->click();
    settle();
    // The text is trimmed before it is sent and stored, so the call and the row agree on "hello".
    EXPECT_EQ(sentTexts(), QStringList{"hello"});
    EXPECT_EQ(rowTexts(), QStringList{"hello"});
    EXPECT_EQ(page->input()->toPlainText(), "");
    // The model keeps the draft as well; if it stayed there, the next page made for it would show
    // a text already sent.
    EXPECT_EQ(chat().inputText, "");
}

TEST_F(ChatPage, TheInputTextAndTheFocusRequestsAreTheModels) {
    showPeersConversation();
    // Set before the page exists, so the page has to take the draft over while it is being built.
    chat().inputText = "draft";
    makePage();
    EXPECT_EQ(page->input()->toPlainText(), "draft");
    type("draft 2");
    EXPECT_EQ(chat().inputText, "draft 2");
    // Takes the focus away first, so that regaining it can only come from the request.
    page->input()->clearFocus();
    chat().requestChatInputFocus();
    timers.advance(model::ChatModel::kInputFocusDelayMs - 1);
    settle();
    // focusWidget() names the focused child even when the window itself is not active, so the
    // check does not depend on the window system.
    EXPECT_NE(root.focusWidget(), page->input());
    timers.advance(1);
    settle();
    EXPECT_EQ(root.focusWidget(), page->input());
}

// Three things must come together for a read-only page: the connection manager's type, a listed
// client with the shown connection, and that client being disconnected. Each of the other cases
// lacks at least one.
struct ReadOnlyCase {
    const char* name{};
    std::optional<widgets::ChatPageType> type{};
    // The connection of the client the window lists, when it lists one; the shown conversation is
    // that of connection 7.
    std::optional<int> clientId{};
    bool clientDisconnected = false;
    bool inputBar = true;
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

class ReadOnly : public ChatPage, public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(ReadOnly, OnlyTheConnectionManagersChatOfADisconnectedClientHasNoInputBar) {
    const ReadOnlyCase& c = GetParam();
    // makePage hands over the instance, the chat model and the type but not the server model, so
    // the registry must hold the ffi before the page is built.
    instance->component<utils::InstanceRegistry>().put(model::kGlobalFfiTag, ffi);
    if (c.clientId) {
        const ClientSpec client{.id = *c.clientId, .authorized = true};
        ffi->serverModel->addConnection(QJsonObject{{"client", QString::fromStdString(clientRecord(client).dump())}});
        settle();
        if (c.clientDisconnected) {
            // The ID travels as a string here: connection 7 is sent as "7".
            ffi->serverModel->onClientRemove(QJsonObject{{"id", QString::number(*c.clientId)}, {"close", "false"}});
            settle();
        }
    }
    // Connection 7 matches the client in some cases only. With client 8 disconnected, the page
    // must keep its input bar.
    chat().shownKey = {.peerId = "555", .connId = 7};
    makePage(c.type);
    EXPECT_EQ(page->findChild<QWidget*>("chatInputBar")->isVisible(), c.inputBar);
    // What is shown and what the page reports about itself have to agree.
    EXPECT_EQ(page->readOnly(), !c.inputBar);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(ChatPage, ReadOnly, ::testing::Values(
    ReadOnlyCase{.name = "CmDisconnected", .type = widgets::ChatPageType::desktopCM, .clientId = 7,
                 .clientDisconnected = true, .inputBar = false},
    ReadOnlyCase{.name = "CmConnected", .type = widgets::ChatPageType::desktopCM, .clientId = 7},
    ReadOnlyCase{.name = "CmAnotherClientDisconnected", .type = widgets::ChatPageType::desktopCM, .clientId = 8,
                 .clientDisconnected = true},
    ReadOnlyCase{.name = "CmNoClient", .type = widgets::ChatPageType::desktopCM},
    ReadOnlyCase{.name = "SessionDisconnected", .clientId = 7, .clientDisconnected = true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(ChatPage, TheInputBarGoesWhenTheClientDisconnects) {
    instance->component<utils::InstanceRegistry>().put(model::kGlobalFfiTag, ffi);
    ClientSpec client{.id = 7, .authorized = true};
    ffi->serverModel->addConnection(QJsonObject{{"client", QString::fromStdString(clientRecord(client).dump())}});
    settle();
    chat().shownKey = {.peerId = "555", .connId = 7};
    makePage(widgets::ChatPageType::desktopCM);
    ASSERT_TRUE(page->findChild<QWidget*>("chatInputBar")->isVisible());
    // ReadOnly disconnects the client before the page is made; here the page is already open, so
    // it has to follow the server model's change and not just its state at the start.
    ffi->serverModel->onClientRemove(QJsonObject{{"id", "7"}, {"close", "false"}});
    settle();
    EXPECT_FALSE(page->findChild<QWidget*>("chatInputBar")->isVisible());
}

}  // namespace
}  // namespace quillmar::testing
