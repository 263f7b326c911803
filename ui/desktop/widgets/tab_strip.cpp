/*
 * Draws the row of tabs in a title bar and keeps it in step with the tab controller. A state
 * change rebuilds the row, reusing views by key, while a page change or a settled wheel burst
 * starts the animation. Rebuilds, resizes and animation steps all end in setOffset, which clamps
 * the offset, moves the content widget and reports which tabs are out of sight. Clicks go the
 * other way, through actions that look up the tab in the controller's current state by the view's
 * index. Inside a tab, restyle is where selection, hover and theme turn into colours.
 */
#include "ui/desktop/widgets/tab_strip.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

#include "ui/common/widgets/icons.h"
#include "ui/desktop/widgets/delayed_tooltip.h"
#include "ui/desktop/widgets/tab_rules.h"

namespace quillmar::desktop {

namespace {

constexpr int kPaddingStart = 10;
constexpr int kPaddingEnd = 5;
constexpr int kCloseGap = 10;
constexpr int kCloseSize = 18;
constexpr int kIconGap = 5;
// Left free above and below the divider: a 28-px tab gets a line of 8 px, a 27-px one a line of 7
// px.
constexpr int kDividerInset = 10;

const theme::TabbarTheme& tabbar(const common::ShellContext& context) { return context.themeData().tabbar; }

// The fromRgba call keeps the alpha byte, which QColor's constructor from a QRgb would ignore.
QColor color(quint32 argb) { return QColor::fromRgba(argb); }

}  // namespace

TabCloseButton::TabCloseButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("tabCloseButton"));
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kCloseSize, kCloseSize);
    // Makes Qt repaint the button when the pointer enters or leaves, so the circle comes and goes.
    setAttribute(Qt::WA_Hover, true);
}

void TabCloseButton::setShown(bool shown, const QColor& icon, const QColor& hover) {
    m_shown = shown;
    m_icon = icon;
    m_hover = hover;
    // While hidden the tab takes the clicks at this place.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    update();
}

void TabCloseButton::paintEvent(QPaintEvent*) {
    if (!m_shown) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hovered()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_hover);
        painter.drawEllipse(rect());
    }
    // The cross is drawn a little smaller than the circle around it.
    const int glyph = kCloseSize - 4;
    // 2 + 14 + 2 makes up the 18 px of the button, which centres the cross.
    painter.drawPixmap(2, 2, widgets::iconPixmap(widgets::Icon::close, glyph, m_icon, devicePixelRatioF()));
}

TabView::TabView(common::ShellContext& context, DesktopTabType type, const TabLook& look, const TabInfo& tab,
                 QWidget* parent)
    : QAbstractButton(parent),
      m_context(context),
      m_type(type),
      m_look(look),
      m_key(tab.key),
      m_selectedIcon(tab.selectedIcon),
      m_unselectedIcon(tab.unselectedIcon),
      m_closable(tab.closable) {
    setObjectName(QStringLiteral("tab:") + tab.key);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(tabHeight(type));
    setAttribute(Qt::WA_Hover, true);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kPaddingStart, 0, kPaddingEnd + 1, 0);  // 1 px for the divider
    row->setSpacing(0);

    m_label = new QLabel;
    m_label->setObjectName(QStringLiteral("tabLabel"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->installEventFilter(this);
    // Only with both icons set does the tab show one.
    const bool hasIcons = !m_selectedIcon.isEmpty() && !m_unselectedIcon.isEmpty();
    if (hasIcons) {
        m_icon = new QLabel;
        m_icon->setObjectName(QStringLiteral("tabIcon"));
        m_icon->setFixedSize(kTabIconSize + kIconGap, kTabIconSize);
    }
    QWidget* content = nullptr;
    if (m_look.tabBuilder) {
        content = m_look.tabBuilder(m_key, m_icon, m_label, TabThemeConf{static_cast<double>(kTabIconSize)});
    }
    // A builder that returns null counts as no builder, and the standard row is built. The
    // stretches on both sides keep icon and label centred when the tab is wider than they are.
    if (content == nullptr) {
        content = new QWidget;
        auto* centred = new QHBoxLayout(content);
        centred->setContentsMargins(0, 0, 0, 0);
        centred->setSpacing(0);
        centred->addStretch();
        if (m_icon != nullptr) {
            centred->addWidget(m_icon);
        }
        centred->addWidget(m_label);
        centred->addStretch();
    }
    // Covers the icon and label inside as well, so clicks on them reach the tab. The close button
    // sits outside this widget and still gets its own.
    content->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    row->addWidget(content);
    row->addSpacing(kCloseGap);
    m_close = new TabCloseButton;
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    // Both actions may rebuild the strip or remove this tab: each runs from a copy.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (auto tap = m_onTap) {
            tap();
        }
    });
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (auto close = m_onClose) {
            close();
        }
    });

    // Without a getter the label is wrapped in an observable of its own, so both cases share one
    // path. A getter must not return null, as the result is used straight away. The member keeps
    // the observable alive for as long as the subscription.
    m_labelSource =
        m_look.labelGetter ? m_look.labelGetter(tab.label) : std::make_shared<utils::Observable<QString>>(tab.label);
    m_labelSubscription = m_labelSource->subscribe([this](const QString& text) { setLabel(text); });
    setLabel(m_labelSource->value());
    // Bound last because restyle uses the label and the close button without a check.
    m_context.brightness.bind(this, [this](theme::Brightness) { restyle(); });
}

// The selection is stored as an index next to the tab's own, so a move of the selection has to
// reach every view: the old and new tabs change colour and their neighbours' dividers change too.
// The rebuild of the strip sees to that.
void TabView::setPlace(int index, int selected, bool closable) {
    m_index = index;
    m_selected = selected;
    m_closable = closable;
    restyle();
}

void TabView::setActions(std::function<void()> onTap, std::function<void()> onClose) {
    m_onTap = std::move(onTap);
    m_onClose = std::move(onClose);
}

bool TabView::dividerVisible() const { return dividerShown(m_index, m_selected); }

bool TabView::closeVisible() const { return hovered() && m_closable; }

void TabView::setLabel(const QString& label) {
    m_fullLabel = m_context.translate(label);
    // The main window's tabs show no tooltip.
    m_label->setToolTip(m_type == DesktopTabType::main ? QString() : plainTooltip(m_fullLabel));
    elideLabel();
}

void TabView::elideLabel() {
    const int maxWidth = m_look.maxLabelWidth.value_or(kDefaultMaxLabelWidth);
    // Applies pending style and font first, so the metrics are those the label draws with. The cut
    // starts from the full label each time, so measuring again never shortens an already shortened
    // text.
    m_label->ensurePolished();
    m_label->setText(m_label->fontMetrics().elidedText(m_fullLabel, Qt::ElideRight, maxWidth));
    m_label->setMaximumWidth(maxWidth);
    updateGeometry();
}

bool TabView::eventFilter(QObject* watched, QEvent* event) {
    // A label measured before the window's font reached it would be cut at both ends.
    if (watched == m_label && event->type() == QEvent::FontChange) elideLabel();
    return QAbstractButton::eventFilter(watched, event);
}

void TabView::restyle() {
    const theme::TabbarTheme& colors = tabbar(m_context);
    const bool selected = isSelected();
    m_label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;")
            .arg(color(selected ? colors.selectedTextColor : colors.unSelectedTextColor).name(QColor::HexArgb)));
    if (m_icon != nullptr) {
        const QString name = selected ? m_selectedIcon : m_unselectedIcon;
        const QColor tint = color(selected ? colors.selectedTabIconColor : colors.unSelectedTabIconColor);
        if (auto icon = widgets::iconNamed(name)) {
            // The pixmap is 23 by 18 logical px with the icon at its left, so the 5 px on the
            // right stay clear as the gap to the label. At a pixel ratio of 2 it holds 46 by 36
            // real pixels.
            QPixmap pixmap(QSize(kTabIconSize + kIconGap, kTabIconSize) * devicePixelRatioF());
            pixmap.setDevicePixelRatio(devicePixelRatioF());
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.drawPixmap(0, 0, widgets::iconPixmap(*icon, kTabIconSize, tint, devicePixelRatioF()));
            painter.end();
            m_icon->setPixmap(pixmap);
        } else {
            // An icon name that is not known leaves the place blank; its fixed size keeps the
            // label where it is.
            m_icon->clear();
        }
    }
    m_close->setShown(closeVisible(), color(selected ? colors.selectedIconColor : colors.unSelectedIconColor),
                      color(colors.closeHoverColor));
    update();
}

void TabView::paintEvent(QPaintEvent*) {
    const theme::TabbarTheme& colors = tabbar(m_context);
    QPainter painter(this);
    if (isSelected()) {
        painter.fillRect(rect(), color(colors.selectedTabBackgroundColor));
        if (m_look.selectedBorderColor) {
            painter.fillRect(QRect(0, height() - 1, width(), 1), *m_look.selectedBorderColor);
        }
    }
    if (dividerVisible()) {
        // Uses the last pixel column, which the row's right margin keeps free.
        painter.fillRect(QRect(width() - 1, kDividerInset, 1, height() - 2 * kDividerInset),
                         color(colors.dividerColor));
    }
}

// Hover decides whether the close button shows, and only restyle passes that on to the button. A
// repaint of the tab alone would leave it as it was, here and on leaving.
void TabView::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    restyle();
}

void TabView::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    restyle();
}

void TabView::mousePressEvent(QMouseEvent* event) {
    // The base class ignores presses other than the left button's, so the accept has to come after
    // it to hold for every button.
    QAbstractButton::mousePressEvent(event);
    // Taken here, so a drag on a tab never moves the window.
    event->accept();
}

void TabView::mouseMoveEvent(QMouseEvent* event) {
    // Also ignores the event when no press is under way, hence the same order here.
    QAbstractButton::mouseMoveEvent(event);
    event->accept();
}

TabStrip::TabStrip(common::ShellContext& context, DesktopTabController& controller, TabLook look,
                   utils::Observable<QStringList>& invisibleTabKeys, QWidget* parent)
    : QWidget(parent),
      m_context(context),
      m_controller(controller),
      m_look(std::move(look)),
      m_invisibleTabKeys(invisibleTabKeys),
      m_content(new QWidget(this)),
      m_wheelDebounce(context.timers),
      m_animation(context.timers) {
    setObjectName(QStringLiteral("tabStrip"));
    setFixedHeight(tabHeight(controller.tabType()));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_content->setObjectName(QStringLiteral("tabStripContent"));
    auto* row = new QHBoxLayout(m_content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Sizes the content to its tabs whatever the strip's width. It is in no layout of the strip,
    // so it can be wider than the strip and be moved by hand to scroll.
    row->setSizeConstraint(QLayout::SetFixedSize);
    m_stateSubscription = controller.state.subscribe([this](const DesktopTabState&) { rebuild(); });
    m_pageSubscription = controller.page.subscribe([this](int index) { scrollIntoView(index); });
    rebuild();
}

QSize TabStrip::sizeHint() const { return QSize(m_content->sizeHint().width(), tabHeight(m_controller.tabType())); }

// A minimum width of 0 lets the title bar squeeze the strip below the width of its tabs; the rest
// is reached by scrolling.
QSize TabStrip::minimumSizeHint() const { return QSize(0, tabHeight(m_controller.tabType())); }

// Content of 500 px in a strip of 300 px can move by 200; content that fits gives 0.
double TabStrip::maxOffset() const { return std::max(0, m_content->width() - width()); }

// Callers may pass an offset that no longer fits. With 500 px of content and an offset of 200,
// widening the strip from 300 to 400 lowers the limit to 100, and the offset follows.
void TabStrip::setOffset(double offset) {
    m_offset = std::clamp(offset, 0.0, maxOffset());
    m_content->move(-qRound(m_offset), 0);
    reportVisibility();
}

// Layout order is tab order, so a position in this list equals the tab's index. It is empty while
// the window kind shows no tabs.
QList<TabView*> TabStrip::tabViews() const {
    QList<TabView*> views;
    auto* row = static_cast<QHBoxLayout*>(m_content->layout());
    for (int i = 0; i < row->count(); ++i) {
        if (auto* view = dynamic_cast<TabView*>(row->itemAt(i)->widget())) {
            views << view;
        }
    }
    return views;
}

TabView* TabStrip::tabView(const QString& key) const {
    auto it = m_views.find(key);
    return it == m_views.end() ? nullptr : it->second.data();
}

void TabStrip::rebuild() {
    const DesktopTabState& state = m_controller.state.value();
    const DesktopTabType type = m_controller.tabType();
    const int count = static_cast<int>(state.tabs.size());
    const bool showTabs = stripShowsTabs(type, count);
    auto* row = static_cast<QHBoxLayout*>(m_content->layout());
    while (row->count() > 0) {
        // Deletes the layout item only; the widget lives on and can be placed again below.
        delete row->takeAt(0);
    }
    std::map<QString, QPointer<TabView>> kept;
    for (int i = 0; showTabs && i < count; ++i) {
        const TabInfo& tab = state.tabs[i];
        auto found = m_views.find(tab.key);
        // Null for a new key and also for a view that was destroyed meanwhile, as the map holds
        // QPointers. Both get a fresh view.
        TabView* view = found != m_views.end() ? found->second.data() : nullptr;
        if (view == nullptr) {
            view = new TabView(m_context, type, m_look, tab, m_content);
        }
        kept[tab.key] = view;
        view->setPlace(i, state.selected, tab.closable);
        const QString key = tab.key;
        view->setActions(
            [this, view] {
                // Read at the click, not captured, because a later rebuild may have given this
                // view another place.
                const int index = view->index();
                m_controller.jumpTo(index);
                // Fetched after the jump, which may have changed the state; the index is checked
                // against the list for the same reason.
                const auto& tabs = m_controller.state.value().tabs;
                if (index < static_cast<int>(tabs.size()) && tabs[index].onTap) {
                    // A copy, since the call may remove the tab and with it the stored function.
                    auto onTap = tabs[index].onTap;
                    onTap();
                }
            },
            [this, view] {
                const int index = view->index();
                const auto& tabs = m_controller.state.value().tabs;
                // A tab with its own close action decides for itself what happens; the strip then
                // removes nothing.
                if (index < static_cast<int>(tabs.size()) && tabs[index].onTabCloseButton) {
                    auto onClose = tabs[index].onTabCloseButton;
                    onClose();
                } else {
                    m_controller.remove(index);
                }
            });
        row->addWidget(view);
        // A child added to a parent that is already visible stays hidden until it is shown.
        view->show();
    }
    for (auto& [key, view] : m_views) {
        if (view && !kept.contains(key)) {
            view->hide();
            // Deferred because the rebuild may have been started by this view's own click. Hiding
            // it first takes it off the screen at once.
            view->deleteLater();
        }
    }
    m_views = std::move(kept);
    layoutContent();
}

void TabStrip::layoutContent() {
    // Lays out now instead of on a later event, as setOffset below needs the new content width for
    // its limit and the new tab places for the visibility report.
    m_content->layout()->activate();
    m_content->adjustSize();
    updateGeometry();
    setOffset(m_offset);
}

void TabStrip::scrollIntoView(int index) {
    const QList<TabView*> views = tabViews();
    // The index comes from the controller and may have no view, for instance when the strip shows
    // no tabs.
    if (!isVisible() || index < 0 || index >= views.size()) {
        return;
    }
    const QRect tab = views[index]->geometry();
    double target = m_offset;
    if (tab.left() < m_offset) {
        target = tab.left();
    } else if (tab.right() + 1 > m_offset + width()) {
        // QRect's right edge is left + width - 1, hence the + 1. A tab at 250 that is 100 px wide
        // ends at 350, so a strip of 300 px at offset 0 scrolls to 50.
        target = tab.right() + 1 - width();
    }
    target = std::clamp(target, 0.0, maxOffset());
    // Runs even if the tab is already in full view: the move to the same offset replaces any
    // scroll still under way.
    m_animation.animate(m_offset, target, kScrollIntoViewMs, [this](double value) { setOffset(value); });
}

double TabStrip::wheelDelta(const QWheelEvent& event) {
    if (!event.pixelDelta().isNull()) {
        return -event.pixelDelta().y();
    }
    // One notch down is an angle delta of -120 and gives +40, which the factor of 2.5 turns into
    // 100 px. Devices that report pixels are taken at their word above.
    return -event.angleDelta().y() / 120.0 * kNotchPixels;
}

void TabStrip::wheelEvent(QWheelEvent* event) {
    // Accepted even when there is nothing to scroll, so the event does not go on to the parent.
    event->accept();
    if (maxOffset() <= 0) {
        return;
    }
    m_wheelDelta = wheelDelta(*event);
    m_wheelDebounce.startOnce(kWheelDebounceMs, [this] {
        // The start is the offset at the time the timer fires. The target may lie past the end:
        // from 150 by 100 with a limit of 200, the steps stop at 200 because setOffset clamps
        // them.
        m_animation.animate(m_offset, m_offset + kWheelFactor * m_wheelDelta, kWheelAnimationMs,
                            [this](double value) { setOffset(value); });
    });
}

void TabStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Needed even if the offset still fits, as the new width changes how much of each tab is
    // visible.
    setOffset(m_offset);
}

void TabStrip::reportVisibility() {
    const auto& tabs = m_controller.state.value().tabs;
    QStringList keys = m_invisibleTabKeys.value();
    bool changed = false;
    const QRect visible = rect();
    for (TabView* view : tabViews()) {
        // Turns the tab's place in the content into strip coordinates, which the scrolled
        // content's position shifts to the left.
        const QRect place = view->geometry().translated(m_content->pos());
        // A view without width has no share to report and would make the division below divide by
        // zero.
        if (place.width() <= 0) {
            continue;
        }
        // A 100-px tab starting at 250 in a strip of 300 px has 50 px in view, a share of 0.5, and
        // counts as out of sight.
        const double fraction = static_cast<double>(place.intersected(visible).width()) / place.width();
        // The call stands left of the || so that it runs for every tab; the other way round, the
        // first change would skip the rest.
        changed = reportTabVisibility(keys, view->key(), fraction, tabs) || changed;
    }
    // Changes to all tabs go out in one set, and a scroll step that alters no key sets nothing.
    if (changed) {
        m_invisibleTabKeys.set(keys);
    }
}

}  // namespace quillmar::desktop
