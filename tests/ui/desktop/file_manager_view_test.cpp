// A file-transfer pane in the App's real window over the recording core: its badge, tools and
// location bar, and its list (sorting, selection, double click, type-ahead, context menu, texts
// from the peer shown as they stand).

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/ui/models/support/file_session.h"
#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/session_window_fixture.h"
#include "ui/common/shell_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/desktop/pages/file_list_view.h"
#include "ui/desktop/pages/file_location_bar.h"
#include "ui/desktop/pages/file_manager_view.h"
#include "ui/desktop/widgets/anchored_popup_menu.h"
#include "ui/desktop/widgets/list_search_action_listener.h"
#include "ui/models/ffi_model.h"
#include "ui/models/file_model.h"
#include "ui/models/peer_info.h"

namespace {

using namespace quillmar;
using desktop::FileManagerView;
using desktop::LocationStatus;
using quillmar::testing::ListedEntry;
using quillmar::testing::listingJson;

constexpr qint64 kMarch5 = 1709629622;  // 2024-03-05 09:07:02 UTC

const std::vector<ListedEntry> kHome{
    {.name = "docs", .kind = 1, .modified = kMarch5},       {.name = "alpha.txt", .size = 1536, .modified = kMarch5},
    {.name = "Delta.txt", .size = 10, .modified = kMarch5}, {.name = "dog.png", .size = 2048, .modified = kMarch5},
    {.name = "door", .size = 1, .modified = kMarch5},       {.name = "echo", .size = 5, .modified = kMarch5},
};

class FileManagerViewTest : public quillmar::testing::SessionWindowTest {
  protected:
    FileManagerViewTest() : SessionWindowTest(QStringLiteral(R"({"type":2,"id":"123"})")) { root.show(); }
    void SetUp() override { start({.isFileTransfer = true}); }

    model::FileController& local() { return ffi->fileModel->localController; }
    model::FileController& remote() { return ffi->fileModel->remoteController; }

    FileManagerView* openPane(model::FileController& pane) {
        auto* view = new FileManagerView(*instance, ffi, pane, &root);
        view->setGeometry(0, 0, 640, 700);
        view->show();
        settle();
        return view;
    }
    // Shows a listing in the pane as the controller makes it: formatted and sorted.
    void show(model::FileController& pane, const std::string& path, const std::vector<ListedEntry>& entries) {
        auto listing = model::FileDirectory::fromJson(listingJson(path, entries));
        ASSERT_TRUE(listing) << listing.error().text;
        listing->format(pane.options.value().isWindows, pane.sortKey.value());
        pane.directory.set(*listing);
        settle();
    }
    void advance(int ms) {
        timers.advance(ms);
        settle();
    }
    void setPeerVersion(const QString& version) { ffi->ffiModel->pi->version = version; }
    // A remote "file_dir" answer.
    void remoteListing(const std::string& listing) {
        const QJsonObject evt{{"name", "file_dir"}, {"is_local", "false"}, {"value", QString::fromStdString(listing)}};
        event(QJsonDocument(evt).toJson(QJsonDocument::Compact).toStdString());
        settle();
    }

    // The rows in sight, top to bottom.
    static std::vector<QWidget*> rows(FileManagerView* view) {
        std::vector<QWidget*> shown;
        for (QWidget* row : view->findChildren<QWidget*>("fileRow"))
            if (row->isVisibleTo(view)) shown.push_back(row);
        std::sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        return shown;
    }
    static QString nameOf(QWidget* row) { return row->findChild<QLabel*>("entryName")->text(); }
    static QStringList rowNames(FileManagerView* view) {
        QStringList names;
        for (QWidget* row : rows(view)) names.append(nameOf(row));
        return names;
    }
    static QWidget* row(FileManagerView* view, const QString& name) {
        for (QWidget* r : rows(view))
            if (nameOf(r) == name) return r;
        ADD_FAILURE() << "no row " << name.toStdString();
        return nullptr;
    }
    void tap(FileManagerView* view, const QString& name, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = row(view, name);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, modifiers, QPoint(10, 10));
        settle();
    }
    void rightTap(FileManagerView* view, const QString& name) {
        QWidget* target = row(view, name);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
        settle();
    }
    static QStringList selected(const model::FileController& pane) {
        QStringList names;
        for (const model::Entry& e : pane.selectedItems.items.value()) names.append(e.name);
        return names;
    }
    void type(FileManagerView* view, const QString& keys) {
        auto* listener = view->findChild<desktop::ListSearchActionListener*>("listSearchActionListener");
        ASSERT_NE(listener, nullptr);
        QTest::keyClicks(listener, keys);
        settle();
    }
    template <class T = QWidget>
    static T* child(QWidget* parent, const QString& name) {
        T* found = parent->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // The items of the menus shown now.
    QList<QWidget*> shownMenuItems() {
        QList<QWidget*> items;
        // The panel declares no meta-object of its own: found by name and cast.
        for (QWidget* panel : root.findChildren<QWidget*>("popupMenu"))
            if (auto* menu = dynamic_cast<desktop::PopupMenu*>(panel); menu && menu->isVisible())
                for (QWidget* item : menu->items())
                    if (!items.contains(item)) items.append(item);
        return items;
    }
    // The texts of the menu items shown now, in order.
    QStringList menuTexts() {
        QStringList texts;
        for (QWidget* item : shownMenuItems())
            for (QLabel* label : item->findChildren<QLabel*>())
                if (!label->text().isEmpty()) texts.append(label->text());
        return texts;
    }
    QAbstractButton* menuItem(const QString& text) {
        for (QWidget* item : shownMenuItems())
            for (QLabel* label : item->findChildren<QLabel*>())
                if (label->text() == text) {
                    if (auto* button = qobject_cast<QAbstractButton*>(item)) return button;
                    if (auto* button = item->findChild<QAbstractButton*>()) return button;
                }
        ADD_FAILURE() << "no menu item " << text.toStdString();
        return nullptr;
    }
    // Closes the menus shown, as a tap outside them does.
    void closeMenus() {
        for (QWidget* menu : root.findChildren<QWidget*>("popupMenu"))
            if (menu->isVisible() && menu->parentWidget())
                QTest::mouseClick(menu->parentWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
        settle();
    }
    std::vector<std::string> lastArgs(const std::string& op) {
        const auto calls = script.callsOf(op);
        return calls.empty() ? std::vector<std::string>() : calls.back().args;
    }
};

struct SelectionCase {
    const char* name;
    std::vector<std::string> selected;
    bool enabled;
    bool dimmed;
};

TEST_F(FileManagerViewTest, DeleteAndSendAreEnabledOnlyForASelectionBeyondDrivesAndSendIsDimmedWhenEmpty) {
    FileManagerView* view = openPane(local());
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
        QList<model::Entry> chosen;
        for (const model::Entry& e : local().directory.value().entries)
            if (std::find(c.selected.begin(), c.selected.end(), e.name.toStdString()) != c.selected.end())
                chosen.append(e);
        local().selectedItems.selectAll(chosen);
        settle();
        EXPECT_EQ(remove->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(send->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(send->property("dimmed").toBool(), c.dimmed) << c.name;
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(send->graphicsEffect());
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->opacity() < 1.0, c.dimmed) << c.name;
    }
}

TEST_F(FileManagerViewTest, SendSendsTheSelectionIntoTheOtherPanesDirectoryAndClearsIt) {
    FileManagerView* view = openPane(local());
    show(local(), "/home/me", kHome);
    show(remote(), "/srv/in", {});
    tap(view, "echo");
    child<QToolButton>(view, "sendButton")->click();
    settle();
    const auto sent = script.callsOf("session_send_files");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args[2], "/home/me/echo");
    EXPECT_EQ(sent[0].args[3], "/srv/in/echo");
    EXPECT_TRUE(selected(local()).isEmpty());
}

TEST_F(FileManagerViewTest, DeleteAsksForTheSelectionAndClearsItOnceTheRemovalEnded) {
    FileManagerView* view = openPane(local());
    show(local(), "/home/me", kHome);
    script.localDirs["/home/me"] = listingJson("/home/me", kHome);
    tap(view, "echo");
    child<QToolButton>(view, "deleteButton")->click();
    settle();
    auto* question = root.findChild<QLabel*>("removeText");
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->isVisible());
    EXPECT_EQ(question->text(), "/home/me/echo");
    const auto ok = buttons("dialogButton:OK");
    ASSERT_FALSE(ok.isEmpty());
    ok.back()->click();
    settle();
    EXPECT_EQ(lastArgs("session_remove_file").at(2), "/home/me/echo");
    EXPECT_EQ(selected(local()), QStringList({"echo"}));
    // The removal's step ends (here by its time limit); then the selection goes.
    advance(5000);
    for (int i = 0; i < 5; ++i) settle();
    EXPECT_TRUE(selected(local()).isEmpty());
}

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
    EXPECT_EQ(lastArgs("session_read_local_dir_sync").at(1), "/home/me");
}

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
    tap(view, "echo");
    field->setFocus();
    QTest::keyClicks(field, "do");
    settle();
    EXPECT_EQ(view->searchText().value(), "do");
    EXPECT_EQ(rowNames(view), QStringList({"docs", "dog.png", "door"}));
    EXPECT_TRUE(selected(local()).isEmpty());
    // The search field keeps its mode when it loses the focus.
    search->setFocus();
    settle();
    EXPECT_EQ(view->locationMode().value(), LocationStatus::fileSearchBar);

    search->click();
    settle();
    EXPECT_EQ(view->searchText().value(), "");
    EXPECT_EQ(view->locationMode().value(), LocationStatus::bread);
    EXPECT_EQ(rowNames(view).size(), 6);

    // A tap on the bar beside the crumbs edits the path; the button is disabled meanwhile.
    auto* bar = child<QWidget>(view, "locationBar");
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
    view->locationMode().set(LocationStatus::pathLocation);
    auto* field = child<QLineEdit>(view, "locationField");
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "/tmp");
    QTest::keyClick(field, Qt::Key_Return);
    for (int i = 0; i < 5; ++i) settle();
    EXPECT_EQ(local().directory.value().path, "/tmp");
}

TEST_F(FileManagerViewTest, ACrumbOpensThePathUpToItAndTheBreadcrumbScrollsToItsEnd) {
    FileManagerView* view = openPane(local());
    view->resize(300, 700);
    show(local(), "/home/me/a-rather-long-directory-name/another-long-directory-name/deeper", {});
    QStringList crumbs;
    for (QLabel* label : view->findChildren<QLabel*>("crumbLabel")) crumbs.append(label->text());
    EXPECT_EQ(crumbs, QStringList({"/", "home", "me", "a-rather-long-directory-name", "another-long-directory-name",
                                   "deeper"}));
    desktop::FileLocationBar& bar = view->locationBar();
    ASSERT_GT(bar.crumbScrollEnd(), 0);
    EXPECT_EQ(bar.crumbScroll(), 0);
    advance(199);
    EXPECT_EQ(bar.crumbScroll(), 0);
    advance(1 + desktop::FileLocationBar::kScrollMs);
    EXPECT_EQ(bar.crumbScroll(), bar.crumbScrollEnd());

    for (QAbstractButton* crumb : view->findChildren<QAbstractButton*>("crumb"))
        if (crumb->text() == "home") crumb->click();
    settle();
    EXPECT_EQ(lastArgs("session_read_local_dir_sync").at(1), "/home");
}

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
    EXPECT_EQ(lastArgs("session_read_remote_dir").at(1), "C:\\");
}

TEST_F(FileManagerViewTest, APosixPaneDropDownOffersTheRootOnlyAndAFailedDriveReadStillOpensTheMenu) {
    FileManagerView* view = openPane(local());
    show(local(), "/home/me", kHome);
    child<QToolButton>(view, "breadDropDown")->click();
    settle();
    EXPECT_EQ(menuTexts(), QStringList({"/"}));
    menuItem("/")->click();
    settle();
    EXPECT_EQ(lastArgs("session_read_local_dir_sync").at(1), "/");

    local().options.set({.home = "/home/me", .isWindows = true});
    show(local(), "C:\\", {});
    child<QToolButton>(view, "breadDropDown")->click();
    settle();
    EXPECT_TRUE(loggedPart("buildBread fetchDirectory err="));
    EXPECT_EQ(menuTexts(), QStringList({"This PC"}));
}

TEST_F(FileManagerViewTest, TwoTapsOnOneRowWithinTheIntervalOpenItAndOnTwoRowsSelectTheSecond) {
    script.doubleClickTime = 400;
    FileManagerView* view = openPane(local());
    show(local(), "/home/me", kHome);
    // The first tap never counts as the second of a double click.
    tap(view, "docs");
    EXPECT_EQ(selected(local()), QStringList({"docs"}));
    advance(399);
    tap(view, "docs");
    EXPECT_EQ(lastArgs("session_read_local_dir_sync").at(1), "/home/me/docs");
    EXPECT_TRUE(selected(local()).isEmpty());

    show(local(), "/home/me", kHome);
    advance(1000);
    tap(view, "alpha.txt");
    tap(view, "echo");
    EXPECT_EQ(selected(local()), QStringList({"echo"}));
    advance(400);
    tap(view, "echo");
    EXPECT_EQ(selected(local()), QStringList({"echo"}));
    EXPECT_EQ(script.count("session_read_local_dir_sync"), 1);
}

TEST_F(FileManagerViewTest, ControlTogglesARowAndShiftSelectsTheRangeOfTheSelectionAndTheTappedRow) {
    FileManagerView* view = openPane(local());
    show(local(), "/home/me", kHome);
    ASSERT_EQ(rowNames(view), QStringList({"docs", "alpha.txt", "Delta.txt", "dog.png", "door", "echo"}));
    tap(view, "Delta.txt");
    tap(view, "echo", Qt::ControlModifier);
    EXPECT_EQ(selected(local()), QStringList({"Delta.txt", "echo"}));
    tap(view, "alpha.txt", Qt::ShiftModifier);
    EXPECT_EQ(selected(local()), QStringList({"alpha.txt", "Delta.txt", "dog.png", "door", "echo"}));
    tap(view, "dog.png", Qt::ControlModifier);
    EXPECT_EQ(selected(local()), QStringList({"alpha.txt", "Delta.txt", "door", "echo"}));
    tap(view, "docs");
    EXPECT_EQ(selected(local()), QStringList({"docs"}));

    // A selected row is drawn in the highlight colour, the others are not.
    const QColor highlight = theme::toColor(common::ShellWindow::of(*instance).context().themeData().primary);
    EXPECT_EQ(row(view, "docs")->grab().toImage().pixelColor(2, 2), highlight);
    EXPECT_NE(row(view, "echo")->grab().toImage().pixelColor(2, 2), highlight);
}

TEST_F(FileManagerViewTest, TypingJumpsToTheFirstMatchThenToTheNextAndStartsAgainAfterAPause) {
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
        advance(100);
    }
    EXPECT_TRUE(logged("searching next for d"));
    EXPECT_TRUE(logged("restart search from head"));
    EXPECT_TRUE(logged("focused on dog.png"));
    // More than 1.5 s later a new search starts.
    advance(1501);
    type(view, "e");
    EXPECT_EQ(selected(local()), QStringList({"echo"}));
    // Nothing matches: nothing stays selected.
    type(view, "z");
    EXPECT_TRUE(selected(local()).isEmpty());
}

TEST_F(FileManagerViewTest, AJumpScrollsTheListToTheEntry) {
    std::vector<ListedEntry> many;
    for (int i = 0; i < 100; ++i) many.push_back({.name = QString("f%1").arg(i, 3, 10, QChar('0')).toStdString()});
    FileManagerView* view = openPane(local());
    show(local(), "/many", many);
    // Only the rows in sight exist.
    EXPECT_LT(view->findChildren<QWidget*>("fileRow").size(), 40);
    type(view, "f050");
    EXPECT_EQ(selected(local()), QStringList({"f050"}));
    EXPECT_EQ(view->list().scrollPosition(), 50 * desktop::FileListView::kRowHeight);
    EXPECT_EQ(rowNames(view).first(), "f050");
    // The same directory listed again keeps its place; another one starts at its top.
    show(local(), "/many", many);
    EXPECT_EQ(view->list().scrollPosition(), 50 * desktop::FileListView::kRowHeight);
    show(local(), "/other", many);
    EXPECT_EQ(view->list().scrollPosition(), 0);
    EXPECT_EQ(rowNames(view).first(), "f000");
}

TEST_F(FileManagerViewTest, TheHeaderShowsTheSortKeyAndATapSortsByItsColumn) {
    FileManagerView* view = openPane(local());
    show(local(), "/home/me", kHome);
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
    EXPECT_EQ(rowNames(view), QStringList({"docs", "dog.png", "alpha.txt", "Delta.txt", "echo", "door"}));
    child<QAbstractButton>(view, "headerSize")->click();
    settle();
    EXPECT_EQ(local().order, model::SortOrder::descending);
    EXPECT_EQ(rowNames(view), QStringList({"docs", "door", "echo", "Delta.txt", "alpha.txt", "dog.png"}));
    child<QAbstractButton>(view, "headerModified")->click();
    settle();
    EXPECT_EQ(local().sortKey.value(), model::SortBy::modified);
    EXPECT_EQ(local().order, model::SortOrder::ascending);
}

TEST_F(FileManagerViewTest, ColumnsTakeTheirShareOfTheWindowAndFollowIt) {
    FileManagerView* view = openPane(local());
    show(local(), "/home/me", kHome);
    const auto& widths = view->list().columnWidths().widths();
    EXPECT_DOUBLE_EQ(widths[0], 0.115 * 1280);
    EXPECT_EQ(child<QWidget>(view, "headerName")->width(), 147);
    EXPECT_EQ(child<QWidget>(view, "headerModified")->width(), 147);
    root.resize(2560, 800);
    view->resize(700, 700);
    settle();
    EXPECT_DOUBLE_EQ(widths[1], 0.115 * 2560);
    EXPECT_DOUBLE_EQ(view->list().columnWidths().minWidth(), 0.115 * 2560 / 3);
}

TEST_F(FileManagerViewTest, DraggingADividerMovesWidthBetweenItsColumnsAndStopsAtTheLastAllowedStep) {
    FileManagerView* view = openPane(local());
    show(local(), "/home/me", kHome);
    auto* divider = child<QWidget>(view, "columnDivider0");
    const QPointF start = divider->mapToGlobal(QPointF(0, 5));
    // Screen positions: the divider moves under the pointer as the columns change.
    auto send = [divider, start](QEvent::Type type, double dx, Qt::MouseButtons buttons) {
        const QPointF global = start + QPointF(dx, 0);
        QMouseEvent event(type, divider->mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(divider, &event);
    };
    send(QEvent::MouseButtonPress, 0, Qt::LeftButton);
    for (int step = 1; step <= 5; ++step) send(QEvent::MouseMove, 30.0 * step, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 150, Qt::NoButton);
    settle();
    // 147.2 each and a minimum of 49.07: the fourth step would leave Modified at 27.2.
    const auto& widths = view->list().columnWidths().widths();
    EXPECT_NEAR(widths[0], 147.2 + 90, 1e-9);
    EXPECT_NEAR(widths[1], 147.2 - 90, 1e-9);
    EXPECT_EQ(child<QWidget>(view, "headerModified")->x(), 238);
    EXPECT_EQ(child<QWidget>(view, "headerModified")->width(), 57);
    EXPECT_EQ(row(view, "docs")->findChild<QLabel*>("entryModified")->x(), 238);
}

TEST_F(FileManagerViewTest, TheRowsShowTheEntriesDatesAndSizes) {
    FileManagerView* view = openPane(local());
    show(local(), "/home/me", {{.name = "two  blanks", .size = 1536, .modified = kMarch5}, {.name = "dir", .kind = 0}});
    QWidget* file = row(view, QStringLiteral("two\u00a0\u00a0blanks"));
    ASSERT_NE(file, nullptr);
    const QString expected =
        QDateTime::fromSecsSinceEpoch(kMarch5).toLocalTime().toString("yyyy-MM-dd HH:mm:ss") + "   ";
    EXPECT_EQ(file->findChild<QLabel*>("entryModified")->text(), expected);
    EXPECT_EQ(file->findChild<QLabel*>("entrySize")->text(), "1.50 KB");
    EXPECT_EQ(row(view, "dir")->findChild<QLabel*>("entrySize")->text(), "");
}

TEST_F(FileManagerViewTest, ANameFromThePeerIsShownAndTippedAsItStands) {
    FileManagerView* view = openPane(remote());
    show(remote(), "/srv", {{.name = "<b>x</b>", .size = 1}});
    QWidget* entry = row(view, "<b>x</b>");
    ASSERT_NE(entry, nullptr);
    auto* name = entry->findChild<QLabel*>("entryName");
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(name, &enter);
    advance(499);
    EXPECT_FALSE(QToolTip::isVisible());
    advance(1);
    ASSERT_TRUE(QToolTip::isVisible());
    // Escaped inside a paragraph: the tooltip shows the markup's characters, not bold text.
    EXPECT_TRUE(QToolTip::text().contains("&lt;b&gt;x&lt;/b&gt;")) << QToolTip::text().toStdString();
    EXPECT_TRUE(Qt::mightBeRichText(QToolTip::text()));
    QToolTip::hideText();
}

TEST_F(FileManagerViewTest, RenameIsOfferedFromPeerVersion130AndNeverOnADrive) {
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
    setPeerVersion("1.3.0");
    rightTap(view, "C:");
    EXPECT_TRUE(menuTexts().isEmpty());
}

TEST_F(FileManagerViewTest, RenameFromTheContextMenuAsksTheName) {
    setPeerVersion("1.3.0");
    FileManagerView* view = openPane(remote());
    show(remote(), "/srv", {{.name = "f", .size = 1}});
    rightTap(view, "f");
    QAbstractButton* rename = menuItem("Rename");
    ASSERT_NE(rename, nullptr);
    rename->click();
    settle();
    EXPECT_FALSE(view->list().contextEntry().has_value());
    auto* field = root.findChild<QWidget*>("nameField");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isVisible());
}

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
    EXPECT_EQ(lastArgs("session_read_local_dir_sync").at(2), "true");
}

TEST_F(FileManagerViewTest, CreateFolderAsksANameAndCreatesItInTheCurrentDirectory) {
    FileManagerView* view = openPane(remote());
    show(remote(), "/srv", {});
    child<QToolButton>(view, "createFolderButton")->click();
    settle();
    QLineEdit* edit = nullptr;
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
    EXPECT_EQ(failed->findChild<QWidget*>("platformImage"), nullptr);
    EXPECT_TRUE(child<QWidget>(failed, "platformProgress")->isVisibleTo(failed));
}

TEST_F(FileManagerViewTest, ThePointerOverTheListGivesThePageItsSideAndTheListTheKeyboard) {
    utils::Observable<desktop::MouseFocusScope> focus{desktop::MouseFocusScope::none};
    FileManagerView* view = openPane(remote());
    view->setMouseFocus(&focus);
    auto* listener = child<QWidget>(view, "listSearchActionListener");
    child<QToolButton>(view, "refreshButton")->setFocus();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(listener, &enter);
    EXPECT_EQ(focus.value(), desktop::MouseFocusScope::remote);
    EXPECT_TRUE(listener->hasFocus());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(listener, &leave);
    EXPECT_EQ(focus.value(), desktop::MouseFocusScope::none);
}

TEST_F(FileManagerViewTest, APaneWithAListingIsDrawnInTheLightAndTheDarkTheme) {
    common::ShellContext& context = common::ShellWindow::of(*instance).context();
    for (const theme::Brightness brightness : {theme::Brightness::light, theme::Brightness::dark}) {
        const bool dark = brightness == theme::Brightness::dark;
        context.brightness.set(brightness);
        theme::applyTheme(&root, context.themeData());
        FileManagerView* view = openPane(local());
        show(local(), "/home/me", kHome);
        tap(view, "dog.png");
        tap(view, "echo", Qt::ControlModifier);
        const QString file = dark ? "file-pane-dark.png" : "file-pane-light.png";
        const QImage image = quillmar::testing::saveScreenshot(view, file);
        EXPECT_GT(quillmar::testing::distinctColours(image), 20) << file.toStdString();
        const double middle = quillmar::testing::meanLightness(image, QRect(420, 450, 200, 200));
        if (dark) {
            EXPECT_LT(middle, 110) << file.toStdString();
        } else {
            EXPECT_GT(middle, 150) << file.toStdString();
        }
        delete view;
    }
}

}  // namespace
