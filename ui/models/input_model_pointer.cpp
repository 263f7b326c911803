// The pointer half of a session's input: mouse, wheel, trackpad and touch messages to the peer.

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "libs/vorn_common/src/log/log.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/canvas_model.h"
#include "ui/models/cursor_model.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/input_model.h"
#include "ui/models/press_release.h"
#include "ui/models/session_shell.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::model {

namespace {

using platform::input::PointerDeviceKind;
using platform::input::PointerEventData;
using platform::input::PointerEventType;
using Json = nlohmann::ordered_json;

constexpr const char* kTarget = "ui::models";

// The speed is a percentage: updateTrackpadSpeed divides it by 100, so the range 10 to 1000 gives
// a factor from 0.1 to 10, and the default leaves deltas as they are.
constexpr int kMinTrackpadSpeed = 10;
constexpr int kMaxTrackpadSpeed = 1000;
constexpr int kDefaultTrackpadSpeed = 100;

constexpr int kFlingTickMs = 30;
constexpr double kFlingDecay = 0.97;
// Trackpad deltas are scaled for peers whose scrolling moves by other units.
constexpr double kLinuxTrackpadFactor = 0.06;
// Scales both the deltas and the fling threshold for a Windows peer, so the same finger movement
// starts a fling on any peer.
constexpr double kWindowsTrackpadFactor = 2.5;
// A delta that truncates to nothing still moves one step when it is above this.
constexpr double kMinTrackpadStep = 0.1;
// A fling starts when the last delta exceeds this times the speed factor.
constexpr double kFlingThreshold = 2;
// Measured in the peer's pixels, because it is applied after the view position has been divided by
// the scale.
constexpr double kEdgeSnapDistance = 5;
// Measured in view units, before scaling, from the right and bottom of the view.
constexpr double kNearEdgeDistance = 3;
// In view units, and enough on either axis alone; checkPeerControlProtected compares it with the
// distance since the previous event.
constexpr double kMouseControlDistance = 12;
// A change of scale from 1.0 to 1.05 is sent as 50 steps.
constexpr double kPinchSteps = 1000;
// How long onMobileApps keeps the wheel button down before its up.
constexpr int kAppsHoldMs = 500;
// The first version whose peers take the back button; older ones go back with the right button.
const QString kBackButtonVersion = QStringLiteral("1.3.8");

// The three mouse names stay inside this model: handleMouse turns them into "down", "up" or an
// empty type. The pan names go to the peer as they are, in the "t" field.
const QString kMouseDown = QStringLiteral("mousedown");
const QString kMouseUp = QStringLiteral("mouseup");
const QString kMouseMove = QStringLiteral("mousemove");
const QString kPanStart = QStringLiteral("pan_start");
const QString kPanUpdate = QStringLiteral("pan_update");
const QString kPanEnd = QStringLiteral("pan_end");

// Toward zero, and 0 for a value that is no number; values beyond 64 bits stop at its bounds.
int64_t truncated(double value) {
    // Clamping would hand a NaN back unchanged, and converting that to an integer is undefined, so
    // it is caught first.
    if (std::isnan(value)) return 0;
    // Just under 2^63, about 9.223e18, so the clamped value fits the integer type in both
    // directions.
    constexpr double kBound = 9.2e18;
    return static_cast<int64_t>(std::clamp(value, -kBound, kBound));
}

// A coordinate as the core reads it: a decimal integer truncated toward zero.
std::string coordinate(double value) { return std::to_string(truncated(value)); }

// The text of a pointer event's button bits in the converted mouse message.
const char* buttonsText(int bits) {
    // Matches one bit at a time: a combination such as 3, left and right together, has no name and
    // gives an empty text.
    switch (bits) {
        case 1:
            return "left";
        case 2:
            return "right";
        case 4:
            return "wheel";
        case 8:
            return "back";
        case 16:
            return "forward";
        default:
            return "";
    }
}

// Used for the log line of onPointDownImage. An unknown kind leaves the switch for the last
// return, which also serves a value outside the enumeration.
const char* deviceKindText(PointerDeviceKind kind) {
    switch (kind) {
        case PointerDeviceKind::mouse:
            return "PointerDeviceKind.mouse";
        case PointerDeviceKind::touch:
            return "PointerDeviceKind.touch";
        case PointerDeviceKind::trackpad:
            return "PointerDeviceKind.trackpad";
        case PointerDeviceKind::stylus:
            return "PointerDeviceKind.stylus";
        case PointerDeviceKind::unknown:
            break;
    }
    return "PointerDeviceKind.unknown";
}

// "ctrl", "shift", "alt", "command" as "true", in that order, each only when held.
void addModifierKeys(Json& message, const InputModel& input) {
    // Json is the ordered variant, so the order of these lines is the order of the keys in the
    // text.
    if (input.ctrl) message["ctrl"] = "true";
    if (input.shift) message["shift"] = "true";
    if (input.alt) message["alt"] = "true";
    if (input.command) message["command"] = "true";
}

// Rebuilds a Qt JSON value as the library type used for the messages, descending into arrays and
// objects. Null and undefined both become null.
Json toJson(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Bool:
            return value.toBool();
        case QJsonValue::Double: {
            const double number = value.toDouble();
            constexpr double kExactIntegers = 9007199254740992.0;  // 2^53
            // A whole number is stored as an integer so that 5 is written as 5 and not 5.0. From
            // 2^53 on a double no longer holds every integer, so such values stay floating point.
            if (number == std::trunc(number) && std::abs(number) < kExactIntegers) return static_cast<int64_t>(number);
            return number;
        }
        case QJsonValue::String:
            return value.toString().toStdString();
        case QJsonValue::Array: {
            Json array = Json::array();
            for (const QJsonValue& item : value.toArray()) array.push_back(toJson(item));
            return array;
        }
        case QJsonValue::Object: {
            Json object = Json::object();
            const QJsonObject map = value.toObject();
            for (auto it = map.begin(); it != map.end(); ++it) object[it.key().toStdString()] = toJson(it.value());
            return object;
        }
        default:
            return nullptr;
    }
}

// A scale step of 50 becomes {"k":"touch","v":{"t":"scale","v":50}}. The object is returned rather
// than its text so that handlePointerEvent can still add the modifier keys beside "k" and "v".
Json pointerJson(const PointerEventToCore& event) {
    Json message;
    message["k"] = event.k.toStdString();
    message["v"] = Json{{"t", event.t.toStdString()}, {"v", toJson(event.v)}};
    return message;
}

QString text(const Json& message) { return QString::fromStdString(message.dump()); }

void sendMouseText(FFI& ffi, const QString& message) { (void)ffi.bridge().sessionSendMouse(ffi.sessionId, message); }

void sendPointerText(FFI& ffi, const QString& message) {
    (void)ffi.bridge().sessionSendPointer(ffi.sessionId, message);
}

// {"type": "trackpad", "x", "y"}: no modifier keys.
void sendTrackpad(FFI& ffi, int64_t x, int64_t y) {
    // The numbers travel as strings: 3 and -4 give "x":"3" and "y":"-4".
    sendMouseText(ffi, QStringLiteral("{\"type\":\"trackpad\",\"x\":\"%1\",\"y\":\"%2\"}").arg(x).arg(y));
}

// The pinch step: the change of scale in thousandths, 0 when the gesture ends.
void sendPinch(FFI& ffi, int64_t steps) {
    sendPointerText(ffi, PointerEventToCore{QStringLiteral("touch"), QStringLiteral("scale"),
                                            QJsonValue(static_cast<qint64>(steps))}
                             .toJson());
}

bool isCamera(const FFI& ffi) { return ffi.connType == ConnType::viewCamera; }

// The mouse message of a button going `type` ("down", "up"), none when the session sends no
// button input.
std::optional<QString> buttonMessage(const FFI& ffi, const InputModel& input, const QString& type,
                                     MouseButtons button) {
    // Both sendMouse and onMobileApps build their messages here, so a session without keyboard
    // permission or a camera session gets no message from either.
    if (!ffi.ffiModel->keyboard() || isCamera(ffi)) return std::nullopt;
    Json message;
    message["type"] = type.toStdString();
    message["buttons"] = mouseButtonsName(button).toStdString();
    addModifierKeys(message, input);
    return text(message);
}

const QString& peerPlatform(const FFI& ffi) { return ffi.ffiModel->pi->platform; }
bool isWindowsPeer(const FFI& ffi) { return peerPlatform(ffi) == QLatin1String("Windows"); }
bool isLinuxPeer(const FFI& ffi) { return peerPlatform(ffi) == QLatin1String("Linux"); }

// Moves a point just outside the rectangle's usable range onto its edge.
void setNearestEdge(const QRectF& r, double& x, double& y) {
    // QRectF::right() is left plus width, so the last usable column of a display 1920 wide at 0 is
    // 1919.
    const double right = r.right() - 1;
    const double bottom = r.bottom() - 1;
    // The distances are signed: one is negative when the point lies beyond that edge, which makes
    // that edge the nearest. On a 1920 by 1080 display, (1925, 500) has dr -6 and moves to x 1919.
    const double dl = x - r.left();
    const double dr = right - x;
    const double dt = y - r.top();
    const double db = bottom - y;
    // The comparisons are strict and use the distances taken before any change, so at most one of
    // the four applies. With a tie for nearest the point stays put. A point inside the rectangle
    // is moved to its nearest edge too.
    if (dr > dl && dl < dt && dl < db) x = r.left();
    if (dr < dl && dr < dt && dr < db) x = right;
    if (dl > dt && dr > dt && db > dt) y = r.top();
    if (dl > db && dr > db && db < dt) y = bottom;
}

// What getPointInRemoteRect must know besides the position. The type and buttons serve to
// recognise a left release; the defaults describe a mouse event with no button.
struct PointTarget {
    bool windowsPeer = false;
    PointerDeviceKind kind = PointerDeviceKind::mouse;
    QString type;
    int buttons = 0;
};

// The point on the peer's desktop `r`, or none for a mouse point off it. A point less than the
// snap distance outside goes onto the edge, and a left release is sent wherever it is, so the
// peer never keeps a button pressed.
std::optional<QPointF> getPointInRemoteRect(const PointTarget& target, const QRectF& r, double x, double y) {
    // A Windows peer takes the rectangle's right and bottom edges themselves.
    const double maxX = target.windowsPeer ? r.right() : r.right() - 1;
    const double maxY = target.windowsPeer ? r.bottom() : r.bottom() - 1;
    // With the left edge at 0, an x of -5 becomes 0, while -6 stays as it is and counts as outside
    // below.
    if (r.left() - kEdgeSnapDistance <= x && x < r.left()) {
        x = r.left();
    } else if (maxX < x && x <= maxX + kEdgeSnapDistance) {
        x = maxX;
    }
    // The vertical axis is snapped on its own, so a point slightly off a corner in both directions
    // lands on the corner.
    if (r.top() - kEdgeSnapDistance <= y && y < r.top()) {
        y = r.top();
    } else if (maxY < y && y <= maxY + kEdgeSnapDistance) {
        y = maxY;
    }
    // Tested after the snapping, so only a point beyond the snap distance can still be outside.
    const bool outside = x < r.left() || x > maxX || y < r.top() || y > maxY;
    // The released point is returned without clamping. That does not reach the peer, because
    // handleMouse writes "0" for both coordinates of anything but a move.
    const bool leftRelease = target.buttons == 1 && target.type == QLatin1String("up");
    // The limit applies to the mouse kind; a touch position from handlePointerEvent passes even
    // when it is off the desktop.
    if (target.kind == PointerDeviceKind::mouse && outside && !leftRelease) return std::nullopt;
    return QPointF(x, y);
}

// A view position (x0, y0) through a canvas onto the peer's desktop `rect`.
std::optional<QPointF> pointOnCanvas(const CanvasCoords& canvas, const std::optional<QRectF>& rect, double x0,
                                     double y0, bool onExit, const PointTarget& target) {
    // Without a display rectangle there is nothing to map onto, and the caller drops the event.
    if (!rect) return std::nullopt;
    const QRectF& r = *rect;
    const double s = canvas.scale;
    // An image at no size has no point on it.
    if (!(s > 0)) return std::nullopt;
    const double vw = canvas.size.width();
    const double vh = canvas.size.height();
    double x = x0;
    double y = y0;
    // The scroll positions count as fractions of the scaled image. For an image 2000 wide at scale
    // 0.5 in a view 600 wide, a scrollX of 0.25 adds 250, so view position 100 becomes 350 and
    // then remote position 700.
    if (canvas.scrollStyle == ScrollStyle::scrollbar) {
        const double imageWidth = r.width() * s;
        const double imageHeight = r.height() * s;
        x += imageWidth * canvas.scrollX;
        y += imageHeight * canvas.scrollY;
        // A smaller image sits in the middle of the view.
        if (vw > imageWidth) x -= (vw - imageWidth) / 2;
        if (vh > imageHeight) y -= (vh - imageHeight) / 2;
    } else {
        // In the other styles canvas.x and canvas.y are the image's offset in the view: with an
        // offset of 40 and scale 0.5, view position 140 becomes remote position 200.
        x -= canvas.x;
        y -= canvas.y;
    }
    x /= s;
    y /= s;
    // At the right or bottom edge of a shrunken image the pointer reaches the last remote pixel.
    if (s < 1) {
        // At scale 0.5 one view pixel covers two remote ones. In a view 960 wide showing 1920,
        // position 959 maps to 1918, and adding 1 / 0.5 - 1 = 1 reaches 1919.
        if (vw - x0 < kNearEdgeDistance) x += 1 / s - 1;
        if (vh - y0 < kNearEdgeDistance) y += 1 / s - 1;
    }
    // The peer's display need not start at 0, so its origin is added once the position is in
    // remote pixels; the edge checks after this rely on it.
    x += r.left();
    y += r.top();
    // This must come before the range check, which would otherwise drop a mouse point that left by
    // more than the snap distance.
    if (onExit) setNearestEdge(r, x, y);
    return getPointInRemoteRect(target, r, x, y);
}

}  // namespace

// sendMouse records these names in heldInput and handleMouse records those of buttonsText, and
// releaseHeldButtons sends them back to the peer. The spellings in the two functions must
// therefore stay the same.
QString mouseButtonsName(MouseButtons button) {
    switch (button) {
        case MouseButtons::left:
            return QStringLiteral("left");
        case MouseButtons::right:
            return QStringLiteral("right");
        case MouseButtons::wheel:
            return QStringLiteral("wheel");
        case MouseButtons::back:
            break;
    }
    return QStringLiteral("back");
}

QString mouseButtonsText(MouseButtons button) { return QStringLiteral("MouseButtons.") + mouseButtonsName(button); }

QString PointerEventToCore::toJson() const { return text(pointerJson(*this)); }

// --- Entries of the pointer region ------------------------------------------------------------

InputModel::MouseEvent InputModel::getMouseEvent(const PointerEventData& event, const QString& type) {
    MouseEvent out;
    if (type == kMouseMove) {
        // With left held (1), pressing right during a move reports 3: the change is 2, a press of
        // right. Letting go of left then reports 2: the change is -1, a release of left.
        if (event.buttons != lastPointerButtons) {
            // A button pressed or released during a move: the change is the press or release.
            const int change = event.buttons - lastPointerButtons;
            // The change cannot be 0 in this branch, so less than 1 means negative, and the sign
            // is taken off to get the button bits.
            out.type = change < 1 ? kMouseUp : kMouseDown;
            out.buttons = change < 1 ? -change : change;
        } else {
            out.type = kMouseMove;
            out.buttons = lastPointerButtons;
        }
    } else {
        out.type = type;
        // A release reports no buttons: the ones pressed last are released.
        out.buttons = event.buttons != 0 ? event.buttons : lastPointerButtons;
    }
    // Stored last, because both branches above still need the value of the previous event.
    lastPointerButtons = event.buttons;
    return out;
}

void InputModel::onPointHoverImage(const PointerEventData& event) {
    // Set before any check, so a hover ends a running fling at its next tick even in a view-only
    // session.
    flingStopRequested = true;
    auto ffi = Alive(m_parent).lock();
    if (!ffi || ffi->ffiModel->viewOnly || event.kind != PointerDeviceKind::mouse) return;
    // A hover marks the pointer as a real mouse, and the press, move and release handlers send
    // nothing while this is unset. Camera sessions need no test here since handleMouse returns for
    // them.
    physicalMouse.set(true);
    handleMouse(getMouseEvent(event, kMouseMove), event.position);
}

void InputModel::onPointDownImage(const PointerEventData& event) {
    VORN_DEBUG(kTarget, "onPointDownImage {}", deviceKindText(event.kind));
    flingStopRequested = true;
    // The fetch waits for the first move, so a plain click never asks the other windows for their
    // coordinates.
    pendingCoordsFetch = true;
    otherWindowCoords.clear();
    ownWindowFrame.reset();
    // Any fetch still under way for the previous drag sees a different number when it resumes and
    // discards its result.
    ++m_drag;
    auto ffi = Alive(m_parent).lock();
    if (!ffi || ffi->ffiModel->viewOnly || isCamera(*ffi)) return;
    // A touch or other device turns the flag off, so its press is not sent as a mouse button. A
    // mouse press does not turn it on again; the hover does.
    if (event.kind != PointerDeviceKind::mouse) physicalMouse.set(false);
    if (physicalMouse.value()) handleMouse(getMouseEvent(event, kMouseDown), event.position);
}

void InputModel::onPointMoveImage(const PointerEventData& event) {
    auto ffi = Alive(m_parent).lock();
    if (!ffi || ffi->ffiModel->viewOnly || isCamera(*ffi) || event.kind != PointerDeviceKind::mouse) return;
    // Cleared before the fetch starts, so one drag fetches once however many moves follow.
    if (pendingCoordsFetch) {
        pendingCoordsFetch = false;
        fetchOtherWindowCoords();
    }
    if (physicalMouse.value()) handleMouse(getMouseEvent(event, kMouseMove), event.position);
}

void InputModel::onPointUpImage(const PointerEventData& event) {
    // A release before any move cancels the fetch that was due.
    pendingCoordsFetch = false;
    auto ffi = Alive(m_parent).lock();
    if (!ffi || ffi->ffiModel->viewOnly || isCamera(*ffi) || event.kind != PointerDeviceKind::mouse) return;
    if (physicalMouse.value()) handleMouse(getMouseEvent(event, kMouseUp), event.position);
}

void InputModel::fetchOtherWindowCoords() {
    // Copied now, so the fetch can tell later whether it still belongs to the current drag.
    const int drag = m_drag;
    std::weak_ptr<FFI> parent = m_parent;
    // On the next turn: the press that started the drag is handled first.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [parent, this, drag] {
            // The model is captured as a plain pointer, so the weak parent has to be tested before
            // it is used: the session may have gone while this call was queued.
            if (Alive(parent)) utils::spawn(fetchDragCoords(parent, this, drag), "fillRemoteCoordsAndGetCurFrame");
        },
        Qt::QueuedConnection);
}

// The parent is taken by value and so lives in the coroutine itself; it can be tested after the
// wait without touching the model.
QCoro::Task<> InputModel::fetchDragCoords(std::weak_ptr<FFI> parent, InputModel* model, int drag) {
    Alive alive(parent);
    if (!alive) co_return;
    // Collected in a local list first, so a fetch that is abandoned leaves the model's list
    // unchanged.
    QList<RemoteWindowCoords> coords;
    const std::optional<QRectF> frame = co_await fillRemoteCoordsAndGetCurFrame(parent, coords);
    // A press since then began another drag, which fetches its own.
    if (!alive || model->m_drag != drag) co_return;
    model->otherWindowCoords.append(coords);
    // handlePointerDevicePos looks at other windows once both the list and this frame are there.
    // Until then, or when no frame was found, the drag maps through this window's canvas.
    model->ownWindowFrame = frame;
}

void InputModel::onPointerSignalImage(const PointerEventData& event) {
    auto ffi = Alive(m_parent).lock();
    if (!ffi || ffi->ffiModel->viewOnly || isCamera(*ffi) || event.type != PointerEventType::scroll) return;
    // One step against the scroll direction: scrolling down is a wheel turned toward the user.
    const auto step = [](double delta) {
        // The size of the delta is dropped and its sign kept: 40 becomes -1, -40 becomes 1, and
        // 0.4 truncates to 0.
        const int64_t whole = truncated(delta);
        return whole > 0 ? -1 : whole < 0 ? 1 : 0;
    };
    sendMouseText(*ffi, QStringLiteral("{\"type\":\"wheel\",\"x\":\"%1\",\"y\":\"%2\"}")
                            .arg(step(event.scrollDelta.x()))
                            .arg(step(event.scrollDelta.y())));
}

void InputModel::onPointerPanZoomStart(const PointerEventData& event) {
    // The updates report the scale since the gesture began, so the first one is compared with 1.0.
    lastPinchScale = 1.0;
    flingStopRequested = true;
    auto ffi = Alive(m_parent).lock();
    if (!ffi || ffi->ffiModel->viewOnly || isCamera(*ffi)) return;
    // Phone peers are told where the pan starts; for the others the first update is the first
    // message.
    if (ffi->ffiModel->isPeerAndroid()) handlePointerEvent(kPanStart, event.position);
}

void InputModel::onPointerPanZoomUpdate(const PointerEventData& event) {
    auto ffi = Alive(m_parent).lock();
    if (!ffi || ffi->ffiModel->viewOnly || isCamera(*ffi)) return;
    const bool phone = ffi->ffiModel->isPeerAndroid();
    if (!phone) {
        // The change since the previous update is sent, not the total. A change under a thousandth
        // gives no step, and the event is then treated as a pan.
        const int64_t steps = truncated((event.scale - lastPinchScale) * kPinchSteps);
        lastPinchScale = event.scale;
        if (steps != 0) {
            sendPinch(*ffi, steps);
            // An event that produced a pinch step does not scroll as well; its pan delta is left
            // out.
            return;
        }
    }
    QPointF delta = event.panDelta * trackpadSpeedFactor;
    if (isWindowsPeer(*ffi)) delta *= kWindowsTrackpadFactor;
    // Kept with the speed and Windows factors applied, as onPointerPanZoomEnd starts the fling
    // from it.
    lastTrackpadDelta = delta;
    int64_t x = 0;
    int64_t y = 0;
    if (isLinuxPeer(*ffi)) {
        // A Linux peer scrolls by whole steps: the fractions add up until they make one.
        trackpadCarry += delta * kLinuxTrackpadFactor;
        // A delta of 10 adds 0.6: the first event sends nothing, the second brings the carry to
        // 1.2, sends 1 and keeps 0.2.
        x = truncated(trackpadCarry.x());
        y = truncated(trackpadCarry.y());
        trackpadCarry -= QPointF(static_cast<double>(x), static_cast<double>(y));
    } else {
        x = truncated(delta.x());
        y = truncated(delta.y());
        if (x == 0 && y == 0) {
            const auto step = [](double d) { return d > kMinTrackpadStep ? 1 : d < -kMinTrackpadStep ? -1 : 0; };
            // Just the larger axis gets the smallest step, so a slow, nearly straight scroll does
            // not drift sideways: (0.4, -0.9) sends 0 and -1. Equal sizes go to y.
            if (std::abs(delta.x()) > std::abs(delta.y())) {
                x = step(delta.x());
            } else {
                y = step(delta.y());
            }
        }
    }
    if (x == 0 && y == 0) return;
    // A phone gets the delta as a pan event, in place of a position, and with the modifier keys;
    // other peers get the plain trackpad message.
    if (phone) {
        handlePointerEvent(kPanUpdate, QPointF(static_cast<double>(x), static_cast<double>(y)));
    } else {
        sendTrackpad(*ffi, x, y);
    }
}

void InputModel::onPointerPanZoomEnd(const PointerEventData& event) {
    auto ffi = Alive(m_parent).lock();
    if (!ffi || isCamera(*ffi)) return;
    if (ffi->ffiModel->isPeerAndroid()) {
        // A phone peer is told that the pan ended, and no fling is produced here for it.
        handlePointerEvent(kPanEnd, event.position);
        return;
    }
    sendPinch(*ffi, 0);
    waitLastFlingDone();
    // Must follow waitLastFlingDone, which may set this flag to stop the old fling; left set, it
    // would end the new one before its first tick.
    flingStopRequested = false;
    // The stored delta already contains both factors, so the threshold is scaled by them too. At
    // speed 200 to a Windows peer it is 2 * 2 * 2.5 = 10, and a last pan of 3 became 15, which
    // starts a fling.
    const double threshold = kFlingThreshold * trackpadSpeedFactor * (isWindowsPeer(*ffi) ? kWindowsTrackpadFactor : 1);
    if (std::abs(lastTrackpadDelta.x()) > threshold || std::abs(lastTrackpadDelta.y()) > threshold) {
        flingRunning = true;
        scheduleFling(lastTrackpadDelta.x(), lastTrackpadDelta.y());
    }
    // Cleared so that a following gesture without a pan, such as a pure pinch, does not fling with
    // this delta.
    lastTrackpadDelta = QPointF(0, 0);
}

// Arms one tick; the tick sends its share and calls this again with the decayed speed. The speed
// lives in the arguments alone, and the chain ends when a stop is requested or a tick truncates to
// nothing.
void InputModel::scheduleFling(double vx, double vy) {
    auto ffi = Alive(m_parent).lock();
    if (!ffi || isCamera(*ffi)) return;
    if ((vx == 0 && vy == 0) || flingStopRequested) {
        flingRunning = false;
        return;
    }
    flingTimer.startOnce(kFlingTickMs, [this, vx, vy] {
        // Tested again here because a press or hover may have asked for the stop during the 30
        // milliseconds.
        if (flingStopRequested) {
            flingRunning = false;
            return;
        }
        auto session = Alive(m_parent).lock();
        if (!session) return;
        const double nextX = vx * kFlingDecay;
        const double nextY = vy * kFlingDecay;
        // No carry here: a Linux peer's fling ends once a tick's share is below a step.
        const double factor = isLinuxPeer(*session) ? kLinuxTrackpadFactor : 1;
        // The truncated value is sent while the exact one is passed on, so rounding does not pile
        // up: a speed of 100 sends 97, 94, 91. For a Linux peer the fling ends once the speed
        // falls below about 16.7.
        const int64_t x = truncated(nextX * factor);
        const int64_t y = truncated(nextY * factor);
        if (x == 0 && y == 0) {
            flingRunning = false;
            return;
        }
        sendTrackpad(*session, x, y);
        scheduleFling(nextX, nextY);
    });
}

void InputModel::waitLastFlingDone() {
    // Every window shares this thread and the fling only changes state in its ticks, so the
    // fling is stopped here and now rather than waited for.
    if (flingRunning) flingStopRequested = true;
    // Stopping the timer drops the tick that would have cleared the running flag, so the flag is
    // cleared by hand.
    flingTimer.stop();
    flingRunning = false;
}

// --- Conversion and mapping ---------------------------------------------------------------------

void InputModel::handleMouse(MouseEvent event, QPointF position, bool onExit) {
    auto ffi = Alive(m_parent).lock();
    if (!ffi || isCamera(*ffi)) return;
    const double x = position.x();
    // A position above the view counts as its top row; x is left alone and is handled by the
    // snapping at the edges.
    const double y = std::max(0.0, position.y());
    // This also records the position as the last one, even for an event that is then dropped.
    if (checkPeerControlProtected(x, y)) return;
    QString type;
    bool isMove = false;
    if (event.type == kMouseDown) {
        type = QStringLiteral("down");
    } else if (event.type == kMouseUp) {
        type = QStringLiteral("up");
    } else if (event.type == kMouseMove) {
        // Set before the mapping, so a move that falls off the desktop still counts as having
        // moved.
        movedSinceEnter = true;
        isMove = true;
    } else {
        return;
    }
    // The peer's mouse goes to where the press is before it is pressed.
    if (type == QLatin1String("down") && !movedSinceEnter) {
        // The nested call handles a move, which sets movedSinceEnter and cannot enter this branch
        // again. The last position is set first because refreshMousePos reads it.
        lastPointerPos = QPointF(x, y);
        refreshMousePos();
    }
    const std::optional<QPointF> point =
        handlePointerDevicePos(PointerDeviceKind::mouse, isMove, type, x, y, event.buttons, onExit);
    // A press off the peer's desktop ends here and is neither sent nor recorded as held.
    if (!point) return;
    Json message;
    message["buttons"] = buttonsText(event.buttons);
    message["type"] = type.toStdString();
    // Presses and releases carry "0" for both, so they rely on an earlier move having put the
    // peer's pointer in place. The point was still needed to decide whether to send them.
    message["x"] = isMove ? coordinate(point->x()) : "0";
    message["y"] = isMove ? coordinate(point->y()) : "0";
    addModifierKeys(message, *this);
    sendMouseText(*ffi, text(message));
    // Recorded so that releaseHeldButtons can let go of whatever is still down; a move changes
    // nothing held.
    if (!isMove) heldInput.buttonSent(QString::fromLatin1(buttonsText(event.buttons)), type == QLatin1String("down"));
}

void InputModel::refreshMousePos() { handleMouse(MouseEvent{0, kMouseMove}, lastPointerPos); }

void InputModel::tryMoveEdgeOnExit(QPointF position) {
    handleMouse(MouseEvent{0, kMouseMove}, position, /*onExit=*/true);
}

// True means the event must be dropped. The last position follows the pointer on every path with a
// live session, so the next distance is measured from there.
bool InputModel::checkPeerControlProtected(double x, double y) {
    auto ffi = Alive(m_parent).lock();
    if (!ffi) return true;
    CursorModel& cursor = *ffi->cursorModel;
    const QPointF here(x, y);
    if (cursor.isPeerControlProtected()) {
        lastPointerPos = here;
        return true;
    }
    // Each event is compared with the one before, so slow movement does not add up: a step from
    // 100 to 110 is dropped, a following one to 125 takes control. Exactly 12 is not enough.
    if (!cursor.gotMouseControl) {
        // The local user takes the mouse back with a clear move, not with a jitter.
        if (std::abs(x - lastPointerPos.x()) > kMouseControlDistance ||
            std::abs(y - lastPointerPos.y()) > kMouseControlDistance) {
            cursor.gotMouseControl = true;
        } else {
            lastPointerPos = here;
            return true;
        }
    }
    lastPointerPos = here;
    return false;
}

bool InputModel::isInCurrentWindow(double x, double y) const {
    auto ffi = Alive(m_parent).lock();
    // Without a known frame the point counts as inside, which keeps the mapping on this window.
    if (!ffi || !ownWindowFrame) return true;
    const double dpr = ffi->canvasModel->devicePixelRatio;
    // The frame is in device pixels and the position is not: a frame 3000 wide at ratio 1.5
    // reaches to x 2000.
    return 0 <= x && x <= ownWindowFrame->width() / dpr && 0 <= y && y <= ownWindowFrame->height() / dpr;
}

std::optional<QPointF> InputModel::handlePointerDevicePos(PointerDeviceKind kind, bool isMove, const QString& type,
                                                          double x, double y, int buttons, bool onExit) {
    auto ffi = Alive(m_parent).lock();
    if (!ffi) return std::nullopt;
    CanvasModel& canvasModel = *ffi->canvasModel;
    // A copy of the canvas values, because a drag over another window replaces them below without
    // affecting this window's model.
    CanvasCoords canvas = CanvasCoords::fromCanvasModel(canvasModel);
    std::optional<QRectF> rect = ffi->ffiModel->rect;
    if (isMove && !otherWindowCoords.isEmpty() && ownWindowFrame && !isInCurrentWindow(x, y)) {
        // A drag that left this window continues on the display another window shows.
        const double dpr = canvasModel.devicePixelRatio;
        if (const auto other = findRemoteCoords(x, y, otherWindowCoords, dpr)) {
            canvas = other->canvas;
            rect = other->remoteRect;
            // The offset is in device pixels, so it is divided by the ratio: at ratio 2, x 1500
            // over a window offset by 2400 becomes 300 in that window.
            x -= other->relativeOffset.x() / dpr;
            y -= other->relativeOffset.y() / dpr;
            // Keeps this window's canvas from following a pointer that is over another one. The
            // caller has its own flag, so the message still goes out as a move with coordinates.
            isMove = false;
        }
    }
    x -= canvasModel.leftToEdge();
    y -= canvasModel.topToEdge();
    if (isMove) canvasModel.moveDesktopMouse(x, y);
    return pointOnCanvas(canvas, rect, x, y, onExit, PointTarget{isWindowsPeer(*ffi), kind, type, buttons});
}

// --- Phone peers ----------------------------------------------------------------------------------

void InputModel::handlePointerEvent(const QString& type, QPointF position) {
    if (checkPeerControlProtected(position.x(), position.y())) return;
    double x = position.x();
    double y = position.y();
    // An update carries the pan's delta, which maps through nothing.
    if (type != kPanUpdate) {
        // Start and end count as moves, so they can map through another window's canvas and they
        // move the local one.
        const bool isMove = type == kPanStart || type == kPanEnd;
        const std::optional<QPointF> point = handlePointerDevicePos(PointerDeviceKind::touch, isMove, type, x, y);
        if (!point) return;
        x = point->x();
        y = point->y();
    }
    auto ffi = Alive(m_parent).lock();
    if (!ffi || isCamera(*ffi)) return;
    // Here the coordinates are JSON numbers, unlike the strings of the mouse messages.
    const QJsonObject at{{QStringLiteral("x"), QJsonValue(static_cast<qint64>(truncated(x)))},
                         {QStringLiteral("y"), QJsonValue(static_cast<qint64>(truncated(y)))}};
    Json message = pointerJson(PointerEventToCore{QStringLiteral("touch"), type, at});
    addModifierKeys(message, *this);
    sendPointerText(*ffi, text(message));
}

// --- Operations of touch gestures, the cursor model and pages -------------------------------------

QCoro::Task<> InputModel::sendMouse(QString type, MouseButtons button) {
    auto ffi = Alive(m_parent).lock();
    if (!ffi) co_return;
    const std::optional<QString> message = buttonMessage(*ffi, *this, type, button);
    if (!message) co_return;
    auto sent = ffi->bridge().sessionSendMouse(ffi->sessionId, *message);
    // Let go before the wait, so a pending reply does not keep the session alive.
    ffi.reset();
    // Recorded before the wait, since the model may no longer exist when the coroutine resumes.
    heldInput.buttonSent(mouseButtonsName(button), type == QLatin1String("down"));
    co_await sent;
}

void InputModel::releaseHeldButtons() {
    // Taken out of the record first, so the buttons are forgotten even when the session is gone or
    // shut down and nothing is sent.
    const QStringList buttons = heldInput.takeButtons();
    auto ffi = Alive(m_parent).lock();
    if (!ffi || ffi->instance().isShutDown()) return;
    for (const QString& button : buttons)
        sendMouseText(*ffi, text(Json{{"type", "up"}, {"buttons", button.toStdString()}}));
}

QCoro::Task<> InputModel::tap(MouseButtons button) {
    Alive alive(m_parent);
    co_await sendMouse(QStringLiteral("down"), button);
    // The model may have gone during the first wait. The local handle tells without using the
    // model, and the second send happens only if it is still there.
    if (!alive) co_return;
    co_await sendMouse(QStringLiteral("up"), button);
}

QCoro::Task<> InputModel::tapDown() { co_await sendMouse(QStringLiteral("down"), MouseButtons::left); }

QCoro::Task<> InputModel::tapUp() { co_await sendMouse(QStringLiteral("up"), MouseButtons::left); }

// The coordinates go out as given, without canvas mapping, and the message has neither a type nor
// buttons.
QCoro::Task<> InputModel::moveMouse(double x, double y) {
    auto ffi = Alive(m_parent).lock();
    if (!ffi || !ffi->ffiModel->keyboard() || isCamera(*ffi)) co_return;
    Json message;
    message["x"] = coordinate(x);
    message["y"] = coordinate(y);
    addModifierKeys(message, *this);
    auto sent = ffi->bridge().sessionSendMouse(ffi->sessionId, text(message));
    ffi.reset();
    co_await sent;
}

// The amount is sent unscaled, and the message names the session by its id, which the other wheel
// message does not.
QCoro::Task<> InputModel::scroll(int y) {
    auto ffi = Alive(m_parent).lock();
    if (!ffi || isCamera(*ffi)) co_return;
    Json message;
    message["id"] = ffi->id.toStdString();
    message["type"] = "wheel";
    message["y"] = std::to_string(y);
    addModifierKeys(message, *this);
    auto sent = ffi->bridge().sessionSendMouse(ffi->sessionId, text(message));
    ffi.reset();
    co_await sent;
}

QCoro::Task<> InputModel::onMobileHome() { co_await tap(MouseButtons::wheel); }

QCoro::Task<> InputModel::onMobileApps() {
    Alive alive(m_parent);
    co_await sendMouse(QStringLiteral("down"), MouseButtons::wheel);
    if (!alive) co_return;
    // The up as it would go now, for a window that goes during the hold.
    std::optional<QString> up;
    // Built before the hold, modifier keys included, because the model cannot be asked for it once
    // the window is gone.
    if (auto ffi = alive.lock()) up = buttonMessage(*ffi, *this, QStringLiteral("up"), MouseButtons::wheel);
    const PressRelease release = up ? PressRelease::of(m_parent) : PressRelease();
    co_await utils::delay(kAppsHoldMs);
    const bool sentAfterWindow = release.sendIfWindowGone(
        [&](bridge::QuillmarImpl& bridge, const QUuid& sessionId) { (void)bridge.sessionSendMouse(sessionId, *up); });
    // One of the two ways sends the up, never both: the release object when the window went during
    // the hold, or else sendMouse, which also updates the held buttons.
    if (sentAfterWindow || !alive) co_return;
    co_await sendMouse(QStringLiteral("up"), MouseButtons::wheel);
}

QCoro::Task<> InputModel::onMobileBack() {
    bool olderPeer = false;
    if (auto ffi = Alive(m_parent).lock()) {
        // With no session the flag stays false, which does not matter as sendMouse then sends
        // nothing.
        olderPeer = ffi->shell().versionCmp(ffi->ffiModel->pi->version, kBackButtonVersion) < 0;
    }
    co_await tap(olderPeer ? MouseButtons::right : MouseButtons::back);
}

QCoro::Task<> InputModel::updateTrackpadSpeed() {
    Alive alive(m_parent);
    auto ffi = alive.lock();
    if (!ffi) co_return;
    auto reading = ffi->bridge().sessionGetTrackpadSpeed(ffi->sessionId);
    ffi.reset();
    // The handle was released above and is tested again below, because the model's fields may be
    // written only if the session outlived the reading.
    const std::optional<int32_t> speed = co_await reading;
    if (!alive) co_return;
    trackpadSpeed = speed.value_or(kDefaultTrackpadSpeed);
    // A value out of range falls back to the default instead of the nearest bound: 5 becomes 100,
    // not 10.
    if (trackpadSpeed < kMinTrackpadSpeed || trackpadSpeed > kMaxTrackpadSpeed) trackpadSpeed = kDefaultTrackpadSpeed;
    // A speed of 250 gives a factor of 2.5, applied to every pan delta and to the fling threshold.
    trackpadSpeedFactor = trackpadSpeed / 100.0;
}

// --- Other remote windows -------------------------------------------------------------------------

QCoro::Task<std::optional<QRectF>> InputModel::fillRemoteCoordsAndGetCurFrame(std::weak_ptr<FFI> parent,
                                                                              QList<RemoteWindowCoords>& list) {
    Alive alive(std::move(parent));
    auto ffi = alive.lock();
    if (!ffi) co_return std::nullopt;
    const host_api::WindowId windowId = ffi->instance().windowId();
    auto reading = ffi->shell().otherRemoteWindowCoords();
    // The session is not held during the wait; it is locked again afterwards and may be gone by
    // then.
    ffi.reset();
    const QStringList texts = co_await reading;
    ffi = alive.lock();
    if (!ffi) co_return std::nullopt;
    // Read after the wait, so the offsets below are taken from where the window is now.
    const std::optional<QRectF> frame = ffi->shell().windowFrame();
    if (!frame) {
        VORN_DEBUG(kTarget, "Failed to get frame of window {}, it may be hidden", windowId);
        // The list is left as it was, so the caller gets neither a frame nor coordinates.
        co_return std::nullopt;
    }
    for (const QString& entry : texts) {
        RemoteWindowCoords coords = RemoteWindowCoords::fromJson(entry);
        // The other window's corner as seen from this one: with this window at 100 and the other
        // at 2500, the offset is 2400. findRemoteCoords expects it in this form.
        coords.relativeOffset =
            QPointF(coords.windowRect.left() - frame->left(), coords.windowRect.top() - frame->top());
        list.append(coords);
    }
    co_return frame;
}

std::optional<RemoteWindowCoords> InputModel::findRemoteCoords(double x, double y,
                                                               const QList<RemoteWindowCoords>& list,
                                                               double devicePixelRatio) {
    // The position is brought to device pixels, the unit of the offsets and window rectangles it
    // is compared with.
    const double px = x * devicePixelRatio;
    const double py = y * devicePixelRatio;
    // The borders count as inside, and where windows overlap the first in the list wins.
    for (const RemoteWindowCoords& coords : list) {
        const QPointF o = coords.relativeOffset;
        if (o.x() <= px && px <= o.x() + coords.windowRect.width() && o.y() <= py &&
            py <= o.y() + coords.windowRect.height())
            return coords;
    }
    return std::nullopt;
}

}  // namespace quillmar::model
