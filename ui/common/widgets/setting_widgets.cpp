/*
 * Builds the controls for server configuration, image quality, frame rate and trackpad speed, and
 * lists further default settings. Sliders move in whole positions, which a scale turns into values
 * and back. A user's change updates the held value and the shown text at once, then goes to a
 * report object built with a one-second delay and the caller's callback. Slider moves made by the
 * code itself happen before the signal is connected or with signals blocked, so they are not taken
 * for user input.
 */
#include "ui/common/widgets/setting_widgets.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/options.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/icons.h"
#include "ui/common/widgets/toast.h"
#include "ui/utils/spawn.h"

namespace quillmar::setting_widgets {

namespace {

constexpr int kReportDelayMs = 1000;
constexpr int kTrackpadFieldWidth = 56;

// A slider over `divisions` equal steps from `min` to `max`: its positions are 0..divisions.
struct SliderScale {
    // Both ends are reachable values. `divisions` must not be zero, since the step divides by it.
    double min;
    double max;
    int divisions;

    double step() const { return (max - min) / divisions; }
    // Clamps first, then takes the nearest position, so the result stays within 0..divisions. On
    // the 10..100 scale with step 5, 52 gives 42 / 5 = 8.4, hence position 8, which reads back as
    // 50. Callers therefore keep the exact value themselves instead of reading it from the slider.
    int position(double value) const {
        return static_cast<int>(std::lround((std::clamp(value, min, max) - min) / step()));
    }
    // Does not clamp; the slider's range keeps the position valid.
    double value(int position) const { return min + position * step(); }
};

// The steps come out even: 5 for quality and frame rate, 10 for the wide quality range and the
// trackpad speed. Changing one bound without the divisions would give fractional steps.
constexpr SliderScale kQuality{10, 100, 18};
constexpr SliderScale kMoreQuality{10, 2000, 199};
constexpr SliderScale kFps{5, 120, 23};
constexpr SliderScale kTrackpadSpeed{10, 1000, 99};

QSlider* makeSlider(const QString& name, const SliderScale& scale) {
    auto* s = new QSlider(Qt::Horizontal);
    s->setObjectName(name);
    s->setRange(0, scale.divisions);
    // A page step moves one division; QSlider's default of ten would jump over half of the 18
    // quality steps.
    s->setPageStep(1);
    return s;
}

// A start value outside its range starts at `fallback`.
double startValue(double value, double min, double max, double fallback) {
    // Both bounds are accepted. NaN needs its own test because it compares false with either bound
    // and would otherwise pass as in range.
    return value < min || value > max || std::isnan(value) ? fallback : value;
}

QString rounded(double value) { return QString::number(std::lround(value)); }

// The icon is coloured once, with the text colour at creation. The button has no parent yet, so
// the caller must place it in a layout or own it.
QToolButton* iconButton(common::ShellContext& context, widgets::Icon icon, const QString& name,
                        const QString& tooltip) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setIcon(QIcon(widgets::iconPixmap(icon, 20, theme::toColor(context.themeData().textColor))));
    return button;
}

}  // namespace

// Returns the import button first, then the export button. The editors' order is fixed by the
// export: ID server, relay server, API server, key. The handlers keep a pointer to the context,
// which must outlive both buttons.
std::pair<QToolButton*, QToolButton*> ServerConfigImportExportWidgets(
    common::ShellContext& context, ServerEditors editors, std::shared_ptr<common::ServerConfigErrors> errors) {
    common::ShellContext* ctx = &context;
    auto* import = iconButton(context, widgets::Icon::importFrom, QStringLiteral("importServerConfig"),
                              context.translate(QStringLiteral("Import server config")));
    QObject::connect(import, &QToolButton::clicked, import, [ctx, editors, errors] {
        common::ServerConfigEditors setters;
        for (size_t i = 0; i < editors.size(); ++i) {
            // The editor is tested when the setter runs, so an absent one is passed over while the
            // others are still filled.
            setters[i] = [editor = editors[i]](const QString& text) {
                if (editor) {
                    editor->setText(text);
                }
            };
        }
        (void)common::importConfig(*ctx, setters, errors, QGuiApplication::clipboard()->text());
    });
    auto* exportButton = iconButton(context, widgets::Icon::exportTo, QStringLiteral("exportServerConfig"),
                                    context.translate(QStringLiteral("Export Server Config")));
    QObject::connect(exportButton, &QToolButton::clicked, exportButton, [ctx, editors] {
        // An absent editor counts as an empty text, so the configuration can still be encoded.
        auto text = [&](size_t i) { return editors[i] ? editors[i]->text().trimmed().toStdString() : std::string(); };
        const common::ServerConfig config = common::ServerConfig::trimmed(
            {.idServer = text(0), .relayServer = text(1), .apiServer = text(2), .key = text(3)});
        const std::string encoded = config.encode();
        VORN_DEBUG("ui::setting_widgets", "ServerConfig export: {}", encoded);
        QGuiApplication::clipboard()->setText(QString::fromStdString(encoded));
        widgets::showToast(*ctx, ctx->translate(QStringLiteral("Export server configuration successfully")));
    });
    return {import, exportButton};
}

// Writes the shortest text that reads back as the same double, whatever the locale: 50.0 becomes
// "50" and 0.1 becomes "0.1". Such a text takes at most 24 characters, so the 32-byte buffer
// cannot run out and the error code needs no check.
QString optionNumberText(double value) {
    std::array<char, 32> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(written.ptr - text.data()));
}

std::optional<double> optionNumber(const QString& text) {
    bool readable = false;
    const double value = text.trimmed().toDouble(&readable);
    if (!readable || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// A start quality of 150 is kept and opens the wide scale when more quality is allowed; otherwise
// it falls back to 50. Members initialise in declaration order, so `m_quality` must be declared
// before `m_moreQuality` and the quality reports, and `m_fps` before its reports, because they
// read them.
CustomImageQualityWidget::CustomImageQualityWidget(common::ShellContext& context, Options options, QWidget* parent)
    : QWidget(parent),
      m_quality(startValue(options.initQuality, kQuality.min,
                           options.allowMoreQuality ? kMoreQuality.max : kQuality.max, 50)),
      m_fps(startValue(options.initFps, kFps.min, kFps.max, 30)),
      m_moreQuality(options.allowMoreQuality && m_quality > kQuality.max),
      m_qualitySlider(makeSlider(QStringLiteral("qualitySlider"), kQuality)),
      m_qualityValue(new QLabel),
      m_qualityReports(context.timers, m_quality, options.setQuality, kReportDelayMs),
      m_fpsReports(context.timers, m_fps, options.setFps, kReportDelayMs) {
    setObjectName(QStringLiteral("customImageQualityWidget"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* qualityRow = new QHBoxLayout;
    // An empty callback means the value may be seen but not changed with the slider.
    m_qualitySlider->setEnabled(static_cast<bool>(options.setQuality));
    qualityRow->addWidget(m_qualitySlider, 3);
    m_qualityValue->setObjectName(QStringLiteral("qualityValue"));
    // Reserves room for the widest text, so the row does not shift as the number gains digits.
    m_qualityValue->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("2000%")) + 8);
    qualityRow->addWidget(m_qualityValue, 1);
    qualityRow->addWidget(new QLabel(context.translate(QStringLiteral("Bitrate"))), 1);
    if (options.allowMoreQuality) {
        auto* more = new QCheckBox(context.translate(QStringLiteral("More")));
        more->setObjectName(QStringLiteral("moreQuality"));
        // Set before connecting, so the initial state does not count as a switch and report a
        // value.
        more->setChecked(m_moreQuality);
        connect(more, &QCheckBox::toggled, this, [this](bool on) { setMoreQuality(on); });
        qualityRow->addWidget(more, 1);
    }
    column->addLayout(qualityRow);
    showQuality();
    connect(m_qualitySlider, &QSlider::valueChanged, this, [this](int position) {
        // The scale is chosen on each move, since the checkbox may have changed it since the
        // connection was made.
        m_quality = (m_moreQuality ? kMoreQuality : kQuality).value(position);
        m_qualityValue->setText(rounded(m_quality) + u'%');
        m_qualityReports.setValue(m_quality);
    });

    if (options.showFps) {
        auto* fpsRow = new QHBoxLayout;
        m_fpsSlider = makeSlider(QStringLiteral("fpsSlider"), kFps);
        // The slider shows the nearest step while `m_fps` keeps the start value: 32 sits at
        // position 5, the place of 30, yet the label says 32 until the slider is moved.
        m_fpsSlider->setValue(kFps.position(m_fps));
        m_fpsSlider->setEnabled(static_cast<bool>(options.setFps));
        fpsRow->addWidget(m_fpsSlider, 3);
        auto* fpsValue = new QLabel(rounded(m_fps));
        fpsValue->setObjectName(QStringLiteral("fpsValue"));
        fpsRow->addWidget(fpsValue, 1);
        fpsRow->addWidget(new QLabel(context.translate(QStringLiteral("FPS"))), 2);
        column->addLayout(fpsRow);
        connect(m_fpsSlider, &QSlider::valueChanged, this, [this, fpsValue](int position) {
            m_fps = kFps.value(position);
            fpsValue->setText(rounded(m_fps));
            m_fpsReports.setValue(m_fps);
        });
    }
}

// Brings the slider and the label in line with `m_quality` and the current scale, without
// reporting anything.
void CustomImageQualityWidget::showQuality() {
    const SliderScale& scale = m_moreQuality ? kMoreQuality : kQuality;
    // Without the blocker, a value between steps would be overwritten. Switching 55 to the wide
    // scale gives 45 / 10 = 4.5, rounded to position 5, and the slider's signal would turn the
    // quality into 60.
    const QSignalBlocker quiet(m_qualitySlider);
    m_qualitySlider->setRange(0, scale.divisions);
    m_qualitySlider->setValue(scale.position(m_quality));
    m_qualityValue->setText(rounded(m_quality) + u'%');
}

// Switching on keeps the quality; switching off cuts it to the normal maximum, so 1500 becomes
// 100. The mode must be set before the display is refreshed, which picks its scale by it. The
// report is made here because the refresh is silent.
void CustomImageQualityWidget::setMoreQuality(bool on) {
    m_moreQuality = on;
    if (!on && m_quality > kQuality.max) {
        m_quality = kQuality.max;
    }
    showQuality();
    m_qualityReports.setValue(m_quality);
}

CustomImageQualityWidget* customImageQualityWidget(common::ShellContext& context,
                                                   CustomImageQualityWidget::Options options) {
    return new CustomImageQualityWidget(context, std::move(options));
}

CustomImageQualityWidget* customImageQualitySetting(common::ShellContext& context) {
    common::ShellCore& core = context.core;
    // Covers only missing or unreadable options. A readable number outside the range, such as a
    // quality of 5, passes here and is replaced by the widget's own start check.
    auto storedOr = [&core](const QString& key, double fallback) {
        return optionNumber(core.mainGetUserDefaultOption(key)).value_or(fallback);
    };
    // The writes are not awaited. A value settled after the control went is still stored, unless
    // its window (and with it the core's interface) went too.
    auto storer = [&core,
                   alive = std::weak_ptr<const int>(context.alive)](const QString& key) -> std::function<void(double)> {
        // Checked once, when the control is built. The empty function returned for a fixed option
        // is what disables its slider.
        if (common::isOptionFixed(core, key)) {
            return {};
        }
        return [core = &core, alive, key](double value) {
            if (!alive.expired()) {
                utils::spawn(core->mainSetUserDefaultOption(key, optionNumberText(value)), "user default option");
            }
        };
    };
    // One key uses underscores and the other hyphens. They must stay as they are, or values stored
    // under them would no longer be found.
    const QString quality = QStringLiteral("custom_image_quality");
    const QString fps = QStringLiteral("custom-fps");
    return customImageQualityWidget(context, {.initQuality = storedOr(quality, 50),
                                              .initFps = storedOr(fps, 30),
                                              .setQuality = storer(quality),
                                              .setFps = storer(fps),
                                              .showFps = true,
                                              .allowMoreQuality = true});
}

// The speed lives in an object shared with the caller, which must not be null, so the caller sees
// a change before any report. An empty `onDebouncer` turns reports off; `m_reports` has to be
// declared before `m_debouncerSpeed`, as the callback is moved into the latter.
TrackpadSpeedWidget::TrackpadSpeedWidget(common::ShellContext& context,
                                         std::shared_ptr<widgets::SimpleWrapper<int>> value,
                                         std::function<void(int)> onDebouncer, QWidget* parent)
    : QWidget(parent),
      m_value(std::move(value)),
      m_reports(static_cast<bool>(onDebouncer)),
      m_slider(makeSlider(QStringLiteral("trackpadSpeedSlider"), kTrackpadSpeed)),
      m_field(new QLineEdit),
      m_debouncerSpeed(context.timers, m_value->value, std::move(onDebouncer), kReportDelayMs) {
    setObjectName(QStringLiteral("trackpadSpeedWidget"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_slider, 3);
    auto* number = new QHBoxLayout;
    number->setSpacing(0);
    m_field->setObjectName(QStringLiteral("trackpadSpeedField"));
    // The validator is wider than the real range so that a number can be typed digit by digit; the
    // limits are applied when editing finishes.
    m_field->setValidator(new QIntValidator(0, 99999, m_field));
    m_field->setInputMethodHints(Qt::ImhDigitsOnly);
    m_field->setMaxLength(5);
    m_field->setFixedWidth(kTrackpadFieldWidth);
    m_field->setAlignment(Qt::AlignCenter);
    QFont fieldFont = m_field->font();
    fieldFont.setPixelSize(13);
    m_field->setFont(fieldFont);
    number->addWidget(m_field);
    number->addSpacing(8);
    auto* percent = new QLabel(QStringLiteral("%"));
    QFont percentFont = percent->font();
    percentFont.setPixelSize(15);
    percent->setFont(percentFont);
    number->addWidget(percent);
    number->addStretch(1);
    row->addLayout(number, 1);
    {
        // A start value outside the range is not corrected here: 5 puts the slider at its lowest
        // position while the shared value and the field keep 5.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(kTrackpadSpeed.position(m_value->value));
    }
    if (m_field->text().isEmpty()) {
        m_field->setText(QString::number(m_value->value));
    }
    connect(m_slider, &QSlider::valueChanged, this,
            [this](int position) { update(static_cast<int>(std::lround(kTrackpadSpeed.value(position)))); });
    connect(m_field, &QLineEdit::editingFinished, this, [this] {
        bool whole = false;
        const int typed = m_field->text().trimmed().toInt(&whole);
        // Text that is not a whole number, including an empty field, leaves the speed unchanged.
        if (whole) {
            update(typed);
        }
    });
}

// Both the slider and the field end here, which keeps them and the shared value in step. The speed
// is limited to 10..1000, so a typed 5 becomes 10 and 4000 becomes 1000.
void TrackpadSpeedWidget::update(int speed) {
    speed = std::clamp(speed, static_cast<int>(kTrackpadSpeed.min), static_cast<int>(kTrackpadSpeed.max));
    m_value->value = speed;
    {
        // Typed speeds need not lie on a step: 104 gives 94 / 10 = 9.4, so position 9. Without the
        // blocker the slider would signal 100 and overwrite the typed value.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(kTrackpadSpeed.position(speed));
    }
    // Rewrites the field even after typing, so a limited value becomes visible. Setting the text
    // does not emit editingFinished, so this does not call itself again.
    m_field->setText(QString::number(speed));
    if (m_reports) {
        m_debouncerSpeed.setValue(speed);
    }
}

// Pairs a text with an option name, in the order callers receive them. The table is static because
// the returned span only points into it. Option names mix hyphens and underscores and have to be
// kept exactly.
std::span<const DefaultSetting> otherDefaultSettings() {
    // clang-format off
    static constexpr DefaultSetting kSettings[] = {
        {"View Mode", "view_only"},
        {"show_monitors_tip", "show_monitors_toolbar"},
        {"Collapse toolbar", "collapse_toolbar"},
        {"Show remote cursor", "show_remote_cursor"},
        {"Follow remote cursor", "follow_remote_cursor"},
        {"Follow remote window focus", "follow_remote_window"},
        {"Zoom cursor", "zoom-cursor"},
        {"Show quality monitor", "show_quality_monitor"},
        {"Mute", "disable_audio"},
        {"Enable file copy and paste", "enable-file-copy-paste"},
        {"Disable clipboard", "disable_clipboard"},
        {"Lock after session end", "lock_after_session_end"},
        {"Privacy mode", "privacy_mode"},
        {"True color (4:4:4)", "i444"},
        {"Reverse mouse wheel", "reverse_mouse_wheel"},
        {"swap-left-right-mouse", "swap-left-right-mouse"},
        {"Show displays as individual windows", "displays_as_individual_windows"},
        {"Use all my displays for the remote session", "use_all_my_displays_for_the_remote_session"},
    };
    // clang-format on
    return kSettings;
}

}  // namespace quillmar::setting_widgets
