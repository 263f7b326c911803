#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "platform/input/key_event.h"
#include "platform/input/pointer_event.h"
#include "ui/models/held_input.h"
#include "ui/models/remote_window_coords.h"
#include "ui/utils/observable.h"
#include "ui/utils/timer.h"

namespace quillmar::model {

class FFI;

// The buttons of the simple mouse message, named as the message writes them.
enum class MouseButtons { left, right, wheel, back };
// "left", "right", "wheel", "back".
QString mouseButtonsName(MouseButtons button);
// "MouseButtons." followed by the name.
QString mouseButtonsText(MouseButtons button);

// A pointer message to the core: {"k": k, "v": {"t": t, "v": v}}.
struct PointerEventToCore {
    QString k;  // the kind, "touch"
    QString t;  // "scale", "pan_start", "pan_update" or "pan_end"
    QJsonValue v;

    QString toJson() const;
};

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
    static QCoro::Task<std::optional<QRectF>> fillRemoteCoordsAndGetCurFrame(std::weak_ptr<FFI> parent,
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
    // The view can no longer see the releases of what is held: it lost the keyboard focus (a
    // box or a line edit took it, the window went inactive) or it is going away, its window
    // closing included. Sends the up of every key and button whose down was sent and whose up
    // was not, each the way its down went (a modifier key among them is let go of as its own
    // up would be: flag and release slot), and forgets them. The ups pass no gate: their downs
    // did. Nothing is sent once the window's ports are closed.
    void releaseHeld();

    QString keyboardMode;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool command = false;
    ToReleaseKeys toReleaseKeys;
    ToReleaseRawKeys toReleaseRawKeys;
    // The keys and buttons whose down was sent and whose up was not.
    HeldInput heldInput;

    // --- Pointer ---------------------------------------------------------------------------

    // A mouse event before it is converted: "mousedown", "mouseup" or "mousemove" with the
    // button bits of the event.
    struct MouseEvent {
        int buttons = 0;
        QString type;
    };

    // Entries of the session view's pointer region. Positions are the events' `position`: in
    // the window's logical pixels, which the mapping turns into the view's by the view's
    // distance from the window's edges.
    void onPointHoverImage(const platform::input::PointerEventData& event);
    void onPointDownImage(const platform::input::PointerEventData& event);
    void onPointMoveImage(const platform::input::PointerEventData& event);
    void onPointUpImage(const platform::input::PointerEventData& event);
    // Wheel notches: one step against the scroll direction on each axis.
    void onPointerSignalImage(const platform::input::PointerEventData& event);
    // Trackpad gestures: two-finger scrolling (with a fling after the fingers lift) and pinch.
    void onPointerPanZoomStart(const platform::input::PointerEventData& event);
    void onPointerPanZoomUpdate(const platform::input::PointerEventData& event);
    void onPointerPanZoomEnd(const platform::input::PointerEventData& event);

    // A button's "down" or "up" with the modifier keys; nothing without the keyboard permission
    // or in a camera session. Completes when the core took it.
    QCoro::Task<> sendMouse(QString type, MouseButtons button);
    // Down, then up.
    QCoro::Task<> tap(MouseButtons button);
    QCoro::Task<> tapDown();
    QCoro::Task<> tapUp();
    // One wheel step of a touch scroll (positive or negative); nothing in a camera session.
    QCoro::Task<> scroll(int y);
    // Phone peers' navigation buttons: home taps the wheel, recent apps holds it 500 ms, back
    // taps the back button (the right one for peers older than 1.3.8).
    QCoro::Task<> onMobileHome();
    QCoro::Task<> onMobileApps();
    QCoro::Task<> onMobileBack();

    // Converts a mouse event at a window position and sends it, not awaited: a move to the
    // mapped peer point, or a press or release (at "0", "0"). Nothing in a camera session,
    // while the peer's user has the mouse, or for a point off the peer's desktop.
    void handleMouse(MouseEvent event, QPointF position, bool onExit = false);
    // A touch pan message for a phone peer ("pan_start", "pan_update" with a delta, "pan_end").
    void handlePointerEvent(const QString& type, QPointF position);
    // The peer point of a window position, or none when it is off the peer's desktop. While a
    // button is held the point may fall in another remote window of this process, which then
    // maps it.
    std::optional<QPointF> handlePointerDevicePos(platform::input::PointerDeviceKind kind, bool isMove,
                                                  const QString& type, double x, double y, int buttons = 1,
                                                  bool onExit = false);
    // Resends a move at `lastPointerPos`.
    void refreshMousePos();
    // The pointer left the view at `position`: the peer's mouse goes to the nearest edge.
    void tryMoveEdgeOnExit(QPointF position);
    // Stops a running fling at once: its pending tick is cancelled.
    void waitLastFlingDone();

    int trackpadSpeed = 100;
    double trackpadSpeedFactor = 1.0;
    // The last scaled trackpad pan delta, the speed a fling starts with.
    QPointF lastTrackpadDelta{0, 0};
    // The fractions of scaled deltas that a Linux peer has not received yet.
    QPointF trackpadCarry{0, 0};
    double lastPinchScale = 1.0;
    bool flingStopRequested = true;
    bool flingRunning = false;
    // A mouse move was handled since the pointer last entered or left the view.
    bool movedSinceEnter = false;
    // The pending tick of a trackpad fling.
    utils::ScopedTimer flingTimer;
    // The pointer over the view is a mouse (set by a hover, cleared by a press of another device).
    utils::Observable<bool> physicalMouse{false};
    int lastPointerButtons = 0;
    QPointF lastPointerPos{0, 0};
    // A drag's first move fetches the other remote windows' geometry.
    bool pendingCoordsFetch = false;
    // This window's frame in physical pixels and the other remote windows, for this drag.
    std::optional<QRectF> ownWindowFrame;
    QList<RemoteWindowCoords> otherWindowCoords;

  private:
    // `inputKey` for a key of the legacy path; `event` is the raw key event that sent it, if any.
    void sendNamedKey(const QString& name, bool down, bool press, const std::optional<KeyEventData>& event);
    // The key-up modifier step for a held key whose up the view will not see.
    void letGoOfModifier(const HeldInput::Key& key);
    void releaseHeldButtons();
    MouseEvent getMouseEvent(const platform::input::PointerEventData& event, const QString& type);
    // True when the peer's own user has the mouse, and the local event is to be dropped.
    bool checkPeerControlProtected(double x, double y);
    bool isInCurrentWindow(double x, double y) const;
    void scheduleFling(double vx, double vy);
    void fetchOtherWindowCoords();
    static QCoro::Task<> fetchDragCoords(std::weak_ptr<FFI> parent, InputModel* model, int drag);

    // Counts the presses, so that a fetch that answers after the next press is dropped.
    int m_drag = 0;

    std::weak_ptr<FFI> m_parent;
};

}  // namespace quillmar::model
