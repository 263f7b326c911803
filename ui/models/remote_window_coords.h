#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "ui/models/canvas_model.h"

namespace quillmar::model {

class CursorModel;

// A snapshot of a canvas model.
struct CanvasCoords {
    double x = 0;
    double y = 0;
    double scale = 1.0;
    double scrollX = 0;
    double scrollY = 0;
    ScrollStyle scrollStyle = ScrollStyle::scrollauto;
    QSizeF size{0, 0};

    static CanvasCoords fromCanvasModel(const CanvasModel& model);
    bool operator==(const CanvasCoords&) const = default;
};

// The peer-desktop position of a window view's top-left corner.
struct CursorCoords {
    QPointF offset{0, 0};

    static CursorCoords fromCursorModel(const CursorModel& model);
    bool operator==(const CursorCoords&) const = default;
};

// A remote window's geometry as the windows exchange it, as a JSON text: {"canvas": {"x", "y",
// "scale", "scrollX", "scrollY", "scrollStyle", "size": {"w", "h"}}, "cursor": {"offset_x",
// "offset_y"}, "windowRect": {"l", "t", "w", "h"}, "remoteRect": {...}}. Every number is written
// with a fraction part (100.0), and the reader takes only such numbers.
struct RemoteWindowCoords {
    QRectF windowRect;
    CanvasCoords canvas;
    CursorCoords cursor;
    QRectF remoteRect;
    QPointF relativeOffset{0, 0};  // filled by the receiver; not part of the JSON

    QString toJson() const;
    // Throws std::runtime_error for text that is not such a record: a missing key, a member that
    // is not an object, a number without a fraction part or a value of another kind.
    static RemoteWindowCoords fromJson(const QString& text);
};

}  // namespace quillmar::model
