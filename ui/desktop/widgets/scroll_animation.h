#pragma once

#include <cstdint>
#include <functional>

#include "ui/utils/timer.h"

namespace quillmar::desktop {

// The share of the way covered at `t` (0 to 1) of the time.
using Curve = double (*)(double t);
// The "ease" curve, the cubic Bézier (0.25, 0.1, 0.25, 1.0).
double easeCurve(double t);
// The same speed all the way.
double linearCurve(double t);

// Moves a value from one number to another over a duration along a curve (the ease curve unless
// given), in steps on the given timers (about 60 a second); the last step lands exactly on the
// target. Starting again replaces the running move; destroying it stops it.
class ScrollAnimation {
  public:
    static constexpr int kStepMs = 16;

    explicit ScrollAnimation(utils::Timers& timers = utils::Timers::process());

    void animate(double from, double to, int durationMs, std::function<void(double)> apply, Curve curve = easeCurve);
    void stop() { m_timer.stop(); }
    bool running() const { return m_timer.active(); }

  private:
    void step(double from, double to, std::int64_t end, int durationMs, Curve curve, std::function<void(double)> apply);

    utils::Timers& m_timers;
    utils::ScopedTimer m_timer;
};

}  // namespace quillmar::desktop
