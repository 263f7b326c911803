/*
 * Ties the matching rule of the group tab to the live group model. filter copies the model's
 * current search text, selection and name lists into plain facts for the peer at hand, and build
 * hands that filter to the shared peers view together with the model's peer list.
 */
#include "ui/common/widgets/peers/my_group_peer_view.h"

#include <stdexcept>

#include "ui/common/widgets/peers/my_group_rules.h"
#include "ui/common/widgets/peers/peers_view.h"
#include "ui/models/ffi.h"
#include "ui/models/group_model.h"

namespace quillmar::peers_view {

bool MyGroupPeerView::filter(const model::GroupModel& groups, const model::Peer& peer) {
    return my_group::isGroupPeerShown(
        my_group::GroupPeerFacts{
            .searchText = groups.searchAccessibleItemNameText(),
            .selection = {.isDeviceGroup = groups.isSelectedDeviceGroup(), .name = groups.selectedAccessibleItemName()},
            .deviceGroups = groups.deviceGroups(),
            .users = groups.users(),
        },
        peer);
}

QWidget* MyGroupPeerView::build(UiInstance& instance, QWidget* parent) {
    std::shared_ptr<model::FFI> global = model::findGlobalFFI(instance);
    if (!global) throw std::logic_error("the window has no global session object");
    // The group model lives as long as the window's global session object, which outlives the
    // window's views.
    model::GroupModel* groups = global->groupModel.get();
    // The callback holds a bare pointer and reads the model at each call, so a new selection
    // counts at the next matching without another build.
    return BasePeersView{
        .tab = model::PeerTabIndex::group,
        .list = &groups->peersModel(),
        .peerFilter = [groups](const model::Peer& peer) { return filter(*groups, peer); },
    }
        .build(instance, parent);
}

}  // namespace quillmar::peers_view
