#include "ui/common/widgets/peers/peers_view_rules.h"

#include <algorithm>
#include <vector>

#include "ui/common/options.h"

namespace quillmar::peers_view {

namespace {

// Sorts by a key computed once per record.
template <class Key>
void sortByKey(QList<model::Peer>& peers, const std::function<Key(const model::Peer&)>& keyOf) {
    std::vector<std::pair<Key, int>> keys;
    keys.reserve(peers.size());
    for (int i = 0; i < peers.size(); ++i) keys.emplace_back(keyOf(peers[i]), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<model::Peer> sorted;
    sorted.reserve(peers.size());
    for (const auto& [key, index] : keys) sorted.append(std::move(peers[index]));
    peers = std::move(sorted);
}

void sortPeers(QList<model::Peer>& peers, const QString& sortKey) {
    if (sortKey == kSortRemoteHost) {
        sortByKey<QString>(peers, [](const model::Peer& peer) { return peer.hostname.toLower(); });
    } else if (sortKey == kSortUsername) {
        sortByKey<QString>(peers, [](const model::Peer& peer) { return peer.username.toLower(); });
    } else if (sortKey == kSortStatus) {
        std::stable_partition(peers.begin(), peers.end(), [](const model::Peer& peer) { return peer.online; });
    } else {
        // QString orders by UTF-16 code units, case-sensitive.
        sortByKey<QString>(peers, [](const model::Peer& peer) { return peer.getId(); });
    }
}

}  // namespace

QStringList peerSortTypeValues() { return {kSortRemoteId, kSortRemoteHost, kSortUsername, kSortStatus}; }

bool isPeerSortType(const QString& key) { return peerSortTypeValues().contains(key); }

QString emptyTipKey(const QString& loadEventName) {
    if (loadEventName == QLatin1String("load_recent_peers")) return QStringLiteral("empty_recent_tip");
    if (loadEventName == QLatin1String("load_fav_peers")) return QStringLiteral("empty_favorite_tip");
    if (loadEventName == QLatin1String("load_lan_peers")) return QStringLiteral("empty_lan_tip");
    if (loadEventName == QLatin1String("load_address_book_peers")) return QStringLiteral("empty_address_book_tip");
    return QStringLiteral("Empty");
}

QList<model::Peer> matchPeers(const QList<model::Peer>& peers, const MatchRequest& request) {
    QList<model::Peer> kept;
    if (request.filter) {
        for (const model::Peer& peer : peers)
            if (request.filter(peer)) kept.append(peer);
    } else {
        kept = peers;
    }
    if (!request.keepOrder) sortPeers(kept, request.sortKey);
    const QString query = request.searchText.trimmed().toLower();
    if (query.isEmpty()) return kept;
    QList<model::Peer> matching;
    for (model::Peer& peer : kept) {
        const common::PeerSearchFields fields{
            .id = peer.id, .hostname = peer.hostname, .username = peer.username, .alias = peer.alias};
        if (common::matchPeer(query, fields)) matching.append(std::move(peer));
    }
    return matching;
}

}  // namespace quillmar::peers_view
