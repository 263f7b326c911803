/*
 * Lets the user pick a tag colour from a palette or with three HSV sliders and returns it, or
 * nothing on cancel. The handlers share one ColorPick, whose colour is the single result; preview
 * and sliders only follow it. Both ways of choosing go through showColor: a swatch also moves the
 * sliders, while a slider updates just the colour and the preview. OK hands over whatever colour
 * is stored at that moment.
 */
#include "ui/common/widgets/address_book/tag_color_dialog.h"

#include <QColor>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "ui/common/shell_context.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/overlay.h"

namespace quillmar::address_book {

// The material primaries: red, pink, purple, deep purple, indigo, blue, light blue, cyan, teal,
// green, light green, lime, yellow, amber, orange, deep orange, brown, blue grey.
const quint32 kPrimaryPalette[18] = {
    0xFFF44336, 0xFFE91E63, 0xFF9C27B0, 0xFF673AB7, 0xFF3F51B5, 0xFF2196F3, 0xFF03A9F4, 0xFF00BCD4, 0xFF009688,
    0xFF4CAF50, 0xFF8BC34A, 0xFFCDDC39, 0xFFFFEB3B, 0xFFFFC107, 0xFFFF9800, 0xFFFF5722, 0xFF795548, 0xFF607D8B,
};

namespace {

constexpr int kColumns = 6;
constexpr int kSwatch = 28;

// The colour the dialog shows and the controls that follow it.
struct ColorPick {
    // Opaque palette colours have 0xFF in the top byte, followed by red, green and blue.
    quint32 color = 0;
    // Guarded pointers, because the handlers share ownership of this struct and it can outlive the
    // dialog's widgets; a destroyed widget then reads as null.
    QPointer<QLabel> preview;
    QPointer<QSlider> hue;
    QPointer<QSlider> saturation;
    QPointer<QSlider> value;
};

// moveSliders is true when the colour comes from outside the sliders. A slider's own change passes
// false, so its position is not recomputed from a rounded colour while the user drags it.
void showColor(ColorPick& pick, quint32 color, bool moveSliders) {
    pick.color = color;
    if (pick.preview)
        pick.preview->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(theme::cssColor(color)));
    if (!moveSliders || !pick.hue || !pick.saturation || !pick.value) return;
    const QColor hsv = theme::toColor(color).toHsv();
    // Without the blockers, setting the hue would fire valueChanged while saturation and value are
    // still the old ones, and that mixed colour would replace the chosen one. Even the finished
    // positions are rounded: 0xFFF44336 has a hue of about 4.1 degrees, which the slider holds as
    // 4, so the exact palette colour has to stay in pick.color.
    const QSignalBlocker h(pick.hue), s(pick.saturation), v(pick.value);
    // Greys have no hue and Qt reports -1 for them; they are shown at 0.
    pick.hue->setValue(qMax(0, hsv.hsvHue()));
    pick.saturation->setValue(hsv.hsvSaturation());
    pick.value->setValue(hsv.value());
}

QSlider* slider(const QString& objectName, int maximum) {
    auto* control = new QSlider(Qt::Horizontal);
    control->setObjectName(objectName);
    control->setRange(0, maximum);
    return control;
}

}  // namespace

QCoro::Task<std::optional<quint32>> pickTagColor(widgets::OverlayDialogManager& manager, quint32 start) {
    // Shared because the builder and the handlers use it after this function has suspended.
    auto pick = std::make_shared<ColorPick>();
    pick->color = start;
    widgets::OverlayDialogManager::Builder<quint32> builder = [pick](widgets::DialogScope<quint32>& scope) -> QWidget* {
        common::ShellContext& ctx = scope.context;
        // The closing function is copied, as the handlers run long after the builder has returned.
        const auto cancel = [close = scope.close] { close(std::nullopt); };
        // Reads the colour when OK is chosen, so the last swatch or slider change counts.
        const auto ok = [close = scope.close, pick] { close(pick->color); };
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        auto* preview = new QLabel;
        preview->setObjectName(QStringLiteral("tagColorPreview"));
        preview->setFixedHeight(24);
        pick->preview = preview;
        column->addWidget(preview);

        column->addWidget(new QLabel(ctx.translate(QStringLiteral("Primary Color"))));
        auto* palette = new QWidget;
        auto* grid = new QGridLayout(palette);
        grid->setContentsMargins(0, 0, 0, 0);
        int position = 0;
        for (const quint32 color : kPrimaryPalette) {
            auto* swatch = new QToolButton;
            // Eight hexadecimal digits padded with zeros, so the first swatch is named
            // "tagColorSwatch:fff44336".
            swatch->setObjectName(QStringLiteral("tagColorSwatch:%1").arg(color, 8, 16, QLatin1Char('0')));
            swatch->setFixedSize(kSwatch, kSwatch);
            // Half the side as radius, 14 of 28 pixels, makes the swatch round.
            swatch->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; }")
                                      .arg(theme::cssColor(color))
                                      .arg(kSwatch / 2));
            QObject::connect(swatch, &QToolButton::clicked, swatch, [pick, color] { showColor(*pick, color, true); });
            // Fills the grid row by row: 18 colours in 6 columns make 3 rows, and position 7 lands
            // in row 1, column 1.
            grid->addWidget(swatch, position / kColumns, position % kColumns);
            ++position;
        }
        column->addWidget(palette);

        column->addWidget(new QLabel(ctx.translate(QStringLiteral("HSV Color"))));
        // Hue is an angle, where 360 would be the same red as 0, so it ends at 359; the other two
        // use Qt's range up to 255.
        pick->hue = slider(QStringLiteral("tagColorHue"), 359);
        pick->saturation = slider(QStringLiteral("tagColorSaturation"), 255);
        pick->value = slider(QStringLiteral("tagColorValue"), 255);
        for (QSlider* control : {pick->hue.data(), pick->saturation.data(), pick->value.data()}) {
            QObject::connect(control, &QSlider::valueChanged, control, [pick] {
                // Combines all three sliders whichever one moved. fromHsv gives an opaque colour,
                // so the stored top byte is 0xFF.
                const QColor color =
                    QColor::fromHsv(pick->hue->value(), pick->saturation->value(), pick->value->value());
                showColor(*pick, color.rgba(), false);
            });
            column->addWidget(control);
        }
        // Has to come after the sliders are made: showColor skips them while one is null, and they
        // would stay at 0 instead of showing the starting colour.
        showColor(*pick, pick->color, true);

        auto* title = new QLabel(ctx.translate(QStringLiteral("Change Color")));
        auto* dialog = new widgets::CustomAlertDialog(
            ctx, title, content,
            {widgets::dialogButton(ctx, QStringLiteral("Cancel"), cancel, std::nullopt, true),
             widgets::dialogButton(ctx, QStringLiteral("OK"), ok, std::nullopt, true)},
            ok, cancel);
        dialog->setObjectName(QStringLiteral("tagColorDialog"));
        return dialog;
    };
    const auto result = manager.show<quint32>(builder);
    const std::optional<quint32> chosen = co_await result;
    co_return chosen;
}

}  // namespace quillmar::address_book
