/*
 * Resolves a theme into the plain colours and sizes of a popup menu's card, blends two such sets,
 * and derives a shadow from an elevation. An explicit elevation goes through menuElevation into
 * the surface, ahead of the theme's own. No state is kept: each result depends on the arguments
 * alone.
 */
#include "ui/desktop/widgets/menu_surface.h"

#include <algorithm>

namespace quillmar::desktop {

namespace {

// Black at 35 %: dark enough to lift a white card off a white page.
constexpr quint32 kShadowColor = 0x59000000;

// t is not clamped, so a value outside 0 to 1 extrapolates; between(8, 4, 0.25) is 7.
double between(double from, double to, double t) { return from + (to - from) * t; }

}  // namespace

double menuElevation(std::optional<double> given, const theme::ThemeData& theme) {
    // A given 0 still counts as given and makes the menu flat, whatever the theme says.
    return given.value_or(theme.popupMenuElevation.value_or(kDefaultMenuElevation));
}

MenuSurface menuSurface(const theme::ThemeData& theme, std::optional<double> elevation) {
    return MenuSurface{.background = theme.popupMenuBackground.value_or(theme.surface),
                       .border = theme.popupMenuBorder,
                       .radius = theme.popupMenuRadius,
                       .elevation = menuElevation(elevation, theme),
                       .textColor = theme.textColor,
                       .divider = theme.colors.divider};
}

MenuSurface lerp(const MenuSurface& from, const MenuSurface& to, double t) {
    return MenuSurface{.background = theme::lerpColor(from.background, to.background, t),
                       .border = theme::lerpColor(from.border, to.border, t),
                       .radius = between(from.radius, to.radius, t),
                       .elevation = between(from.elevation, to.elevation, t),
                       .textColor = theme::lerpColor(from.textColor, to.textColor, t),
                       .divider = theme::lerpColor(from.divider, to.divider, t)};
}

MenuShadow menuShadow(double elevation) {
    // A negative elevation counts as 0 and casts no shadow.
    const double e = std::max(elevation, 0.0);
    if (e == 0) {
        return MenuShadow{};
    }
    // Elevation 8 gives a blur radius of 16 and an offset of 4.
    return MenuShadow{.blurRadius = 2 * e, .offsetY = e / 2, .color = kShadowColor};
}

}  // namespace quillmar::desktop
