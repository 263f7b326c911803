/*
 * Draws a session's remote screen, its remote cursor and the local cursor shown over them.
 * ImagePaint::rebuild reads scale, offset, size and scroll style from the canvas model and passes
 * them to ImageSurface, which paints the decoded frame or lays out a texture view per display, and
 * to CrossScrollView, which places that surface. Scrolling flows the other way: the bars fill the
 * canvas model's scroll controllers and then have it recompute the fractions that
 * remoteCursorPainter uses. The widgets hold the session by weak pointer, so they do not keep it
 * alive.
 */
#include "ui/common/widgets/image_paint.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>
#include <map>

#include "libs/vorn_common/src/log/log.h"
#include "ui/models/canvas_model.h"
#include "ui/models/cursor_model.h"
#include "ui/models/desktop_render_texture.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/image_model.h"
#include "ui/models/native_model/cursor_registry.h"
#include "ui/models/native_model/frame_sink.h"
#include "ui/models/peer_info.h"
#include "ui/models/predefined_cursor.h"
#include "ui/native/custom_cursor.h"

namespace quillmar::widgets {

namespace {

constexpr const char* kTarget = "ui::image_paint";
constexpr int kScrollbarThickness = 12;

bool isViewOriginal(const model::CanvasModel& canvas) { return canvas.viewStyle.style == QLatin1String("original"); }

// The texture render is used whenever all displays are in view, textures or not.
bool usesTextures(const model::FFI& ffi) {
    return ffi.imageModel->useTextureRender || ffi.ffiModel->pi->currentDisplay == -1;
}

// Overflow alone is not enough: with another scroll style an overflowing image still fills the
// view at the canvas offset.
bool inScrollbarForm(const model::CanvasModel& canvas) {
    return canvas.imageOverflow.value() && canvas.scrollStyle == model::ScrollStyle::scrollbar;
}

}  // namespace

FilterQuality filterQualityFor(double scale) {
    // The test is negated so that a NaN scale also ends in none. A scale of 1.0005 gives none, 0.5
    // gives medium and 12 gives high.
    if (!(std::abs(scale - 1) > 0.001)) return FilterQuality::none;
    return scale > 10 ? FilterQuality::high : FilterQuality::medium;
}

void applyFilterQuality(QPainter& painter, FilterQuality quality) {
    // The hint is switched off as well as on, so a painter that was already smoothing ends in the
    // wanted state.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, quality != FilterQuality::none);
}

void ImagePainter::paint(QPainter& painter) const {
    // The finiteness test matters because rebuild divides the canvas offset by the scale, and a
    // zero scale yields infinity or NaN.
    if (image == nullptr || image->isNull() || !std::isfinite(x) || !std::isfinite(y)) return;
    painter.save();
    // Scaling comes before drawing, so the offset counts in scaled units: with x 10.7 and scale 2
    // the offset becomes 10 and the image starts 20 units into the view.
    painter.scale(scale, scale);
    applyFilterQuality(painter, filterQualityFor(scale));
    painter.drawImage(QPointF(std::trunc(x), std::trunc(y)), *image);
    painter.restore();
}

CrossScrollLayout crossScrollLayout(QSizeF view, QSizeF content) {
    // For a view of 800x600 and content of 1000x501 this scrolls horizontally with gapLeft 0, and
    // sets gapTop to 49, from 49.5. A gap stays 0 on an axis that scrolls.
    CrossScrollLayout layout;
    layout.scrollsHorizontally = view.width() < content.width();
    layout.scrollsVertically = view.height() < content.height();
    if (!layout.scrollsHorizontally) layout.gapLeft = static_cast<int>((view.width() - content.width()) / 2);
    if (!layout.scrollsVertically) layout.gapTop = static_cast<int>((view.height() - content.height()) / 2);
    return layout;
}

// One display's native texture: the last frame the core wrote into the texture of the observed
// ID, stretched over the view; repainted on every frame and when the ID changes.
class TextureView : public QWidget {
  public:
    TextureView(std::shared_ptr<model::TextureControl> control, QWidget* parent)
        : QWidget(parent), m_control(std::move(control)) {
        setObjectName(QStringLiteral("textureView"));
        // Pointer events pass through to the surface below, so input behaves the same whether
        // pixels or textures are shown.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The current ID is attached by hand and the subscription takes care of later changes.
        attach(m_control->textureID.value());
        m_idChanges = m_control->textureID.subscribe([this](int64_t id) { attach(id); });
    }

    void setFiltered(bool filtered) {
        if (filtered == m_filtered) return;
        m_filtered = filtered;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        // The sink is looked up again on each paint instead of being kept as a pointer, so a sink
        // that is missing from the registry simply leaves the view unpainted.
        const native_model::FrameSink* sink = native_model::FrameSinkRegistry::process().find(m_id);
        if (sink == nullptr) return;
        const QImage frame = sink->currentFrame();
        if (frame.isNull()) return;
        QPainter painter(this);
        applyFilterQuality(painter, m_filtered ? FilterQuality::low : FilterQuality::none);
        painter.drawImage(QRectF(rect()), frame);
    }

  private:
    void attach(int64_t id) {
        m_id = id;
        if (auto* sink = native_model::FrameSinkRegistry::process().find(id)) {
            // The listener is stored in a sink of the process-wide registry and may be called
            // after this widget is deleted; the guarded pointer turns such a call into nothing.
            QPointer<TextureView> self(this);
            sink->setFrameListener([self] {
                if (self) self->update();
            });
        }
        // Repaints even when no sink was found, so the picture of the previous ID does not stay on
        // screen.
        update();
    }

    // Declared before the subscription, so it is destroyed after it: the subscription ends while
    // the control still exists.
    std::shared_ptr<model::TextureControl> m_control;
    utils::Observable<int64_t>::Subscription m_idChanges;
    int64_t m_id = -1;
    bool m_filtered = false;
};

// What the view draws: the session's decoded frame through an ImagePainter, or one texture view
// per display in view placed relative to the displays rectangle.
class ImageSurface : public QWidget {
  public:
    ImageSurface(std::weak_ptr<model::FFI> ffi, QWidget* parent) : QWidget(parent), m_ffi(std::move(ffi)) {
        setObjectName(QStringLiteral("imageSurface"));
    }

    void showPixels(double x, double y, double scale) {
        // The map only holds guarded pointers, so clearing it deletes no view. The views are
        // children of this surface and are deleted by the next statement.
        m_textures.clear();
        qDeleteAll(findChildren<TextureView*>(Qt::FindDirectChildrenOnly));
        m_pixels = true;
        m_x = x;
        m_y = y;
        m_scale = scale;
        update();
    }

    void showTextures(model::FFI& ffi, QPointF offset, double scale, bool original) {
        m_pixels = false;
        const model::PeerInfo& pi = *ffi.ffiModel->pi;
        const std::optional<QRectF> rect = ffi.ffiModel->displaysRect();
        // The wanted areas are collected first and then compared with the existing views, so a
        // view that is still valid is moved rather than recreated. With no displays rectangle the
        // map stays empty and the old views are all removed.
        std::map<int, QRectF> placed;
        if (rect) {
            const QList<model::Display> displays = pi.getCurDisplays();
            for (int i = 0; i < displays.size(); ++i) {
                const model::Display& d = displays[i];
                // With all displays in view the key is the position in the list; otherwise it is
                // the number of the chosen display, so that display 2 shown alone uses key 2, not
                // 0.
                const int index = pi.currentDisplay == -1 ? i : pi.currentDisplay;
                // Must come before the controls.at calls below, which throw for an index without a
                // control.
                ffi.textureModel->ensureControl(index);
                // Display positions are made relative to the rectangle's corner before scaling.
                // With left -1920, a display at x 0, scale 0.5 and offset 10, the view starts at
                // (0 + 1920) * 0.5 + 10 = 970.
                placed[index] = QRectF((d.x - rect->left()) * scale + offset.x(),
                                       (d.y - rect->top()) * scale + offset.y(), d.width * scale, d.height * scale);
            }
        }
        for (auto it = m_textures.begin(); it != m_textures.end();) {
            // The order of the tests matters: controls.at is reached only for an index in the
            // placed map, whose control was ensured above. A view whose control has been replaced
            // is also dropped, since it still observes the old texture ID.
            const bool stale = !placed.contains(it->first) || !it->second ||
                               ffi.textureModel->controls.at(it->first) != it->second.control;
            if (stale) {
                delete it->second.view;
                it = m_textures.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& [index, area] : placed) {
            Texture& texture = m_textures[index];
            if (!texture.view) {
                texture.control = ffi.textureModel->controls.at(index);
                texture.view = new TextureView(texture.control, this);
                texture.view->show();
            }
            // toAlignedRect rounds outward to whole pixels, so neighbouring displays at a
            // fractional scale leave no gap between them.
            texture.view->setGeometry(area.toAlignedRect());
            texture.view->setFiltered(!original);
        }
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        // In texture mode the child views do the painting and the surface itself draws nothing.
        if (!m_pixels) return;
        auto ffi = m_ffi.lock();
        if (!ffi) return;
        // A reference into the image model, not a copy; the locked session keeps it valid until
        // painting ends.
        const std::optional<QImage>& image = ffi->imageModel->image();
        if (!image) return;
        QPainter painter(this);
        ImagePainter{.image = &*image, .x = m_x, .y = m_y, .scale = m_scale}.paint(painter);
    }

  private:
    struct Texture {
        // Remembered so that showTextures can tell when the model has put another control at this
        // index.
        std::shared_ptr<model::TextureControl> control;
        QPointer<TextureView> view;
        explicit operator bool() const { return static_cast<bool>(view); }
    };

    std::weak_ptr<model::FFI> m_ffi;
    bool m_pixels = true;
    double m_x = 0;
    double m_y = 0;
    double m_scale = 1.0;
    std::map<int, Texture> m_textures;
};

// The box of the view's size holding the (wrapped) render: at its scaled size with scroll bars
// where it is larger than the view and centred where it is not, or filling the view. Scrolling
// keeps the canvas's scroll controllers and fractions up to date; the wheel scrolls only while
// the pointer is not over the image.
class CrossScrollView : public QWidget {
  public:
    CrossScrollView(std::weak_ptr<model::FFI> ffi, const utils::Observable<bool>& cursorOverImage, QWidget* parent)
        : QWidget(parent), m_ffi(std::move(ffi)), m_cursorOverImage(cursorOverImage) {
        setObjectName(QStringLiteral("crossScrollView"));
        m_horizontal = makeBar(Qt::Horizontal, QStringLiteral("horizontalImageScrollBar"));
        m_vertical = makeBar(Qt::Vertical, QStringLiteral("verticalImageScrollBar"));
    }

    void setContent(QWidget* content) {
        m_content = content;
        m_content->setParent(this);
        m_content->show();
        // The content was added after the bars and would cover them, so they are raised above it.
        m_horizontal->raise();
        m_vertical->raise();
    }

    void showScrolling(QSizeF view, QSizeF content) {
        m_scrolling = true;
        m_contentSize = content;
        m_layout = crossScrollLayout(view, content);
        // The size must be set before the bars are configured, because configure places them by
        // width() and height().
        setGeometry(0, 0, static_cast<int>(view.width()), static_cast<int>(view.height()));
        configure(m_horizontal, m_layout.scrollsHorizontally, content.width() - view.width(), view.width());
        configure(m_vertical, m_layout.scrollsVertically, content.height() - view.height(), view.height());
        m_content->show();
        place();
    }

    void showFilling(QSizeF view) {
        // Cleared so that onScrolled and wheelEvent do nothing while the content fills the view.
        m_scrolling = false;
        setGeometry(0, 0, static_cast<int>(view.width()), static_cast<int>(view.height()));
        m_horizontal->hide();
        m_vertical->hide();
        detachControllers();
        m_content->setGeometry(0, 0, width(), height());
        m_content->show();
    }

    void showEmpty() {
        m_scrolling = false;
        m_horizontal->hide();
        m_vertical->hide();
        detachControllers();
        m_content->hide();
    }

  protected:
    void wheelEvent(QWheelEvent* event) override {
        // Ignoring the event lets it travel on to the parent widget instead of scrolling here.
        if (!m_scrolling || m_cursorOverImage.value()) return event->ignore();
        const QPoint delta = event->angleDelta();
        // Vertical scrolling comes first. When only the horizontal axis scrolls, an ordinary
        // vertical wheel drives it. A delta of -120 moves the bar forward by 120, and the scroll
        // bar keeps the value within its range.
        if (m_layout.scrollsVertically && delta.y() != 0)
            m_vertical->setValue(m_vertical->value() - delta.y());
        else if (m_layout.scrollsHorizontally && (delta.x() != 0 || delta.y() != 0))
            m_horizontal->setValue(m_horizontal->value() - (delta.x() != 0 ? delta.x() : delta.y()));
        event->accept();
    }

  private:
    QScrollBar* makeBar(Qt::Orientation orientation, const QString& name) {
        auto* bar = new QScrollBar(orientation, this);
        bar->setObjectName(name);
        bar->setStyleSheet(
            QStringLiteral("QScrollBar { background: transparent; border: none; }"
                           "QScrollBar::handle { background: grey; border-radius: 4px; }"
                           "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
                           "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"));
        bar->hide();
        connect(bar, &QScrollBar::valueChanged, this, [this] { onScrolled(); });
        return bar;
    }

    void configure(QScrollBar* bar, bool shown, double range, double page) {
        // Changing the range can clamp the value and emit valueChanged, which would reach the
        // canvas model halfway through the layout. Signals are held back here, and showScrolling
        // calls place itself once both bars are ready.
        const QSignalBlocker block(bar);
        // The range is rounded up so the last partial pixel can be reached: content 1000.4 wide in
        // a view of 800 gives a maximum of 201. A bar that is not shown gets range 0, which also
        // returns its value to 0.
        bar->setRange(0, shown ? static_cast<int>(std::ceil(range)) : 0);
        bar->setPageStep(static_cast<int>(page));
        bar->setSingleStep(20);
        bar->setVisible(shown);
        // The bars lie over the right and bottom edges of the content; they take no room from the
        // view.
        if (bar->orientation() == Qt::Horizontal)
            bar->setGeometry(0, height() - kScrollbarThickness, width(), kScrollbarThickness);
        else
            bar->setGeometry(width() - kScrollbarThickness, 0, kScrollbarThickness, height());
    }

    void place() {
        // A scrolling axis shifts the content back by the bar's value, so a value of 150 puts its
        // left edge at -150. The other axis uses the centring gap.
        const int left = m_layout.scrollsHorizontally ? -m_horizontal->value() : m_layout.gapLeft;
        const int top = m_layout.scrollsVertically ? -m_vertical->value() : m_layout.gapTop;
        m_content->setGeometry(left, top, static_cast<int>(std::ceil(m_contentSize.width())),
                               static_cast<int>(std::ceil(m_contentSize.height())));
        updateControllers();
    }

    void onScrolled() {
        if (!m_scrolling) return;
        // place must run first, because it writes the controllers from which the fractions are
        // computed.
        place();
        // A scroll notification: the canvas recomputes its fractions from the controllers.
        if (auto ffi = m_ffi.lock()) ffi->canvasModel->updateScrollPercent();
    }

    void updateControllers() {
        auto ffi = m_ffi.lock();
        if (!ffi) return;
        // The three extents of an attached axis add up to the content size. With content 1000,
        // view 800 and bar value 150 they are 150, 800 and 50. An axis that does not scroll is
        // marked detached with zero extents.
        const auto fill = [](model::ScrollController& c, bool attached, const QScrollBar* bar, double view,
                             double content) {
            c.attached = attached;
            c.extentBefore = attached ? bar->value() : 0;
            c.extentInside = attached ? view : 0;
            c.extentAfter = attached ? content - view - bar->value() : 0;
        };
        fill(ffi->canvasModel->horizontal, m_layout.scrollsHorizontally, m_horizontal, width(), m_contentSize.width());
        fill(ffi->canvasModel->vertical, m_layout.scrollsVertically, m_vertical, height(), m_contentSize.height());
    }

    void detachControllers() {
        if (auto ffi = m_ffi.lock()) {
            // Back to default values, so that no position from an earlier scrolling layout remains
            // in the canvas model.
            ffi->canvasModel->horizontal = {};
            ffi->canvasModel->vertical = {};
        }
    }

    std::weak_ptr<model::FFI> m_ffi;
    // Held by reference: the observable must outlive this widget.
    const utils::Observable<bool>& m_cursorOverImage;
    QWidget* m_content = nullptr;
    QScrollBar* m_horizontal = nullptr;
    QScrollBar* m_vertical = nullptr;
    QSizeF m_contentSize;
    CrossScrollLayout m_layout;
    bool m_scrolling = false;
};

ImagePaint::ImagePaint(std::shared_ptr<model::FFI> ffi, ImagePaintStates states, ListenerBuilder listenerBuilder,
                       QWidget* parent)
    : QWidget(parent), m_ffi(ffi), m_states(states) {
    setObjectName(QStringLiteral("imagePaint"));
    m_scroll = new CrossScrollView(m_ffi, m_states.cursorOverImage, this);
    // Created without a parent because the listener builder may put it inside another widget;
    // setContent then parents whichever widget is outermost.
    m_surface = new ImageSurface(m_ffi, nullptr);
    QWidget* wrapped = listenerBuilder ? listenerBuilder(m_surface) : m_surface;
    // A builder that returns null is treated like no builder, and the bare surface is used.
    m_scroll->setContent(wrapped ? wrapped : m_surface);
    m_modelSubscriptions.push_back(ffi->imageModel->addListener([this] { rebuild(); }));
    m_modelSubscriptions.push_back(ffi->canvasModel->addListener([this] { rebuild(); }));
    // A change of the cursor model needs only a new mouse cursor, not a new layout.
    m_modelSubscriptions.push_back(ffi->cursorModel->addListener([this] { updateCursor(); }));
    for (const utils::Observable<bool>* state :
         {&m_states.cursorOverImage, &m_states.keyboardEnabled, &m_states.remoteCursorMoved, &m_states.zoomCursor})
        m_stateSubscriptions.push_back(state->subscribe([this](bool) { updateCursor(); }));
    rebuild();
}

ImagePaint::~ImagePaint() = default;

void ImagePaint::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The layout uses the size held by the canvas model, not the size in this event.
    rebuild();
}

void ImagePaint::rebuild() {
    auto ffi = m_ffi.lock();
    if (!ffi) return;
    const model::CanvasModel& canvas = *ffi->canvasModel;
    const double s = canvas.scale;
    const bool original = isViewOriginal(canvas);
    const bool textures = usesTextures(*ffi);
    if (inScrollbarForm(canvas)) {
        // The size of the remote picture after scaling, which the scrolling layout compares with
        // the view.
        const QSizeF content(canvas.getDisplayWidth() * s, canvas.getDisplayHeight() * s);
        // Scrolling moves the whole surface, so inside it the picture starts at the origin and the
        // canvas offset is not applied.
        if (textures)
            m_surface->showTextures(*ffi, QPointF(0, 0), s, original);
        else
            m_surface->showPixels(0, 0, s);
        m_scroll->showScrolling(canvas.size, content);
    } else if (canvas.size.width() <= 0 || canvas.size.height() <= 0) {
        m_scroll->showEmpty();
    } else {
        // Textures take the offset in view coordinates, while ImagePainter scales its offset along
        // with the image, so the pixel path divides by the scale first. A canvas x of 50 at scale
        // 0.5 is passed as 100 and lands at 50 again.
        if (textures)
            m_surface->showTextures(*ffi, QPointF(canvas.x, canvas.y), s, original);
        else
            m_surface->showPixels(canvas.x / s, canvas.y / s, s);
        m_scroll->showFilling(canvas.size);
    }
    // The cursor depends on the canvas too, through its scale and whether the cursor is embedded
    // in the image.
    updateCursor();
}

double ImagePaint::cursorScale() const {
    auto ffi = m_ffi.lock();
    if (!ffi) return 1.0;
    const model::CanvasModel& canvas = *ffi->canvasModel;
    return m_states.zoomCursor.value() || isViewOriginal(canvas) ? canvas.scale : 1.0;
}

void ImagePaint::updateCursor() {
    auto ffi = m_ffi.lock();
    // Away from the image the widget has no cursor of its own and shows the one it inherits from
    // its parent.
    if (!ffi || !m_states.cursorOverImage.value()) return unsetCursor();
    // The picture already contains the cursor, so a local one would show a second.
    if (ffi->canvasModel->cursorEmbedded()) return setCursor(Qt::BlankCursor);
    model::CursorModel& cursorModel = *ffi->cursorModel;
    model::CursorData* data = nullptr;
    if (m_states.keyboardEnabled.value()) {
        // Once the peer has moved its cursor, CursorPaint can draw it at the remote position, and
        // the local one is hidden.
        if (m_states.remoteCursorMoved.value()) return setCursor(Qt::BlankCursor);
        // Until the session has a cursor shape of its own, the predefined default stands in for
        // it.
        data = cursorModel.cache ? cursorModel.cache.get() : model::preDefaultCursor().cache.get();
    } else {
        // Without the keyboard permission the forbidden cursor is shown, whatever shape the peer
        // has.
        data = model::preForbiddenCursor().cache.get();
    }
    const custom_cursor::MouseCursor custom = custom_cursor::buildCursorOfCache(cursorModel, data, cursorScale());
    // Both a build that gives no key and a key the registry does not know end in unsetCursor
    // below.
    const std::optional<QCursor> cursor =
        custom.key ? native_model::CursorRegistry::process().cursor(*custom.key) : std::nullopt;
    if (cursor)
        setCursor(*cursor);
    else
        unsetCursor();
}

std::optional<ImagePainter> remoteCursorPainter(model::FFI& ffi, bool zoomCursor, const QImage* image, double hotx,
                                                double hoty) {
    const model::CanvasModel& canvas = *ffi.canvasModel;
    const model::CursorModel& cursor = *ffi.cursorModel;
    const double s = canvas.scale;
    const bool original = isViewOriginal(canvas);
    double cx = canvas.x;
    double cy = canvas.y;
    if (original && canvas.scrollStyle == model::ScrollStyle::scrollbar) {
        const std::optional<QRectF> rect = ffi.ffiModel->displaysRect();
        if (!rect) {
            VORN_DEBUG(kTarget, "unreachable! The displays rect is null.");
            return std::nullopt;
        }
        // In this form a negative offset is replaced by the scrolled distance: a rectangle 2000
        // wide at scale 1 with scrollX 0.25 gives -500. An offset of zero or more is kept as it
        // is.
        if (cx < 0) cx = -(rect->width() * s) * canvas.scrollX;
        if (cy < 0) cy = -(rect->height() * s) * canvas.scrollY;
    }
    // The position is taken relative to the display's origin and moved back by the hotspot, so
    // that the hotspot and not the image corner marks the point.
    const double x = cursor.x - cursor.displayOriginX - hotx;
    const double y = cursor.y - cursor.displayOriginY - hoty;
    // Both forms put the image at the same place and differ only in its size. With x 100, cx -50
    // and scale 2, the zoomed form gives (100 - 25) * 2 = 150 and the unzoomed one 100 * 2 - 50 =
    // 150.
    if (zoomCursor || original) return ImagePainter{.image = image, .x = x + cx / s, .y = y + cy / s, .scale = s};
    return ImagePainter{.image = image, .x = x * s + cx, .y = y * s + cy, .scale = 1.0};
}

CursorPaint* CursorPaint::create(std::shared_ptr<model::FFI> ffi, const utils::Observable<bool>& zoomCursor,
                                 const utils::Observable<bool>& showRemoteCursor,
                                 const utils::Observable<bool>& remoteCursorMoved, QWidget* parent) {
    // Callers must be ready for null, which also results from a missing session.
    if (!ffi || ffi->canvasModel->cursorEmbedded()) return nullptr;
    return new CursorPaint(std::move(ffi), zoomCursor, showRemoteCursor, remoteCursorMoved, parent);
}

CursorPaint::CursorPaint(std::shared_ptr<model::FFI> ffi, const utils::Observable<bool>& zoomCursor,
                         const utils::Observable<bool>& showRemoteCursor,
                         const utils::Observable<bool>& remoteCursorMoved, QWidget* parent)
    : QWidget(parent),
      m_ffi(ffi),
      m_zoomCursor(zoomCursor),
      m_showRemoteCursor(showRemoteCursor),
      m_remoteCursorMoved(remoteCursorMoved) {
    setObjectName(QStringLiteral("cursorPaint"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The layer keeps no state of its own between paints, so each change it listens for just asks
    // for a repaint.
    const auto repaint = [this] { update(); };
    m_modelSubscriptions.push_back(ffi->cursorModel->addListener(repaint));
    m_modelSubscriptions.push_back(ffi->canvasModel->addListener(repaint));
    for (const utils::Observable<bool>* state : {&m_zoomCursor, &m_showRemoteCursor, &m_remoteCursorMoved})
        m_stateSubscriptions.push_back(state->subscribe([this](bool) { update(); }));
}

void CursorPaint::paintEvent(QPaintEvent*) {
    if (!m_showRemoteCursor.value() || !m_remoteCursorMoved.value()) return;
    auto ffi = m_ffi.lock();
    if (!ffi) return;
    const model::CursorModel& cursor = *ffi->cursorModel;
    // If there is neither a session image nor a fallback this stays null, and ImagePainter then
    // draws nothing.
    const QImage* image = nullptr;
    double hotx = cursor.hotx;
    double hoty = cursor.hoty;
    if (cursor.image) {
        image = &*cursor.image;
    } else if (const std::optional<QImage>& fallback = model::preDefaultCursor().image) {
        // The fallback does not use the session's hotspot but its own centre: an image 32 wide
        // gets hotx 16.
        image = &*fallback;
        hotx = fallback->width() / 2.0;
        hoty = fallback->height() / 2.0;
    }
    const std::optional<ImagePainter> painter = remoteCursorPainter(*ffi, m_zoomCursor.value(), image, hotx, hoty);
    if (!painter) return;
    QPainter canvas(this);
    painter->paint(canvas);
}

}  // namespace quillmar::widgets
