#pragma once

#include <QString>

#include <functional>

#include "ui/utils/observable.h"
#include "ui/utils/timer.h"

namespace quillmar::common {

// The state of a counting-down button: from `submitTimeout` seconds down to 0, one second per
// tick once started; the tick after 0 stops the count and, with `submitOnTimeout`, presses the
// button (`submitTimeout` + 1 seconds after the start).
class Countdown {
  public:
    Countdown(int submitTimeout, bool submitOnTimeout, std::function<void()> onPressed,
              utils::Timers& timers = utils::Timers::process());

    // When the button is first shown.
    void start();
    // When the button goes away; no press follows.
    void stop() { m_timer.stop(); }

    const utils::Observable<int>& seconds() const { return m_seconds; }
    // "OK (3s)" from the translated text and the seconds left.
    static QString label(const QString& translatedText, int seconds);

  private:
    void tick();

    utils::Observable<int> m_seconds;
    bool m_submitOnTimeout;
    std::function<void()> m_onPressed;
    utils::ScopedTimer m_timer;
};

}  // namespace quillmar::common
