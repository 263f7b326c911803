/*
 * Moves a number from one value to another over time and hands each step to a callback. animate
 * cancels the move in progress, then step arms a one-shot timer again and again until the end
 * time.
 */
#include "ui/desktop/widgets/scroll_animation.h"

#include <QEasingCurve>
#include <QPointF>

#include <algorithm>
#include <cstdint>

namespace quillmar::desktop {

double easeCurve(double t) {
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

double linearCurve(double t) { return std::clamp(t, 0.0, 1.0); }

ScrollAnimation::ScrollAnimation(utils::Timers& timers) : m_timers(timers), m_timer(timers) {}

void ScrollAnimation::animate(double from, double to, int durationMs, std::function<void(double)> apply, Curve curve) {
    m_timer.stop();
    // Jumping straight to the target also keeps a zero duration out of the division in step.
    if (durationMs <= 0 || from == to) {
        apply(to);
        return;
    }
    step(from, to, m_timers.nowMs() + durationMs, durationMs, curve, std::move(apply));
}

void ScrollAnimation::step(double from, double to, std::int64_t end, int durationMs, Curve curve,
                           std::function<void(double)> apply) {
    // The last step falls exactly on the end of the move.
    const std::int64_t now = m_timers.nowMs();
    const int next = static_cast<int>(std::min<std::int64_t>(kStepMs, std::max<std::int64_t>(end - now, 0)));
    m_timer.startOnce(next, [this, from, to, end, durationMs, curve, apply = std::move(apply)]() mutable {
        const std::int64_t at = m_timers.nowMs();
        if (at >= end) {
            apply(to);
            return;
        }
        // Progress comes from the clock, so late ticks skip ahead instead of prolonging the move.
        // From 0 to 100 in 200 ms with 50 ms left, linearCurve gives 75.
        apply(from + (to - from) * curve(1.0 - static_cast<double>(end - at) / durationMs));
        step(from, to, end, durationMs, curve, std::move(apply));
    });
}

}  // namespace quillmar::desktop
