#pragma once

#include <QAbstractButton>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

#include "ui/common/shell_context.h"
#include "ui/common/widgets/icons.h"
#include "ui/desktop/widgets/delayed_tooltip.h"
#include "ui/utils/multi_window_manager.h"

namespace quillmar::desktop {

// The glyphs of the tab bar's own icon font "Tabbar", by code point; the shell draws them itself.
enum class TabbarGlyph : char16_t { settings = 0xE628, newConnection = 0xE664 };
widgets::Icon tabbarIcon(TabbarGlyph glyph);

struct ActionIconOptions {
    std::optional<QString> message;  // tooltip text key, translated; none shows no tooltip
    widgets::Icon icon = widgets::Icon::close;
    std::function<void()> onTap;                      // none: inert and grey
    std::function<void(QPoint globalPos)> onTapDown;  // the press, with where it happened
    bool isClose = false;                             // red hover with a white glyph
    int iconSize = 12;
    int boxSize = 27;
};

// The small square icon button of title rows. Hovering fills it with the tab bar's hover colour
// (red for a close button); the tooltip shows after the pointer rests 1 s. It never takes the
// keyboard focus, so a click leaves the focus in the view that had it.
class ActionIcon : public QAbstractButton {
  public:
    static constexpr int kTooltipDelayMs = 1000;
    static constexpr QRgb kCloseHover = 0xFFC42B1C;
    static constexpr QRgb kInert = 0xFF9E9E9E;

    ActionIcon(common::ShellContext& context, ActionIconOptions options, QWidget* parent = nullptr);

    bool hovered() const { return underMouse(); }
    bool tooltipShown() const { return m_tooltip->shown(); }
    // The glyph's colour as drawn now.
    QColor glyphColor() const;
    // The background as drawn now; transparent while not hovered.
    QColor backgroundColor() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    common::ShellContext& m_context;
    ActionIconOptions m_options;
    DelayedTooltip* m_tooltip;
};

// "New Connection": brings the main window to the front.
ActionIcon* makeAddButton(common::ShellContext& context, utils::QuillmarMultiWindowManager& manager,
                          QWidget* parent = nullptr);

}  // namespace quillmar::desktop
