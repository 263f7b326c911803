/*
 * Counts an observable number down once a second and may press the button at the end.
 */
#include "ui/common/countdown.h"

namespace quillmar::common {

Countdown::Countdown(int submitTimeout, bool submitOnTimeout, std::function<void()> onPressed, utils::Timers& timers)
    : m_seconds(submitTimeout),
      m_submitOnTimeout(submitOnTimeout),
      m_onPressed(std::move(onPressed)),
      m_timer(timers) {}

void Countdown::start() {
    m_timer.startPeriodic(1000, [this] { tick(); });
}

void Countdown::tick() {
    // From 3 the ticks set 2, 1 and 0; the fourth finds 0 and goes on below.
    if (m_seconds.value() > 0) {
        m_seconds.set(m_seconds.value() - 1);
        return;
    }
    // Stopped first, so no further tick can arrive while the callback runs.
    m_timer.stop();
    if (m_submitOnTimeout && m_onPressed) {
        m_onPressed();
    }
}

QString Countdown::label(const QString& translatedText, int seconds) {
    return translatedText + QStringLiteral(" (") + QString::number(seconds) + QStringLiteral("s)");
}

}  // namespace quillmar::common
