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
#include <optional>
#include <span>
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

// Holds the latest value of a control and hands it to `report` once it has stayed unchanged for
// `quietMs`. A value equal to the one held is ignored; any other replaces it and starts the quiet
// time again. The pending report holds no widget: a value changed just before its control went is
// still reported.
template <class T>
class Debouncer {
  public:
    Debouncer(utils::Timers& timers, T initial, std::function<void(T)> report, int quietMs = 1000)
        : m_timers(timers),
          m_quietMs(quietMs),
          m_state(std::make_shared<State>(std::move(initial), std::move(report))) {}

    const T& value() const { return m_state->held; }
    void setValue(T value) {
        if (value == m_state->held) {
            return;
        }
        m_state->held = std::move(value);
        if (m_state->pending != 0) {
            m_timers.cancel(m_state->pending);
        }
        m_state->pending = m_timers.singleShot(m_quietMs, [state = m_state] {
            state->pending = 0;
            if (state->report) {
                state->report(state->held);
            }
        });
    }

  private:
    struct State {
        State(T initial, std::function<void(T)> r) : held(std::move(initial)), report(std::move(r)) {}
        T held;
        std::function<void(T)> report;
        utils::Timers::Id pending = 0;
    };

    utils::Timers& m_timers;
    int m_quietMs;
    std::shared_ptr<State> m_state;
};

// The text a real-number option is stored as: the shortest one that reads back as the same
// number ("50", "50.5").
QString optionNumberText(double value);
// A stored real-number option: "50", "50.0" and "50.5" read as numbers; an empty text, one that
// is not a number or one that is not finite reads as none.
std::optional<double> optionNumber(const QString& text);

// The sliders of a custom image quality: the quality from 10 to 100 (to 2000 while "More" is
// ticked, offered only with `allowMoreQuality`) with its value and "Bitrate", and, with
// `showFps`, the frame rate from 5 to 120 with its value and "FPS". Values outside their range
// start at 50 and 30. Each slider hands its value to its callback one second after it settled;
// a slider without a callback is disabled. Unticking "More" lowers a quality above 100 to 100,
// which is reported a second later like a move.
class CustomImageQualityWidget : public QWidget {
  public:
    struct Options {
        double initQuality = 50;
        double initFps = 30;
        std::function<void(double)> setQuality = {};
        std::function<void(double)> setFps = {};
        bool showFps = true;
        bool allowMoreQuality = true;
    };

    CustomImageQualityWidget(common::ShellContext& context, Options options, QWidget* parent = nullptr);

    double quality() const { return m_quality; }
    double fps() const { return m_fps; }
    bool moreQuality() const { return m_moreQuality; }
    QSlider* qualitySlider() const { return m_qualitySlider; }
    QSlider* fpsSlider() const { return m_fpsSlider; }

  private:
    void setMoreQuality(bool on);
    void showQuality();

    double m_quality;
    double m_fps;
    bool m_moreQuality = false;
    QSlider* m_qualitySlider;
    QSlider* m_fpsSlider = nullptr;
    QLabel* m_qualityValue;
    Debouncer<double> m_qualityReports;
    Debouncer<double> m_fpsReports;
};

// The control group of a session's custom image quality, as the dialogs embed it.
CustomImageQualityWidget* customImageQualityWidget(common::ShellContext& context,
                                                   CustomImageQualityWidget::Options options);

// The custom image quality bound to the user defaults "custom_image_quality" (50 when unset or
// not a number) and "custom-fps" (30), with the frame rate and "More" shown. A settled value is
// stored as its shortest text, not awaited; a fixed key leaves its slider disabled.
CustomImageQualityWidget* customImageQualitySetting(common::ShellContext& context);

// A trackpad speed from 10 % to 1000 %: a slider in steps of 10 and a number field beside it
// whose whole number is held to that range when submitted (any other text is ignored). Every
// change writes `value`; the optional callback gets the value one second after it settled,
// even when the control is gone by then.
class TrackpadSpeedWidget : public QWidget {
  public:
    TrackpadSpeedWidget(common::ShellContext& context, std::shared_ptr<widgets::SimpleWrapper<int>> value,
                        std::function<void(int)> onDebouncer = {}, QWidget* parent = nullptr);

    QSlider* slider() const { return m_slider; }
    QLineEdit* field() const { return m_field; }

  private:
    void update(int speed);

    std::shared_ptr<widgets::SimpleWrapper<int>> m_value;
    bool m_reports;
    QSlider* m_slider;
    QLineEdit* m_field;
    Debouncer<int> m_debouncerSpeed;
};

// A user-default switch of the Display tab: its label's translation key and its option key.
struct DefaultSetting {
    const char* label;
    const char* key;
};

// The further user-default switches of new sessions, in the order the Display tab shows them.
std::span<const DefaultSetting> otherDefaultSettings();

}  // namespace quillmar::setting_widgets
