#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "libs/vorn_common/src/result.h"

// One directory listing as the core sends it, its entries and their sort.
namespace quillmar::model {

// One entry of a listing. Kinds 0 to 2 are directories, 3 a drive, 4 and above files.
struct Entry {
    int entryKind = 0;
    // Seconds since the Unix epoch.
    qint64 changedAt = 0;
    QString name{};
    // The full path, filled in by FileDirectory::format; empty until then.
    QString path{};
    qint64 size = 0;

    bool isDrive() const { return entryKind == 3; }
    bool isDirectory() const { return entryKind < 3; }
    bool isFile() const { return entryKind > 3; }
    QDateTime lastModified() const { return QDateTime::fromMSecsSinceEpoch(changedAt * 1000); }
    bool operator==(const Entry&) const = default;
};

// The sort keys, in this order.
enum class SortBy { name, modified, size, type };
// "Name", "Modified", "Size", "Type".
QString toString(SortBy key);

// Sorts `entries` by `key`. Directories and drives come before files for name, type and size
// (names lower-cased; type by the lower-cased extension after the last "." or the whole
// lower-cased name; size larger first; directories by name under type and size), and `ascending`
// false reverses each group in place. Modified ignores the groups: newest first, and `ascending`
// false reverses the whole list. The order of equal keys is not fixed.
void sortEntries(QList<Entry>& entries, SortBy key, bool ascending);

// One listing: `id` 0 for a plain listing, else the job whose read it answers.
struct FileDirectory {
    qint64 id = 0;
    QString path{};
    QList<Entry> entries{};

    // Decodes {"id", "path", "entries": [{"entry_type", "modified_time", "name", "size"}]}:
    // every key present, integers where integers stand (a fraction, a text or a negative kind or
    // size is refused), a key given twice refused, other keys skipped. The error names what
    // failed.
    static vorn_common::Result<FileDirectory> fromJson(std::string_view text);
    // A JSON array of listings, each decoded as above.
    static vorn_common::Result<QList<FileDirectory>> listFromJson(std::string_view text);

    // {"path": the directory asked for, "empty_dirs": [listing, ...]}: the path and the listings.
    static vorn_common::Result<std::pair<QString, QList<FileDirectory>>> emptyDirsFromJson(std::string_view text);

    void clear() { *this = FileDirectory{}; }
    // Sets every entry's path to its name joined to the directory's path under the pane's
    // style, then sorts ascending by `sort` when given.
    void format(bool isWindows, std::optional<SortBy> sort = std::nullopt);
    void changeSortStyle(SortBy key, bool ascending = true) { sortEntries(entries, key, ascending); }
    bool operator==(const FileDirectory&) const = default;
};

}  // namespace quillmar::model
