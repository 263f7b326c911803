/*
 * Builds the toolbar's monitor switcher, either as a row of buttons directly in the bar or as one
 * button with a submenu, depending on a user option. Both forms use monitorRow for the buttons and
 * rebuildOnChange to replace their content when the display list or the current display changes. A
 * click goes through onPressed, which opens the display in the same tab or in a separate one.
 * Displays are counted from 0 in the code and from 1 on screen, and the index -1 means all of them
 * together. The miniature is computed by monitorMiniature and drawn by paintMiniature, so its
 * geometry can be used without a painter.
 */
#include "ui/desktop/widgets/toolbar_menus/monitor_menu.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/common/active_windows.h"
#include "ui/common/shared_state.h"
#include "ui/common/widgets/toolbar_support.h"
#include "ui/desktop/widgets/remote_toolbar_entries.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/session_shell.h"
#include "ui/utils/spawn.h"

namespace quillmar::remote_toolbar {

namespace {

// The miniature's full height, including the margin above and below the boxes.
constexpr double kMiniatureHeight = 32;
constexpr quint32 kOutline = 0xFF9E9E9E;
// Colours are written as alpha, red, green and blue, so this is black at 0x61 of 0xFF, about 38
// percent opacity.
constexpr quint32 kMiniatureHighlight = 0x61000000;

bool showMonitorsToolbar(model::FFI& ffi) {
    return ffi.bridge().mainGetUserDefaultOption(QStringLiteral("show_monitors_toolbar")) == QLatin1String("Y");
}

bool individualWindows(model::FFI& ffi) {
    return ffi.bridge().sessionGetDisplaysAsIndividualWindows(ffi.sessionId) == QStringLiteral("Y");
}

int currentDisplayOf(model::FFI& ffi) {
    return shared_state::CurrentDisplayState::find(ffi.instance(), ffi.id).value();
}

// Handles a click on a display button. A click in the submenu first dismisses the menu, even when
// the display is already current and nothing else happens; the bar row has no menu to dismiss.
void onPressed(model::FFI& ffi, int display, bool barRow) {
    if (!barRow) menuDismissCallback(ffi);
    if (display == currentDisplayOf(ffi)) return;
    const model::PeerInfo& pi = *ffi.ffiModel->pi;
    // A separate tab or window needs both the peer's support for several sessions and the
    // session's own setting. If either is missing, the display replaces the one shown in this tab.
    if (pi.isSupportMultiUiSession && individualWindows(ffi)) {
        common::openMonitorInNewTabOrWindow(ffi.instance(), display, ffi.id, pi);
        return;
    }
    common::openMonitorInTheSameTab(display, ffi, pi, !barRow);
}

Miniature miniatureOf(model::FFI& ffi) {
    return monitorMiniature(ffi.ffiModel->pi->displays.value(), ffi.ffiModel->globalDisplaysRect());
}

// Draws the screen image with the display's number on it. The values are captured by copy, because
// painting happens long after this function has returned.
IconContent numberedScreen(int number, bool current) {
    return IconContent{
        .paint =
            [number, current](QPainter& painter, const QRectF& box) {
                paintSvg(painter, QStringLiteral("assets/screen.svg"),
                         QRectF(box.center() - QPointF(16, 16), QSizeF(32, 32)));
                QFont font = painter.font();
                font.setBold(true);
                font.setPixelSize(12);
                painter.setFont(font);
                painter.setPen(QColor::fromRgba(current ? ToolbarTheme::activeColor : ToolbarTheme::inactiveColor));
                // Raising only the top edge by 2 moves the centre of the text up by 1 pixel.
                painter.drawText(box.adjusted(0, -2, 0, 0), Qt::AlignCenter, QString::number(number));
            },
        .width = 32};
}

// The monitor buttons: one per display, then all displays when the peer can show them together.
QWidget* monitorRow(const std::shared_ptr<model::FFI>& ffi, bool barRow, std::shared_ptr<desktop::MenuHost> host) {
    // The row is a snapshot: the count, the current display and the colours are read here once,
    // and a change is shown by building a new row.
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("toolbarMonitorRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    common::ShellContext& context = contextOf(*ffi);
    const model::PeerInfo& pi = *ffi->ffiModel->pi;
    const int count = static_cast<int>(pi.displays.value().size());
    std::vector<int> indices;
    for (int i = 0; i < count; ++i) indices.push_back(i);
    // The entry for all displays needs a peer that can show them together and more than one
    // display. With two displays the indices are 0, 1 and -1; with one there is only 0.
    if (pi.isSupportMultiUiSession && count > 1) indices.push_back(-1);
    const int current = currentDisplayOf(*ffi);
    std::weak_ptr<model::FFI> weak = ffi;
    for (int i : indices) {
        const bool selected = i == current;
        // For -1 this would be a screen with the number 0, and the branch below replaces it by the
        // miniature.
        IconContent icon = numberedScreen(i + 1, selected);
        if (i == -1) {
            const Miniature miniature = miniatureOf(*ffi);
            icon = IconContent{.paint =
                                   [miniature, current](QPainter& painter, const QRectF& box) {
                                       // With all displays selected, current is -1 and matches no
                                       // box, so the boxes stay white and the selection shows in
                                       // the button's own colour.
                                       paintMiniature(painter, box, miniature, current, ToolbarTheme::activeColor);
                                   },
                               .width = miniature.width};
        }
        QString tooltip;
        if (!barRow) tooltip = i == -1 ? QStringLiteral("all monitors") : QStringLiteral("#%1 monitor").arg(i + 1);
        auto* button = new IconMenuButton(
            context, IconMenuButtonOptions{
                         .icon = icon,
                         .tooltip = tooltip,
                         .color = QColor::fromRgba(selected ? ToolbarTheme::activeColor : ToolbarTheme::inactiveColor),
                         .hoverColor = QColor::fromRgba(selected ? ToolbarTheme::activeHoverColor
                                                                 : ToolbarTheme::hoverInactiveColor),
                         .onPressed =
                             [weak, i, barRow, host] {
                                 auto session = weak.lock();
                                 if (!session) return;
                                 // In the bar row the host is null. In the submenu the menu is
                                 // closed before the display changes, since that change rebuilds
                                 // this row.
                                 if (host && host->canPop()) host->pop();
                                 onPressed(*session, i, barRow);
                             },
                         .marginX = barRow ? 2 : 6,
                         .marginY = barRow ? 6 : 12,
                     });
        button->setObjectName(QStringLiteral("toolbarMonitor:%1").arg(i));
        layout->addWidget(button);
    }
    return row;
}

// Rebuilds `fill`'s content into `holder` whenever the current display or the display list changes.
void rebuildOnChange(QWidget* holder, const std::shared_ptr<model::FFI>& ffi, std::function<QWidget*()> fill) {
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto current = std::make_shared<QPointer<QWidget>>();
    auto rebuild = [layout, current, fill] {
        // The change often comes from a click on a button in this very content, so the old widget
        // is deleted later, after its click handler has returned.
        if (*current) (*current)->deleteLater();
        *current = fill();
        layout->addWidget(*current);
    };
    // The new values are ignored, because the fill function reads the current state by itself.
    shared_state::CurrentDisplayState::find(ffi->instance(), ffi->id).bind(holder, [rebuild](int) { rebuild(); });
    ffi->ffiModel->pi->displays.bind(holder, [rebuild](const QList<model::Display>&) { rebuild(); });
    // Fills the holder at once, so it has content before the first change.
    rebuild();
}

// The submenu holds the row of monitor buttons and, for peers with support for several sessions, a
// checkbox for showing displays in windows of their own.
Entries monitorSubmenu(const std::shared_ptr<model::FFI>& ffi) {
    std::weak_ptr<model::FFI> weak = ffi;
    Entries entries;
    entries.push_back(WidgetEntry([weak](const std::shared_ptr<desktop::MenuHost>& host) -> QWidget* {
        auto* column = new QWidget;
        column->setObjectName(QStringLiteral("toolbarMonitorSubmenu"));
        auto session = weak.lock();
        // Without a session the column stays empty but is still a valid widget for the menu.
        if (!session) return column;
        auto* holder = new QWidget;
        // The row goes through rebuildOnChange here as well, so a display plugged in or removed at
        // the peer shows up while the submenu is open.
        rebuildOnChange(holder, session, [weak, host]() -> QWidget* {
            auto s = weak.lock();
            return s ? monitorRow(s, false, host) : new QWidget;
        });
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(6, 0, 6, 0);
        layout->addWidget(holder);
        return column;
    }));
    if (ffi->ffiModel->pi->isSupportMultiUiSession) {
        entries.push_back(Divider());
        entries.push_back(CkbMenuButton(*ffi,
                                        ffi->shell().translate(QStringLiteral("Show displays as individual windows")),
                                        individualWindows(*ffi), [weak](std::optional<bool> value) {
                                            auto session = weak.lock();
                                            if (!session || !value) return;
                                            // The setting is stored as "Y" or "N", the form
                                            // individualWindows compares with. The empty second
                                            // function means that nothing follows the write; the
                                            // next click on a display reads the setting afresh.
                                            toolbar::detail::runThen(
                                                *session,
                                                [on = *value](model::FFI& f) {
                                                    return f.bridge().sessionSetDisplaysAsIndividualWindows(
                                                        f.sessionId, on ? QStringLiteral("Y") : QStringLiteral("N"));
                                                },
                                                {}, "individual windows");
                                        }));
    }
    return entries;
}

}  // namespace

// Scales the display layout to three quarters of the miniature's height and centres it. Two 1920
// by 1080 displays side by side have bounds of 3840 by 1080, so s is about 0.0222 and m is 4. The
// boxes are about 42.7 by 24, at x 4 and 46.7, and the whole is about 93.3 by 32.
Miniature monitorMiniature(const QList<model::Display>& displays, const std::optional<QRectF>& bounds) {
    Miniature out;
    // Without bounds, or with a height that cannot be divided by, the result has no boxes.
    if (!bounds || bounds->height() <= 0) return out;
    const double s = kMiniatureHeight / bounds->height() * 0.75;
    const double m = (kMiniatureHeight - bounds->height() * s) / 2;
    for (const model::Display& d : displays) {
        // Only the size is divided by the scale, and the position is used as it stands. A 3840 by
        // 2160 display at scale 2 counts as 1920 by 1080, and a scale of 1 or less leaves the size
        // as it is.
        const double k = d.scale > 1 ? d.scale : 1;
        const double w = std::trunc(d.width / k);
        const double h = std::trunc(d.height / k);
        out.boxes.push_back(
            MiniatureBox{.box = QRectF((d.x - bounds->left()) * s + m, (d.y - bounds->top()) * s + m, w * s, h * s),
                         .fontSize = std::min(w * s, h * s) * 0.65});
    }
    out.width = bounds->width() * s + 2 * m;
    out.height = bounds->height() * s + 2 * m;
    return out;
}

// Draws the boxes centred in the given area, with the current display filled in the highlight
// colour. An index that matches no box, such as -1, highlights none. The painter's state is saved
// and restored, so the shift, pen and font do not leak into later drawing.
void paintMiniature(QPainter& painter, const QRectF& box, const Miniature& miniature, int currentDisplay,
                    quint32 highlight) {
    painter.save();
    painter.translate(box.left() + (box.width() - miniature.width) / 2,
                      box.top() + (box.height() - miniature.height) / 2);
    for (size_t i = 0; i < miniature.boxes.size(); ++i) {
        const MiniatureBox& b = miniature.boxes[i];
        const bool current = static_cast<int>(i) == currentDisplay;
        painter.setPen(QPen(QColor::fromRgba(kOutline), 1));
        painter.setBrush(current ? QColor::fromRgba(highlight) : QColor(Qt::white));
        painter.drawRect(b.box);
        QFont font = painter.font();
        font.setBold(true);
        // Qt requires a pixel size above zero, and a very small box could round down to 0.
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(b.fontSize))));
        painter.setFont(font);
        painter.setPen(current ? QColor(Qt::white) : QColor::fromRgba(ToolbarTheme::inactiveColor));
        painter.drawText(b.box, Qt::AlignCenter, QString::number(i + 1));
    }
    painter.restore();
}

// The option is read once, when the widget is made, so changing it later does not turn an existing
// bar row into a button or back.
QWidget* makeMonitorMenu(const std::shared_ptr<model::FFI>& ffi) {
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("toolbarMonitorMenu"));
    std::weak_ptr<model::FFI> weak = ffi;
    if (showMonitorsToolbar(*ffi)) {
        rebuildOnChange(holder, ffi, [weak]() -> QWidget* {
            auto s = weak.lock();
            return s ? monitorRow(s, true, nullptr) : new QWidget;
        });
        return holder;
    }
    rebuildOnChange(holder, ffi, [weak]() -> QWidget* {
        auto s = weak.lock();
        if (!s) return new QWidget;
        // The icon captures the miniature and the current display by value. That is why the whole
        // button is rebuilt on a change: repainting the old one would show the old layout.
        const Miniature miniature = miniatureOf(*s);
        const int current = currentDisplayOf(*s);
        auto* button = new IconSubmenuButton(
            s,
            [weak]() -> Entries {
                auto session = weak.lock();
                return session ? monitorSubmenu(session) : Entries{};
            },
            QStringLiteral("Select Monitor"),
            IconSubmenuButtonOptions{
                .icon = IconContent{.paint =
                                        [miniature, current](QPainter& painter, const QRectF& box) {
                                            paintMiniature(painter, box, miniature, current, kMiniatureHighlight);
                                        },
                                    .width = miniature.width}});
        button->setObjectName(QStringLiteral("toolbarSelectMonitor"));
        return button;
    });
    return holder;
}

}  // namespace quillmar::remote_toolbar
