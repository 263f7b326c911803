/*
 * Runs one session inside a plain widget and reports what it shows. The constructor creates the
 * session object, registers it, builds the input regions around the image and starts the session
 * without waiting. Image, canvas and texture changes then lead to a repaint, which draws whatever
 * picture() selects at the canvas position. Tests read the result through state(), which grabs the
 * painted widget instead of trusting the models. A close, direct or queued by a request for the
 * cached data, marks the view closed first, and the registrations go once the session and its
 * textures are done.
 */
#include "tests/ui/support/test_session_view.h"

#include <QJsonArray>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "tests/ui/support/canvas_point.h"
#include "ui/common/shared_state.h"
#include "ui/common/widgets/overlay.h"
#include "ui/common/widgets/remote_input.h"
#include "ui/common/window_session_shell.h"
#include "ui/models/canvas_model.h"
#include "ui/models/desktop_render_texture.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/image_model.h"
#include "ui/models/input_model.h"
#include "ui/models/native_model/frame_sink.h"
#include "ui/utils/instance_registry.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::testing {

namespace {

// Gives none for a missing key or a value that is not a number. A fraction such as 1.5 counts as
// present but comes back as 0, the default of toInt.
std::optional<int> intOf(const QJsonObject& start, const char* key) {
    const QJsonValue value = start.value(QLatin1String(key));
    return value.isDouble() ? std::optional<int>(value.toInt()) : std::nullopt;
}

// Fields that are missing or of another type stay none, so the session can tell "not given" from
// false or an empty text.
model::StartOptions startOptions(const QJsonObject& start) {
    model::StartOptions options;
    const auto text = [&start](const char* key) -> std::optional<QString> {
        const QJsonValue value = start.value(QLatin1String(key));
        return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
    };
    const auto flag = [&start](const char* key) -> std::optional<bool> {
        const QJsonValue value = start.value(QLatin1String(key));
        return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
    };
    options.password = text("password");
    options.isSharedPassword = flag("isSharedPassword");
    options.forceRelay = flag("forceRelay");
    options.switchUuid = text("switch_uuid");
    options.connToken = text("connToken");
    options.isViewCamera = start.value(QStringLiteral("type")).toInt() == 3;
    options.tabWindowId = intOf(start, "tab_window_id");
    options.display = intOf(start, "display");
    // An empty array gives an empty list, which differs from the none of a missing key. Entries
    // that are not numbers become 0.
    if (start.value(QStringLiteral("displays")).isArray()) {
        QList<int> displays;
        for (const QJsonValue& d : start.value(QStringLiteral("displays")).toArray()) displays.append(d.toInt());
        options.displays = displays;
    }
    return options;
}

// Started by the page, not awaited: the dispatcher is bound once the stream is listened to.
QCoro::Task<> startSession(std::weak_ptr<model::FFI> weak, QString peerId, model::StartOptions options) {
    auto ffi = weak.lock();
    if (!ffi) co_return;
    model::FFI* raw = ffi.get();
    // The strong reference is dropped before the await, so that a pending start does not keep the
    // session object alive. Afterwards the weak pointer is tried again, and no dispatcher is bound
    // if that yields nothing.
    ffi.reset();
    co_await raw->start(peerId, options);
    if (auto alive = model::Alive(weak).lock()) alive->ffiModel->updateEventListener(alive->sessionId, peerId);
}

// Gives the form "#rrggbb", for example "#ff0000" for pure red; alpha is left out.
QString colourText(QRgb rgb) { return QColor(rgb).name(); }

// The frame counter of the peer's test pattern: 32 cells of 4 x 4 pixels right of the 8-pixel
// corner marker, white for 1.
constexpr int kCounterLeft = 8, kCounterCell = 4, kCounterBits = 32;

// The session's image: the picture over black.
class SessionImage : public QWidget {
  public:
    explicit SessionImage(const TestSessionView& view) : m_view(view) {
        setObjectName(QStringLiteral("sessionImage"));
        // Qt then skips erasing the background, which works because paintPicture() fills the whole
        // area with black before anything else, also when there is no picture.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        m_view.paintPicture(painter, rect());
    }

  private:
    const TestSessionView& m_view;
};

}  // namespace

TestSessionView::TestSessionView(UiInstance& instance, QJsonObject start, QWidget* parent)
    : QWidget(parent), m_instance(instance), m_peerId(start.value(QStringLiteral("id")).toString()) {
    setObjectName(QStringLiteral("testSessionView"));
    std::optional<QUuid> sessionId;
    // Without this key the ID stays none and create() gets no ID. A text that is not a UUID gives
    // a null QUuid instead, which still counts as given.
    if (start.value(QStringLiteral("session_id")).isString())
        sessionId = QUuid::fromString(start.value(QStringLiteral("session_id")).toString());
    m_ffi = model::FFI::create(instance, common::makeSessionShell(instance), sessionId);
    // This entry and the shared states below are taken back in closeTab(), under the same tag and
    // peer ID.
    instance.component<utils::InstanceRegistry>().put(tag(m_peerId), m_ffi);
    shared_state::initSharedStates(instance, m_peerId);
    shared_state::ConnectionTypeState::init(instance, m_peerId);
    m_ffi->imageModel->addCallbackOnFirstImage([this](const QString&) { ++m_firstImages; });
    const bool isCamera = start.value(QStringLiteral("type")).toInt() == 3;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // buildBody() runs while these arguments are evaluated and sets m_image, so the image exists
    // before the repaint callbacks below are registered.
    m_focusScope = new widgets::RawKeyFocusScope(
        m_ffi, [this](bool focused) { m_focused = focused; }, buildBody(isCamera), this);
    layout->addWidget(m_focusScope);
    // The session object is shared and can outlive the view, so the callbacks hold a guarded
    // pointer and do nothing once the view is gone.
    QPointer<TestSessionView> self(this);
    const auto repaint = [self] {
        if (self) self->m_image->update();
    };
    m_subscriptions.push_back(m_ffi->imageModel->addListener(repaint));
    m_subscriptions.push_back(m_ffi->canvasModel->addListener(repaint));
    // The texture model learns of the new display first; only then are its controls walked again
    // and the image repainted. Changes that arrive after the tab began to close are ignored.
    m_currentDisplay = shared_state::CurrentDisplayState::find(instance, m_peerId).subscribe([self](int display) {
        if (!self || self->m_closed) return;
        self->m_ffi->textureModel->updateCurrentDisplay(display);
        self->watchTextures();
        self->m_image->update();
    });
    utils::spawn(startSession(m_ffi, m_peerId, startOptions(start)), "test session view start");
    watchTextures();
}

// After closeTab() the input has already been released, so nothing is left to do. Otherwise the
// first-image callbacks go first, because the constructor's one captures this view and the session
// object may live on. The input model is touched only while the instance is alive.
TestSessionView::~TestSessionView() {
    if (m_closed) return;
    m_ffi->imageModel->callbacksOnFirstImage.clear();
    if (!m_ffi->instanceAlive()) return;
    m_ffi->inputModel->enterOrLeave(false);
    m_ffi->inputModel->releaseHeld();
}

// Nests the image in a pointer region and that in a touch region, and returns the outermost. The
// camera flag selects the pointer region and is passed on to the touch region.
QWidget* TestSessionView::buildBody(bool isCamera) {
    m_image = new SessionImage(*this);
    widgets::PointerRegionHandlers handlers{
        .onEnter = [this](const platform::input::PointerEventData& event) { enterView(event); },
        .onExit = [this](const platform::input::PointerEventData& event) { leaveView(event); },
        .onPointerDown = [this](const platform::input::PointerEventData&) { requestFocus(); },
    };
    QWidget* pointerRegion = nullptr;
    if (isCamera)
        pointerRegion = new widgets::CameraRawPointerMouseRegion(m_ffi, m_image, std::move(handlers));
    else
        pointerRegion = new widgets::RawPointerMouseRegion(m_ffi, m_image, std::move(handlers));
    return new widgets::RawTouchGestureDetectorRegion(m_ffi, pointerRegion, isCamera);
}

void TestSessionView::requestFocus() {
    if (!m_focusScope->hasFocus()) m_focusScope->setFocus(Qt::MouseFocusReason);
}

void TestSessionView::enterView(const platform::input::PointerEventData&) {
    m_pointerInside = true;
    // Entering takes the keyboard focus without a press, before the session hears that the pointer
    // is inside.
    requestFocus();
    m_ffi->inputModel->enterOrLeave(true);
}

void TestSessionView::leaveView(const platform::input::PointerEventData& event) {
    // The edge move needs the exit position and comes before the session is told that the pointer
    // has left. It is tried only when the session has keyboard permission by ffiModel.
    if (m_ffi->ffiModel->keyboard()) m_ffi->inputModel->tryMoveEdgeOnExit(event.position);
    m_pointerInside = false;
    m_ffi->inputModel->enterOrLeave(false);
}

QString TestSessionView::tag(const QString& peerId) { return QStringLiteral("ffi_") + peerId; }

// Follows the texture of each display control, both the one it has now and those it gets later.
// The old subscriptions are dropped first, so repeated calls do not stack up observers.
void TestSessionView::watchTextures() {
    QPointer<TestSessionView> self(this);
    m_textureSubscriptions.clear();
    for (auto& [display, control] : m_ffi->textureModel->controls) {
        const auto attach = [self](int64_t id) {
            // A negative ID stands for no texture and is passed over. An ID of 0 or more that is
            // not in the registry gets no frame listener, but the image is still repainted.
            if (!self || id < 0) return;
            if (auto* texture = native_model::FrameSinkRegistry::process().find(id))
                texture->setFrameListener([self] {
                    if (self) self->m_image->update();
                });
            self->m_image->update();
        };
        attach(control->textureID.value());
        m_textureSubscriptions.push_back(control->textureID.subscribe(attach));
    }
}

// Selects the source of what is painted: the image model's picture, or the current frame of a
// texture. A current display of -1 takes the texture path even without texture rendering, and is
// clamped to 0, so the texture of display 0 is shown; display 2 uses control 2. A missing control,
// sink or image gives a null image.
QImage TestSessionView::picture() const {
    const bool textures = m_ffi->imageModel->useTextureRender || m_ffi->ffiModel->pi->currentDisplay == -1;
    if (!textures) return m_ffi->imageModel->image().value_or(QImage());
    const int display = std::max(0, m_ffi->ffiModel->pi->currentDisplay);
    auto control = m_ffi->textureModel->controls.find(display);
    if (control == m_ffi->textureModel->controls.end()) return QImage();
    auto* texture = native_model::FrameSinkRegistry::process().find(control->second->textureID.value());
    return texture ? texture->currentFrame() : QImage();
}

void TestSessionView::paintPicture(QPainter& painter, const QRect& area) const {
    painter.fillRect(area, Qt::black);
    const QImage image = picture();
    if (image.isNull()) return;
    const model::CanvasModel& canvas = *m_ffi->canvasModel;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // With an offset of (10, 20) and a scale of 0.5, a picture of 1920 x 1080 covers 960 x 540
    // starting at (10, 20).
    painter.drawImage(QRectF(canvas.x, canvas.y, image.width() * canvas.scale, image.height() * canvas.scale), image);
}

QString TestSessionView::cachedSessionData(bool close) {
    const QString data = m_ffi->ffiModel->cachedPeerData.toString();
    if (close) {
        QPointer<TestSessionView> self(this);
        // The close is queued, so the caller has its data before the tab starts to close. The
        // guard covers a view deleted before the event loop gets to the call.
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self) utils::spawn(self->closeTab(false), "close moved tab");
            },
            Qt::QueuedConnection);
    }
    return data;
}

QCoro::Task<> TestSessionView::closeTab(bool closeSession) {
    if (m_closed) co_return;
    // Set before the first await, so a second call returns at once, display changes are ignored
    // and the destructor does not release the input again.
    m_closed = true;
    m_ffi->inputModel->enterOrLeave(false);
    m_ffi->inputModel->releaseHeld();
    // The view may be deleted during an await, so all that is needed afterwards is copied into
    // locals. The instance is a bare pointer, which is why instanceAlive() is asked after each
    // await before it is used.
    QPointer<TestSessionView> self(this);
    std::shared_ptr<model::FFI> ffi = m_ffi;
    UiInstance* instance = &m_instance;
    const QString peerId = m_peerId;
    // The textures go while the session closes; the tab is closed once both are done, so that no
    // pause of the textures' disposal outlives the window.
    QCoro::Task<> disposing = ffi->textureModel->onRemotePageDispose(closeSession);
    co_await ffi->close(closeSession);
    if (!ffi->instanceAlive()) co_return;
    co_await disposing;
    if (!ffi->instanceAlive()) co_return;
    shared_state::removeSharedStates(*instance, peerId);
    shared_state::ConnectionTypeState::remove(*instance, peerId);
    instance->component<utils::InstanceRegistry>().remove(tag(peerId));
    // Deletion waits for the event loop; if the view went during the awaits, the pointer is null
    // and only the registrations are removed.
    if (self) self->deleteLater();
}

std::optional<QRgb> TestSessionView::paintedAt(const QImage& painted, QPoint picturePoint) const {
    const model::CanvasModel& canvas = *m_ffi->canvasModel;
    // The canvas works in widget coordinates while a grab holds device pixels. At a pixel ratio of
    // 2, a canvas point of (60, 40) is read at (120, 80).
    const QPoint at =
        (QPointF(canvasPoint(canvas.x, canvas.y, canvas.scale, picturePoint)) * painted.devicePixelRatio()).toPoint();
    if (!painted.rect().contains(at)) return std::nullopt;
    return painted.pixel(at);
}

// Reads the counter from the middle of each cell, the leftmost being the highest bit. In picture
// pixels the first sample is at x = 8 + 0 * 4 + 2 = 10 and the last at x = 8 + 31 * 4 + 2 = 134,
// both at y = 2. If only the last two cells are white, the result is 3. One cell outside the
// painted image makes the whole result none, as a partial counter would be wrong.
std::optional<uint32_t> TestSessionView::paintedFrame(const QImage& painted) const {
    uint32_t counter = 0;
    for (int bit = 0; bit < kCounterBits; ++bit) {
        const int middle = kCounterCell / 2;
        const auto cell = paintedAt(painted, QPoint(kCounterLeft + bit * kCounterCell + middle, middle));
        if (!cell) return std::nullopt;
        // Grey 128 and above counts as white, which leaves room for the blending of smooth
        // scaling.
        counter = counter << 1 | uint32_t(qGray(*cell) >= 128);
    }
    return counter;
}

QJsonObject TestSessionView::state() {
    const QImage image = picture();
    QJsonArray tags;
    for (const QString& t : common::sessionDialogs(*m_ffi).tags()) tags.append(t);
    QJsonObject state{{"peer", m_peerId},
                      {"sessionId", m_ffi->sessionId.toString(QUuid::WithoutBraces)},
                      {"images", m_ffi->imageModel->notifications()},
                      {"firstImages", m_firstImages},
                      {"useTextureRender", m_ffi->imageModel->useTextureRender},
                      {"currentDisplay", m_ffi->ffiModel->pi->currentDisplay},
                      {"displays", static_cast<int>(m_ffi->ffiModel->pi->displays.value().size())},
                      {"waitForFirstImage", m_ffi->ffiModel->waitForFirstImage.value()},
                      {"closed", m_ffi->closed},
                      {"canvas", QJsonObject{{"x", m_ffi->canvasModel->x},
                                             {"y", m_ffi->canvasModel->y},
                                             {"scale", m_ffi->canvasModel->scale},
                                             {"style", m_ffi->canvasModel->viewStyle.style}}},
                      {"dialogs", tags},
                      {"pointerInside", m_pointerInside},
                      {"keyboardFocus", m_focused}};
    // Size, centre colour and frame are left out while there is no picture, so a test can wait for
    // the keys to appear. The last two are also left out when the canvas puts their pixels outside
    // the view.
    if (!image.isNull()) {
        state.insert("width", image.width());
        state.insert("height", image.height());
        // What the view painted, where the canvas shows the picture's centre and its counter.
        const QImage painted = m_image->grab().toImage();
        if (auto centre = paintedAt(painted, QPoint(image.width() / 2, image.height() / 2)))
            state.insert("centre", colourText(*centre));
        // A double holds every 32-bit counter exactly, including those above 2147483647 that an
        // int could not.
        if (auto frame = paintedFrame(painted)) state.insert("frame", static_cast<double>(*frame));
    }
    return state;
}

}  // namespace quillmar::testing
