/*
 * Checks how the look of a popup menu is taken from a theme, blended with another look and given a
 * shadow. The elevation passes through two calls: menuElevation picks the number, and menuSurface
 * must carry that same number next to the theme's colours, border and radius. Two such looks can
 * go through lerp, while menuShadow turns an elevation into blur, offset and colour. The tests
 * share no state and compare plain values, without building a widget.
 */
#include "ui/desktop/widgets/menu_surface.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace quillmar::desktop {
namespace {

// One row of the elevation table. An empty optional means that this source gives no elevation,
// which differs from giving zero: the row "given zero" expects 0 and not the theme's 12.
struct ElevationCase {
    const char* name;
    std::optional<double> given;
    std::optional<double> themes;
    double elevation;
};

void PrintTo(const ElevationCase& c, std::ostream* os) { *os << c.name; }

class MenuElevationTest : public ::testing::TestWithParam<ElevationCase> {};

TEST_P(MenuElevationTest, TheGivenElevationElseTheThemesElseEight) {
    // A copy, so that a row can set its own menu elevation without changing the theme the other
    // tests read.
    theme::ThemeData theme = theme::ThemeData::lightTheme();
    theme.popupMenuElevation = GetParam().themes;
    EXPECT_EQ(menuElevation(GetParam().given, theme), GetParam().elevation);
    EXPECT_EQ(menuSurface(theme, GetParam().given).elevation, GetParam().elevation);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, MenuElevationTest, ::testing::Values(
    ElevationCase{.name = "given over the theme's", .given = 3, .themes = 12, .elevation = 3},
    ElevationCase{.name = "given zero", .given = 0, .themes = 12, .elevation = 0},
    ElevationCase{.name = "the theme's", .given = std::nullopt, .themes = 12, .elevation = 12},
    ElevationCase{.name = "neither", .given = std::nullopt, .themes = std::nullopt, .elevation = 8}));
// clang-format on

TEST(MenuSurface, IsThePopupMenuLookOfTheThemeWithItsTextColour) {
    const theme::ThemeData& light = theme::ThemeData::lightTheme();
    const theme::ThemeData& dark = theme::ThemeData::darkTheme();
    EXPECT_EQ(menuSurface(light, std::nullopt), (MenuSurface{.background = *light.popupMenuBackground,
                                                             .border = light.popupMenuBorder,
                                                             .radius = light.popupMenuRadius,
                                                             .elevation = 8,
                                                             .textColor = light.textColor,
                                                             .divider = light.colors.divider}));
    // The dark theme has no menu colour of its own: the surface colour.
    EXPECT_EQ(menuSurface(dark, 16).background, dark.surface);
    // A given 16 reaches the look unchanged, while the light theme above, with nothing given, ends
    // at the fallback of 8.
    EXPECT_EQ(menuSurface(dark, 16).elevation, 16);
}

TEST(MenuSurface, BlendsEveryPartFromOneLookToTheOther) {
    const MenuSurface from{.background = 0xFFFFFFFF,
                           .border = 0xFF000000,
                           .radius = 8,
                           .elevation = 8,
                           .textColor = 0xFF000000,
                           .divider = 0xFFEEEEEE};
    const MenuSurface to{.background = 0xFF000000,
                         .border = 0x00FFFFFF,
                         .radius = 4,
                         .elevation = 16,
                         .textColor = 0xFFFFFFFF,
                         .divider = 0xFF222222};
    EXPECT_EQ(lerp(from, to, 0), from);
    EXPECT_EQ(lerp(from, to, 1), to);
    // Halfway between 0xFF and 0x00 is 127.5, which rounds up to 0x80; 0xEE and 0x22 meet exactly
    // at 0x88. The border's alpha falls while its colour rises, so alpha has to blend as a channel
    // of its own.
    EXPECT_EQ(lerp(from, to, 0.5), (MenuSurface{.background = 0xFF808080,
                                                .border = 0x80808080,
                                                .radius = 6,
                                                .elevation = 12,
                                                .textColor = 0xFF808080,
                                                .divider = 0xFF888888}));
}

TEST(MenuShadow, NoneOnTheGroundAndSofterAndLowerAsTheCardRises) {
    // Zero and anything below it give the default shadow, so a negative elevation never yields a
    // negative blur.
    EXPECT_EQ(menuShadow(0), MenuShadow{});
    EXPECT_EQ(menuShadow(-3), MenuShadow{});
    const MenuShadow low = menuShadow(2);
    const MenuShadow usual = menuShadow(8);
    const MenuShadow high = menuShadow(16);
    // Only the order of the results for 2, 8 and 16 is fixed here, not their values, so the curve
    // can be tuned without touching the test.
    EXPECT_GT(low.blurRadius, 0);
    EXPECT_LT(low.blurRadius, usual.blurRadius);
    EXPECT_LT(usual.blurRadius, high.blurRadius);
    EXPECT_LT(low.offsetY, usual.offsetY);
    EXPECT_LT(usual.offsetY, high.offsetY);
    // The top byte is the alpha; at zero the shadow would be invisible whatever its blur.
    EXPECT_NE(high.color >> 24, 0u);
}

}  // namespace
}  // namespace quillmar::desktop
