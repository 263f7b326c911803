// The keyboard half of the input model: the gate, the modifier keys held, the three ways a key
// reaches the core, and the release of held modifiers when the pointer enters or leaves.
#include <algorithm>
#include <iterator>

#include "libs/vorn_common/src/log/log.h"
#include "platform/input/key_translator.h"
#include "ui/generated_bridge/bridge_error.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/input_model.h"
#include "ui/models/legacy_key_names.h"
#include "ui/models/press_release.h"
#include "ui/models/session_shell.h"
#include "ui/utils/timer.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::model {

namespace {

using platform::input::KeyEventType;
using platform::input::LockStates;
using platform::input::LogicalKey;
using platform::input::NamedKey;
using Slot = InputModel::ModifierSlot;
using Held = HeldInput::Key;

// The modifier keys: the flag each holds and its release slot.
struct ModifierKey {
    NamedKey key;
    bool InputModel::*flag;
    Slot slot;
};

constexpr ModifierKey kModifierKeys[] = {
    {NamedKey::altLeft, &InputModel::alt, Slot::leftAlt},
    {NamedKey::altRight, &InputModel::alt, Slot::rightAlt},
    {NamedKey::controlLeft, &InputModel::ctrl, Slot::leftControl},
    {NamedKey::controlRight, &InputModel::ctrl, Slot::rightControl},
    {NamedKey::shiftLeft, &InputModel::shift, Slot::leftShift},
    {NamedKey::shiftRight, &InputModel::shift, Slot::rightShift},
    {NamedKey::metaLeft, &InputModel::command, Slot::leftCommand},
    {NamedKey::metaRight, &InputModel::command, Slot::rightCommand},
    {NamedKey::super, &InputModel::command, Slot::super},
};

const ModifierKey* modifierKey(const LogicalKey& key) {
    const auto* it = std::find_if(std::begin(kModifierKeys), std::end(kModifierKeys),
                                  [&key](const ModifierKey& m) { return key.is(m.key); });
    return it == std::end(kModifierKeys) ? nullptr : it;
}

size_t indexOf(Slot slot) { return static_cast<size_t>(slot); }

// The raw slot of a modifier key, chosen by the first modifier the event reports held: with Alt
// held only the Alt keys have one, and so on for Control, Shift and Meta.
std::optional<Slot> rawSlot(const LogicalKey& key, const InputModel::KeyEventData& event) {
    const ModifierKey* modifier = modifierKey(key);
    if (!modifier) return std::nullopt;
    bool InputModel::*reported = nullptr;
    if (event.altPressed)
        reported = &InputModel::alt;
    else if (event.controlPressed)
        reported = &InputModel::ctrl;
    else if (event.shiftPressed)
        reported = &InputModel::shift;
    else if (event.metaPressed)
        reported = &InputModel::command;
    if (modifier->flag != reported) return std::nullopt;
    return modifier->slot;
}

// The lock states as the core reads them: 2 Caps Lock, 4 Num Lock, 8 Scroll Lock.
int32_t lockModes() {
    const LockStates locks = platform::input::LockStateSource::process().current();
    return (locks.capsLock ? 2 : 0) | (locks.numLock ? 4 : 0) | (locks.scrollLock ? 8 : 0);
}

// The session's keys are not sent: a view-only or camera session, or an input source in which
// the core itself captures the keyboard.
bool keysHeldBack(FFI& ffi) {
    if (ffi.ffiModel->viewOnly) return true;
    if (ffi.connType == ConnType::viewCamera) return true;
    return !ffi.shell().isInputSourceUi();
}

struct RawCodes {
    int32_t platformCode;
    int32_t positionCode;
};

// The codes of the "map" path: the platform's key code, and its code of the key's position.
RawCodes rawCodes(const platform::input::RawKeyData& raw) {
    const auto keyCode = static_cast<int32_t>(raw.keyCode);
    const auto scanCode = static_cast<int32_t>(raw.scanCode);
    if (raw.platform == QLatin1String("macOS")) return {keyCode, keyCode};
    if (raw.platform == QLatin1String("Windows") || raw.platform == QLatin1String("Linux")) return {keyCode, scanCode};
    if (raw.platform == QLatin1String("Android")) return {keyCode, scanCode + 8};
    return {-1, -1};
}

// One key of the "translate" path; not awaited.
void sendKey(FFI& ffi, const QString& character, int usbHid, bool down) {
    (void)ffi.bridge().sessionHandleUiKeyEvent(ffi.sessionId, character, usbHid, lockModes(), down);
}

// The key-up that releases a held key, as its down was recorded.
InputModel::KeyEventData keyUpOf(const InputModel::KeyEventData& down) {
    InputModel::KeyEventData up = down;
    up.type = KeyEventType::up;
    return up;
}

constexpr int kTapMs = 100;
constexpr int kHidPower = 102;
constexpr int kHidVolumeUp = 128;
constexpr int kHidVolumeDown = 129;

}  // namespace

void InputModel::ToReleaseKeys::release(const KeyHandler& handler) {
    const auto recorded = held;
    for (const auto& up : recorded)
        if (up) handler(*up);
}

void InputModel::ToReleaseRawKeys::updateKeyDown(const LogicalKey& logicalKey, const KeyEventData& event) {
    if (auto slot = rawSlot(logicalKey, event)) held[indexOf(*slot)] = event;
}

void InputModel::ToReleaseRawKeys::updateKeyUp(const LogicalKey& logicalKey, const KeyEventData& event) {
    if (auto slot = rawSlot(logicalKey, event)) held[indexOf(*slot)].reset();
}

void InputModel::ToReleaseRawKeys::release(const KeyHandler& handler) {
    const auto recorded = held;
    for (const auto& down : recorded)
        if (down) handler(keyUpOf(*down));
}

bool InputModel::handleKeyEvent(const KeyEventData& event) {
    auto ffi = Alive(m_parent).lock();
    if (!ffi || keysHeldBack(*ffi)) return true;
    if (const ModifierKey* modifier = modifierKey(event.logicalKey)) {
        std::optional<KeyEventData>& slot = toReleaseKeys.held[indexOf(modifier->slot)];
        if (event.type == KeyEventType::down) {
            this->*modifier->flag = true;
            slot = KeyEventData{.type = KeyEventType::up,
                                .physicalKey = event.physicalKey,
                                .logicalKey = event.logicalKey,
                                .timeStampMs = event.timeStampMs};
        } else if (event.type == KeyEventType::up) {
            this->*modifier->flag = false;
            slot.reset();
        }
    }
    const int usbHid = static_cast<int>(event.physicalKey & 0xFFFF);
    sendKey(*ffi, event.character.value_or(QString()), usbHid, event.isDown());
    heldInput.keySent(SentKey::translated(usbHid), event.isDown(), event);
    return true;
}

bool InputModel::handleRawKeyEvent(const KeyEventData& event) {
    auto ffi = Alive(m_parent).lock();
    if (!ffi || keysHeldBack(*ffi)) return true;
    if (event.isDown()) {
        if (event.type == KeyEventType::down) {
            if (event.altPressed && !alt)
                alt = true;
            else if (event.controlPressed && !ctrl)
                ctrl = true;
            else if (event.shiftPressed && !shift)
                shift = true;
            else if (event.metaPressed && !command)
                command = true;
        }
        toReleaseRawKeys.updateKeyDown(event.logicalKey, event);
    } else {
        if (const ModifierKey* modifier = modifierKey(event.logicalKey)) this->*modifier->flag = false;
        toReleaseRawKeys.updateKeyUp(event.logicalKey, event);
    }
    if (keyboardMode == QLatin1String("map")) {
        const RawCodes codes = rawCodes(event.raw);
        (void)ffi->bridge().sessionHandleUiRawKeyEvent(ffi->sessionId, event.character.value_or(QString()),
                                                       codes.platformCode, codes.positionCode, lockModes(),
                                                       event.isDown());
        heldInput.keySent(SentKey::mapped(codes.platformCode, codes.positionCode), event.isDown(), event);
    } else {
        // The legacy forms: a first down, a repeat as a press, an up as neither.
        ffi.reset();
        sendNamedKey(legacyKeyName(event), event.type == KeyEventType::down, event.type == KeyEventType::repeat, event);
    }
    return true;
}

void InputModel::newKeyboardMode(const QString& character, int usbHid, bool down) {
    auto ffi = Alive(m_parent).lock();
    if (!ffi) return;
    sendKey(*ffi, character, usbHid, down);
    heldInput.keySent(SentKey::translated(usbHid), down);
}

void InputModel::inputKey(const QString& name, bool down, bool press) { sendNamedKey(name, down, press, {}); }

void InputModel::sendNamedKey(const QString& name, bool down, bool press, const std::optional<KeyEventData>& event) {
    auto ffi = Alive(m_parent).lock();
    if (!ffi || !ffi->ffiModel->keyboard() || ffi->connType == ConnType::viewCamera) return;
    (void)ffi->bridge().sessionInputKey(ffi->sessionId, name, down, press, alt, ctrl, shift, command);
    // A press (a repeat, or a whole press by name) leaves the key as it was.
    if (!press) heldInput.keySent(SentKey::named(name), down, event);
}

QCoro::Task<> InputModel::tapHidKey(int usbHid) {
    Alive alive(m_parent);
    const QString marker = QStringLiteral("ui_key");
    const PressRelease release = PressRelease::of(m_parent);
    // The tap sends its own up whatever becomes of the window during the hold, so its key stays out
    // of the held keys: a release of those in the meantime would send a second up.
    if (auto ffi = alive.lock()) {
        sendKey(*ffi, marker, usbHid, true);
    } else {
        co_return;
    }
    co_await utils::delay(kTapMs);
    const bool sentAfterWindow = release.sendIfWindowGone([&](bridge::QuillmarImpl& bridge, const QUuid& sessionId) {
        (void)bridge.sessionHandleUiKeyEvent(sessionId, marker, usbHid, lockModes(), false);
    });
    if (sentAfterWindow) co_return;
    if (auto ffi = alive.lock()) sendKey(*ffi, marker, usbHid, false);
}

QCoro::Task<> InputModel::onMobilePower() { return tapHidKey(kHidPower); }
QCoro::Task<> InputModel::onMobileVolumeUp() { return tapHidKey(kHidVolumeUp); }
QCoro::Task<> InputModel::onMobileVolumeDown() { return tapHidKey(kHidVolumeDown); }

void InputModel::enterOrLeave(bool enter) {
    toReleaseKeys.release([this](const KeyEventData& event) { return handleKeyEvent(event); });
    toReleaseRawKeys.release([this](const KeyEventData& event) { return handleRawKeyEvent(event); });
    movedSinceEnter = false;
    if (!enter) resetModifiers();
    flingTimer.stop();
    auto ffi = Alive(m_parent).lock();
    if (!ffi) return;
    if (!ffi->shell().isInputSourceUi()) {
        try {
            ffi->bridge().sessionEnterOrLeave(ffi->sessionId, enter);
        } catch (const bridge::BridgeError& e) {
            VORN_DEBUG("ui::models", "session_enter_or_leave failed: {}", e.message().toStdString());
        }
    }
    if (enter) (void)ffi->bridge().setCurSessionId(ffi->sessionId);
}

void InputModel::letGoOfModifier(const Held& key) {
    if (!key.down) return;
    const ModifierKey* modifier = modifierKey(key.down->logicalKey);
    if (!modifier) return;
    this->*modifier->flag = false;
    if (key.sent.path == KeyPath::translate)
        toReleaseKeys.held[indexOf(modifier->slot)].reset();
    else
        toReleaseRawKeys.updateKeyUp(key.down->logicalKey, keyUpOf(*key.down));
}

void InputModel::releaseHeld() {
    const std::vector<Held> keys = heldInput.takeKeys();
    auto ffi = Alive(m_parent).lock();
    if (!ffi || ffi->instance().isShutDown()) {
        heldInput.takeButtons();
        return;
    }
    for (const Held& key : keys) {
        letGoOfModifier(key);
        const SentKey& sent = key.sent;
        switch (sent.path) {
            case KeyPath::translate:
                sendKey(*ffi, QString(), sent.code, false);
                break;
            case KeyPath::map:
                (void)ffi->bridge().sessionHandleUiRawKeyEvent(ffi->sessionId, QString(), sent.code, sent.position,
                                                               lockModes(), false);
                break;
            case KeyPath::legacy:
                (void)ffi->bridge().sessionInputKey(ffi->sessionId, sent.name, false, false, alt, ctrl, shift, command);
                break;
        }
    }
    releaseHeldButtons();
}

}  // namespace quillmar::model
