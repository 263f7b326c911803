#pragma once

#include <QSizeF>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/models/change_notifier.h"
#include "ui/utils/observable.h"

namespace quillmar::model {

class FFI;

enum class ScrollStyle { scrollbar, scrollauto };

// "ScrollStyle." followed by the value's name.
QString scrollStyleText(ScrollStyle style);

// The inputs from which the scale of the remote image is computed.
struct ViewStyle {
    QString style;
    double width = 1080.0;
    double height = 720.0;
    int displayWidth = 1080;
    int displayHeight = 720;

    static ViewStyle defaultViewStyle() { return ViewStyle{}; }
    // 1.0 unless "adaptive" with sizes that are not 0: the larger scale at which the display fits.
    double scale() const;
    // The view sizes compare rounded to hundredths.
    bool operator==(const ViewStyle& other) const;
    size_t hash() const;
};

// Where a scrollbar of the view stands; the view fills it while it is attached.
struct ScrollController {
    bool attached = false;
    double extentBefore = 0;
    double extentInside = 0;
    double extentAfter = 0;
};

// The geometry of a session's remote image in its view: the view area, the scale, the offset of
// the scaled image (the canvas offset), the scroll state and the distances to the window's edges.
class CanvasModel : public ChangeNotifier {
  public:
    explicit CanvasModel(std::weak_ptr<FFI> parent);

    double x = 0;
    double y = 0;
    double scale = 1.0;
    double devicePixelRatio = 1.0;
    QSizeF size{0, 0};
    QString id;
    QUuid sessionId;
    double scrollX = 0;
    double scrollY = 0;
    ScrollStyle scrollStyle = ScrollStyle::scrollauto;
    ViewStyle viewStyle = ViewStyle::defaultViewStyle();
    ScrollController horizontal;
    ScrollController vertical;
    utils::Observable<bool> imageOverflow{false};

    double windowBorderWidth() const;
    double tabBarHeight() const;
    double leftToEdge() const { return windowBorderWidth(); }
    double rightToEdge() const { return windowBorderWidth(); }
    double topToEdge() const { return tabBarHeight() + windowBorderWidth(); }
    double bottomToEdge() const { return windowBorderWidth(); }

    int getDisplayWidth() const;
    int getDisplayHeight() const;
    QSizeF getSize() const;
    QSizeF updateSize();
    bool cursorEmbedded() const;
    double getAdjustY() const;

    QCoro::Task<> updateViewStyle(bool refreshMousePos = true);
    QCoro::Task<> updateScrollStyle();
    QCoro::Task<> tryUpdateScrollStyle(int delayMs, std::optional<QString> style);
    void updateScrollPercent();
    void setScrollPercent(double scrollX, double scrollY);
    void resetOffset();
    void update(double x, double y, double scale);
    void moveDesktopMouse(double px, double py);
    void clear();

    // The window's logical size and device pixel ratio; the window root's unless a test sets them.
    std::function<QSizeF()> windowSize;
    std::function<double()> windowDevicePixelRatio;

  private:
    void resetCanvasOffset();
    void resetScrollPercent() { setScrollPercent(0, 0); }

    std::weak_ptr<FFI> m_parent;
};

// Stores the view of a session when it closes, as the per-session UI option "canvas".
QCoro::Task<> setCanvasConfig(std::weak_ptr<FFI> ffi, int currentDisplay, double xCursor, double yCursor,
                              double xCanvas, double yCanvas, double scale);
// The JSON text of that option: "xCursor", "yCursor", "xCanvas", "yCanvas", "scale" as numbers
// with a fraction, then "currentDisplay" as an integer.
QString canvasConfigText(int currentDisplay, double xCursor, double yCursor, double xCanvas, double yCanvas,
                         double scale);
// The first image of a session places the cursor at the origin of the displays in view.
QCoro::Task<> initializeCursorAndCanvas(std::weak_ptr<FFI> ffi);

}  // namespace quillmar::model
