/*
 * Offers the choice of a sound input, either embedded as a widget or through a callback for voice
 * calls. Both routes read the devices asynchronously, then hand the list, the current device and a
 * setter to code supplied by the caller. The owner may vanish during the read, so each route holds
 * it weakly and checks it again afterwards.
 */
#include "ui/common/widgets/audio_input.h"

#include <QPointer>
#include <QVBoxLayout>

#include <exception>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/window_session_shell.h"
#include "ui/models/ffi.h"
#include "ui/models/session_shell.h"
#include "ui/utils/spawn.h"

namespace quillmar::widgets {

namespace {

constexpr const char* kTarget = "ui::audio_input";
constexpr model::audio_input::Choice kCmVoiceCall{.isCm = true, .forVoiceCall = true};

// The setter owns copies of the context and choice, so it works after the view that received it is
// gone. Each call starts a separate store and returns without waiting for it.
AudioInputSetter setterOf(model::audio_input::Context context, model::audio_input::Choice choice) {
    return [context, choice](const QString& device) {
        utils::spawn(model::audio_input::setDevice(context, device, choice), "audio input choice");
    };
}

// The translator holds the session weakly so that a stored context does not prolong its life; once
// the session is gone, texts come back untranslated.
model::audio_input::Context contextOf(model::FFI& ffi) {
    std::weak_ptr<model::FFI> weak = ffi.weak_from_this();
    return {.core = ffi.bridge(), .translate = [weak](const QString& text) {
                auto session = weak.lock();
                return session ? session->shell().translate(text) : text;
            }};
}

}  // namespace

AudioInput::AudioInput(model::audio_input::Context context, model::audio_input::Choice choice, Builder builder,
                       QWidget* parent)
    : QWidget(parent), m_builder(std::move(builder)) {
    setObjectName(QStringLiteral("audioInput"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    utils::spawn(load(this, std::move(context), choice), "audio input devices");
}

// Static, with a guarded `self`, because the widget may be destroyed while the read is pending; no
// member is touched before the check.
QCoro::Task<> AudioInput::load(QPointer<AudioInput> self, model::audio_input::Context context,
                               model::audio_input::Choice choice) {
    model::audio_input::DevicesInfo info;
    try {
        info = co_await model::audio_input::getDevicesInfo(context, choice);
    } catch (const std::exception& e) {
        VORN_WARN(kTarget, "reading the sound inputs failed: {}", e.what());
        co_return;
    }
    if (!self || info.devices.isEmpty()) co_return;
    // The builder may return null, which leaves the widget empty.
    if (QWidget* shown = self->m_builder(info.devices, info.current, setterOf(context, choice)))
        self->layout()->addWidget(shown);
}

QCoro::Task<> chooseCmVoiceCallInput(
    std::weak_ptr<model::FFI> global,
    std::function<void(const QStringList& devices, const QString& current, AudioInputSetter setDevice)> showChoice) {
    auto ffi = global.lock();
    if (!ffi) co_return;
    const model::audio_input::Context context = contextOf(*ffi);
    // Dropped so that the wait does not keep the session alive; the second lock finds out whether
    // it survived.
    ffi.reset();
    const model::audio_input::DevicesInfo info = co_await model::audio_input::getDevicesInfo(context, kCmVoiceCall);
    ffi = global.lock();
    if (!ffi) co_return;
    if (info.devices.isEmpty()) {
        msgBox(ffi->sessionId, QStringLiteral("custom-nocancel-info"), QStringLiteral("Prompt"),
               QStringLiteral("no_audio_input_device_tip"), QString(), common::sessionDialogs(*ffi));
        co_return;
    }
    showChoice(info.devices, info.current, setterOf(context, kCmVoiceCall));
}

}  // namespace quillmar::widgets
