#include "ui/models/input_model.h"

#include <QJsonDocument>

#include <cmath>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shell_window.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/main/ui_instance.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"

namespace quillmar::model {

namespace {

constexpr int kMinTrackpadSpeed = 10;
constexpr int kMaxTrackpadSpeed = 1000;
constexpr int kDefaultTrackpadSpeed = 100;

// A coordinate as the core reads it: a decimal integer truncated toward zero.
QString coordinate(double value) { return QString::number(static_cast<int64_t>(std::trunc(value))); }

}  // namespace

void InputModel::addModifiers(QJsonObject& message) const {
    if (ctrl) message.insert(QStringLiteral("ctrl"), QStringLiteral("true"));
    if (shift) message.insert(QStringLiteral("shift"), QStringLiteral("true"));
    if (alt) message.insert(QStringLiteral("alt"), QStringLiteral("true"));
    if (command) message.insert(QStringLiteral("command"), QStringLiteral("true"));
}

QCoro::Task<> InputModel::updateKeyboardMode() {
    Alive alive(m_parent);
    auto ffi = alive.lock();
    if (!ffi) co_return;
    auto reading = ffi->bridge().sessionGetKeyboardMode(ffi->sessionId);
    ffi.reset();
    const std::optional<QString> mode = co_await reading;
    if (!alive) co_return;
    keyboardMode = mode.value_or(QStringLiteral("legacy"));
}

QCoro::Task<> InputModel::updateTrackpadSpeed() {
    Alive alive(m_parent);
    auto ffi = alive.lock();
    if (!ffi) co_return;
    auto reading = ffi->bridge().sessionGetTrackpadSpeed(ffi->sessionId);
    ffi.reset();
    const std::optional<int32_t> speed = co_await reading;
    if (!alive) co_return;
    trackpadSpeed = speed.value_or(kDefaultTrackpadSpeed);
    if (trackpadSpeed < kMinTrackpadSpeed || trackpadSpeed > kMaxTrackpadSpeed) trackpadSpeed = kDefaultTrackpadSpeed;
    trackpadSpeedFactor = trackpadSpeed / 100.0;
}

QCoro::Task<> InputModel::moveMouse(double x, double y) {
    auto ffi = Alive(m_parent).lock();
    if (!ffi || !ffi->ffiModel->keyboard() || ffi->connType == ConnType::viewCamera) co_return;
    // The keys in this order: "x", "y", then the modifier keys.
    QString message = QStringLiteral("{\"x\":\"%1\",\"y\":\"%2\"").arg(coordinate(x), coordinate(y));
    QJsonObject modifiers;
    addModifiers(modifiers);
    for (const char* key : {"ctrl", "shift", "alt", "command"})
        if (modifiers.contains(QLatin1String(key)))
            message += QStringLiteral(",\"%1\":\"true\"").arg(QLatin1String(key));
    message += u'}';
    auto sent = ffi->bridge().sessionSendMouse(ffi->sessionId, message);
    ffi.reset();
    co_await sent;
}

QCoro::Task<std::optional<QRectF>> InputModel::fillRemoteCoordsAndGetCurFrame(UiInstance& instance,
                                                                              QList<RemoteWindowCoords>& list) {
    const host_api::WindowId windowId = instance.windowId();
    host_api::WindowService& windows = instance.host().windows();
    const QStringList texts =
        co_await common::ShellWindow::of(instance).windowManager().getOtherRemoteWindowCoordsFromMain(
            static_cast<int>(windowId));
    const std::optional<QRectF> frame = windows.frame(windowId);
    if (!frame) {
        VORN_DEBUG("ui::models", "Failed to get frame of window {}, it may be hidden", windowId);
        co_return std::nullopt;
    }
    for (const QString& text : texts) {
        RemoteWindowCoords coords = RemoteWindowCoords::fromJson(text);
        coords.relativeOffset =
            QPointF(coords.windowRect.left() - frame->left(), coords.windowRect.top() - frame->top());
        list.append(coords);
    }
    co_return frame;
}

std::optional<RemoteWindowCoords> InputModel::findRemoteCoords(double x, double y,
                                                               const QList<RemoteWindowCoords>& list,
                                                               double devicePixelRatio) {
    const double px = x * devicePixelRatio;
    const double py = y * devicePixelRatio;
    for (const RemoteWindowCoords& coords : list) {
        const QPointF o = coords.relativeOffset;
        if (o.x() <= px && px <= o.x() + coords.windowRect.width() && o.y() <= py &&
            py <= o.y() + coords.windowRect.height())
            return coords;
    }
    return std::nullopt;
}

}  // namespace quillmar::model
