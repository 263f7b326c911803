#include "ui/common/widgets/address_book/address_book_rules.h"

#include <algorithm>

#include "ui/models/ab/base_ab.h"

namespace quillmar::address_book {

QStringList dropdownNames(const QStringList& names) {
    QStringList others;
    for (const QString& name : names)
        if (name != model::kPersonalAbName) others << name;
    std::stable_sort(others.begin(), others.end(),
                     [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    if (names.contains(model::kPersonalAbName)) others.prepend(model::kPersonalAbName);
    return others;
}

QStringList tagChipNames(const QStringList& bookTags, bool sortTags) {
    QStringList tags = bookTags;
    if (sortTags) std::sort(tags.begin(), tags.end());
    tags.prepend(model::kUntaggedTag);
    return tags;
}

bool isPeerShownByTags(const TagFilter& filter, const QStringList& peerTags) {
    if (filter.selected.isEmpty()) return true;
    const auto matches = [&](const QString& tag) {
        return tag == model::kUntaggedTag ? peerTags.isEmpty() : peerTags.contains(tag);
    };
    if (filter.intersection) return std::all_of(filter.selected.begin(), filter.selected.end(), matches);
    return std::any_of(filter.selected.begin(), filter.selected.end(), matches);
}

}  // namespace quillmar::address_book
