#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/common/widgets/peers/peers_view_rules.h"
#include "ui/models/peer_model.h"
#include "ui/utils/observable.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::peers_view {

// The window's search text and sort key, which the peer tab page's search bar and sort chooser
// set and every peers view follows.
class PeersViewSettings {
  public:
    explicit PeersViewSettings(UiInstance& instance) : m_instance(instance) {}

    utils::Observable<QString> peerSearchText{QString()};
    // Made on first use from the local user-interface option "peer-sorting".
    utils::Observable<QString>& peerSort();
    // The search bar's text, made on first use with the search text of that moment.
    utils::Observable<QString>& peerSearchTextController();

  private:
    UiInstance& m_instance;
    std::optional<utils::Observable<QString>> m_peerSort;
    std::optional<utils::Observable<QString>> m_controller;
};

utils::Observable<QString>& peerSearchText(UiInstance& instance);
utils::Observable<QString>& peerSort(UiInstance& instance);

using CardBuilder = std::function<QWidget*(const model::Peer& peer, QWidget* parent)>;

// One list as a grid or list of cards: filtered, sorted by the window's sort key, narrowed by its
// search text, at most kMaxPeerCards of them, with a text when the list is empty; the online
// state of the visible cards is polled while the view exists.
struct BasePeersView {
    model::PeerTabIndex tab;
    model::Peers* list = nullptr;
    PeerFilter peerFilter{};
    // None: the card of the list's kind.
    CardBuilder cardBuilder{};

    // The view of `list` for `instance`'s window.
    QWidget* build(UiInstance& instance, QWidget* parent = nullptr) const;
};

// The views of the window's recent, favourite and discovered lists. Each asks the core for fresh
// records when it is built (the discovered one also starts a search of the local network); the
// records arrive later as the list's load event.
QWidget* buildRecentPeersView(UiInstance& instance, QWidget* parent = nullptr);
QWidget* buildFavoritePeersView(UiInstance& instance, QWidget* parent = nullptr);
QWidget* buildDiscoveredPeersView(UiInstance& instance, QWidget* parent = nullptr);

}  // namespace quillmar::peers_view
