/*
 * Turns entry objects into popup menus and paints the two icon buttons of the bar. An entry
 * describes a row; desktop::buildMenuItems makes its widgets against a menu route, which
 * showToolbarMenu creates first so that a choice can close the right menu. A PointerTracker on the
 * shown items writes hovered positions to inputModel->lastPointerPos, and the choice handlers call
 * menuDismissCallback before the caller's callback. The closures stored in entries hold the
 * session weakly, so an open menu does not keep a session alive.
 */
#include "ui/desktop/widgets/remote_toolbar_entries.h"

#include <QEnterEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "ui/common/shell_context.h"
#include "ui/common/shell_window.h"
#include "ui/common/theme/theme_colors.h"
#include "ui/models/ffi.h"
#include "ui/models/input_model.h"

namespace quillmar::remote_toolbar {

namespace {

// Height of the coloured square and side of the SVG in it. The width of a button can differ from
// it.
constexpr int kIconSize = 32;
constexpr int kIconRadius = 8;

// Shared by popups, inline items and the button half of an entry with an end control, so their
// rows use the same measures.
desktop::MenuConfig toolbarMenuConfig() {
    return desktop::MenuConfig{.itemHeight = 32, .dividerHeight = 14, .boxWidth = std::nullopt};
}

// A finished task for the switch setter, which must return one although its work is synchronous.
QCoro::Task<> done() { co_return; }

// Keeps the session's last pointer position at every move over the watched widgets.
class PointerTracker : public QObject {
  public:
    PointerTracker(std::weak_ptr<model::FFI> ffi, QObject* parent) : QObject(parent), m_ffi(std::move(ffi)) {}

    // Covers the widget and the descendants it has at this moment. Children added later are not
    // watched, so rows created afterwards need their own call, as sectionEntry makes after each
    // fill.
    void watch(QWidget* widget) {
        widget->setAttribute(Qt::WA_Hover, true);
        // Without mouse tracking Qt delivers MouseMove only while a button is held down.
        widget->setMouseTracking(true);
        widget->installEventFilter(this);
        for (QWidget* child : widget->findChildren<QWidget*>()) {
            child->setMouseTracking(true);
            child->installEventFilter(this);
        }
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        QPointF local;
        if (event->type() == QEvent::HoverMove || event->type() == QEvent::HoverEnter) {
            local = static_cast<QHoverEvent*>(event)->position();
        } else if (event->type() == QEvent::MouseMove) {
            local = static_cast<QMouseEvent*>(event)->position();
        } else {
            // Each path returns false, so the event still reaches the widget and tracking does not
            // swallow hovers or clicks.
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        if (auto ffi = m_ffi.lock()) {
            // Event positions are relative to the watched widget, so they are mapped to one common
            // origin. A move at (5, 4) in a label that sits at (12, 8) in its window is stored as
            // (17, 12).
            ffi->inputModel->lastPointerPos = widget->mapTo(widget->window(), local);
        }
        return false;
    }

  private:
    std::weak_ptr<model::FFI> m_ffi;
};

// A menu that closes the menu it was opened from when it closes.
class NestedRoute : public desktop::MenuRoute {
  public:
    explicit NestedRoute(std::shared_ptr<desktop::MenuHost> parent) : m_parent(std::move(parent)) {}
    // Closes this menu before its parent. When the parent is a NestedRoute too, its own pop goes
    // on upwards, so a choice in the third level closes all three menus.
    void pop() override {
        MenuRoute::pop();
        if (m_parent && m_parent->canPop()) m_parent->pop();
    }

  private:
    std::shared_ptr<desktop::MenuHost> m_parent;
};

class RadioMark : public QWidget {
  public:
    explicit RadioMark(bool checked, QColor color) : m_checked(checked), m_color(color) { setFixedSize(16, 16); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_color, 1.5));
        // The 1.5 pen is centred on the outline, so the ring reaches from 1.25 to 14.75 and stays
        // inside the 16 pixel widget.
        painter.drawEllipse(QRectF(2, 2, 12, 12));
        if (m_checked) {
            painter.setBrush(m_color);
            // The pen is still set, so the dot grows to 4.25..11.75. The ring's inner edge is at
            // 2.75, which leaves a gap of 1.5 between them.
            painter.drawEllipse(QRectF(5, 5, 6, 6));
        }
    }

  private:
    bool m_checked;
    QColor m_color;
};

QLabel* textLabel(const QString& text) {
    auto* label = new QLabel(text);
    // By default QLabel guesses the format, and a text that looks like markup would be rendered as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Refits the shown menu around `item` after its content changed.
void refitMenuOf(QWidget* item) {
    // Does nothing when no ancestor is a PopupMenu. That is the case in a section's first fill,
    // where the container has no parent yet.
    for (QWidget* w = item; w != nullptr; w = w->parentWidget()) {
        if (auto* menu = dynamic_cast<desktop::PopupMenu*>(w)) {
            QWidget* area = menu->parentWidget();
            menu->fitTo(area ? QSizeF(area->size()) : QSizeF(menu->size()));
            return;
        }
    }
}

void paintSquare(QPainter& painter, const QRectF& box, QColor fill) {
    QPainterPath path;
    path.addRoundedRect(box, kIconRadius, kIconRadius);
    painter.fillPath(path, fill);
}

}  // namespace

quint32 ToolbarTheme::borderColor(const common::ShellContext& context) { return context.themeData().colors.border; }

common::ShellContext& contextOf(model::FFI& ffi) { return common::ShellWindow::of(ffi.instance()).context(); }

void menuDismissCallback(model::FFI& ffi) { ffi.inputModel->refreshMousePos(); }

// The item owns the tracker, so both go away together. The item itself is returned so that the
// call can be nested in addWidget.
QWidget* buildPointerTrackWidget(QWidget* item, const std::weak_ptr<model::FFI>& ffi) {
    auto* tracker = new PointerTracker(ffi, item);
    tracker->watch(item);
    return item;
}

// Without an end control the result is the plain button entry. With one, the same button entry is
// built into a row with a small tool button at its right.
Entry MenuButton(model::FFI& ffi, QString child, std::function<void()> onPressed,
                 std::optional<toolbar::TEndControl> endControl) {
    auto button = std::make_shared<desktop::MenuEntryButton>();
    button->dismissOnClicked = true;
    button->enabled = std::make_shared<utils::Observable<bool>>(static_cast<bool>(onPressed));
    button->padding = QMargins(12, 0, 12, 0);
    button->childBuilder = [child](const desktop::TextStyle&) { return textLabel(child); };
    std::weak_ptr<model::FFI> weak = ffi.weak_from_this();
    if (onPressed) {
        // The pointer is refreshed before the callback acts. When the session is gone only the
        // refresh is skipped; the callback still runs.
        button->proc = [weak, onPressed] {
            if (auto session = weak.lock()) menuDismissCallback(*session);
            onPressed();
        };
    }
    if (!endControl) return button;
    return WidgetEntry([weak, button, end = *endControl](const std::shared_ptr<desktop::MenuHost>& host) -> QWidget* {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 4, 0);
        layout->setSpacing(0);
        auto session = weak.lock();
        const auto route = std::dynamic_pointer_cast<desktop::MenuRoute>(host);
        // Building the button needs a live session and a host that is a MenuRoute. If either is
        // lacking, the row holds just the tool button.
        if (session && route) {
            for (QWidget* item : desktop::buildMenuItems(contextOf(*session), {button}, toolbarMenuConfig(), route))
                layout->addWidget(item, 1);
        }
        auto* edit = new QToolButton;
        edit->setObjectName(QStringLiteral("menuEntryEndControl"));
        edit->setText(QStringLiteral("\u270E"));
        edit->setAutoRaise(true);
        edit->setEnabled(static_cast<bool>(end.onPressed));
        // The tool button is not a menu entry, so dismissOnClicked does not cover it and the
        // handler pops the menu itself. It holds the host by shared pointer, which keeps the route
        // valid for as long as the connection exists.
        QObject::connect(edit, &QToolButton::clicked, edit, [weak, end, host] {
            if (host->canPop()) host->pop();
            if (auto s = weak.lock()) menuDismissCallback(*s);
            if (end.onPressed) end.onPressed();
        });
        layout->addWidget(edit);
        return row;
    });
}

Entry CkbMenuButton(model::FFI& ffi, QString child, std::optional<bool> value,
                    std::function<void(std::optional<bool>)> onChanged) {
    std::weak_ptr<model::FFI> weak = ffi.weak_from_this();
    // An unset value is shown as off. The callback takes an optional, but receives a set one here
    // because the switch reports a plain bool.
    auto entry = std::make_shared<desktop::MenuEntrySwitchSync>(
        child, std::make_shared<utils::Observable<bool>>(value.value_or(false)), [weak, onChanged](bool next) {
            if (!onChanged) return done();
            if (auto session = weak.lock()) menuDismissCallback(*session);
            onChanged(next);
            return done();
        });
    entry->dismissOnClicked = true;
    entry->padding = QMargins(12, 0, 12, 0);
    entry->enabled = std::make_shared<utils::Observable<bool>>(static_cast<bool>(onChanged));
    if (!onChanged)
        entry->textStyle =
            std::make_shared<utils::Observable<desktop::TextStyle>>(desktop::MenuEntryBase::disabledStyle());
    return entry;
}

Entry RdoMenuButton(model::FFI& ffi, QString child, QString value, QString selectedValue,
                    std::function<void(std::optional<QString>)> onChanged) {
    auto button = std::make_shared<desktop::MenuEntryButton>();
    button->dismissOnClicked = true;
    button->enabled = std::make_shared<utils::Observable<bool>>(static_cast<bool>(onChanged));
    button->padding = QMargins(8, 0, 12, 0);
    // Compared once, when the entry is made. A menu already on screen keeps its marks after the
    // selection changes, until its entries are made again.
    const bool checked = value == selectedValue;
    button->childBuilder = [child, checked](const desktop::TextStyle& style) {
        auto* row = new QWidget;
        row->setObjectName(checked ? QStringLiteral("toolbarRadioChecked") : QStringLiteral("toolbarRadio"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        // The mark takes the colour of the row's text style, and the active blue when the style
        // sets none.
        layout->addWidget(new RadioMark(checked, QColor::fromRgba(style.color.value_or(ToolbarTheme::activeColor))));
        layout->addWidget(textLabel(child));
        return row;
    };
    std::weak_ptr<model::FFI> weak = ffi.weak_from_this();
    if (onChanged) {
        // Passes the entry's own value, also when it is already the selected one, so the callback
        // must accept a repeated choice.
        button->proc = [weak, onChanged, value] {
            if (auto session = weak.lock()) menuDismissCallback(*session);
            onChanged(value);
        };
    }
    return button;
}

// The nested entries are requested at each click, not when the outer menu is built, so they
// reflect the state at that moment.
Entry SubmenuButton(model::FFI& ffi, QString child, std::function<Entries()> nestedEntries) {
    std::weak_ptr<model::FFI> weak = ffi.weak_from_this();
    return WidgetEntry([weak, child, nestedEntries](const std::shared_ptr<desktop::MenuHost>& host) -> QWidget* {
        auto* button = new QPushButton;
        button->setObjectName(QStringLiteral("toolbarSubmenu"));
        button->setProperty("kind", QStringLiteral("text"));
        button->setMinimumSize(64, 32);
        auto* layout = new QHBoxLayout(button);
        layout->setContentsMargins(12, 0, 8, 0);
        QLabel* label = textLabel(child);
        // Lets clicks on the text fall through to the push button below; the arrow is treated the
        // same way.
        label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        layout->addWidget(label);
        layout->addStretch(1);
        QLabel* arrow = textLabel(QStringLiteral("\u203A"));
        arrow->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        layout->addWidget(arrow);
        // The 40 covers the margins of 12 and 8 and leaves 20 between text and arrow. A label of
        // 90 and an arrow of 6 give a minimum of 136.
        button->setMinimumWidth(label->sizeHint().width() + arrow->sizeHint().width() + 40);
        QObject::connect(button, &QPushButton::clicked, button, [weak, nestedEntries, host, button] {
            // Handing over the host as parent makes the new menu a NestedRoute, so a choice in it
            // closes this menu as well.
            if (auto session = weak.lock()) (void)showToolbarMenu(*session, nestedEntries(), button, host, true);
        });
        return button;
    });
}

Entry Divider() { return std::make_shared<desktop::MenuEntryDivider>(); }

// Adapts a builder that needs only the host; the menu's measures are not passed on to it.
Entry WidgetEntry(std::function<QWidget*(const std::shared_ptr<desktop::MenuHost>& host)> build) {
    return std::make_shared<desktop::MenuEntryCustom>(
        [build = std::move(build)](const desktop::MenuConfig&, const std::shared_ptr<desktop::MenuHost>& host) {
            return build(host);
        });
}

Entry entryOf(model::FFI& ffi, const toolbar::TToggleMenu& record) {
    return CkbMenuButton(ffi, record.child, record.value, record.onChanged);
}

Entry entryOf(model::FFI& ffi, const toolbar::TRadioMenu<QString>& record) {
    return RdoMenuButton(ffi, record.child, record.value, record.selectedValue, record.onChanged);
}

Entry entryOf(model::FFI& ffi, const toolbar::TTextMenu& record) {
    // The divider flag wins over the rest of the record: its text, callback and end control are
    // ignored.
    if (record.divider) return Divider();
    return MenuButton(ffi, record.child, record.onPressed, record.endControl);
}

// The keep pointer must own whatever the other callbacks point into. The template overload
// captures a raw section pointer in them, which stays valid only because the entry and the waiting
// watcher hold a copy of keep.
Entry sectionEntry(model::FFI& ffi, std::shared_ptr<void> keep, std::function<bool()> complete,
                   std::function<void(std::function<void()>)> whenComplete, std::function<Entries()> present) {
    std::weak_ptr<model::FFI> weak = ffi.weak_from_this();
    return std::make_shared<desktop::MenuEntryCustom>(
        [weak, keep, complete, whenComplete, present](const desktop::MenuConfig& config,
                                                      const std::shared_ptr<desktop::MenuHost>& host) -> QWidget* {
            auto* container = new QWidget;
            container->setObjectName(QStringLiteral("toolbarSection"));
            auto* layout = new QVBoxLayout(container);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            const auto route = std::dynamic_pointer_cast<desktop::MenuRoute>(host);
            // Runs once while the menu is built and possibly again on completion, when the menu
            // may already be closed. The QPointer is null by then, and the early return keeps the
            // layout, which died with the container, from being touched.
            auto fill = [weak, present, config, route, container = QPointer<QWidget>(container), layout] {
                auto session = weak.lock();
                if (!container || !session || !route) return;
                // Taking an item out of a layout does not delete its widget, so both are deleted
                // here; otherwise old rows would stay beside the new ones.
                while (QLayoutItem* old = layout->takeAt(0)) {
                    delete old->widget();
                    delete old;
                }
                for (QWidget* item : desktop::buildMenuItems(contextOf(*session), present(), config, route)) {
                    layout->addWidget(buildPointerTrackWidget(item, weak));
                    // Shown now, not on the next turn, so the menu is fitted around it.
                    item->show();
                }
                container->updateGeometry();
                refitMenuOf(container);
            };
            fill();
            // The entries known so far are shown first, and a watcher is registered only when more
            // are to come. Its fill calls present again and so picks up the completed list.
            if (!complete()) whenComplete([fill, keep] { fill(); });
            return container;
        });
}

QList<QWidget*> buildToolbarMenuItems(model::FFI& ffi, const Entries& entries,
                                      const std::shared_ptr<desktop::MenuHost>& host) {
    std::shared_ptr<desktop::MenuRoute> route = std::dynamic_pointer_cast<desktop::MenuRoute>(host);
    // Nothing is shown for this spare route, so choices that pop it leave the visible menus alone.
    // Unlike showToolbarMenu, this function puts no pointer tracker on the items.
    if (!route) route = std::make_shared<desktop::MenuRoute>();
    return desktop::buildMenuItems(contextOf(ffi), entries, toolbarMenuConfig(), route);
}

std::shared_ptr<desktop::MenuRoute> showToolbarMenu(model::FFI& ffi, const Entries& entries, QWidget* anchor,
                                                    std::shared_ptr<desktop::MenuHost> parent, bool beside) {
    common::ShellContext& context = contextOf(ffi);
    std::shared_ptr<desktop::MenuRoute> route =
        parent ? std::make_shared<NestedRoute>(std::move(parent)) : std::make_shared<desktop::MenuRoute>();
    // The route has to exist before the items, because they are built against the menu they will
    // close.
    QList<QWidget*> items = desktop::buildMenuItems(context, entries, toolbarMenuConfig(), route);
    for (QWidget* item : items) buildPointerTrackWidget(item, ffi.weak_from_this());
    QWidget* overlay = context.navigatorOverlay;
    QRectF at;
    if (overlay != nullptr && anchor != nullptr) {
        const QPoint origin = anchor->mapTo(anchor->window(), QPoint(0, 0));
        // The position goes through the anchor's window, so the overlay must lie in that same
        // window. Without an overlay or an anchor, the rectangle passed on stays empty.
        const QPoint inOverlay = overlay->mapFrom(anchor->window(), origin);
        // The rectangle is a bare point. For an anchor of 40 by 44 at (100, 0) in the overlay it
        // is (140, 0) beside and (100, 44) below.
        at = beside ? QRectF(inOverlay + QPoint(anchor->width(), 0), QSizeF(0, 0))
                    : QRectF(inOverlay + QPoint(0, anchor->height()), QSizeF(0, 0));
    }
    (void)desktop::anchored_popup_menu::showMenu(context, route, items, at);
    return route;
}

void paintSvg(QPainter& painter, const QString& path, const QRectF& box) {
    // A path that starts with a colon is used as it is; "icons/a.svg" becomes the resource path
    // ":/icons/a.svg". A file that cannot be loaded paints nothing.
    QSvgRenderer renderer(path.startsWith(QLatin1Char(':')) ? path : QStringLiteral(":/") + path);
    if (renderer.isValid()) renderer.render(&painter, box);
}

IconMenuButton::IconMenuButton(common::ShellContext& context, IconMenuButtonOptions options, QWidget* parent)
    : QAbstractButton(parent), m_options(std::move(options)) {
    setToolTip(context.translate(m_options.tooltip));
    setAttribute(Qt::WA_Hover, true);
    setCursor(Qt::PointingHandCursor);
    // The size is fixed once from the options, which do not change after construction.
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_options.onPressed) m_options.onPressed();
    });
}

QSize IconMenuButton::sizeHint() const {
    // An explicit width wins, then the icon content's own width, then 32. A width of 40.5 with the
    // default margins gives 41 + 4 = 45 by 32 + 12 = 44.
    const double width =
        m_options.icon ? m_options.width.value_or(m_options.icon->width) : m_options.width.value_or(32);
    return QSize(static_cast<int>(std::ceil(width)) + 2 * m_options.marginX, kIconSize + 2 * m_options.marginY);
}

void IconMenuButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(m_options.marginX, m_options.marginY, width() - 2 * m_options.marginX, kIconSize);
    paintSquare(painter, box, m_hover ? m_options.hoverColor : m_options.color);
    if (m_options.icon) {
        m_options.icon->paint(painter, box);
    } else {
        // The SVG keeps its size and is centred in a wider square. With width 40 the box starts at
        // (2, 6), its centre is (22, 22) and the SVG starts at (6, 6).
        paintSvg(painter, m_options.svgPath,
                 QRectF(box.center() - QPointF(kIconSize / 2.0, kIconSize / 2.0), QSizeF(kIconSize, kIconSize)));
    }
}

void IconMenuButton::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void IconMenuButton::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// The session must not be null, as its context is used at once for the tooltip. Afterwards only a
// weak pointer to it is kept.
IconSubmenuButton::IconSubmenuButton(std::shared_ptr<model::FFI> ffi, std::function<Entries()> menuChildrenGetter,
                                     QString tooltip, IconSubmenuButtonOptions options, QWidget* parent)
    : QAbstractButton(parent), m_ffi(ffi), m_getter(std::move(menuChildrenGetter)), m_options(std::move(options)) {
    setToolTip(contextOf(*ffi).translate(tooltip));
    setAttribute(Qt::WA_Hover, true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [this] { open(); });
}

QSize IconSubmenuButton::sizeHint() const {
    // Same choice of width as in IconMenuButton, with the margins fixed at 2 and 6; paintEvent
    // relies on the same numbers.
    const double width =
        m_options.icon ? m_options.width.value_or(m_options.icon->width) : m_options.width.value_or(32);
    return QSize(static_cast<int>(std::ceil(width)) + 4, kIconSize + 12);
}

void IconSubmenuButton::open() {
    auto ffi = m_ffi.lock();
    if (!ffi) return;
    // The previous menu is closed before the getter runs and m_route is overwritten, since its
    // route could no longer be reached from here afterwards.
    closeMenu();
    m_route = showToolbarMenu(*ffi, m_getter(), this);
}

void IconSubmenuButton::closeMenu() {
    // The route is kept after its menu closes, so canPop decides whether there is still something
    // to pop. Repeated calls are therefore harmless.
    if (m_route && m_route->canPop()) m_route->pop();
}

void IconSubmenuButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(2, 6, width() - 4, kIconSize);
    paintSquare(painter, box, QColor::fromRgba(m_hover ? ToolbarTheme::activeHoverColor : ToolbarTheme::activeColor));
    if (m_options.icon) {
        m_options.icon->paint(painter, box);
    } else {
        paintSvg(painter, m_options.svg,
                 QRectF(box.center() - QPointF(kIconSize / 2.0, kIconSize / 2.0), QSizeF(kIconSize, kIconSize)));
    }
}

void IconSubmenuButton::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void IconSubmenuButton::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace quillmar::remote_toolbar
