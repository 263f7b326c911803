#pragma once

// The choice of a sound input device as the views offer it: the general device of the option
// "audio-input", or the device of voice calls.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "ui/models/audio_input_model.h"

namespace quillmar::model {
class FFI;
}

namespace quillmar::widgets {

// Stores the device chosen.
using AudioInputSetter = std::function<void(const QString& device)>;

// The view of the choice. Nothing shows until the devices are known (a failed read is logged and
// leaves nothing), nor without any device; otherwise what `builder` makes of the devices, the one
// in use and a setter. The choice reads the core afresh every time such a view is made.
class AudioInput : public QWidget {
  public:
    using Builder =
        std::function<QWidget*(const QStringList& devices, const QString& current, AudioInputSetter setDevice)>;

    AudioInput(model::audio_input::Context context, model::audio_input::Choice choice, Builder builder,
               QWidget* parent = nullptr);

  private:
    static QCoro::Task<> load(QPointer<AudioInput> self, model::audio_input::Context context,
                              model::audio_input::Choice choice);

    Builder m_builder;
};

// The "Audio input" of the connection manager's voice call: without any device, the message box
// "no_audio_input_device_tip" of `global` (the window's global session object) and nothing else;
// otherwise `showChoice` with the devices, the one in use and a setter. Nothing once `global` is
// gone.
QCoro::Task<> chooseCmVoiceCallInput(
    std::weak_ptr<model::FFI> global,
    std::function<void(const QStringList& devices, const QString& current, AudioInputSetter setDevice)> showChoice);

}  // namespace quillmar::widgets
