/*
 * Turns a peer record and a few settings into the values a card draws and connects with. The
 * functions keep no state, and the translation and the tag colours come in as callbacks, so
 * nothing here reaches for the window.
 */
#include "ui/common/widgets/peers/peer_card_rules.h"

#include "ui/common/formatter/id_formatter.h"
#include "ui/common/name_colors.h"

namespace quillmar::peer_card {

QString peerUiTypeText(PeerUiType type) {
    switch (type) {
        case PeerUiType::grid:
            return QStringLiteral("PeerUiType.grid");
        case PeerUiType::tile:
            return QStringLiteral("PeerUiType.tile");
        case PeerUiType::list:
            // Leaves the switch for the shared return below, which also catches a value outside
            // the enumeration.
            break;
    }
    return QStringLiteral("PeerUiType.list");
}

PeerUiType peerUiTypeFromOption(const QString& text) {
    // The stored form is the number, not the text of peerUiTypeText: "PeerUiType.grid" would come
    // back as list.
    if (text.isEmpty() || text == QLatin1String("0")) return PeerUiType::grid;
    if (text == QLatin1String("1")) return PeerUiType::tile;
    return PeerUiType::list;
}

QSize cardSize(PeerUiType type, int listWidth) {
    switch (type) {
        case PeerUiType::grid:
            return {kCardWidth, kGridCardHeight};
        case PeerUiType::tile:
            return {kCardWidth, kTileCardHeight};
        case PeerUiType::list:
            break;
    }
    return {listWidth, kListRowHeight};
}

QString cardName(const model::Peer& peer) {
    return peer.alias.isEmpty() ? id_formatter::formatID(peer.id) : peer.alias;
}

QString userLine(const model::Peer& peer, bool hideUsername) {
    if (hideUsername) return peer.hostname;
    // User "ann" on host "pc" gives "ann@pc"; with either part empty the other stands alone,
    // without a stray "@".
    const bool both = !peer.username.isEmpty() && !peer.hostname.isEmpty();
    return peer.username + (both ? QStringLiteral("@") : QString()) + peer.hostname;
}

QString tagTooltip(const model::Peer& peer, const std::function<QString(const QString&)>& translate) {
    if (peer.tags.isEmpty()) return {};
    return translate(QStringLiteral("Tags")) + QStringLiteral(": ") + peer.tags.join(QStringLiteral(", "));
}

quint32 blockColor(const model::Peer& peer) { return common::str2color(peer.id + peer.platform, 127); }

QList<quint32> tagColors(const model::Peer& peer, const std::function<quint32(const QString&)>& colorOf) {
    QList<quint32> colors;
    for (const QString& tag : peer.tags) {
        // Tested before the append, so a 26th tag ends the loop without a colour lookup.
        if (colors.size() == kMaxTagDots) break;
        colors.append(colorOf(tag));
    }
    return colors;
}

bool shouldBuildPasswordIcon(int currentTab, bool currentBookPersonal, const model::Peer& peer) {
    return currentTab == static_cast<int>(model::PeerTabIndex::ab) && !currentBookPersonal && !peer.password.isEmpty();
}

common::ConnectOptions connectOptions(model::PeerTabIndex tab, const model::Peer& peer, bool currentBookPersonal,
                                      ConnectKind kind) {
    // The same three conditions as shouldBuildPasswordIcon; change both together, or the key would
    // show on cards that connect without the shared password. One flag sets password and mark, so
    // an empty password is never marked as shared.
    const bool shared = tab == model::PeerTabIndex::ab && !currentBookPersonal && !peer.password.isEmpty();
    return common::ConnectOptions{
        .password = shared ? peer.password : QString(),
        .isSharedPassword = shared,
        .isFileTransfer = kind.isFileTransfer,
        .isViewCamera = kind.isViewCamera,
        .isTcpTunneling = kind.isTcpTunneling,
        .connToken = std::nullopt,
    };
}

}  // namespace quillmar::peer_card
