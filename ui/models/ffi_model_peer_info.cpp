// Peer information and displays: the handlers of "peer_info", "sync_peer_info",
// "sync_platform_additions", "switch_display" and "follow_current_display".

#include "ui/models/ffi_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shared_state.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/canvas_model.h"
#include "ui/models/chat_model.h"
#include "ui/models/cursor_model.h"
#include "ui/models/ffi.h"
#include "ui/models/file_model.h"
#include "ui/models/input_model.h"
#include "ui/models/session_shell.h"
#include "ui/models/state_model.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::model {

namespace {

constexpr const char* kTarget = "ui::models";

// Flags read through this are false when the key is missing, while numbers passed on to parseInt
// throw.
QString textOf(const QJsonObject& evt, const char* key) { return evt.value(QLatin1String(key)).toString(); }

// An integer in decimal text; throws otherwise, which ends the event's handling.
int parseInt(const QString& text, const char* what) {
    bool ok = false;
    // Spaces around the number are accepted, so " 3 " gives 3. Empty text fails the conversion and
    // throws.
    const int value = text.trimmed().toInt(&ok);
    if (!ok) throw std::runtime_error(std::string(what) + " is not an integer: " + text.toStdString());
    return value;
}

// Empty text is a parse error too, so callers that treat it as "nothing sent" have to test for it
// first.
QJsonDocument decodeJson(const QString& text) {
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) throw std::runtime_error(error.errorString().toStdString());
    return document;
}

// A JSON number that is a whole number.
std::optional<int64_t> jsonInteger(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    // The limit lies just below 2^53, up to which a double holds whole numbers exactly, so the
    // cast neither overflows nor changes the value.
    if (std::floor(number) != number || std::abs(number) > 9.0e15) return std::nullopt;
    return static_cast<int64_t>(number);
}

// The bounding rectangle of displays; with `divideByScale`, each size divided by its scale.
std::optional<QRectF> getDisplaysRect(const QList<Display>& displays, bool divideByScale) {
    if (displays.isEmpty()) return std::nullopt;
    double left = 0, top = 0, right = 0, bottom = 0;
    bool first = true;
    for (const Display& d : displays) {
        double w = d.width;
        double h = d.height;
        if (divideByScale) {
            // A scale below 1 counts as 1, which also rules out a division by zero. Positions are
            // not divided: a 2880x1800 display at (0,0) with scale 2 and a 1920x1080 one at
            // (1440,0) with scale 1 give a rectangle from (0,0) to (3360,1080).
            const double s = std::max(d.scale, 1.0);
            w = std::trunc(d.width / s);
            h = std::trunc(d.height / s);
        }
        // The first display sets all four edges. Starting from the zeros instead would stretch a
        // layout that begins at x = 1920 back to the origin.
        if (first) {
            left = d.x, top = d.y, right = d.x + w, bottom = d.y + h;
            first = false;
            continue;
        }
        left = std::min(left, d.x);
        top = std::min(top, d.y);
        right = std::max(right, d.x + w);
        bottom = std::max(bottom, d.y + h);
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Writes a value to the state kept for this peer. If no such state is registered the write is
// dropped, so handlers can call this without checking; other exceptions still reach the caller.
template <class State, class Value>
void setSharedState(UiInstance& instance, const QString& peerId, Value value) {
    try {
        State::find(instance, peerId).set(value);
    } catch (const utils::InstanceNotFound&) {
    }
}

}  // namespace

// Reads a display from JSON numbers, as the display lists carry them; handleSwitchDisplay reads
// its fields from text instead.
Display FfiModel::evtToDisplay(const QJsonObject& display) {
    Display d;
    d.x = display.value(QStringLiteral("x")).toDouble(0);
    d.y = display.value(QStringLiteral("y")).toDouble(0);
    d.width = display.value(QStringLiteral("width")).toInt(1080);
    d.height = display.value(QStringLiteral("height")).toInt(720);
    // A missing or fractional number gives an empty optional, which does not equal 1, so the flag
    // is then false.
    d.cursorEmbedded = jsonInteger(display.value(QStringLiteral("cursor_embedded"))) == 1;
    // -1 stands for "not sent". isOriginalResolutionSet relies on it, and 0 has a meaning of its
    // own in isVirtualDisplayResolution.
    d.originalWidth = display.value(QStringLiteral("original_width")).toInt(-1);
    d.originalHeight = display.value(QStringLiteral("original_height")).toInt(-1);
    // The scale arrives in percent: 150 becomes 1.5, a missing value becomes 1.0, and 50 is raised
    // to 1.0.
    d.scale = std::max(display.value(QStringLiteral("scale")).toDouble(100) / 100.0, 1.0);
    return d;
}

// Throws when the text is not a JSON list. An element that is not an object does not throw: it
// becomes a display made of the default values, which keeps the indexes of the others in place.
QList<Display> FfiModel::decodeDisplays(const QString& text) const {
    const QJsonDocument document = decodeJson(text);
    if (!document.isArray()) throw std::runtime_error("the displays are not a JSON list");
    QList<Display> displays;
    for (const QJsonValue& value : document.array()) displays.append(evtToDisplay(value.toObject()));
    return displays;
}

// Fills pi from the event, then sets up what depends on the connection type, and last marks pi as
// set and tells the listeners. The arguments are taken by value because the coroutine may still be
// suspended after the caller's own are gone. With isCache the event is a replay, so resolutions
// are not read and no further windows are opened.
QCoro::Task<> FfiModel::handlePeerInfo(QJsonObject evt, QString peerId, bool isCache) {
    Alive alive(m_parent);
    auto ffi = alive.lock();
    if (!ffi) co_return;
    ffi->chatModel->onPeerInfo();
    utils::spawn(ffi->inputModel->updateKeyboardMode(), "updateKeyboardMode");

    // The copy kept for a replay leaves out the resolutions, matching the isCache test below that
    // skips them.
    QJsonObject cached = evt;
    cached.remove(QStringLiteral("resolutions"));
    cachedPeerData.peerInfo = cached;

    (void)ffi->bridge().mainLoadRecentPeers();
    ffi->shell().dismissAll();

    pi->version = textOf(evt, "version");
    pi->isSupportMultiUiSession = ffi->bridge().isSupportMultiUiSession(pi->version);
    pi->username = textOf(evt, "username");
    pi->hostname = textOf(evt, "hostname");
    pi->platform = textOf(evt, "platform");
    pi->sasEnabled = textOf(evt, "sas_enabled") == QLatin1String("true");

    // A missing or malformed index throws here and ends the handling, before the displays are read
    // and before pi is marked as set.
    const int display = parseInt(textOf(evt, "current_display"), "current_display");
    // Only the first peer info sets the primary display. Later ones keep it, and
    // handleSyncPeerInfo falls back to it when the display in view disappears.
    if (pi->primaryDisplay == -1) pi->primaryDisplay = display;
    // With several sessions of one kind to this peer, each window keeps the display it shows.
    if (ffi->bridge().peerGetSessionsCount(peerId, connTypeIndex(ffi->connType)) <= 1) pi->currentDisplay = display;
    setSharedState<shared_state::CurrentDisplayState>(ffi->instance(), peerId, pi->currentDisplay);

    auto touchOption = ffi->bridge().sessionGetOption(sessionId, QStringLiteral("touch-mode"));
    // The strong reference is dropped before the wait so that a suspended handler does not keep a
    // closing session alive. After the wait the lock shows whether the session still exists; the
    // other waits in this file follow the same pattern.
    ffi.reset();
    const std::optional<QString> touch = co_await touchOption;
    ffi = alive.lock();
    if (!ffi) co_return;
    touchMode = isPeerAndroid() || (touch && !touch->isEmpty());

    const ConnType type = ffi->connType;
    if (type == ConnType::fileTransfer) {
        ffi->fileModel->onReady();
    } else if (type == ConnType::defaultConn || type == ConnType::viewCamera) {
        const QList<Display> displays = decodeDisplays(textOf(evt, "displays"));
        pi->setDisplays(displays);
        // An index beyond the list leaves the rectangle as it was. The value -1 passes the test,
        // as handleSyncPeerInfo also accepts it.
        if (pi->currentDisplay < displays.size()) updateCurDisplay(sessionId);
        if (!displays.isEmpty()) {
            // The session is back: a retry still pending from the boxes before must not reconnect it.
            retryTimer.stop();
            reconnects = 1;
            // Set again for each peer info with displays, so the "waiting for image" dialog can
            // appear after a reconnect too.
            waitForFirstImage.set(true);
            rendererSwitched = false;
        }
        // Features must be valid JSON: a parse error throws out of the handler, unlike bad
        // platform additions below, which are only logged. Just a JSON true turns privacy mode on;
        // 1 or "true" does not.
        const QJsonDocument features = decodeJson(textOf(evt, "features"));
        pi->features.privacyMode = features.object().value(QStringLiteral("privacy_mode")) == QJsonValue(true);
        if (!isCache) handleResolutions(textOf(evt, "resolutions"));
        ffi->elevationModel->onPeerInfo(*pi);
    }
    if (type == ConnType::defaultConn)
        setViewOnly(peerId, ffi->bridge().sessionGetToggleOptionSync(sessionId, QStringLiteral("view-only")));
    if (type == ConnType::defaultConn || type == ConnType::viewCamera) {
        const QString additions = textOf(evt, "platform_additions");
        if (!additions.isEmpty()) {
            // The additions are optional, so bad text keeps the earlier ones and the handler goes
            // on to mark pi as set.
            try {
                const QJsonDocument document = decodeJson(additions);
                if (!document.isObject()) throw std::runtime_error("not a JSON object");
                pi->platformAdditions = document.object();
            } catch (const std::exception& e) {
                VORN_DEBUG(kTarget, "Failed to decode platformAdditions {}", e.what());
            }
        }
    }
    // Comes after the fields above are filled, so whoever reacts to it finds the new values in pi.
    pi->isSet.set(true);
    ffi->shell().stateGlobal().resetLastResolutionGroupValues(peerId);
    utils::spawn(checkDesktopKeyboardMode(), "checkDesktopKeyboardMode");
    notifyListeners();
    if (!isCache)
        utils::spawn(tryUseAllMyDisplaysForTheRemoteSession(peerId), "tryUseAllMyDisplaysForTheRemoteSession");
}

// Applies a changed display list while the session runs. Either the current index still fits and
// the rectangle is measured again, or the view moves to another display, or the user is told that
// none is left.
QCoro::Task<> FfiModel::handleSyncPeerInfo(QJsonObject evt, QUuid session, QString peerId) {
    auto ffi = lockParent();
    if (!ffi) co_return;
    if (evt.contains(QStringLiteral("displays"))) {
        // The cached event keeps the displays as raw text, the form in which handlePeerInfo
        // decodes them on a replay.
        cachedPeerData.peerInfo.insert(QStringLiteral("displays"), evt.value(QStringLiteral("displays")));
        const QList<Display> displays = decodeDisplays(textOf(evt, "displays"));
        pi->setDisplays(displays);
        const int current = pi->currentDisplay;
        // With display 2 in view and a new list of two entries, 2 is not below 2, so the branch
        // for an unplugged display runs. With an empty list and an index of 0 the last branch
        // runs.
        if (current == -1 || (current >= 0 && current < displays.size())) {
            updateCurDisplay(session);
        } else if (!displays.isEmpty()) {
            // The display in view was unplugged.
            ffi->shell().msgBox({.sessionId = session,
                                 .type = QStringLiteral("custom-nook-nocancel-hasclose-info"),
                                 .title = QStringLiteral("Prompt"),
                                 .text = QStringLiteral("display_is_plugged_out_msg")});
            const int primary = pi->primaryDisplay;
            // The primary display may be unknown (-1) or may itself have gone from the list;
            // display 0 is then taken, which exists because the list is not empty.
            const int next = primary >= 0 && primary < displays.size() ? primary : 0;
            (void)ffi->bridge().sessionSwitchDisplay(true, session, {next});
            // Peers without this support keep the old currentDisplay here; handleSwitchDisplay
            // changes it when a "switch_display" event arrives.
            if (pi->isSupportMultiUiSession) switchToNewDisplay(next, session, peerId);
        } else {
            ffi->shell().msgBox({.sessionId = session,
                                 .type = QStringLiteral("nocancel-error"),
                                 .title = QStringLiteral("Prompt"),
                                 .text = QStringLiteral("No Displays")});
        }
    }
    utils::spawn(ffi->canvasModel->tryUpdateScrollStyle(300, std::nullopt), "tryUpdateScrollStyle");
    notifyListeners();
}

// Merges new additions into the ones held. A missing key changes nothing, whereas an empty text
// means that the virtual display entries are gone.
void FfiModel::handlePlatformAdditions(const QJsonObject& evt) {
    const QJsonValue value = evt.value(QStringLiteral("platform_additions"));
    if (value.isUndefined()) return;
    const QString text = value.toString();
    const QStringList virtualDisplayKeys{QStringLiteral("quillmar_virtual_displays"),
                                         QStringLiteral("counted_virtual_displays")};
    if (!text.isEmpty()) {
        try {
            const QJsonDocument document = decodeJson(text);
            if (!document.isObject()) throw std::runtime_error("not a JSON object");
            const QJsonObject decoded = document.object();
            for (auto it = decoded.begin(); it != decoded.end(); ++it)
                pi->platformAdditions.insert(it.key(), it.value());
            // Entries not mentioned normally stay, but these two are dropped when absent. Holding
            // {"a":1,"counted_virtual_displays":2} and receiving {"a":3} leaves {"a":3}.
            for (const QString& key : virtualDisplayKeys)
                if (!decoded.contains(key)) pi->platformAdditions.remove(key);
        } catch (const std::exception& e) {
            VORN_DEBUG(kTarget, "Failed to decode platformAdditions {}", e.what());
        }
    } else {
        for (const QString& key : virtualDisplayKeys) pi->platformAdditions.remove(key);
    }
    // The merged map is stored, not the event's text, so a replay through handlePeerInfo restores
    // the full state. It is written as a string because that is how the value is read there.
    cachedPeerData.peerInfo.insert(
        QStringLiteral("platform_additions"),
        QString::fromUtf8(QJsonDocument(pi->platformAdditions).toJson(QJsonDocument::Compact)));
}

// Updates one display of the peer after a switch or a change of its size. Peers with multi-session
// support do not have their current display moved by this event; for the others the event decides
// it.
void FfiModel::handleSwitchDisplay(const QJsonObject& evt, const QUuid& session, const QString& peerId) {
    auto ffi = lockParent();
    if (!ffi) return;
    const int display = parseInt(textOf(evt, "display"), "display");
    if (pi->currentDisplay != -1) {
        // With several sessions of this type open, an event about another display belongs to
        // another window and is ignored here.
        if (ffi->bridge().peerGetSessionsCount(peerId, connTypeIndex(ffi->connType)) > 1 &&
            display != pi->currentDisplay)
            return;
        if (!pi->isSupportMultiUiSession) pi->currentDisplay = display;
    }
    Display next;
    // Text that does not parse leaves the field at the default of Display, so one bad number does
    // not discard the event.
    const auto readDouble = [&evt](const char* key, double& out) {
        bool ok = false;
        const double value = textOf(evt, key).toDouble(&ok);
        if (ok) out = value;
    };
    const auto readInt = [&evt](const char* key, int& out) {
        bool ok = false;
        const int value = textOf(evt, key).toInt(&ok);
        if (ok) out = value;
    };
    readDouble("x", next.x);
    readDouble("y", next.y);
    readInt("width", next.width);
    readInt("height", next.height);
    next.cursorEmbedded = textOf(evt, "cursor_embedded").toInt() == 1;
    readInt("original_width", next.originalWidth);
    readInt("original_height", next.originalHeight);
    // The scale is not read from the event, so it is carried over from the known display before
    // that entry is replaced.
    next.scale = pi->scaleOfDisplay(display);
    // The index names one of the peer's displays; for any other the rest of the event is not applied.
    if (display < 0 || display >= pi->displays.value().size()) {
        VORN_DEBUG(kTarget, "switch_display: no display {} among {}", display, pi->displays.value().size());
        return;
    }
    // The list is changed before updateCurDisplay runs, because the rectangle is measured from the
    // displays held in pi.
    pi->displays.update([&](QList<Display>& list) { list[display] = next; });
    const bool multi = pi->isSupportMultiUiSession;
    if (!multi || display == pi->currentDisplay) updateCurDisplay(session);
    if (!multi) setSharedState<shared_state::CurrentDisplayState>(ffi->instance(), peerId, display);
    // Resolutions belong to the display in view; those of another display must not replace them.
    if (!multi || pi->currentDisplay == display) handleResolutions(textOf(evt, "resolutions"));
    notifyListeners();
}

// Accepts either a bare list or an object holding one under "resolutions". The result is built
// aside and assigned at the end, so a parse failure leaves the previous list untouched.
void FfiModel::handleResolutions(const QString& text) {
    try {
        const QJsonDocument document = decodeJson(text);
        QJsonArray list;
        if (document.isObject()) {
            const QJsonValue inner = document.object().value(QStringLiteral("resolutions"));
            if (!inner.isArray()) throw std::runtime_error("\"resolutions\" is not a list");
            list = inner.toArray();
        } else if (document.isArray()) {
            list = document.array();
        } else {
            throw std::runtime_error("not a JSON list or object");
        }
        QList<Resolution> kept;
        for (const QJsonValue& value : list) {
            const QJsonObject item = value.toObject();
            const std::optional<int64_t> width = jsonInteger(item.value(QStringLiteral("width")));
            const std::optional<int64_t> height = jsonInteger(item.value(QStringLiteral("height")));
            // Entries without two positive whole numbers that fit an int are dropped one by one
            // and the rest is kept. The range test is what makes the casts below lossless.
            if (width && height && *width > 0 && *height > 0 && *width <= INT32_MAX && *height <= INT32_MAX)
                kept.append(Resolution{static_cast<int>(*width), static_cast<int>(*height)});
        }
        // Widest first, then tallest: 1920x1080, 2560x1440, 1920x1200 becomes 2560x1440,
        // 1920x1200, 1920x1080. Duplicates are kept.
        std::stable_sort(kept.begin(), kept.end(), [](const Resolution& a, const Resolution& b) {
            return a.width != b.width ? a.width > b.width : a.height > b.height;
        });
        pi->resolutions = kept;
    } catch (const std::exception& e) {
        VORN_DEBUG(kTarget, "Failed to parse resolutions:{}", e.what());
    }
}

// Follows the display that the peer reports. Without an index the listeners are merely notified,
// and a session whose currentDisplay is -1 does not follow at all.
void FfiModel::handleFollowCurrentDisplay(const QJsonObject& evt, const QUuid& session, const QString& peerId) {
    if (!evt.contains(QStringLiteral("display_idx"))) {
        notifyListeners();
        return;
    }
    if (pi->currentDisplay == -1) return;
    auto ffi = lockParent();
    if (!ffi) return;
    // The parse throws before anything is assigned, so a bad index leaves the view, the shared
    // state and the peer unchanged.
    pi->currentDisplay = parseInt(textOf(evt, "display_idx"), "display_idx");
    setSharedState<shared_state::CurrentDisplayState>(ffi->instance(), peerId, pi->currentDisplay);
    (void)ffi->bridge().sessionSwitchDisplay(true, session, {pi->currentDisplay});
    notifyListeners();
}

// Uses the displays in view at their full size, undivided by scale, since updateSessionWidthHeight
// sends these sizes to the core.
std::optional<QRectF> FfiModel::displaysRect() const { return getDisplaysRect(pi->getCurDisplays(), false); }

std::optional<QRectF> FfiModel::globalDisplaysRect() const { return getDisplaysRect(pi->displays.value(), true); }

// Measures the displays in view again and, when the rectangle changed, updates the cursor origin,
// the canvas and the sizes known to the core. Code that changes pi's displays or currentDisplay
// has to do so before calling this.
void FfiModel::updateCurDisplay(const QUuid& session, bool updateCursorPos) {
    const std::optional<QRectF> r = displaysRect();
    if (!r) return;
    // Unchanged bounds end the call, so repeated events do not restyle the canvas. The edges are
    // compared one by one because the == of QRectF is a fuzzy comparison.
    if (rect && rect->left() == r->left() && rect->top() == r->top() && rect->right() == r->right() &&
        rect->bottom() == r->bottom())
        return;
    auto ffi = lockParent();
    // Has to be worked out before rect is overwritten. A change of size alone leaves the cursor
    // origin as it is.
    const bool originMoved = !rect || rect->left() != r->left() || rect->top() != r->top();
    // Stored first: moving the display origin recentres the canvas on the displays now in view.
    rect = r;
    if (ffi && originMoved) ffi->cursorModel->updateDisplayOrigin(r->left(), r->top(), updateCursorPos);
    if (ffi) utils::spawn(ffi->canvasModel->updateViewStyle(updateCursorPos), "updateViewStyle");
    updateSessionWidthHeight(session);
}

void FfiModel::updateSessionWidthHeight(const QUuid& session) {
    if (!rect) return;
    // A negative double cast to uint64_t is undefined, so such sizes must stop here, and an empty
    // area is not sent either.
    if (rect->width() <= 0 || rect->height() <= 0) {
        VORN_DEBUG(kTarget, "invalid display size ({},{})", rect->width(), rect->height());
        return;
    }
    auto ffi = lockParent();
    if (!ffi) return;
    const QList<Display> inView = pi->getCurDisplays();
    if (inView.size() == 1) {
        // With a single display in view and currentDisplay at -1, that display is the first one,
        // so its index is 0.
        const int display = pi->currentDisplay == -1 ? 0 : pi->currentDisplay;
        (void)ffi->bridge().sessionSetSize(session, static_cast<uint64_t>(display),
                                           static_cast<uint64_t>(rect->width()), static_cast<uint64_t>(rect->height()));
        return;
    }
    // The common rectangle describes none of several displays, so the own width and height of each
    // is sent under its position in the list.
    for (int i = 0; i < inView.size(); ++i)
        (void)ffi->bridge().sessionSetSize(session, static_cast<uint64_t>(i), static_cast<uint64_t>(inView[i].width),
                                           static_cast<uint64_t>(inView[i].height));
}

// The index is stored before updateCurDisplay measures the view, and the shared state is set last.
// The peer is not told: callers send sessionSwitchDisplay themselves.
void FfiModel::switchToNewDisplay(int display, const QUuid& session, const QString& peerId, bool updateCursorPos) {
    pi->currentDisplay = display;
    updateCurDisplay(session, updateCursorPos);
    if (auto ffi = lockParent()) setSharedState<shared_state::CurrentDisplayState>(ffi->instance(), peerId, display);
}

// Spreads the peer's displays over the local screens, one window each. It acts just when the
// option is "Y", the peer supports several UI sessions, and both sides have more than one display.
QCoro::Task<> FfiModel::tryUseAllMyDisplaysForTheRemoteSession(QString peerId) {
    Alive alive(m_parent);
    auto ffi = alive.lock();
    if (!ffi) co_return;
    if (ffi->bridge().sessionGetUseAllMyDisplaysForTheRemoteSession(sessionId) != QStringLiteral("Y")) co_return;
    if (!pi->isSupportMultiUiSession || pi->displays.value().size() <= 1) co_return;
    auto screenRects = ffi->shell().screenRects();
    ffi.reset();
    const QList<QRectF> screens = co_await screenRects;
    ffi = alive.lock();
    if (!ffi || screens.size() <= 1) co_return;
    (void)ffi->bridge().sessionSwitchDisplay(true, sessionId, {0});
    pi->currentDisplay = 0;
    setSharedState<shared_state::CurrentDisplayState>(ffi->instance(), peerId, 0);
    auto moved = ffi->shell().moveToScreenAndSetFullscreen(screens[0]);
    ffi.reset();
    // This window's move to screen 0 is finished before the others are opened.
    co_await moved;
    ffi = alive.lock();
    if (!ffi) co_return;
    // The display count is read again because it may have changed during the waits. With three
    // displays and two screens the count is 2, so display 1 opens on screen 1 and display 2 gets
    // no window.
    const int count = std::min(static_cast<int>(pi->displays.value().size()), static_cast<int>(screens.size()));
    for (int i = 1; i < count; ++i) ffi->shell().openMonitorInNewTabOrWindow(i, peerId, *pi, screens[i]);
}

// Makes sure that the session uses a keyboard mode the peer supports. When the UI captures the
// input, the first supported one of "map" and "legacy" is set whatever the current mode is;
// otherwise a supported current mode is left alone.
QCoro::Task<> FfiModel::checkDesktopKeyboardMode() {
    Alive alive(m_parent);
    auto ffi = alive.lock();
    if (!ffi) co_return;
    const QUuid session = sessionId;
    const bool uiCapture = ffi->shell().isInputSourceUi();
    // Holds ffi by reference, so it may be called only while ffi is locked. Locking again after
    // the wait below makes it usable once more.
    const auto supported = [&ffi, session](const QString& mode) {
        return ffi->bridge().sessionIsKeyboardModeSupported(session, mode);
    };
    if (uiCapture) {
        for (const QString& mode : {QStringLiteral("map"), QStringLiteral("legacy")}) {
            if (!supported(mode)) continue;
            auto set = ffi->bridge().sessionSetKeyboardMode(session, mode);
            ffi.reset();
            co_await set;
            co_return;
        }
        co_return;
    }
    auto current = ffi->bridge().sessionGetKeyboardMode(session);
    ffi.reset();
    const std::optional<QString> mode = co_await current;
    ffi = alive.lock();
    if (!ffi) co_return;
    if (mode && supported(*mode)) co_return;
    // Reached when no mode is set or the set one is unsupported. The order is the preference; if
    // none is supported, the mode stays as it is.
    for (const QString& candidate : {QStringLiteral("map"), QStringLiteral("translate"), QStringLiteral("legacy")}) {
        if (!supported(candidate)) continue;
        (void)ffi->bridge().sessionSetKeyboardMode(session, candidate);
        co_return;
    }
}

// Like the two methods after it, this answers false when pi yields no single display.
bool FfiModel::isOriginalResolution() const {
    const std::optional<Display> d = pi->tryGetDisplayIfNotAllDisplay();
    return d && d->isOriginalResolution();
}

bool FfiModel::isOriginalResolutionSet() const {
    const std::optional<Display> d = pi->tryGetDisplayIfNotAllDisplay();
    return d && d->originalWidth != -1 && d->originalHeight != -1;
}

bool FfiModel::isVirtualDisplayResolution() const {
    const std::optional<Display> d = pi->tryGetDisplayIfNotAllDisplay();
    // An original size of 0x0 marks a virtual display. It also counts as set in
    // isOriginalResolutionSet, since only -1 means unknown.
    return d && d->originalWidth == 0 && d->originalHeight == 0;
}

}  // namespace quillmar::model
