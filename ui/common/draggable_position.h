#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

#include "ui/common/generated/shell_core.h"
#include "ui/utils/timer.h"

namespace quillmar::common {

// The stored position of a floating view (the chat window, the actions bar) under a local UI
// option as "x,y", each number in its shortest form with a fraction ("120.0,348.5"); a change is
// stored 500 ms after the last one.
class DraggableKeyPosition {
  public:
    static constexpr double kUnset = -999999;

    DraggableKeyPosition(ShellCore& core, QString key, utils::Timers& timers = utils::Timers::process());

    void load();
    bool isInvalid() const { return m_position == QPointF(kUnset, kUnset); }
    QPointF position() const { return m_position; }
    void update(QPointF position);
    // Moves a placed bar of `width` × `height` at `scale` back inside a window of `window` size,
    // keeping it above the window's 28-px title bar height from the bottom; a move is stored.
    void tryAdjust(const QSizeF& window, double width, double height, double scale);

    // "x,y" as exactly two finite decimal numbers, else absent.
    static std::optional<QPointF> parse(const QString& text);
    // The stored form of a position.
    static QString format(QPointF position);

  private:
    void scheduleStore();

    ShellCore& m_core;
    QString m_key;
    QPointF m_position{kUnset, kUnset};
    utils::ScopedTimer m_store;
};

// The remembered places of a window's floating panels, read once when a session window starts.
struct DraggablePositions {
    DraggablePositions(ShellCore& core, utils::Timers& timers = utils::Timers::process());
    void load();

    DraggableKeyPosition chatWindow;     // "draggablePositionChat"
    DraggableKeyPosition mobileActions;  // "draggablePositionMobile"
    DraggableKeyPosition iosActions;     // "draggablePositionIOS": loaded, moved by no panel here
};

// How a panel makes way for an on-screen keyboard: when one comes up (a bottom inset after
// none) the panel's place is remembered; while it is up a panel whose bottom would lie under
// it ends just above it; when it goes the remembered place comes back.
class KeyboardAvoidance {
  public:
    // The panel's top after the window's bottom inset became `inset` (0 without a keyboard).
    double follow(double inset, double y, double height, double windowHeight);

  private:
    bool m_keyboardShown = false;
    double m_savedY = 0;
    double m_lastInset = 0;
};

// The new top-left corner of a frame of `frame` size dragged by `delta` inside a window of
// `window` size: it stops flush with the right and bottom edges, and at 0 on the left and top.
QPointF dragFrame(QPointF position, QPointF delta, const QSizeF& frame, const QSizeF& window);

}  // namespace quillmar::common
