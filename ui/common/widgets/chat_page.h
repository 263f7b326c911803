#pragma once

// The chat panel: the messages of the conversation a chat model shows, oldest at the top, and
// the input bar below them. It shows in a session's floating chat window and as the side page of
// the connection manager.

#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QPlainTextEdit>
#include <QString>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

#include "ui/models/chat_model.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::common {
struct ShellContext;
}

namespace quillmar::widgets {

// Where a chat panel stands: the connection manager's side page, or (none) a session's floating
// chat window.
enum class ChatPageType { desktopCM };

// The bubbles' colours: this side's in the accent, the other side's blue-grey.
inline constexpr quint32 kChatAccent = 0xFF0071FF;
inline constexpr quint32 kChatPeerBubble = 0xFF607D8B;

// A message is this side's when its sender is `me` or has no ID (blank after trimming).
bool isOwnMessage(const model::ChatMessage& message, const model::ChatUser& me);

// Which Shift key a key event reports, told apart by the key's native scan code (the X11 keycode
// of this platform); none for a key that is no Shift key and for a Shift whose side is unknown.
enum class ShiftSide { left, right };
std::optional<ShiftSide> shiftSideOf(quint32 nativeScanCode);

// The shown conversation as rows, oldest first. One message more than before in the same
// conversation inserts one row at the end; any other change resets the rows.
class ChatMessageListModel : public QAbstractListModel {
  public:
    enum Role {
        ownRole = Qt::UserRole + 1,
        timeRole,
        // The day's text above a message that begins a new day (the first message included).
        daySeparatorRole,
    };

    ChatMessageListModel(const model::ChatModel& chat, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The message of row `row`.
    const model::ChatMessage* messageAt(int row) const;
    // Follows the chat model after it notified.
    void refresh();

  private:
    const model::ChatModel& m_chat;
    model::MessageKey m_key;
    int m_count = 0;
};

// Draws a row: the day separator when it has one, then the bubble (at most 70 % of the width) with
// the text and, below it in small type, the time, both white and plain text; a selected row has a
// tinted background.
class ChatBubbleDelegate : public QStyledItemDelegate {
  public:
    explicit ChatBubbleDelegate(QColor separatorColor, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    QColor m_separatorColor;
};

// The message list: messages are selected as rows (a click, with Shift or Ctrl for more), and
// Copy, by its key or the context menu, puts the selected texts on the clipboard, oldest first,
// one per line.
class ChatMessageList : public QListView {
  public:
    explicit ChatMessageList(const QString& copyLabel, QWidget* parent = nullptr);

    QString selectedText() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void copySelection();
};

// The chat input: a plain-text field of one to five lines. Enter goes to the chat model's key
// handling with the Shift keys held, each side followed by its scan code; a Shift whose press this
// field did not see counts as the left one (a new line, never an unwanted send).
class ChatInput : public QPlainTextEdit {
  public:
    ChatInput(model::ChatModel& chat, QWidget* parent = nullptr);

    // The field's height for its lines now, between one and five.
    void fitLines();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    model::ChatModel& m_chat;
    bool m_leftShift = false;
    bool m_rightShift = false;
};

// The panel. It rebuilds whenever the chat model notifies; the input's text and focus are the
// model's, so they survive the panel. With `type` desktopCM the panel of a client that has
// disconnected has no input bar.
class ChatPage : public QWidget {
  public:
    ChatPage(UiInstance& instance, model::ChatModel& chat, std::optional<ChatPageType> type, QWidget* parent = nullptr);

    bool readOnly() const;
    ChatMessageList* messageList() const { return m_list; }
    ChatInput* input() const { return m_input; }
    ChatMessageListModel* rows() const { return m_rows; }

  private:
    void rebuild();
    void sendTyped();

    UiInstance& m_instance;
    common::ShellContext& m_context;
    model::ChatModel& m_chat;
    std::optional<ChatPageType> m_type;
    ChatMessageList* m_list;
    ChatMessageListModel* m_rows;
    QWidget* m_inputBar;
    ChatInput* m_input;
};

}  // namespace quillmar::widgets
