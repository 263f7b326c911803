#pragma once

#include <QList>

#include "ui/common/widgets/overlay.h"
#include "ui/models/peer_model.h"
#include "ui/plugin/native_ui_handler.h"

namespace quillmar::plugin {

// A dialog listing `peers` with a check box each, none checked: OK hands the checked peers, in
// list order, to `onChosen` and closes; Cancel closes without it. Completes when it closes.
widgets::OverlayDialogManager::Result<bool> selectPeersDialog(
    widgets::OverlayDialogManager& manager, QList<quillmar::model::Peer> peers,
    std::function<void(QList<quillmar::model::Peer>)> onChosen);

// The window's answer to a plugin's "select_peers": every peer the window knows (its recent,
// favourite, discovered, address-book and group peers), offered in the dialog.
PeerPicker selectPeersPicker();

}  // namespace quillmar::plugin
