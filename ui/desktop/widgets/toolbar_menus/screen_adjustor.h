#pragma once

// "Adjust Window" of the display menu: when the session is shown at its original size and the
// remote display fits on the local screen, the session window is resized and moved so that it
// holds the remote display exactly.

#include <QJsonValue>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/desktop/widgets/remote_toolbar_entries.h"

namespace quillmar::model {
class FFI;
}

namespace quillmar::remote_toolbar {

// The screen the main window lies on, in the window services' units.
struct ScreenInfo {
    QRectF frame;
    QRectF visibleFrame;
    double scaleFactor = 1.0;
};

// The main window's "get_window_info" reply; none when it is missing, empty or not an object.
std::optional<ScreenInfo> parseScreenInfo(const std::optional<QJsonValue>& reply);

// The remote display and the canvas's distances to the window's edges.
struct CanvasFit {
    double displayWidth = 0;
    double displayHeight = 0;
    double left = 0;
    double right = 0;
    double top = 0;
    double bottom = 0;
    double scale = 1.0;  // the canvas scale
};

// Whether the display at the canvas scale and the window's edges fit strictly inside the usable
// screen area (the whole frame in fullscreen, the visible frame otherwise).
bool fitsOnScreen(const ScreenInfo& screen, bool fullscreen, const CanvasFit& fit);
// The window frame that holds the display exactly, centred on `frame` and pulled inside the
// bounding area. The frames are in device pixels (logical ones times the scale factor);
// `viewSize` is the logical size of the window's content inside `frame`'s decorations, the
// canvas with its distances to the edges.
QRectF adjustedFrame(const ScreenInfo& screen, bool fullscreen, const QRectF& frame, const QSizeF& viewSize,
                     const CanvasFit& fit);

class ScreenAdjustor {
  public:
    ScreenAdjustor(const std::shared_ptr<model::FFI>& ffi, std::function<void()> exitFullscreen);

    QCoro::Task<> updateScreen();
    QCoro::Task<bool> isWindowCanBeAdjusted();
    // The "Adjust Window" entry and a divider, once the screen was read again and the window is
    // known to be adjustable.
    Entry adjustWindow();
    QCoro::Task<> doAdjustWindow();
    bool isFullscreen() const;

  private:
    CanvasFit canvasFit(model::FFI& ffi) const;

    std::weak_ptr<model::FFI> m_ffi;
    std::function<void()> m_exitFullscreen;
    std::optional<ScreenInfo> m_screen;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

}  // namespace quillmar::remote_toolbar
