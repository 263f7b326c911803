#pragma once

// The address-book tab's decisions as plain functions: the order of the book drop-down, the tag
// chips, which peers the selected tags leave, the entries of the book menu and the tag names the
// add-tag dialog accepts.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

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

// Whether the tab may change the book `name`: never the placeholder that stands in while no book
// exists, else a book the model lists as writable (legacy, personal, shared with write rights).
bool isBookWritable(const QString& name, const QStringList& writableBooks);

enum class BookMenuEntry {
    addId,
    addTag,
    unselectAll,
    sortTags,
    syncWithRecentSessions,
    filterByIntersection,
    divider,
    webConsole,
};

struct BookMenuFacts {
    bool writable = false;
    bool legacyMode = false;
};

// The entries of the book menu, top to bottom.
std::vector<BookMenuEntry> bookMenuEntries(const BookMenuFacts& facts);

// The stored text of a switch of the book menu: "Y" when on; when off "N" for a customised build
// and the empty text (the option's default, which removes it) otherwise.
QString bookMenuOptionValue(bool on, bool customClient);

// The names typed into the add-tag dialog: the text without outer blanks, split at every run of
// white space, commas and semicolons. Empty when nothing but separators was typed.
QStringList splitTagNames(const QString& text);

// The first name the add-tag dialog refuses: the reserved "Untagged" or its translation.
std::optional<QString> refusedTagName(const QStringList& names, const QString& translatedUntagged);

}  // namespace quillmar::address_book
