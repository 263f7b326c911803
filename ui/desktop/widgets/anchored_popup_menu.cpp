/*
 * Builds popup menus from entries and shows them as a themed card in one of two ways.
 * buildMenuItems() turns entries into widgets whose clicks go back to the entry together with the
 * MenuRoute; PopupMenu stacks such widgets, sizes itself to them and follows the theme. showMenu()
 * puts the panel on a barrier layer over the overlay and gives the route a close function, so
 * items that close the menu and presses outside it both end in MenuRoute::pop(), which completes
 * the returned future. showRightMenu() uses neither barrier nor route: its menu goes through a
 * shared close function, a newer menu or a timer.
 */
#include "ui/desktop/widgets/anchored_popup_menu.h"

#include <QCheckBox>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/overlay.h"
#include "ui/desktop/widgets/popup_menu_layout.h"

namespace quillmar::desktop {

namespace {

// Used twice, and the two must agree: as the column's top and bottom margins, and in the height
// that fitTo() computes.
constexpr int kPanelPadding = 8;
constexpr int kRightMenuLifetimeMs = 300 * 1000;

// A style without a colour leaves the text in the menu's own colour, which follows the theme.
QString styleText(const TextStyle& style) {
    QString text = QStringLiteral("font-size: %1px; font-weight: %2;").arg(style.fontSize).arg(style.weight);
    if (style.color) {
        text += QStringLiteral(" color: %1;").arg(theme::cssColor(*style.color));
    }
    return text;
}

// The full-overlay layer of a shown menu: a click outside the panel closes it.
class MenuBarrier : public QWidget {
  public:
    MenuBarrier(std::function<void()> onOutside) : m_onOutside(std::move(onOutside)) {
        setObjectName(QStringLiteral("menuBarrier"));
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (m_onOutside) {
            // The call runs on a copy, so the callback and the route it holds stay alive even if
            // this layer goes away meanwhile.
            auto close = m_onOutside;
            close();
        }
    }

  private:
    std::function<void()> m_onOutside;
};

QWidget* buttonItem(const std::shared_ptr<MenuEntryButton>& entry, const MenuConfig& config,
                    const std::shared_ptr<MenuRoute>& host) {
    // An entry without an enabled state gets one that is on. It is stored in the entry itself, so
    // the code below can read and bind it without a null check.
    if (!entry->enabled) {
        entry->enabled = std::make_shared<utils::Observable<bool>>(true);
    }
    auto* item = new QWidget;
    item->setObjectName(QStringLiteral("menuEntryButton"));
    auto* layout = new QHBoxLayout(item);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* button = new QPushButton;
    button->setProperty("kind", QStringLiteral("text"));
    button->setObjectName(QStringLiteral("menuEntryAction"));
    button->setFixedHeight(config.itemHeight);
    if (config.boxWidth) {
        button->setFixedWidth(*config.boxWidth);
    }
    auto* inner = new QHBoxLayout(button);
    inner->setContentsMargins(entry->padding);
    QPointer<QPushButton> guard(button);
    // The entry owns the observable that refresh is bound to, so a strong pointer here would make
    // the entry keep itself alive. The guard on the button also covers `inner` and `item`: the
    // layout belongs to the button, and the button sits inside the item.
    std::weak_ptr<MenuEntryButton> weak = entry;
    auto refresh = [guard, weak, inner, item](bool enabled) {
        auto e = weak.lock();
        if (!guard || !e) {
            return;
        }
        // takeAt() hands over the layout item but not its widget, so both are deleted here;
        // otherwise the old text would stay on the button beside the new one.
        while (QLayoutItem* old = inner->takeAt(0)) {
            delete old->widget();
            delete old;
        }
        // Enabled, the text takes the theme's title colour from the menu.
        const TextStyle style = enabled ? MenuEntryBase::enabledStyle(std::nullopt) : MenuEntryBase::disabledStyle();
        QWidget* child = e->childBuilder ? e->childBuilder(style) : new QLabel;
        // Mouse events pass through the content to the button below, which would otherwise miss
        // clicks made on the text.
        child->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        if (auto* label = qobject_cast<QLabel*>(child)) {
            label->setStyleSheet(styleText(style));
        }
        inner->addWidget(child, 0, Qt::AlignLeft | Qt::AlignVCenter);
        guard->setEnabled(enabled);
        // A push button's own size hint knows nothing of the content laid out inside it.
        item->setMinimumWidth(std::max(guard->sizeHint().width(), inner->sizeHint().width()));
    };
    // Fills the button for the present value; the binding after it rebuilds the content on later
    // changes and ends with the button.
    refresh(entry->enabled->value());
    entry->enabled->bind(button, refresh);
    // The connection holds the entry and the route strongly, so both live at least as long as the
    // button, whatever the caller does with its own pointers.
    QObject::connect(button, &QPushButton::clicked, button, [entry, host] { entry->click(*host); });
    layout->addWidget(button);
    return item;
}

QWidget* switchItem(const std::shared_ptr<MenuEntrySwitchBase>& entry, const MenuConfig& config,
                    const std::shared_ptr<MenuRoute>& host) {
    // As with a button's enabled state, a missing style is created in the entry, so that there is
    // something to bind the label to.
    if (!entry->textStyle) {
        entry->textStyle = std::make_shared<utils::Observable<TextStyle>>(MenuEntryBase::enabledStyle(std::nullopt));
    }
    auto* item = new QWidget;
    item->setObjectName(QStringLiteral("menuEntrySwitch"));
    auto* layout = new QHBoxLayout(item);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QPushButton;
    row->setObjectName(QStringLiteral("menuEntryRow"));
    row->setProperty("kind", QStringLiteral("text"));
    row->setFixedHeight(config.itemHeight);
    if (config.boxWidth) {
        row->setFixedWidth(*config.boxWidth);
    }
    auto* inner = new QHBoxLayout(row);
    inner->setContentsMargins(entry->padding);
    auto* label = new QLabel(entry->text);
    label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    label->setStyleSheet(styleText(entry->textStyle->value()));
    entry->textStyle->bind(label, [label](const TextStyle& style) { label->setStyleSheet(styleText(style)); });
    inner->addWidget(label);
    inner->addStretch(1);
    auto* box = new QCheckBox;
    box->setObjectName(QStringLiteral("menuEntryCheckbox"));
    box->setChecked(entry->curOption()->value());
    entry->curOption()->bind(box, [box](bool value) {
        // Setting the box from the option is not a user action, so its signals stay silent while
        // it follows the value.
        const QSignalBlocker quiet(box);
        box->setChecked(value);
    });
    box->setEnabled(entry->isEnabled());
    if (entry->enabled) {
        entry->enabled->bind(box, [box](bool enabled) { box->setEnabled(enabled); });
    }
    inner->addWidget(box, 0, Qt::AlignRight);
    // The row keeps the enabled state it was built with.
    const bool rowEnabled = entry->isEnabled();
    QObject::connect(row, &QPushButton::clicked, row, [entry, host, rowEnabled] {
        if (rowEnabled) {
            entry->clickRow(*host);
        }
    });
    QObject::connect(box, &QCheckBox::clicked, box, [entry, host, box](bool checked) {
        // The box shows the entry's value, not the click, until the entry stores a new one.
        const QSignalBlocker quiet(box);
        // `checked` still carries what the user asked for. With a stored value of false, a click
        // arrives as true, the box goes back to unticked, and checkboxChanged(true) decides; the
        // binding above ticks the box if the option then changes.
        box->setChecked(entry->curOption()->value());
        entry->checkboxChanged(checked, *host);
    });
    layout->addWidget(row);
    // Wide enough for the label, the box and the entry's padding, plus 16 px that keep the text
    // and the box apart.
    item->setMinimumWidth(label->sizeHint().width() + box->sizeHint().width() + entry->padding.left() +
                          entry->padding.right() + 16);
    return item;
}

}  // namespace

PopupMenuItem::PopupMenuItem(QWidget* child, std::function<void()> onTap, int height, std::optional<QMargins> padding) {
    setObjectName(QStringLiteral("popupMenuItem"));
    setProperty("kind", QStringLiteral("text"));
    setMinimumHeight(height);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(padding.value_or(QMargins(16, 0, 16, 0)));
    child->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    layout->addWidget(child, 0, Qt::AlignLeft | Qt::AlignVCenter);
    // The action runs before the menu closes. The route comes from the "menuRoute" property that
    // showMenu() sets; without it the pointer is null and the tap runs just the action, as in a
    // menu from showRightMenu().
    connect(this, &QPushButton::clicked, this, [this, onTap] {
        if (onTap) {
            onTap();
        }
        if (auto host = property("menuRoute").value<void*>()) {
            static_cast<MenuRoute*>(host)->pop();
        }
    });
}

PopupMenuDivider::PopupMenuDivider(int height) {
    setObjectName(QStringLiteral("popupMenuDivider"));
    setFixedHeight(height);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Coloured by the menu's sheet, as its texts are.
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("popupMenuDividerLine"));
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    layout->addWidget(line, 0, Qt::AlignVCenter);
}

PopupMenu::PopupMenu(common::ShellContext& context, const QList<QWidget*>& items, std::optional<double> elevation,
                     QWidget* parent)
    : QFrame(parent),
      m_context(context),
      m_elevation(elevation),
      m_items(items),
      m_shadow(new QGraphicsDropShadowEffect(this)),
      m_styleChange(context.timers) {
    setObjectName(QStringLiteral("popupMenu"));
    setGraphicsEffect(m_shadow);
    apply(menuSurface(context.themeData(), m_elevation));
    context.brightness.bind(this, [this](theme::Brightness) { themeChanged(); });
    // One slot for each item, in the same order as m_items; a slot stays empty until the item's
    // first resize event.
    m_itemSizes.resize(items.size());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("popupMenuScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, kPanelPadding, 0, kPanelPadding);
    layout->setSpacing(0);
    for (QWidget* item : items) {
        // The panel watches its items to learn the sizes that the layout gives them; see
        // eventFilter().
        item->installEventFilter(this);
        layout->addWidget(item);
    }
    scroll->setWidget(column);
    outer->addWidget(scroll);
}

bool PopupMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        const qsizetype index = m_items.indexOf(static_cast<QWidget*>(watched));
        if (index >= 0) {
            m_itemSizes[index] = static_cast<QWidget*>(watched)->size();
        }
    }
    // The event is only observed. Returning true would keep the resize from the item itself.
    return false;
}

void PopupMenu::themeChanged() {
    // The blend starts from the surface drawn now, not from the old theme's. If the theme changes
    // again halfway through a blend, the colours carry on from the mixture on screen instead of
    // jumping.
    const MenuSurface from = m_surface;
    const MenuSurface to = menuSurface(m_context.themeData(), m_elevation);
    if (from == to) {
        // The panel already has the target look, so a blend still running towards another theme
        // must not move it away.
        m_styleChange.stop();
        return;
    }
    m_styleChange.animate(
        0, 1, kStyleChangeMs, [this, from, to](double t) { apply(lerp(from, to, t)); }, linearCurve);
}

void PopupMenu::apply(const MenuSurface& surface) {
    m_surface = surface;
    // The panel's own sheet wins over the window's: its card, and the colour of every text below
    // it that sets none of its own.
    setStyleSheet(QStringLiteral("QFrame#popupMenu { background: %1; border: 1px solid %2; border-radius: %3px; }\n"
                                 "QWidget { color: %4; }\n"
                                 "QFrame#popupMenuDividerLine { background: %5; border: none; }")
                      .arg(theme::cssColor(surface.background), theme::cssColor(surface.border))
                      .arg(surface.radius)
                      .arg(theme::cssColor(surface.textColor), theme::cssColor(surface.divider)));
    const MenuShadow shadow = menuShadow(surface.elevation);
    m_shadow->setBlurRadius(shadow.blurRadius);
    m_shadow->setOffset(0, shadow.offsetY);
    m_shadow->setColor(QColor::fromRgba(shadow.color));
}

// Widths take the maximum and heights add up. Items of 100x20 and 140x20 give a width of 140 and a
// height of 2 * 8 + 40 = 56; with frameWidth() at 0 the panel becomes 142x58, the extra 2 px being
// the 1 px border on both sides. Beyond `maxSize` the height is cut and the column scrolls.
void PopupMenu::fitTo(const QSizeF& maxSize) {
    int width = 0;
    int height = 2 * kPanelPadding;
    for (QWidget* item : m_items) {
        // The minimum size counts too, since the items built above state the width of their
        // content there and not in a size hint.
        const QSize hint = item->sizeHint().expandedTo(item->minimumSize());
        width = std::max(width, hint.width());
        height += hint.height();
    }
    const int frame = 2 * frameWidth() + 2;
    resize(std::min(width + frame, static_cast<int>(maxSize.width())),
           std::min(height + frame, static_cast<int>(maxSize.height())));
}

void MenuRoute::pop() {
    if (m_closed || !m_close) {
        return;
    }
    // Marked closed, and the function moved out, before the call: a second pop() made while
    // closing returns at once, so the menu closes once.
    m_closed = true;
    auto close = std::move(m_close);
    close();
}

// The items take their theme from the menu that shows them, not from the context they are built in.
QList<QWidget*> buildMenuItems(common::ShellContext&, const std::vector<std::shared_ptr<MenuEntryBase>>& entries,
                               const MenuConfig& config, const std::shared_ptr<MenuRoute>& host) {
    QList<QWidget*> items;
    for (const auto& entry : entries) {
        if (auto button = std::dynamic_pointer_cast<MenuEntryButton>(entry)) {
            items << buttonItem(button, config, host);
        } else if (auto toggle = std::dynamic_pointer_cast<MenuEntrySwitchBase>(entry)) {
            items << switchItem(toggle, config, host);
        } else if (auto custom = std::dynamic_pointer_cast<MenuEntryCustom>(entry)) {
            items << custom->build(config, host);
        } else {
            // Whatever matched none of the types above, a null entry included, becomes a divider.
            items << new PopupMenuDivider(config.dividerHeight);
        }
    }
    return items;
}

namespace anchored_popup_menu {

async::Future<bool> showMenu(common::ShellContext& context, const std::shared_ptr<MenuRoute>& route,
                             const QList<QWidget*>& items, const QRectF& position, std::optional<double> elevation) {
    async::Promise<bool> done;
    QWidget* overlay = context.navigatorOverlay;
    if (overlay == nullptr) {
        // With no overlay to show on, the future completes at once with false and the route is
        // given no close function.
        done.resolve(false);
        return done.future();
    }
    // The barrier's callback owns a reference to the route. That keeps the route alive as long as
    // the layer, and so the raw pointer that the items receive below stays valid.
    auto* layer = new MenuBarrier([route] { route->pop(); });
    // The layer may already have gone with its overlay when the route is popped, hence the
    // QPointer; the future completes either way. deleteLater() lets the click handler that led
    // here finish before its widget is destroyed.
    route->setClose([layer = QPointer<MenuBarrier>(layer), done]() mutable {
        if (layer) {
            layer->hide();
            layer->deleteLater();
        }
        done.resolve(true);
    });
    for (QWidget* item : items) {
        if (auto* menuItem = dynamic_cast<PopupMenuItem*>(item)) {
            menuItem->setProperty("menuRoute", QVariant::fromValue<void*>(route.get()));
        }
    }
    auto* panel = new PopupMenu(context, items, elevation, layer);
    if (auto* host = dynamic_cast<widgets::OverlayHost*>(overlay)) {
        host->insert(layer);
    } else {
        layer->setParent(overlay);
        layer->setGeometry(overlay->rect());
        layer->show();
    }
    const QMargins insets;  // the window keeps no safe-area insets on the desktop
    const QSizeF overlaySize = overlay->size();
    // Fit first, then place: the position depends on the panel's final size.
    panel->fitTo(popupMenuMaxSize(overlaySize, insets));
    panel->move(
        popupMenuPosition(overlaySize, panel->size(), RelativeRect::fromRect(position, overlaySize), insets).toPoint());
    panel->show();
    panel->raise();
    return done.future();
}

}  // namespace anchored_popup_menu

namespace tabbar_widget {

std::function<void()> showRightMenu(common::ShellContext& context,
                                    const std::function<PopupMenu*(std::function<void()> close)>& builder,
                                    const QPoint& target) {
    if (context.attachedMenu) {
        context.attachedMenu->deleteLater();
        context.attachedMenu = nullptr;
    }
    QWidget* window = context.navigatorOverlay ? context.navigatorOverlay->parentWidget() : nullptr;
    // The close function has to exist before the menu, because the builder wires it into the
    // items. Both share this holder, which is empty until the menu is built; closing before that,
    // or twice, does nothing.
    auto holder = std::make_shared<QPointer<PopupMenu>>();
    std::function<void()> close = [holder] {
        if (*holder) {
            (*holder)->hide();
            (*holder)->deleteLater();
            *holder = nullptr;
        }
    };
    if (window == nullptr) {
        return close;
    }
    PopupMenu* menu = builder(close);
    *holder = menu;
    // The parent is set before the menu is shown, since a widget without one would open as a
    // window of its own. It also makes move() below count in the window's coordinates, as `target`
    // does.
    menu->setParent(window);
    const QSizeF windowSize = window->size();
    menu->fitTo(popupMenuMaxSize(windowSize, QMargins()));
    // To the right of the point and aligned with its top, shifted back inside the window.
    menu->move(popupMenuPosition(windowSize, menu->size(),
                                 RelativeRect::fromRect(QRectF(target, QSizeF(0, 0)), windowSize), QMargins())
                   .toPoint());
    menu->show();
    menu->raise();
    context.attachedMenu = menu;
    // The timer is not cancelled when the menu goes earlier. The holder is empty by then, so the
    // late call does nothing, and it cannot touch a newer menu, which has its own holder.
    context.timers.singleShot(kRightMenuLifetimeMs, close);
    return close;
}

}  // namespace tabbar_widget

}  // namespace quillmar::desktop
