/*
 * Keeps the peer's cursor images and position for one session, and converts view coordinates into
 * coordinates of the peer's desktop. An image message is parsed, checked and stored under its
 * cursor ID in two maps, one of scalable CursorData and one of plain images with their hotspots;
 * the member id then picks the current entry from both. Local moves and pans go through the canvas
 * offset, the canvas scale and the display origin before they reach the input model. The session
 * is held weakly, so a coroutine that still needs the model after a wait first tests that the
 * session lives.
 */
#include "ui/models/cursor_model.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>

#include <cmath>
#include <limits>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shared_state.h"
#include "ui/models/canvas_model.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/input_model.h"
#include "ui/models/native_model/cursor_registry.h"
#include "ui/utils/image.h"
#include "ui/utils/spawn.h"
#include "ui/utils/timer.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::model {

namespace {

constexpr const char* kTarget = "ui::models";
constexpr int kMinScaledSize = 12;
// Position messages count as the peer's own user moving the mouse only from this long after the
// first one.
constexpr int64_t kPeerMouseGraceMs = 2000;
// How long after such a movement isPeerControlProtected stays true.
constexpr int64_t kPeerControlMs = 1000;

int64_t nowMs() { return utils::Timers::process().nowMs(); }

// An empty result means that the image could not be saved; updateCache relies on this to reject a
// cursor.
QByteArray encodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return {};
    return bytes;
}

// The event carries its numbers as JSON strings. A missing key or a real JSON number reads as an
// empty string, which does not parse, so both give nullopt.
std::optional<double> parseDouble(const QJsonObject& evt, const char* key) {
    bool ok = false;
    const double value = evt.value(QLatin1String(key)).toString().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

std::optional<int> parseInt(const QJsonObject& evt, const char* key) {
    bool ok = false;
    const int value = evt.value(QLatin1String(key)).toString().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The pixels of "colors": a JSON list of integers, each one byte (its low 8 bits). A number
// beyond 64 bits has no low bits to take: the list is malformed.
std::optional<QByteArray> parseColors(const QString& text) {
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isArray()) return std::nullopt;
    const QJsonArray list = document.array();
    QByteArray bytes;
    bytes.reserve(list.size());
    for (const QJsonValue& value : list) {
        const double number = value.toDouble();
        // The upper bound is strict because 2^63 itself does not fit int64_t, and converting an
        // out-of-range double is undefined. The test must therefore stay ahead of the cast below,
        // which drops fractions and wraps: 300 becomes 44, and -1 becomes 255.
        if (!value.isDouble() || !(number >= -0x1p63 && number < 0x1p63)) return std::nullopt;
        bytes.append(static_cast<char>(static_cast<int64_t>(number) & 0xFF));
    }
    return bytes;
}

// All four edges count as inside, so a pointer on the last row or column of a display is still
// accepted.
bool inside(QPointF p, const QRectF& r) {
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}

}  // namespace

int64_t doubleToInt(double value) { return static_cast<int64_t>(std::llround(value * 1e7)); }

// A scale other than 1 is raised when it would make the cursor narrower than 12 pixels, and the
// larger ratio is taken so that neither side ends below that size. A 24 x 48 cursor at 0.25 would
// be 6 wide; max(12/24, 12/48) = 0.5 makes it 12 x 24. The test for a positive width and height
// also keeps the divisions from dividing by zero.
void CursorData::checkUpdateScale(double wanted) {
    double s = wanted;
    if (s != 1.0 && width > 0 && height > 0 && static_cast<int64_t>(width * s) < kMinScaledSize)
        s = std::max(static_cast<double>(kMinScaledSize) / width, static_cast<double>(kMinScaledSize) / height);
    // Scales are compared as integers, so floating-point noise does not cause a new encoding. The
    // PNG is made from the full-size image, not from the previous PNG, so repeated zooming does
    // not add up losses.
    if (doubleToInt(scale) != doubleToInt(s)) {
        const int w = static_cast<int>(width * s);
        const int h = static_cast<int>(height * s);
        data = encodePng(image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    scale = s;
    scaledHotx = hotx * s;
    scaledHoty = hoty * s;
}

// The key uses the scale as adjusted, not as wanted: a 32 x 32 cursor asked for at 0.25 gets
// 0.375, so both sizes are 12 and appear as 120000000. Different wanted scales that end at the
// same minimum thus share one key.
QString CursorData::updateGetKey(double wanted) {
    checkUpdateScale(wanted);
    return QStringLiteral("%1_%2_%3_%4")
        .arg(peerId, id)
        .arg(doubleToInt(width * scale))
        .arg(doubleToInt(height * scale));
}

// The last peer movement starts 3,000,000 ms in the past, so a new model does not begin as
// protected by peer control.
CursorModel::CursorModel(std::weak_ptr<FFI> parent)
    : lastPeerMouse(nowMs() - 3000 * 1000), m_parent(std::move(parent)) {}

// The registrations of this model's cursors are released with it, so that a window that goes
// without closing its session never leaves another window's cursor with a stale count.
CursorModel::~CursorModel() { clearCache(); }

QCoro::Task<> CursorModel::updateCursorData(QJsonObject evt) {
    const QString cursorId = evt.value(QStringLiteral("id")).toString();
    const std::optional<double> hx = parseDouble(evt, "hotx");
    const std::optional<double> hy = parseDouble(evt, "hoty");
    const std::optional<int> width = parseInt(evt, "width");
    const std::optional<int> height = parseInt(evt, "height");
    const std::optional<QByteArray> colors = parseColors(evt.value(QStringLiteral("colors")).toString());
    // Negative sizes must be refused here, since the cast to unsigned in the next check would turn
    // them into huge values.
    if (!hx || !hy || !width || !height || !colors || *width < 0 || *height < 0) {
        VORN_DEBUG(kTarget, "cursor_data {} is malformed", cursorId.toStdString());
        co_return;
    }
    // Exactly width x height x 4 bytes (in 64 bits), nothing more read and nothing short.
    if (static_cast<uint64_t>(colors->size()) != static_cast<uint64_t>(*width) * static_cast<uint64_t>(*height) * 4u) {
        VORN_DEBUG(kTarget, "cursor_data {}: {} bytes for {} x {} pixels", cursorId.toStdString(), colors->size(),
                   *width, *height);
        co_return;
    }
    // The span only borrows the bytes of colors, which must stay unchanged until decoding is done.
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(colors->constData()),
                                         static_cast<size_t>(colors->size()));
    std::optional<QImage> decoded = image::decodeImageFromPixels(bytes, *width, *height, image::PixelFormat::rgba8888);
    if (!decoded) co_return;
    // An image that cannot be encoded enters neither map, and an older entry with the same ID
    // stays in use.
    if (updateCache(*colors, *decoded, cursorId, *hx, *hy, *width, *height))
        cachedImages.insert_or_assign(cursorId, CachedImage{*decoded, *hx, *hy});
    // Selects by the member id, not by the ID in this message, so data for another cursor is
    // stored without becoming the current one.
    updateCurData();
}

bool CursorModel::updateCache(const QByteArray& rgba, const QImage& decoded, const QString& cursorId, double hx,
                              double hy, int width, int height) {
    // This image is a view onto the caller's buffer with rows of width x 4 bytes. The copy stored
    // below owns its pixels and so outlives that buffer.
    QImage pixels(reinterpret_cast<const uchar*>(rgba.constData()), width, height, width * 4, QImage::Format_RGBA8888);
    const QByteArray png = encodePng(decoded);
    if (png.isEmpty()) return false;
    auto data = std::make_shared<CursorData>();
    data->peerId = peerId;
    data->id = cursorId;
    data->image = pixels.copy();
    // Scale 1 and the unscaled hotspots describe the PNG just made, so a first request at scale 1
    // encodes nothing again.
    data->scale = 1.0;
    data->data = png;
    data->hotx = hx;
    data->hoty = hy;
    data->scaledHotx = hx;
    data->scaledHoty = hy;
    data->width = width;
    data->height = height;
    cacheMap.insert_or_assign(cursorId, std::move(data));
    return true;
}

// Sets cache before looking for the plain image, so false can come back with cache already
// changed; updateCursorId logs which case it was. True means that the image was found, even when a
// listener threw.
bool CursorModel::updateCurData() {
    auto found = cacheMap.find(id);
    cache = found != cacheMap.end() ? found->second : nullptr;
    auto entry = cachedImages.find(id);
    if (entry == cachedImages.end()) return false;
    image = entry->second.image;
    hotx = entry->second.hotx;
    hoty = entry->second.hoty;
    try {
        notifyListeners();
    } catch (const std::exception& e) {
        VORN_WARN(kTarget, "WARNING: updateCursorId {}, the listeners were not notified: {}", id.toStdString(),
                  e.what());
    }
    return true;
}

void CursorModel::updateCursorId() {
    if (!updateCurData())
        VORN_WARN(kTarget, "WARNING: updateCursorId {}, cache is {}, the listeners were not notified", id.toStdString(),
                  cache ? "not null" : "null");
}

// During the grace period the position is still taken over, but control is not marked as lost. If
// the first message comes at 0 ms, one at 1999 ms changes only the position, while one at 2000 ms
// also clears gotMouseControl and starts the one-second protection. A coordinate that does not
// parse keeps its old value.
QCoro::Task<> CursorModel::updateCursorPosition(QJsonObject evt, QString peer) {
    if (!isConnIn2Secs()) {
        gotMouseControl = false;
        lastPeerMouse = nowMs();
    }
    if (const auto px = parseDouble(evt, "x")) x = *px;
    if (const auto py = parseDouble(evt, "y")) y = *py;
    if (auto ffi = m_parent.lock()) {
        try {
            shared_state::RemoteCursorMovedState::find(ffi->instance(), peer).set(true);
        } catch (const utils::InstanceNotFound&) {
        }
    }
    notifyListeners();
    co_return;
}

// Not a plain query: the first call starts the clock. clear() empties it, after which the grace
// period begins anew.
bool CursorModel::isConnIn2Secs() {
    if (!firstUpdateMouseTime) {
        firstUpdateMouseTime = nowMs();
        return true;
    }
    return nowMs() - *firstUpdateMouseTime < kPeerMouseGraceMs;
}

bool CursorModel::isPeerControlProtected() const { return nowMs() - lastPeerMouse < kPeerControlMs; }

double CursorModel::scale() const {
    auto ffi = m_parent.lock();
    return ffi ? ffi->canvasModel->scale : 1.0;
}

double CursorModel::devicePixelRatio() const {
    auto ffi = m_parent.lock();
    return ffi ? ffi->canvasModel->devicePixelRatio : 1.0;
}

void CursorModel::updateDisplayOrigin(double originX, double originY, bool updateCursorPos) {
    displayOriginX = originX;
    displayOriginY = originY;
    auto ffi = m_parent.lock();
    if (updateCursorPos) {
        x = originX + 1;
        y = originY + 1;
        // Started without waiting, so the listeners below may be told before the move has
        // finished.
        if (ffi) utils::spawn(ffi->inputModel->moveMouse(originX, originY), "moveMouse");
    }
    if (ffi) ffi->canvasModel->resetOffset();
    notifyListeners();
}

// Undoes the canvas offset, then the scale, then adds the display origin. With an offset of 100, a
// scale of 0.5 and an origin of 1920, a local x of 300 becomes (300 - 100) / 0.5 + 1920 = 2320.
// adjustY is in view units and so comes off before the division.
QPointF CursorModel::getNewPos(double localX, double localY, double adjustY) const {
    auto ffi = m_parent.lock();
    const double cx = ffi ? ffi->canvasModel->x : 0;
    const double cy = ffi ? ffi->canvasModel->y : 0;
    const double s = ffi ? ffi->canvasModel->scale : 1.0;
    return QPointF((localX - cx) / s + displayOriginX, (localY - cy - adjustY) / s + displayOriginY);
}

// Puts the cursor at the remote point under the view's top left corner.
void CursorModel::moveLocal() {
    const QPointF p = getNewPos(0, 0, 0);
    x = p.x();
    y = p.y();
    notifyListeners();
}

// The part of the remote desktop that the view covers, in remote coordinates. A view 800 wide at
// scale 0.5 covers 1600; a canvas offset of 100 puts its left edge 200 before the display origin.
QRectF CursorModel::getVisibleRect() const {
    auto ffi = m_parent.lock();
    const double cx = ffi ? ffi->canvasModel->x : 0;
    const double cy = ffi ? ffi->canvasModel->y : 0;
    const double s = ffi ? ffi->canvasModel->scale : 1.0;
    const QSizeF view = ffi ? ffi->canvasModel->getSize() : QSizeF();
    return QRectF(displayOriginX - cx / s, displayOriginY - cy / s, view.width() / s, view.height() / s);
}

std::optional<QPointF> CursorModel::getRemotePosInRect(QPointF local) const {
    auto ffi = m_parent.lock();
    const QPointF p = getNewPos(local.x(), local.y(), ffi ? ffi->canvasModel->getAdjustY() : 0);
    if (!inside(p, getVisibleRect())) return std::nullopt;
    // A point can be in view yet beyond the display when the canvas is larger than the picture.
    // Without a known display rectangle only the visible area limits it.
    if (ffi && ffi->ffiModel->rect && !inside(p, *ffi->ffiModel->rect)) return std::nullopt;
    return p;
}

bool CursorModel::shouldBlock(double px, double py) const {
    auto ffi = m_parent.lock();
    return ffi && ffi->ffiModel->touchMode && blockedRect && inside(QPointF(px, py), *blockedRect);
}

// False means that nothing was moved; lastIsBlocked then tells a blocked point from one outside
// the remote area. The position is stored and announced before the input model is awaited, so the
// cursor follows without waiting for it.
QCoro::Task<bool> CursorModel::move(double localX, double localY) {
    if (shouldBlock(localX, localY)) {
        lastIsBlocked = true;
        co_return false;
    }
    lastIsBlocked = false;
    const std::optional<QPointF> p = getRemotePosInRect(QPointF(localX, localY));
    if (!p) co_return false;
    x = p->x();
    y = p->y();
    notifyListeners();
    auto ffi = Alive(m_parent).lock();
    if (!ffi) co_return true;
    InputModel* input = ffi->inputModel.get();
    // The strong reference is dropped so that this waiting coroutine does not keep the session
    // alive.
    ffi.reset();
    co_await input->moveMouse(p->x(), p->y());
    co_return true;
}

// A pan that has left this window is first offered to the other remote windows; if one lies under
// the point, the move is sent in its coordinates and x and y here stay as they are. Otherwise the
// cursor shifts by delta / scale, so 10 view units at scale 0.5 move it by 20.
QCoro::Task<> CursorModel::updatePan(QPointF delta, QPointF local) {
    Alive alive(m_parent);
    auto ffi = alive.lock();
    const double dpr = devicePixelRatio();
    if (!remoteWindowCoords.isEmpty() && windowRect) {
        // windowRect is divided by the pixel ratio to compare it with local, as the window offsets
        // are below.
        const double w = windowRect->width() / dpr;
        const double h = windowRect->height() / dpr;
        const bool insideWindow = local.x() >= 0 && local.y() >= 0 && local.x() <= w && local.y() <= h;
        if (!insideWindow) {
            if (auto other = InputModel::findRemoteCoords(local.x(), local.y(), remoteWindowCoords, dpr)) {
                const double c = other->canvas.scale;
                const QPointF o = other->cursor.offset;
                const QPointF r = other->relativeOffset;
                const double mx = (local.x() - r.x() / dpr) / c + o.x();
                const double my = (local.y() - r.y() / dpr) / c + o.y();
                if (ffi) {
                    InputModel* input = ffi->inputModel.get();
                    ffi.reset();
                    co_await input->moveMouse(mx, my);
                    // The session may have ended during the wait and taken this model with it, so
                    // the local alive is tested before any member is used.
                    if (!alive) co_return;
                }
                notifyListeners();
                co_return;
            }
        }
    }
    if (!ffi || !ffi->ffiModel->rect) co_return;
    const QRectF rect = *ffi->ffiModel->rect;
    const double s = ffi->canvasModel->scale;
    QPointF p(x + delta.x() / s, y + delta.y() / s);
    // A point beyond one axis slides along the edge, while one beyond both is refused. In a 1920 x
    // 1080 rectangle at the origin, (1930, 500) becomes (1920, 500) and (1930, 1090) leaves the
    // cursor where it was.
    const auto clampInto = [](QPointF& point, const QRectF& r) {
        const bool outX = point.x() < r.left() || point.x() > r.right();
        const bool outY = point.y() < r.top() || point.y() > r.bottom();
        if (outX && outY) return false;
        point.setX(std::clamp(point.x(), r.left(), r.right()));
        point.setY(std::clamp(point.y(), r.top(), r.bottom()));
        return true;
    };
    if (!clampInto(p, rect)) co_return;
    if (!clampInto(p, getVisibleRect())) co_return;
    x = p.x();
    y = p.y();
    InputModel* input = ffi->inputModel.get();
    ffi.reset();
    co_await input->moveMouse(x, y);
    if (!alive) co_return;
    notifyListeners();
}

// Queued for a later turn of the event loop. The lambda tests its own copy of the weak pointer
// first and uses the model only when the session still lives.
void CursorModel::trySetRemoteWindowCoords() {
    std::weak_ptr<FFI> parent = m_parent;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [parent, this] {
            if (Alive(parent)) utils::spawn(fillRemoteWindowCoords(parent, this), "trySetRemoteWindowCoords");
        },
        Qt::QueuedConnection);
}

QCoro::Task<> CursorModel::fillRemoteWindowCoords(std::weak_ptr<FFI> parent, CursorModel* model) {
    Alive alive(parent);
    // Collected in a local list, so the members change together and only after the session was
    // found alive.
    QList<RemoteWindowCoords> coords;
    const std::optional<QRectF> frame = co_await InputModel::fillRemoteCoordsAndGetCurFrame(parent, coords);
    if (!alive) co_return;
    model->remoteWindowCoords = coords;
    model->windowRect = frame;
}

void CursorModel::clearRemoteWindowCoords() {
    windowRect.reset();
    remoteWindowCoords.clear();
}

void CursorModel::clearCache() {
    native_model::CursorRegistry& registry = native_model::CursorRegistry::process();
    for (const QString& key : cacheKeys) {
        VORN_DEBUG(kTarget, "deleting cursor with key {}", key.toStdString());
        registry.deleteCursor(key);
    }
    // Forgotten with their registrations: a key is released once, and registered again when shown again.
    cacheKeys.clear();
}

// Emptying firstUpdateMouseTime restarts the grace period for the next position message. The
// member id is kept, but it finds no image until new cursor data arrives.
void CursorModel::clear() {
    x = -10000;
    image.reset();
    firstUpdateMouseTime.reset();
    gotMouseControl = true;
    disposeImages();
    clearCache();
    cache.reset();
    cacheMap.clear();
}

}  // namespace quillmar::model
