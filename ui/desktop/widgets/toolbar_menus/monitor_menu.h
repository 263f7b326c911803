#pragma once

// The monitor menu of the remote toolbar, shown while the peer has two displays or more: either a
// row of numbered monitor buttons in the bar ("show_monitors_toolbar" is "Y"), or the "Select
// Monitor" button whose icon is a miniature of the peer's display layout.

#include <QList>
#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

#include "ui/models/peer_info.h"

class QPainter;
class QWidget;

namespace quillmar::model {
class FFI;
}

namespace quillmar::remote_toolbar {

// The miniature of the displays, 32 logical pixels high: the layout fills 24 of them.
struct MiniatureBox {
    QRectF box;
    double fontSize = 0;
};
struct Miniature {
    double width = 0;
    double height = 0;
    std::vector<MiniatureBox> boxes;  // one per display, in order
};
// `bounds`: the bounding rectangle of the displays at their scale (none without displays).
Miniature monitorMiniature(const QList<model::Display>& displays, const std::optional<QRectF>& bounds);
// Paints `miniature` into `box`, the current display filled with `highlight`.
void paintMiniature(QPainter& painter, const QRectF& box, const Miniature& miniature, int currentDisplay,
                    quint32 highlight);

QWidget* makeMonitorMenu(const std::shared_ptr<model::FFI>& ffi);

}  // namespace quillmar::remote_toolbar
