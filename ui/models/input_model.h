#pragma once

#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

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

    QString keyboardMode;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool command = false;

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
