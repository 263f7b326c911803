#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <algorithm>
#include <utility>
#include <vector>

#include "tests/ui/support/manual_timers.h"
#include "ui/models/ab_model.h"

namespace quillmar::testing {

// An address-book model whose books are lists a test sets. Its peer listeners run when the test
// calls `changePeers`; reading every peer can take virtual time.
class FakeAbModel final : public model::AbModel {
  public:
    QList<QList<model::Peer>> books;
    // Colours of the current book's tags; any other tag has none (0).
    QMap<QString, quint32> tagColors;
    // `allPeers` moves these timers on by `allPeersMs`, as a slow read would take.
    ManualTimers* timers = nullptr;
    int allPeersMs = 0;
    std::vector<std::pair<QString, PeerUpdateListener>> listeners;

    QList<model::Peer> allPeers() const override {
        if (timers != nullptr && allPeersMs > 0) timers->advance(allPeersMs);
        QList<model::Peer> out;
        for (const auto& book : books)
            for (const auto& peer : book) out.append(model::Peer::copy(peer));
        return out;
    }
    quint32 getCurrentAbTagColor(const QString& tag) const override { return tagColors.value(tag, 0); }
    void addPeerUpdateListener(const QString& key, PeerUpdateListener listener) override {
        removePeerUpdateListener(key);
        listeners.emplace_back(key, std::move(listener));
    }
    void removePeerUpdateListener(const QString& key) override {
        std::erase_if(listeners, [&key](const auto& entry) { return entry.first == key; });
    }
    bool listens(const QString& key) const {
        return std::any_of(listeners.begin(), listeners.end(),
                           [&key](const auto& entry) { return entry.first == key; });
    }

    // Replaces the books and tells the listeners.
    void changePeers(QList<QList<model::Peer>> newBooks) {
        books = std::move(newBooks);
        const auto running = listeners;
        for (const auto& [key, listener] : running) listener();
    }
};

}  // namespace quillmar::testing
