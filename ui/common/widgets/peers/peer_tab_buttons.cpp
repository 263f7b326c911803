/*
 * Builds the bar's controls on one base button that draws its glyph itself and repaints when its
 * hover state, glyph or colour changes. The drop-downs create a fresh menu on each click, so its
 * check marks reflect the values of that moment. A choice first sets the shared observable, which
 * the views follow, and then starts storing the option in the core. The search bar works on shared
 * text in the same way, so its content survives the widget. Menus and buttons hold references to
 * the instance and context, which must outlive them.
 */
#include "ui/common/widgets/peers/peer_tab_buttons.h"

#include <QActionGroup>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVariantAnimation>

#include "ui/common/shell_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/peers/peer_card.h"
#include "ui/common/widgets/peers/peer_tab_page_rules.h"
#include "ui/common/widgets/peers/peers_view.h"
#include "ui/common/widgets/peers/peers_view_rules.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::peer_tab_page {

namespace {

constexpr int kIconSize = 18;
constexpr int kMenuEntryHeight = 36;
constexpr int kTurnMs = 200;
const QString kSortOption = QStringLiteral("peer-sorting");

QColor themed(common::ShellContext& context, quint32 theme::ThemeData::*member) {
    // The caller names the colour by a pointer to its theme member, so the value is looked up at
    // the time of the call and not stored.
    return theme::toColor(context.themeData().*member);
}

QIcon glyphIcon(Glyph glyph, const QColor& color) {
    // Painted at 36 pixels and then declared to have ratio 2, which makes a sharp 18-pixel icon.
    // The ratio is set after painting: set earlier, it would scale the painter too and the glyph
    // would come out twice too large.
    QPixmap pixmap(kIconSize * 2, kIconSize * 2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintGlyph(painter, QRectF(pixmap.rect()), glyph, color);
    painter.end();
    pixmap.setDevicePixelRatio(2.0);
    return QIcon(pixmap);
}

// A menu whose choices leave it open.
class StayOpenMenu : public QMenu {
  public:
    using QMenu::QMenu;

  protected:
    // QMenu closes itself in its own release handler, so an enabled entry is triggered here and
    // the base class is skipped. Headers, separators and releases outside the entries still go to
    // QMenu. A choice made with the keyboard does not pass through here and closes the menu as
    // usual.
    void mouseReleaseEvent(QMouseEvent* event) override {
        QAction* action = actionAt(event->position().toPoint());
        if (action && action->isEnabled() && !action->isSeparator()) {
            action->trigger();
            return;
        }
        QMenu::mouseReleaseEvent(event);
    }
};

QAction* addHeader(QMenu& menu, const QString& text) {
    QAction* header = menu.addAction(text);
    // Disabled so that the title can't be chosen; StayOpenMenu also relies on this to leave it
    // alone.
    header->setEnabled(false);
    header->setObjectName(QStringLiteral("peerTabMenuHeader"));
    return header;
}

QMenu* styledMenu(QMenu* menu, const QString& objectName) {
    menu->setObjectName(objectName);
    // Each click makes a new menu with the button as parent; without this, closed menus would pile
    // up until the button is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTipsVisible(true);
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: %1px; padding: 0 16px; font-size: 14pt; }")
                            .arg(kMenuEntryHeight - 8));
    return menu;
}

Glyph cardTypeGlyph(peer_card::PeerUiType type) {
    switch (type) {
        case peer_card::PeerUiType::grid:
            return Glyph::grid;
        case peer_card::PeerUiType::tile:
            return Glyph::tile;
        case peer_card::PeerUiType::list:
            return Glyph::list;
    }
    // Reached for a value outside the enumeration, which then draws as grid.
    return Glyph::grid;
}

}  // namespace

QMenu* newStayOpenMenu(QWidget* parent) {
    // The caller adds the entries and opens it, and must not keep a plain pointer past closing, as
    // the menu is gone by then.
    auto* menu = new StayOpenMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

// The context and the optional flag are kept by reference and pointer, not copied, so both must
// live as long as the button.
HoverButton::HoverButton(common::ShellContext& context, Glyph glyph, const QString& tooltip, QWidget* parent,
                         QMargins inset, const utils::Observable<bool>* pressedWhenFalse)
    : QAbstractButton(parent),
      m_context(context),
      m_glyph(glyph),
      m_inset(inset),
      m_pressedWhenFalse(pressedWhenFalse),
      m_colorRole(&theme::ThemeData::textColor) {
    setToolTip(tooltip);
    // A click on the button leaves the keyboard focus where it was, for example in the search
    // field.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // The inset widens the clickable area around the 18-pixel glyph: the default of 4 on each side
    // gives 26 by 26, while the search button's (0, 4, 2, 4) gives 20 by 26.
    setFixedSize(kIconSize + inset.left() + inset.right(), kIconSize + inset.top() + inset.bottom());
    if (m_pressedWhenFalse) m_pressedWhenFalse->bind(this, [this](const bool&) { update(); });
}

void HoverButton::setGlyph(Glyph glyph) {
    m_glyph = glyph;
    update();
}

void HoverButton::setGlyphColor(quint32 theme::ThemeData::*role) {
    m_colorRole = role;
    // Painting prefers a fixed colour over the role, so an earlier one has to be dropped for the
    // role to show.
    m_fixedColor.reset();
    update();
}

void HoverButton::setGlyphColor(QColor color) {
    m_fixedColor = color;
    update();
}

void HoverButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool pressedLook = m_pressedWhenFalse && !m_pressedWhenFalse->value();
    if (m_hovered || pressedLook) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(themed(m_context, &theme::ThemeData::background));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    const QPointF centre = QRectF(rect()).center();
    // QPainter rotates about its origin, so the centre is moved there and back. The rounded
    // background is drawn before this and therefore doesn't turn with the glyph.
    painter.translate(centre);
    painter.rotate(glyphAngle());
    painter.translate(-centre);
    paintGlyph(painter, QRectF(rect().marginsRemoved(m_inset)), m_glyph,
               m_fixedColor.value_or(themed(m_context, m_colorRole)));
}

void HoverButton::mousePressEvent(QMouseEvent* event) {
    // Kept because the click arrives at release, when the pointer may have moved. A click made
    // from code leaves the old point in place, which is (0, 0) before the first press.
    m_pressPoint = event->globalPosition().toPoint();
    QAbstractButton::mousePressEvent(event);
}

void HoverButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HoverButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

RefreshButton::RefreshButton(common::ShellContext& context, std::function<void()> action, QWidget* parent)
    : HoverButton(context, Glyph::refresh, context.translate(QStringLiteral("Refresh")), parent),
      m_animation(new QVariantAnimation(this)) {
    m_animation->setDuration(kTurnMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // Runs when a turn reaches its end; the stop() inside addTurn, in mid-turn, doesn't emit
        // finished, so restarting a turn doesn't chain an extra one.
        if (m_spinning) addTurn();
    });
    connect(this, &QAbstractButton::clicked, this, [this, action = std::move(action)] {
        // The turn starts before the action runs, so the click is answered even when the action
        // takes a while to turn on the spinning flag.
        addTurn();
        action();
    });
}

void RefreshButton::setSpinning(bool spinning) {
    // Repeating the current value must do nothing, or each repeated true would add a turn.
    // Switching off just clears the flag, and the running turn finishes by itself.
    if (spinning == m_spinning) return;
    m_spinning = spinning;
    if (spinning) addTurn();
}

void RefreshButton::addTurn() {
    // Read before the counter grows and the animation stops, so that a turn starts from the angle
    // on screen. A first turn runs from 0 to 360; if another is added halfway, at 180, the
    // animation goes on from 180 to 720 within a new 200 ms, without a jump back.
    const double from =
        m_animation->state() == QAbstractAnimation::Running ? m_animation->currentValue().toDouble() : m_turns * 360.0;
    ++m_turns;
    m_animation->stop();
    m_animation->setStartValue(from);
    m_animation->setEndValue(m_turns * 360.0);
    m_animation->start();
}

double RefreshButton::glyphAngle() const {
    const double turned =
        m_animation->state() == QAbstractAnimation::Running ? m_animation->currentValue().toDouble() : m_turns * 360.0;
    // Upside down: two quarter turns, plus the turns made so far.
    return 180.0 + turned;
}

// Builds both states at once, the lone button and the box, and afterwards just switches which one
// is visible.
PeerSearchBar::PeerSearchBar(UiInstance& instance, bool open, std::function<void(bool)> openChanged, QWidget* parent)
    : QWidget(parent), m_instance(instance), m_openChanged(std::move(openChanged)) {
    setObjectName(QStringLiteral("peerSearchBar"));
    common::ShellContext& context = common::ShellWindow::of(instance).context();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* search = new HoverButton(context, Glyph::search, context.translate(QStringLiteral("Search")), this,
                                   QMargins(0, 4, 2, 4));
    search->setObjectName(QStringLiteral("peerSearchOpen"));
    search->setGlyphColor(&theme::ThemeData::hintColor);
    connect(search, &QAbstractButton::clicked, this, [this] { show(true); });
    m_closed = search;
    row->addWidget(search);

    m_open = new QWidget(this);
    m_open->setObjectName(QStringLiteral("peerSearchBox"));
    m_open->setFixedSize(140, 28);
    m_open->setAttribute(Qt::WA_StyledBackground);
    m_open->setStyleSheet(QStringLiteral("#peerSearchBox { background: %1; border-radius: 6px; }")
                              .arg(theme::cssColor(context.themeData().background)));
    auto* box = new QHBoxLayout(m_open);
    box->setContentsMargins(4, 0, 2, 0);
    box->setSpacing(2);
    auto* icon = new HoverButton(context, Glyph::search, QString(), m_open, QMargins(0, 5, 0, 5));
    icon->setGlyphColor(&theme::ThemeData::hintColor);
    // This icon is decoration; passing the mouse through keeps it from showing the hover
    // background or taking clicks.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->addWidget(icon);
    m_field = new QLineEdit(m_open);
    m_field->setObjectName(QStringLiteral("peerSearchField"));
    m_field->setFrame(false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; font-size: 14pt; }"));
    m_field->setPlaceholderText(context.translate(QStringLiteral("Search ID")));
    // Filled before textChanged is connected, so restoring the shared text doesn't write it back.
    m_field->setText(instance.component<peers_view::PeersViewSettings>().peerSearchTextController().value());
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Two shared values are kept in step: the first refills the field when a bar is built
        // again, the second is the search text itself.
        m_instance.component<peers_view::PeersViewSettings>().peerSearchTextController().set(text);
        peers_view::peerSearchText(m_instance).set(text);
    });
    box->addWidget(m_field, 1);
    auto* close = new HoverButton(context, Glyph::close, context.translate(QStringLiteral("Close")), m_open,
                                  QMargins(2, 5, 2, 5));
    close->setObjectName(QStringLiteral("peerSearchClose"));
    connect(close, &QAbstractButton::clicked, this, [this] {
        // Both values are emptied directly, because clear() emits textChanged only when the field
        // held text.
        m_instance.component<peers_view::PeersViewSettings>().peerSearchTextController().set(QString());
        peers_view::peerSearchText(m_instance).set(QString());
        m_field->clear();
        show(false);
    });
    box->addWidget(close);
    row->addWidget(m_open);
    // Set directly instead of through show(), so building the bar neither takes the focus nor
    // reports a change to openChanged.
    m_closed->setVisible(!open);
    m_open->setVisible(open);
}

// This name hides QWidget::show(), so code that wants to show the whole bar has to use
// setVisible(). The box is made visible before it gets the focus, and the callback, which may be
// empty, comes last.
void PeerSearchBar::show(bool open) {
    m_closed->setVisible(!open);
    m_open->setVisible(open);
    if (open) m_field->setFocus();
    if (m_openChanged) m_openChanged(open);
}

bool PeerSearchBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool focused = event->type() == QEvent::FocusIn;
        // The hint shows only while the field does not have the focus.
        m_field->setPlaceholderText(focused ? QString() : common::translate(m_instance, QStringLiteral("Search ID")));
        // Queued, since a mouse press that brings the focus is handled right after this event and
        // would clear the selection again.
        QMetaObject::invokeMethod(
            m_field,
            [field = QPointer<QLineEdit>(m_field)] {
                if (field) field->selectAll();
            },
            Qt::QueuedConnection);
    }
    // The base class returns false, so the field still receives the focus event itself.
    return QWidget::eventFilter(watched, event);
}

HoverButton* buildViewDropdown(UiInstance& instance, QWidget* parent) {
    common::ShellWindow& window = common::ShellWindow::of(instance);
    common::ShellContext& context = window.context();
    utils::Observable<peer_card::PeerUiType>& type = peer_card::peerCardUiType(instance);
    auto* button =
        new HoverButton(context, cardTypeGlyph(type.value()), context.translate(QStringLiteral("Change view")), parent);
    button->setObjectName(QStringLiteral("peerViewDropdown"));
    type.bind(button, [button](const peer_card::PeerUiType& shown) { button->setGlyph(cardTypeGlyph(shown)); });
    QObject::connect(button, &QAbstractButton::clicked, button, [&instance, button] {
        common::ShellWindow& shell = common::ShellWindow::of(instance);
        common::ShellContext& ctx = shell.context();
        // A plain QMenu, which closes after a choice; its check marks need no action group because
        // the next click builds the menu anew.
        auto* menu = styledMenu(new QMenu(button), QStringLiteral("peerViewMenu"));
        addHeader(*menu, ctx.translate(QStringLiteral("Change view")));
        // When the core reports the option as fixed, the entries still show the current type but
        // can't be chosen.
        const bool fixed = shell.core().mainIsOptionFixed(kCardUiTypeOption);
        const QColor color = themed(ctx, &theme::ThemeData::textColor);
        const std::pair<peer_card::PeerUiType, const char*> choices[] = {
            {peer_card::PeerUiType::grid, "Big tiles"},
            {peer_card::PeerUiType::tile, "Small tiles"},
            {peer_card::PeerUiType::list, "List"},
        };
        for (const auto& [choice, tip] : choices) {
            // The entry has no text, so the icon and the tooltip are all that name it; styledMenu
            // turns on tooltips, which QMenu hides by default.
            QAction* entry = menu->addAction(glyphIcon(cardTypeGlyph(choice), color), QString());
            entry->setObjectName(QStringLiteral("peerViewChoice:%1").arg(int(choice)));
            entry->setToolTip(ctx.translate(QString::fromLatin1(tip)));
            entry->setCheckable(true);
            entry->setChecked(peer_card::peerCardUiType(instance).value() == choice);
            entry->setEnabled(!fixed);
            QObject::connect(entry, &QAction::triggered, button, [&instance, choice] {
                // The set repaints this button's glyph through the binding above. The
                // enumeration's number is what gets stored, "2" for list, and peerUiTypeFromOption
                // reads it back, so renumbering the members would change the meaning of saved
                // settings.
                peer_card::peerCardUiType(instance).set(choice);
                utils::spawn(common::ShellWindow::of(instance).core().setLocalUiOption(kCardUiTypeOption,
                                                                                       QString::number(int(choice))),
                             "store the card type");
            });
        }
        menu->popup(button->pressPoint());
    });
    return button;
}

HoverButton* buildSortDropdown(UiInstance& instance, QWidget* parent) {
    common::ShellWindow& window = common::ShellWindow::of(instance);
    common::ShellContext& context = window.context();
    utils::Observable<QString>& sort = peers_view::peerSort(instance);
    // An unknown key is replaced in the observable and in the store before any menu opens, so
    // later code can rely on a valid one.
    if (!peers_view::isPeerSortType(sort.value())) {
        sort.set(peers_view::kSortRemoteId);
        utils::spawn(window.core().setLocalUiOption(kSortOption, peers_view::kSortRemoteId), "store the sort key");
    }
    auto* button = new HoverButton(context, Glyph::sort, context.translate(QStringLiteral("Sort by")), parent);
    button->setObjectName(QStringLiteral("peerSortDropdown"));
    QObject::connect(button, &QAbstractButton::clicked, button, [&instance, button] {
        common::ShellContext& ctx = common::ShellWindow::of(instance).context();
        auto* menu = styledMenu(new StayOpenMenu(button), QStringLiteral("peerSortMenu"));
        addHeader(*menu, ctx.translate(QStringLiteral("Sort by")));
        // The group is exclusive: as this menu stays open, choosing a key has to uncheck the
        // previous one on screen.
        auto* group = new QActionGroup(menu);
        for (const QString& key : peers_view::peerSortTypeValues()) {
            QAction* entry = menu->addAction(ctx.translate(key));
            entry->setObjectName(QStringLiteral("peerSortChoice:") + key);
            entry->setCheckable(true);
            entry->setChecked(peers_view::peerSort(instance).value() == key);
            group->addAction(entry);
            QObject::connect(entry, &QAction::triggered, button, [&instance, key] {
                peers_view::peerSort(instance).set(key);
                utils::spawn(common::ShellWindow::of(instance).core().setLocalUiOption(kSortOption, key),
                             "store the sort key");
            });
        }
        menu->popup(button->pressPoint());
    });
    return button;
}

}  // namespace quillmar::peer_tab_page
