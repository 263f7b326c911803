/*
 * Reads and stores the sound input through the bridge, using the voice-call device of a side or
 * the general option as the choice asks. The default has no stored name: getValue turns an empty
 * stored text into the default, and setDevice turns the default back into an empty text.
 */
#include "ui/models/audio_input_model.h"

#include "ui/generated_bridge/quillmar_impl.h"

namespace quillmar::model::audio_input {

namespace {

const QString kOption = QStringLiteral("audio-input");

}  // namespace

QString getDefault(const Context& context) {
    if (!context.core.mainAudioSupportLoopback()) return QString();
    const QString systemSound = QStringLiteral("System Sound");
    return context.translate ? context.translate(systemSound) : systemSound;
}

QCoro::Task<QString> getAudioInput(Context context, Choice choice) {
    if (choice.forVoiceCall) co_return co_await context.core.getVoiceCallInputDevice(choice.isCm);
    co_return co_await context.core.mainGetOption(kOption);
}

QCoro::Task<QString> getValue(Context context, Choice choice) {
    const QString stored = co_await getAudioInput(context, choice);
    co_return stored.isEmpty() ? getDefault(context) : stored;
}

QCoro::Task<DevicesInfo> getDevicesInfo(Context context, Choice choice) {
    DevicesInfo info;
    info.devices = co_await context.core.mainGetSoundInputs();
    if (context.core.mainAudioSupportLoopback()) info.devices.prepend(getDefault(context));
    info.current = co_await getValue(context, choice);
    co_return info;
}

QCoro::Task<> setDevice(Context context, QString device, Choice choice) {
    // The comparison uses the translated name, so it matches the entry that getDevicesInfo puts
    // first under the same translation. Without loopback support the default is itself empty, and
    // a device name is stored as given.
    if (device == getDefault(context)) device.clear();
    if (choice.forVoiceCall)
        co_await context.core.setVoiceCallInputDevice(choice.isCm, device);
    else
        co_await context.core.mainSetOption(kOption, device);
}

}  // namespace quillmar::model::audio_input
