#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include <qcoro/qcorotask.h>

namespace quillmar::bridge {
class QuillmarImpl;
}

// The choice of the sound input device: the general one (option "audio-input") or the one of
// voice calls, of the connection manager (`isCm`) or of a session. The views that offer the
// choice read and store it here.
namespace quillmar::model::audio_input {

// What the choice works on: the window's bridge and its translation.
struct Context {
    bridge::QuillmarImpl& core;
    std::function<QString(const QString&)> translate;
};

struct Choice {
    bool isCm = false;
    bool forVoiceCall = false;
};

// The devices offered and the one in use.
struct DevicesInfo {
    QStringList devices;
    QString current;
};

// "System Sound", translated, where this machine can capture its own sound output; else "".
QString getDefault(const Context& context);
// The stored device: the voice-call device of the side, or the option "audio-input".
QCoro::Task<QString> getAudioInput(Context context, Choice choice);
// The stored device, or the default when none is stored.
QCoro::Task<QString> getValue(Context context, Choice choice);
// The sound inputs, "System Sound" first where loopback capture is supported, and the one in use.
QCoro::Task<DevicesInfo> getDevicesInfo(Context context, Choice choice);
// Stores a choice; the default is stored as the empty text, never by its name.
QCoro::Task<> setDevice(Context context, QString device, Choice choice);

}  // namespace quillmar::model::audio_input
