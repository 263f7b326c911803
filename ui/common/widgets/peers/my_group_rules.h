// What the group tab shows, as plain values: which of its contents, which rows of the device
// groups and users under the search text, what a tap on a row selects, and which group peers
// the selection and the search text leave.
#pragma once

#include <QList>
#include <QString>

#include "ui/common/vorns/vorns.h"
#include "ui/models/peer_model.h"

namespace quillmar::my_group {

// The one content the tab shows, decided anew on every change of what it reads.
enum class GroupTabContent {
    login,         // nobody is logged in: the login button
    networkError,  // the last current-user request failed: the network-error view
    progress,      // a pull runs and every list is empty: the progress indicator
    lists,         // the error banner, the searchable list and the peer cards
};

struct GroupTabFacts {
    bool loggedIn = false;
    bool networkError = false;
    bool pulling = false;
    bool listsEmpty = true;  // device groups, users and peers all empty
};

GroupTabContent groupTabContent(const GroupTabFacts& facts);

struct AccessibleItem {
    QString name{};
    bool isDeviceGroup = false;

    bool operator==(const AccessibleItem&) const = default;
};

// The device groups, then the users, each in the model's order; while `searchText` is not empty
// only those whose lower-cased name contains the lower-cased text.
QList<AccessibleItem> accessibleItems(const QList<vorns::DeviceGroupPayload>& deviceGroups,
                                      const QList<vorns::UserPayload>& users, const QString& searchText);

// The panel's selection: a name (empty for none) and whether it names a device group.
struct GroupSelection {
    bool isDeviceGroup = false;
    QString name{};

    bool operator==(const GroupSelection&) const = default;
};

// A tap marks the selection as of the row's kind, then empties the name when it already equals
// the row's name and takes the row's name otherwise. So a device group tapped while a user of
// the same name is selected clears the selection.
GroupSelection tapItem(const GroupSelection& current, const AccessibleItem& tapped);

// The row is highlighted while the selection is of its kind and names it.
bool isHighlighted(const GroupSelection& selection, const AccessibleItem& item);

// What the group peers are narrowed by: the panel's search text and selection, and the names
// the model lists.
struct GroupPeerFacts {
    QString searchText{};
    GroupSelection selection{};
    QList<vorns::DeviceGroupPayload> deviceGroups{};
    QList<vorns::UserPayload> users{};
};

// With a search text, the peer passes when its login name contains it (case-sensitive) and is
// the name of a listed user, or when its device group's name contains it and is a listed group.
// With a selection, its device group's name (a device-group selection) or its login name must
// equal the selected name.
bool isGroupPeerShown(const GroupPeerFacts& facts, const model::Peer& peer);

}  // namespace quillmar::my_group
