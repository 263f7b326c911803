#include "ui/models/native_model/cursor_registry.h"

#include <QPixmap>

namespace quillmar::native_model {

namespace {

// A hot-spot coordinate as a pixel of a picture `size` pixels across: the nearest pixel of the
// picture to a coordinate outside it, the first for one that is not a number.
int pixelWithin(double coordinate, int size) {
    if (!(coordinate > 0)) return 0;
    return coordinate >= size - 1 ? size - 1 : static_cast<int>(coordinate);
}

}  // namespace

CursorRegistry& CursorRegistry::process() {
    static CursorRegistry registry;
    return registry;
}

bool CursorRegistry::registerCursor(const QString& key, const QByteArray& png, int width, int height, double hotX,
                                    double hotY) {
    auto it = m_cursors.find(key);
    if (it != m_cursors.end()) {
        ++it->second.count;
        return true;
    }
    QImage image = QImage::fromData(png, "PNG");
    if (image.isNull() || width <= 0 || height <= 0) return false;
    if (image.width() != width || image.height() != height)
        image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_cursors.emplace(key, Entry{image, QPoint(pixelWithin(hotX, width), pixelWithin(hotY, height)), 1});
    return true;
}

void CursorRegistry::deleteCursor(const QString& key) {
    auto it = m_cursors.find(key);
    if (it == m_cursors.end()) return;
    if (--it->second.count <= 0) m_cursors.erase(it);
}

std::optional<QCursor> CursorRegistry::cursor(const QString& key) const {
    auto it = m_cursors.find(key);
    if (it == m_cursors.end()) return std::nullopt;
    return QCursor(QPixmap::fromImage(it->second.image), it->second.hotSpot.x(), it->second.hotSpot.y());
}

int CursorRegistry::registrations(const QString& key) const {
    auto it = m_cursors.find(key);
    return it == m_cursors.end() ? 0 : it->second.count;
}

}  // namespace quillmar::native_model
