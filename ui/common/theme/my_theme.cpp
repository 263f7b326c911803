/*
 * Renders one ThemeData in two forms, a QPalette from paletteFor and a style sheet from
 * styleSheetFor, and applyTheme sets both on the same root widget. The sheet picks its targets by
 * widget class, by the object name customAlertDialog and by the dynamic properties themeRoot and
 * kind, so a view gets a button look by setting kind to "filled", "outlined" or "text". Optional
 * theme values that are unset get their fallback while the sheet is built. Nothing is kept between
 * calls: a change of theme means calling applyTheme again with the other ThemeData.
 */
#include "ui/common/theme/my_theme.h"

#include <QWidget>

namespace quillmar::theme {

// Writes alpha as an integer from 0 to 255, like the other channels: 0xDD000000 becomes
// "rgba(0,0,0,221)".
QString cssColor(quint32 argb) {
    const QColor c = toColor(argb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Each setColor call names no colour group, so active, inactive and disabled widgets get the same
// colour. Looks that differ when disabled come from the ":disabled" rules of styleSheetFor.
QPalette paletteFor(const ThemeData& t) {
    QPalette palette;
    palette.setColor(QPalette::Window, toColor(t.scaffoldBackground));
    palette.setColor(QPalette::WindowText, toColor(t.textColor));
    palette.setColor(QPalette::Base, toColor(t.inputFill));
    palette.setColor(QPalette::AlternateBase, toColor(t.cardColor));
    palette.setColor(QPalette::Text, toColor(t.textColor));
    palette.setColor(QPalette::PlaceholderText, toColor(t.hintColor));
    // The palette has one pair of button roles, and it takes the outlined look. The filled and
    // text looks exist only as style sheet rules.
    palette.setColor(QPalette::Button, toColor(t.outlinedButtonBackground));
    palette.setColor(QPalette::ButtonText, toColor(t.outlinedButtonForeground));
    palette.setColor(QPalette::Highlight, toColor(t.secondary));
    // Fixed for both themes, because the highlight behind it is the accent, which is the same in
    // both.
    palette.setColor(QPalette::HighlightedText, toColor(0xFFFFFFFF));
    // A constant, not read from the theme. It equals the primary colour of both built-in themes,
    // so a change of primary has to be repeated here.
    palette.setColor(QPalette::Link, toColor(0xFF2196F3));
    palette.setColor(QPalette::ToolTipBase, toColor(t.surface));
    palette.setColor(QPalette::ToolTipText, toColor(t.onSurface));
    return palette;
}

// Appends one rule at a time. Where a rule mixes texts and numbers, the colours go through one arg
// call with several strings, which fills the lowest place markers together, and the number then
// takes the next marker. The order of the arg calls therefore has to follow the numbering in the
// rule.
QString styleSheetFor(const ThemeData& t) {
    const QString text = cssColor(t.textColor);
    // The light theme leaves this unset and gets white text on the accent.
    const QString filledText = cssColor(t.filledButtonForeground.value_or(0xFFFFFFFF));
    // Without a colour of its own, a text button is written in the accent, as in the light theme.
    // The dark theme sets a translucent white instead.
    const QString textButton = t.textButtonForeground ? cssColor(*t.textButtonForeground) : cssColor(t.secondary);
    // With no border colour the border takes the button's own face colour: it can't be seen but
    // still takes up 1px, so the button keeps its size. The dark theme's width of 0.5 and colour
    // 0x1FFFFFFF give "0.5px solid rgba(255,255,255,31)".
    const QString outlinedBorder =
        t.outlinedButtonBorder
            ? QStringLiteral("%1px solid %2").arg(t.outlinedButtonBorderWidth).arg(cssColor(*t.outlinedButtonBorder))
            : QStringLiteral("1px solid %1").arg(cssColor(t.outlinedButtonBackground));
    QString sheet;
    // Matches every widget below the root, since a type selector includes subclasses. It sets no
    // background, so the more specific rules below decide which widgets are filled.
    sheet += QStringLiteral("QWidget { color: %1; font-size: %2px; }\n").arg(text).arg(t.bodyMedium);
    // Limits the window background to the widget that applyTheme marks; its children don't repeat
    // it.
    sheet += QStringLiteral("*[themeRoot=\"true\"] { background: %1; }\n").arg(cssColor(t.scaffoldBackground));
    sheet += QStringLiteral("QFrame#customAlertDialog { background: %1; border: 1px solid %2; border-radius: %3px; }\n")
                 .arg(cssColor(t.dialogBackground), cssColor(t.dialogBorder))
                 .arg(t.dialogRadius);
    sheet += QStringLiteral(
                 "QLineEdit, QPlainTextEdit { background: %1; border: 1px solid %2; border-radius: %3px;"
                 " padding: 6px 8px; }\n")
                 .arg(cssColor(t.inputFill), cssColor(t.hintColor))
                 .arg(t.inputRadius);
    // Changes the colour only. The width stays at the 1px of the unfocused rule, so the text
    // doesn't move when focus arrives.
    sheet +=
        QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus { border: 1px solid %1; }\n").arg(cssColor(t.secondary));
    // The kind property is matched when the widget is polished. A button whose kind changes after
    // that keeps its old look until its style is refreshed.
    sheet += QStringLiteral(
                 "QPushButton[kind=\"filled\"] { background: %1; color: %2; border: none;"
                 " border-radius: %3px; padding: 6px 16px; }\n")
                 .arg(cssColor(t.filledButtonBackground), filledText)
                 .arg(t.buttonRadius);
    // The fallbacks are black at alpha 31 and 97, which suit a light page; the dark theme brings
    // its own translucent whites.
    sheet += QStringLiteral("QPushButton[kind=\"filled\"]:disabled { background: %1; color: %2; }\n")
                 .arg(cssColor(t.filledButtonDisabledBackground.value_or(0x1F000000)),
                      cssColor(t.filledButtonDisabledForeground.value_or(0x61000000)));
    sheet += QStringLiteral(
                 "QPushButton[kind=\"outlined\"] { background: %1; color: %2; border: %3;"
                 " border-radius: %4px; padding: 6px 16px; }\n")
                 .arg(cssColor(t.outlinedButtonBackground), cssColor(t.outlinedButtonForeground), outlinedBorder)
                 .arg(t.buttonRadius);
    sheet += QStringLiteral("QPushButton[kind=\"outlined\"]:disabled { color: %1; }\n").arg(cssColor(t.hintColor));
    // No ":disabled" rule follows for this kind, so a disabled text button keeps its text colour.
    sheet += QStringLiteral(
                 "QPushButton[kind=\"text\"] { background: transparent; color: %1; border: none;"
                 " border-radius: %2px; padding: 4px 8px; text-align: left; }\n")
                 .arg(textButton)
                 .arg(t.textButtonRadius);
    sheet += QStringLiteral("QPushButton[kind=\"text\"]:hover { background: %1; }\n").arg(cssColor(t.hoverColor));
    // A style sheet that touches the indicator draws all of it: the box, and the tick of the
    // ticked box from the shell's resources.
    sheet += QStringLiteral(
                 "QCheckBox::indicator { width: 14px; height: 14px; border: 2px solid %1; border-radius: %2px;"
                 " background: transparent; }\n"
                 "QCheckBox::indicator:checked { background: %3; border-color: %3;"
                 " image: url(:/quillmar/theme/checkbox_tick.svg); }\n"
                 "QCheckBox::indicator:disabled { border-color: %4; }\n"
                 "QCheckBox::indicator:checked:disabled { background: %4; }\n")
                 .arg(cssColor(t.hintColor))
                 .arg(t.checkboxRadius)
                 .arg(cssColor(t.secondary), cssColor(t.filledButtonDisabledBackground.value_or(0x1F000000)));
    // Radio buttons likewise, as a ring that the accent fills with a dot when chosen: the toolkit's
    // own is drawn from the light palette and reads as disabled on a dark dialog.
    sheet += QStringLiteral(
                 "QRadioButton::indicator { width: 14px; height: 14px; border: 2px solid %1; border-radius: 9px;"
                 " background: transparent; }\n"
                 "QRadioButton::indicator:checked { border-color: %2; background: qradialgradient(cx: 0.5, cy: 0.5,"
                 " radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 %2, stop: 0.55 %2, stop: 0.6 transparent); }\n"
                 "QRadioButton::indicator:disabled { border-color: %3; }\n")
                 .arg(cssColor(t.hintColor), cssColor(t.secondary),
                      cssColor(t.filledButtonDisabledBackground.value_or(0x1F000000)));
    sheet += QStringLiteral("QToolTip { background: %1; color: %2; border: 1px solid %3; }\n")
                 .arg(cssColor(t.surface), cssColor(t.onSurface), cssColor(t.popupMenuBorder));
    // One arg call fills both places of a marker, so the two orientations share their numbers.
    // With a thickness of 6 and a cross margin of 4, %1 is 6 + 2 * 4 = 14 and %2 is 4.
    sheet += QStringLiteral(
                 "QScrollBar:vertical { width: %1px; margin: 0 %2px; background: transparent; }\n"
                 "QScrollBar:horizontal { height: %1px; margin: %2px 0; background: transparent; }\n")
                 .arg(t.scrollbar.thickness + 2 * t.scrollbar.crossAxisMargin)
                 .arg(t.scrollbar.crossAxisMargin);
    // The pressed rule has to come after the hover rule: a dragged handle usually matches both,
    // they are equally specific, and the later one wins. This gives the same priority as
    // ScrollbarTheme::thumbColor. The zero-sized line controls remove the arrow buttons.
    sheet += QStringLiteral(
                 "QScrollBar::handle { background: %1; border-radius: 3px; min-height: 20px; }\n"
                 "QScrollBar::handle:hover { background: %2; }\n"
                 "QScrollBar::handle:pressed { background: %3; }\n"
                 "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n")
                 .arg(cssColor(t.scrollbar.thumbNormal), cssColor(t.scrollbar.thumbHovered),
                      cssColor(t.scrollbar.thumbDragged));
    return sheet;
}

// The root must not be null. Calling this again replaces the palette and the whole sheet,
// including any sheet that was set on the root by other means.
void applyTheme(QWidget* root, const ThemeData& theme) {
    // Set before the style sheet, so the themeRoot selector already matches when the sheet is
    // applied.
    root->setProperty("themeRoot", true);
    root->setPalette(paletteFor(theme));
    // The palette's Window colour and the themeRoot rule both come from scaffoldBackground, so the
    // root has the same colour whichever of them fills it.
    root->setAutoFillBackground(true);
    root->setStyleSheet(styleSheetFor(theme));
}

// Alpha is out of 255: 0.45 * 255 rounds to 115 and 0.12 * 255 rounds to 31.
QColor dialogMaskColor(Brightness brightness) {
    return brightness == Brightness::dark ? QColor(0, 0, 0, 115) : QColor(0, 0, 0, 31);
}

}  // namespace quillmar::theme
