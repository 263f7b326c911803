#pragma once

#include <QString>

#include <cstdint>

#include "libs/async/future.h"

namespace quillmar::utils {

// Turns per URL text, process-wide: the core keeps one proxied outcome per URL text, so at most
// one request per URL text may be in the core at a time. A `UrlTurn` queues for its URL's turn
// when made; `ready()` settles when the turn is its own, in the order the turns were made. The
// turn passes to the next one on the next turn of the event loop after this one is destroyed, so
// the next request never runs inside the end of the previous one. Destroyed before its turn came,
// it leaves the queue. GUI thread only.
//
// The core also takes no new request to a URL whose outcome nobody read. A turn whose request the
// core took and which ends before it read the outcome (its window went) leaves that outcome to the
// URL: the next turn of the URL, made later or waiting already, is told to read it first.
class UrlTurn {
  public:
    explicit UrlTurn(QString url);
    ~UrlTurn();
    UrlTurn(const UrlTurn&) = delete;
    UrlTurn& operator=(const UrlTurn&) = delete;

    async::Future<void> ready() const { return m_ready.future(); }

    // The core took this turn's request; its outcome waits there until `outcomeRead`.
    void requestStarted() { m_outcomePending = true; }
    void outcomeRead() { m_outcomePending = false; }
    // Whether an earlier turn of the URL ended with its outcome unread in the core; once this
    // turn read it, `earlierOutcomeRead` says so.
    bool earlierOutcomeUnread() const;
    void earlierOutcomeRead();

    // How many turns of `url` are held or waiting (0 when none, an outcome left unread aside).
    static int queued(const QString& url);

  private:
    QString m_url;
    std::uint64_t m_id;
    async::Promise<void> m_ready;
    bool m_outcomePending = false;
};

}  // namespace quillmar::utils
