#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include "ui/common/theme/theme_colors.h"

class QWidget;

// Turns a theme's settings into what Qt widgets draw with: a palette and a style sheet applied to
// a window's root, so every view below it follows the theme in force.
namespace quillmar::theme {

inline QColor toColor(quint32 argb) { return QColor::fromRgba(argb); }
// A colour in style-sheet form: "rgba(r,g,b,a)".
QString cssColor(quint32 argb);

QPalette paletteFor(const ThemeData& theme);
QString styleSheetFor(const ThemeData& theme);
// Applies the theme to `root` and everything below it.
void applyTheme(QWidget* root, const ThemeData& theme);

// The dialog mask over the page: black at 12 % in a light theme, 45 % in a dark one.
QColor dialogMaskColor(Brightness brightness);

}  // namespace quillmar::theme
