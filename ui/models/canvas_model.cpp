/*
 * Keeps the placement of a remote image in its view. updateViewStyle reads the style from the
 * core, measures the view area, derives the scale and centres the image; scrolling and pointer
 * movement then shift what is visible. The model holds its session weakly: a coroutine drops its
 * strong reference before it waits and checks that the session still lives before it touches
 * members again. The free functions at the end store the view when a session closes and set the
 * cursor's origin when one begins.
 */
#include "ui/models/canvas_model.h"

#include <QHashFunctions>

#include <cmath>
#include <stdexcept>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shared_state.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/cursor_model.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/input_model.h"
#include "ui/models/session_shell.h"
#include "ui/models/state_model.h"
#include "ui/utils/number_text.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::model {

namespace {

constexpr const char* kTarget = "ui::models";

// Rounds to the nearest hundredth, so 719.996 and 720.0 both give 72000 and layout noise of that
// size does not count as a change.
int64_t hundredths(double value) { return static_cast<int64_t>(std::llround(value * 100)); }

// An integer truncated toward zero; throws for a value that has none.
int64_t truncated(double value) {
    // The bound lies just under the largest int64_t, about 9.22e18; a cast beyond that range is
    // undefined. The first test also turns away infinities and NaN.
    if (!std::isfinite(value) || std::abs(value) > 9.0e18) throw std::runtime_error("not a finite number");
    return static_cast<int64_t>(value);
}

}  // namespace

QString scrollStyleText(ScrollStyle style) {
    return style == ScrollStyle::scrollbar ? QStringLiteral("ScrollStyle.scrollbar")
                                           : QStringLiteral("ScrollStyle.scrollauto");
}

double ViewStyle::scale() const {
    if (style != QLatin1String("adaptive")) return 1.0;
    // A size of 0 would divide by zero or shrink the image to nothing, so such a view keeps scale
    // 1.0.
    if (width == 0 || height == 0 || displayWidth == 0 || displayHeight == 0) return 1.0;
    // A view of 1000 x 600 and a display of 2000 x 1000 give 0.6 by height and 0.5 by width; 0.5
    // is the one at which both sides fit.
    return std::min(height / displayHeight, width / displayWidth);
}

bool ViewStyle::operator==(const ViewStyle& other) const {
    return style == other.style && hundredths(width) == hundredths(other.width) &&
           hundredths(height) == hundredths(other.height) && displayWidth == other.displayWidth &&
           displayHeight == other.displayHeight;
}

size_t ViewStyle::hash() const {
    // Hashes the same rounded values that the comparison uses, so that equal styles have equal
    // hashes. A change to one must be made in the other.
    return qHashMulti(0, style, hundredths(width), hundredths(height), displayWidth, displayHeight);
}

CanvasModel::CanvasModel(std::weak_ptr<FFI> parent) : m_parent(std::move(parent)) {
    // The parent must be alive during construction, since its session id is read without a check.
    // The two functions below capture it weakly, so they do not keep it alive.
    sessionId = m_parent.lock()->sessionId;
    windowSize = [parent = m_parent] {
        auto ffi = Alive(parent).lock();
        return ffi ? ffi->shell().windowSize() : QSizeF();
    };
    windowDevicePixelRatio = [parent = m_parent] {
        auto ffi = Alive(parent).lock();
        return ffi ? ffi->shell().devicePixelRatio() : 1.0;
    };
}

double CanvasModel::windowBorderWidth() const {
    auto ffi = Alive(m_parent).lock();
    return ffi ? ffi->shell().stateGlobal().windowBorderWidth.value() : 0.0;
}

double CanvasModel::tabBarHeight() const {
    auto ffi = Alive(m_parent).lock();
    return ffi ? ffi->shell().stateGlobal().tabBarHeight() : 0.0;
}

int CanvasModel::getDisplayWidth() const {
    auto ffi = m_parent.lock();
    // Until the displays are known, width and height fall back to 1080 and 720, the same values
    // ViewStyle starts with.
    if (!ffi || !ffi->ffiModel->rect) return 1080;
    return static_cast<int>(ffi->ffiModel->rect->width());
}

int CanvasModel::getDisplayHeight() const {
    auto ffi = m_parent.lock();
    if (!ffi || !ffi->ffiModel->rect) return 720;
    return static_cast<int>(ffi->ffiModel->rect->height());
}

QSizeF CanvasModel::getSize() const {
    const QSizeF window = windowSize();
    // A window smaller than its own borders and tab bar gives 0, not a negative size.
    return QSizeF(std::max(0.0, window.width() - leftToEdge() - rightToEdge()),
                  std::max(0.0, window.height() - topToEdge() - bottomToEdge()));
}

QSizeF CanvasModel::updateSize() {
    size = getSize();
    return size;
}

bool CanvasModel::cursorEmbedded() const {
    auto ffi = m_parent.lock();
    return ffi && ffi->ffiModel->pi->cursorEmbedded();
}

double CanvasModel::getAdjustY() const {
    auto ffi = m_parent.lock();
    if (!ffi) return 0;
    const CursorModel& cursor = *ffi->cursorModel;
    const double bottom = cursor.blockedRectShown && cursor.blockedRect ? cursor.blockedRect->bottom() : 0;
    // The window has no top system padding on the desktop.
    return std::max(0.0, bottom);
}

QCoro::Task<> CanvasModel::updateViewStyle(bool refreshMousePos) {
    Alive alive(m_parent);
    auto ffi = alive.lock();
    if (!ffi) co_return;
    auto reading = ffi->bridge().sessionGetViewStyle(sessionId);
    ffi.reset();
    const std::optional<QString> style = co_await reading;
    if (!alive || !style) co_return;
    updateSize();
    const ViewStyle next{*style, size.width(), size.height(), getDisplayWidth(), getDisplayHeight()};
    // Nothing is recomputed or notified for an unchanged style, and the scroll state stays too.
    // The percentages are reset only when the style's name changes, not on a mere resize.
    if (next == viewStyle) co_return;
    if (next.style != viewStyle.style) resetScrollPercent();
    viewStyle = next;
    scale = next.scale();
    devicePixelRatio = windowDevicePixelRatio();
    // scale() gives 1.0 for "original"; dividing by the pixel ratio maps one remote pixel to one
    // device pixel. At a ratio of 2 the scale is 0.5.
    if (next.style == QLatin1String("original")) scale = 1.0 / devicePixelRatio;
    resetCanvasOffset();
    // The offset must be computed first, as it carries the overflow: a scaled width of 2000 in a
    // view of 1000 gives x = -500.
    imageOverflow.set(x < 0 || y < 0);
    notifyListeners();
    // The image moved under the pointer: the peer's mouse follows it.
    if (refreshMousePos)
        if (auto session = alive.lock()) session->inputModel->refreshMousePos();
    co_await tryUpdateScrollStyle(0, style);
}

QCoro::Task<> CanvasModel::updateScrollStyle() {
    Alive alive(m_parent);
    auto ffi = alive.lock();
    if (!ffi) co_return;
    auto reading = ffi->bridge().sessionGetScrollStyle(sessionId);
    ffi.reset();
    const std::optional<QString> style = co_await reading;
    if (!alive) co_return;
    // A missing answer also ends in scrollauto, as does a text other than "scrollbar".
    if (style == QStringLiteral("scrollbar")) {
        scrollStyle = ScrollStyle::scrollbar;
        resetScrollPercent();
    } else {
        scrollStyle = ScrollStyle::scrollauto;
    }
    notifyListeners();
}

QCoro::Task<> CanvasModel::tryUpdateScrollStyle(int delayMs, std::optional<QString> style) {
    if (scrollStyle != ScrollStyle::scrollbar) co_return;
    Alive alive(m_parent);
    if (!style) {
        auto ffi = alive.lock();
        if (!ffi) co_return;
        auto reading = ffi->bridge().sessionGetViewStyle(sessionId);
        ffi.reset();
        style = co_await reading;
        if (!alive) co_return;
    }
    // Percentages are re-read only for the "original" style. They stand at zero during the delay
    // and are then taken from whatever the view has put into the controllers by that time.
    if (style != QStringLiteral("original")) co_return;
    resetScrollPercent();
    co_await utils::delay(delayMs);
    if (!alive) co_return;
    updateScrollPercent();
}

void CanvasModel::updateScrollPercent() {
    const auto fraction = [](const ScrollController& c) {
        // With 300 before, 500 inside and 200 after, the fraction is 0.3. It is a share of the
        // whole length, so it stays below 1 even at the far end: 500 before and 500 inside give
        // 0.5.
        const double whole = c.extentBefore + c.extentInside + c.extentAfter;
        return c.attached && whole > 0 ? c.extentBefore / whole : 0.0;
    };
    scrollX = fraction(horizontal);
    scrollY = fraction(vertical);
}

void CanvasModel::setScrollPercent(double fractionX, double fractionY) {
    scrollX = fractionX;
    scrollY = fractionY;
}

void CanvasModel::resetCanvasOffset() {
    // Centres the image with the current size and scale, so both must be up to date. A view of
    // 1000 and a display of 2000 at scale 0.25 leave 250 on each side.
    x = (size.width() - getDisplayWidth() * scale) / 2;
    y = (size.height() - getDisplayHeight() * scale) / 2;
}

void CanvasModel::resetOffset() {
    // The view area as it is now: without a view style from the core it was never measured, and
    // an area of 0 x 0 would put the image's centre at the view's corner.
    updateSize();
    resetCanvasOffset();
    notifyListeners();
}

void CanvasModel::update(double newX, double newY, double newScale) {
    x = newX;
    y = newY;
    scale = newScale;
    notifyListeners();
}

void CanvasModel::moveDesktopMouse(double px, double py) {
    if (size.width() == 0 || size.height() == 0) return;
    const int displayWidth = getDisplayWidth();
    const int displayHeight = getDisplayHeight();
    try {
        const double dw = displayWidth * scale;
        const double dh = displayHeight * scale;
        int64_t dx = 0;
        int64_t dy = 0;
        // Pans so that the pointer's share of the view equals its share of the image. With dw =
        // 2000, a view of 1000 and px = 250, the target offset is 250 - 500 = -250; from x = -500
        // that is a move of 250. An axis on which the image fits is not moved.
        if (dw > size.width()) dx = truncated(px - dw * (px / size.width()) - x);
        if (dh > size.height()) dy = truncated(py - dh * (py / size.height()) - y);
        x += static_cast<double>(dx);
        y += static_cast<double>(dy);
        // Moves are whole pixels, so a remainder below one pixel changes nothing and wakes no
        // listener.
        if (dx != 0 || dy != 0) notifyListeners();
        auto ffi = m_parent.lock();
        if (ffi && ffi->ffiModel->keyboard()) {
            try {
                shared_state::RemoteCursorMovedState::find(ffi->instance(), id).set(false);
            } catch (const utils::InstanceNotFound&) {
            }
        }
    } catch (const std::exception& e) {
        VORN_DEBUG(kTarget, "(x,y) ({},{}), (_x,_y) ({},{}), _scale {}, display size ({},{}), size {}x{}, , {}",
                   utils::decimalText(px), utils::decimalText(py), utils::decimalText(x), utils::decimalText(y),
                   utils::decimalText(scale), displayWidth, displayHeight, utils::decimalText(size.width()),
                   utils::decimalText(size.height()), e.what());
    }
}

// Going back to the default view style, whose name is empty, makes the next named style from the
// core count as a change, so the geometry is computed again. The measured size and scroll state
// are kept.
void CanvasModel::clear() {
    x = 0;
    y = 0;
    scale = 1.0;
    viewStyle = ViewStyle::defaultViewStyle();
}

QString canvasConfigText(int currentDisplay, double xCursor, double yCursor, double xCanvas, double yCanvas,
                         double scale) {
    const auto number = [](double v) { return QString::fromStdString(utils::decimalText(v)); };
    // The first arg call replaces its five markers in a single pass and leaves %6 for the integer.
    return QStringLiteral(
               "{\"xCursor\":%1,\"yCursor\":%2,\"xCanvas\":%3,\"yCanvas\":%4,\"scale\":%5,\"currentDisplay\":%6}")
        .arg(number(xCursor), number(yCursor), number(xCanvas), number(yCanvas), number(scale))
        .arg(currentDisplay);
}

QCoro::Task<> setCanvasConfig(std::weak_ptr<FFI> ffi, int currentDisplay, double xCursor, double yCursor,
                              double xCanvas, double yCanvas, double scale) {
    auto session = Alive(std::move(ffi)).lock();
    if (!session) co_return;
    auto stored = session->bridge().sessionSetUiOption(
        session->sessionId, QStringLiteral("canvas"),
        canvasConfigText(currentDisplay, xCursor, yCursor, xCanvas, yCanvas, scale));
    // The request has been started by now, so the wait need not keep the session alive.
    session.reset();
    co_await stored;
}

QCoro::Task<> initializeCursorAndCanvas(std::weak_ptr<FFI> ffi) {
    auto session = Alive(std::move(ffi)).lock();
    if (!session) co_return;
    const std::optional<QRectF>& rect = session->ffiModel->rect;
    // Without a display rect the origin is 0, 0.
    session->cursorModel->updateDisplayOrigin(rect ? rect->left() : 0, rect ? rect->top() : 0);
}

}  // namespace quillmar::model
