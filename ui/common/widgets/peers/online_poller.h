#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

#include <qcoro/qcorotask.h>

#include "ui/utils/timer.h"

namespace quillmar::peers_view {

// Keeps the online dots of a peers view's visible cards current. It asks for the online state
// of the visible IDs once they have been stable for more than 1 s, repeats 300 ms later and then
// every interval (20 s, or 6 s when no public server is used): on the public server at most three
// repeats until the visible set changes or the window regains the focus. Without the focus only
// changes of the visible set cause queries. One loop, one turn every 300 ms, from `start` until
// `stop` or the poller's end.
class OnlinePoller : public QObject {
  public:
    using Query = std::function<void(const QStringList& ids)>;
    using PublicServerQuestion = std::function<QCoro::Task<bool>()>;

    static constexpr int kTurnMs = 300;
    static constexpr int kSettleMs = 1000;
    static constexpr int kPublicIntervalMs = 20'000;
    static constexpr int kOtherIntervalMs = 6'000;
    static constexpr int kPublicRepeats = 3;

    OnlinePoller(utils::Timers& timers, Query query, PublicServerQuestion isUsingPublicServer,
                 QObject* parent = nullptr);
    ~OnlinePoller() override;

    // Asks whether the public server is used, then runs the loop.
    void start();
    // The loop ends at its next turn.
    void stop() { m_exiting = true; }

    // A card's visible fraction changed.
    void setVisibility(const QString& id, double fraction);
    // After a reload: every shown card counts as visible and is asked for at once.
    void reloaded(const QStringList& ids);

    void windowFocused();
    void windowBlurred();

    const QSet<QString>& visibleIds() const { return m_visibleIds; }
    int queryCount() const { return m_queryCount; }
    int queryInterval() const { return m_queryIntervalMs; }
    bool windowActive() const { return m_windowActive; }

  private:
    static QCoro::Task<> run(QPointer<OnlinePoller> self, utils::Timers* timers);
    void turn();
    void queryStep(bool loadMark);
    void query(const QSet<QString>& ids);

    utils::Timers& m_timers;
    Query m_query;
    PublicServerQuestion m_isUsingPublicServer;
    QSet<QString> m_visibleIds;
    QSet<QString> m_lastQueryIds;
    std::int64_t m_lastChangeTime;
    std::int64_t m_lastQueryTime;
    int m_queryCount = 0;
    bool m_exiting = false;
    bool m_windowActive = true;
    bool m_publicServer = true;
    int m_queryIntervalMs = kPublicIntervalMs;
};

}  // namespace quillmar::peers_view
