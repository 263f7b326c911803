// What a peers view shows of its list, as plain values: which records, in which order, under
// which search text, and the text of an empty list.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "ui/models/peer_model.h"

namespace quillmar::peers_view {

// The sort keys, in the order the sort chooser lists them.
QStringList peerSortTypeValues();
inline const QString kSortRemoteId = QStringLiteral("Remote ID");
inline const QString kSortRemoteHost = QStringLiteral("Remote Host");
inline const QString kSortUsername = QStringLiteral("Username");
inline const QString kSortStatus = QStringLiteral("Status");
bool isPeerSortType(const QString& key);

// At most this many cards are built for one list; search and sort apply before the cut.
inline constexpr int kMaxPeerCards = 1000;

// The translation key of an empty list's text, by the list's load event.
QString emptyTipKey(const QString& loadEventName);

using PeerFilter = std::function<bool(const model::Peer&)>;

struct MatchRequest {
    QString searchText{};
    QString sortKey{};       // one of peerSortTypeValues(); any other text sorts as "Remote ID"
    bool keepOrder = false;  // the recent list shows the order the core sent
    PeerFilter filter{};     // none: every record
};

// The records to show: those the filter keeps, sorted by the key unless the order is kept, and
// of them those the search text (trimmed, lower-cased) matches, in sorted order. Records of
// equal keys keep their order.
QList<model::Peer> matchPeers(const QList<model::Peer>& peers, const MatchRequest& request);

}  // namespace quillmar::peers_view
