#pragma once

#include <QtGlobal>

#include <optional>

#include "ui/common/theme/theme_colors.h"

// What a popup menu's card looks like in one theme, as plain values: its surface, the shadow its
// elevation casts and the text colour it gives the entries that leave theirs to the theme. A
// change of theme is shown as a blend from one of these to the next.
namespace quillmar::desktop {

inline constexpr double kDefaultMenuElevation = 8;

struct MenuSurface {
    quint32 background = 0;
    quint32 border = 0;
    double radius = 0;
    double elevation = 0;
    quint32 textColor = 0;
    // The colour of the lines between groups of entries.
    quint32 divider = 0;

    bool operator==(const MenuSurface&) const = default;
};

// The elevation asked for, else the theme's popup-menu elevation, else 8.
double menuElevation(std::optional<double> given, const theme::ThemeData& theme);
MenuSurface menuSurface(const theme::ThemeData& theme, std::optional<double> elevation);
// From `from` (t = 0) to `to` (t = 1): each colour channel by channel, each size in proportion.
MenuSurface lerp(const MenuSurface& from, const MenuSurface& to, double t);

// The shadow under a card at `elevation`: the higher the card, the softer and the further below
// it falls. None at elevation 0.
struct MenuShadow {
    double blurRadius = 0;
    double offsetY = 0;
    quint32 color = 0;

    bool operator==(const MenuShadow&) const = default;
};
MenuShadow menuShadow(double elevation);

}  // namespace quillmar::desktop
