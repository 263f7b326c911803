/*
 * Stacks one view from an underlying widget, a layer that can block the pointer, floating panels
 * and a dialog layer, and builds the chat, mobile-action and quality panels shown over it. The
 * view attaches itself to a BlockableOverlayState, which others use to add panels, block the
 * middle and point a dialog manager at the dialog layer; view and manager may arrive in either
 * order. Drags begin in small child widgets that turn global pointer positions into steps and hand
 * them to the draggable panel around them. The quality panel recreates its rows from model data
 * whenever its model notifies it.
 */
#include "ui/common/widgets/overlay_panels.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/icons.h"
#include "ui/desktop/widgets/action_icon.h"

namespace quillmar::widgets {

namespace {

constexpr int kChatTitleHeight = 38;
// These colours are written as 0xAARRGGBB, with the alpha first: 0x66 is 102 of 255, which is 40
// %.
constexpr QRgb kChatBorder = 0xFFCCCCCC;
constexpr QRgb kMobileFill = 0x660071FF;   // 0xFF0071FF at 40 %
constexpr QRgb kMonitorFill = 0x96212121;  // 0xFF212121 at alpha 150
constexpr QRgb kMonitorLabel = 0xFFD2D2D2;
constexpr QRgb kMonitorGreen = 0xFF4CAF50;
// FitLabel starts at this size and goes no lower than kMonitorMinFontSize, so a label is drawn at
// 14, 13 or 12 px.
constexpr int kMonitorFontSize = 14;
constexpr int kMonitorWidth = 200;
constexpr int kMonitorMinFontSize = 12;

QString orDash(const std::optional<QString>& value) { return value.value_or(QStringLiteral("-")); }

// Spaces count as zeros, so "0 0" passes and "0 30" does not. An empty text passes too, because
// all_of holds on an empty range.
bool onlyZeros(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == u'0' || c == u' '; });
}

// While shown it takes every pointer event, so nothing reaches the picture under it; a press
// runs `onPress`.
class MiddleLayer : public QWidget {
  public:
    MiddleLayer(QWidget* parent, std::function<void()> onPress) : QWidget(parent), m_onPress(std::move(onPress)) {
        setObjectName(QStringLiteral("middleBlockLayer"));
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (m_onPress) {
            auto press = m_onPress;  // the press may hide this layer
            press();
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }

  private:
    std::function<void()> m_onPress;
};

// The consuming body of a panel: presses inside it never drag the panel.
class PanelBody : public QWidget {
  protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
};

// A white icon button of the mobile-actions bar. A press that moves drags the bar instead of
// pressing the button.
class PanelIconButton : public QWidget {
  public:
    // The size is only a minimum: with the expanding policy the buttons share the bar's room and
    // the icon stays centred in what each one gets. An empty onPressed makes the button do
    // nothing, but onDrag is called unchecked and must be set.
    PanelIconButton(const QString& name, Icon icon, int size, std::function<void()> onPressed,
                    std::function<void(QPointF)> onDrag)
        : m_icon(icon), m_size(size), m_onPressed(std::move(onPressed)), m_onDrag(std::move(onDrag)) {
        setObjectName(name);
        setMinimumSize(size, size);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        if (m_hovered) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, 40));
            painter.drawEllipse(centre, 20, 20);  // the splash radius
        }
        painter.drawPixmap(QPointF(centre.x() - m_size / 2.0, centre.y() - m_size / 2.0),
                           iconPixmap(m_icon, m_size, Qt::white, devicePixelRatioF()));
    }
    void enterEvent(QEnterEvent*) override {
        m_hovered = true;
        update();
    }
    void leaveEvent(QEvent*) override {
        m_hovered = false;
        update();
    }
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        // Global positions are needed because a drag moves the bar, and this button with it;
        // positions local to the button would shift under the pointer.
        m_pressedAt = event->globalPosition();
        m_last = m_pressedAt;
        m_dragging = false;
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        event->accept();
        if (!(event->buttons() & Qt::LeftButton)) {
            return;
        }
        const QPointF now = event->globalPosition();
        // Below the drag distance m_last is left at the press point, so the first step carries the
        // whole way moved so far and the bar catches up with the pointer. With a distance of 10,
        // moves to 4, 9 and 12 px send nothing, nothing, then 12.
        if (!m_dragging && (now - m_pressedAt).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragging = true;
        }
        if (m_dragging) {
            m_onDrag(now - m_last);
            m_last = now;
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        // The exchange comes first in the condition, so the drag flag is cleared on each release,
        // whatever the other tests say. A press counts only when no drag began and the pointer is
        // still inside the button.
        if (!std::exchange(m_dragging, false) && rect().contains(event->position().toPoint()) && m_onPressed) {
            m_onPressed();
        }
    }

  private:
    Icon m_icon;
    int m_size;
    std::function<void()> m_onPressed;
    std::function<void(QPointF)> m_onDrag;
    QPointF m_pressedAt;
    QPointF m_last;
    bool m_dragging = false;
    bool m_hovered = false;
};

// A one-line text that shrinks its font, a pixel at a time, to fit its width; below the
// smallest size it ends in an ellipsis.
class FitLabel : public QLabel {
  public:
    FitLabel(const QString& text, QColor color, Qt::Alignment alignment) : m_full(text), m_color(color) {
        setObjectName(QStringLiteral("qualityText"));
        setAlignment(alignment | Qt::AlignVCenter);
        fit();
    }
    const QString& fullText() const { return m_full; }
    // As wide as its text at the full size, and free to get narrower.
    QSize sizeHint() const override {
        return QSize(QFontMetrics(sized(kMonitorFontSize)).horizontalAdvance(m_full), QLabel::sizeHint().height());
    }
    // A width of zero lets the grid squeeze the label below its text; fit() then deals with the
    // lack of room. Only the height keeps QLabel's own minimum.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        fit();
    }

  private:
    QFont sized(int pixels) const {
        QFont f = font();
        f.setPixelSize(pixels);
        return f;
    }
    // Starts again from the largest size on each call, so a label that gets wider also gets its
    // larger font back. If a text needs 110 px at size 14, 102 at 13 and 94 at 12, a width of 100
    // ends at 12 with the text whole; a width of 90 also ends at 12, but with an ellipsis.
    void fit() {
        int size = kMonitorFontSize;
        while (size > kMonitorMinFontSize && QFontMetrics(sized(size)).horizontalAdvance(m_full) > width()) {
            --size;
        }
        // m_size starts at 0, which no fit yields, so the first call always sets the style sheet.
        // Later calls restyle only when the size changes, not on every resize.
        if (size != m_size) {
            m_size = size;
            // The window's style sheet sets every font size; only a style sheet of its own wins.
            setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: %2px;")
                              .arg(m_color.name(QColor::HexArgb))
                              .arg(size));
        }
        setText(QFontMetrics(sized(size)).elidedText(m_full, Qt::ElideRight, std::max(width(), 1)));
    }

    QString m_full;
    QColor m_color;
    int m_size = 0;
};

}  // namespace

// The delay is reported as "0" while there is no frame rate or it is all zeros, even if a delay
// was measured: delay "35" gives "0" with fps "0", and "35" with fps "30". A missing delay is
// tested first and gives "-".
QString qualityDelayText(const model::QualityMonitorData& data) {
    if (!data.delay) {
        return QStringLiteral("-");
    }
    if (!data.fps || onlyZeros(*data.fps)) {
        return QStringLiteral("0");
    }
    return *data.delay;
}

// The rows come in display order, and the flag marks the one drawn in green. Units are appended
// after the fallback, so a missing delay reads "-ms" and a missing bitrate "-kb".
std::vector<QualityMonitorRow> qualityMonitorRows(const model::QualityMonitorData& data) {
    return {
        {QStringLiteral("Speed"), orDash(data.speed), false},
        {QStringLiteral("FPS"), orDash(data.fps), false},
        {QStringLiteral("Delay"), qualityDelayText(data) + QStringLiteral("ms"), true},
        {QStringLiteral("Target Bitrate"), orDash(data.targetBitrate) + QStringLiteral("kb"), false},
        {QStringLiteral("Codec"), orDash(data.codecFormat), false},
        {QStringLiteral("Chroma"), orDash(data.chroma), false},
    };
}

utils::Observable<bool>::Subscription BlockableOverlayState::addMiddleBlockedListener(
    std::function<void(bool)> listener) {
    return m_middleBlocked.subscribe(std::move(listener));
}

// Keeps the manager so that a view attached later can still give it its dialog layer; with a view
// already there the layer is set at once. It also replaces any handler set earlier in
// onMiddleBlockedClick with one that lifts the block.
void BlockableOverlayState::applyFfi(OverlayDialogManager& dialogs, ChatWindowModel* chat) {
    m_dialogs = &dialogs;
    if (m_view) {
        dialogs.overlayKeyState.overlay = m_view->dialogHost();
    }
    if (chat != nullptr) {
        chat->setOverlayState(*this);
    }
    onMiddleBlockedClick = [this] { setMiddleBlocked(false); };
}

// The counterpart of applyFfi(): whichever of the two runs second connects the manager to the
// view's dialog layer. Attaching another view points the manager at that view's layer.
void BlockableOverlayState::attach(BlockableOverlay* view) {
    m_view = view;
    if (m_dialogs != nullptr) {
        m_dialogs->overlayKeyState.overlay = view->dialogHost();
    }
}

// Without a view nothing happens: the panel is neither shown nor given a parent, so it still
// belongs to the caller.
void BlockableOverlayState::insertPanel(QWidget* panel) {
    if (m_view) {
        m_view->insertPanel(panel);
    }
}

// The panel disappears at once but is deleted only when control is back in the event loop, so it
// can be removed from one of its own handlers, such as a close button. Null is ignored.
void BlockableOverlayState::removePanel(QWidget* panel) {
    if (panel != nullptr) {
        panel->hide();
        panel->deleteLater();
    }
}

OverlayHost* BlockableOverlayState::dialogHost() const { return m_view ? m_view->dialogHost() : nullptr; }

// Children stack in the order they are added, so the underlying widget goes in first, then the
// blocking layer, then the dialogs. The state is captured by reference and must outlive the clicks
// on this view.
BlockableOverlay::BlockableOverlay(QWidget* underlying, BlockableOverlayState& state, QWidget* parent)
    : QWidget(parent), m_underlying(underlying) {
    setObjectName(QStringLiteral("blockableOverlay"));
    m_underlying->setParent(this);
    // The handler is looked up at the time of the press, so one that applyFfi() sets after this
    // view was built is used as well.
    m_middle = new MiddleLayer(this, [&state] {
        if (state.onMiddleBlockedClick) {
            state.onMiddleBlockedClick();
        }
    });
    m_middle->setVisible(state.middleBlocked());
    // Its place in the stack stays: above the picture, below the panels.
    state.m_middleBlocked.bind(this, [this](bool blocked) { m_middle->setVisible(blocked); });
    // The dialogs' layer follows this view's size and stays on top.
    m_dialogs = new OverlayHost(this);
    // Comes last because attach() may ask for the dialog layer at once, and that layer must exist
    // by then.
    state.attach(this);
}

// setParent() hides a widget, so the panel has to be shown again. Raising it puts it above earlier
// panels, and raising the dialog layer afterwards keeps dialogs above them all.
void BlockableOverlay::insertPanel(QWidget* panel) {
    panel->setParent(this);
    panel->show();
    panel->raise();
    m_dialogs->raise();
}

// Only the two full-size layers are stretched here; panels keep their own place and size.
void BlockableOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_underlying->setGeometry(rect());
    m_middle->setGeometry(rect());
}

CustomAppBar::CustomAppBar(std::function<void(QPointF)> onDrag, QWidget* bar, QWidget* parent)
    : QWidget(parent), m_onDrag(std::move(onDrag)) {
    setObjectName(QStringLiteral("customAppBar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(bar);
}

void CustomAppBar::mousePressEvent(QMouseEvent* event) {
    event->accept();
    m_last = event->globalPosition();
}

// Each step is measured from the previous event, so the steps add up to the pointer's whole path:
// from 100 to 104 to 109 gives 4, then 5. Global positions keep this right while the bar moves
// along with its panel. No button test is needed, since without mouse tracking Qt sends moves only
// while a button is down.
void CustomAppBar::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    const QPointF now = event->globalPosition();
    m_onDrag(now - m_last);
    m_last = now;
}

// The content is handed over by setContent() at the end, since its title bar needs this object for
// dragging. The chat model is captured by reference in the move and close callbacks, so it must
// outlive the window.
DraggableChatWindow::DraggableChatWindow(common::ShellContext& context, ChatWindowModel& chat,
                                         common::DraggableKeyPosition& position, QPointF chatInitPos, QWidget* window,
                                         double width, double height)
    : Draggable(position, QSizeF(width, height), nullptr, window,
                [&chat](QPointF moved) { chat.setChatWindowPosition(moved); }) {
    setObjectName(QStringLiteral("draggableChatWindow"));
    // The initial position is used only while none is stored, so a window opened again with the
    // same position object returns to where it was left.
    if (position.isInvalid()) {
        position.update(chatInitPos);
    }
    move(position.position().toPoint());
    const theme::ThemeData& theme = context.themeData();

    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("chatWindowFrame"));
    frame->setStyleSheet(QStringLiteral("QFrame#chatWindowFrame { border: 1px solid %1; background: %2; }")
                             .arg(theme::cssColor(kChatBorder), theme::cssColor(theme.scaffoldBackground)));
    auto* column = new QVBoxLayout(frame);
    // Leaves room for the frame's 1 px border, which the title bar and body would otherwise cover.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("chatTitleBar"));
    bar->setFixedHeight(kChatTitleHeight);
    QColor hint = theme::toColor(theme.hintColor);
    hint.setAlphaF(0.4);
    bar->setStyleSheet(
        QStringLiteral("QWidget#chatTitleBar { border-bottom: 1px solid %1; }").arg(hint.name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 2, 0);
    row->setSpacing(0);
    m_title = new QWidget;
    m_title->setObjectName(QStringLiteral("chatTitle"));
    auto* titleRow = new QHBoxLayout(m_title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    titleRow->addWidget(new IconView(Icon::chatBubbleOutline, 20, theme::toColor(theme.primary)));
    titleRow->addWidget(new QLabel(context.translate(QStringLiteral("Chat"))));
    auto* fade = new QGraphicsOpacityEffect(m_title);
    m_title->setGraphicsEffect(fade);
    row->addWidget(m_title);
    row->addStretch();
    row->addWidget(
        new desktop::ActionIcon(context, desktop::ActionIconOptions{.message = QStringLiteral("Close"),
                                                                    .icon = Icon::close,
                                                                    .onTap = [&chat] { chat.hideChatWindowOverlay(); },
                                                                    .onTapDown = {},
                                                                    .isClose = true,
                                                                    .iconSize = 12,
                                                                    .boxSize = 32}));
    column->addWidget(new CustomAppBar([this](QPointF delta) { drag(delta); }, bar));

    auto* body = new PanelBody;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    // The model may return no page; the body then stays empty but still fills the space below the
    // title bar.
    if (QWidget* page = chat.createChatPage()) {
        bodyColumn->addWidget(page);
    }
    column->addWidget(body, 1);
    setContent(frame);

    auto showFocus = [fade](bool focused) { fade->setOpacity(focused ? 1.0 : 0.4); };
    // Applies the current focus first, then follows its changes: the title is opaque with focus
    // and at 40 % without.
    showFocus(chat.chatWindowFocus().value());
    chat.chatWindowFocus().bind(this, showFocus);
    followKeyboard();
}

// The cast holds because the constructor gives the title a QGraphicsOpacityEffect.
double DraggableChatWindow::titleOpacity() const {
    auto* fade = static_cast<QGraphicsOpacityEffect*>(m_title->graphicsEffect());
    return fade->opacity();
}

// The panel size, icons and corner radius grow with the scale: at 1.5 the icons are 36 px and the
// radius is 22.5. The divider's width and margins stay fixed.
DraggableMobileActions::DraggableMobileActions(double scale, common::DraggableKeyPosition& position,
                                               MobileActions actions, QWidget* window)
    : Draggable(position, QSizeF(kWidth * scale, kHeight * scale), nullptr, window) {
    setObjectName(QStringLiteral("draggableMobileActions"));
    const int iconSize = qRound(24 * scale);
    // The buttons accept the presses they get, so the panel under them would not see a drag begun
    // there; each gets this callback to pass its steps on.
    auto onDrag = [this](QPointF delta) { drag(delta); };
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("mobileActionsCard"));
    card->setStyleSheet(QStringLiteral("QFrame#mobileActionsCard { background: %1; border-radius: %2px; }")
                            .arg(theme::cssColor(kMobileFill))
                            .arg(15 * scale));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new PanelIconButton(QStringLiteral("mobileBack"), Icon::arrowBack, iconSize,
                                       std::move(actions.onBackPressed), onDrag));
    row->addWidget(new PanelIconButton(QStringLiteral("mobileHome"), Icon::home, iconSize,
                                       std::move(actions.onHomePressed), onDrag));
    row->addWidget(new PanelIconButton(QStringLiteral("mobileRecent"), Icon::moreHoriz, iconSize,
                                       std::move(actions.onRecentPressed), onDrag));
    auto* divider = new QWidget;
    divider->setObjectName(QStringLiteral("mobileDivider"));
    auto* dividerColumn = new QVBoxLayout(divider);
    dividerColumn->setContentsMargins(0, 10, 0, 10);
    auto* line = new QFrame;
    line->setFixedWidth(2);
    line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,120);"));
    dividerColumn->addWidget(line);
    row->addWidget(divider);
    row->addWidget(new PanelIconButton(QStringLiteral("mobileHide"), Icon::expandMore, iconSize,
                                       std::move(actions.onHidePressed), onDrag));
    setContent(card);
}

QualityMonitor::QualityMonitor(const model::QualityMonitorModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_table(new QWidget(this)) {
    setObjectName(QStringLiteral("qualityMonitor"));
    setMaximumWidth(kMonitorWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_table);
    m_table->setObjectName(QStringLiteral("qualityMonitorTable"));
    m_table->setAttribute(Qt::WA_StyledBackground, true);
    m_table->setStyleSheet(
        QStringLiteral("QWidget#qualityMonitorTable { background: %1; }").arg(theme::cssColor(kMonitorFill)));
    auto* grid = new QGridLayout(m_table);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(0);
    // Labels are right-aligned in column 0 and values left-aligned in column 2, with the empty
    // column 1 as the gap between them. At the full width of 200 the margins leave 184, which
    // 8:1:8 splits into about 87, 11 and 87.
    grid->setColumnStretch(0, 8);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 8);
    model.bind(this, [this] { rebuild(); });
    // The first fill; it needs the grid installed above, because rebuild() casts the table's
    // layout to it.
    rebuild();
}

void QualityMonitor::rebuild() {
    auto* grid = static_cast<QGridLayout*>(m_table->layout());
    // Deleting a layout item does not delete its widget, so both are deleted. Taking index 0 until
    // nothing is left empties the grid whatever it held.
    while (QLayoutItem* item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!m_model.show) {
        // Empty and of no size.
        setFixedSize(0, 0);
        hide();
        return;
    }
    // Lifts the fixed size of zero that the hidden state sets as both minimum and maximum; without
    // this the panel would stay at no size when shown again.
    setMinimumSize(0, 0);
    setMaximumSize(kMonitorWidth, QWIDGETSIZE_MAX);
    int line = 0;
    for (const QualityMonitorRow& row : qualityMonitorRows(m_model.data)) {
        grid->addWidget(new FitLabel(row.label, QColor::fromRgba(kMonitorLabel), Qt::AlignRight), line, 0);
        grid->addWidget(new FitLabel(row.value, row.highlighted ? QColor::fromRgba(kMonitorGreen) : QColor(Qt::white),
                                     Qt::AlignLeft),
                        line, 2);
        ++line;
    }
    // Must come before adjustSize(), because sizeHint() answers zero while the panel is hidden.
    show();
    adjustSize();
}

// isHidden() is true only when this widget itself is hidden, so the real size is already given
// while a parent is not yet on screen.
QSize QualityMonitor::sizeHint() const {
    // As wide as it may be, so the labels keep their full size where they can.
    return isHidden() ? QSize(0, 0) : QSize(kMonitorWidth, QWidget::sizeHint().height());
}

void QualityMonitor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown over the picture on its own, it sizes itself once the window's fonts apply.
    adjustSize();
}

// Returns the texts as drawn, so one that did not fit comes back with its ellipsis.
QList<QPair<QString, QString>> QualityMonitor::shownRows() const {
    QList<QPair<QString, QString>> rows;
    auto* grid = static_cast<QGridLayout*>(m_table->layout());
    for (int line = 0; line < grid->rowCount(); ++line) {
        QLayoutItem* label = grid->itemAtPosition(line, 0);
        QLayoutItem* value = grid->itemAtPosition(line, 2);
        // The grid keeps its row count after its items are taken out, so cells can be empty. While
        // the monitor is hidden this check skips them all and the list is empty.
        if (label != nullptr && value != nullptr) {
            rows << qMakePair(static_cast<QLabel*>(label->widget())->text(),
                              static_cast<QLabel*>(value->widget())->text());
        }
    }
    return rows;
}

}  // namespace quillmar::widgets
