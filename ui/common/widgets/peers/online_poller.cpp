/*
 * Decides when to ask for the online state of the visible cards. Visibility and focus events only
 * update sets, times and counters; a single coroutine loop compares them at each turn and sends
 * the query, except that a reload asks at once. The last queried set tells a pending change from a
 * periodic repeat.
 */
#include "ui/common/widgets/peers/online_poller.h"

#include <QPointer>

#include <algorithm>
#include <exception>

#include "libs/vorn_common/src/log/log.h"
#include "ui/utils/spawn.h"

namespace quillmar::peers_view {

namespace {

constexpr const char* kLogTarget = "ui::peers_view";
// A card counts as visible above this fraction.
constexpr double kVisibleFraction = 0.00001;

}  // namespace

OnlinePoller::OnlinePoller(utils::Timers& timers, Query query, PublicServerQuestion isUsingPublicServer,
                           QObject* parent)
    : QObject(parent),
      m_timers(timers),
      m_query(std::move(query)),
      m_isUsingPublicServer(std::move(isUsingPublicServer)),
      m_lastChangeTime(timers.nowMs()),
      m_lastQueryTime(timers.nowMs()) {}

OnlinePoller::~OnlinePoller() { m_exiting = true; }

void OnlinePoller::start() { utils::spawn(run(QPointer<OnlinePoller>(this), &m_timers), "online polling"); }

// The weak pointer is tested after each wait because the poller may be destroyed meanwhile. The
// timers come separately so that the delay needs no member of it.
QCoro::Task<> OnlinePoller::run(QPointer<OnlinePoller> self, utils::Timers* timers) {
    bool publicServer = true;
    try {
        QCoro::Task<bool> asking = self->m_isUsingPublicServer();
        publicServer = co_await asking;
    } catch (const std::exception& error) {
        VORN_WARN(kLogTarget, "whether the public server is used is unknown, polling as on it: {}", error.what());
    }
    if (!self) co_return;
    self->m_publicServer = publicServer;
    if (!publicServer) self->m_queryIntervalMs = kOtherIntervalMs;
    while (self && !self->m_exiting) {
        self->turn();
        co_await utils::delay(kTurnMs, *timers);
    }
}

// After a change at 0 ms, turns at multiples of 300 ms query at 1200, the first turn past the
// settle time. queryStep dates that query back by the interval, so the turn at 1500 repeats it.
void OnlinePoller::turn() {
    const std::int64_t now = m_timers.nowMs();
    if (m_visibleIds == m_lastQueryIds) {
        const bool mayRepeat = m_queryCount < kPublicRepeats || !m_publicServer;
        if (m_windowActive && mayRepeat && now - m_lastQueryTime >= m_queryIntervalMs && !m_visibleIds.isEmpty()) {
            query(m_visibleIds);
            m_lastQueryTime = now;
            ++m_queryCount;
        }
    } else if (now - m_lastChangeTime > kSettleMs) {
        queryStep(false);
    }
}

void OnlinePoller::queryStep(bool loadMark) {
    if (!m_visibleIds.isEmpty()) {
        query(m_visibleIds);
        m_queryCount = 0;
    }
    // Taken over even when the set is empty, so the next turn sees no pending change.
    m_lastQueryIds = m_visibleIds;
    const std::int64_t now = m_timers.nowMs();
    if (loadMark) {
        m_lastChangeTime = now;
    } else {
        // The first periodic repeat falls due on the next turn.
        m_lastQueryTime = now - m_queryIntervalMs;
    }
}

void OnlinePoller::query(const QSet<QString>& ids) {
    QStringList sorted(ids.begin(), ids.end());
    // A set has no fixed order; sorting gives the same list for the same IDs.
    std::sort(sorted.begin(), sorted.end());
    m_query(sorted);
}

void OnlinePoller::setVisibility(const QString& id, double fraction) {
    if (fraction > kVisibleFraction) {
        m_visibleIds.insert(id);
    } else {
        m_visibleIds.remove(id);
    }
    // Stamped even if the set stays the same, so steady scrolling keeps putting the query off.
    m_lastChangeTime = m_timers.nowMs();
}

void OnlinePoller::reloaded(const QStringList& ids) {
    m_visibleIds = QSet<QString>(ids.begin(), ids.end());
    queryStep(true);
}

void OnlinePoller::windowFocused() {
    m_queryCount = 0;
    m_windowActive = true;
}

void OnlinePoller::windowBlurred() {
    // A later change of the visible set resets this count, so the flag below is what holds repeats
    // back without the focus.
    m_queryCount = kPublicRepeats;
    m_windowActive = false;
}

}  // namespace quillmar::peers_view
