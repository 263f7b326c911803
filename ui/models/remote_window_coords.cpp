/*
 * Copies a remote window's geometry out of its models and carries it between windows as JSON text.
 * toJson() and fromJson() must stay in step: a key renamed in one makes the other throw or, for
 * the scroll style, fall back. The small readers throw on the first bad member, so the caller gets
 * a whole record or none.
 */
#include "ui/models/remote_window_coords.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

#include "ui/models/canvas_model.h"
#include "ui/models/cursor_model.h"

namespace quillmar::model {

namespace {

using Json = nlohmann::ordered_json;

// A floating-point member; an integer, text or missing key is refused.
double floatOf(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) throw std::runtime_error(std::string("missing key ") + key);
    // 100.0 is taken and 100 is refused. The library writes a double with its fraction but a
    // non-finite one as null, so such a value can be written and is refused here.
    if (!it->is_number_float()) throw std::runtime_error(std::string(key) + " is not a floating-point number");
    return it->get<double>();
}

// The result points into the given document, which must outlive it.
const Json& objectOf(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) throw std::runtime_error(std::string("missing key ") + key);
    if (!it->is_object()) throw std::runtime_error(std::string(key) + " is not an object");
    return *it;
}

Json rectToJson(const QRectF& rect) {
    return Json{{"l", rect.left()}, {"t", rect.top()}, {"w", rect.width()}, {"h", rect.height()}};
}

QRectF rectFromJson(const Json& json) {
    const double l = floatOf(json, "l");
    const double t = floatOf(json, "t");
    // The rectangle is built from two corners, so the size is added to the origin: l = 10 and w =
    // 100 give a right edge of 110.
    return QRectF(QPointF(l, t), QPointF(l + floatOf(json, "w"), t + floatOf(json, "h")));
}

Json canvasToJson(const CanvasCoords& c) {
    return Json{{"x", c.x},
                {"y", c.y},
                {"scale", c.scale},
                {"scrollX", c.scrollX},
                {"scrollY", c.scrollY},
                {"scrollStyle", c.scrollStyle == ScrollStyle::scrollauto ? "scrollauto" : "scrollbar"},
                {"size", Json{{"w", c.size.width()}, {"h", c.size.height()}}}};
}

CanvasCoords canvasFromJson(const Json& json) {
    CanvasCoords c;
    c.x = floatOf(json, "x");
    c.y = floatOf(json, "y");
    c.scale = floatOf(json, "scale");
    c.scrollX = floatOf(json, "scrollX");
    c.scrollY = floatOf(json, "scrollY");
    // Unlike the numbers, this member is lenient: a missing, non-text or unknown style reads as
    // scrollbar, which is also how toJson() writes every style but scrollauto.
    auto style = json.find("scrollStyle");
    const bool scrollAuto = style != json.end() && style->is_string() && style->get<std::string>() == "scrollauto";
    c.scrollStyle = scrollAuto ? ScrollStyle::scrollauto : ScrollStyle::scrollbar;
    const Json& size = objectOf(json, "size");
    c.size = QSizeF(floatOf(size, "w"), floatOf(size, "h"));
    return c;
}

}  // namespace

CanvasCoords CanvasCoords::fromCanvasModel(const CanvasModel& model) {
    CanvasCoords c;
    c.x = model.x;
    c.y = model.y;
    c.scale = model.scale;
    c.scrollX = model.scrollX;
    c.scrollY = model.scrollY;
    c.scrollStyle = model.scrollStyle;
    c.size = model.size;
    return c;
}

CursorCoords CursorCoords::fromCursorModel(const CursorModel& model) { return CursorCoords{model.offset()}; }

QString RemoteWindowCoords::toJson() const {
    const Json json{{"canvas", canvasToJson(canvas)},
                    {"cursor", Json{{"offset_x", cursor.offset.x()}, {"offset_y", cursor.offset.y()}}},
                    {"windowRect", rectToJson(windowRect)},
                    {"remoteRect", rectToJson(remoteRect)}};
    return QString::fromStdString(json.dump());
}

RemoteWindowCoords RemoteWindowCoords::fromJson(const QString& text) {
    // With exceptions off, malformed text yields a discarded value, so the caller sees the same
    // std::runtime_error as for any other bad record.
    const Json json = Json::parse(text.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        throw std::runtime_error("remote window coordinates are not a JSON object");
    RemoteWindowCoords coords;
    coords.windowRect = rectFromJson(objectOf(json, "windowRect"));
    coords.canvas = canvasFromJson(objectOf(json, "canvas"));
    const Json& cursor = objectOf(json, "cursor");
    coords.cursor.offset = QPointF(floatOf(cursor, "offset_x"), floatOf(cursor, "offset_y"));
    coords.remoteRect = rectFromJson(objectOf(json, "remoteRect"));
    return coords;
}

}  // namespace quillmar::model
