#include "host/core/session/session_work.h"

#include <vector>

namespace quillmar::core::session {
namespace {

// The thread's name (at most 15 characters).
const char* threadName(WorkKind kind) {
    switch (kind) {
        case WorkKind::Textures:
            return "qm-textures";
        case WorkKind::Recording:
            return "qm-recording";
        case WorkKind::PrintJobs:
            return "qm-print-jobs";
        case WorkKind::Forwards:
            return "qm-forwards";
    }
    return "qm-session-work";
}

}  // namespace

SessionWork::~SessionWork() { stop(); }

void SessionWork::enqueue(WorkKind kind, std::function<void()> task) {
    std::lock_guard lock(m_mutex);
    if (m_stopped) return;
    auto& loop = m_loops[kind];
    // Timers are not used: the loop only runs tasks, on the real clock.
    if (!loop) loop = std::make_unique<peer::TaskLoop>(peer::realClock(), threadName(kind));
    loop->post(std::move(task));
}

void SessionWork::drain() {
    std::vector<peer::TaskLoop*> loops;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [kind, loop] : m_loops) loops.push_back(loop.get());
    }
    for (auto* loop : loops) loop->drain();
}

void SessionWork::stop() {
    std::vector<peer::TaskLoop*> loops;
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        for (auto& [kind, loop] : m_loops) loops.push_back(loop.get());
    }
    // Outside the lock: a task that runs now may still post (and is then refused).
    for (auto* loop : loops) loop->stop();
}

}  // namespace quillmar::core::session
