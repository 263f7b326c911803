/*
 * Defines the light and dark values of the themes, and the blending and comparison of the two
 * colour sets they carry. The sets are built on first use and shared as constants, and ThemeData
 * copies the matching ColorThemeExtension and TabbarTheme into itself. Blending and comparison
 * walk tables of member pointers, so one pair of templates serves both set types, and a colour
 * takes part only if its table lists it. Blending goes through lerpColor, one channel at a time.
 */
#include "ui/common/theme/theme_colors.h"

#include <algorithm>
#include <cmath>

namespace quillmar::theme {

namespace {

constexpr quint32 kBlack = 0xFF000000;
constexpr quint32 kWhite = 0xFFFFFFFF;
// Serves both themes as the secondary colour, the filled button's face and the icon of the
// selected tab.
constexpr quint32 kAccent = 0xFF0071FF;

// The translucent shades of black and white the themes name.
constexpr quint32 kBlack26 = 0x42000000;
// The number in these names is the opacity in per cent: 0x61 is 97, and 97 / 255 is about 38 %.
constexpr quint32 kBlack38 = 0x61000000;
constexpr quint32 kBlack60 = 0x99000000;
constexpr quint32 kBlack87 = 0xDD000000;
constexpr quint32 kWhite24 = 0x3DFFFFFF;
// 0x62 is 98, one step more than in kBlack38; both round to 38 %.
constexpr quint32 kWhite38 = 0x62FFFFFF;
constexpr quint32 kWhite54 = 0x8AFFFFFF;
constexpr quint32 kWhite60 = 0x99FFFFFF;

// Shifts of 24, 16, 8 and 0 pick alpha, red, green and blue.
quint32 channel(quint32 color, int shift) { return (color >> shift) & 0xFF; }

}  // namespace

// Alpha is blended like the other channels, and the colours are not premultiplied by it. Halfway
// from 0xFF000000 to 0xFFFFFFFF each colour channel is 127.5, which rounds to 128 and gives
// 0xFF808080.
quint32 lerpColor(quint32 from, quint32 to, double t) {
    quint32 out = 0;
    for (int shift : {24, 16, 8, 0}) {
        // Held as double because b - a may be negative, which would wrap around in quint32.
        const double a = channel(from, shift);
        const double b = channel(to, shift);
        // A t outside 0 to 1 overshoots the end colours. The clamp keeps the result within one
        // byte, so it can't spill into the neighbouring channel when it is shifted into place.
        const double v = std::clamp(std::round(a + (b - a) * t), 0.0, 255.0);
        out |= static_cast<quint32>(v) << shift;
    }
    return out;
}

const ColorThemeExtension& ColorThemeExtension::light() {
    // Built once, on the first call, and thread-safe as a local static; the reference stays valid
    // until the program's statics are destroyed. The lambda allows assignment by field name to an
    // object that is const afterwards, which an initializer list can't do here because the virtual
    // destructor keeps the type from being an aggregate.
    static const ColorThemeExtension colors = [] {
        ColorThemeExtension c;
        c.windowBorder = 0xFFCCCCCC;
        c.border = 0xFFBBBBBB;
        c.toolbarBorder = kBlack26;
        c.highlight = 0xFFE5E5E5;
        c.dragIndicator = 0xFF424242;
        c.shadow = kBlack;
        c.errorBannerBackground = 0xFFFDEEEB;
        c.meTag = 0xFF4CAF50;
        // A translucent black plate with opaque white text; the dark set swaps the two.
        c.toastBackground = kBlack60;
        c.toastText = kWhite;
        c.divider = kBlack38;
        return c;
    }();
    return colors;
}

const ColorThemeExtension& ColorThemeExtension::dark() {
    static const ColorThemeExtension colors = [] {
        ColorThemeExtension c;
        c.windowBorder = 0xFF555555;
        c.border = 0xFFE5E5E5;
        c.toolbarBorder = kWhite24;
        c.highlight = 0xFF3F3F3F;
        c.dragIndicator = 0xFF9E9E9E;
        c.shadow = 0xFF9E9E9E;
        c.errorBannerBackground = 0xFF470F2D;
        c.meTag = 0xFF69F0AE;
        c.toastBackground = kWhite60;
        c.toastText = kBlack;
        c.divider = kWhite38;
        return c;
    }();
    return colors;
}

namespace {

// The colours of each set, in field order: interpolation and comparison walk them.
constexpr std::array kColorFields{
    &ColorThemeExtension::windowBorder,
    &ColorThemeExtension::border,
    &ColorThemeExtension::toolbarBorder,
    &ColorThemeExtension::highlight,
    &ColorThemeExtension::dragIndicator,
    &ColorThemeExtension::shadow,
    &ColorThemeExtension::errorBannerBackground,
    &ColorThemeExtension::meTag,
    &ColorThemeExtension::toastBackground,
    &ColorThemeExtension::toastText,
    &ColorThemeExtension::divider,
};

// A colour added to TabbarTheme has to be added here too. Otherwise lerp keeps this set's value
// for it and operator== ignores a difference in it.
constexpr std::array kTabbarFields{
    &TabbarTheme::selectedTabIconColor, &TabbarTheme::unSelectedTabIconColor,
    &TabbarTheme::selectedTextColor,    &TabbarTheme::unSelectedTextColor,
    &TabbarTheme::selectedIconColor,    &TabbarTheme::unSelectedIconColor,
    &TabbarTheme::dividerColor,         &TabbarTheme::hoverColor,
    &TabbarTheme::closeHoverColor,      &TabbarTheme::selectedTabBackgroundColor,
};

// Returns an unblended copy of `from` when there is nothing of the same type to blend with, so
// callers need no check of their own.
template <class Set, class Fields>
Set lerpFields(const Set& from, const ThemeExtension* other, double t, const Fields& fields) {
    // The cast gives null both for a null pointer and for another kind of extension, so one test
    // covers the two cases.
    const auto* to = dynamic_cast<const Set*>(other);
    if (to == nullptr) {
        return from;
    }
    Set out = from;
    for (auto field : fields) {
        out.*field = lerpColor(from.*field, to->*field, t);
    }
    return out;
}

// Stops at the first colour that differs.
template <class Set, class Fields>
bool sameFields(const Set& a, const Set& b, const Fields& fields) {
    return std::all_of(fields.begin(), fields.end(), [&](auto field) { return a.*field == b.*field; });
}

}  // namespace

ColorThemeExtension ColorThemeExtension::lerp(const ThemeExtension* other, double t) const {
    return lerpFields(*this, other, t, kColorFields);
}

bool ColorThemeExtension::operator==(const ColorThemeExtension& o) const { return sameFields(*this, o, kColorFields); }

const TabbarTheme& TabbarTheme::light() {
    static const TabbarTheme colors = [] {
        TabbarTheme c;
        c.selectedTabIconColor = kAccent;
        c.unSelectedTabIconColor = 0xFFA2CBF1;
        c.selectedTextColor = kBlack;
        c.unSelectedTextColor = 0xFF707070;
        c.selectedIconColor = 0xFF1A1A1A;
        c.unSelectedIconColor = 0xFF606060;
        c.dividerColor = 0xFFEEEEEE;
        // Hover and selected background share one translucent white, so what lies behind the tab
        // shows through.
        c.hoverColor = kWhite54;
        c.closeHoverColor = kWhite;
        c.selectedTabBackgroundColor = kWhite54;
        return c;
    }();
    return colors;
}

const TabbarTheme& TabbarTheme::dark() {
    static const TabbarTheme colors = [] {
        TabbarTheme c;
        c.selectedTabIconColor = kAccent;
        c.unSelectedTabIconColor = 0xFF1E4162;
        c.selectedTextColor = kWhite;
        c.unSelectedTextColor = 0xFFC0C0C0;
        c.selectedIconColor = 0xFFC0C0C0;
        c.unSelectedIconColor = kWhite;
        c.dividerColor = 0xFF404040;
        // The same value as kBlack26, used for hover and selection alike.
        c.hoverColor = 0x42000000;
        c.closeHoverColor = kBlack;
        c.selectedTabBackgroundColor = 0x42000000;
        return c;
    }();
    return colors;
}

TabbarTheme TabbarTheme::lerp(const ThemeExtension* other, double t) const {
    return lerpFields(*this, other, t, kTabbarFields);
}

bool TabbarTheme::operator==(const TabbarTheme& o) const { return sameFields(*this, o, kTabbarFields); }

// The pointer normally stays over the thumb during a drag, so both flags are often true together;
// that is why dragged is tested first.
quint32 ScrollbarTheme::thumbColor(bool dragged, bool hovered) const {
    if (dragged) {
        return thumbDragged;
    }
    return hovered ? thumbHovered : thumbNormal;
}

// Leaves the text button's colour, the filled button's text and both of its disabled colours
// unset, so styleSheetFor supplies the accent, white and the translucent blacks. Sizes that are
// not set here keep the defaults of ThemeData.
const ThemeData& ThemeData::lightTheme() {
    static const ThemeData theme = [] {
        ThemeData t;
        t.brightness = Brightness::light;
        t.scaffoldBackground = kWhite;
        t.dialogBackground = kWhite;
        t.hoverColor = 0xFFE0E0E0;
        // The card, background, dialog border, input fill and outlined button face share this grey
        // but are separate fields, so a new shade has to be set in each.
        t.cardColor = 0xFFEFEFF2;
        t.hintColor = 0xFFAAAAAA;
        t.primary = 0xFF2196F3;  // the toolkit's blue
        t.onPrimary = kWhite;
        t.secondary = kAccent;
        t.onSecondary = kBlack;
        t.error = 0xFFB00020;
        t.onError = kWhite;
        t.surface = kWhite;
        t.onSurface = kBlack;
        t.background = 0xFFEFEFF2;
        t.onBackground = kBlack;
        t.dialogBorder = 0xFFEFEFF2;
        t.inputFill = 0xFFEFEFF2;
        t.textColor = kBlack87;
        // The accent's RGB at alpha 0xAA, 170 / 255 or two thirds. It is written out, so a change
        // of kAccent doesn't reach it.
        t.labelLargeColor = 0xAA0071FF;
        t.filledButtonBackground = kAccent;
        t.outlinedButtonBackground = 0xFFEFEFF2;
        t.outlinedButtonForeground = kBlack87;
        // The face is the card's colour, so the border alone outlines the button.
        t.outlinedButtonBorder = 0xFFBBBBBB;
        t.tabLabelColor = kBlack87;
        t.menuBarBackground = kWhite;
        t.popupMenuBackground = kWhite;
        t.popupMenuBorder = 0xFFECECEC;
        // In field order: thickness, cross margin, then the dragged, hovered and normal thumb. The
        // thumb darkens from normal to dragged.
        t.scrollbar = ScrollbarTheme{6, 4, 0xFF212121, 0xFF616161, 0xFF9E9E9E};
        t.colors = ColorThemeExtension::light();
        t.tabbar = TabbarTheme::light();
        return t;
    }();
    return theme;
}

// Sets the button colours that the light theme leaves to fallbacks, because those are chosen for a
// light page. The popup menu background stays unset, which stands for the surface colour.
const ThemeData& ThemeData::darkTheme() {
    static const ThemeData theme = [] {
        ThemeData t;
        t.brightness = Brightness::dark;
        t.scaffoldBackground = 0xFF18191E;
        t.dialogBackground = 0xFF18191E;
        t.hoverColor = 0xFF2D2E35;
        t.cardColor = 0xFF24252B;
        t.hintColor = kWhite60;  // the toolkit's dark default
        t.primary = 0xFF2196F3;
        t.onPrimary = kBlack;
        t.secondary = kAccent;
        t.onSecondary = kBlack;
        t.error = 0xFFCF6679;
        t.onError = kBlack;
        t.surface = 0xFF121212;
        t.onSurface = kWhite;
        t.background = 0xFF24252B;
        t.onBackground = kWhite;
        t.dialogBorder = 0xFF24252B;
        t.inputFill = 0xFF24252B;
        t.textColor = 0xDDFFFFFF;
        t.labelLargeColor = 0xAA0071FF;
        t.labelLargeBold = true;
        t.textButtonForeground = 0xB3FFFFFF;
        t.filledButtonBackground = kAccent;
        t.filledButtonForeground = kWhite;
        t.filledButtonDisabledForeground = 0xB3FFFFFF;
        // Alpha 0x1A is 26, about 10 % white; it also colours the disabled check box and radio
        // button in styleSheetFor.
        t.filledButtonDisabledBackground = 0x1AFFFFFF;
        t.outlinedButtonBackground = 0xFF24252B;
        t.outlinedButtonForeground = 0xB3FFFFFF;
        t.outlinedButtonBorder = 0x1FFFFFFF;
        t.outlinedButtonBorderWidth = 0.5;
        t.tabLabelColor = 0xB3FFFFFF;
        t.menuBarBackground = 0xFF121212;
        t.popupMenuBorder = 0x3DFFFFFF;
        // Here the thumb lightens from normal to dragged, the reverse of the light theme, so it
        // stands out more from the dark page.
        t.scrollbar = ScrollbarTheme{6, 4, 0xFFF5F5F5, 0xFFE0E0E0, 0xFF9E9E9E};
        t.colors = ColorThemeExtension::dark();
        t.tabbar = TabbarTheme::dark();
        return t;
    }();
    return theme;
}

QMargins dialogTitlePadding() { return QMargins(24, 24, 24, 0); }
// The title has no bottom padding and the actions no top padding, so this top value of 24 and
// bottom value of 20 are the gaps between the parts. Without actions the content ends the dialog
// and gets the full 24.
QMargins dialogContentPadding(bool hasActions) { return QMargins(24, 24, 24, hasActions ? 20 : 24); }
QMargins dialogActionsPadding() { return QMargins(24, 0, 24, 20); }
QMargins dialogButtonPadding() { return QMargins(24, 0, 0, 0); }

}  // namespace quillmar::theme
