/*
 * Decides whether the session window can be shaped around the remote display, and does it. The
 * free functions do the geometry on plain values, while ScreenAdjustor gathers their input from
 * the session, the canvas and the window services. updateScreen() stores the main window's screen
 * in m_screen; isWindowCanBeAdjusted() only reads it, so an update has to finish first, whereas
 * doAdjustWindow() does its own. The coroutines test a weak m_lifetime after waiting, as the
 * adjustor may be gone by then.
 */
#include "ui/desktop/widgets/toolbar_menus/screen_adjustor.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "ui/common/shared_state.h"
#include "ui/common/shell_window.h"
#include "ui/common/widgets/toolbar_support.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/canvas_model.h"
#include "ui/models/ffi.h"
#include "ui/models/session_shell.h"
#include "ui/models/state_model.h"
#include "ui/utils/multi_window_manager.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::remote_toolbar {

namespace {

// The values are edges, not sizes: l = 1920 and r = 3840 make a width of 1920. A missing or
// non-numeric edge reads as 0.
QRectF rectOf(const QJsonObject& object) {
    const double l = object.value(QStringLiteral("l")).toDouble();
    const double t = object.value(QStringLiteral("t")).toDouble();
    const double r = object.value(QStringLiteral("r")).toDouble();
    const double b = object.value(QStringLiteral("b")).toDouble();
    return QRectF(QPointF(l, t), QPointF(r, b));
}

}  // namespace

// The reply may be an object or a string holding one as JSON. Text that does not parse ends as an
// empty object and so gives none, while a missing scale factor becomes 1.0.
std::optional<ScreenInfo> parseScreenInfo(const std::optional<QJsonValue>& reply) {
    if (!reply || reply->isNull() || reply->isUndefined()) return std::nullopt;
    QJsonObject object;
    if (reply->isString()) {
        if (reply->toString().isEmpty()) return std::nullopt;
        object = QJsonDocument::fromJson(reply->toString().toUtf8()).object();
    } else {
        object = reply->toObject();
    }
    if (object.isEmpty()) return std::nullopt;
    return ScreenInfo{.frame = rectOf(object.value(QStringLiteral("frame")).toObject()),
                      .visibleFrame = rectOf(object.value(QStringLiteral("visibleFrame")).toObject()),
                      .scaleFactor = object.value(QStringLiteral("scaleFactor")).toDouble(1.0)};
}

// With edges of 0 and scale 1, a display of 1280 by 720 fits an area of 1920 by 1040, but one 1920
// wide does not, since equal sizes count as too large.
bool fitsOnScreen(const ScreenInfo& screen, bool fullscreen, const CanvasFit& fit) {
    const QRectF& area = fullscreen ? screen.frame : screen.visibleFrame;
    // The display as the canvas draws it, in the screen's logical units.
    return area.width() > fit.left + fit.displayWidth * fit.scale + fit.right &&
           area.height() > fit.top + fit.displayHeight * fit.scale + fit.bottom;
}

// Example at scale 1 with edges of 0: a 1000 by 800 frame at (100, 100) with a 980 by 760 view has
// an excess of 20 and 40. A 1280 by 720 display then needs 1300 by 760. Centring gives left -50
// and top 120, and a screen starting at (0, 0) pulls left to 0.
QRectF adjustedFrame(const ScreenInfo& screen, bool fullscreen, const QRectF& frame, const QSizeF& viewSize,
                     const CanvasFit& fit) {
    const double s = screen.scaleFactor;
    // What the frame has beyond its content, such as borders and title bar, is carried over
    // unchanged to the new size.
    const double excessW = frame.width() - viewSize.width() * s;
    const double excessH = frame.height() - viewSize.height() * s;
    const double width = (fit.displayWidth * fit.scale + fit.left + fit.right) * s + excessW;
    const double height = (fit.displayHeight * fit.scale + fit.top + fit.bottom) * s + excessH;
    double left = frame.left() + (frame.width() - width) / 2;
    double top = frame.top() + (frame.height() - height) / 2;
    const QRectF& bound = fullscreen ? screen.frame : screen.visibleFrame;
    // The right and bottom corrections come last, so they win if the frame is larger than the
    // area.
    if (left < bound.left()) left = bound.left();
    if (top < bound.top()) top = bound.top();
    if (left + width > bound.right()) left = bound.right() - width;
    if (top + height > bound.bottom()) top = bound.bottom() - height;
    return QRectF(left, top, width, height);
}

ScreenAdjustor::ScreenAdjustor(const std::shared_ptr<model::FFI>& ffi, std::function<void()> exitFullscreen)
    : m_ffi(ffi), m_exitFullscreen(std::move(exitFullscreen)) {}

QCoro::Task<> ScreenAdjustor::updateScreen() {
    std::weak_ptr<int> guard = m_lifetime;
    auto ffi = m_ffi.lock();
    if (!ffi) co_return;
    utils::QuillmarMultiWindowManager& manager = common::ShellWindow::of(ffi->instance()).windowManager();
    InstanceGuard window(ffi->instance());
    // Released before the wait so that a pending call does not keep the session alive; `window`
    // tells afterwards whether the instance still exists.
    ffi.reset();
    const utils::MultiWindowCallResult result =
        co_await manager.call(utils::WindowType::Main, QStringLiteral("get_window_info"), QJsonValue(QString()));
    if (guard.expired() || !window) co_return;
    // An unusable reply replaces the earlier screen with none, and the window then counts as not
    // adjustable.
    m_screen = parseScreenInfo(result.reply);
}

bool ScreenAdjustor::isFullscreen() const {
    auto ffi = m_ffi.lock();
    return ffi && common::ShellWindow::of(ffi->instance()).stateGlobal().fullscreen.value();
}

CanvasFit ScreenAdjustor::canvasFit(model::FFI& ffi) const {
    const model::CanvasModel& canvas = *ffi.canvasModel;
    return CanvasFit{.displayWidth = static_cast<double>(canvas.getDisplayWidth()),
                     .displayHeight = static_cast<double>(canvas.getDisplayHeight()),
                     .left = canvas.leftToEdge(),
                     .right = canvas.rightToEdge(),
                     .top = canvas.topToEdge(),
                     .bottom = canvas.bottomToEdge(),
                     .scale = canvas.scale};
}

// True only for the "original" view style, a remote count of exactly one, a known screen and a
// display that fits on it. A lost session or adjustor gives false.
QCoro::Task<bool> ScreenAdjustor::isWindowCanBeAdjusted() {
    std::weak_ptr<int> guard = m_lifetime;
    auto ffi = m_ffi.lock();
    if (!ffi) co_return false;
    auto viewStyle = ffi->bridge().sessionGetViewStyle(ffi->sessionId);
    std::weak_ptr<model::FFI> weak = ffi;
    ffi.reset();
    // A missing style becomes an empty string, which fails the comparison below.
    const QString style = (co_await viewStyle).value_or(QString());
    ffi = model::Alive(weak).lock();
    if (guard.expired() || !ffi || style != QLatin1String("original")) co_return false;
    if (shared_state::RemoteCountState::find(ffi->instance()).value() != 1) co_return false;
    if (!m_screen) co_return false;
    co_return fitsOnScreen(*m_screen, isFullscreen(), canvasFit(*ffi));
}

// Returns an entry at once, while the coroutine finds out whether it has anything to show.
Entry ScreenAdjustor::adjustWindow() {
    auto ffi = m_ffi.lock();
    if (!ffi) return Divider();
    // The screen is read again at every build of the menu, before the entry is decided on.
    auto reads = [](ScreenAdjustor* self, std::weak_ptr<int> guard) -> QCoro::Task<std::vector<toolbar::TTextMenu>> {
        // Has to come before the check, which relies on m_screen.
        co_await self->updateScreen();
        if (guard.expired()) co_return {};
        const bool can = co_await self->isWindowCanBeAdjusted();
        if (guard.expired() || !can) co_return {};
        auto session = self->m_ffi.lock();
        if (!session) co_return {};
        // The divider travels in the same list as the button, so the two appear together or not at
        // all.
        co_return std::vector<toolbar::TTextMenu>{{.child = session->shell().translate(QStringLiteral("Adjust Window")),
                                                   .onPressed =
                                                       [self, guard] {
                                                           if (!guard.expired())
                                                               utils::spawn(self->doAdjustWindow(), "adjust window");
                                                       }},
                                                  {.divider = true}};
    };
    auto section = toolbar::detail::sectionOf<toolbar::TTextMenu>({}, reads(this, m_lifetime), "adjust window");
    std::weak_ptr<model::FFI> weak = ffi;
    return sectionEntry<toolbar::TTextMenu>(*ffi, section, [weak](const std::vector<toolbar::TTextMenu>& records) {
        auto session = weak.lock();
        return session ? entriesOf(*session, records) : Entries{};
    });
}

QCoro::Task<> ScreenAdjustor::doAdjustWindow() {
    std::weak_ptr<int> guard = m_lifetime;
    // The screen is read again because the window may have moved to another one since the menu was
    // built.
    co_await updateScreen();
    if (guard.expired() || !m_screen) co_return;
    // Runs before the canvas and the window frame are read. The callback may be empty.
    if (m_exitFullscreen) m_exitFullscreen();
    auto ffi = model::Alive(m_ffi).lock();
    if (!ffi) co_return;
    common::ShellWindow& shell = common::ShellWindow::of(ffi->instance());
    const int windowId = shell.stateGlobal().windowId;
    auto frames = shell.frames();
    // The view size and the fit are copied out here, since the session is released during the wait
    // for the frame.
    const QSizeF viewSize = ffi->canvasModel->windowSize();
    const CanvasFit fit = canvasFit(*ffi);
    std::weak_ptr<model::FFI> weak = ffi;
    ffi.reset();
    const std::optional<QRectF> frame = co_await frames->windowFrame(windowId);
    ffi = model::Alive(weak).lock();
    // m_screen is tested again because another updateScreen() may have cleared it during the wait.
    if (guard.expired() || !ffi || !frame || !m_screen) co_return;
    // The window services' frames are logical: the arithmetic runs in device pixels.
    const double s = m_screen->scaleFactor > 0 ? m_screen->scaleFactor : 1.0;
    const auto scaled = [](const QRectF& r, double by) {
        return QRectF(r.x() * by, r.y() * by, r.width() * by, r.height() * by);
    };
    // adjustedFrame() expects device pixels, unlike fitsOnScreen(), which takes the screen as
    // stored. At a factor of 2, a logical width of 960 becomes 1920.
    const ScreenInfo device{
        .frame = scaled(m_screen->frame, s), .visibleFrame = scaled(m_screen->visibleFrame, s), .scaleFactor = s};
    const QRectF adjusted = adjustedFrame(device, isFullscreen(), scaled(*frame, s), viewSize, fit);
    // Converts back to logical units. The fallback to 1.0 above keeps a zero factor out of this
    // division.
    frames->windowSetFrame(windowId, scaled(adjusted, 1.0 / s));
    common::ShellWindow::of(ffi->instance()).stateGlobal().setMaximized(false);
}

}  // namespace quillmar::remote_toolbar
