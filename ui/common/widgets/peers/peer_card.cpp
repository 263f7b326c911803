/*
 * Builds and paints the card of one peer. The coloured block, platform icon and hover frame are
 * drawn by the card itself, while the name, user line, online dot, key, tag dots and corner
 * control are child widgets placed by hand on top. A change of the shared card type makes the
 * children anew, and a notification from the tab model replaces only the corner control. Taps and
 * long presses select in the tab model, a double click connects, and the corner button opens a
 * menu built on demand.
 */
#include "ui/common/widgets/peers/peer_card.h"

#include <QColor>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/connect.h"
#include "ui/common/shell_window.h"
#include "ui/common/widgets/peers/online_dot.h"
#include "ui/common/widgets/peers/tag_painter.h"
#include "ui/common/widgets/small_views.h"
#include "ui/desktop/widgets/anchored_popup_menu.h"
#include "ui/desktop/widgets/delayed_tooltip.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ab_model.h"
#include "ui/models/ffi.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::peer_card {

namespace {

constexpr const char* kLogTarget = "ui::peer_card";
constexpr int kTooltipDelayMs = 1000;
// Leaves 6 pixels on either side of the 30-pixel tile icon.
constexpr int kBlockWidth = 42;
// Used by both placeLayers and paintEvent, so the name, dot and control stay on the painted bar
// when it changes.
constexpr int kGridBarHeight = 36;
constexpr int kBigCardRadius = 14;
constexpr int kMoreRadius = 14;

QColor argb(quint32 value) { return QColor::fromRgba(value); }

// Scales the alpha the colour already has instead of replacing it: a half-transparent colour at
// 0.5 ends up a quarter opaque.
QColor withOpacity(quint32 value, double opacity) {
    QColor color = argb(value);
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

// The current book of the main window's address-book model is personal; no book is not.
bool currentBookPersonal(const std::shared_ptr<model::FFI>& global) {
    if (!global || !global->abModel) return false;
    const std::shared_ptr<model::BaseAb> current = global->abModel->current();
    return current && current->isPersonal();
}

// The small white key of a peer that brings a shared password.
class KeyIcon : public QWidget {
  public:
    KeyIcon(int size, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("peerCardKey"));
        // Twice as wide as high, for a ring in the left square and the shaft in the right one.
        setFixedSize(size * 2, size);
        // Presses on the key go through to the card, so they count as taps on it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double s = height();
        // The stroke grows with the key but stays at least one pixel: 2 at size 12, 1 at size 6.
        painter.setPen(QPen(Qt::white, std::max(1.0, s / 6)));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
        painter.drawLine(QPointF(s * 0.9, s / 2), QPointF(2 * s - 1, s / 2));
        painter.drawLine(QPointF(2 * s - 2, s / 2), QPointF(2 * s - 2, s * 0.9));
    }
};

// The check box of the multi-selection, with the frame that marks the start of a Shift range.
class SelectionBox : public QWidget {
  public:
    // Both states are fixed for the life of the box; the card replaces the box when the selection
    // changes.
    SelectionBox(bool selected, bool rangeStart, QWidget* parent)
        : QWidget(parent), m_selected(selected), m_rangeStart(rangeStart) {
        setObjectName(QStringLiteral("peerCardCheck"));
        setProperty("selected", selected);
        setProperty("rangeStart", rangeStart);
        setFixedSize(24, 24);
        // The box handles no clicks itself. They reach the card, whose release handler does the
        // selecting.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_rangeStart) {
            painter.setPen(QPen(argb(kSelectionColor), 1));
            // The half-pixel inset centres the one-pixel line on whole pixels and keeps the right
            // and bottom edges inside the widget.
            painter.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
        }
        const QRectF box(5, 5, 14, 14);
        if (m_selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(argb(kSelectionColor));
            painter.drawRoundedRect(box, 2, 2);
            painter.setPen(QPen(Qt::white, 2));
            painter.drawPolyline(QPolygonF({QPointF(8, 12), QPointF(11, 15), QPointF(16, 9)}));
        } else {
            painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box, 2, 2);
        }
    }

  private:
    bool m_selected;
    bool m_rangeStart;
};

// A label that cuts its text with an ellipsis to its width.
class ElidedLabel : public QLabel {
  public:
    ElidedLabel(const QString& text, const QString& objectName, QWidget* parent) : QLabel(parent), m_full(text) {
        setObjectName(objectName);
        setTextFormat(Qt::PlainText);
        setMinimumWidth(1);
        // The text's own width must not count in sizing, or a long name would resist being made
        // narrower.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(text);
    }
    const QString& fullText() const { return m_full; }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Cut from the full text, not from the one shown, so a label that grows wider gets its
        // lost letters back.
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

  private:
    QString m_full;
};

QFont sized(QFont font, double pixels, int weight = QFont::Normal) {
    // Fractions are dropped, so 12.9 becomes 12 pixels.
    font.setPixelSize(static_cast<int>(pixels));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

void setTextColor(QWidget* widget, QColor color) {
    QPalette palette = widget->palette();
    // QLabel draws plain text in this palette role. The palette is a copy, so only this widget
    // changes.
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

}  // namespace

QPixmap PeerCardSettings::platformIcon(const QString& platform, int size) {
    if (platform.isEmpty()) return {};
    // The size is part of the key because grid and tile cards need different renderings: "Linux"
    // at 60 is kept under "Linux/60". Cards of one window share the cache, so each pair is
    // rendered once.
    const QString key = platform + u'/' + QString::number(size);
    auto it = m_platformIcons.find(key);
    if (it == m_platformIcons.end()) {
        const QString path =
            QStringLiteral(":/assets/") + widgets::platformImageName(platform) + QStringLiteral(".svg");
        it = m_platformIcons.insert(key, widgets::svgPixmap(path, size));
    }
    return *it;
}

// The option is read at the first call and kept, so a later change of it does not reach cards that
// use the same settings object.
bool PeerCardSettings::hideUsername() {
    if (!m_hideUsername) {
        m_hideUsername =
            common::ShellWindow::of(m_instance).core().mainGetBuildinOption(QStringLiteral("hide-username-on-card")) ==
            QLatin1String("Y");
    }
    return *m_hideUsername;
}

// The value lives in a component of the instance, so setting it once reaches the cards of that
// instance through their subscriptions.
utils::Observable<PeerUiType>& peerCardUiType(UiInstance& instance) {
    return instance.component<PeerCardSettings>().peerCardUiType;
}

// The peer is taken by value because the coroutine can go on after the caller and its card are
// gone. The guard is tested after each wait in the alias step, before the instance is used again.
QCoro::Task<> connectInPeerTab(UiInstance& instance, model::Peer peer, model::PeerTabIndex tab, ConnectKind kind) {
    InstanceGuard guard(instance);
    std::shared_ptr<model::FFI> global = model::findGlobalFFI(instance);
    if (tab == model::PeerTabIndex::ab && global && !peer.alias.isEmpty()) {
        const QString aliasKey = QStringLiteral("alias");
        const QString stored = co_await global->bridge().mainGetPeerOption(peer.id, aliasKey);
        if (!guard) co_return;
        // Only a missing alias is filled in from the address book; one already stored for the peer
        // is kept.
        if (stored.isEmpty()) {
            co_await global->bridge().mainSetPeerAlias(peer.id, peer.alias);
            if (!guard) co_return;
        }
    }
    const common::ConnectOptions options = connectOptions(tab, peer, currentBookPersonal(global), kind);
    co_await common::connect(instance, peer.id, options);
}

QWidget* getOnline(common::ShellContext& context, bool online, int space, QWidget* parent) {
    return new OnlineDot(context, online, space, parent);
}

MoreButton::MoreButton(common::ShellContext& context, bool invert, QWidget* parent)
    : QAbstractButton(parent), m_context(context), m_invert(invert) {
    setObjectName(QStringLiteral("peerCardMore"));
    setFixedSize(2 * kMoreRadius, 2 * kMoreRadius);
    // A click on the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

void MoreButton::paintEvent(QPaintEvent*) {
    const theme::ThemeData& theme = m_context.themeData();
    const quint32 window = theme.scaffoldBackground;
    const quint32 themed = theme.background;
    // Hovering swaps the two colours and invert swaps them back: a plain button goes from the
    // background colour to the window colour under the pointer, an inverted one the other way
    // round.
    const quint32 circle = m_hovered ? (m_invert ? themed : window) : (m_invert ? window : themed);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(argb(circle));
    painter.drawEllipse(rect());
    painter.setBrush(m_hovered ? argb(theme.textColor) : withOpacity(theme.textColor, 0.5));
    // Vertical dots in an 18-unit box.
    const QPointF centre = QRectF(rect()).center();
    // In the 28-pixel button the dots sit at heights 9, 14 and 19. The centre is taken from the
    // floating-point rectangle, since the integer one would give 13.
    for (int i = -1; i <= 1; ++i) painter.drawEllipse(QPointF(centre.x(), centre.y() + i * 5), 1.8, 1.8);
}

void MoreButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MoreButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

MoreButton* build_more(common::ShellContext& context, bool invert, QWidget* parent) {
    return new MoreButton(context, invert, parent);
}

// The block colour is worked out from m_peer, because the parameter has been moved from by then;
// m_peer must therefore be initialised before m_blockColor.
PeerCard::PeerCard(UiInstance& instance, model::Peer peer, model::PeerTabIndex tab, MenuBuilder menuBuilder,
                   QWidget* parent)
    : QWidget(parent),
      m_instance(instance),
      m_context(common::ShellWindow::of(instance).context()),
      m_peer(std::move(peer)),
      m_tab(tab),
      m_menuBuilder(std::move(menuBuilder)),
      m_blockColor(blockColor(m_peer)),
      m_longPress(m_context.timers) {
    setObjectName(QStringLiteral("peerCard:") + m_peer.id);
    setAttribute(Qt::WA_Hover);
    std::shared_ptr<model::FFI> global = model::findGlobalFFI(instance);
    if (global && global->abModel) {
        const model::AbModel& book = *global->abModel;
        // Looked up once here and reused by each rebuild, so a tag recoloured later shows only on
        // a new card. The lookup borrows the book just for this call.
        m_tagColors = tagColors(m_peer, [&book](const QString& tag) { return book.getCurrentAbTagColor(tag); });
    }
    if (global && global->peerTabModel) {
        m_subscriptions.push_back(global->peerTabModel->addListener([this] { refreshSelection(); }));
    }
    const QString tip = tagTooltip(m_peer, [this](const QString& key) { return m_context.translate(key); });
    setToolTip(tip.isEmpty() ? QString() : desktop::plainTooltip(tip));
    m_typeSubscription = peerCardUiType(instance).subscribe([this](const PeerUiType&) { rebuild(); });
    rebuild();
}

PeerCard::~PeerCard() = default;

void PeerCard::rebuild() {
    // The list holds weak pointers, so a part that is already gone reads as null and deleting it
    // does nothing. The corner control is kept out of the list because refreshSelection replaces
    // it alone.
    for (const QPointer<QWidget>& part : m_parts) delete part.data();
    m_parts.clear();
    // The control is made anew below for the new layout.
    delete m_control.data();
    m_uiType = peerCardUiType(m_instance).value();
    const bool grid = m_uiType == PeerUiType::grid;
    const theme::ThemeData& theme = m_context.themeData();
    PeerCardSettings& settings = m_instance.component<PeerCardSettings>();
    // The sizes 60 and 30 are repeated in the positions of paintEvent and have to change together
    // with them.
    m_platformIcon = settings.platformIcon(m_peer.platform, grid ? 60 : 30);

    auto* name = new ElidedLabel(cardName(m_peer), QStringLiteral("peerCardName"), this);
    name->setFont(sized(name->font(), theme.titleSmall));
    setTextColor(name, argb(theme.textColor));
    m_name = name;
    const QString line = userLine(m_peer, settings.hideUsername());
    auto* user = new ElidedLabel(line, QStringLiteral("peerCardUser"), this);
    if (grid) {
        user->setAlignment(Qt::AlignCenter);
        user->setFont(sized(user->font(), 12));
        setTextColor(user, QColor(255, 255, 255, 178));
        // Only the grid card gets this tooltip. It holds the whole line, which the label may have
        // cut short.
        new desktop::DelayedTooltip(user, m_context.timers, kTooltipDelayMs, [line] { return line; });
    } else {
        user->setFont(sized(user->font(), 11));
        setTextColor(user, withOpacity(theme.textColor, 0.6));
    }
    m_user = user;
    m_dot = getOnline(m_context, m_peer.online, 8, this);
    m_parts = {m_name, m_user, m_dot};

    std::shared_ptr<model::FFI> global = model::findGlobalFFI(m_instance);
    // Without a tab model, -1 stands for no tab.
    const int currentTab = global && global->peerTabModel ? global->peerTabModel->currentTab() : -1;
    m_key = nullptr;
    if (shouldBuildPasswordIcon(currentTab, currentBookPersonal(global), m_peer)) {
        m_key = new KeyIcon(grid ? 12 : 6, this);
        m_parts.append(m_key);
    }
    m_dots = nullptr;
    if (!m_tagColors.isEmpty()) {
        m_dots = new TagDots(m_tagColors, grid ? 4 : 3, this);
        m_parts.append(m_dots);
    }
    m_control = buildSelectionOrMore();
    placeLayers();
    // Qt keeps a child hidden when it is added to a parent already on screen, as happens on a
    // change of layout, so each part is shown explicitly.
    for (const QPointer<QWidget>& part : m_parts) part->show();
    m_control->show();
    update();
}

// Places the children by hand, as no layout manages them. It may run while some parts are missing,
// hence the null tests.
void PeerCard::placeLayers() {
    const int w = width(), h = height();
    if (m_uiType == PeerUiType::grid) {
        const int bar = kGridBarHeight;
        // The 18-pixel line starts 28 above the bar and so ends 10 above it.
        if (m_user) m_user->setGeometry(8, h - bar - 28, w - 16, 18);
        if (m_dot) m_dot->move(10, h - bar + (bar - m_dot->height()) / 2);
        // The name starts at 24, past the dot, and ends 36 before the right edge, 4 short of the
        // 28-pixel menu button. The minimum of 1 keeps the width positive on cards too narrow for
        // that.
        if (m_name) m_name->setGeometry(24, h - bar, std::max(1, w - 24 - 36), bar);
        if (m_control) m_control->move(w - 4 - m_control->width(), h - bar + (bar - m_control->height()) / 2);
        if (m_key) m_key->move(6, 6);
    } else {
        const int left = kBlockWidth + 8;
        // 34 is the height of both text lines, 18 for the name and 16 for the user, centred as one
        // block.
        const int top = (h - 34) / 2;
        if (m_dot) m_dot->move(left, top + 6);
        if (m_name) m_name->setGeometry(left + 14, top, std::max(1, w - left - 14 - 36), 18);
        if (m_user) m_user->setGeometry(left, top + 18, std::max(1, w - left - 36), 16);
        if (m_control) m_control->move(w - 4 - m_control->width(), (h - m_control->height()) / 2);
        if (m_key) m_key->move(2, 2);
    }
    if (m_dots) {
        const int inset = m_uiType == PeerUiType::grid ? 10 : 4;
        m_dots->move(w - m_dots->width() - inset, inset);
        // A control made later than the dots would lie above them, so they are brought to the
        // front again after each placing.
        m_dots->raise();
    }
}

void PeerCard::paintEvent(QPaintEvent*) {
    const theme::ThemeData& theme = m_context.themeData();
    const bool grid = m_uiType == PeerUiType::grid;
    const QRectF box = rect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(box, grid ? kBigCardRadius : kTileRadius, grid ? kBigCardRadius : kTileRadius);
    // The clip rounds the corners of the plain rectangles filled below.
    painter.setClipPath(outline);
    if (grid) {
        const double upper = box.height() - kGridBarHeight;
        painter.fillRect(QRectF(0, 0, box.width(), upper), argb(m_blockColor));
        painter.fillRect(QRectF(0, upper, box.width(), kGridBarHeight), argb(theme.background));
        // Counted upwards from the bar: 28 for the user line's place, a gap of 4, then the icon's
        // own 60. The icon thus ends 4 pixels above the line that placeLayers puts there. An empty
        // pixmap paints nothing.
        painter.drawPixmap(QPointF((box.width() - 60) / 2, upper - 28 - 4 - 60), m_platformIcon);
    } else {
        painter.fillRect(QRectF(0, 0, kBlockWidth, box.height()), argb(m_blockColor));
        painter.fillRect(QRectF(kBlockWidth, 0, box.width() - kBlockWidth, box.height()), argb(theme.background));
        painter.drawPixmap(QPointF((kBlockWidth - 30) / 2.0, (box.height() - 30) / 2), m_platformIcon);
    }
    // The frame is drawn unclipped because on a grid card its radius is a different constant from
    // the outline's, and the clip could cut its corners.
    painter.setClipping(false);
    if (m_hovered) {
        // Over the card's own drawing; its parts keep clear of the edge.
        const double half = kFrameWidth / 2.0;
        const double radius = grid ? kCardRadius : kTileRadius;
        painter.setPen(QPen(argb(theme.primary), kFrameWidth));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so moving the path in by half the width keeps the whole
        // frame within the widget.
        painter.drawRoundedRect(box.adjusted(half, half, -half, -half), radius, radius);
    }
}

QWidget* PeerCard::buildSelectionOrMore() {
    std::shared_ptr<model::FFI> global = model::findGlobalFFI(m_instance);
    m_multiSelection = global && global->peerTabModel && global->peerTabModel->multiSelectionMode();
    if (m_multiSelection) {
        const model::PeerTabModel& tabs = *global->peerTabModel;
        // The frame shows only while Shift is held, on the card selected last, from which a range
        // would run.
        const bool rangeStart = tabs.shiftDown() && tabs.lastSelectedId() == m_peer.id;
        return new SelectionBox(tabs.isPeerSelected(m_peer.id), rangeStart, this);
    }
    MoreButton* more = build_more(m_context, false, this);
    // The position is noted at the press, so the menu opens where the button was pressed even if
    // the pointer moves on while the entries are being built.
    QObject::connect(more, &QAbstractButton::pressed, this, [this] { m_menuPosition = QCursor::pos(); });
    QObject::connect(more, &QAbstractButton::clicked, this, [this] { utils::spawn(showPeerMenu(), "peer card menu"); });
    return more;
}

// Runs on each notification of the tab model, so it swaps just the corner control and leaves the
// labels and icons alone. The new control needs placing and showing like any part added late.
void PeerCard::refreshSelection() {
    delete m_control.data();
    m_control = buildSelectionOrMore();
    placeLayers();
    m_control->show();
}

// Builds the entries anew for each opening. The card may be destroyed during that wait, so a weak
// pointer is tested before any member is used again. A card without a builder opens nothing.
QCoro::Task<> PeerCard::showPeerMenu() {
    if (!m_menuBuilder) co_return;
    QPointer<PeerCard> self(this);
    QCoro::Task<MenuEntries> building = m_menuBuilder();
    const MenuEntries entries = co_await building;
    if (!self) co_return;
    common::ShellContext& context = m_context;
    QWidget* overlay = context.navigatorOverlay;
    if (!overlay) {
        VORN_WARN(kLogTarget, "no overlay to show the peer menu over");
        co_return;
    }
    // The items and the popup get the same route object, which ties the entries to the menu they
    // are shown in.
    auto route = std::make_shared<desktop::MenuRoute>();
    const QList<QWidget*> items = desktop::buildMenuItems(context, entries, desktop::MenuConfig{}, route);
    // Converted only after the wait, so the point fits the overlay's position at that moment. The
    // empty rectangle made from it anchors the menu to a point.
    const QPointF at = overlay->mapFromGlobal(m_menuPosition);
    (void)desktop::anchored_popup_menu::showMenu(context, route, items, QRectF(at, QSizeF(0, 0)), 8);
}

void PeerCard::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void PeerCard::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void PeerCard::select() {
    std::shared_ptr<model::FFI> global = model::findGlobalFFI(m_instance);
    if (global && global->peerTabModel) global->peerTabModel->select(m_peer);
}

// A left press starts the timer, and the selection then falls either to the timer or to the
// release, whichever comes first.
void PeerCard::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    // Cleared at each press, so a mark left from an earlier gesture cannot swallow this tap.
    m_longPressed = false;
    m_longPress.startOnce(kLongPressMs, [this] {
        m_longPressed = true;
        select();
    });
}

void PeerCard::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    // Stopped before anything else, so a short tap, or a press released outside the card, does not
    // select later by the timer.
    m_longPress.stop();
    // A long press selected already.
    if (std::exchange(m_longPressed, false) || !rect().contains(event->position().toPoint())) return;
    select();
}

// Qt's base handler calls mousePressEvent, so the second press starts the long-press timer as
// well, and its release counts as one more tap.
void PeerCard::mouseDoubleClickEvent(QMouseEvent* event) {
    QWidget::mouseDoubleClickEvent(event);
    std::shared_ptr<model::FFI> global = model::findGlobalFFI(m_instance);
    // During a multi-selection quick taps only mark cards and open no connection.
    if (global && global->peerTabModel && global->peerTabModel->multiSelectionMode()) return;
    utils::spawn(connectInPeerTab(m_instance, m_peer, m_tab), "peer card connect");
}

// The first rebuild runs in the constructor, before the card has its final size; this call puts
// the children in their real places.
void PeerCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeLayers();
}

}  // namespace quillmar::peer_card
