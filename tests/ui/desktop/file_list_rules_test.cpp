// The rules of a pane's file list: column widths and their dividers, the shown entries, how taps
// select, double clicks and type-ahead matches.

#include <gtest/gtest.h>

#include <QStringList>

#include <string>
#include <vector>

#include "ui/desktop/pages/file_list_rules.h"
#include "ui/models/file_model.h"

namespace {

using namespace quillmar;
using namespace quillmar::desktop::file_list;
using model::Entry;

// The kind decides how the rules treat an entry: kind 4 can be selected and has a size and a date,
// while kind 3, the drive below, has neither and stays out of selections.
Entry file(const QString& name) { return Entry{.entryKind = 4, .name = name, .path = "/d/" + name}; }
Entry drive(const QString& name) { return Entry{.entryKind = 3, .name = name, .path = name}; }

QStringList names(const QList<Entry>& entries) {
    QStringList out;
    for (const Entry& e : entries) out.append(e.name);
    return out;
}

// Each column starts at 0.115 of the window's width, and the minimum is a third of that share.
TEST(FileListColumns, StartAtTheirShareOfTheWindowAndScaleWithIt) {
    ColumnWidths widths;
    for (double w : widths.widths()) EXPECT_EQ(w, 0);
    widths.fitWindow(1000);
    for (double w : widths.widths()) EXPECT_DOUBLE_EQ(w, 115);
    EXPECT_DOUBLE_EQ(widths.minWidth(), 115.0 / 3);
    // Moves 20 from the second column to the first, giving 135, 95 and 115. Doubling the window
    // then doubles these dragged widths to 270, 190 and 230, while the minimum follows the
    // undragged share of 230.
    ASSERT_TRUE(widths.drag(0, 20));
    widths.fitWindow(2000);
    EXPECT_DOUBLE_EQ(widths.widths()[0], 270);
    EXPECT_DOUBLE_EQ(widths.widths()[1], 190);
    EXPECT_DOUBLE_EQ(widths.widths()[2], 230);
    EXPECT_DOUBLE_EQ(widths.minWidth(), 230.0 / 3);
    // The same width again changes nothing.
    widths.fitWindow(2000);
    EXPECT_DOUBLE_EQ(widths.widths()[0], 270);
}

// A positive `dx` widens the column left of the divider and narrows the one right of it. `after`
// lists the name, modified and size columns.
struct DragCase {
    const char* name;
    int divider;
    double dx;
    bool applied;
    std::array<double, 3> after;
};

// The minimum itself is out of reach: a step of 22.9 leaves 11.6 and is applied, while 23 would
// leave exactly 11.5 and is refused. A refused step changes no width; it is not shortened to fit.
TEST(FileListColumns, ADividerMovesWidthBetweenItsNeighboursAndStopsBeforeTheMinimum) {
    // 300 wide: every column 34.5, the minimum 11.5.
    // clang-format off
    const std::vector<DragCase> cases{
        {.name = "name gains",          .divider = 0, .dx = 10,    .applied = true,  .after = {44.5, 24.5, 34.5}},
        {.name = "modified gains",      .divider = 1, .dx = -10,   .applied = true,  .after = {34.5, 24.5, 44.5}},
        {.name = "last allowed step",   .divider = 0, .dx = 22.9,  .applied = true,  .after = {57.4, 11.6, 34.5}},
        {.name = "right at minimum",    .divider = 0, .dx = 23,    .applied = false, .after = {34.5, 34.5, 34.5}},
        {.name = "left at minimum",     .divider = 1, .dx = -23,   .applied = false, .after = {34.5, 34.5, 34.5}},
        {.name = "no such divider",     .divider = 2, .dx = 1,     .applied = false, .after = {34.5, 34.5, 34.5}},
    };
    // clang-format on
    for (const DragCase& c : cases) {
        ColumnWidths widths;
        widths.fitWindow(300);
        EXPECT_EQ(widths.drag(c.divider, c.dx), c.applied) << c.name;
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(widths.widths()[i], c.after[i], 1e-9) << c.name << " " << i;
    }
}

// Four steps of 5 take the second column from 34.5 to 14.5. A fifth would leave 9.5, below the
// minimum of 11.5, so it and the later ones return false.
TEST(FileListColumns, RepeatedStepsStopAtTheLastOneAllowed) {
    ColumnWidths widths;
    widths.fitWindow(300);
    int applied = 0;
    for (int i = 0; i < 10; ++i) applied += widths.drag(0, 5) ? 1 : 0;
    EXPECT_EQ(applied, 4);
    EXPECT_DOUBLE_EQ(widths.widths()[1], 14.5);
    EXPECT_DOUBLE_EQ(widths.widths()[0], 54.5);
}

// An empty search keeps the whole listing, and the listing's order is preserved. "al" misses
// "Alpha" because of its capital A.
TEST(FileListShown, TheSearchKeepsTheNamesThatContainItCaseSensitively) {
    const QList<Entry> listing{file("Alpha"), file("alpha2"), file("beta")};
    EXPECT_EQ(names(shownEntries(listing, "")), QStringList({"Alpha", "alpha2", "beta"}));
    EXPECT_EQ(names(shownEntries(listing, "lph")), QStringList({"Alpha", "alpha2"}));
    EXPECT_EQ(names(shownEntries(listing, "al")), QStringList({"alpha2"}));
    EXPECT_TRUE(shownEntries(listing, "x").isEmpty());
}

// `before` is added to the selection in the order given, and `after` is compared in order as well.
struct TapCase {
    const char* name;
    QStringList before;
    QString tapped;
    Qt::KeyboardModifiers modifiers;
    QStringList after;
};

// Rows r0 to r5 stand at 0 to 5 and the drive at 6. Shift spans from the first to the last of the
// selected rows and the tapped one: with 2 and 5 selected, a tap on 0 gives 0 to 5 and a tap on 3
// gives 2 to 5. The drive can end a range but is left out of it, so r4 to "C:" selects r4 and r5.
// When both keys are held, control decides.
TEST(FileListTaps, ChangeTheSelectionByTheKeysHeld) {
    const QList<Entry> shown{file("r0"), file("r1"), file("r2"), file("r3"), file("r4"), file("r5"), drive("C:")};
    // clang-format off
    const std::vector<TapCase> cases{
        {.name = "plain",             .before = {"r2", "r5"}, .tapped = "r1", .modifiers = Qt::NoModifier,      .after = {"r1"}},
        {.name = "plain on a drive",  .before = {"r2"},       .tapped = "C:", .modifiers = Qt::NoModifier,      .after = {}},
        {.name = "control adds",      .before = {"r2"},       .tapped = "r4", .modifiers = Qt::ControlModifier, .after = {"r2", "r4"}},
        {.name = "control removes",   .before = {"r2", "r4"}, .tapped = "r2", .modifiers = Qt::ControlModifier, .after = {"r4"}},
        {.name = "shift below",       .before = {"r2", "r5"}, .tapped = "r0", .modifiers = Qt::ShiftModifier,   .after = {"r0", "r1", "r2", "r3", "r4", "r5"}},
        {.name = "shift inside",      .before = {"r2", "r5"}, .tapped = "r3", .modifiers = Qt::ShiftModifier,   .after = {"r2", "r3", "r4", "r5"}},
        {.name = "shift from none",   .before = {},           .tapped = "r3", .modifiers = Qt::ShiftModifier,   .after = {"r3"}},
        {.name = "shift past drive",  .before = {"r4"},       .tapped = "C:", .modifiers = Qt::ShiftModifier,   .after = {"r4", "r5"}},
        {.name = "control wins",      .before = {"r1"},       .tapped = "r3", .modifiers = Qt::ControlModifier | Qt::ShiftModifier, .after = {"r1", "r3"}},
    };
    // clang-format on
    for (const TapCase& c : cases) {
        model::SelectedItems selection(true);
        for (const QString& name : c.before) selection.add(file(name));
        const Entry tapped = c.tapped == "C:" ? drive("C:") : file(c.tapped);
        selectOnTap(selection, shown, tapped, c.modifiers);
        EXPECT_EQ(names(selection.items.value()), c.after) << c.name;
    }
}

// "hidden" has no position among the shown rows, so the range runs from r2 to r3. It also drops
// out of the selection, which the range replaces.
TEST(FileListTaps, ShiftIgnoresSelectedEntriesTheSearchHides) {
    const QList<Entry> shown{file("r1"), file("r2"), file("r3")};
    model::SelectedItems selection(true);
    selection.add(file("hidden"));
    selection.add(file("r3"));
    selectOnTap(selection, shown, file("r2"), Qt::ShiftModifier);
    EXPECT_EQ(names(selection.items.value()), QStringList({"r2", "r3"}));
}

TEST(FileListDoubleClick, IsASecondTapOnTheSameEntryWithinTheInterval) {
    // The first tap comes at the very time the tracker was built with and still counts as single,
    // because no entry was tapped before it.
    DoubleClickTracker clicks(10'000, 500);
    EXPECT_FALSE(clicks.tap(file("a"), 10'000, 500));
    EXPECT_TRUE(clicks.tap(file("a"), 10'499, 500));
    // Exactly 500 ms after the previous tap, so the interval's end is already too late.
    EXPECT_FALSE(clicks.tap(file("a"), 10'999, 500));
    EXPECT_FALSE(clicks.tap(file("b"), 11'000, 500));
    // Only 100 ms have passed, but the tap on "b" came between, and a tap is compared with the
    // latest one alone.
    EXPECT_FALSE(clicks.tap(file("a"), 11'100, 500));
    EXPECT_TRUE(clicks.tap(file("a"), 11'200, 500));
}

// The prefix is passed in lower case and the names are lowered for the comparison, so "doo" finds
// "DOOR". The start position is itself searched: from 1, "d" skips "Docs" and finds "dog" at 2.
// Starting at 4, the length of the list, finds nothing, since the search does not wrap round; a
// caller that wants to wrap must search again from 0.
TEST(FileListTypeAhead, FindsTheFirstLowerCasedNameThatStartsWithThePrefixFromAPosition) {
    const QList<Entry> listing{file("Docs"), file("alpha"), file("dog"), file("DOOR")};
    EXPECT_EQ(findMatch(listing, "d"), 0);
    EXPECT_EQ(findMatch(listing, "d", 1), 2);
    EXPECT_EQ(findMatch(listing, "doo"), 3);
    EXPECT_EQ(findMatch(listing, "d", 4), std::nullopt);
    EXPECT_EQ(findMatch(listing, "z"), std::nullopt);
    EXPECT_EQ(findMatch({}, "a"), std::nullopt);
}

TEST(FileListCells, ShowADateForFilesAndDirectoriesASizeForFilesOnly) {
    const qint64 at = 1709629622;
    // Built through local time, as the cell is, so the test holds in any time zone. The three
    // trailing blanks are part of the cell's text.
    const QString date = QDateTime::fromSecsSinceEpoch(at).toLocalTime().toString("yyyy-MM-dd HH:mm:ss") + "   ";
    EXPECT_EQ(modifiedText(Entry{.entryKind = 4, .changedAt = at, .size = 2048}), date);
    EXPECT_EQ(modifiedText(Entry{.entryKind = 1, .changedAt = at}), date);
    // A drive gets a single blank even when its entry carries a time.
    EXPECT_EQ(modifiedText(Entry{.entryKind = 3, .changedAt = at}), " ");
    // Sizes are divided by 1024: 2048 bytes give 2.00 KB. Entries of the other kinds have an empty
    // cell even when a size is set.
    EXPECT_EQ(sizeText(Entry{.entryKind = 4, .size = 2048}), "2.00 KB");
    EXPECT_EQ(sizeText(Entry{.entryKind = 0, .size = 2048}), "");
    EXPECT_EQ(sizeText(Entry{.entryKind = 3, .size = 2048}), "");
}

}  // namespace
