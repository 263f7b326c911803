/*
 * Decides what the address-book tab shows and accepts, as functions that work on their arguments
 * alone and keep no state between calls. They agree on the reserved names from the model's
 * constants, which is why a renamed constant changes chips, filter and refusal together.
 */
#include "ui/common/widgets/address_book/address_book_rules.h"

#include <QRegularExpression>

#include <algorithm>

#include "ui/models/ab/base_ab.h"

namespace quillmar::address_book {

QStringList dropdownNames(const QStringList& names) {
    QStringList others;
    for (const QString& name : names)
        if (name != model::kPersonalAbName) others << name;
    // Names that differ only in case, such as "Work" and "work", keep the order they came in.
    std::stable_sort(others.begin(), others.end(),
                     [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    if (names.contains(model::kPersonalAbName)) others.prepend(model::kPersonalAbName);
    return others;
}

QStringList tagChipNames(const QStringList& bookTags, bool sortTags) {
    QStringList tags = bookTags;
    if (sortTags) std::sort(tags.begin(), tags.end());
    // Added after the sort, so the reserved name leads whatever the other tags are.
    tags.prepend(model::kUntaggedTag);
    return tags;
}

// With "Untagged" and "a" selected, intersection leaves no peer, as one without tags cannot hold
// "a"; otherwise peers without tags and those tagged "a" both pass.
bool isPeerShownByTags(const TagFilter& filter, const QStringList& peerTags) {
    if (filter.selected.isEmpty()) return true;
    const auto matches = [&](const QString& tag) {
        return tag == model::kUntaggedTag ? peerTags.isEmpty() : peerTags.contains(tag);
    };
    if (filter.intersection) return std::all_of(filter.selected.begin(), filter.selected.end(), matches);
    return std::any_of(filter.selected.begin(), filter.selected.end(), matches);
}

bool isBookWritable(const QString& name, const QStringList& writableBooks) {
    return name != model::kPlaceholderAbName && writableBooks.contains(name);
}

// A writable book outside legacy mode gets addId, addTag, unselectAll, syncWithRecentSessions,
// filterByIntersection, divider and webConsole; a read-only one there gets just unselectAll and
// filterByIntersection.
std::vector<BookMenuEntry> bookMenuEntries(const BookMenuFacts& facts) {
    std::vector<BookMenuEntry> entries;
    if (facts.writable) {
        entries.push_back(BookMenuEntry::addId);
        entries.push_back(BookMenuEntry::addTag);
    }
    entries.push_back(BookMenuEntry::unselectAll);
    if (facts.legacyMode) entries.push_back(BookMenuEntry::sortTags);
    if (facts.writable) entries.push_back(BookMenuEntry::syncWithRecentSessions);
    entries.push_back(BookMenuEntry::filterByIntersection);
    if (!facts.legacyMode && facts.writable) {
        entries.push_back(BookMenuEntry::divider);
        entries.push_back(BookMenuEntry::webConsole);
    }
    return entries;
}

QString bookMenuOptionValue(bool on, bool customClient) {
    if (on) return QStringLiteral("Y");
    return customClient ? QStringLiteral("N") : QString();
}

QStringList splitTagNames(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return {};
    static const QRegularExpression separators(QStringLiteral("[\\s,;\\n]+"));
    // "a, b;;c" gives a, b and c; skipping empty parts drops the piece that a leading or trailing
    // comma leaves.
    return trimmed.split(separators, Qt::SkipEmptyParts);
}

std::optional<QString> refusedTagName(const QStringList& names, const QString& translatedUntagged) {
    for (const QString& name : names)
        if (name == model::kUntaggedTag || name == translatedUntagged) return name;
    return std::nullopt;
}

}  // namespace quillmar::address_book
