#include "ui/utils/timer.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <unordered_map>
#include <utility>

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
    // A callback going away may run code that starts or stops timers (a delayed coroutine ends), so
    // each round of timers leaves the map before it is deleted.
    while (!m_state->timers.empty()) {
        const std::unordered_map<Id, QTimer*> timers = std::exchange(m_state->timers, {});
        for (const auto& [id, timer] : timers) {
            delete timer;
        }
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

// Resumes the coroutine waiting in a Delay exactly once: when the timer fires, or, when the last
// copy of the timer's callback goes unfired, into `DelayDropped`.
class Delay::Wake {
  public:
    Wake(Delay& delay, std::coroutine_handle<> handle) : m_delay(&delay), m_handle(handle) {}
    Wake(const Wake&) = delete;
    Wake& operator=(const Wake&) = delete;
    ~Wake() {
        if (m_done) {
            return;
        }
        m_delay->m_dropped = true;
        if (!m_delay->m_arming) {
            m_handle.resume();
        }
    }

    void fire() {
        if (m_done) {
            return;
        }
        m_done = true;
        m_handle.resume();
    }

  private:
    Delay* m_delay;  // lives in the suspended frame until the frame is resumed
    std::coroutine_handle<> m_handle;
    bool m_done = false;
};

bool Delay::await_suspend(std::coroutine_handle<> handle) {
    m_arming = true;
    auto wake = std::make_shared<Wake>(*this, handle);
    m_timers.singleShot(m_ms, [wake = std::move(wake)] { wake->fire(); });
    m_arming = false;
    return !m_dropped;
}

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
