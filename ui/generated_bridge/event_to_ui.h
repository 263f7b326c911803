#pragma once

#include <QHashFunctions>
#include <QString>

#include <cstdint>
#include <functional>

namespace quillmar::bridge {

// One item of a session's stream: an event (the JSON text of an object whose "name" selects its
// handler, or the text "close"), the notice that a new RGBA frame of a display can be read, or
// the notice that the core renders a display into a texture (GPU or pixel buffer).
// Wire form of the payload: [0, text], [1, display], [2, display, gpu].
class EventToUI {
  public:
    enum class Kind { Event = 0, Rgba = 1, Texture = 2 };

    static EventToUI event(QString text) { return EventToUI(Kind::Event, std::move(text), 0, false); }
    static EventToUI rgba(int64_t display) { return EventToUI(Kind::Rgba, {}, display, false); }
    static EventToUI texture(int64_t display, bool gpu) { return EventToUI(Kind::Texture, {}, display, gpu); }

    Kind kind() const { return m_kind; }
    bool isEvent() const { return m_kind == Kind::Event; }
    bool isRgba() const { return m_kind == Kind::Rgba; }
    bool isTexture() const { return m_kind == Kind::Texture; }
    // Members of the variants; the others read as "", 0 and false.
    const QString& text() const { return m_text; }
    int64_t display() const { return m_display; }
    bool gpu() const { return m_gpu; }

    bool operator==(const EventToUI& other) const = default;

  private:
    EventToUI(Kind kind, QString text, int64_t display, bool gpu)
        : m_kind(kind), m_text(std::move(text)), m_display(display), m_gpu(gpu) {}

    Kind m_kind;
    QString m_text;
    int64_t m_display;
    bool m_gpu;
};

inline size_t qHash(const EventToUI& item, size_t seed = 0) {
    return qHashMulti(seed, static_cast<int>(item.kind()), item.text(), item.display(), item.gpu());
}

}  // namespace quillmar::bridge

template <>
struct std::hash<quillmar::bridge::EventToUI> {
    size_t operator()(const quillmar::bridge::EventToUI& item) const { return quillmar::bridge::qHash(item); }
};
