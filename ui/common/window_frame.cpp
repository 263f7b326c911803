/*
 * Writes window frames as JSON text into UI options and puts them back on the windows later.
 * Saving asks the control for bounds and flags, stores the record under the window kind's key and,
 * for kinds with per-peer frames, copies it to each peer in the window's tabs. Restoring takes the
 * peer's text first and the kind's text second, checks size and corner against the screens, then
 * applies them through the control. Both directions build the key with windowFrameKey, so they
 * meet on the same entry. The remaining functions convert screen lists and screen rectangles
 * between JSON and QRectF.
 */
#include "ui/common/window_frame.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/platform_flags.h"
#include "ui/utils/number_text.h"

namespace quillmar::common {

namespace {

constexpr const char* kLogTarget = "ui::window_frame";
constexpr const char* kDisableRestoreEnv = "DISABLE_QUILLMAR_RESTORE_WINDOW_POSITION";

constexpr double kDefaultWidth = 1280;
constexpr double kDefaultHeight = 720;
constexpr double kMaxSide = 6480;
constexpr double kVisibleMargin = 10;
constexpr int kDelayedStateMs = 300;
constexpr double kScreenInset = 30;
constexpr double kBeforeFullscreenWidth = 600;
constexpr double kBeforeFullscreenHeight = 400;

std::string optionalNumberText(std::optional<double> value) { return value ? utils::decimalText(*value) : "null"; }
std::string optionalFlagText(std::optional<bool> value) { return value ? (*value ? "true" : "false") : "null"; }
std::string optionalIdText(std::optional<int> value) { return value ? std::to_string(*value) : "null"; }

bool keepsPerPeerFrames(utils::WindowType type) {
    return type == utils::WindowType::RemoteDesktop || type == utils::WindowType::ViewCamera;
}

// An absent or null member counts as success and leaves `out` as it was. Only a member of the
// wrong type returns false, with `error` naming the key.
template <class T>
bool readField(const nlohmann::json& object, const char* key, std::optional<T>& out, std::string& error) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return true;
    }
    if constexpr (std::is_same_v<T, bool>) {
        if (!it->is_boolean()) {
            error = std::string("\"") + key + "\" is not a boolean";
            return false;
        }
        out = it->get<bool>();
    } else {
        // Whole numbers are refused here, unlike in numberOf. Texts from toJsonText pass because a
        // double of 1280 is dumped as 1280.0.
        if (!it->is_number_float()) {
            error = std::string("\"") + key + "\" is not a floating-point number";
            return false;
        }
        out = it->get<double>();
    }
    return true;
}

}  // namespace

std::optional<LastWindowPosition> LastWindowPosition::loadFromString(const QString& text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const std::string utf8 = text.toStdString();
    // The last argument turns exceptions off, so broken text gives a discarded value, which is
    // tested below, instead of a throw.
    const nlohmann::json json = nlohmann::json::parse(utf8, nullptr, false);
    std::string error;
    LastWindowPosition position;
    if (json.is_discarded()) {
        error = "not valid JSON";
    } else if (!json.is_object()) {
        // The chain stops at the first bad member, so `error` describes that one. An object with
        // none of the six keys still succeeds and gives a record with every field absent.
        error = "not a JSON object";
    } else if (readField(json, "width", position.width, error) && readField(json, "height", position.height, error) &&
               readField(json, "offsetWidth", position.offsetWidth, error) &&
               readField(json, "offsetHeight", position.offsetHeight, error) &&
               readField(json, "isMaximized", position.isMaximized, error) &&
               readField(json, "isFullscreen", position.isFullscreen, error)) {
        return position;
    }
    VORN_DEBUG(kLogTarget, "Failed to load LastWindowPosition \"{}\" {}", utf8, error);
    return std::nullopt;
}

// The ordered JSON type keeps the keys in the order they are assigned below; the plain type would
// sort them by name.
QString LastWindowPosition::toJsonText() const {
    auto value = [](const auto& field) -> nlohmann::ordered_json {
        return field ? nlohmann::ordered_json(*field) : nlohmann::ordered_json(nullptr);
    };
    nlohmann::ordered_json json;
    json["width"] = value(width);
    json["height"] = value(height);
    json["offsetWidth"] = value(offsetWidth);
    json["offsetHeight"] = value(offsetHeight);
    json["isMaximized"] = value(isMaximized);
    json["isFullscreen"] = value(isFullscreen);
    return QString::fromStdString(json.dump());
}

QSizeF adjustRestoreWindowSize(std::optional<double> width, std::optional<double> height) {
    // Each side is judged alone and both limits are allowed: a saved 7000 x 500 becomes 1280 x
    // 500, while 6480 stays 6480.
    auto side = [](std::optional<double> value, double fallback) {
        const double v = value.value_or(fallback);
        return (v < 1 || v > kMaxSide) ? fallback : v;
    };
    return QSizeF(side(width, kDefaultWidth), side(height, kDefaultHeight));
}

std::optional<QPointF> adjustRestoreWindowOffset(std::optional<double> left, std::optional<double> top, double width,
                                                 const QList<QRectF>& screenVisibleFrames) {
    if (!left || !top) {
        return std::nullopt;
    }
    double minLeft = 0, minTop = 0, maxRight = 3840, maxBottom = 3840;
    // The range starts from the first frame, not from the defaults above, which would otherwise
    // keep a smaller desktop's range at 3840. The result is the box around all the frames, so a
    // corner in a gap between two screens still counts as inside.
    if (!screenVisibleFrames.isEmpty()) {
        const QRectF& first = screenVisibleFrames.front();
        minLeft = first.left();
        minTop = first.top();
        maxRight = first.right();
        maxBottom = first.bottom();
        for (const QRectF& frame : screenVisibleFrames) {
            minLeft = std::min(minLeft, frame.left());
            minTop = std::min(minTop, frame.top());
            maxRight = std::max(maxRight, frame.right());
            maxBottom = std::max(maxBottom, frame.bottom());
        }
    }
    // At least 10 px must remain inside at the left, right and bottom, and the top edge may not
    // lie above the range. With one 1920 x 1080 screen at 0, 0 and a width of 800, a left of -790
    // passes (-790 + 800 - 10 = 0) and -791 fails; the largest left is 1910 and the largest top
    // 1070.
    if (*left + kVisibleMargin <= maxRight && *top + kVisibleMargin <= maxBottom &&
        minLeft <= *left + width - kVisibleMargin && minTop <= *top) {
        return QPointF(*left, *top);
    }
    return std::nullopt;
}

QString windowFramePrefix(bool incomingOnly, bool outgoingOnly) {
    if (incomingOnly) {
        return QStringLiteral("wm_incoming_");
    }
    if (outgoingOnly) {
        return QStringLiteral("wm_outgoing_");
    }
    return QStringLiteral("wm_");
}

QString windowFrameKey(ShellCore& core, utils::WindowType type) {
    return windowFramePrefix(core.isIncomingOnly(), core.isOutgoingOnly()) + utils::windowTypeName(type);
}

bool restoreWindowPosition(ShellCore& core, const std::shared_ptr<WindowFrameControl>& control,
                           const RestoreTarget& target, utils::Timers& timers) {
    // Any non-empty value of the variable switches restoring off, even "0" or "false".
    if (!core.mainGetEnv(QString::fromLatin1(kDisableRestoreEnv)).isEmpty()) {
        return false;
    }
    const bool isMain = target.type == utils::WindowType::Main;
    // Session windows are addressed by id in every control call further down, and the cascade
    // multiplies by it, so nothing can be done without one.
    if (!isMain && !target.windowId) {
        VORN_DEBUG(kLogTarget, "Error: windowId cannot be null when saving positions for sub window");
        return false;
    }
    const QString key = windowFrameKey(core, target.type);
    QString saved;
    bool peerOwnFrame = false;
    // A peer's own frame is preferred to the one its window kind shares. `peerOwnFrame` remembers
    // which was found, as it decides below whether the window id shifts the frame.
    if (keepsPerPeerFrames(target.type) && target.windowId && target.peerId) {
        saved = core.mainGetPeerUiOptionSync(*target.peerId, key);
        peerOwnFrame = !saved.isEmpty();
    }
    // Only an empty peer text falls back to the kind's frame. A peer text that is present but does
    // not decode ends the restore instead.
    if (saved.isEmpty()) {
        saved = core.getLocalUiOption(key);
    }
    std::optional<LastWindowPosition> lpos = LastWindowPosition::loadFromString(saved);
    if (!lpos) {
        VORN_DEBUG(kLogTarget, "no window position saved, ignoring position restoration");
        return false;
    }
    if (keepsPerPeerFrames(target.type)) {
        // Moves the corner diagonally. An absent coordinate stays absent, so such a window is
        // still centred later.
        auto shift = [&lpos](double by) {
            if (lpos->offsetWidth) {
                *lpos->offsetWidth += by;
            }
            if (lpos->offsetHeight) {
                *lpos->offsetHeight += by;
            }
        };
        // The kind's frame is shared by several windows, so the id spreads them out; a peer's own
        // frame is not shifted by id. The display shift applies to both. Window 2 on display 1
        // with the shared frame moves by 3 x kNewWindowOffset each way, with a peer's own frame by
        // 1 x.
        if (!peerOwnFrame) {
            shift(*target.windowId * kNewWindowOffset);
        }
        if (target.display) {
            shift(*target.display * kNewWindowOffset);
        }
    }
    // The corner is checked after the cascade and with the corrected width, so a window shifted
    // off the screens is centred rather than placed there.
    const QSizeF size = adjustRestoreWindowSize(lpos->width, lpos->height);
    const std::optional<QPointF> corner =
        adjustRestoreWindowOffset(lpos->offsetWidth, lpos->offsetHeight, size.width(), control->screenVisibleFrames());
    VORN_DEBUG(kLogTarget, "restore lpos: {}/{}, offset:{}/{}, isMaximized: {}, isFullscreen: {}",
               utils::decimalText(size.width()), utils::decimalText(size.height()),
               corner ? utils::decimalText(corner->x()) : std::string("null"),
               corner ? utils::decimalText(corner->y()) : std::string("null"), optionalFlagText(lpos->isMaximized),
               optionalFlagText(lpos->isFullscreen));

    if (isMain) {
        auto place = [&] { corner ? control->mainMoveTo(*corner) : control->mainCentre(); };
        const bool incomingOnly = core.isIncomingOnly();
        const bool outgoingOnly = core.isOutgoingOnly();
        // A maximised main window is moved but not resized: its saved size is left unused. In an
        // incoming-only or outgoing-only build it is only moved, never maximised here.
        if (lpos->isMaximized.value_or(false)) {
            place();
            if (!incomingOnly && !outgoingOnly) {
                control->mainMaximize();
            }
        } else {
            // The size comes before the placing, because centring depends on the size the window
            // has at that moment. A build that is incoming-only and not also outgoing-only keeps
            // its current size.
            if (!(incomingOnly && !outgoingOnly)) {
                control->mainSetSize(size);
            }
            place();
        }
        return true;
    }

    const int windowId = *target.windowId;
    auto frame = [&] {
        corner ? control->windowSetFrame(windowId, QRectF(*corner, size)) : control->windowCentre(windowId);
    };
    // The timers hold only a weak pointer, so a pending callback does not keep the control alive
    // and does nothing once it is gone.
    std::weak_ptr<WindowFrameControl> weak = control;
    // Fullscreen wins when both flags are set, and then no frame is set at all, neither now nor
    // later.
    if (lpos->isFullscreen.value_or(false)) {
        timers.singleShot(kDelayedStateMs, [weak, windowId] {
            if (auto c = weak.lock()) {
                // This window switches through its own state; another window can only be asked by
                // a message.
                c->ownWindowId() == windowId ? c->setOwnFullscreen() : c->sendSetFullscreen(windowId);
            }
        });
    } else if (lpos->isMaximized.value_or(false)) {
        // The normal frame is applied at once and only the maximising waits for the timer.
        frame();
        timers.singleShot(kDelayedStateMs, [weak, windowId] {
            if (auto c = weak.lock()) {
                c->windowMaximize(windowId);
            }
        });
    } else {
        frame();
    }
    return false;
}

namespace {

// Position and size of the frame stored before under `key`, when all four are there.
std::optional<LastWindowPosition> storedNormalFrame(ShellCore& core, const QString& key) {
    auto stored = LastWindowPosition::loadFromString(core.getLocalUiOption(key));
    // A partial record is refused because the caller saves the result as a complete frame.
    if (!stored || !stored->width || !stored->height || !stored->offsetWidth || !stored->offsetHeight) {
        return std::nullopt;
    }
    return stored;
}

// Stores the frame for each peer of a comma-separated list; empty parts are skipped, so an empty
// list stores nothing. With `keepEarlier`, each size or position value the peer already has is
// kept and only the missing ones come from `current`. An earlier width of 900.0 without a left
// edge thus keeps 900.0 and takes the current left edge. The flags are taken from `current` in
// either case.
void savePeerFrames(ShellCore& core, const QString& key, const QString& remoteList, const LastWindowPosition& current,
                    bool keepEarlier) {
    for (const QString& peerId : remoteList.split(u',', Qt::SkipEmptyParts)) {
        LastWindowPosition peerFrame = current;
        if (keepEarlier) {
            if (auto earlier = LastWindowPosition::loadFromString(core.mainGetPeerUiOptionSync(peerId, key))) {
                peerFrame.width = earlier->width ? earlier->width : current.width;
                peerFrame.height = earlier->height ? earlier->height : current.height;
                peerFrame.offsetWidth = earlier->offsetWidth ? earlier->offsetWidth : current.offsetWidth;
                peerFrame.offsetHeight = earlier->offsetHeight ? earlier->offsetHeight : current.offsetHeight;
            }
        }
        core.mainSetPeerUiOptionSync(peerId, key, peerFrame.toJsonText());
    }
}

}  // namespace

// `control` is held by value so that it lives across the suspensions; `core` is a reference and
// must outlive the task.
QCoro::Task<> saveWindowPosition(ShellCore& core, std::shared_ptr<WindowFrameControl> control, utils::WindowType type,
                                 std::optional<int> windowId) {
    const bool isMain = type == utils::WindowType::Main;
    if (!isMain && !windowId) {
        VORN_DEBUG(kLogTarget, "Error: windowId cannot be null when saving positions for sub window");
        co_return;
    }
    const QString key = windowFrameKey(core, type);
    const bool fullscreen = control->ownFullscreen();
    bool maximized = false;
    std::optional<QRectF> bounds;
    if (!isMain) {
        maximized = co_await control->windowIsMaximized(*windowId);
        // Bounds are read only in the normal state, since those of a maximised or fullscreen
        // window would overwrite the size it should return to.
        if (!fullscreen && !maximized) {
            bounds = co_await control->windowFrame(*windowId);
            // Without a readable frame nothing is stored, so the earlier record survives.
            if (!bounds) {
                VORN_DEBUG(kLogTarget, "Failed to get frame of window {}, it may be hidden", *windowId);
                co_return;
            }
        }
    } else {
        // An incoming-only build counts as not maximised, so its bounds are read unless it is
        // fullscreen.
        maximized = core.isIncomingOnly() ? false : control->mainIsMaximized();
        if (!fullscreen && !maximized) {
            bounds = control->mainBounds();
        }
    }
    LastWindowPosition position;
    if (bounds) {
        position = LastWindowPosition{bounds->width(), bounds->height(), bounds->left(), bounds->top(), {}, {}};
    } else {
        // With no bounds, the frame stored earlier is written again with new flags. If there is
        // none, or it is incomplete, nothing is saved, not even the flags: a window that has only
        // ever been maximised leaves no record.
        const std::optional<LastWindowPosition> normal = storedNormalFrame(core, key);
        if (!normal) {
            co_return;
        }
        position = *normal;
    }
    position.isMaximized = maximized;
    position.isFullscreen = fullscreen;
    VORN_DEBUG(kLogTarget, "Saving frame: {}: {}/{}, offset:{}/{}, isMaximized:{}, isFullscreen:{}",
               optionalIdText(windowId), optionalNumberText(position.width), optionalNumberText(position.height),
               optionalNumberText(position.offsetWidth), optionalNumberText(position.offsetHeight),
               optionalFlagText(position.isMaximized), optionalFlagText(position.isFullscreen));
    const QString text = position.toJsonText();
    co_await core.setLocalUiOption(key, text);

    if (keepsPerPeerFrames(type) && windowId) {
        const std::optional<QString> remoteList = co_await control->remoteList(*windowId);
        // Without a reply, the kind's frame written above is all that is saved.
        if (remoteList) {
            // While maximised or fullscreen, `position` holds the kind's stored frame and not one
            // of this window, so peers that have their own frame must keep it.
            savePeerFrames(core, key, *remoteList, position, fullscreen || maximized);
        }
    }
}

namespace {

// The number of a JSON member; throws when it is absent or not a number.
double numberOf(const nlohmann::json& object, const char* key) {
    // Looking up a key in a value that is not an object finds nothing, so such an item also ends
    // in the throw. Whole numbers are accepted.
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) {
        throw std::invalid_argument(std::string("\"") + key + "\" is not a number");
    }
    return it->get<double>();
}

QRectF rectFromEdges(const nlohmann::json& edges) {
    if (!edges.is_object()) {
        throw std::invalid_argument("not an object of l, t, r, b");
    }
    // This constructor takes two corners, not a corner and a size: l 1920, t 0, r 3840, b 1080
    // gives a width of 1920.
    return QRectF(QPointF(numberOf(edges, "l"), numberOf(edges, "t")),
                  QPointF(numberOf(edges, "r"), numberOf(edges, "b")));
}

// The items of a JSON list, each turned into a rectangle by `read`, until the first fault.
template <class Read>
QList<QRectF> readScreens(const QString& text, const char* failure, Read read) {
    // The list is declared outside the try block so that what was read before a fault is still
    // returned: if the third of three items is bad, two rectangles come back. Text that does not
    // parse gives an empty list.
    QList<QRectF> rects;
    try {
        const nlohmann::json list = nlohmann::json::parse(text.toStdString());
        if (!list.is_array()) {
            throw std::invalid_argument("not a list");
        }
        for (const nlohmann::json& item : list) {
            rects << read(item);
        }
    } catch (const std::exception& e) {
        VORN_DEBUG(kLogTarget, "{}{}", failure, e.what());
    }
    return rects;
}

}  // namespace

QList<QRectF> screenRectsFromDisplays(const QString& displaysJson) {
    // An empty text means no displays and is not logged; passed on, it would be reported as a
    // parse failure.
    if (displaysJson.isEmpty()) {
        return {};
    }
    return readScreens(displaysJson, "Failed to parse displays: ", [](const nlohmann::json& item) {
        const double x = numberOf(item, "x"), y = numberOf(item, "y");
        return QRectF(QPointF(x, y), QPointF(x + numberOf(item, "w"), y + numberOf(item, "h")));
    });
}

QList<QRectF> screenRectsFromScreenList(const QString& screenListJson) {
    return readScreens(screenListJson, "Failed to parse screenList: ", [](const nlohmann::json& item) {
        // The key is tested first because indexing a const JSON object with a missing key is
        // undefined behaviour, not an exception.
        if (!item.is_object() || !item.contains("frame")) {
            throw std::invalid_argument("an item has no frame");
        }
        return rectFromEdges(item["frame"]);
    });
}

std::optional<QRectF> parseParamScreenRect(const QJsonObject& map) {
    // Only a missing key means no rectangle. A key that is present with null goes on and makes
    // rectFromEdges throw, which is not caught here.
    if (!map.contains(QStringLiteral("screen_rect"))) {
        return std::nullopt;
    }
    // A QJsonDocument holds only an object or an array at its top level, so the value travels in a
    // one-element array and is taken out again with at(0).
    const QByteArray text = QJsonDocument(QJsonArray{map.value(QStringLiteral("screen_rect"))}).toJson();
    return rectFromEdges(nlohmann::json::parse(text.toStdString()).at(0));
}

QJsonObject screenRectJson(const QRectF& rect) {
    return QJsonObject{{QStringLiteral("l"), rect.left()},
                       {QStringLiteral("t"), rect.top()},
                       {QStringLiteral("r"), rect.right()},
                       {QStringLiteral("b"), rect.bottom()}};
}

std::optional<QRectF> frameBeforeFullscreen(const QRectF& screen, const QRectF& current, bool fullscreen) {
    const QRectF frame(screen.left() + kScreenInset, screen.top() + kScreenInset, kBeforeFullscreenWidth,
                       kBeforeFullscreenHeight);
    // For a screen at 0, 0 the target is 30, 30 with 600 x 400. A fullscreen window at 0, 0 with
    // 1920 x 1080 covers it and gives no frame; the same window not fullscreen, or fullscreen with
    // its left edge at 1920, gets the target.
    if (fullscreen && current.left() <= frame.left() && current.top() <= frame.top() &&
        current.width() >= frame.width() && current.height() >= frame.height()) {
        return std::nullopt;
    }
    return frame;
}

}  // namespace quillmar::common
