#include "ui/utils/timer.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <unordered_map>

namespace quillmar::utils {

namespace {

Timers* g_installed = nullptr;

}  // namespace

Timers& Timers::process() {
    if (g_installed != nullptr) {
        return *g_installed;
    }
    static QtTimers real;
    return real;
}

Timers* Timers::install(Timers* timers) {
    Timers* previous = g_installed;
    g_installed = timers;
    return previous;
}

struct QtTimers::State {
    Id next = 1;
    std::unordered_map<Id, QTimer*> timers;
};

QtTimers::QtTimers() : m_state(std::make_unique<State>()) {}

QtTimers::~QtTimers() {
    for (auto& [id, timer] : m_state->timers) {
        delete timer;
    }
}

Timers::Id QtTimers::singleShot(int ms, Callback callback) {
    const Id id = m_state->next++;
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    m_state->timers.emplace(id, timer);
    QObject::connect(timer, &QTimer::timeout, [this, id, callback = std::move(callback)] {
        // Forget the timer before running the callback, so the callback may start new ones.
        auto it = m_state->timers.find(id);
        if (it == m_state->timers.end()) {
            return;
        }
        it->second->deleteLater();
        m_state->timers.erase(it);
        callback();
    });
    timer->start(std::max(ms, 0));
    return id;
}

Timers::Id QtTimers::periodic(int ms, Callback callback) {
    const Id id = m_state->next++;
    auto* timer = new QTimer;
    timer->setTimerType(Qt::PreciseTimer);
    m_state->timers.emplace(id, timer);
    QObject::connect(timer, &QTimer::timeout, std::move(callback));
    timer->start(std::max(ms, 1));
    return id;
}

void QtTimers::cancel(Id id) {
    auto it = m_state->timers.find(id);
    if (it == m_state->timers.end()) {
        return;
    }
    it->second->stop();
    it->second->deleteLater();
    m_state->timers.erase(it);
}

std::int64_t QtTimers::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }

void ScopedTimer::startOnce(int ms, Timers::Callback callback) {
    stop();
    m_id = m_timers->singleShot(ms, [this, callback = std::move(callback)] {
        m_id = 0;
        callback();
    });
}

void ScopedTimer::startPeriodic(int ms, Timers::Callback callback) {
    stop();
    m_id = m_timers->periodic(ms, std::move(callback));
}

void ScopedTimer::stop() {
    if (m_id != 0) {
        m_timers->cancel(m_id);
        m_id = 0;
    }
}

}  // namespace quillmar::utils
