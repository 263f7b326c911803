#pragma once

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/models/change_notifier.h"
#include "ui/utils/observable.h"

// The session's image view: the remote screen of one session, drawn from its frame or from the
// textures the core renders each display into, with scroll bars when it is larger than the view,
// the local mouse cursor over it, and the remote cursor layer above it.
class QPainter;
class QScrollBar;

namespace quillmar::model {
class FFI;
}

namespace quillmar::widgets {

// How an image is filtered when it is drawn scaled.
enum class FilterQuality { none, low, medium, high };

// The filtering of an image drawn at `scale`: medium once the scale is more than 0.001 away from
// 1, high when it also exceeds 10; none otherwise.
FilterQuality filterQualityFor(double scale);
// Qt's raster engine has one smoothing filter: every quality but none smooths.
void applyFilterQuality(QPainter& painter, FilterQuality quality);

// Draws one image at an offset and scale: the painter is scaled by `scale`, and the image's
// top-left corner lands at (x, y) truncated toward zero in the scaled coordinates. It draws
// nothing without an image or with an offset that is not a finite number. The image is drawn in
// place, never copied; it must outlive the painter.
class ImagePainter {
  public:
    const QImage* image = nullptr;
    double x = 0;
    double y = 0;
    double scale = 1.0;

    void paint(QPainter& painter) const;
    // Every new painter repaints: only the same painter object does not.
    bool shouldRepaint(const ImagePainter& previous) const { return &previous != this; }
};

// Where content of one size sits in a view of another along both axes: it scrolls along an axis
// where it is strictly larger than the view, else it is centred by a gap rounded toward zero.
struct CrossScrollLayout {
    bool scrollsHorizontally = false;
    bool scrollsVertically = false;
    int gapLeft = 0;
    int gapTop = 0;
};
CrossScrollLayout crossScrollLayout(QSizeF view, QSizeF content);

// The observables the page gives the view; each must outlive it.
struct ImagePaintStates {
    const utils::Observable<bool>& zoomCursor;         // the peer option "zoom-cursor"
    const utils::Observable<bool>& cursorOverImage;    // kept by the page
    const utils::Observable<bool>& keyboardEnabled;    // the peer's keyboard-enabled state
    const utils::Observable<bool>& remoteCursorMoved;  // set once the peer moved its cursor
};

// Wraps the render in the page's pointer regions; none leaves it as it is.
using ListenerBuilder = std::function<QWidget*(QWidget* child)>;

class ImageSurface;
class CrossScrollView;

// The view of a session's remote image. In the scroll-bar form (the image overflows the view and
// the scroll style is scroll bars) the image is laid out at its scaled size inside cross scroll
// bars; otherwise it fills the view at the canvas offset. It shows the display textures when the
// session renders into textures or all displays are in view, else the session's decoded frame.
// It rebuilds when the image or canvas model notifies; its mouse cursor follows the pointer's
// place, the keyboard permission and the peer's cursor.
class ImagePaint : public QWidget {
  public:
    ImagePaint(std::shared_ptr<model::FFI> ffi, ImagePaintStates states, ListenerBuilder listenerBuilder,
               QWidget* parent = nullptr);
    ~ImagePaint() override;

    // The cursor scale: the canvas scale when the cursor zooms or the view is original, else 1.
    double cursorScale() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void rebuild();
    void updateCursor();

    std::weak_ptr<model::FFI> m_ffi;
    ImagePaintStates m_states;
    CrossScrollView* m_scroll = nullptr;
    ImageSurface* m_surface = nullptr;
    std::vector<model::ChangeNotifier::Subscription> m_modelSubscriptions;
    std::vector<utils::Observable<bool>::Subscription> m_stateSubscriptions;
};

// Where the remote cursor's image is drawn and at what scale, in the view's coordinates. None
// when the view style is original with scroll bars and no displays rectangle is known.
std::optional<ImagePainter> remoteCursorPainter(model::FFI& ffi, bool zoomCursor, const QImage* image, double hotx,
                                                double hoty);

// The remote cursor, drawn over the image view (the same origin) while the peer's cursor is shown
// and has moved. It takes no pointer input and is not clipped to the image.
class CursorPaint : public QWidget {
  public:
    // None on a display that embeds the cursor in its image: there is no layer at all.
    static CursorPaint* create(std::shared_ptr<model::FFI> ffi, const utils::Observable<bool>& zoomCursor,
                               const utils::Observable<bool>& showRemoteCursor,
                               const utils::Observable<bool>& remoteCursorMoved, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    CursorPaint(std::shared_ptr<model::FFI> ffi, const utils::Observable<bool>& zoomCursor,
                const utils::Observable<bool>& showRemoteCursor, const utils::Observable<bool>& remoteCursorMoved,
                QWidget* parent);

    std::weak_ptr<model::FFI> m_ffi;
    const utils::Observable<bool>& m_zoomCursor;
    const utils::Observable<bool>& m_showRemoteCursor;
    const utils::Observable<bool>& m_remoteCursorMoved;
    std::vector<model::ChangeNotifier::Subscription> m_modelSubscriptions;
    std::vector<utils::Observable<bool>::Subscription> m_stateSubscriptions;
};

}  // namespace quillmar::widgets
