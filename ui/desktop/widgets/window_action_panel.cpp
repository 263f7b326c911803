/*
 * Manages the arrow for tabs that are out of sight and the menu it opens. The panel listens to two
 * observables, the controller's tab state and the list of invisible keys, and runs refresh() on a
 * change of either to create, update or remove the arrow. The arrow stores only keys; labels and
 * numbers are read when openMenu() builds the items. Each item works through callbacks that look
 * its tab up again by key, because the tab list can change while the menu is open.
 */
#include "ui/desktop/widgets/window_action_panel.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <memory>

#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/icons.h"
#include "ui/desktop/widgets/anchored_popup_menu.h"
#include "ui/desktop/widgets/tab_rules.h"

namespace quillmar::desktop {

namespace {

constexpr int kItemPadding = 16;
constexpr int kItemCloseSize = 16;

// Returns null when no tab has the key. The result points into the controller's current state, so
// use it before anything changes the tabs and do not store it.
const TabInfo* findTab(const DesktopTabController& controller, const QString& key) {
    const auto& tabs = controller.state.value().tabs;
    auto found = std::find_if(tabs.begin(), tabs.end(), [&](const TabInfo& t) { return t.key == key; });
    return found == tabs.end() ? nullptr : &*found;
}

}  // namespace

TabDropDownItem::TabDropDownItem(common::ShellContext& context, const QString& text, std::function<bool()> closable,
                                 std::function<void()> onChoose, std::function<void()> onClose, QWidget* parent)
    : QAbstractButton(parent),
      m_context(context),
      m_text(text),
      m_closable(std::move(closable)),
      m_onChoose(std::move(onChoose)),
      m_onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("tabDropDownItem"));
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(TabDropDownButton::kItemHeight);
    setAttribute(Qt::WA_Hover, true);
    // Without tracking, moves arrive only while a button is held, and the close icon could not
    // react to a hovering pointer.
    setMouseTracking(true);
    // The base class emits clicked from inside its release handling, so the target is whatever
    // track() stored just before in mouseReleaseEvent().
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A local copy keeps the callback alive even if running it closes the menu and destroys
        // this item.
        auto action = m_closeHovered ? m_onClose : m_onChoose;
        if (action) {
            action();
        }
    });
}

QSize TabDropDownItem::sizeHint() const {
    // Measured when asked: the window's style sheet sets the font only once the item is in it.
    ensurePolished();
    const int textWidth = fontMetrics().horizontalAdvance(m_text);
    // Room for the close icon is counted even while it is hidden, so hovering never changes the
    // width. A text 100 pixels wide gives 16 + 100 + 16 + 16 + 16 = 164.
    return QSize(kItemPadding + textWidth + kItemPadding + kItemCloseSize + kItemPadding,
                 TabDropDownButton::kItemHeight);
}

QRect TabDropDownItem::closeRect() const {
    // In an item of 164 by 32 the icon starts at x = 164 - 16 - 16 = 132 and y = (32 - 16) / 2 =
    // 8. Painting and hit testing both use this rectangle, so they must keep sharing it.
    return QRect(width() - kItemPadding - kItemCloseSize, (height() - kItemCloseSize) / 2, kItemCloseSize,
                 kItemCloseSize);
}

void TabDropDownItem::paintEvent(QPaintEvent*) {
    const theme::ThemeData& theme = m_context.themeData();
    QPainter painter(this);
    if (underMouse()) {
        painter.fillRect(rect(), theme::toColor(theme.hoverColor));
    }
    painter.setPen(theme::toColor(theme.textColor));
    // The right inset is 2 * 16 + 16 = 48, which ends the text one padding before the close icon.
    painter.drawText(rect().adjusted(kItemPadding, 0, -(2 * kItemPadding + kItemCloseSize), 0),
                     Qt::AlignVCenter | Qt::AlignLeft, m_text);
    if (closeShown()) {
        const QColor glyph =
            m_closeHovered ? QColor::fromRgba(TabDropDownButton::kCloseHoverRed) : theme::toColor(theme.textColor);
        painter.drawPixmap(closeRect().topLeft(),
                           widgets::iconPixmap(widgets::Icon::close, kItemCloseSize, glyph, devicePixelRatioF()));
    }
}

void TabDropDownItem::track(QPointF pos) {
    // Asking closeShown() first means that, for a tab that cannot be closed, a click where the
    // icon would be still chooses the tab.
    m_closeHovered = closeShown() && closeRect().contains(pos.toPoint());
    update();
}

void TabDropDownItem::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    track(event->position());
}

void TabDropDownItem::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    // No move event follows once the pointer is outside, so the flag has to be cleared here or it
    // would stay set.
    m_closeHovered = false;
    update();
}

void TabDropDownItem::mouseMoveEvent(QMouseEvent* event) {
    track(event->position());
    QAbstractButton::mouseMoveEvent(event);
}

void TabDropDownItem::mouseReleaseEvent(QMouseEvent* event) {
    // The click that the release makes goes to the target under it.
    track(event->position());
    QAbstractButton::mouseReleaseEvent(event);
}

TabDropDownButton::TabDropDownButton(common::ShellContext& context, DesktopTabController& controller, QStringList keys,
                                     LabelGetter labelGetter, QWidget* parent)
    : QWidget(parent),
      m_context(context),
      m_controller(controller),
      m_keys(std::move(keys)),
      m_labelGetter(std::move(labelGetter)) {
    setObjectName(QStringLiteral("tabDropDown"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* icon = new ActionIcon(context,
                                ActionIconOptions{.message = std::nullopt,
                                                  .icon = widgets::Icon::arrowDropDown,
                                                  .onTap = [this] { openMenu(m_pressedAt); },
                                                  .onTapDown = [this](QPoint at) { m_pressedAt = at; },
                                                  .isClose = false,
                                                  .iconSize = 12,
                                                  .boxSize = 27},
                                this);
    row->addWidget(icon);
}

// Builds items for those of the stored keys that still have a tab, in tab order rather than in the
// order of the keys. Does nothing when there is no navigator overlay to place the menu in.
void TabDropDownButton::openMenu(QPoint globalPos) {
    QWidget* overlay = m_context.navigatorOverlay;
    if (overlay == nullptr) {
        return;
    }
    auto route = std::make_shared<MenuRoute>();
    // The items' callbacks hold the route weakly so that they do not prolong its life. Once it is
    // gone, closeMenu does nothing.
    std::weak_ptr<MenuRoute> weakRoute = route;
    auto closeMenu = [weakRoute] {
        if (auto r = weakRoute.lock()) {
            r->pop();
        }
    };
    QList<QWidget*> items;
    const auto& tabs = m_controller.state.value().tabs;
    // The callbacks capture the controller and not this button, because refresh() can delete the
    // button while its menu is open. The controller must outlive the menu.
    DesktopTabController* controller = &m_controller;
    for (int i = 0; i < static_cast<int>(tabs.size()); ++i) {
        const QString key = tabs[i].key;
        if (!m_keys.contains(key)) {
            continue;
        }
        // The label is read once here; an open menu does not follow later changes of it.
        const QString label = m_labelGetter ? m_labelGetter(key)->value() : tabs[i].label;
        auto closable = [controller, key] {
            const TabInfo* tab = findTab(*controller, key);
            return tab != nullptr && static_cast<bool>(tab->onTabCloseButton);
        };
        auto choose = [controller, key, closeMenu] {
            controller->jumpToByKey(key);
            closeMenu();
        };
        auto close = [controller, key, closeMenu] {
            if (const TabInfo* tab = findTab(*controller, key); tab != nullptr && tab->onTabCloseButton) {
                // The callback may remove the tab that stores it, so a copy is run instead of the
                // stored one.
                auto onClose = tab->onTabCloseButton;
                onClose();
            }
            closeMenu();
        };
        // The number is the position among all tabs, not among the hidden ones: if the second and
        // fourth of four tabs are hidden, the items begin with "2. " and "4. ".
        items << new TabDropDownItem(m_context, QString::number(i + 1) + QStringLiteral(". ") + label, closable, choose,
                                     close);
    }
    const QPointF at = overlay->mapFromGlobal(globalPos);
    // The menu keeps its route alive until it closes.
    (void)anchored_popup_menu::showMenu(m_context, route, items, QRectF(at, QSizeF(0, 0)));
}

WindowActionPanel::WindowActionPanel(common::ShellContext& context, DesktopTabController& controller, QWidget* tail,
                                     utils::Observable<QStringList>& invisibleTabKeys, LabelGetter labelGetter,
                                     QWidget* parent)
    : QWidget(parent),
      m_context(context),
      m_controller(controller),
      m_invisibleTabKeys(invisibleTabKeys),
      m_labelGetter(std::move(labelGetter)),
      m_slot(new QWidget) {
    setObjectName(QStringLiteral("windowActionPanel"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch();
    // The slot holds the arrow's place before the tail, since the arrow itself is created and
    // removed later.
    m_slot->setObjectName(QStringLiteral("tabDropDownSlot"));
    auto* slotRow = new QHBoxLayout(m_slot);
    slotRow->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_slot, 0, Qt::AlignVCenter);
    if (tail != nullptr) {
        row->addWidget(tail, 0, Qt::AlignVCenter);
    }
    controller.state.bind(this, [this](const DesktopTabState&) { refresh(); });
    invisibleTabKeys.bind(this, [this](const QStringList&) { refresh(); });
    refresh();
}

bool WindowActionPanel::showTabDowndown() const {
    return showTabDropdown(m_controller.tabType(), m_controller.length());
}

QStringList WindowActionPanel::existingInvisibleTab() const {
    return existingInvisibleTabs(m_invisibleTabKeys.value(), m_controller.state.value().tabs);
}

// Runs on each change of the tabs or of the invisible keys, so an existing button is reused and
// only gets new keys. A menu that is already open keeps the items it was built with.
void WindowActionPanel::refresh() {
    const QStringList keys = existingInvisibleTab();
    const bool show = showTabDowndown() && !keys.isEmpty();
    if (!show) {
        if (m_dropDown) {
            m_dropDown->hide();
            // Deletion is deferred because this can run inside a call that began in the button.
            // The pointer is cleared at once, since otherwise the next refresh would find the
            // dying button and reuse it.
            m_dropDown->deleteLater();
            m_dropDown = nullptr;
        }
        return;
    }
    if (m_dropDown) {
        m_dropDown->setKeys(keys);
        return;
    }
    // Showing the button lays the bar out again, which may report the tabs' visibility and
    // come back here: nothing may follow the show.
    m_dropDown = new TabDropDownButton(m_context, m_controller, keys, m_labelGetter, m_slot);
    m_slot->layout()->addWidget(m_dropDown);
    // m_dropDown is already set at this point, so a nested refresh() updates this button instead
    // of creating a second one.
    m_dropDown->show();
}

}  // namespace quillmar::desktop
