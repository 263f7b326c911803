/*
 * Shows a chat model's current conversation as bubbles above an input field and passes what is
 * typed back to that model. The chat model is the shared state: its notification runs rebuild(),
 * which refreshes the rows, shows or hides the input bar and brings the field's text in line. The
 * row model hands texts and flags to the delegate, which uses one geometry function for measuring
 * and painting, so that a row's height fits its drawing. Typed text leaves through sendTyped() for
 * the button and through the chat model's key handling for Enter.
 */
#include "ui/common/widgets/chat_page.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStringList>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "platform/input/key_translator.h"
#include "ui/common/shell_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/icons.h"
#include "ui/models/client.h"
#include "ui/models/ffi.h"
#include "ui/models/server_model.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::widgets {

namespace {

constexpr int kRowPadX = 10;
constexpr int kRowPadY = 4;
constexpr int kBubblePadX = 10;
constexpr int kBubblePadY = 6;
constexpr int kTimeGap = 2;
constexpr double kBubbleShare = 0.7;
constexpr int kMaxInputLines = 5;
constexpr quint32 kHidLeftShift = platform::input::hidUsage(platform::input::kHidKeyboardPage, 0xE1);
constexpr quint32 kHidRightShift = platform::input::hidUsage(platform::input::kHidKeyboardPage, 0xE5);

// Three quarters of the base size, but not below 6 points: 10 gives 7.5, while 7 gives 6 instead
// of 5.25. A font sized in pixels reports -1 points and so ends at 6 too.
QFont timeFontOf(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(std::max(6.0, base.pointSizeF() * 0.75));
    return font;
}

QFont separatorFontOf(const QFont& base) { return timeFontOf(base); }

// Lays `text` out in lines at most `width` wide, breaking inside a word only when it does not fit;
// answers the size taken.
QSizeF layOut(QTextLayout& layout, qreal width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    qreal widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        // The natural width is what the line's text really takes, not the width offered to it;
        // this is what lets a short message have a narrow bubble.
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return {widest, height};
}

// The message text with its line breaks as the text layout reads them.
QString layoutText(const QString& text) {
    QString out = text;
    // QTextLayout breaks a line at U+2028 and not at a newline character. Only this copy is
    // changed, so the text taken from the display role for the clipboard keeps its newlines.
    out.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return out;
}

// Positions are relative to the row's own top left corner, with the separator's band included in
// the y values; paint() moves the painter there before it uses them. A separatorHeight of 0 means
// the row has no separator.
struct BubbleGeometry {
    QRectF bubble;
    QPointF textAt;
    QPointF timeAt;
    double separatorHeight = 0;
};

// The width to measure with: the viewport's when the option names an item view, since a size hint
// can be asked for before the row has its rectangle. The option's own rectangle is the fallback.
int viewportWidth(const QStyleOptionViewItem& option) {
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) return view->viewport()->width();
    return option.rect.width();
}

// Where a row's parts go in a row of `rowWidth` starting at the origin; `text` and `time` are laid
// out by this.
BubbleGeometry bubbleGeometry(const QStyleOptionViewItem& option, const QModelIndex& index, int rowWidth,
                              QTextLayout& text, QTextLayout& time) {
    BubbleGeometry g;
    if (!index.data(ChatMessageListModel::daySeparatorRole).toString().isEmpty())
        g.separatorHeight = QFontMetricsF(separatorFontOf(option.font)).height() + 2 * kRowPadY;
    // A row 400 wide allows a bubble of (400 - 20) * 0.7 = 266 and, less the padding, text lines
    // of 246. The lower bound of 21 keeps the text width at 1 or more when the view is very narrow
    // or not yet sized.
    const double maxBubble = std::max(2.0 * kBubblePadX + 1, (rowWidth - 2 * kRowPadX) * kBubbleShare);
    const double textWidth = maxBubble - 2 * kBubblePadX;
    const QSizeF textSize = layOut(text, textWidth);
    const QSizeF timeSize = layOut(time, textWidth);
    // The bubble shrinks to the wider of text and time, so a message of one letter still has room
    // for its time.
    const double contentWidth = std::max(textSize.width(), timeSize.width());
    const QSizeF bubbleSize(contentWidth + 2 * kBubblePadX,
                            textSize.height() + kTimeGap + timeSize.height() + 2 * kBubblePadY);
    const bool own = index.data(ChatMessageListModel::ownRole).toBool();
    // Own messages end at the right padding, others begin at the left one. With a row of 400 and a
    // content width of 100 the bubble is 120 wide, and an own one starts at 400 - 10 - 120 = 270.
    const double left = own ? rowWidth - kRowPadX - bubbleSize.width() : kRowPadX;
    g.bubble = QRectF(QPointF(left, g.separatorHeight + kRowPadY), bubbleSize);
    // Inside the bubble the column is aligned to its end for this side's messages.
    const double textX = own ? g.bubble.right() - kBubblePadX - textSize.width() : g.bubble.left() + kBubblePadX;
    const double timeX = own ? g.bubble.right() - kBubblePadX - timeSize.width() : g.bubble.left() + kBubblePadX;
    g.textAt = QPointF(textX, g.bubble.top() + kBubblePadY);
    g.timeAt = QPointF(timeX, g.textAt.y() + textSize.height() + kTimeGap);
    return g;
}

// Walks the outline clockwise from the top edge with a radius of its own for each corner. arcTo()
// takes the square around the full circle, hence the sides of twice the radius, and counts angles
// counter-clockwise, hence the sweeps of -90.
QPainterPath bubblePath(const QRectF& r, double topLeft, double topRight, double bottomLeft, double bottomRight) {
    QPainterPath path;
    path.moveTo(r.left() + topLeft, r.top());
    path.lineTo(r.right() - topRight, r.top());
    path.arcTo(QRectF(r.right() - 2 * topRight, r.top(), 2 * topRight, 2 * topRight), 90, -90);
    path.lineTo(r.right(), r.bottom() - bottomRight);
    path.arcTo(QRectF(r.right() - 2 * bottomRight, r.bottom() - 2 * bottomRight, 2 * bottomRight, 2 * bottomRight), 0,
               -90);
    path.lineTo(r.left() + bottomLeft, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bottomLeft, 2 * bottomLeft, 2 * bottomLeft), 270, -90);
    path.lineTo(r.left(), r.top() + topLeft);
    path.arcTo(QRectF(r.left(), r.top(), 2 * topLeft, 2 * topLeft), 180, -90);
    path.closeSubpath();
    return path;
}

QPixmap sendIcon(int size) { return iconPixmap(Icon::arrowForward, size, Qt::white); }

}  // namespace

bool isOwnMessage(const model::ChatMessage& message, const model::ChatUser& me) {
    // The trimmed copy serves the blank test alone; the comparison with `me` uses the ID as it
    // came, spaces included.
    const QString id = message.user.id.trimmed();
    return id.isEmpty() || message.user.id == me.id;
}

// Goes from the X11 keycode to the HID usage first, because the usage names the physical key
// whatever the keyboard layout makes of it.
std::optional<ShiftSide> shiftSideOf(quint32 nativeScanCode) {
    switch (platform::input::KeyTranslator::hidUsageFromX11Keycode(nativeScanCode)) {
        case kHidLeftShift:
            return ShiftSide::left;
        case kHidRightShift:
            return ShiftSide::right;
        default:
            return std::nullopt;
    }
}

ChatMessageListModel::ChatMessageListModel(const model::ChatModel& chat, QObject* parent)
    : QAbstractListModel(parent), m_chat(chat) {
    refresh();
}

// Answers the count last announced to the view, not the conversation's present length, because a
// view must hear of new rows through the begin and end calls in refresh(). A valid parent has no
// rows, as the list is flat.
int ChatMessageListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_count; }

const model::ChatMessage* ChatMessageListModel::messageAt(int row) const {
    const model::MessageBody* body = m_chat.currentConversation();
    // The last test covers a conversation that became shorter before refresh() ran; without it the
    // index below could lie past the end. With three messages row 0 reads index 2 and row 2 reads
    // index 0, a mapping that holds only while m_count equals the list's length.
    if (!body || row < 0 || row >= m_count || m_count > body->messageList.size()) return nullptr;
    // The conversation keeps its newest message first; the rows run oldest first.
    return &body->messageList.at(m_count - 1 - row);
}

QVariant ChatMessageListModel::data(const QModelIndex& index, int role) const {
    const model::ChatMessage* message = messageAt(index.row());
    if (!message) return {};
    switch (role) {
        case Qt::DisplayRole:
            return message->text;
        case ownRole:
            return isOwnMessage(*message, m_chat.me);
        case timeRole:
            return model::chatTimeText(message->createdAt);
        case daySeparatorRole: {
            const QDate day = message->createdAt.toLocalTime().date();
            // Row 0 asks for row -1, gets null and therefore always has a separator. Both days are
            // taken in local time, so messages at 23:59 and 00:01 local time are parted even if
            // they share a UTC date.
            const model::ChatMessage* before = messageAt(index.row() - 1);
            if (before && before->createdAt.toLocalTime().date() == day) return QString();
            return day.toString(Qt::ISODate);
        }
        default:
            return {};
    }
}

void ChatMessageListModel::refresh() {
    const model::MessageBody* body = m_chat.currentConversation();
    const int count = body ? static_cast<int>(body->messageList.size()) : 0;
    const model::MessageKey& key = m_chat.shownKey;
    // The connection ID is compared beside the key's own equality, so a change in either counts as
    // another conversation and resets the rows.
    const bool sameConversation = key == m_key && key.connId == m_key.connId;
    if (sameConversation && count == m_count) return;
    if (sameConversation && count == m_count + 1) {
        // The view must be told before m_count grows. Going from 3 to 4 messages announces row 3
        // alone: the new message is at the front of the conversation but last among the rows, so
        // the older rows keep their numbers and the selection stays.
        beginInsertRows({}, m_count, m_count);
        m_count = count;
        endInsertRows();
        return;
    }
    // Covers another conversation, a shorter one and a jump of two or more messages. A reset makes
    // the view drop its selection and measure the rows anew.
    beginResetModel();
    m_key = key;
    m_count = count;
    endResetModel();
}

ChatBubbleDelegate::ChatBubbleDelegate(QColor separatorColor, QObject* parent)
    : QStyledItemDelegate(parent), m_separatorColor(std::move(separatorColor)) {}

QSize ChatBubbleDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int width = viewportWidth(option);
    QTextLayout text(layoutText(index.data(Qt::DisplayRole).toString()), option.font);
    QTextLayout time(index.data(ChatMessageListModel::timeRole).toString(), timeFontOf(option.font));
    const BubbleGeometry g = bubbleGeometry(option, index, width, text, time);
    // Rounded up so that a fractional text height does not cut off the bubble's lower edge. The
    // separator is already contained in the bubble's bottom.
    return {width, static_cast<int>(std::ceil(g.bubble.bottom() + kRowPadY))};
}

void ChatBubbleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QTextLayout text(layoutText(index.data(Qt::DisplayRole).toString()), option.font);
    QTextLayout time(index.data(ChatMessageListModel::timeRole).toString(), timeFontOf(option.font));
    // The layouts are made again here because sizeHint() keeps none. The text wraps as it was
    // measured as long as the row is as wide as the viewport.
    const BubbleGeometry g = bubbleGeometry(option, index, option.rect.width(), text, time);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state.testFlag(QStyle::State_Selected)) {
        QColor tint = m_separatorColor;
        tint.setAlphaF(0.25);
        // Filled before the translation, since option.rect is in the view's coordinates, and
        // before the bubble, so that the tint lies behind it.
        painter->fillRect(option.rect, tint);
    }
    painter->translate(option.rect.topLeft());
    const QString day = index.data(ChatMessageListModel::daySeparatorRole).toString();
    if (!day.isEmpty()) {
        painter->setFont(separatorFontOf(option.font));
        painter->setPen(m_separatorColor);
        painter->drawText(QRectF(0, 0, option.rect.width(), g.separatorHeight), Qt::AlignCenter, day);
    }
    const bool own = index.data(ChatMessageListModel::ownRole).toBool();
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor::fromRgba(own ? kChatAccent : kChatPeerBubble));
    painter->drawPath(own ? bubblePath(g.bubble, 8, 2, 8, 8) : bubblePath(g.bubble, 2, 8, 8, 8));
    // The pen was off to give the bubble no outline; both text layouts draw with the painter's pen
    // and need it back.
    painter->setPen(Qt::white);
    text.draw(painter, g.textAt);
    time.draw(painter, g.timeAt);
    painter->restore();
}

ChatMessageList::ChatMessageList(const QString& copyLabel, QWidget* parent) : QListView(parent) {
    setObjectName(QStringLiteral("chatMessageList"));
    setFrameShape(QFrame::NoFrame);
    setWordWrap(true);
    // Rows can be taller than the viewport when a message is long; scrolling by whole rows would
    // make parts of such a message unreachable.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A click selects without taking the focus from the input for good: the list has it only
    // while the user works with the selection.
    setFocusPolicy(Qt::ClickFocus);
    auto* copy = new QAction(copyLabel, this);
    copy->setObjectName(QStringLiteral("chatCopy"));
    connect(copy, &QAction::triggered, this, [this] { copySelection(); });
    addAction(copy);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

QString ChatMessageList::selectedText() const {
    QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList{};
    // The selection lists its rows in no promised order, often that of the clicks, so they are
    // sorted to read oldest first. Without a model set there is no selection model and the result
    // is empty.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList texts;
    for (const QModelIndex& row : rows) texts << row.data(Qt::DisplayRole).toString();
    return texts.join(QLatin1Char('\n'));
}

void ChatMessageList::keyPressEvent(QKeyEvent* event) {
    // Handled before the base class, whose own Copy takes the current item's text only and would
    // ignore the other selected rows.
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void ChatMessageList::copySelection() {
    const QString text = selectedText();
    // With nothing selected the clipboard keeps what it holds.
    if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

ChatInput::ChatInput(model::ChatModel& chat, QWidget* parent) : QPlainTextEdit(parent), m_chat(chat) {
    setObjectName(QStringLiteral("chatInput"));
    setLayoutDirection(Qt::LeftToRight);
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Set before the signal is connected, so taking over the model's text does not write it back;
    // the height is then fitted once by hand below.
    setPlainText(m_chat.inputText);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        m_chat.inputText = toPlainText();
        fitLines();
    });
    fitLines();
}

void ChatInput::fitLines() {
    int lines = 0;
    // Counts lines as wrapped, not just paragraphs: one paragraph wrapped into three lines and an
    // empty one make 4. A block that has not been laid out yet reports 0 lines and is counted as
    // 1.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, 1, kMaxInputLines);
    // The space around the text must be added to the line heights, or the last line would be cut
    // and the field would scroll within its own height.
    const int margins = static_cast<int>(2 * document()->documentMargin()) + 2 * frameWidth() +
                        contentsMargins().top() + contentsMargins().bottom();
    setFixedHeight(lines * fontMetrics().lineSpacing() + margins);
}

void ChatInput::keyPressEvent(QKeyEvent* event) {
    // The flags are set only for a side known to be right or else for the left, so a Shift with an
    // unknown side counts as left here and in keyReleaseEvent(), and the two stay in step.
    if (event->key() == Qt::Key_Shift) {
        (shiftSideOf(event->nativeScanCode()) == ShiftSide::right ? m_rightShift : m_leftShift) = true;
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
        // A release this field missed (the focus was elsewhere) must not leave a side held.
        if (!shift) m_leftShift = m_rightShift = false;
        // With Shift in the modifiers and no flag set, left becomes true; with the right flag set,
        // only right is true. Both are true when both keys were seen.
        const model::ChatInputKeys keys{
            .enter = true, .leftShift = m_leftShift || (shift && !m_rightShift), .rightShift = m_rightShift};
        // The model handles the key on its own copy of the text, so that copy is made current
        // first. If it does not consume the key, the base class gets it as ordinary typing.
        m_chat.inputText = toPlainText();
        if (m_chat.handleInputKey(keys) == model::ChatKeyResult::consumed) {
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ChatInput::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Shift)
        (shiftSideOf(event->nativeScanCode()) == ShiftSide::right ? m_rightShift : m_leftShift) = false;
    QPlainTextEdit::keyReleaseEvent(event);
}

void ChatInput::focusInEvent(QFocusEvent* event) {
    m_chat.inputFocused = true;
    QPlainTextEdit::focusInEvent(event);
}

void ChatInput::focusOutEvent(QFocusEvent* event) {
    m_chat.inputFocused = false;
    // A Shift released while another widget has the focus sends no release here, so both sides are
    // let go now.
    m_leftShift = m_rightShift = false;
    QPlainTextEdit::focusOutEvent(event);
}

ChatPage::ChatPage(UiInstance& instance, model::ChatModel& chat, std::optional<ChatPageType> type, QWidget* parent)
    : QWidget(parent),
      m_instance(instance),
      m_context(common::ShellWindow::of(instance).context()),
      m_chat(chat),
      m_type(type) {
    setObjectName(QStringLiteral("chatPage"));
    const theme::ThemeData& theme = m_context.themeData();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_list = new ChatMessageList(m_context.translate(QStringLiteral("Copy")));
    m_list->setStyleSheet(
        QStringLiteral("QListView { background: %1; }").arg(theme::cssColor(theme.scaffoldBackground)));
    m_rows = new ChatMessageListModel(m_chat, m_list);
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new ChatBubbleDelegate(theme::toColor(theme.hintColor), m_list));
    // An insertion and a reset are the two ways in which refresh() changes the rows; after either
    // the newest message is in view.
    connect(m_rows, &QAbstractItemModel::rowsInserted, m_list, [this] { m_list->scrollToBottom(); });
    connect(m_rows, &QAbstractItemModel::modelReset, m_list, [this] { m_list->scrollToBottom(); });
    column->addWidget(m_list, 1);

    m_inputBar = new QWidget;
    m_inputBar->setObjectName(QStringLiteral("chatInputBar"));
    auto* row = new QHBoxLayout(m_inputBar);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(6);
    m_input = new ChatInput(m_chat);
    m_input->setPlaceholderText(m_context.translate(QStringLiteral("Write a message")));
    m_input->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: none;"
                                          " border-radius: 6px; }")
                               .arg(theme::cssColor(theme.cardColor), theme::cssColor(theme.textColor)));
    row->addWidget(m_input, 1);
    auto* send = new QToolButton;
    send->setObjectName(QStringLiteral("chatSendButton"));
    send->setToolTip(m_context.translate(QStringLiteral("Send")));
    send->setIcon(QIcon(sendIcon(18)));
    send->setIconSize(QSize(18, 18));
    send->setFixedSize(32, 32);
    send->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 16px; }")
                            .arg(theme::cssColor(kChatAccent)));
    connect(send, &QToolButton::clicked, this, [this] { sendTyped(); });
    // Keeps the button beside the last line while the field grows upwards.
    row->addWidget(send, 0, Qt::AlignBottom);
    column->addWidget(m_inputBar);

    m_chat.bind(this, [this] { rebuild(); });
    // A request is dropped while the field is hidden, as it is when readOnly() hides the bar.
    m_chat.inputFocusRequests.bind(this, [this](int) {
        if (m_input->isVisible() && m_input->isEnabled()) m_input->setFocus(Qt::OtherFocusReason);
    });
    // readOnly() depends on the client's disconnected flag, which belongs to the server model, so
    // that model's notifications must rebuild the page as well.
    if (m_type == ChatPageType::desktopCM)
        if (auto global = model::findGlobalFFI(m_instance); global && global->serverModel)
            global->serverModel->bind(this, [this] { rebuild(); });
    rebuild();
}

bool ChatPage::readOnly() const {
    if (m_type != ChatPageType::desktopCM) return false;
    auto global = model::findGlobalFFI(m_instance);
    if (!global || !global->serverModel) return false;
    for (const auto& client : global->serverModel->clients())
        if (client->id == m_chat.shownKey.connId) return client->disconnected;
    // A conversation whose connection ID matches no listed client stays writable, as does the page
    // when there is no server model.
    return false;
}

void ChatPage::rebuild() {
    m_rows->refresh();
    m_inputBar->setVisible(!readOnly());
    // Set only when different: setPlainText() moves the cursor to the start and clears the undo
    // history, which would disturb typing, as each notification of the chat model comes through
    // here.
    if (m_input->toPlainText() != m_chat.inputText) m_input->setPlainText(m_chat.inputText);
}

void ChatPage::sendTyped() {
    const QString text = m_input->toPlainText();
    // Only a wholly empty text is held back; one of spaces or newlines is sent.
    if (text.isEmpty()) return;
    m_chat.send(model::ChatMessage{
        .text = text, .user = m_chat.me, .createdAt = QDateTime::fromMSecsSinceEpoch(m_context.timers.nowMs())});
    // Clearing fires textChanged, which empties the model's inputText and brings the field back to
    // one line.
    m_input->clear();
}

}  // namespace quillmar::widgets
