/*
 * Drives one pane of a file-transfer session through real Qt mouse and key events and reads back
 * what the widgets, the controllers and the recording core hold. `SetUp` starts the session,
 * `openPane` builds a view over the local or the remote controller, and `show` or `remoteListing`
 * then gives it entries. A test acts on rows, keys or menus and compares row names, selection,
 * menu texts or recorded arguments. The helpers that act call `settle()` before returning, so the
 * next read sees the finished state. The view has to be open before a row helper is used, because
 * rows are found among its child widgets.
 */
#pragma once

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

// The panes of a file-transfer session in the App's real window over the recording core.
namespace quillmar::testing {

inline constexpr qint64 kMarch5 = 1709629622;  // 2024-03-05 09:07:02 UTC

// Four names start with a d in either case and three of them with "do", so a typed prefix can
// match several rows. All entries share one time, so sorting by it leaves them tied.
inline const std::vector<ListedEntry> kHome{
    {.name = "docs", .kind = 1, .modified = kMarch5},       {.name = "alpha.txt", .size = 1536, .modified = kMarch5},
    {.name = "Delta.txt", .size = 10, .modified = kMarch5}, {.name = "dog.png", .size = 2048, .modified = kMarch5},
    {.name = "door", .size = 1, .modified = kMarch5},       {.name = "echo", .size = 5, .modified = kMarch5},
};

// A file-transfer session in the App's real window with a pane of it to open, and ways to reach
// its rows, menus and the calls it made.
class FilePaneTest : public SessionWindowTest {
  protected:
    // The window is shown before the session starts: `isVisible()` on a child widget is true only
    // while its ancestors are shown, and the menu helpers below filter by it.
    FilePaneTest() : SessionWindowTest(QStringLiteral(R"({"type":2,"id":"123"})")) { root.show(); }
    void SetUp() override { start({.isFileTransfer = true}); }

    model::FileController& local() { return ffi->fileModel->localController; }
    model::FileController& remote() { return ffi->fileModel->remoteController; }

    // The view is a child of `root`, which deletes it, so the caller must not keep the pointer
    // past the window. Each pane gets the same rectangle, so a second one opened in a test covers
    // the first.
    desktop::FileManagerView* openPane(model::FileController& pane) {
        auto* view = new desktop::FileManagerView(*instance, ffi, pane, &root);
        view->setGeometry(0, 0, 640, 700);
        view->show();
        settle();
        return view;
    }
    // Shows a listing in the pane as the controller makes it: formatted and sorted.
    void show(model::FileController& pane, const std::string& path, const std::vector<ListedEntry>& entries) {
        auto listing = model::FileDirectory::fromJson(listingJson(path, entries));
        ASSERT_TRUE(listing) << listing.error().text;
        // Formatting and sorting come before `set`, so whoever observes `directory` gets just the
        // finished listing and no unsorted one first.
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
        // The listing travels as text inside the event, so its JSON is escaped a second time here.
        // `is_local` is likewise the text "false" and not a boolean.
        const QJsonObject evt{{"name", "file_dir"}, {"is_local", "false"}, {"value", QString::fromStdString(listing)}};
        event(QJsonDocument(evt).toJson(QJsonDocument::Compact).toStdString());
        settle();
    }

    // The rows in sight, top to bottom.
    static std::vector<QWidget*> rows(desktop::FileManagerView* view) {
        std::vector<QWidget*> shown;
        // `isVisibleTo(view)` asks whether the row would show if the view did, so the answer
        // doesn't depend on the state of the window around it.
        for (QWidget* row : view->findChildren<QWidget*>("fileRow"))
            if (row->isVisibleTo(view)) shown.push_back(row);
        // `findChildren` follows the object tree, which need not match the layout, so the rows are
        // ordered by position. `y()` is relative to the parent, so this holds for rows sharing
        // one.
        std::sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        return shown;
    }
    static QString nameOf(QWidget* row) { return row->findChild<QLabel*>("entryName")->text(); }
    static QStringList rowNames(desktop::FileManagerView* view) {
        QStringList names;
        for (QWidget* row : rows(view)) names.append(nameOf(row));
        return names;
    }
    // Returns the topmost visible row of that name. A miss records a failure but doesn't stop the
    // test, so callers must check for null.
    static QWidget* row(desktop::FileManagerView* view, const QString& name) {
        for (QWidget* r : rows(view))
            if (nameOf(r) == name) return r;
        ADD_FAILURE() << "no row " << name.toStdString();
        return nullptr;
    }
    void tap(desktop::FileManagerView* view, const QString& name, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = row(view, name);
        // An ASSERT leaves this helper only; the test that called `tap` goes on with the failure
        // recorded.
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, modifiers, QPoint(10, 10));
        settle();
    }
    void rightTap(desktop::FileManagerView* view, const QString& name) {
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
    void type(desktop::FileManagerView* view, const QString& keys) {
        auto* listener = view->findChild<desktop::ListSearchActionListener*>("listSearchActionListener");
        ASSERT_NE(listener, nullptr);
        // The keys go straight to the listener, so the outcome doesn't depend on which widget has
        // the focus.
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
        // An item reachable through several visible panels is listed once, at its first place.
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
        // An item with several non-empty labels adds several texts, so an index here need not be
        // an item's index.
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
                    // The item may be the button itself or just contain one. An item with the
                    // right text but no button is passed over, and the search goes on.
                    if (auto* button = qobject_cast<QAbstractButton*>(item)) return button;
                    if (auto* button = item->findChild<QAbstractButton*>()) return button;
                }
        ADD_FAILURE() << "no menu item " << text.toStdString();
        return nullptr;
    }
    // Closes the menus shown, as a tap outside them does.
    void closeMenus() {
        // Visibility is asked anew for each panel, since the click for one may already have hidden
        // the next. The point (1, 1) is in the parent's coordinates and has to lie outside the
        // panel.
        for (QWidget* menu : root.findChildren<QWidget*>("popupMenu"))
            if (menu->isVisible() && menu->parentWidget())
                QTest::mouseClick(menu->parentWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
        settle();
    }
    // Empty both when `op` was not called and when its last call had no arguments; a test that
    // must tell them apart has to count the calls.
    std::vector<std::string> lastArgs(const std::string& op) {
        const auto calls = script.callsOf(op);
        return calls.empty() ? std::vector<std::string>() : calls.back().args;
    }
};

}  // namespace quillmar::testing
