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

// The turns of each URL text, the one holding it first. A URL with no turn has no entry.
using Queue = std::deque<Waiting>;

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
    queue.push_back({m_id, m_ready});
}

UrlTurn::~UrlTurn() {
    auto found = queues().find(m_url);
    Queue& queue = found->second;
    const bool holding = queue.front().id == m_id;
    queue.erase(std::find_if(queue.begin(), queue.end(), [this](const Waiting& w) { return w.id == m_id; }));
    if (queue.empty()) {
        queues().erase(found);
        return;
    }
    if (!holding) return;
    // The next one gets the turn on the next turn of the event loop. Should it be destroyed
    // before then, its own destructor passes the turn on in the same way.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [url = m_url] {
            auto queue = queues().find(url);
            if (queue == queues().end() || queue->second.front().ready.settled()) return;
            queue->second.front().ready.resolve();
        },
        Qt::QueuedConnection);
}

int UrlTurn::queued(const QString& url) {
    auto found = queues().find(url);
    return found == queues().end() ? 0 : static_cast<int>(found->second.size());
}

}  // namespace quillmar::utils
