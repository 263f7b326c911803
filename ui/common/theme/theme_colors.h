#pragma once

#include <QMargins>
#include <QString>

#include <array>
#include <optional>

// The application's own colour sets of the light and dark themes, and the settings of both
// themes as plain values (the widget layer turns them into palettes and style sheets). Colours
// are ARGB.
namespace quillmar::theme {

quint32 lerpColor(quint32 from, quint32 to, double t);

// A colour set that a theme carries beside the toolkit's own settings.
class ThemeExtension {
  public:
    virtual ~ThemeExtension() = default;
};

struct ColorThemeExtension : ThemeExtension {
    quint32 windowBorder = 0;
    quint32 border = 0;
    quint32 toolbarBorder = 0;
    quint32 highlight = 0;
    quint32 dragIndicator = 0;
    quint32 shadow = 0;
    quint32 errorBannerBackground = 0;
    quint32 meTag = 0;
    quint32 toastBackground = 0;
    quint32 toastText = 0;
    quint32 divider = 0;

    static const ColorThemeExtension& light();
    static const ColorThemeExtension& dark();
    // Colour by colour between this set (t = 0) and `other` (t = 1); this set itself when `other`
    // is absent or another kind of extension.
    ColorThemeExtension lerp(const ThemeExtension* other, double t) const;

    bool operator==(const ColorThemeExtension& o) const;
};

struct TabbarTheme : ThemeExtension {
    quint32 selectedTabIconColor = 0;
    quint32 unSelectedTabIconColor = 0;
    quint32 selectedTextColor = 0;
    quint32 unSelectedTextColor = 0;
    quint32 selectedIconColor = 0;
    quint32 unSelectedIconColor = 0;
    quint32 dividerColor = 0;
    quint32 hoverColor = 0;
    quint32 closeHoverColor = 0;
    quint32 selectedTabBackgroundColor = 0;

    static const TabbarTheme& light();
    static const TabbarTheme& dark();
    TabbarTheme lerp(const ThemeExtension* other, double t) const;

    bool operator==(const TabbarTheme& o) const;
};

struct ScrollbarTheme {
    double thickness = 6;
    double crossAxisMargin = 4;
    quint32 thumbDragged = 0;
    quint32 thumbHovered = 0;
    quint32 thumbNormal = 0;
    // Dragged wins over hovered.
    quint32 thumbColor(bool dragged, bool hovered) const;
};

enum class Brightness { light, dark };

// The settings of one theme that differ from the toolkit's defaults.
struct ThemeData {
    Brightness brightness = Brightness::light;
    quint32 scaffoldBackground = 0;  // window and dialog background
    quint32 dialogBackground = 0;
    quint32 hoverColor = 0;
    quint32 cardColor = 0;  // also the input fill and the colour-scheme background
    quint32 hintColor = 0;
    quint32 primary = 0, onPrimary = 0;
    quint32 secondary = 0, onSecondary = 0;  // the accent
    quint32 error = 0, onError = 0;
    quint32 surface = 0, onSurface = 0;
    quint32 background = 0, onBackground = 0;
    double dialogElevation = 15;
    double dialogRadius = 18;
    quint32 dialogBorder = 0;
    double inputRadius = 8;
    quint32 inputFill = 0;
    double titleLarge = 19, titleSmall = 14, bodyMedium = 14, bodySmall = 12, labelLarge = 16;
    double bodyLineHeight = 1.25;
    quint32 textColor = 0;  // titles and body text
    quint32 labelLargeColor = 0;
    bool labelLargeBold = false;
    double textButtonRadius = 18;
    std::optional<quint32> textButtonForeground;  // also when disabled
    quint32 filledButtonBackground = 0;
    std::optional<quint32> filledButtonForeground;
    std::optional<quint32> filledButtonDisabledForeground;
    std::optional<quint32> filledButtonDisabledBackground;
    double buttonRadius = 8;
    quint32 outlinedButtonBackground = 0;
    quint32 outlinedButtonForeground = 0;
    std::optional<quint32> outlinedButtonBorder;
    double outlinedButtonBorderWidth = 1;
    double checkboxRadius = 5;
    double listTileRadius = 5;
    quint32 tabLabelColor = 0;
    int tooltipDelayMs = 1500;
    quint32 menuBarBackground = 0;
    std::optional<quint32> popupMenuBackground;  // none: the surface colour
    double popupMenuRadius = 8;
    quint32 popupMenuBorder = 0;
    std::optional<double> popupMenuElevation;  // none: the menu's own default
    ScrollbarTheme scrollbar;
    ColorThemeExtension colors;
    TabbarTheme tabbar;

    static const ThemeData& lightTheme();
    static const ThemeData& darkTheme();
};

// Dialog paddings (left, top, right, bottom).
QMargins dialogTitlePadding();
QMargins dialogContentPadding(bool hasActions);
QMargins dialogActionsPadding();
QMargins dialogButtonPadding();

}  // namespace quillmar::theme
