// What a peer card shows and how it connects, as plain values: the card sizes, its texts and
// colours, the password-key condition and the options a connection from a card carries. Every
// view that draws a peer the way the cards do includes it.
#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <functional>

#include "ui/common/connect.h"
#include "ui/models/peer_model.h"

namespace quillmar::peer_card {

// The three card sizes, chosen for the whole window.
enum class PeerUiType { grid = 0, tile = 1, list = 2 };
// "PeerUiType." and the member's name.
QString peerUiTypeText(PeerUiType type);
// The stored "peer-card-ui-type": empty and "0" give grid, "1" tile, any other text list.
PeerUiType peerUiTypeFromOption(const QString& text);

inline constexpr int kCardWidth = 220;
inline constexpr int kGridCardHeight = 140;
inline constexpr int kTileCardHeight = 42;
inline constexpr int kListRowHeight = 45;
// Further tags get no dot.
inline constexpr int kMaxTagDots = 25;
inline constexpr int kCardRadius = 16;
inline constexpr int kTileRadius = 5;
inline constexpr int kFrameWidth = 2;
inline constexpr quint32 kOnlineColor = 0xFF4CAF50;
inline constexpr quint32 kOfflineColor = 0xFFF5853B;
inline constexpr quint32 kSelectionColor = 0xFF0071FF;

// A card of this size; a list row is as wide as its view.
QSize cardSize(PeerUiType type, int listWidth);

// The alias, else the ID in groups of three digits.
QString cardName(const model::Peer& peer);
// The host alone when user names are hidden; else the user, "@" only between two non-empty
// parts, and the host.
QString userLine(const model::Peer& peer, bool hideUsername);
// "<translated Tags>: a, b" for a peer with tags, else empty. Plain text, not markup.
QString tagTooltip(const model::Peer& peer, const std::function<QString(const QString&)>& translate);
// The colour of the card's platform block: the name colour of ID and platform at alpha 127.
quint32 blockColor(const model::Peer& peer);
// The colours of the first kMaxTagDots tags, in tag order.
QList<quint32> tagColors(const model::Peer& peer, const std::function<quint32(const QString&)>& colorOf);

// The card shows the small key: the address-book tab is current, its current book is not
// personal and the peer carries a shared password.
bool shouldBuildPasswordIcon(int currentTab, bool currentBookPersonal, const model::Peer& peer);

// The session kind a card or a menu entry asks for; all false is a remote-desktop session.
struct ConnectKind {
    bool isFileTransfer = false;
    bool isViewCamera = false;
    bool isTcpTunneling = false;
};

// What `common::connect` gets for a peer of the list `tab`: only an address-book peer of a book
// that is not personal brings its shared password, marked as shared; every other peer connects
// with an empty password, not shared.
common::ConnectOptions connectOptions(model::PeerTabIndex tab, const model::Peer& peer, bool currentBookPersonal,
                                      ConnectKind kind);

}  // namespace quillmar::peer_card
