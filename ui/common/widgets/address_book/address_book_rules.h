#pragma once

// The address-book tab's decisions as plain functions: the order of the book drop-down, the tag
// chips and which peers the selected tags leave.

#include <QString>
#include <QStringList>

namespace quillmar::address_book {

// The personal book first when present, then the other names sorted by their lower-case forms.
QStringList dropdownNames(const QStringList& names);

// "Untagged" followed by the book's tags, in code-unit order while `sortTags` is set.
QStringList tagChipNames(const QStringList& bookTags, bool sortTags);

struct TagFilter {
    QStringList selected;
    // Every selected tag must be on the peer; otherwise one is enough.
    bool intersection = false;
};

// Whether a peer with these tags passes the selected tags. No selection leaves every peer;
// "Untagged" stands for a peer without tags.
bool isPeerShownByTags(const TagFilter& filter, const QStringList& peerTags);

}  // namespace quillmar::address_book
