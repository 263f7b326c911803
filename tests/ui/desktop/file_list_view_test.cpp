// The file list of a pane in the App's real window over the recording core: its header and
// columns, taps, double clicks and type-ahead, the context menu, and names from the peer shown as
// they stand.

#include "tests/ui/desktop/file_pane_support.h"

namespace {

using namespace quillmar;
using desktop::FileManagerView;
using desktop::LocationStatus;
using quillmar::testing::kHome;
using quillmar::testing::kMarch5;
using quillmar::testing::ListedEntry;
using quillmar::testing::listingJson;

using FileManagerFileListTest = quillmar::testing::FilePaneTest;

TEST_F(FileManagerFileListTest, TwoTapsOnOneRowWithinTheIntervalOpenItAndOnTwoRowsSelectTheSecond) {
    // Set before the pane opens, so the interval holds from the first tap on.
    script.doubleClickTime = 400;
    FileManagerView* view = openPane(local());
    show(local(), "/home/me", kHome);
    // The first tap never counts as the second of a double click.
    tap(view, "docs");
    EXPECT_EQ(selected(local()), QStringList({"docs"}));
    // One millisecond short of the interval, so the next tap on the row still makes a double
    // click.
    advance(399);
    tap(view, "docs");
    // Opening a directory asks the core for the joined path, and the selection is cleared rather
    // than carried into the new listing.
    EXPECT_EQ(lastArgs("session_read_local_dir_sync").at(1), "/home/me/docs");
    EXPECT_TRUE(selected(local()).isEmpty());

    // Puts the same listing back, and the pause that follows keeps the taps below from pairing
    // with the earlier ones.
    show(local(), "/home/me", kHome);
    advance(1000);
    tap(view, "alpha.txt");
    tap(view, "echo");
    EXPECT_EQ(selected(local()), QStringList({"echo"}));
    // Exactly the interval, which is no longer within it. The tap stays a plain selection, and the
    // read count of 1 is still that of "docs".
    advance(400);
    tap(view, "echo");
    EXPECT_EQ(selected(local()), QStringList({"echo"}));
    EXPECT_EQ(script.count("session_read_local_dir_sync"), 1);
}

TEST_F(FileManagerFileListTest, ControlTogglesARowAndShiftSelectsTheRangeOfTheSelectionAndTheTappedRow) {
    FileManagerView* view = openPane(local());
    show(local(), "/home/me", kHome);
    // The range checks below rest on this order: the directory first, then the names without
    // regard to case.
    ASSERT_EQ(rowNames(view), QStringList({"docs", "alpha.txt", "Delta.txt", "dog.png", "door", "echo"}));
    tap(view, "Delta.txt");
    tap(view, "echo", Qt::ControlModifier);
    EXPECT_EQ(selected(local()), QStringList({"Delta.txt", "echo"}));
    // "Delta.txt" at 2 and "echo" at 5 are selected, so a shift tap on "alpha.txt" at 1 selects 1
    // to 5, including the rows between that were not selected before.
    tap(view, "alpha.txt", Qt::ShiftModifier);
    EXPECT_EQ(selected(local()), QStringList({"alpha.txt", "Delta.txt", "dog.png", "door", "echo"}));
    tap(view, "dog.png", Qt::ControlModifier);
    EXPECT_EQ(selected(local()), QStringList({"alpha.txt", "Delta.txt", "door", "echo"}));
    tap(view, "docs");
    EXPECT_EQ(selected(local()), QStringList({"docs"}));

    // A selected row is drawn in the highlight colour, the others are not.
    const QColor highlight = theme::toColor(common::ShellWindow::of(*instance).context().themeData().primary);
    // The row is rendered to an image and sampled near its corner, where the background shows
    // rather than text.
    EXPECT_EQ(row(view, "docs")->grab().toImage().pixelColor(2, 2), highlight);
    EXPECT_NE(row(view, "echo")->grab().toImage().pixelColor(2, 2), highlight);
}

// A repeated letter does not lengthen the prefix: it looks for the next match after the current
// one, and starts from the head when there is none. A different letter does lengthen it, so "o"
// after "d" gives "do", which "docs" still meets, and "g" then gives "dog".
TEST_F(FileManagerFileListTest, TypingJumpsToTheFirstMatchThenToTheNextAndStartsAgainAfterAPause) {
    FileManagerView* view = openPane(local());
    show(local(), "/home/me", kHome);
    // clang-format off
    const std::vector<std::pair<QString, QStringList>> steps{
        {"d", {"docs"}},       // "d" or "D", the first in listing order
        {"d", {"Delta.txt"}},  // the same letter: the next one
        {"d", {"dog.png"}},
        {"d", {"door"}},
        {"d", {"docs"}},       // after the last, the first again
        {"o", {"docs"}},       // "do"
        {"g", {"dog.png"}},    // "dog"
    };
    // clang-format on
    for (const auto& [key, expected] : steps) {
        type(view, key);
        EXPECT_EQ(selected(local()), expected) << key.toStdString();
        // Well inside the pause that ends a search, so the keys of all the steps belong together.
        advance(100);
    }
    EXPECT_TRUE(logged("searching next for d"));
    EXPECT_TRUE(logged("restart search from head"));
    EXPECT_TRUE(logged("focused on dog.png"));
    // More than 1.5 s later a new search starts.
    advance(1501);
    // Without the pause this key would extend the prefix to "doge", which no name starts with.
    type(view, "e");
    EXPECT_EQ(selected(local()), QStringList({"echo"}));
    // Nothing matches: nothing stays selected.
    type(view, "z");
    EXPECT_TRUE(selected(local()).isEmpty());
}

TEST_F(FileManagerFileListTest, AJumpScrollsTheListToTheEntry) {
    std::vector<ListedEntry> many;
    // Padding to three digits makes the order by name the order by number, so "f050" stands at
    // index 50.
    for (int i = 0; i < 100; ++i) many.push_back({.name = QString("f%1").arg(i, 3, 10, QChar('0')).toStdString()});
    FileManagerView* view = openPane(local());
    show(local(), "/many", many);
    // Only the rows in sight exist.
    EXPECT_LT(view->findChildren<QWidget*>("fileRow").size(), 40);
    type(view, "f050");
    EXPECT_EQ(selected(local()), QStringList({"f050"}));
    // The jump puts the entry at the top of the view, at its index times the row height, rather
    // than just bringing it into sight.
    EXPECT_EQ(view->list().scrollPosition(), 50 * desktop::FileListView::kRowHeight);
    EXPECT_EQ(rowNames(view).first(), "f050");
    // The same directory listed again keeps its place; another one starts at its top.
    show(local(), "/many", many);
    EXPECT_EQ(view->list().scrollPosition(), 50 * desktop::FileListView::kRowHeight);
    // The entries are the same and the path alone differs, so it is the path that resets the
    // scroll position.
    show(local(), "/other", many);
    EXPECT_EQ(view->list().scrollPosition(), 0);
    EXPECT_EQ(rowNames(view).first(), "f000");
}

TEST_F(FileManagerFileListTest, TheHeaderShowsTheSortKeyAndATapSortsByItsColumn) {
    FileManagerView* view = openPane(local());
    show(local(), "/home/me", kHome);
    // Gives one mark per header in column order. The arrow label exists in all three headers, so
    // its visibility tells which column sorts.
    auto arrows = [view] {
        QStringList shown;
        for (const char* name : {"headerName", "headerModified", "headerSize"}) {
            auto* arrow = view->findChild<QWidget*>(name)->findChild<QLabel*>("sortArrow");
            shown.append(arrow->isVisibleTo(view) ? "arrow" : "-");
        }
        return shown;
    };
    EXPECT_EQ(arrows(), QStringList({"arrow", "-", "-"}));
    child<QAbstractButton>(view, "headerSize")->click();
    settle();
    EXPECT_EQ(local().sortKey.value(), model::SortBy::size);
    EXPECT_EQ(local().order, model::SortOrder::ascending);
    EXPECT_EQ(arrows(), QStringList({"-", "-", "arrow"}));
    // Sorted by growing size, with the directory "docs" still first. It stays first in descending
    // order below too, where only the files are reversed.
    EXPECT_EQ(rowNames(view), QStringList({"docs", "dog.png", "alpha.txt", "Delta.txt", "echo", "door"}));
    child<QAbstractButton>(view, "headerSize")->click();
    settle();
    EXPECT_EQ(local().order, model::SortOrder::descending);
    EXPECT_EQ(rowNames(view), QStringList({"docs", "door", "echo", "Delta.txt", "alpha.txt", "dog.png"}));
    // Another column starts ascending, although the size column was left descending.
    child<QAbstractButton>(view, "headerModified")->click();
    settle();
    EXPECT_EQ(local().sortKey.value(), model::SortBy::modified);
    EXPECT_EQ(local().order, model::SortOrder::ascending);
}

TEST_F(FileManagerFileListTest, ColumnsTakeTheirShareOfTheWindowAndFollowIt) {
    FileManagerView* view = openPane(local());
    show(local(), "/home/me", kHome);
    // A reference into the pane's own widths, so the check after the resize reads the new values
    // through it.
    const auto& widths = view->list().columnWidths().widths();
    EXPECT_DOUBLE_EQ(widths[0], 0.115 * 1280);
    // The exact width is 147.2; widgets take whole pixels, while the model keeps the fraction.
    EXPECT_EQ(child<QWidget>(view, "headerName")->width(), 147);
    EXPECT_EQ(child<QWidget>(view, "headerModified")->width(), 147);
    // The window doubles but the pane is set to 700, which shows that the columns take their share
    // from the window and not from the pane.
    root.resize(2560, 800);
    view->resize(700, 700);
    settle();
    EXPECT_DOUBLE_EQ(widths[1], 0.115 * 2560);
    EXPECT_DOUBLE_EQ(view->list().columnWidths().minWidth(), 0.115 * 2560 / 3);
}

TEST_F(FileManagerFileListTest, DraggingADividerMovesWidthBetweenItsColumnsAndStopsAtTheLastAllowedStep) {
    FileManagerView* view = openPane(local());
    show(local(), "/home/me", kHome);
    auto* divider = child<QWidget>(view, "columnDivider0");
    const QPointF start = divider->mapToGlobal(QPointF(0, 5));
    // Fixed positions on the screen: the divider moves under the pointer as the columns change.
    auto send = [divider, start](QEvent::Type type, double dx, Qt::MouseButtons buttons) {
        const QPointF global = start + QPointF(dx, 0);
        // The local position is worked out anew for each event, because the divider has moved
        // since the last one while the global position is fixed by `start`.
        QMouseEvent event(type, divider->mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(divider, &event);
    };
    send(QEvent::MouseButtonPress, 0, Qt::LeftButton);
    // The offsets are measured from the start, so each move adds 30 to the one before it. Three
    // are applied, 90 in all; the fourth and fifth are refused.
    for (int step = 1; step <= 5; ++step) send(QEvent::MouseMove, 30.0 * step, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 150, Qt::NoButton);
    settle();
    // 147.2 each and a minimum of 49.07: the fourth step would leave Modified at 27.2.
    const auto& widths = view->list().columnWidths().widths();
    EXPECT_NEAR(widths[0], 147.2 + 90, 1e-9);
    EXPECT_NEAR(widths[1], 147.2 - 90, 1e-9);
    EXPECT_EQ(child<QWidget>(view, "headerModified")->x(), 238);
    EXPECT_EQ(child<QWidget>(view, "headerModified")->width(), 57);
    // The cells of the rows must start where their header does, or the columns would drift apart
    // during a drag.
    EXPECT_EQ(row(view, "docs")->findChild<QLabel*>("entryModified")->x(), 238);
}

TEST_F(FileManagerFileListTest, TheRowsShowTheEntriesDatesAndSizes) {
    FileManagerView* view = openPane(local());
    show(local(), "/home/me", {{.name = "two  blanks", .size = 1536, .modified = kMarch5}, {.name = "dir", .kind = 0}});
    // The name's two blanks are shown as no-break spaces, so the row has to be looked up with
    // those. The size 1536 divided by 1024 gives the "1.50 KB" below.
    QWidget* file = row(view, QStringLiteral("two\u00a0\u00a0blanks"));
    ASSERT_NE(file, nullptr);
    const QString expected =
        QDateTime::fromSecsSinceEpoch(kMarch5).toLocalTime().toString("yyyy-MM-dd HH:mm:ss") + "   ";
    EXPECT_EQ(file->findChild<QLabel*>("entryModified")->text(), expected);
    EXPECT_EQ(file->findChild<QLabel*>("entrySize")->text(), "1.50 KB");
    EXPECT_EQ(row(view, "dir")->findChild<QLabel*>("entrySize")->text(), "");
}

// The width given is that of the date alone, so the three trailing blanks overflow, yet the text
// comes back whole. One pixel less cuts into the date itself: the result must end in the ellipsis,
// start like the date and fit the narrower width.
TEST_F(FileManagerFileListTest, BlanksAtACellsEndNeedNoRoomButItsCharactersDo) {
    const QFontMetrics metrics(QApplication::font());
    const QString date = QStringLiteral("2024-03-05 09:07:02");
    const QString text = date + QStringLiteral("   ");
    const int visible = metrics.horizontalAdvance(date);
    EXPECT_EQ(desktop::elideCell(text, metrics, visible), text);
    const QString cut = desktop::elideCell(text, metrics, visible - 1);
    ASSERT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_TRUE(date.startsWith(cut.chopped(1))) << cut.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(cut), visible - 1);
}

// A cell of a column too narrow for its text: drawn cut at its end with "…" inside the cell,
// its whole text kept and shown as the tooltip; wide enough, the text is drawn whole.
struct CellFitCase {
    // `label` names the test, `cell` is the object name of the label to examine, and `cut` tells
    // whether its text should be shortened at that window width.
    const char* label;
    int windowWidth;
    const char* cell;
    bool cut;
};

class FileListCellFitTest : public FileManagerFileListTest, public ::testing::WithParamInterface<CellFitCase> {};

TEST_P(FileListCellFitTest, ACellTooNarrowForItsTextEndsInAnEllipsisAndTipsTheWholeText) {
    const CellFitCase& fit = GetParam();
    // Done before the pane opens, so the columns get their first widths from this window: 207 at
    // 1800, 147.2 at 1280 and 103.5 at 900.
    root.resize(fit.windowWidth, 800);
    FileManagerView* view = openPane(remote());
    // The angle brackets in the name make the tooltip check depend on escaping as well as on the
    // full length.
    show(remote(), "/srv", {{.name = "quarterly <report> of the whole year.pdf", .size = 1536, .modified = kMarch5}});
    const auto shown = rows(view);
    ASSERT_EQ(shown.size(), 1u);
    auto* cell = child<desktop::CellLabel>(shown[0], fit.cell);
    ASSERT_NE(cell, nullptr);
    const model::Entry& listed = view->list().shownEntries().at(0);
    // Taken from the listed entry and not from the label, so the tooltip is compared with a source
    // of its own.
    const QString whole = QString(fit.cell) == "entryName"       ? listed.name
                          : QString(fit.cell) == "entryModified" ? desktop::file_list::modifiedText(listed)
                                                                 : desktop::file_list::sizeText(listed);
    const QString drawn = cell->shownText();
    if (fit.cut) {
        ASSERT_TRUE(drawn.endsWith(QChar(0x2026))) << drawn.toStdString();
        // A lone ellipsis would pass the other checks, so at least one character of the text must
        // be left.
        EXPECT_FALSE(drawn.chopped(1).isEmpty());
        EXPECT_TRUE(cell->text().startsWith(drawn.chopped(1))) << drawn.toStdString();
        EXPECT_LE(cell->fontMetrics().horizontalAdvance(drawn), cell->contentsRect().width());
    } else {
        EXPECT_EQ(drawn, cell->text());
    }
    QEvent enter(QEvent::Enter);
    // The event is sent by hand since no real pointer moves over the cell; the tooltip then waits
    // 500 ms on the manual clock.
    QApplication::sendEvent(cell, &enter);
    advance(500);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QToolTip::text().contains(whole.toHtmlEscaped())) << QToolTip::text().toStdString();
    // The tooltip is shared by the whole application, so one left open could satisfy the
    // visibility check of the next case.
    QToolTip::hideText();
}

INSTANTIATE_TEST_SUITE_P(Columns, FileListCellFitTest,
                         ::testing::Values(CellFitCase{"a wide window's date", 1800, "entryModified", false},
                                           CellFitCase{"the design's date at 1280", 1280, "entryModified", true},
                                           CellFitCase{"a narrow window's name", 900, "entryName", true},
                                           CellFitCase{"a size in the rest of the row", 900, "entrySize", false}),
                         [](const ::testing::TestParamInfo<CellFitCase>& info) {
                             // Test names may hold only letters, digits and underscores, while the
                             // labels contain blanks and apostrophes.
                             return quillmar::testing::testName(info.param.label);
                         });

TEST_F(FileManagerFileListTest, ANameFromThePeerIsShownAndTippedAsItStands) {
    FileManagerView* view = openPane(remote());
    show(remote(), "/srv", {{.name = "<b>x</b>", .size = 1}});
    QWidget* entry = row(view, "<b>x</b>");
    ASSERT_NE(entry, nullptr);
    auto* name = entry->findChild<QLabel*>("entryName");
    // Plain text keeps the label from reading the peer's name as markup; Qt's automatic format
    // could show a bold x instead.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(name, &enter);
    // The tooltip appears at 500 ms and not before, which the last millisecond below completes.
    advance(499);
    EXPECT_FALSE(QToolTip::isVisible());
    advance(1);
    ASSERT_TRUE(QToolTip::isVisible());
    // Escaped inside a paragraph: the tooltip shows the markup's characters, not bold text.
    EXPECT_TRUE(QToolTip::text().contains("&lt;b&gt;x&lt;/b&gt;")) << QToolTip::text().toStdString();
    // Qt decodes the entities only when it takes the text for rich text. Taken as plain text, the
    // tooltip would show "&lt;b&gt;" literally.
    EXPECT_TRUE(Qt::mightBeRichText(QToolTip::text()));
    QToolTip::hideText();
}

// An empty version counts as too old, and 1.3.0 itself is already enough. The list holds a context
// entry just while a menu is offered for it: none is set when the menu would be empty, and closing
// the menu clears it.
TEST_F(FileManagerFileListTest, RenameIsOfferedFromPeerVersion130AndNeverOnADrive) {
    FileManagerView* view = openPane(remote());
    show(remote(), "/srv", {{.name = "C:", .kind = 3}, {.name = "f", .size = 1}});
    // clang-format off
    const std::vector<std::pair<QString, bool>> versions{{"", false}, {"1.2.9", false}, {"1.3.0", true}, {"1.4.1", true}};
    // clang-format on
    for (const auto& [version, offered] : versions) {
        setPeerVersion(version);
        rightTap(view, "f");
        EXPECT_EQ(menuTexts(), offered ? QStringList({"Rename"}) : QStringList()) << version.toStdString();
        EXPECT_EQ(view->list().contextEntry().has_value(), offered) << version.toStdString();
        closeMenus();
        EXPECT_FALSE(view->list().contextEntry().has_value()) << version.toStdString();
    }
    // The version now allows renaming, so the empty menu on "C:" is due to its kind alone.
    setPeerVersion("1.3.0");
    rightTap(view, "C:");
    EXPECT_TRUE(menuTexts().isEmpty());
}

TEST_F(FileManagerFileListTest, RenameFromTheContextMenuAsksTheName) {
    setPeerVersion("1.3.0");
    FileManagerView* view = openPane(remote());
    show(remote(), "/srv", {{.name = "f", .size = 1}});
    rightTap(view, "f");
    QAbstractButton* rename = menuItem("Rename");
    ASSERT_NE(rename, nullptr);
    rename->click();
    settle();
    // Choosing an item ends the menu, and the context entry must go with it, even though the name
    // dialog is now open.
    EXPECT_FALSE(view->list().contextEntry().has_value());
    auto* field = root.findChild<QWidget*>("nameField");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isVisible());
}

TEST_F(FileManagerFileListTest, ThePointerOverTheListGivesThePageItsSideAndTheListTheKeyboard) {
    utils::Observable<desktop::MouseFocusScope> focus{desktop::MouseFocusScope::none};
    FileManagerView* view = openPane(remote());
    view->setMouseFocus(&focus);
    auto* listener = child<QWidget>(view, "listSearchActionListener");
    // Puts the keyboard focus somewhere else first, so that finding it on the listener afterwards
    // proves the pointer moved it.
    child<QToolButton>(view, "refreshButton")->setFocus();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(listener, &enter);
    // The side comes from the pane: this one was opened on the remote model, so entering its list
    // reports `remote`. Leaving sets the scope back to `none`, so it does not linger on a side the
    // pointer has left.
    EXPECT_EQ(focus.value(), desktop::MouseFocusScope::remote);
    EXPECT_TRUE(listener->hasFocus());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(listener, &leave);
    EXPECT_EQ(focus.value(), desktop::MouseFocusScope::none);
}

}  // namespace
