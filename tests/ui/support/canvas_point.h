#pragma once

#include <QPoint>

// Where a pixel of the picture shows in the session view's image: the canvas's offset, and its
// scale applied to the pixel's coordinates.
namespace quillmar::testing {

inline QPoint canvasPoint(double canvasX, double canvasY, double scale, QPoint picture) {
    return QPoint(int(canvasX + picture.x() * scale), int(canvasY + picture.y() * scale));
}

}  // namespace quillmar::testing
