/*
 * Keeps floating panels at places that last: load() reads the stored text through parse(),
 * update() changes the place in memory and starts a delayed write, and that write goes through
 * format(). tryAdjust() also ends in update(), so a correction is stored like any other move.
 * KeyboardAvoidance and dragFrame() only compute coordinates and write no option; the caller
 * applies the result.
 */
#include "ui/common/draggable_position.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

#include "ui/utils/number_text.h"
#include "ui/utils/spawn.h"

namespace quillmar::common {

namespace {

constexpr int kStoreDelayMs = 500;
// A bar stays this far above the window's bottom edge.
constexpr double kBottomMargin = 28;

double clampAxis(double value, double size, double limit) {
    // With a limit of 400, a frame of size 100 dragged to 350 lands at 300, and one dragged to -20
    // lands at 0.
    if (value + size > limit) {
        return limit - size;
    }
    return value < 0 ? 0 : value;
}

}  // namespace

DraggableKeyPosition::DraggableKeyPosition(ShellCore& core, QString key, utils::Timers& timers)
    : m_core(core), m_key(std::move(key)), m_store(timers) {}

std::optional<QPointF> DraggableKeyPosition::parse(const QString& text) {
    const QStringList parts = text.split(u',');
    if (parts.size() != 2) {
        return std::nullopt;
    }
    bool xOk = false;
    bool yOk = false;
    const double x = parts[0].trimmed().toDouble(&xOk);
    const double y = parts[1].trimmed().toDouble(&yOk);
    // "inf" and "nan" read as numbers to Qt but are no places in a window.
    if (!xOk || !yOk || !std::isfinite(x) || !std::isfinite(y)) {
        return std::nullopt;
    }
    return QPointF(x, y);
}

QString DraggableKeyPosition::format(QPointF position) {
    return QString::fromStdString(utils::decimalText(position.x()) + ',' + utils::decimalText(position.y()));
}

void DraggableKeyPosition::load() {
    // Sets the field directly instead of through update(), so loading schedules no write. Text
    // that parse() refuses leaves the position unset.
    m_position = parse(m_core.getLocalUiOption(m_key)).value_or(QPointF(kUnset, kUnset));
}

void DraggableKeyPosition::update(QPointF position) {
    m_position = position;
    scheduleStore();
}

void DraggableKeyPosition::tryAdjust(const QSizeF& window, double width, double height, double scale) {
    // Without this return the unset marker would be clamped to 0,0 and stored as a real place.
    if (isInvalid()) {
        return;
    }
    const double w = width * scale;
    const double h = height * scale;
    double x = m_position.x();
    double y = m_position.y();
    if (x + w > window.width()) {
        x = window.width() - w;
    }
    if (y + h > window.height() - kBottomMargin) {
        y = window.height() - kBottomMargin - h;
    }
    // Comes after the right and bottom limits, so a bar larger than the window starts at 0 and not
    // at a negative offset.
    x = std::max(x, 0.0);
    y = std::max(y, 0.0);
    if (QPointF(x, y) != m_position) {
        update(QPointF(x, y));
    }
}

void DraggableKeyPosition::scheduleStore() {
    m_store.startOnce(kStoreDelayMs, [this] {
        // m_position is read when the timer fires, so the write carries the latest place.
        utils::spawn(m_core.setLocalUiOption(m_key, format(m_position)), "store draggable position");
    });
}

DraggablePositions::DraggablePositions(ShellCore& core, utils::Timers& timers)
    : chatWindow(core, QStringLiteral("draggablePositionChat"), timers),
      mobileActions(core, QStringLiteral("draggablePositionMobile"), timers),
      iosActions(core, QStringLiteral("draggablePositionIOS"), timers) {}

void DraggablePositions::load() {
    chatWindow.load();
    mobileActions.load();
    iosActions.load();
}

double KeyboardAvoidance::follow(double inset, double y, double height, double windowHeight) {
    // Only the step from no inset to an inset saves y. In a window 800 high with an inset of 300,
    // a panel 400 high at 200 moves to 100, while 200 stays saved for the return.
    if (inset > 0 && m_lastInset <= 0) {
        m_keyboardShown = true;
        m_savedY = y;
    }
    m_lastInset = inset;
    if (inset <= 0) {
        if (!m_keyboardShown) {
            return y;
        }
        m_keyboardShown = false;
        return m_savedY;
    }
    const double limit = windowHeight - inset;
    return y + height > limit ? limit - height : y;
}

QPointF dragFrame(QPointF position, QPointF delta, const QSizeF& frame, const QSizeF& window) {
    return QPointF(clampAxis(position.x() + delta.x(), frame.width(), window.width()),
                   clampAxis(position.y() + delta.y(), frame.height(), window.height()));
}

}  // namespace quillmar::common
