#pragma once

#include <QPointF>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/gesture/dispatcher.h"
#include "platform/gesture/recognizer.h"
#include "platform/gesture/scheduler.h"
#include "platform/input/pointer_event.h"
#include "tests/platform/gesture/case_name.h"
#include "tests/ui/support/manual_timers.h"
#include "ui/utils/timer.h"

inline void PrintTo(const QPointF& point, std::ostream* os) { *os << "(" << point.x() << ", " << point.y() << ")"; }

namespace quillmar::platform::gesture::testing {

using input::PointerDeviceKind;
using input::PointerEventType;

// Synthetic pointers on virtual time, fed through one dispatcher. The view is offset by (100, 50)
// in the window, so local positions differ from global ones; deltas and time stamps are filled
// in as the window system would.
class TouchScreen {
  public:
    static inline const QTransform kToLocal = QTransform::fromTranslate(-100, -50);

    quillmar::testing::ManualTimers timers;
    TimersScheduler<utils::Timers> scheduler{timers};
    GestureDispatcher dispatcher{scheduler};

    void down(int finger, QPointF at, int buttons = 1, PointerDeviceKind kind = PointerDeviceKind::touch) {
        m_fingers[finger] = Finger{at, buttons, kind};
        send(PointerEventType::down, finger, {});
    }
    void moveTo(int finger, QPointF to) {
        const QPointF delta = to - m_fingers.at(finger).position;
        m_fingers.at(finger).position = to;
        send(PointerEventType::move, finger, delta);
    }
    void moveBy(int finger, QPointF by) { moveTo(finger, m_fingers.at(finger).position + by); }
    void up(int finger) { end(PointerEventType::up, finger); }
    void cancel(int finger) { end(PointerEventType::cancel, finger); }
    void wait(int ms) { timers.advance(ms); }
    // A press and release `heldMs` apart.
    void tap(int finger, QPointF at, int heldMs = 50) {
        down(finger, at);
        wait(heldMs);
        up(finger);
    }

  private:
    struct Finger {
        QPointF position;
        int buttons;
        PointerDeviceKind kind;
    };

    void send(PointerEventType type, int finger, QPointF delta) {
        const Finger& f = m_fingers.at(finger);
        input::PointerEventData event;
        event.type = type;
        event.kind = f.kind;
        event.pointer = finger;
        event.position = f.position;
        event.localPosition = kToLocal.map(f.position);
        event.delta = delta;
        event.buttons = type == PointerEventType::up ? 0 : f.buttons;
        event.timeStampMs = timers.nowMs();
        event.transform = kToLocal;
        dispatcher.handlePointerEvent(event);
    }
    void end(PointerEventType type, int finger) {
        send(type, finger, {});
        m_fingers.erase(finger);
    }

    std::map<int, Finger> m_fingers;
};

// "x,y" with the shortest exact digits.
inline std::string text(QPointF point) { return QString("%1,%2").arg(point.x()).arg(point.y()).toStdString(); }

inline std::string text(PointerDeviceKind kind) {
    switch (kind) {
        case PointerDeviceKind::mouse:
            return "mouse";
        case PointerDeviceKind::touch:
            return "touch";
        case PointerDeviceKind::trackpad:
            return "trackpad";
        case PointerDeviceKind::stylus:
            return "stylus";
        case PointerDeviceKind::unknown:
            break;
    }
    return "unknown";
}

// What the callbacks were called with, each line led by the virtual milliseconds since the log
// was made: "300 onDoubleFinerTap 0,0 touch".
class CallLog {
  public:
    explicit CallLog(const quillmar::testing::ManualTimers& timers) : m_timers(timers), m_start(timers.nowMs()) {}
    void add(const std::string& what) { lines.push_back(std::to_string(m_timers.nowMs() - m_start) + " " + what); }
    std::vector<std::string> lines;

  private:
    const quillmar::testing::ManualTimers& m_timers;
    std::int64_t m_start;
};

// A recognizer that joins every pointer and does only what the test tells it, logging what the
// arena tells it as "name:accept" and "name:reject".
class ProbeRecognizer final : public GestureRecognizer {
  public:
    ProbeRecognizer(GestureDispatcher& dispatcher, std::string name, std::vector<std::string>& log)
        : GestureRecognizer(dispatcher), m_name(std::move(name)), m_log(log), m_arena(dispatcher.arena()) {}

    void addAllowedPointer(const PointerEventData& down) override {
        m_entries[down.pointer] = m_arena.add(down.pointer, this);
        if (holdEveryPointer) m_arena.hold(down.pointer);
    }
    void acceptGesture(int pointer) override {
        m_log.push_back(m_name + ":accept");
        if (onAccept) onAccept(pointer);
    }
    void rejectGesture(int) override { m_log.push_back(m_name + ":reject"); }

    // The pointers it joined, by the order they went down.
    int pointer(std::size_t index) const {
        auto it = m_entries.begin();
        std::advance(it, index);
        return it->first;
    }
    void claim(std::size_t index) { m_entries.at(pointer(index)).accept(); }
    void leave(std::size_t index) { m_entries.at(pointer(index)).reject(); }
    void release(std::size_t index) { m_arena.release(pointer(index)); }

    bool holdEveryPointer = false;
    std::function<void(int)> onAccept;

  private:
    std::string m_name;
    std::vector<std::string>& m_log;
    GestureArena& m_arena;
    std::map<int, ArenaEntry> m_entries;
};

}  // namespace quillmar::platform::gesture::testing
