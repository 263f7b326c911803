#pragma once

#include <QWidget>

#include "ui/models/peer_model.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::model {
class GroupModel;
}

namespace quillmar::peers_view {

// The peers view of the group model's peers with the group tab's cards, narrowed by the group
// panel's search text and selection as they are when the view matches its records.
struct MyGroupPeerView {
    // The group peers that the group model's search text and selection leave.
    static bool filter(const model::GroupModel& groups, const model::Peer& peer);

    // The view for the window's global session object, which must exist.
    static QWidget* build(UiInstance& instance, QWidget* parent = nullptr);
};

}  // namespace quillmar::peers_view
