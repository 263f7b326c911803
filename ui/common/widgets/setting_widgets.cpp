#include "ui/common/widgets/setting_widgets.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/icons.h"
#include "ui/common/widgets/toast.h"

namespace quillmar::setting_widgets {

namespace {

constexpr int kReportDelayMs = 1000;

// A slider over `divisions` equal steps from `min` to `max`: its positions are 0..divisions.
struct SliderScale {
    double min;
    double max;
    int divisions;

    double step() const { return (max - min) / divisions; }
    int position(double value) const {
        return static_cast<int>(std::lround((std::clamp(value, min, max) - min) / step()));
    }
    double value(int position) const { return min + position * step(); }
};

constexpr SliderScale kQuality{10, 100, 18};
constexpr SliderScale kMoreQuality{10, 2000, 199};
constexpr SliderScale kFps{5, 120, 23};
constexpr SliderScale kTrackpadSpeed{10, 1000, 99};

QSlider* makeSlider(const QString& name, const SliderScale& scale) {
    auto* s = new QSlider(Qt::Horizontal);
    s->setObjectName(name);
    s->setRange(0, scale.divisions);
    s->setPageStep(1);
    return s;
}

QString rounded(double value) { return QString::number(std::lround(value)); }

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

std::pair<QToolButton*, QToolButton*> ServerConfigImportExportWidgets(
    common::ShellContext& context, ServerEditors editors, std::shared_ptr<common::ServerConfigErrors> errors) {
    common::ShellContext* ctx = &context;
    auto* import = iconButton(context, widgets::Icon::importFrom, QStringLiteral("importServerConfig"),
                              context.translate(QStringLiteral("Import server config")));
    QObject::connect(import, &QToolButton::clicked, import, [ctx, editors, errors] {
        common::ServerConfigEditors setters;
        for (size_t i = 0; i < editors.size(); ++i) {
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
        auto text = [&](size_t i) { return editors[i] ? editors[i]->text().trimmed().toStdString() : std::string(); };
        const common::ServerConfig config = common::ServerConfig::trimmed(
            {.idServer = text(0), .relayServer = text(1), .apiServer = text(2), .key = text(3)});
        QGuiApplication::clipboard()->setText(QString::fromStdString(config.encode()));
        widgets::showToast(*ctx, ctx->translate(QStringLiteral("Export server configuration successfully")));
    });
    return {import, exportButton};
}

void DetachedDebouncer::push(std::function<void()> report) {
    if (*m_pending != 0) {
        m_timers.cancel(*m_pending);
    }
    *m_pending = m_timers.singleShot(m_delayMs, [pending = m_pending, report = std::move(report)] {
        *pending = 0;
        report();
    });
}

CustomImageQualityWidget::CustomImageQualityWidget(common::ShellContext& context, Options options, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_qualityReports(context.timers, kReportDelayMs),
      m_fpsReports(context.timers, kReportDelayMs) {
    setObjectName(QStringLiteral("customImageQualityWidget"));
    const double maxQuality = m_options.allowMoreQuality ? kMoreQuality.max : kQuality.max;
    m_quality = m_options.initQuality < kQuality.min || m_options.initQuality > maxQuality ? 50 : m_options.initQuality;
    m_fps = m_options.initFps < kFps.min || m_options.initFps > kFps.max ? 30 : m_options.initFps;
    m_moreQuality = m_options.allowMoreQuality && m_quality > kQuality.max;

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(1, 1);
    grid->setVerticalSpacing(12);
    grid->setHorizontalSpacing(10);
    grid->addWidget(new QLabel(context.translate(QStringLiteral("Bitrate"))), 0, 0);
    m_qualitySlider = makeSlider(QStringLiteral("qualitySlider"), kQuality);
    grid->addWidget(m_qualitySlider, 0, 1);
    m_qualityValue = new QLabel;
    m_qualityValue->setObjectName(QStringLiteral("qualityValue"));
    m_qualityValue->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("2000%")) + 8);
    grid->addWidget(m_qualityValue, 0, 2);
    if (m_options.allowMoreQuality) {
        auto* more = new QCheckBox(context.translate(QStringLiteral("More")));
        more->setObjectName(QStringLiteral("moreQuality"));
        more->setChecked(m_moreQuality);
        connect(more, &QCheckBox::toggled, this, [this](bool on) { setMoreQuality(on); });
        grid->addWidget(more, 0, 3);
    }
    showQuality();
    connect(m_qualitySlider, &QSlider::valueChanged, this, [this](int position) {
        m_quality = (m_moreQuality ? kMoreQuality : kQuality).value(position);
        m_qualityValue->setText(rounded(m_quality) + u'%');
        m_qualityReports.push([report = m_options.setQuality, value = m_quality] {
            if (report) {
                report(value);
            }
        });
    });

    if (m_options.showFps) {
        grid->addWidget(new QLabel(context.translate(QStringLiteral("FPS"))), 1, 0);
        m_fpsSlider = makeSlider(QStringLiteral("fpsSlider"), kFps);
        m_fpsSlider->setValue(kFps.position(m_fps));
        grid->addWidget(m_fpsSlider, 1, 1);
        auto* fpsValue = new QLabel(rounded(m_fps));
        fpsValue->setObjectName(QStringLiteral("fpsValue"));
        grid->addWidget(fpsValue, 1, 2);
        connect(m_fpsSlider, &QSlider::valueChanged, this, [this, fpsValue](int position) {
            m_fps = kFps.value(position);
            fpsValue->setText(rounded(m_fps));
            m_fpsReports.push([report = m_options.setFps, value = m_fps] {
                if (report) {
                    report(value);
                }
            });
        });
    }
}

void CustomImageQualityWidget::showQuality() {
    const SliderScale& scale = m_moreQuality ? kMoreQuality : kQuality;
    const QSignalBlocker quiet(m_qualitySlider);
    m_qualitySlider->setRange(0, scale.divisions);
    m_qualitySlider->setValue(scale.position(m_quality));
    m_qualityValue->setText(rounded(m_quality) + u'%');
}

void CustomImageQualityWidget::setMoreQuality(bool on) {
    m_moreQuality = on;
    const bool lowered = !on && m_quality > kQuality.max;
    if (lowered) {
        m_quality = kQuality.max;
    }
    showQuality();
    if (lowered && m_options.setQuality) {
        m_options.setQuality(m_quality);
    }
}

CustomImageQualityWidget* customImageQualityWidget(common::ShellContext& context,
                                                   CustomImageQualityWidget::Options options) {
    return new CustomImageQualityWidget(context, std::move(options));
}

TrackpadSpeedWidget::TrackpadSpeedWidget(common::ShellContext& context,
                                         std::shared_ptr<widgets::SimpleWrapper<int>> value,
                                         std::function<void(int)> onDebouncedChanged, QWidget* parent)
    : QWidget(parent),
      m_value(std::move(value)),
      m_onDebouncedChanged(std::move(onDebouncedChanged)),
      m_slider(makeSlider(QStringLiteral("trackpadSpeedSlider"), kTrackpadSpeed)),
      m_field(new QLineEdit),
      m_report(context.timers) {
    setObjectName(QStringLiteral("trackpadSpeedWidget"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_slider, 1);
    m_field->setObjectName(QStringLiteral("trackpadSpeedField"));
    m_field->setValidator(new QIntValidator(0, 99999, m_field));
    m_field->setMaxLength(5);
    m_field->setFixedWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("00000")) + 24);
    m_field->setAlignment(Qt::AlignRight);
    row->addWidget(m_field);
    row->addWidget(new QLabel(QStringLiteral("%")));
    {
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(kTrackpadSpeed.position(m_value->value));
    }
    m_field->setText(QString::number(m_value->value));
    connect(m_slider, &QSlider::valueChanged, this,
            [this](int position) { set(static_cast<int>(std::lround(kTrackpadSpeed.value(position)))); });
    connect(m_field, &QLineEdit::editingFinished, this, [this] {
        const int typed = m_field->text().toInt();
        set(std::clamp(typed, static_cast<int>(kTrackpadSpeed.min), static_cast<int>(kTrackpadSpeed.max)));
    });
}

void TrackpadSpeedWidget::set(int speed) {
    m_value->value = speed;
    {
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(kTrackpadSpeed.position(speed));
    }
    m_field->setText(QString::number(speed));
    if (m_onDebouncedChanged) {
        m_report.startOnce(kReportDelayMs, [this, speed] { m_onDebouncedChanged(speed); });
    }
}

}  // namespace quillmar::setting_widgets
