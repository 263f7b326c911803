#pragma once

#include <QByteArray>
#include <QCursor>
#include <QImage>
#include <QString>

#include <map>
#include <optional>

namespace quillmar::native_model {

// The process's custom mouse cursors, by name. Every window's session models register into the
// same registry; a name registered several times (two windows showing one peer's cursor at one
// size) is one cursor, counted once per registration, and it goes only when every registration
// has been deleted. Used on the GUI thread only.
class CursorRegistry {
  public:
    static CursorRegistry& process();

    // Registers a cursor named `key` from PNG bytes, drawn at width x height with its hot spot at
    // (hotX, hotY), or at the pixel of the picture nearest to it when it lies outside (the first
    // pixel for a coordinate that is not a number); a name already registered keeps its picture
    // and counts one more registration. False (nothing registered) when the bytes are not an image.
    bool registerCursor(const QString& key, const QByteArray& png, int width, int height, double hotX, double hotY);
    // Releases one registration of `key`.
    void deleteCursor(const QString& key);

    // The cursor of a name, or none.
    std::optional<QCursor> cursor(const QString& key) const;
    int registrations(const QString& key) const;
    // Names with at least one registration.
    int size() const { return static_cast<int>(m_cursors.size()); }

  private:
    struct Entry {
        QImage image;
        QPoint hotSpot;
        int count = 0;
    };
    std::map<QString, Entry> m_cursors;
};

}  // namespace quillmar::native_model
