// The file model: listings (decoding, formatting, sorting), the selection, and one pane's
// navigation, history, home and stored state over the recording core.

#include "ui/models/file_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/models/support/file_session.h"
#include "ui/models/ffi_model.h"
#include "ui/models/peer_info.h"

namespace quillmar::model {
namespace {

using quillmar::testing::FileSessionTest;
using quillmar::testing::listingJson;

// The first tests check sorting, decoding and selection on plain values, and the later ones drive
// a pane through the session fixture. A pane test scripts what the core answers for a path or
// pushes a remote listing, runs one navigation call, and then checks the shown directory, the
// history and the recorded core calls. A local directory has to be scripted before the call that
// reads it, because an unscripted path makes the read fail. Time moves only when a test advances
// it, which lets the delayed reopening of the last directory be checked to the millisecond.
Entry entry(const char* name, int kind, qint64 size = 0, qint64 changedAt = 0) {
    return Entry{.entryKind = kind, .changedAt = changedAt, .name = name, .path = QString(), .size = size};
}

// Keeps the order of the entries, so one comparison checks both which entries are present and how
// they are sorted.
QStringList namesOf(const QList<Entry>& entries) {
    QStringList out;
    for (const Entry& e : entries) out.append(e.name);
    return out;
}

// One sorting case: the entries in their unsorted order, the key and direction, and the names
// expected afterwards.
struct SortRow {
    const char* name;
    QList<Entry> entries;
    SortBy key;
    // True is the natural order of the key, which need not be rising values: for size it puts 100
    // before 1, and for modified it puts time 30 before time 10.
    bool ascending;
    QStringList sorted;
};

// clang-format off
const SortRow kSortRows[] = {
    {"an empty listing", {}, SortBy::type, true, {}},
    {"name: directories first, lower-cased",
     {entry("b.txt", 4), entry("Zed", 0), entry("A.txt", 5), entry("alpha", 2)}, SortBy::name, true,
     {"alpha", "Zed", "A.txt", "b.txt"}},
    {"name descending: each group reversed, directories still first",
     {entry("b.txt", 4), entry("Zed", 0), entry("A.txt", 5), entry("alpha", 1)}, SortBy::name, false,
     {"Zed", "alpha", "b.txt", "A.txt"}},
    {"type and size keep drives by name ahead of files",
     {entry("z.bin", 4, 9), entry("D:", 3), entry("c:", 3)}, SortBy::size, true, {"c:", "D:", "z.bin"}},
    {"type: drives by name, files by extension",
     {entry("x.zip", 4), entry("D:", 3), entry("C:", 3)}, SortBy::type, true, {"C:", "D:", "x.zip"}},
    {"type: the whole name without a dot, the part after the last dot",
     {entry("a.tar.gz", 4), entry("Makefile", 4), entry("b.c", 4)}, SortBy::type, true,
     {"b.c", "a.tar.gz", "Makefile"}},
    {"size: larger first, directories by name",
     {entry("s", 4, 1), entry("dir", 0, 99), entry("l", 4, 100)}, SortBy::size, true, {"dir", "l", "s"}},
    {"modified ascending: newest first, directories and files mixed",
     {entry("old", 4, 0, 10), entry("dir", 0, 0, 20), entry("new", 4, 0, 30)}, SortBy::modified, true,
     {"new", "dir", "old"}},
    {"modified descending: oldest first",
     {entry("old", 4, 0, 10), entry("dir", 0, 0, 20), entry("new", 4, 0, 30)}, SortBy::modified, false,
     {"old", "dir", "new"}},
};
// clang-format on

TEST(FileModel, EverySortRuleOrdersItsListing) {
    for (const SortRow& row : kSortRows) {
        SCOPED_TRACE(row.name);
        // sortEntries works in place and the rows are const, so each row sorts its own copy.
        QList<Entry> entries = row.entries;
        // The type row shows how keys are built: "b.c" compares as c, "a.tar.gz" as gz and
        // "Makefile" as its whole name. The expected order c, gz, makefile also needs case to be
        // ignored, since a capital M would sort ahead of both.
        sortEntries(entries, row.key, row.ascending);
        EXPECT_EQ(namesOf(entries), row.sorted);
    }
}

TEST(FileModel, SortKeysReadAsTheirNames) {
    EXPECT_EQ(toString(SortBy::name), "Name");
    EXPECT_EQ(toString(SortBy::modified), "Modified");
    EXPECT_EQ(toString(SortBy::size), "Size");
    EXPECT_EQ(toString(SortBy::type), "Type");
}

TEST(FileModel, AListingDecodesItsFourEntryKeysAndFormatsFullPaths) {
    // The entry carries an unknown key, "extra", which the decoder has to pass over, and no path,
    // which a listing does not send for its entries.
    auto listing = FileDirectory::fromJson(
        R"({"id":0,"path":"/home/me","entries":[{"entry_type":4,"modified_time":1700000000,"name":"a.txt","size":12,"extra":[1]}]})");
    // Stops the test on a failed decode, because the lines below dereference the result.
    ASSERT_TRUE(listing) << listing.error().text;
    ASSERT_EQ(listing->entries.size(), 1);
    EXPECT_EQ(listing->entries[0].size, 12);
    // The time is in whole seconds and must come back unscaled; read as milliseconds it would give
    // 1700000.
    EXPECT_EQ(listing->entries[0].lastModified().toSecsSinceEpoch(), 1700000000);
    // format fills the entry paths from the listing's own path: "/home/me" and "a.txt" become
    // "/home/me/a.txt". The argument selects Windows separators.
    listing->format(false);
    EXPECT_EQ(listing->entries[0].path, "/home/me/a.txt");
    listing->path = "C:\\x";
    // Formatting again replaces the path built before, so a listing can be formatted anew after
    // its path has changed.
    listing->format(true);
    EXPECT_EQ(listing->entries[0].path, "C:\\x\\a.txt");
}

// One bad key rejects the whole listing; the entry is neither dropped nor filled with a default
// value.
TEST(FileModel, AListingWithAMissingOrMistypedKeyFailsToDecode) {
    // A valid entry for the rows that break something outside the entries, so that such a row
    // cannot fail because of its entry.
    const std::string good = R"({"entry_type":4,"modified_time":1,"name":"a","size":1})";
    struct Row {
        const char* name;
        // An owned string and not a literal, because some rows are joined with the valid entry at
        // run time.
        std::string text;
    };
    const std::vector<Row> rows = {
        {"no size", R"({"id":0,"path":"/","entries":[{"entry_type":4,"modified_time":1,"name":"a"}]})"},
        {"kind as a text",
         R"({"id":0,"path":"/","entries":[{"entry_type":"4","modified_time":1,"name":"a","size":1}]})"},
        {"a fractional size",
         R"({"id":0,"path":"/","entries":[{"entry_type":4,"modified_time":1,"name":"a","size":1.5}]})"},
        {"a negative size",
         R"({"id":0,"path":"/","entries":[{"entry_type":4,"modified_time":1,"name":"a","size":-1}]})"},
        {"a name as a number",
         R"({"id":0,"path":"/","entries":[{"entry_type":4,"modified_time":1,"name":7,"size":1}]})"},
        {"no id", R"({"path":"/","entries":[)" + good + "]}"},
        {"id as a text", R"({"id":"0","path":"/","entries":[)" + good + "]}"},
        {"a path twice", R"({"id":0,"path":"/","path":"/x","entries":[)" + good + "]}"},
        {"entries not a list", R"({"id":0,"path":"/","entries":{}})"},
        {"text after the object", R"({"id":0,"path":"/","entries":[]} x)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(FileDirectory::fromJson(row.text));
    }
}

// add and selectAll follow different rules: add refuses a drive and a repeat, while selectAll
// takes drives as they come. That is why valid has to look at the kinds of the items and not just
// at whether there are some.
TEST(FileModel, SelectionIgnoresDrivesAndRepeatsAndIsValidOnlyWithANonDrive) {
    SelectedItems selection(true);
    selection.add(entry("C:", 3));
    EXPECT_TRUE(selection.items.value().isEmpty());
    selection.add(entry("a", 4));
    selection.add(entry("a", 4));
    EXPECT_EQ(selection.items.value().size(), 1);
    EXPECT_TRUE(selection.valid());
    // Replaces the earlier selection, so "a" is gone and two drives remain: two items, yet not a
    // valid selection.
    selection.selectAll({entry("C:", 3), entry("D:", 3)});
    EXPECT_EQ(namesOf(selection.items.value()), (QStringList{"C:", "D:"}));
    EXPECT_FALSE(selection.valid());
    selection.clear();
    EXPECT_FALSE(selection.valid());
}

class FilePane : public FileSessionTest {};

TEST_F(FilePane, DotRecordsTheCurrentPathOnceAndListsItAgain) {
    openLocal("/home/me", {{.name = "a"}});
    // Taken after the pane is opened, so reads made by the setup do not count.
    const int reads = script.count("session_read_local_dir_sync");
    run(local().openDirectory("."));
    // The second dot is the real check: the first has put "/home/me" at the end of the history,
    // and the second must find it there and add nothing, while still reading the directory.
    run(local().openDirectory("."));
    EXPECT_EQ(script.count("session_read_local_dir_sync"), reads + 2);
    EXPECT_EQ(local().history.value(), (QStringList{"", "/home/me"}));
    EXPECT_EQ(local().directory.value().path, "/home/me");
}

TEST_F(FilePane, DotDotOpensTheParent) {
    openLocal("/home/me", {});
    // The parent has to be scripted before the step up, or its read would fail and the pane would
    // stay where it is.
    script.localDirs["/home"] = listingJson("/home", {{.name = "me", .kind = 0}});
    run(local().openDirectory(".."));
    EXPECT_EQ(local().directory.value().path, "/home");
    EXPECT_EQ(names(local()), (QStringList{"me"}));
}

TEST_F(FilePane, GoBackSkipsTheCurrentPathStopsAtAnEmptyOneAndDoesNothingOnAnEmptyHistory) {
    run(local().goBack());
    EXPECT_EQ(script.count("session_read_local_dir_sync"), 0) << "an empty history";

    // The last element is taken first. It is empty, so the step ends there, with that element
    // removed and "/a" left untouched.
    local().history.set({"/a", ""});
    run(local().goBack());
    EXPECT_EQ(local().history.value(), (QStringList{"/a"}));
    EXPECT_EQ(script.count("session_read_local_dir_sync"), 0) << "an empty element ends the step";

    openLocal("/b", {});
    script.localDirs["/a"] = listingJson("/a", {});
    // The back step drops "/b" because it is the path already shown, then takes "/a" and opens it.
    // Without the skip the first press of back would seem to do nothing.
    local().history.set({"/a", "/b"});
    run(local().goBack());
    EXPECT_EQ(local().directory.value().path, "/a");
    EXPECT_TRUE(local().history.value().isEmpty()) << "the back step records nothing";
}

TEST_F(FilePane, AWindowsDriveRootsParentIsTheDriveListAndASlashedDriveOpensItsRoot) {
    DirectoryOptions windows;
    windows.isWindows = true;
    local().options.set(windows);
    script.localDirs["C:\\"] = listingJson("C:\\", {{.name = "Users", .kind = 0}});
    // The leading slash is removed and a backslash added before the core is asked, since the
    // script answers for "C:\\" and not for "/C:".
    run(local().openDirectory("/C:"));
    EXPECT_EQ(local().directory.value().path, "C:\\");
    // The root already ends in a separator, so joining it with "Users" must not add a second one.
    EXPECT_EQ(local().directory.value().entries[0].path, "C:\\Users");
    script.localDirs["/"] = listingJson("/", {{.name = "C:", .kind = 3}});
    // A drive root has no parent of its own; going up asks for "/", whose listing holds the
    // drives.
    run(local().goToParentDirectory());
    EXPECT_EQ(local().directory.value().path, "/");
}

TEST_F(FilePane, ALocalReadTheCoreCannotListFailsWithItsTextAndThePaneKeepsItsListing) {
    openLocal("/home/me", {{.name = "kept"}});
    // Nothing is scripted for this path, so the read fails. The error is logged and does not leave
    // the navigation call.
    run(local().openDirectory("/root/secret"));
    // The pane replaces its listing only after a good read.
    EXPECT_EQ(names(local()), (QStringList{"kept"}));
    EXPECT_TRUE(loggedPart("Failed to openDirectory /root/secret: "));
    EXPECT_TRUE(loggedPart("/root/secret: No such file or directory"));
}

TEST_F(FilePane, TheRemoteHomeIsLearntFromTheFirstPlainListingOnly) {
    remoteListing(listingJson("/home/peer", {{.name = "x"}}));
    EXPECT_EQ(remote().homePath(), "/home/peer");
    EXPECT_EQ(names(remote()), (QStringList{"x"}));
    // No read is outstanding and the home is already known, so this listing has no place to go.
    remoteListing(listingJson("/elsewhere", {{.name = "y"}}));
    EXPECT_EQ(remote().homePath(), "/home/peer");
    EXPECT_EQ(names(remote()), (QStringList{"x"})) << "a listing nobody waits for changes nothing";
}

TEST_F(FilePane, AListingWithAJobIdFillsThatJobsTotalsOnly) {
    remoteListing(listingJson("/home/peer", {{.name = "x"}}));
    // The new job's id ties the next listing to it; a listing with id 0 would be treated as a
    // plain one.
    const int id = jobs().addTransferJob(Entry{.entryKind = 0, .path = "/home/peer/d"}, true);
    remoteListing(listingJson("/home/peer/d", {{.name = "a", .size = 3}, {.name = "b", .size = 4}}, id));
    // getJob turns the id into an index of the table, so the two numbers must not be mixed up.
    const JobProgress& row = jobs().jobTable.value()[jobs().getJob(id)];
    // The totals are summed over the listed entries: 3 + 4 bytes in two files.
    EXPECT_EQ(row.totalSize, 7);
    EXPECT_EQ(row.totalFiles, 2);
    EXPECT_EQ(names(remote()), (QStringList{"x"}));
}

TEST_F(FilePane, AMistypedRemoteListingFailsAndThePaneKeepsItsListing) {
    remoteListing(listingJson("/home/peer", {{.name = "x"}}));
    // Clearing the home makes the pane ready to learn it again, so the bad listings also pass
    // through that step and its error is logged.
    remote().setHomePath(QString());
    remoteListing(R"({"id":0,"path":"/other","entries":[{"entry_type":"4","modified_time":1,"name":"y","size":1}]})");
    remoteListing(R"({"id":0,"path":"/other","entries":[{"entry_type":4,"modified_time":1,"name":"y"}]})");
    EXPECT_EQ(names(remote()), (QStringList{"x"}));
    EXPECT_TRUE(loggedPart("initDirAndHome err="));
    EXPECT_TRUE(loggedPart("tryCompleteJob err: "));
}

TEST_F(FilePane, CloseStoresTheDirectoryAndOnReadyReopensIt) {
    openLocal("/home/me/work", {{.name = "w"}});
    DirectoryOptions shown = local().options.value();
    // Starts from a copy of the current options, so the other settings stay as they were.
    shown.showHidden = true;
    local().options.set(shown);
    run(local().close());
    // The exact order counts: the directory is stored first, then the hidden flag, both under this
    // session's id.
    EXPECT_EQ(argsOf("session_peer_option"),
              (std::vector<std::vector<std::string>>{{sid(), "local_dir", "/home/me/work"},
                                                     {sid(), "local_show_hidden", "Y"}}));
    // Closing empties the pane, so a path seen later can only come from the reopening.
    EXPECT_TRUE(local().directory.value().path.isEmpty());

    script.localDirs["/home/me"] = listingJson("/home/me", {});
    // Spawned and not run to its end, so the test can look at the pane between the home step and
    // the delayed open.
    utils::spawn(local().onReady(), "onReady");
    settle();
    EXPECT_EQ(local().homePath(), "/home/me");
    EXPECT_TRUE(local().options.value().showHidden);
    // 99 ms is one short of the delay, and the next advance of 1 ms reaches it; together they pin
    // the delay at exactly 100 ms.
    advance(99);
    EXPECT_TRUE(local().directory.value().path.isEmpty()) << "the last directory opens after 100 ms";
    advance(1);
    EXPECT_EQ(local().directory.value().path, "/home/me/work");
    EXPECT_EQ(names(local()), (QStringList{"w"}));
}

TEST_F(FilePane, TheRemotePaneOfAWindowsPeerUsesWindowsPaths) {
    // Set before onReady, which takes the path style of the remote pane from the peer's platform.
    // The local pane keeps its own.
    ffi->ffiModel->pi->platform = "Windows";
    utils::spawn(remote().onReady(), "onReady");
    settle();
    EXPECT_TRUE(remote().options.value().isWindows);
    EXPECT_FALSE(local().options.value().isWindows);
    advance(100);
    EXPECT_EQ(argsOf("session_read_remote_dir").back(), (std::vector<std::string>{sid(), "", "false"}))
        << "an empty remote_dir opens the remote home";
}

}  // namespace
}  // namespace quillmar::model
