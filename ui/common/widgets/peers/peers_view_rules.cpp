/*
 * Picks and orders the records a peers view shows, without touching widgets or stored state.
 * matchPeers runs the filter, then the sort, then the search, and returns a new list while its
 * input stays unchanged. The sort key and load event name are compared as exact strings, with a
 * fallback for unknown ones.
 */
#include "ui/common/widgets/peers/peers_view_rules.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "ui/common/options.h"

namespace quillmar::peers_view {

namespace {

// The records in the order of a key computed once per record; equal keys keep their order. Each
// record is copied once, from a list left as it is.
template <class Key>
QList<model::Peer> sortedByKey(const QList<model::Peer>& peers, const std::function<Key(const model::Peer&)>& keyOf) {
    // The original index is the second half of each pair, so it breaks ties and makes std::sort
    // keep the order of equal keys. Keys b, a, a become (b,0), (a,1), (a,2) and sort to the
    // indexes 1, 2, 0.
    std::vector<std::pair<Key, qsizetype>> keys;
    keys.reserve(peers.size());
    for (qsizetype i = 0; i < peers.size(); ++i) keys.emplace_back(keyOf(peers.at(i)), i);
    std::sort(keys.begin(), keys.end());
    QList<model::Peer> sorted;
    sorted.reserve(peers.size());
    for (const auto& [key, index] : keys) sorted.append(peers.at(index));
    return sorted;
}

// Host and user names are lower-cased and so ignore case. Ids compare as text, not as numbers:
// "10" comes before "9".
QList<model::Peer> sortPeers(const QList<model::Peer>& peers, const QString& sortKey) {
    if (sortKey == kSortRemoteHost) {
        return sortedByKey<QString>(peers, [](const model::Peer& peer) { return peer.hostname.toLower(); });
    }
    if (sortKey == kSortUsername) {
        return sortedByKey<QString>(peers, [](const model::Peer& peer) { return peer.username.toLower(); });
    }
    // Two passes put online peers first and keep the list order within both groups: A off, B on, C
    // off, D on gives B, D, A, C.
    if (sortKey == kSortStatus) {
        QList<model::Peer> sorted;
        sorted.reserve(peers.size());
        for (const model::Peer& peer : peers)
            if (peer.online) sorted.append(peer);
        for (const model::Peer& peer : peers)
            if (!peer.online) sorted.append(peer);
        return sorted;
    }
    // QString orders by UTF-16 code units, case-sensitive.
    return sortedByKey<QString>(peers, [](const model::Peer& peer) { return peer.getId(); });
}

}  // namespace

QStringList peerSortTypeValues() { return {kSortRemoteId, kSortRemoteHost, kSortUsername, kSortStatus}; }

// Exact and case-sensitive, so "status" is not a sort key.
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
    // Sorting before the search is enough, as the search only drops records. With keepOrder the
    // sort key is ignored.
    if (!request.keepOrder) kept = sortPeers(kept, request.sortKey);
    const QString query = request.searchText.trimmed().toLower();
    // A search text of blanks alone counts as none and keeps all records.
    if (query.isEmpty()) return kept;
    QList<model::Peer> matching;
    // as_const prevents the loop from detaching kept, which may still share its data with the
    // caller's list.
    for (const model::Peer& peer : std::as_const(kept)) {
        const common::PeerSearchFields fields{
            .id = peer.id, .hostname = peer.hostname, .username = peer.username, .alias = peer.alias};
        if (common::matchPeer(query, fields)) matching.append(peer);
    }
    return matching;
}

}  // namespace quillmar::peers_view
