// A file-transfer pane in the App's real window over the recording core: its badge, its tools
// and their states, the location bar in its three modes with the breadcrumb and the drives, the
// More menu and Create Folder.

#include "tests/ui/desktop/file_pane_support.h"

namespace {

using namespace quillmar;
using desktop::FileManagerView;
using desktop::LocationStatus;
using quillmar::testing::kHome;
using quillmar::testing::kMarch5;
using quillmar::testing::ListedEntry;
using quillmar::testing::listingJson;

using FileManagerViewTest = quillmar::testing::FilePaneTest;

// One row of the table below. The name only labels a failing check; enabled is expected of both
// buttons alike, while dimmed is expected of the send button alone.
struct SelectionCase {
    const char* name;
    std::vector<std::string> selected;
    bool enabled;
    bool dimmed;
};

// The two states follow different rules. A button is enabled once the selection holds at least one
// entry that is not a drive, while dimming depends only on the selection being empty. Selecting C:
// and D: therefore leaves send disabled but at full opacity.
TEST_F(FileManagerViewTest, DeleteAndSendAreEnabledOnlyForASelectionBeyondDrivesAndSendIsDimmedWhenEmpty) {
    FileManagerView* view = openPane(local());
    // The entries with kind 3 are the drives; "file" leaves its kind at the default and counts as
    // an ordinary entry.
    show(local(), "/", {{.name = "C:", .kind = 3}, {.name = "D:", .kind = 3}, {.name = "file", .size = 3}});
    // clang-format off
    const std::vector<SelectionCase> cases{
        {.name = "nothing",     .selected = {},             .enabled = false, .dimmed = true},
        {.name = "drives only", .selected = {"C:", "D:"},   .enabled = false, .dimmed = false},
        {.name = "a file",      .selected = {"file"},       .enabled = true,  .dimmed = false},
        {.name = "file, drive", .selected = {"file", "C:"}, .enabled = true,  .dimmed = false},
    };
    // clang-format on
    auto* send = child<QToolButton>(view, "sendButton");
    auto* remove = child<QToolButton>(view, "deleteButton");
    for (const SelectionCase& c : cases) {
        // The entries are picked from the pane's own listing by name, so the selection holds what
        // the model holds, kind included, and not hand-made copies.
        QList<model::Entry> chosen;
        for (const model::Entry& e : local().directory.value().entries)
            if (std::find(c.selected.begin(), c.selected.end(), e.name.toStdString()) != c.selected.end())
                chosen.append(e);
        local().selectedItems.selectAll(chosen);
        settle();
        EXPECT_EQ(remove->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(send->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(send->property("dimmed").toBool(), c.dimmed) << c.name;
        // The property and the painted effect are checked separately, as one could change without
        // the other. The effect has to exist even at full opacity, and a null one ends the whole
        // test because the next check reads through it.
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(send->graphicsEffect());
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->opacity() < 1.0, c.dimmed) << c.name;
    }
}

// The destination is built from the other pane's current directory and the entry's name, so both
// panes need a listing before the click: /home/me/echo goes to /srv/in/echo.
TEST_F(FileManagerViewTest, SendSendsTheSelectionIntoTheOtherPanesDirectoryAndClearsIt) {
    FileManagerView* view = openPane(local());
    show(local(), "/home/me", kHome);
    show(remote(), "/srv/in", {});
    tap(view, "echo");
    child<QToolButton>(view, "sendButton")->click();
    settle();
    const auto sent = script.callsOf("session_send_files");
    // Exactly one call for one selected entry; the assertion also guards the indexing below.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args[2], "/home/me/echo");
    EXPECT_EQ(sent[0].args[3], "/srv/in/echo");
    EXPECT_TRUE(selected(local()).isEmpty());
}

// Deletion has three stages here: the question naming the full path, the call to the core after
// OK, and the end of the removal. The selection has to survive the first two and go with the
// third.
TEST_F(FileManagerViewTest, DeleteAsksForTheSelectionAndClearsItOnceTheRemovalEnded) {
    FileManagerView* view = openPane(local());
    show(local(), "/home/me", kHome);
    // Unlike show, which puts a listing into the pane, this is what the scripted core answers when
    // the directory is read.
    script.localDirs["/home/me"] = listingJson("/home/me", kHome);
    tap(view, "echo");
    child<QToolButton>(view, "deleteButton")->click();
    settle();
    auto* question = root.findChild<QLabel*>("removeText");
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->isVisible());
    EXPECT_EQ(question->text(), "/home/me/echo");
    const auto ok = buttons("dialogButton:OK");
    // Calling back() on an empty list is undefined, so the test stops here if no dialog button was
    // found.
    ASSERT_FALSE(ok.isEmpty());
    ok.back()->click();
    settle();
    EXPECT_EQ(lastArgs("session_remove_file").at(2), "/home/me/echo");
    // The call has gone out but the removal has not ended, so echo is still selected.
    EXPECT_EQ(selected(local()), QStringList({"echo"}));
    // The removal's step ends (here by its time limit); then the selection goes.
    advance(5000);
    // Several rounds, because work finished in one round can queue more for the next.
    for (int i = 0; i < 5; ++i) settle();
    EXPECT_TRUE(selected(local()).isEmpty());
}

// The selection is made afresh before each of the two steps, so each button has to clear it by
// itself. Going to the parent leads from /home/me to /home, and going back then asks for /home/me
// again.
TEST_F(FileManagerViewTest, BackAndParentClearTheSelectionFirst) {
    FileManagerView* view = openPane(local());
    show(local(), "/home/me", kHome);
    script.localDirs["/home"] = listingJson("/home", {{.name = "me", .kind = 1}});
    tap(view, "echo");
    child<QToolButton>(view, "parentButton")->click();
    for (int i = 0; i < 5; ++i) settle();
    EXPECT_TRUE(selected(local()).isEmpty());
    EXPECT_EQ(local().directory.value().path, "/home");
    tap(view, "me");
    child<QToolButton>(view, "backButton")->click();
    for (int i = 0; i < 5; ++i) settle();
    EXPECT_TRUE(selected(local()).isEmpty());
    // Only /home has a scripted answer in this test, so the path that was asked for is checked
    // here and not the resulting directory.
    EXPECT_EQ(lastArgs("session_read_local_dir_sync").at(1), "/home/me");
}

// One button and one text field serve all the modes. The button leads from the breadcrumb into the
// search and back, a click on the bar leads to the path, and losing the focus ends path editing
// but not the search.
TEST_F(FileManagerViewTest, TheSearchButtonFollowsTheThreeModesOfTheLocationBar) {
    FileManagerView* view = openPane(local());
    show(local(), "/home/me", kHome);
    auto* search = child<QToolButton>(view, "searchButton");
    auto* field = child<QLineEdit>(view, "locationField");
    EXPECT_EQ(view->locationMode().value(), LocationStatus::bread);
    EXPECT_TRUE(search->isEnabled());
    EXPECT_EQ(search->toolTip(), "Search");

    search->click();
    settle();
    EXPECT_EQ(view->locationMode().value(), LocationStatus::fileSearchBar);
    EXPECT_EQ(search->toolTip(), "Clear");
    EXPECT_TRUE(field->hasFocus());
    // Something must be selected before typing, or the empty selection checked below would prove
    // nothing. The field is then given the focus again so that the keys reach it.
    tap(view, "echo");
    field->setFocus();
    QTest::keyClicks(field, "do");
    settle();
    EXPECT_EQ(view->searchText().value(), "do");
    // Three of the six names match "do", and echo is not among them.
    EXPECT_EQ(rowNames(view), QStringList({"docs", "dog.png", "door"}));
    EXPECT_TRUE(selected(local()).isEmpty());
    // The search field keeps its mode when it loses the focus.
    search->setFocus();
    settle();
    EXPECT_EQ(view->locationMode().value(), LocationStatus::fileSearchBar);

    // A second click leaves the search and also empties its text, which brings all six rows back.
    search->click();
    settle();
    EXPECT_EQ(view->searchText().value(), "");
    EXPECT_EQ(view->locationMode().value(), LocationStatus::bread);
    EXPECT_EQ(rowNames(view).size(), 6);

    // A tap on the bar beside the crumbs edits the path; the button is disabled meanwhile.
    auto* bar = child<QWidget>(view, "locationBar");
    // Measured from the right edge, 40 pixels in, where the short path /home/me leaves room beside
    // its crumbs; a click on a crumb would open a directory instead.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() - 40, bar->height() / 2));
    settle();
    EXPECT_EQ(view->locationMode().value(), LocationStatus::pathLocation);
    EXPECT_FALSE(search->isEnabled());
    EXPECT_TRUE(search->toolTip().isEmpty());
    EXPECT_EQ(field->text(), "/home/me");
    EXPECT_TRUE(field->hasFocus());
    EXPECT_TRUE(loggedPart("focus changed on local"));
    // Elsewhere, the bar returns to the breadcrumb.
    child<QWidget>(view, "listSearchActionListener")->setFocus();
    settle();
    EXPECT_EQ(view->locationMode().value(), LocationStatus::bread);
}

// This way out of the search differs from the search button's: the mode returns to the breadcrumb,
// but the text stays in force, so "al" still leaves one row.
TEST_F(FileManagerViewTest, LeavingTheSearchByATapOnTheBarKeepsTheListFiltered) {
    FileManagerView* view = openPane(local());
    show(local(), "/home/me", kHome);
    child<QToolButton>(view, "searchButton")->click();
    settle();
    QTest::keyClicks(child<QLineEdit>(view, "locationField"), "al");
    auto* bar = child<QWidget>(view, "locationBar");
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(2, bar->height() / 2));
    settle();
    EXPECT_EQ(view->locationMode().value(), LocationStatus::bread);
    EXPECT_EQ(rowNames(view), QStringList({"alpha.txt"}));
}

TEST_F(FileManagerViewTest, EnterInThePathFieldOpensItsText) {
    FileManagerView* view = openPane(local());
    show(local(), "/home/me", kHome);
    script.localDirs["/tmp"] = listingJson("/tmp", {{.name = "t"}});
    // The mode is set directly, without the click on the bar, so the focus has to be given by hand
    // in the lines that follow.
    view->locationMode().set(LocationStatus::pathLocation);
    auto* field = child<QLineEdit>(view, "locationField");
    field->setFocus();
    // The typed text must replace what the field holds; otherwise it would be inserted into the
    // current path.
    field->selectAll();
    QTest::keyClicks(field, "/tmp");
    QTest::keyClick(field, Qt::Key_Return);
    for (int i = 0; i < 5; ++i) settle();
    EXPECT_EQ(local().directory.value().path, "/tmp");
}

// The pane is made narrow and the path long so that the crumbs overflow, since without overflow
// there is nothing to scroll.
TEST_F(FileManagerViewTest, ACrumbOpensThePathUpToItAndTheBreadcrumbScrollsToItsEnd) {
    FileManagerView* view = openPane(local());
    view->resize(300, 700);
    show(local(), "/home/me/a-rather-long-directory-name/another-long-directory-name/deeper", {});
    QStringList crumbs;
    for (QLabel* label : view->findChildren<QLabel*>("crumbLabel")) crumbs.append(label->text());
    EXPECT_EQ(crumbs, QStringList({"/", "home", "me", "a-rather-long-directory-name", "another-long-directory-name",
                                   "deeper"}));
    desktop::FileLocationBar& bar = view->locationBar();
    // If the end were 0, the last scroll check would pass without any movement.
    ASSERT_GT(bar.crumbScrollEnd(), 0);
    EXPECT_EQ(bar.crumbScroll(), 0);
    // The scroll begins after a delay of 200 ms: at 199 it has not moved, and 1 ms more plus the
    // full scroll time brings it to the end.
    advance(199);
    EXPECT_EQ(bar.crumbScroll(), 0);
    advance(1 + desktop::FileLocationBar::kScrollMs);
    EXPECT_EQ(bar.crumbScroll(), bar.crumbScrollEnd());

    for (QAbstractButton* crumb : view->findChildren<QAbstractButton*>("crumb"))
        if (crumb->text() == "home") crumb->click();
    settle();
    EXPECT_EQ(lastArgs("session_read_local_dir_sync").at(1), "/home");
}

// On a Windows side the path "/" stands for the list of drives and shows as a single crumb. The
// drop-down has to read that list first, so the menu opens only when the remote answer arrives.
TEST_F(FileManagerViewTest, AWindowsRemotePaneAtTheDriveListShowsThisPCAndItsDropDownOffersTheDrives) {
    remote().options.set({.isWindows = true});
    FileManagerView* view = openPane(remote());
    show(remote(), "/", {{.name = "C:", .kind = 3}, {.name = "D:", .kind = 3}});
    QStringList crumbs;
    for (QLabel* label : view->findChildren<QLabel*>("crumbLabel")) crumbs.append(label->text());
    EXPECT_EQ(crumbs, QStringList({"This PC"}));

    child<QToolButton>(view, "breadDropDown")->click();
    settle();
    EXPECT_EQ(lastArgs("session_read_remote_dir").at(1), "/");
    // Between the request and its answer the pane shows the waiting text and no menu.
    bool waiting = false;
    for (QLabel* label : root.findChildren<QLabel*>("loadingText"))
        if (label->isVisible() && label->text() == "Waiting") waiting = true;
    EXPECT_TRUE(waiting);
    EXPECT_TRUE(menuTexts().isEmpty());
    remoteListing(listingJson("/", {{.name = "C:", .kind = 3}, {.name = "D:", .kind = 3}}));
    EXPECT_EQ(menuTexts(), QStringList({"This PC", "C:", "D:"}));
    for (QLabel* label : root.findChildren<QLabel*>("loadingText")) EXPECT_FALSE(label->isVisible());

    QAbstractButton* drive = menuItem("C:");
    ASSERT_NE(drive, nullptr);
    drive->click();
    settle();
    // The menu shows "C:", but the path opened gets a trailing backslash, which makes it the root
    // of the drive.
    EXPECT_EQ(lastArgs("session_read_remote_dir").at(1), "C:\\");
}

// The same pane is tried first as a POSIX side and then as a Windows one.
TEST_F(FileManagerViewTest, APosixPaneDropDownOffersTheRootOnlyAndAFailedDriveReadStillOpensTheMenu) {
    FileManagerView* view = openPane(local());
    show(local(), "/home/me", kHome);
    child<QToolButton>(view, "breadDropDown")->click();
    settle();
    EXPECT_EQ(menuTexts(), QStringList({"/"}));
    menuItem("/")->click();
    settle();
    EXPECT_EQ(lastArgs("session_read_local_dir_sync").at(1), "/");

    // Setting the options replaces the whole value, so home is given again. No listing is scripted
    // for "/", so the drive read fails, and the menu is left with its fixed first item.
    local().options.set({.home = "/home/me", .isWindows = true});
    show(local(), "C:\\", {});
    child<QToolButton>(view, "breadDropDown")->click();
    settle();
    EXPECT_TRUE(loggedPart("buildBread fetchDirectory err="));
    EXPECT_EQ(menuTexts(), QStringList({"This PC"}));
}

// Select All works on the directory's listing and not on the visible rows: the search leaves three
// rows, yet six entries become selected.
TEST_F(FileManagerViewTest, TheMoreMenuSelectsTheWholeListingAlsoWhatTheSearchHidesAndTogglesHiddenFiles) {
    FileManagerView* view = openPane(local());
    show(local(), "/home/me", kHome);
    script.localDirs["/home/me"] = listingJson("/home/me", kHome);
    view->searchText().set("do");
    settle();
    auto* more = child<QToolButton>(view, "moreButton");
    more->click();
    settle();
    EXPECT_EQ(menuTexts(), QStringList({"Show Hidden Files", "Select All", "Unselect All"}));
    menuItem("Select All")->click();
    settle();
    EXPECT_EQ(selected(local()).size(), 6);
    more->click();
    settle();
    menuItem("Unselect All")->click();
    settle();
    EXPECT_TRUE(selected(local()).isEmpty());
    more->click();
    settle();
    menuItem("Show Hidden Files")->click();
    for (int i = 0; i < 5; ++i) settle();
    EXPECT_TRUE(local().options.value().showHidden);
    // Switching hidden files on reads the directory again, with the new setting passed as text in
    // this argument.
    EXPECT_EQ(lastArgs("session_read_local_dir_sync").at(2), "true");
}

// A name with a slash is refused inside the dialog, before the core is called. The dialog stays
// open, so the second name goes into the same field and gives /srv/new.
TEST_F(FileManagerViewTest, CreateFolderAsksANameAndCreatesItInTheCurrentDirectory) {
    FileManagerView* view = openPane(remote());
    show(remote(), "/srv", {});
    child<QToolButton>(view, "createFolderButton")->click();
    settle();
    QLineEdit* edit = nullptr;
    // The pane's own location field is also a line edit under the root, so it is excluded by its
    // name.
    for (QLineEdit* e : root.findChildren<QLineEdit*>())
        if (e->isVisible() && e->objectName() != "locationField") edit = e;
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, "a/b");
    QTest::keyClick(edit, Qt::Key_Return);
    settle();
    bool invalid = false;
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisible() && label->text() == "Invalid folder name") invalid = true;
    EXPECT_TRUE(invalid);
    EXPECT_EQ(script.count("session_create_dir"), 0);
    edit->clear();
    QTest::keyClicks(edit, "new");
    QTest::keyClick(edit, Qt::Key_Return);
    for (int i = 0; i < 5; ++i) settle();
    EXPECT_EQ(lastArgs("session_create_dir").at(2), "/srv/new");
    EXPECT_EQ(lastArgs("session_create_dir").at(3), "true");
}

// The failure is switched on only after the first two panes have their platform, so it affects
// just the third, which keeps its progress indicator and never gets an image.
TEST_F(FileManagerViewTest, TheBadgeShowsTheSidesPlatformOrKeepsItsProgressWhenTheCoreFails) {
    FileManagerView* remoteView = openPane(remote());
    FileManagerView* localView = openPane(local());
    settle();
    EXPECT_EQ(child<QLabel>(remoteView, "sideLabel")->text(), "Remote Computer");
    EXPECT_EQ(child<QLabel>(localView, "sideLabel")->text(), "Local Computer");
    EXPECT_EQ(child<QWidget>(remoteView, "platformImage")->property("asset").toString(), "linux");
    EXPECT_EQ(child<QWidget>(localView, "platformImage")->property("asset").toString(), "mac");
    EXPECT_FALSE(child<QWidget>(remoteView, "platformProgress")->isVisibleTo(remoteView));

    script.failingOps.insert("session_get_platform");
    FileManagerView* failed = openPane(remote());
    settle();
    // A plain lookup, because here the absence of the widget is the expected result.
    EXPECT_EQ(failed->findChild<QWidget*>("platformImage"), nullptr);
    EXPECT_TRUE(child<QWidget>(failed, "platformProgress")->isVisibleTo(failed));
}

TEST_F(FileManagerViewTest, APaneWithAListingIsDrawnInTheLightAndTheDarkTheme) {
    common::ShellContext& context = common::ShellWindow::of(*instance).context();
    // The theme is applied before the pane is opened, and each round opens its own pane.
    for (const theme::Brightness brightness : {theme::Brightness::light, theme::Brightness::dark}) {
        const bool dark = brightness == theme::Brightness::dark;
        context.brightness.set(brightness);
        theme::applyTheme(&root, context.themeData());
        FileManagerView* view = openPane(local());
        show(local(), "/home/me", kHome);
        tap(view, "dog.png");
        // With Control held, the tap adds echo to the selection, so the picture contains two
        // selected rows.
        tap(view, "echo", Qt::ControlModifier);
        const QString file = dark ? "file-pane-dark.png" : "file-pane-light.png";
        const QImage image = quillmar::testing::saveScreenshot(view, file);
        // A blank or single-coloured picture would stay far below this count.
        EXPECT_GT(quillmar::testing::distinctColours(image), 20) << file.toStdString();
        // The mean over a 200 by 200 square tells the themes apart; the limits 110 and 150 leave a
        // gap, so a middling grey fails in both.
        const double middle = quillmar::testing::meanLightness(image, QRect(420, 450, 200, 200));
        if (dark) {
            EXPECT_LT(middle, 110) << file.toStdString();
        } else {
            EXPECT_GT(middle, 150) << file.toStdString();
        }
        // Removed before the next round, so that the dark pane is not opened beside the light one.
        delete view;
    }
}

}  // namespace
