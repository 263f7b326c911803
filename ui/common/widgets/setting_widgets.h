#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QSlider>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <utility>

#include "ui/common/server_config_store.h"
#include "ui/common/shell_context.h"
#include "ui/common/widgets/dialog.h"
#include "ui/utils/timer.h"

// Controls of the settings that the dialogs embed.
namespace quillmar::setting_widgets {

// The four server editors (ID, relay, API, key), as the import and export buttons see them.
using ServerEditors = std::array<QPointer<QLineEdit>, 4>;

// Two icon buttons for a title row: import reads the clipboard's text into the editors and
// stores it (common::importConfig); export puts the editors' configuration, trimmed, on the
// clipboard as its export text and says so.
std::pair<QToolButton*, QToolButton*> ServerConfigImportExportWidgets(
    common::ShellContext& context, ServerEditors editors, std::shared_ptr<common::ServerConfigErrors> errors);

// Reports a value `delayMs` after the last change. The report does not depend on the view that
// made the changes: a value changed just before the view went is still reported.
class DetachedDebouncer {
  public:
    DetachedDebouncer(utils::Timers& timers, int delayMs) : m_timers(timers), m_delayMs(delayMs) {}
    void push(std::function<void()> report);

  private:
    utils::Timers& m_timers;
    int m_delayMs;
    std::shared_ptr<utils::Timers::Id> m_pending = std::make_shared<utils::Timers::Id>(0);
};

// The sliders of a session's custom image quality: "Bitrate" from 10 to 100 (to 2000 while
// "More" is ticked, offered only with `allowMoreQuality`) and, with `showFps`, "FPS" from 5 to
// 120. Values outside their range start at 50 and 30. Each slider reports its value one second
// after it stopped moving; unticking "More" lowers a quality above 100 to 100 and reports it.
class CustomImageQualityWidget : public QWidget {
  public:
    struct Options {
        double initQuality = 50;
        double initFps = 30;
        std::function<void(double)> setQuality;
        std::function<void(double)> setFps;
        bool showFps = true;
        bool allowMoreQuality = true;
    };

    CustomImageQualityWidget(common::ShellContext& context, Options options, QWidget* parent = nullptr);

    double quality() const { return m_quality; }
    double fps() const { return m_fps; }
    QSlider* qualitySlider() const { return m_qualitySlider; }
    QSlider* fpsSlider() const { return m_fpsSlider; }

  private:
    void setMoreQuality(bool on);
    void showQuality();

    Options m_options;
    double m_quality;
    double m_fps;
    bool m_moreQuality = false;
    QSlider* m_qualitySlider;
    QSlider* m_fpsSlider = nullptr;
    QLabel* m_qualityValue;
    DetachedDebouncer m_qualityReports;
    DetachedDebouncer m_fpsReports;
};

// The control group of a session's custom image quality, as the dialogs embed it.
CustomImageQualityWidget* customImageQualityWidget(common::ShellContext& context,
                                                   CustomImageQualityWidget::Options options);

// A trackpad speed from 10 % to 1000 %: a slider in steps of 10 and a number field beside it
// whose typed value is held to that range when submitted. Every change writes `value`; the
// optional callback gets the value one second after the last change.
class TrackpadSpeedWidget : public QWidget {
  public:
    TrackpadSpeedWidget(common::ShellContext& context, std::shared_ptr<widgets::SimpleWrapper<int>> value,
                        std::function<void(int)> onDebouncedChanged = {}, QWidget* parent = nullptr);

    QSlider* slider() const { return m_slider; }
    QLineEdit* field() const { return m_field; }

  private:
    void set(int speed);

    std::shared_ptr<widgets::SimpleWrapper<int>> m_value;
    std::function<void(int)> m_onDebouncedChanged;
    QSlider* m_slider;
    QLineEdit* m_field;
    utils::ScopedTimer m_report;
};

}  // namespace quillmar::setting_widgets
