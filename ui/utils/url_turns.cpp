#include "ui/utils/url_turns.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <deque>
#include <map>

namespace quillmar::utils {

namespace {

struct Waiting {
    std::uint64_t id;
    async::Promise<void> ready;
};

// The turns of one URL text, the one holding it first, and whether an earlier turn left its
// outcome unread in the core. A URL with neither has no entry.
struct Queue {
    std::deque<Waiting> turns;
    bool unreadOutcome = false;

    bool empty() const { return turns.empty(); }
    Waiting& front() { return turns.front(); }
};

std::map<QString, Queue>& queues() {
    static std::map<QString, Queue> all;
    return all;
}

std::uint64_t nextId() {
    static std::uint64_t last = 0;
    return ++last;
}

}  // namespace

UrlTurn::UrlTurn(QString url) : m_url(std::move(url)), m_id(nextId()) {
    Queue& queue = queues()[m_url];
    if (queue.empty()) m_ready.resolve();
    queue.turns.push_back({m_id, m_ready});
}

UrlTurn::~UrlTurn() {
    auto found = queues().find(m_url);
    Queue& queue = found->second;
    const bool holding = queue.front().id == m_id;
    queue.turns.erase(
        std::find_if(queue.turns.begin(), queue.turns.end(), [this](const Waiting& w) { return w.id == m_id; }));
    if (holding && m_outcomePending) queue.unreadOutcome = true;
    if (queue.empty()) {
        if (!queue.unreadOutcome) queues().erase(found);
        return;
    }
    if (!holding) return;
    // The next one gets the turn on the next turn of the event loop. Should it be destroyed
    // before then, its own destructor passes the turn on in the same way.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [url = m_url] {
            auto queue = queues().find(url);
            if (queue == queues().end() || queue->second.empty() || queue->second.front().ready.settled()) return;
            queue->second.front().ready.resolve();
        },
        Qt::QueuedConnection);
}

bool UrlTurn::earlierOutcomeUnread() const { return queues().at(m_url).unreadOutcome; }

void UrlTurn::earlierOutcomeRead() { queues().at(m_url).unreadOutcome = false; }

int UrlTurn::queued(const QString& url) {
    auto found = queues().find(url);
    return found == queues().end() ? 0 : static_cast<int>(found->second.turns.size());
}

}  // namespace quillmar::utils
