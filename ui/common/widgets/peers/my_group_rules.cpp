/*
 * Holds the group tab's decisions as functions that read only their arguments, so equal input
 * gives equal answers. A tap turns the old selection into a new one, which then drives both the
 * row highlight and the narrowing of the peers.
 */
#include "ui/common/widgets/peers/my_group_rules.h"

#include <algorithm>

namespace quillmar::my_group {

// The order ranks the cases: a failed request while logged out still gives login, and a pull over
// lists that already hold something leaves them on show.
GroupTabContent groupTabContent(const GroupTabFacts& facts) {
    if (!facts.loggedIn) return GroupTabContent::login;
    if (facts.networkError) return GroupTabContent::networkError;
    if (facts.pulling && facts.listsEmpty) return GroupTabContent::progress;
    return GroupTabContent::lists;
}

QList<AccessibleItem> accessibleItems(const QList<vorns::DeviceGroupPayload>& deviceGroups,
                                      const QList<vorns::UserPayload>& users, const QString& searchText) {
    const QString search = searchText.toLower();
    const auto kept = [&search](const QString& name) { return search.isEmpty() || name.toLower().contains(search); };
    QList<AccessibleItem> items;
    for (const vorns::DeviceGroupPayload& group : deviceGroups)
        if (kept(group.name)) items.append(AccessibleItem{.name = group.name, .isDeviceGroup = true});
    for (const vorns::UserPayload& user : users)
        if (kept(user.name)) items.append(AccessibleItem{.name = user.name, .isDeviceGroup = false});
    return items;
}

GroupSelection tapItem(const GroupSelection& current, const AccessibleItem& tapped) {
    // The kind is stored even when the name empties. isGroupPeerShown reads it only beside a
    // non-empty name, so a cleared selection narrows nothing.
    return GroupSelection{.isDeviceGroup = tapped.isDeviceGroup,
                          .name = current.name == tapped.name ? QString() : tapped.name};
}

bool isHighlighted(const GroupSelection& selection, const AccessibleItem& item) {
    return selection.isDeviceGroup == item.isDeviceGroup && selection.name == item.name;
}

bool isGroupPeerShown(const GroupPeerFacts& facts, const model::Peer& peer) {
    if (!facts.searchText.isEmpty()) {
        // With the text "de", a peer whose login name is "dev1" passes here only while "dev1" is a
        // listed user; otherwise its device group must match.
        const bool byUser =
            peer.loginName.contains(facts.searchText) &&
            std::any_of(facts.users.begin(), facts.users.end(),
                        [&peer](const vorns::UserPayload& user) { return user.name == peer.loginName; });
        const bool byGroup = peer.device_group_name.contains(facts.searchText) &&
                             std::any_of(facts.deviceGroups.begin(), facts.deviceGroups.end(),
                                         [&peer](const vorns::DeviceGroupPayload& group) {
                                             return group.name == peer.device_group_name;
                                         });
        if (!byUser && !byGroup) return false;
    }
    // Search and selection add up: a peer that passed the search can still fail here.
    if (!facts.selection.name.isEmpty()) {
        const QString& name = facts.selection.isDeviceGroup ? peer.device_group_name : peer.loginName;
        if (name != facts.selection.name) return false;
    }
    return true;
}

}  // namespace quillmar::my_group
