#pragma once

#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "platform/input/key_event.h"
#include "ui/models/remote_window_coords.h"
#include "ui/utils/timer.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::model {

class FFI;

// The session's keyboard and pointer input towards the peer.
class InputModel {
  public:
    explicit InputModel(std::weak_ptr<FFI> parent) : m_parent(std::move(parent)) {}

    // Releases the modifier keys (after a leave, and when the session closes).
    void resetModifiers() { shift = ctrl = alt = command = false; }
    // Reloads the keyboard mode from the core ("legacy" when it has none).
    QCoro::Task<> updateKeyboardMode();
    // Reloads the trackpad speed from the core (100 when it has none or one outside 10..1000).
    QCoro::Task<> updateTrackpadSpeed();
    // Moves the peer's mouse to a point of the peer's desktop (truncated); nothing without the
    // keyboard permission or in a camera session.
    QCoro::Task<> moveMouse(double x, double y);

    // Fills `list` with the other remote windows' coordinates, each with its offset relative to
    // this window, and answers this window's frame (none, logged, when it cannot be read).
    static QCoro::Task<std::optional<QRectF>> fillRemoteCoordsAndGetCurFrame(UiInstance& instance,
                                                                             QList<RemoteWindowCoords>& list);
    // The first window of `list` whose frame holds the point (x, y) of this window's view.
    static std::optional<RemoteWindowCoords> findRemoteCoords(double x, double y, const QList<RemoteWindowCoords>& list,
                                                              double devicePixelRatio);

    // --- Keyboard --------------------------------------------------------------------------

    using KeyEventData = platform::input::KeyEventData;
    using KeyHandler = std::function<bool(const KeyEventData&)>;

    // The modifier keys whose release is remembered, in the order they are released.
    enum class ModifierSlot {
        leftShift,
        rightShift,
        leftControl,
        rightControl,
        leftAlt,
        rightAlt,
        leftCommand,
        rightCommand,
        super,
    };
    static constexpr int kModifierSlots = 9;

    // The key-up events of the modifier keys believed held, each built when its key went down.
    struct ToReleaseKeys {
        std::array<std::optional<KeyEventData>, kModifierSlots> held;
        // Passes each filled slot's key-up, in slot order, to `handler` (which empties it).
        void release(const KeyHandler& handler);
    };

    // The raw key-downs of modifier keys last recorded. The slot is chosen by the modifier states
    // the event itself reports, so a key-up that no longer reports its own modifier leaves its
    // slot filled, and the key is released again at the next enter or leave.
    struct ToReleaseRawKeys {
        std::array<std::optional<KeyEventData>, kModifierSlots> held;
        void updateKeyDown(const platform::input::LogicalKey& logicalKey, const KeyEventData& event);
        void updateKeyUp(const platform::input::LogicalKey& logicalKey, const KeyEventData& event);
        // Passes a key-up built from each filled slot's key-down, in slot order, to `handler`.
        void release(const KeyHandler& handler);
    };

    // A key of the session view (down, repeat or up), sent by the "translate" path. Nothing is
    // sent in a view-only or camera session, nor unless the window's input source is the user
    // interface's own ("Input source 2"). Always true: the key never goes on to a local shortcut.
    bool handleKeyEvent(const KeyEventData& event);
    // A raw key down or up with the platform's codes, sent by the "map" path when that is the
    // keyboard mode and by the legacy path otherwise; the same gate. Always true.
    bool handleRawKeyEvent(const KeyEventData& event);
    // Sends one key of the "translate" path with the current lock states; not awaited.
    void newKeyboardMode(const QString& character, int usbHid, bool down);
    // Sends one key of the legacy path by name with the modifier flags; nothing without the
    // keyboard permission or in a camera session. Alone, the name is a full press.
    void inputKey(const QString& name, bool down = false, bool press = true);
    // A key given only by its USB HID usage: a down, and 100 ms later the up.
    QCoro::Task<> tapHidKey(int usbHid);
    // A phone peer's device keys.
    QCoro::Task<> onMobilePower();
    QCoro::Task<> onMobileVolumeUp();
    QCoro::Task<> onMobileVolumeDown();
    // The pointer entered (true) or left (false) the session's view, or the view is going away
    // with its session (false): releases the modifier keys towards the peer and tells the core.
    void enterOrLeave(bool enter);

    QString keyboardMode;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool command = false;
    ToReleaseKeys toReleaseKeys;
    ToReleaseRawKeys toReleaseRawKeys;

    // --- Pointer ---------------------------------------------------------------------------

    int trackpadSpeed = 100;
    double trackpadSpeedFactor = 1.0;
    // A mouse move was handled since the pointer last entered or left the view.
    bool movedSinceEnter = false;
    // The pending tick of a trackpad fling.
    utils::ScopedTimer flingTimer;

  private:
    // "ctrl", "shift", "alt", "command" as "true", each only when held.
    void addModifiers(QJsonObject& message) const;

    std::weak_ptr<FFI> m_parent;
};

}  // namespace quillmar::model
