#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QRectF>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "libs/async/future.h"
#include "ui/common/shell_context.h"
#include "ui/desktop/widgets/menu_entry.h"
#include "ui/desktop/widgets/menu_surface.h"
#include "ui/desktop/widgets/scroll_animation.h"

class QGraphicsDropShadowEffect;

// The program's own popup menu: a card over the window that lists entries, exactly as wide as
// its widest entry, opened and closed without a transition.
namespace quillmar::desktop {

// One entry of a menu: a flat button around its content, at least `height` high, 16 units of
// padding at the start and end unless given. A tap runs `onTap`, then closes the menu.
class PopupMenuItem : public QPushButton {
  public:
    PopupMenuItem(QWidget* child, std::function<void()> onTap, int height = 20,
                  std::optional<QMargins> padding = std::nullopt);
};

class PopupMenuDivider : public QWidget {
  public:
    explicit PopupMenuDivider(int height);
};

// The menu panel: the items in a scrolling column with 8 units above and below, recording the
// size of each item as it is laid out. It is a card of the window's theme that casts the shadow of
// its elevation (the one given, else the theme's, else 8), and gives its colour to the texts that
// leave theirs to the theme. It shows the theme in force at once; when the theme changes while it
// is shown, its surface and that text colour blend into the new theme's over 200 ms.
class PopupMenu : public QFrame {
  public:
    static constexpr int kStyleChangeMs = 200;

    PopupMenu(common::ShellContext& context, const QList<QWidget*>& items,
              std::optional<double> elevation = std::nullopt, QWidget* parent = nullptr);

    const QList<std::optional<QSize>>& itemSizes() const { return m_itemSizes; }
    QList<QWidget*> items() const { return m_items; }
    // The look drawn now (between two themes while it changes).
    const MenuSurface& surface() const { return m_surface; }
    // Fits the panel to its widest entry, at most `maxSize`.
    void fitTo(const QSizeF& maxSize);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void themeChanged();
    void apply(const MenuSurface& surface);

    common::ShellContext& m_context;
    std::optional<double> m_elevation;
    QList<QWidget*> m_items;
    QList<std::optional<QSize>> m_itemSizes;
    MenuSurface m_surface;
    QGraphicsDropShadowEffect* m_shadow;
    ScrollAnimation m_styleChange;
};

// A shown menu that its entries can close.
class MenuRoute : public MenuHost {
  public:
    bool canPop() const override { return m_close != nullptr && !m_closed; }
    void pop() override;
    void setClose(std::function<void()> close) { m_close = std::move(close); }

  private:
    std::function<void()> m_close;
    bool m_closed = false;
};

// Builds the entries' items with one configuration; clicks that close the menu go to `host`.
QList<QWidget*> buildMenuItems(common::ShellContext& context,
                               const std::vector<std::shared_ptr<MenuEntryBase>>& entries, const MenuConfig& config,
                               const std::shared_ptr<MenuRoute>& host);

namespace anchored_popup_menu {

// Shows the menu over the window's navigator overlay, anchored at `position` (in the overlay's
// coordinates), at once and at `elevation` (none: the theme's, else 8); a click outside closes
// it. Completes, without a value, when the menu closes.
async::Future<bool> showMenu(common::ShellContext& context, const std::shared_ptr<MenuRoute>& route,
                             const QList<QWidget*>& items, const QRectF& position,
                             std::optional<double> elevation = std::nullopt);

}  // namespace anchored_popup_menu

namespace tabbar_widget {

// Shows a menu attached to the pointer at `target` (window coordinates), preferably to its right
// and aligned with its top, inside the window; clicks elsewhere still reach the window. One such
// menu at a time: a new one replaces the old. It closes itself after 300 seconds at the latest.
// Answers the function that closes it, which `builder` receives too.
std::function<void()> showRightMenu(common::ShellContext& context,
                                    const std::function<PopupMenu*(std::function<void()> close)>& builder,
                                    const QPoint& target);

}  // namespace tabbar_widget

}  // namespace quillmar::desktop
