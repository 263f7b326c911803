/*
 * Decodes directory listings from JSON text and puts their entries in display order. The decoders
 * nest, from list to directory to entry, and share one TextReader that moves forward through the
 * text; the first error ends every level and is returned in place of a partial listing. The public
 * decoders create that reader and call finish on it last. Decoding leaves the entries in the order
 * received and without their full paths, which format fills in before it sorts on request.
 */
#include "ui/models/file_listing.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <string>
#include <vector>

#include "libs/vorn_common/src/json_text/json_text.h"
#include "libs/vorn_common/src/json_text/text_reader.h"
#include "ui/models/path_util.h"

namespace quillmar::model {

namespace {

namespace json = vorn_common::json_text;
using vorn_common::Error;
using vorn_common::Result;
using vorn_common::Status;

// Leaves the enclosing function with the error when `expr` fails, so it fits only functions whose
// return type can be made from an Error. `expr` is evaluated once.
#define LISTING_TRY(expr)                          \
    do {                                           \
        if (auto s = (expr); !s) return s.error(); \
    } while (false)

// Reads into a signed type and checks the sign afterwards, so that a value like -5 is reported
// with its number and the expected range.
template <class T>
Result<T> readNonNegative(json::TextReader& reader, std::string_view expected) {
    auto value = json::read_integer<T>(reader);
    if (!value) return value.error();
    if (*value < 0) return json::invalid_value_error(std::to_string(*value), expected);
    return value;
}

Status readText(json::TextReader& reader, QString& out) {
    auto kind = reader.peek();
    if (!kind) return kind.error();
    // The kind is checked before reading, so a number or null is reported as a wrong type. `out`
    // changes only on success.
    if (*kind != json::Kind::String) return reader.invalid_type("a string");
    auto text = reader.read_string();
    if (!text) return text.error();
    out = QString::fromStdString(*text);
    return {};
}

// The positions are the case numbers in readEntry, with "size" at 3 handled by default; reordering
// the names means renumbering the cases.
constexpr std::array<std::string_view, 4> kEntryFields{"entry_type", "modified_time", "name", "size"};

Result<Entry> readEntry(json::TextReader& reader) {
    Entry entry;
    LISTING_TRY(reader.begin_object());
    json::FieldSet fields(kEntryFields);
    std::string member;
    for (;;) {
        auto more = reader.next_member(member);
        if (!more) return more.error();
        if (!*more) break;
        const std::optional<size_t> field = fields.find(member);
        if (!field) {
            // The value of an unknown member still has to be consumed, or the reader would not
            // stand at the next member.
            LISTING_TRY(reader.skip_value());
            continue;
        }
        LISTING_TRY(fields.mark(*field));
        switch (*field) {
            case 0: {
                auto kind = readNonNegative<int32_t>(reader, "an entry kind of 0 or more");
                if (!kind) return kind.error();
                entry.entryKind = *kind;
                break;
            }
            case 1: {
                auto time = json::read_integer<int64_t>(reader);
                if (!time) return time.error();
                entry.changedAt = *time;
                break;
            }
            case 2:
                LISTING_TRY(readText(reader, entry.name));
                break;
            default: {
                auto size = readNonNegative<int64_t>(reader, "a size of 0 or more");
                if (!size) return size.error();
                entry.size = *size;
                break;
            }
        }
    }
    // Members may come in any order, so missing ones can be told only after the object has ended.
    LISTING_TRY(fields.require_all());
    return entry;
}

// Positions matter here too: readDirectory takes 0 as the id, 1 as the path and anything else as
// the entries.
constexpr std::array<std::string_view, 3> kDirectoryFields{"id", "path", "entries"};

Result<FileDirectory> readDirectory(json::TextReader& reader) {
    FileDirectory directory;
    LISTING_TRY(reader.begin_object());
    json::FieldSet fields(kDirectoryFields);
    std::string member;
    for (;;) {
        auto more = reader.next_member(member);
        if (!more) return more.error();
        if (!*more) break;
        const std::optional<size_t> field = fields.find(member);
        if (!field) {
            LISTING_TRY(reader.skip_value());
            continue;
        }
        LISTING_TRY(fields.mark(*field));
        if (*field == 0) {
            auto id = json::read_integer<int64_t>(reader);
            if (!id) return id.error();
            directory.id = *id;
        } else if (*field == 1) {
            LISTING_TRY(readText(reader, directory.path));
        } else {
            LISTING_TRY(reader.begin_array());
            for (;;) {
                auto element = reader.next_element();
                if (!element) return element.error();
                if (!*element) break;
                // readEntry works on the same reader and has to consume exactly one element for
                // next_element to carry on correctly. One bad entry fails the whole directory.
                auto entry = readEntry(reader);
                if (!entry) return entry.error();
                directory.entries.append(std::move(*entry));
            }
        }
    }
    LISTING_TRY(fields.require_all());
    return directory;
}

// Gives the text after the last dot, or the whole name when there is none: "notes.tar.gz" gives
// "gz", ".profile" gives "profile", "makefile" stays as it is, and "a." gives an empty key.
QString extensionKey(const QString& lowerName) {
    const qsizetype dot = lowerName.lastIndexOf(u'.');
    return dot < 0 ? lowerName : lowerName.mid(dot + 1);
}

// Sorts `group` (indices into `entries`) by a key made once per entry.
template <class KeyOf, class Less>
void sortGroup(std::vector<qsizetype>& group, const QList<Entry>& entries, KeyOf keyOf, Less less) {
    using Key = decltype(keyOf(entries.front()));
    std::vector<std::pair<Key, qsizetype>> keyed;
    keyed.reserve(group.size());
    for (qsizetype index : group) keyed.emplace_back(keyOf(entries[index]), index);
    // std::sort isn't stable, so entries with equal keys, such as "A.txt" and "a.txt" by lowercase
    // name, may come out in either order.
    std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) { return less(a.first, b.first); });
    for (size_t i = 0; i < keyed.size(); ++i) group[i] = keyed[i].second;
}

}  // namespace

QString toString(SortBy key) {
    switch (key) {
        case SortBy::name:
            return QStringLiteral("Name");
        case SortBy::modified:
            return QStringLiteral("Modified");
        case SortBy::size:
            return QStringLiteral("Size");
        case SortBy::type:
            return QStringLiteral("Type");
    }
    return {};
}

// Sorts indices and moves the entries once at the end. Except by modification time, directories
// form a block ahead of the files and are ordered by name whatever the key.
void sortEntries(QList<Entry>& entries, SortBy key, bool ascending) {
    if (entries.isEmpty()) return;
    const auto lowerName = [](const Entry& e) { return e.name.toLower(); };
    const auto textLess = [](const QString& a, const QString& b) { return a < b; };
    std::vector<qsizetype> order;
    if (key == SortBy::modified) {
        order.resize(entries.size());
        std::iota(order.begin(), order.end(), 0);
        // Directories and files are mixed here, and "ascending" means newest first: times 100,
        // 300, 200 become 300, 200, 100, and descending reverses that.
        sortGroup(
            order, entries, [](const Entry& e) { return e.changedAt; }, std::greater<qint64>());
        if (!ascending) std::reverse(order.begin(), order.end());
    } else {
        std::vector<qsizetype> directories, files;
        // Kinds up to 3 count as directories, larger ones as files.
        for (qsizetype i = 0; i < entries.size(); ++i) (entries[i].entryKind <= 3 ? directories : files).push_back(i);
        sortGroup(directories, entries, lowerName, textLess);
        if (key == SortBy::name) {
            sortGroup(files, entries, lowerName, textLess);
        } else if (key == SortBy::type) {
            sortGroup(
                files, entries, [](const Entry& e) { return extensionKey(e.name.toLower()); }, textLess);
        } else {
            // As with times, "ascending" puts the largest first: sizes 10 and 500 come out as 500,
            // 10.
            sortGroup(
                files, entries, [](const Entry& e) { return e.size; }, std::greater<qint64>());
        }
        if (!ascending) {
            // Each block is reversed by itself; reversing the joined order would put the files
            // ahead of the directories.
            std::reverse(directories.begin(), directories.end());
            std::reverse(files.begin(), files.end());
        }
        order = std::move(directories);
        order.insert(order.end(), files.begin(), files.end());
    }
    QList<Entry> sorted;
    sorted.reserve(entries.size());
    // Each index occurs exactly once in `order`, so no entry is read after it has been moved from.
    for (qsizetype index : order) sorted.append(std::move(entries[index]));
    entries = std::move(sorted);
}

Result<FileDirectory> FileDirectory::fromJson(std::string_view text) {
    json::TextReader reader(text);
    auto directory = readDirectory(reader);
    if (!directory) return directory.error();
    LISTING_TRY(reader.finish());
    return directory;
}

namespace {

// One bad directory fails the whole list. Calling finish is left to the callers, because
// emptyDirsFromJson uses this for a list inside a larger object, where more text follows.
Result<QList<FileDirectory>> readDirectoryList(json::TextReader& reader) {
    QList<FileDirectory> out;
    LISTING_TRY(reader.begin_array());
    for (;;) {
        auto element = reader.next_element();
        if (!element) return element.error();
        if (!*element) break;
        auto directory = readDirectory(reader);
        if (!directory) return directory.error();
        out.append(std::move(*directory));
    }
    return out;
}

}  // namespace

Result<QList<FileDirectory>> FileDirectory::listFromJson(std::string_view text) {
    json::TextReader reader(text);
    auto list = readDirectoryList(reader);
    if (!list) return list.error();
    LISTING_TRY(reader.finish());
    return list;
}

// emptyDirsFromJson takes position 0 as the path and the other as the list.
constexpr std::array<std::string_view, 2> kEmptyDirsFields{"path", "empty_dirs"};

Result<std::pair<QString, QList<FileDirectory>>> FileDirectory::emptyDirsFromJson(std::string_view text) {
    json::TextReader reader(text);
    std::pair<QString, QList<FileDirectory>> out;
    LISTING_TRY(reader.begin_object());
    json::FieldSet fields(kEmptyDirsFields);
    std::string member;
    for (;;) {
        auto more = reader.next_member(member);
        if (!more) return more.error();
        if (!*more) break;
        const std::optional<size_t> field = fields.find(member);
        if (!field) {
            LISTING_TRY(reader.skip_value());
            continue;
        }
        LISTING_TRY(fields.mark(*field));
        if (*field == 0) {
            LISTING_TRY(readText(reader, out.first));
        } else {
            auto list = readDirectoryList(reader);
            if (!list) return list.error();
            out.second = std::move(*list);
        }
    }
    LISTING_TRY(fields.require_all());
    LISTING_TRY(reader.finish());
    return out;
}

// Builds each path from the directory's own path and the entry's name, so both have to be set
// first; running it again gives the same paths. The sort is always the ascending one, which for
// SortBy::modified means newest first; without a sort key the order stays as received.
void FileDirectory::format(bool isWindows, std::optional<SortBy> sort) {
    for (Entry& entry : entries) entry.path = PathUtil::join(path, entry.name, isWindows);
    if (sort) sortEntries(entries, *sort, true);
}

}  // namespace quillmar::model
