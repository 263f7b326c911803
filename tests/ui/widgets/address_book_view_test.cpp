// The address-book tab over the real book model fed by the loopback account server: the book
// drop-down and the chosen book's pull, the tag chips with their menu and filter, the book's
// errors, the signed-out state and the hidden tags panel.

#include "ui/common/widgets/address_book/address_book.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QRegularExpression>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/account_server/account_server.h"
#include "tests/ui/support/account_server_session.h"
#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/run_task.h"
#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/widget_lookup.h"
#include "tests/ui/widgets/peers/peer_views_fixture.h"
#include "ui/common/shell_window.h"
#include "ui/common/widgets/address_book/address_book_rules.h"
#include "ui/common/widgets/address_book/address_book_tag.h"
#include "ui/common/widgets/dialog_fields.h"
#include "ui/common/widgets/icons.h"
#include "ui/common/theme/theme_colors.h"
#include "ui/common/theme/my_theme.h"
#include "ui/models/ab_model.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/models/user_model.h"

namespace {

using namespace quillmar;
namespace harness = quillmar::testing;
namespace server = quillmar::testing::account_server;
using Json = nlohmann::ordered_json;

namespace accounts = quillmar::testing::accounts;

// The personal book: p1 tagged work, p2 tagged work and home, p3 untagged; shared books
// "team b" (read/write, owned by dave) and "Team A" (read-only).
server::Fixture baseFixture() {
    server::Fixture fixture;
    fixture.users.push_back(accounts::carol());
    fixture.personal = accounts::taggedPersonalBook();
    // "team b" stands before "Team A" here, the reverse of what the drop-down must show, so the
    // expected order can only come from sorting. The guids matter too: requests for a book's data
    // name it by guid, not by name.
    fixture.shared = {
        {.guid = "g-teamb", .name = "team b", .owner = "dave", .rule = 2, .peers = Json::array({{{"id", "s1"}}})},
        {.guid = "g-teama", .name = "Team A", .owner = "erin", .rule = 1, .peers = Json::array({{{"id", "s2"}}})},
    };
    return fixture;
}

// Turns a list into one string so that a failed comparison prints readably. An empty list gives
// "".
std::string joined(const QStringList& parts) { return parts.join(',').toStdString(); }

// Runs the address-book tab against the real book model and a local account server. The usual
// course of a test is to pull the books, show the view, act on its widgets, wait until the model
// is idle, and then compare the widgets, the model or the requests the server received. Requests
// finish later than the click that causes them, so a test waits for the effect it expects before
// reading the result.
class AddressBookViewTest : public harness::PeerViewsTest {
  public:
    // The server is started with the script that the base fixture owns; this works because bases
    // are constructed before members.
    AddressBookViewTest() : accountServer(accounts::startAccountServer(script, baseFixture(), accounts::kCarolToken)) {
        // The peer views' fixture put its book double in place of the session's first book model.
        books = nullptr;
        // After this, ab() reaches the model that talks to the server, so the tests must go
        // through ab() and not through the cleared pointer.
        accounts::useRealAbModel(*instance, ffi);
        // The tab takes an empty user name as signed out and then shows the login button instead
        // of the book.
        ffi->userModel->userName.set(QStringLiteral("carol"));
    }

    // Looks the model up at each call, so it also finds the one the constructor put in place.
    model::AbModel& ab() { return *ffi->abModel; }

    // Waits up to ten seconds for the model to have no pull running, then lets the widgets catch
    // up. A failed assertion here only leaves this helper: the test goes on with whatever state it
    // has.
    void waitForPulls() {
        ASSERT_TRUE(harness::waitUntil([&] { return accounts::abPullsIdle(ab()); }, 10000));
        settle();
    }

    // Pulls both the list of books and the current book. The task's end is not taken as the end of
    // all pulling, hence the second wait.
    void pull() {
        harness::runTask(ab().pullAb(model::ForcePullAb::listAndCurrent), 10000);
        waitForPulls();
    }

    // Replaces the whole fixture with fresh base data plus the faults, so whatever the server held
    // before is gone. Call it after the first pull when the test needs a loaded book before the
    // failure.
    void serve(std::vector<server::Fault> faults) {
        server::Fixture fixture = baseFixture();
        fixture.faults = std::move(faults);
        accountServer->replace_fixture(std::move(fixture));
    }

    // Matches by path prefix, so "/api/ab/tag/rename/" collects the requests for every book, while
    // a path that ends in a guid narrows them to one. The matches are copied in the order the
    // server lists them.
    std::vector<Json> requestsTo(const std::string& prefix) const {
        std::vector<Json> out;
        for (const Json& request : accountServer->requests())
            if (request.at("path").get<std::string>().starts_with(prefix)) out.push_back(request);
        return out;
    }

    address_book::AddressBook* show() {
        // The root window becomes the parent and owns the view; a test must not delete it.
        auto* view = new address_book::AddressBook(*instance, &root);
        view->resize(760, 420);
        view->show();
        settle();
        return view;
    }

    // The drop-down's book names, top to bottom, "-" for the divider.
    static QStringList dropdownEntries(QWidget* view) {
        auto* dropdown = harness::widgetNamed<QComboBox>(view, "abDropdown");
        // An empty list stands for a missing drop-down, so the comparison in the test fails
        // instead of crashing here.
        if (!dropdown) return {};
        QStringList names;
        for (int i = 0; i < dropdown->count(); ++i) {
            // The divider is the item without data. Reading data instead of text also keeps the
            // result independent of how a name is displayed.
            const QString name = dropdown->itemData(i).toString();
            names << (name.isEmpty() ? QStringLiteral("-") : name);
        }
        return names;
    }

    // The chips' tag names in the order laid out, row by row.
    static QStringList chips(QWidget* view) {
        QList<address_book::AddressBookTag*> found = view->findChildren<address_book::AddressBookTag*>();
        // findChildren follows the object tree, which need not match the layout, so the chips are
        // sorted by row and then by column. The positions are relative to the parent, which makes
        // them comparable for chips in the same container.
        std::sort(found.begin(), found.end(),
                  [](QWidget* a, QWidget* b) { return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x(); });
        QStringList names;
        for (QWidget* chip : found)
            if (chip->objectName().startsWith("abTag:")) names << chip->objectName().mid(6);
        // Cuts off the six characters of "abTag:", leaving the tag's name.
        return names;
    }

    static QStringList cards(QWidget* view) {
        QStringList ids;
        // A card can exist and still be hidden, so visibility within the view decides whether it
        // counts.
        for (QWidget* child : view->findChildren<QWidget*>())
            if (child->objectName().startsWith("peerCard:") && child->isVisibleTo(view))
                ids << child->objectName().mid(9);
        // Sorted by id, so tests that compare cards say nothing about the order in which they are
        // laid out.
        ids.sort();
        return ids;
    }

    void tapChip(QWidget* view, const QString& name) {
        auto* chip = harness::widgetNamed<QAbstractButton>(view, "abTag:" + name);
        ASSERT_NE(chip, nullptr) << name.toStdString();
        // A real press and release at the chip's centre, not a call to click(), so it takes the
        // same mouse path as the long-press tests.
        QTest::mouseClick(chip, Qt::LeftButton);
        settle();
    }

    // Opens the chip's menu with a secondary click and clicks the entry of that object name.
    void chooseFromChipMenu(QWidget* view, const QString& name, const QString& entry) {
        auto* chip = harness::widgetNamed<QWidget>(view, "abTag:" + name);
        ASSERT_NE(chip, nullptr) << name.toStdString();
        const QPoint at = chip->rect().center();
        // Mouse as the reason and a matching global position make this the event a right click
        // would cause. It is delivered before sendEvent returns; settling then lets the menu
        // appear.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, chip->mapToGlobal(at));
        QCoreApplication::sendEvent(chip, &event);
        settle();
        auto* label = harness::widgetNamed<QWidget>(&root, entry);
        ASSERT_NE(label, nullptr) << entry.toStdString();
        // The name may belong to a widget inside the row, so the loop climbs the parents until it
        // meets the button. It starts at the named widget itself and ends at null when no button
        // encloses it.
        QWidget* item = label;
        while (item && !qobject_cast<QPushButton*>(item)) item = item->parentWidget();
        ASSERT_NE(item, nullptr);
        static_cast<QPushButton*>(item)->click();
        settle();
    }

    // The visible popup menu's texts top to bottom, "-" for a divider.
    QStringList menuTexts() {
        QWidget* menu = openMenu();
        if (!menu) return {};
        std::vector<std::pair<int, QString>> rows;
        for (QWidget* child : menu->findChildren<QWidget*>()) {
            if (!child->isVisibleTo(menu)) continue;
            // Rows may be nested at different depths, so each position is mapped into the menu
            // before they are compared.
            const int y = child->mapTo(menu, QPoint(0, 0)).y();
            if (child->objectName() == "popupMenuDivider")
                rows.emplace_back(y, "-");
            else if (auto* label = qobject_cast<QLabel*>(child))
                rows.emplace_back(y, label->text());
        }
        // Stable, so texts at the same height keep the order in which they were found.
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QStringList texts;
        for (const auto& row : rows) texts << row.second;
        return texts;
    }

    QWidget* openMenu() {
        // A closed menu may still exist under the root, so only a visible one counts.
        for (QWidget* menu : root.findChildren<QWidget*>("popupMenu"))
            if (menu->isVisible()) return menu;
        return nullptr;
    }

    void openBookMenu(QWidget* view) {
        auto* more = harness::widgetNamed<QAbstractButton>(view, "abMenuButton");
        ASSERT_NE(more, nullptr);
        more->click();
        settle();
        // The entries can be read or clicked only while a menu is open; checking here puts the
        // failure at its cause.
        ASSERT_NE(openMenu(), nullptr);
    }

    // Clicks the open menu's row showing `text`.
    void chooseFromMenu(const QString& text) {
        QWidget* menu = openMenu();
        ASSERT_NE(menu, nullptr);
        QWidget* item = nullptr;
        // The loop runs on after a match, so the last label with that text is used.
        for (QLabel* label : menu->findChildren<QLabel*>())
            if (label->text() == text) item = label;
        ASSERT_NE(item, nullptr) << text.toStdString();
        while (item && !qobject_cast<QPushButton*>(item)) item = item->parentWidget();
        ASSERT_NE(item, nullptr);
        static_cast<QPushButton*>(item)->click();
        settle();
    }

    // Switches the book through the model rather than the drop-down, then waits for the pull that
    // the switch may start. The tests call it before the view is shown.
    void useBook(const QString& name) {
        harness::runTask(ab().setCurrentName(name), 10000);
        waitForPulls();
    }

    // Skips hidden widgets of the same name. The dialog tests depend on that: null means the
    // dialog is closed, even if its widgets have not been destroyed yet.
    QWidget* visibleNamed(const QString& name) {
        for (QWidget* widget : root.findChildren<QWidget*>(name))
            if (widget->isVisible()) return widget;
        return nullptr;
    }

    // Compares the text of each label under the root, not just toasts, so the expected text must
    // be one that no other label shows.
    bool toastShows(const QString& text) {
        for (QLabel* label : root.findChildren<QLabel*>())
            if (label->text() == text) return true;
        return false;
    }

    // Derived members are destroyed before the base, so the server stops while the base fixture's
    // session still exists.
    std::unique_ptr<server::AccountServer> accountServer;
};

TEST_F(AddressBookViewTest, ShowsTheBooksTheCurrentBookItsTagsAndItsCards) {
    pull();
    QWidget* view = show();
    // "Team A" comes before "team b" although the server lists them the other way round, and the
    // divider sets the personal book apart.
    EXPECT_EQ(joined(dropdownEntries(view)), "My address book,-,Team A,team b");
    EXPECT_EQ(harness::widgetNamed<QComboBox>(view, "abDropdown")->currentData().toString(), "My address book");
    EXPECT_EQ(joined(chips(view)), "Untagged,work,home");
    EXPECT_EQ(joined(cards(view)), "p1,p2,p3");
    auto* personal = harness::widgetNamed<QLabel>(view, "abPermissionPersonal");
    ASSERT_NE(personal, nullptr);
    EXPECT_EQ(personal->toolTip(), "Personal");
}

TEST_F(AddressBookViewTest, BooksThatArriveLaterAreShown) {
    // Shown before anything is pulled: the view must start empty and then follow the model without
    // being built again.
    QWidget* view = show();
    EXPECT_TRUE(cards(view).isEmpty());
    pull();
    EXPECT_EQ(joined(dropdownEntries(view)), "My address book,-,Team A,team b");
    EXPECT_EQ(joined(cards(view)), "p1,p2,p3");
}

TEST_F(AddressBookViewTest, ChoosingASharedBookPullsItByItsGuidAndStoresTheChoice) {
    pull();
    QWidget* view = show();
    auto* dropdown = harness::widgetNamed<QComboBox>(view, "abDropdown");
    ASSERT_NE(dropdown, nullptr);
    const int index = dropdown->findData(QStringLiteral("team b"));
    ASSERT_GE(index, 0);
    dropdown->setCurrentIndex(index);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test has to
    // emit it for the choice to take effect.
    emit dropdown->activated(index);
    ASSERT_TRUE(harness::waitUntil([&] { return ab().currentName() == "team b"; }, 10000));
    waitForPulls();
    const std::vector<std::string> stored{"current-ab-name", "team b"};
    // Looks through all recorded calls for the exact arguments, since other options may have been
    // stored as well.
    const auto choiceStored = [&] {
        const auto calls = argsOf("set_local_ui_option");
        return std::find(calls.begin(), calls.end(), stored) != calls.end();
    };
    // The pull's end does not guarantee that the choice has been stored, so this is waited for
    // separately.
    EXPECT_TRUE(harness::waitUntil(choiceStored, 10000));

    const auto pulls = requestsTo("/api/ab/peers");
    ASSERT_FALSE(pulls.empty());
    // The first pull fetched the personal book, so the last request is the one the choice caused.
    EXPECT_EQ(pulls.back()["method"], "POST");
    EXPECT_EQ(pulls.back()["query"]["ab"], "g-teamb");
    EXPECT_EQ(joined(cards(view)), "s1");
    auto* rule = harness::widgetNamed<QLabel>(view, "abPermissionRule");
    auto* owner = harness::widgetNamed<QLabel>(view, "abPermissionOwner");
    ASSERT_NE(rule, nullptr);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(rule->toolTip(), "Read/Write");
    EXPECT_EQ(owner->toolTip(), "Owner: dave");
}

// One rename attempt: what is typed over "work" and what must come of it.
struct RenameRow {
    std::string label;
    QString typed;
    // The error under the field; none: the dialog closed.
    std::optional<QString> error;
    // Path and body joined by a space, so one string checks both the book's guid and the two
    // names. Empty means that no request may be sent.
    std::string renamesSent;
    std::string chipsAfter;
};

// GoogleTest finds this by the row's namespace and prints the label in a failure, instead of the
// bytes of the struct.
void PrintTo(const RenameRow& row, std::ostream* os) { *os << row.label; }

class AddressBookRename : public AddressBookViewTest, public ::testing::WithParamInterface<RenameRow> {};

// The chain under test runs from the chip's menu through the dialog to the request, and back
// through a pull to the chips.
TEST_P(AddressBookRename, GoesThroughTheChipMenuToTheServer) {
    const RenameRow& row = GetParam();
    pull();
    QWidget* view = show();
    chooseFromChipMenu(view, "work", "abTagRename");
    auto* field = harness::widgetNamed<widgets::DialogTextField>(&root, "renameField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "work");
    field->edit()->setText(row.typed);
    // Return in the field submits the dialog, so no button is needed.
    QTest::keyClick(field->edit(), Qt::Key_Return);
    settle();
    // Only a row that expects a request has something to wait for; waiting in the other rows would
    // just run into the timeout.
    if (!row.renamesSent.empty()) {
        EXPECT_TRUE(harness::waitUntil([&] { return !requestsTo("/api/ab/tag/rename/").empty(); }, 10000));
    }
    waitForPulls();
    if (row.error) {
        // The field may be gone once the dialog has closed, so its presence is asserted before the
        // old pointer is used again.
        ASSERT_NE(harness::widgetNamed<widgets::DialogTextField>(&root, "renameField"), nullptr);
        EXPECT_EQ(field->errorText(), row.error);
    }
    std::vector<std::string> sent;
    for (const Json& request : requestsTo("/api/ab/tag/rename/"))
        sent.push_back(request["path"].get<std::string>() + " " + request["body"].get<std::string>());
    EXPECT_EQ(sent.empty() ? std::string() : sent.front(), row.renamesSent);
    // The front element is compared above; this makes sure that no second rename followed it.
    EXPECT_LE(sent.size(), 1u);
    if (!row.renamesSent.empty()) {
        // A fresh pull makes the server the source of the tags, so this shows that it kept the new
        // name and not merely that the model changed its own copy.
        pull();
        EXPECT_TRUE(ab().currentAbTags()().contains(row.typed));
    }
    // A renamed tag keeps its place: "work" becomes "job" between "Untagged" and "home", although
    // sorting is not what put it there.
    EXPECT_EQ(joined(chips(view)), row.chipsAfter);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, AddressBookRename, ::testing::Values(
    RenameRow{.label = "NewName",   .typed = "job",  .error = std::nullopt,
              .renamesSent = R"(/api/ab/tag/rename/g-personal {"old":"work","new":"job"})",
              .chipsAfter = "Untagged,job,home"},
    RenameRow{.label = "SameName",  .typed = "work", .error = std::nullopt, .renamesSent = "",
              .chipsAfter = "Untagged,work,home"},
    RenameRow{.label = "OtherTag",  .typed = "home", .error = QString("Already exists"), .renamesSent = "",
              .chipsAfter = "Untagged,work,home"},
    RenameRow{.label = "Empty",     .typed = "",     .error = QString("Can not be empty"), .renamesSent = "",
              .chipsAfter = "Untagged,work,home"}),
    harness::ByLabel());
// clang-format on

TEST_F(AddressBookViewTest, DeleteFromTheChipMenuRemovesTheTag) {
    pull();
    QWidget* view = show();
    chooseFromChipMenu(view, "home", "abTagDelete");
    waitForPulls();
    // The model must lose the tag first; only then can the chips be expected to follow.
    ASSERT_TRUE(harness::waitUntil([&] { return !ab().currentAbTags()().contains("home"); }, 10000));
    settle();
    EXPECT_EQ(joined(chips(view)), "Untagged,work");
}

struct FilterRow {
    std::string label;
    // Tapped in this order. Tapping a tag twice takes it out of the selection again.
    std::vector<QString> taps;
    bool intersection;
    // In the order of the taps, unlike the cards below, which are compared sorted by id.
    std::string selected;
    std::string cards;
};

void PrintTo(const FilterRow& row, std::ostream* os) { *os << row.label; }

class AddressBookFilter : public AddressBookViewTest, public ::testing::WithParamInterface<FilterRow> {};

TEST_P(AddressBookFilter, TheTappedChipsNarrowTheCards) {
    const FilterRow& row = GetParam();
    pull();
    // Set before the view is built, so this covers the filter's starting state; changing it under
    // a shown view has its own test.
    ab().filterByIntersection.set(row.intersection);
    QWidget* view = show();
    for (const QString& tag : row.taps) tapChip(view, tag);
    EXPECT_EQ(joined(ab().selectedTags()()), row.selected);
    for (const QString& tag : row.taps) {
        auto* chip = harness::widgetNamed<address_book::AddressBookTag>(view, "abTag:" + tag);
        ASSERT_NE(chip, nullptr);
        // A chip's look must agree with the model. For "WorkTwice" both say unselected, and the
        // same chip is checked twice.
        EXPECT_EQ(chip->selected(), ab().selectedTags()().contains(tag)) << tag.toStdString();
    }
    // With work and home tapped, p1 has only work and p2 has both: the union shows p1 and p2, the
    // intersection only p2. "Untagged" with home shows p3, which has no tag, and p2.
    EXPECT_EQ(joined(cards(view)), row.cards);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, AddressBookFilter, ::testing::Values(
    FilterRow{.label = "None",              .taps = {},                   .intersection = false,
              .selected = "",               .cards = "p1,p2,p3"},
    FilterRow{.label = "Work",              .taps = {"work"},             .intersection = false,
              .selected = "work",           .cards = "p1,p2"},
    FilterRow{.label = "WorkTwice",         .taps = {"work", "work"},     .intersection = false,
              .selected = "",               .cards = "p1,p2,p3"},
    FilterRow{.label = "UnionWorkHome",     .taps = {"work", "home"},     .intersection = false,
              .selected = "work,home",      .cards = "p1,p2"},
    FilterRow{.label = "IntersectWorkHome", .taps = {"work", "home"},     .intersection = true,
              .selected = "work,home",      .cards = "p2"},
    FilterRow{.label = "Untagged",          .taps = {"Untagged"},         .intersection = false,
              .selected = "Untagged",       .cards = "p3"},
    FilterRow{.label = "UnionUntaggedHome", .taps = {"Untagged", "home"}, .intersection = false,
              .selected = "Untagged,home",  .cards = "p2,p3"}),
    harness::ByLabel());
// clang-format on

TEST_F(AddressBookViewTest, SwitchingToIntersectionRefiltersTheShownCards) {
    pull();
    QWidget* view = show();
    tapChip(view, "work");
    tapChip(view, "home");
    ASSERT_EQ(joined(cards(view)), "p1,p2");
    // Changes the rule alone, without a tap, so the cards can only change because the view watches
    // this setting.
    ab().filterByIntersection.set(true);
    settle();
    EXPECT_EQ(joined(cards(view)), "p2");
}

TEST_F(AddressBookViewTest, ThePullErrorShowsAsPlainTextAndItsCloseButtonClearsIt) {
    pull();
    // The fault is put in place after a good pull, so the error meets a book that is already
    // loaded. The markup in the message tells plain text from rich text.
    serve({{.method = std::nullopt,
            .path = "/api/ab/peers",
            .status = 500,
            .body = R"({"error":"<b>book</b> down"})",
            .times = std::nullopt}});
    QWidget* view = show();
    // Asks only for the current book, since it is the peers request that fails.
    harness::runTask(ab().pullAb(model::ForcePullAb::current), 10000);
    waitForPulls();
    ASSERT_FALSE(ab().currentAbPullError().isEmpty());
    auto* text = harness::widgetNamed<QLabel>(view, "abPullErrorText");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isVisible());
    // Compares only the end, as the model may put text of its own in front of the server's
    // message.
    EXPECT_TRUE(text->text().endsWith("<b>book</b> down")) << text->text().toStdString();
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    // A tool tip that looks like markup is rendered as rich text by Qt, so the message has to be
    // escaped there, while the label can show it unchanged.
    EXPECT_TRUE(text->toolTip().contains("&lt;b&gt;book&lt;/b&gt;")) << text->toolTip().toStdString();
    EXPECT_EQ(harness::widgetNamed<QLabel>(view, "abPushErrorText"), nullptr);

    harness::widgetNamed<QToolButton>(view, "abPullErrorClose")->click();
    settle();
    // Closing must clear the error in the model too, or the banner would come back with the next
    // refresh.
    EXPECT_TRUE(ab().currentAbPullError().isEmpty());
    EXPECT_EQ(harness::widgetNamed<QLabel>(view, "abPullErrorText"), nullptr);
}

TEST_F(AddressBookViewTest, ThePushErrorShowsItsOwnBanner) {
    pull();
    QWidget* view = show();
    // Set directly on the book, so the banner is tested without having to make a push fail.
    ab().current()->pushError.set(QStringLiteral("push <i>refused</i>"));
    settle();
    auto* text = harness::widgetNamed<QLabel>(view, "abPushErrorText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "push <i>refused</i>");
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    // The exact text is known here because the test set it, so the whole escaped string can be
    // compared.
    EXPECT_EQ(text->toolTip(), "push &lt;i&gt;refused&lt;/i&gt;");
}

TEST_F(AddressBookViewTest, SignedOutShowsTheLoginButtonAndSigningInShowsTheBook) {
    // Has to happen before the view is built, so that it starts in the signed-out state.
    ffi->userModel->userName.set(QString());
    QWidget* view = show();
    auto* login = harness::widgetNamed<QPushButton>(view, "abLogin");
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->isVisible());
    // The page is absent and not just hidden; the reverse holds for the login button after signing
    // in.
    EXPECT_EQ(harness::widgetNamed<QWidget>(view, "abPage"), nullptr);

    ffi->userModel->userName.set(QStringLiteral("carol"));
    pull();
    EXPECT_EQ(harness::widgetNamed<QPushButton>(view, "abLogin"), nullptr);
    EXPECT_EQ(joined(cards(view)), "p1,p2,p3");
}

TEST_F(AddressBookViewTest, AHiddenTagsPanelLeavesTheCardsTheWholeWidthAndTheBanners) {
    pull();
    QWidget* view = show();
    ASSERT_NE(harness::widgetNamed<QWidget>(view, "abTagsPanel"), nullptr);
    // The setting is shared with the view that is already open, so the panel must go without the
    // view being built again.
    address_book::hideAbTagsPanel(*instance).set(true);
    // Set while the panel is hidden, to show that the banner does not depend on it.
    ab().current()->pushError.set(QStringLiteral("refused"));
    settle();
    EXPECT_EQ(harness::widgetNamed<QWidget>(view, "abTagsPanel"), nullptr);
    EXPECT_NE(harness::widgetNamed<QLabel>(view, "abPushErrorText"), nullptr);
    auto* peers = harness::widgetNamed<QWidget>(view, "abPeers");
    ASSERT_NE(peers, nullptr);
    // Equal widths mean that the hidden panel leaves no gap beside the cards.
    EXPECT_EQ(peers->width(), view->width());
}

struct NamesRow {
    std::string label;
    QStringList names;
    std::string ordered;
};

void PrintTo(const NamesRow& row, std::ostream* os) { *os << row.label; }

// Tests the ordering rule by itself, with no server, model or widget.
class DropdownOrder : public ::testing::TestWithParam<NamesRow> {};

TEST_P(DropdownOrder, PutsThePersonalBookFirstAndSortsTheRestWithoutCase) {
    // With {"b", "C", "a"} there is no personal book to put first, and ignoring case gives a, b,
    // C, where a comparison by code unit would put C in front.
    EXPECT_EQ(joined(address_book::dropdownNames(GetParam().names)), GetParam().ordered);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, DropdownOrder, ::testing::Values(
    NamesRow{"Mixed",        {"team b", "My address book", "Team A"}, "My address book,Team A,team b"},
    NamesRow{"OnlyPersonal", {"My address book"},                     "My address book"},
    NamesRow{"NoPersonal",   {"b", "C", "a"},                         "a,b,C"}),
    harness::ByLabel());
// clang-format on

TEST(TagChipNames, UntaggedComesFirstAndSortingIsByCodeUnit) {
    EXPECT_EQ(joined(address_book::tagChipNames({"b", "a", "B"}, false)), "Untagged,b,a,B");
    // Upper-case letters have lower code units, so B (66) comes before a (97). With the flag off,
    // as in the line above, the given order stays; "Untagged" leads either way.
    EXPECT_EQ(joined(address_book::tagChipNames({"b", "a", "B"}, true)), "Untagged,B,a,b");
}

struct MenuRow {
    std::string label;
    // The book made current before the view is shown; its access rule decides the entries.
    QString book;
    std::string entries;
};

void PrintTo(const MenuRow& row, std::ostream* os) { *os << row.label; }

class AddressBookMenu : public AddressBookViewTest, public ::testing::WithParamInterface<MenuRow> {};

TEST_P(AddressBookMenu, OffersTheEntriesTheBookAllows) {
    pull();
    // Needs the pull before it, since the shared books are known only once the list has arrived.
    useBook(GetParam().book);
    QWidget* view = show();
    openBookMenu(view);
    // Compares the whole menu including order and divider, so an added, missing or moved entry
    // fails. The read-only book has no divider because nothing is left below it.
    EXPECT_EQ(joined(menuTexts()), GetParam().entries);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, AddressBookMenu, ::testing::Values(
    MenuRow{"Personal", "My address book",
            "Add ID,Add Tag,Unselect all tags,Sync with recent sessions,Filter by intersection,-,ab_web_console_tip"},
    MenuRow{"ReadWrite", "team b",
            "Add ID,Add Tag,Unselect all tags,Sync with recent sessions,Filter by intersection,-,ab_web_console_tip"},
    MenuRow{"ReadOnly", "Team A", "Unselect all tags,Filter by intersection"}),
    harness::ByLabel());
// clang-format on

TEST_F(AddressBookViewTest, UnselectAllClearsTheSelectedTags) {
    pull();
    QWidget* view = show();
    tapChip(view, "work");
    tapChip(view, "home");
    // Without this the test could pass with nothing selected in the first place.
    ASSERT_EQ(joined(ab().selectedTags()()), "work,home");
    openBookMenu(view);
    chooseFromMenu("Unselect all tags");
    EXPECT_TRUE(ab().selectedTags()().isEmpty());
    EXPECT_EQ(joined(cards(view)), "p1,p2,p3");
}

// One click on a switch entry, with the option's value on both sides of it.
struct SwitchRow {
    std::string label;
    QString entry;
    std::string option;
    // Decides how "off" is stored: "" normally, "N" for a custom client.
    bool customClient;
    // The option's stored value before the click and the one the click stores.
    std::string before;
    std::string stored;
};

void PrintTo(const SwitchRow& row, std::ostream* os) { *os << row.label; }

class AddressBookMenuSwitch : public AddressBookViewTest, public ::testing::WithParamInterface<SwitchRow> {};

TEST_P(AddressBookMenuSwitch, StoresTheNegatedOptionAndTheModelFollows) {
    const SwitchRow& row = GetParam();
    script.customClient = row.customClient;
    // Put in place before the pull and the view, so both start from the stored value. An empty one
    // means the option was never stored.
    if (!row.before.empty()) script.localOptions[row.option] = row.before;
    pull();
    QWidget* view = show();
    openBookMenu(view);
    chooseFromMenu(row.entry);
    const std::vector<std::string> expected{row.option, row.stored};
    const auto stored = [&] {
        // Searches all the calls because pulling and showing may store other options first.
        const auto calls = argsOf("main_set_local_option");
        return std::find(calls.begin(), calls.end(), expected) != calls.end();
    };
    EXPECT_TRUE(harness::waitUntil(stored, 10000));
    settle();
    // Only the filter switch has a value in the model to compare; for the sync switch the stored
    // option is the whole check.
    if (row.option == "filter-ab-by-intersection") {
        EXPECT_EQ(ab().filterByIntersection(), row.stored == "Y");
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, AddressBookMenuSwitch, ::testing::Values(
    SwitchRow{.label = "SyncOn",          .entry = "Sync with recent sessions", .option = "sync-ab-with-recent-sessions",
              .customClient = false, .before = "",  .stored = "Y"},
    SwitchRow{.label = "FilterOn",        .entry = "Filter by intersection",    .option = "filter-ab-by-intersection",
              .customClient = false, .before = "",  .stored = "Y"},
    SwitchRow{.label = "FilterOff",       .entry = "Filter by intersection",    .option = "filter-ab-by-intersection",
              .customClient = false, .before = "Y", .stored = ""},
    SwitchRow{.label = "FilterOffCustom", .entry = "Filter by intersection",    .option = "filter-ab-by-intersection",
              .customClient = true,  .before = "Y", .stored = "N"}),
    harness::ByLabel());
// clang-format on

TEST_F(AddressBookViewTest, TheWebConsoleEntryOpensTheApiServer) {
    QList<QUrl> launched;
    // Replaces the launcher so that no browser opens and the address can be inspected. It refers
    // to a local list, so it must not be called after the test has ended.
    common::ShellWindow::of(*instance).context().launchUrl = [&](const QUrl& url) { launched << url; };
    pull();
    QWidget* view = show();
    openBookMenu(view);
    chooseFromMenu("ab_web_console_tip");
    ASSERT_TRUE(harness::waitUntil([&] { return !launched.isEmpty(); }, 10000));
    // The entry must lead to the server this session uses, whose address is known only once it has
    // started.
    EXPECT_EQ(launched, QList<QUrl>{QUrl(QString::fromStdString(accountServer->base_url()))});
}

// One text typed into the tag dialog and what must come of it.
struct AddTagRow {
    std::string label;
    QString typed;
    // The names sent to the server, in order.
    std::string added;
    std::optional<QString> toast;
    bool staysOpen;
};

void PrintTo(const AddTagRow& row, std::ostream* os) { *os << row.label; }

class AddressBookAddTag : public AddressBookViewTest, public ::testing::WithParamInterface<AddTagRow> {};

TEST_P(AddressBookAddTag, SplitsTheTextAndRefusesTheReservedName) {
    const AddTagRow& row = GetParam();
    pull();
    QWidget* view = show();
    openBookMenu(view);
    chooseFromMenu("Add Tag");
    auto* field = qobject_cast<QPlainTextEdit*>(visibleNamed("abAddTagField"));
    ASSERT_NE(field, nullptr);
    field->setPlainText(row.typed);
    harness::widgetNamed<QPushButton>(visibleNamed("abAddTagDialog"), "dialogButton:OK")->click();
    settle();
    // The row's own expectation gives the number of requests: "red,blue,green" makes three.
    // Skipping empty parts matters, as "" would otherwise count as one and the test would wait for
    // a request that never comes.
    const qsizetype expected = QString::fromStdString(row.added).split(',', Qt::SkipEmptyParts).size();
    if (expected > 0) {
        ASSERT_TRUE(
            harness::waitUntil([&] { return qsizetype(requestsTo("/api/ab/tag/add/").size()) >= expected; }, 10000));
        waitForPulls();
    }
    QStringList added;
    // Narrower than the prefix in the wait above: only names added to the personal book are
    // collected, so a tag sent elsewhere would be missing here.
    for (const Json& request : requestsTo("/api/ab/tag/add/g-personal"))
        added << QString::fromStdString(Json::parse(request["body"].get<std::string>())["name"].get<std::string>());
    // For "Untagged x" nothing is sent at all: one reserved name holds back the whole input,
    // including the valid x.
    EXPECT_EQ(joined(added), row.added);
    if (row.toast) {
        EXPECT_TRUE(toastShows(*row.toast)) << row.toast->toStdString();
    }
    // A refusal keeps the dialog open with its text, while input of blanks alone closes it without
    // a message.
    EXPECT_EQ(visibleNamed("abAddTagDialog") != nullptr, row.staysOpen);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, AddressBookAddTag, ::testing::Values(
    AddTagRow{.label = "ThreeSeparators", .typed = " red, blue;  green\n", .added = "red,blue,green",
              .toast = std::nullopt, .staysOpen = false},
    AddTagRow{.label = "Reserved",        .typed = "Untagged x",           .added = "",
              .toast = QString("Tag name cannot be \"Untagged\""), .staysOpen = true},
    AddTagRow{.label = "OnlyBlanks",      .typed = " \n ",                 .added = "",
              .toast = std::nullopt, .staysOpen = false}),
    harness::ByLabel());
// clang-format on

struct AddIdRow {
    // One way of filling in the dialog, with either the body sent or the reason it was not.
    std::string label;
    QString book;
    QString typedId;
    QString alias;
    QString password;
    // Tags chosen by clicking their chips in the dialog.
    std::vector<QString> chips;
    std::vector<server::Fault> faults;
    // The body sent to the book's add path; empty: nothing was sent.
    std::string sent;
    // Only a part of the shown message, and looked at just when the dialog stays open.
    QString error;
    bool staysOpen;
};

void PrintTo(const AddIdRow& row, std::ostream* os) { *os << row.label; }

class AddressBookAddId : public AddressBookViewTest, public ::testing::WithParamInterface<AddIdRow> {};

TEST_P(AddressBookAddId, SendsThePeerOrShowsWhyNot) {
    const AddIdRow& row = GetParam();
    pull();
    useBook(row.book);
    // Comes after the pull and the switch, so that a row's faults meet only the add.
    serve(row.faults);
    QWidget* view = show();
    openBookMenu(view);
    chooseFromMenu("Add ID");
    QWidget* dialog = visibleNamed("abAddIdDialog");
    ASSERT_NE(dialog, nullptr);
    auto* id = harness::widgetNamed<QLineEdit>(dialog, "abAddIdField");
    ASSERT_NE(id, nullptr);
    // Typed key by key, so the field's handling of input takes part. The blank in " p1" must not
    // hide that the id is already in the book.
    QTest::keyClicks(id, row.typedId);
    harness::widgetNamed<QLineEdit>(dialog, "abAddIdAlias")->setText(row.alias);
    auto* password = harness::widgetNamed<QLineEdit>(dialog, "abAddIdPassword");
    // The personal book has no password field, which is also why its expected bodies have no
    // password key.
    EXPECT_EQ(password != nullptr, row.book != "My address book");
    if (password) password->setText(row.password);
    for (const QString& chip : row.chips) {
        auto* tag = harness::widgetNamed<QAbstractButton>(dialog, "abAddIdTag:" + chip);
        ASSERT_NE(tag, nullptr) << chip.toStdString();
        tag->click();
    }
    harness::widgetNamed<QPushButton>(dialog, "dialogButton:OK")->click();
    settle();
    // The rows use only these two books, so any other one would need its guid added here.
    const std::string path = row.book == "My address book" ? "/api/ab/peer/add/g-personal" : "/api/ab/peer/add/g-teamb";
    if (!row.sent.empty()) {
        ASSERT_TRUE(harness::waitUntil([&] { return !requestsTo(path).empty(); }, 10000));
    }
    // Defines the end of the attempt by the row: either the dialog is gone or its error is
    // visible. A refusal by the server arrives later than the click, so neither can be checked
    // right away.
    const auto ended = [&] {
        if (!row.staysOpen) return visibleNamed("abAddIdDialog") == nullptr;
        auto* error = harness::widgetNamed<QLabel>(dialog, "abAddIdError");
        return error && error->isVisible();
    };
    ASSERT_TRUE(harness::waitUntil(ended, 10000));
    waitForPulls();
    // Checked again after the pulls, so a refused dialog that closes late would be noticed.
    EXPECT_EQ(visibleNamed("abAddIdDialog") != nullptr, row.staysOpen);
    const auto sent = requestsTo("/api/ab/peer/add/");
    // Looks at the adds for any book, so a row that expects nothing fails even when the peer goes
    // to the wrong one. The body is compared as text, which fixes the order of the keys too.
    EXPECT_EQ(sent.empty() ? std::string() : sent.front()["body"].get<std::string>(), row.sent);
    if (row.staysOpen) {
        auto* error = harness::widgetNamed<QLabel>(dialog, "abAddIdError");
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(error->isVisible());
        EXPECT_TRUE(error->text().contains(row.error)) << error->text().toStdString();
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, AddressBookAddId, ::testing::Values(
    AddIdRow{.label = "Personal", .book = "My address book", .typedId = "123456789", .alias = "  box ",
             .password = "", .chips = {"home"}, .faults = {},
             .sent = R"({"id":"123456789","alias":"box","tags":["home"]})", .error = "", .staysOpen = false},
    AddIdRow{.label = "SharedWithPassword", .book = "team b", .typedId = "42", .alias = "",
             .password = "s3", .chips = {}, .faults = {},
             .sent = R"({"id":"42","alias":"","tags":[],"password":"s3"})", .error = "", .staysOpen = false},
    AddIdRow{.label = "HeldAlready", .book = "My address book", .typedId = " p1", .alias = "",
             .password = "", .chips = {}, .faults = {},
             .sent = "", .error = "ID already exists", .staysOpen = true},
    AddIdRow{.label = "Empty", .book = "My address book", .typedId = "  ", .alias = "x",
             .password = "", .chips = {}, .faults = {},
             .sent = "", .error = "", .staysOpen = false},
    AddIdRow{.label = "Refused", .book = "My address book", .typedId = "7", .alias = "",
             .password = "", .chips = {},
             .faults = {{.method = std::nullopt, .path = "/api/ab/peer/add/g-personal", .status = 200,
                         .body = R"({"error":"quota reached"})", .times = std::nullopt}},
             .sent = R"({"id":"7","alias":"","tags":[]})", .error = "quota reached", .staysOpen = true}),
    harness::ByLabel());
// clang-format on

struct ColorRow {
    // One visit to the colour dialog for "work", left by the named button.
    std::string label;
    // The swatch clicked before the dialog's button, if any.
    std::optional<quint32> swatch;
    QString button;
    // Path and body joined by a space; empty when the server must hear nothing.
    std::string sent;
};

void PrintTo(const ColorRow& row, std::ostream* os) { *os << row.label; }

class AddressBookTagColor : public AddressBookViewTest, public ::testing::WithParamInterface<ColorRow> {};

TEST_P(AddressBookTagColor, SendsOnlyAChangedColour) {
    const ColorRow& row = GetParam();
    pull();
    QWidget* view = show();
    chooseFromChipMenu(view, "work", "abTagChangeColor");
    QWidget* dialog = visibleNamed("tagColorDialog");
    ASSERT_NE(dialog, nullptr);
    if (row.swatch) {
        // Swatches are named by their colour in eight lower-case hex digits: 0xFFF44336 becomes
        // "tagColorSwatch:fff44336". The same value appears in the request as the decimal
        // 4294198070.
        const QString name = QStringLiteral("tagColorSwatch:%1").arg(*row.swatch, 8, 16, QLatin1Char('0'));
        auto* swatch = harness::widgetNamed<QAbstractButton>(dialog, name);
        ASSERT_NE(swatch, nullptr) << name.toStdString();
        swatch->click();
    }
    harness::widgetNamed<QPushButton>(dialog, "dialogButton:" + row.button)->click();
    settle();
    // Both conditions are needed: the cancelled row clicks a swatch too, but its colour must never
    // arrive.
    if (row.swatch && !row.sent.empty()) {
        // The change ends with the book pulled again, which brings the new colour.
        ASSERT_TRUE(harness::waitUntil([&] { return ab().getCurrentAbTagColor("work") == *row.swatch; }, 10000));
    }
    // A whole pull after the dialog ended: a colour change sent on its close has arrived by then.
    pull();
    EXPECT_EQ(visibleNamed("tagColorDialog"), nullptr);
    std::vector<std::string> sent;
    for (const Json& request : requestsTo("/api/ab/tag/update/"))
        sent.push_back(request["path"].get<std::string>() + " " + request["body"].get<std::string>());
    EXPECT_EQ(sent.empty() ? std::string() : sent.front(), row.sent);
    // The colour must go out once, not once for the swatch and again for the button.
    EXPECT_LE(sent.size(), 1u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, AddressBookTagColor, ::testing::Values(
    ColorRow{.label = "Red",       .swatch = 0xFFF44336u, .button = "OK",
             .sent = R"(/api/ab/tag/update/g-personal {"name":"work","color":4294198070})"},
    ColorRow{.label = "Unchanged", .swatch = std::nullopt, .button = "OK",     .sent = ""},
    ColorRow{.label = "Cancelled", .swatch = 0xFFF44336u, .button = "Cancel", .sent = ""}),
    harness::ByLabel());
// clang-format on

TEST_F(AddressBookViewTest, ALongPressOpensTheChipMenuInsteadOfATap) {
    pull();
    QWidget* view = show();
    auto* chip = harness::widgetNamed<QWidget>(view, "abTag:work");
    ASSERT_NE(chip, nullptr);
    // Pressed but not released, so the time held is entirely up to the timers below.
    QTest::mousePress(chip, Qt::LeftButton, {}, chip->rect().center());
    // One millisecond short of the limit: still no menu. The single millisecond further down
    // crosses it, which fixes the threshold exactly.
    timers.advance(address_book::AddressBookTag::kLongPressMs - 1);
    settle();
    EXPECT_EQ(harness::widgetNamed<QWidget>(&root, "abTagRename"), nullptr);
    timers.advance(1);
    settle();
    EXPECT_NE(harness::widgetNamed<QWidget>(&root, "abTagRename"), nullptr);
    QTest::mouseRelease(chip, Qt::LeftButton, {}, chip->rect().center());
    settle();
    // The release that follows a long press must not count as a tap as well, or opening the menu
    // would change the filter.
    EXPECT_TRUE(ab().selectedTags()().isEmpty());
}

TEST_F(AddressBookViewTest, UntaggedHasNoMenuAndALongPressStaysATap) {
    pull();
    QWidget* view = show();
    auto* chip = harness::widgetNamed<QWidget>(view, "abTag:Untagged");
    ASSERT_NE(chip, nullptr);
    QTest::mousePress(chip, Qt::LeftButton, {}, chip->rect().center());
    // Held for the full limit, which would open the menu on any ordinary tag's chip.
    timers.advance(address_book::AddressBookTag::kLongPressMs);
    settle();
    QTest::mouseRelease(chip, Qt::LeftButton, {}, chip->rect().center());
    settle();
    EXPECT_EQ(harness::widgetNamed<QWidget>(&root, "abTagRename"), nullptr);
    // Since no menu took over the press, the release still selects the chip.
    EXPECT_EQ(joined(ab().selectedTags()()), "Untagged");
}

// One book and the icons that must stand for the user's rights in it.
struct PermissionRow {
    std::string label;
    QString book;
    // The icons of the permission line, left to right, as "objectName=icon".
    std::vector<std::pair<QString, widgets::Icon>> icons;
};

void PrintTo(const PermissionRow& row, std::ostream* os) { *os << row.label; }

class AddressBookPermission : public AddressBookViewTest, public ::testing::WithParamInterface<PermissionRow> {};

TEST_P(AddressBookPermission, DrawsTheBooksRightsAsIcons) {
    pull();
    useBook(GetParam().book);
    QWidget* view = show();
    auto* line = harness::widgetNamed<QWidget>(view, "abPermission");
    ASSERT_NE(line, nullptr);
    QList<widgets::IconView*> found = line->findChildren<widgets::IconView*>();
    // Sorted by position, because the search returns the icons in tree order while the row lists
    // them from left to right.
    std::sort(found.begin(), found.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    std::vector<std::pair<QString, widgets::Icon>> icons;
    for (widgets::IconView* icon : found) {
        icons.emplace_back(icon->objectName(), icon->icon());
        // An icon must be a picture: text in its place, or an empty pixmap, would pass the name
        // check but not these two.
        EXPECT_TRUE(icon->text().isEmpty());
        EXPECT_FALSE(icon->pixmap().isNull());
    }
    EXPECT_EQ(icons, GetParam().icons);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, AddressBookPermission, ::testing::Values(
    PermissionRow{"Personal",  "My address book", {{"abPermissionPersonal", widgets::Icon::cloudOff}}},
    PermissionRow{"ReadWrite", "team b",          {{"abPermissionRule", widgets::Icon::edit},
                                                   {"abPermissionOwner", widgets::Icon::account}}},
    PermissionRow{"ReadOnly",  "Team A",          {{"abPermissionRule", widgets::Icon::visibility},
                                                   {"abPermissionOwner", widgets::Icon::account}}}),
    harness::ByLabel());
// clang-format on

TEST_F(AddressBookViewTest, ThePanelsBorderFollowsTheDarkTheme) {
    pull();
    QWidget* view = show();
    // Kept as a string, since the panel's style is about to change.
    const QString light = harness::widgetNamed<QWidget>(view, "abTagsPanel")->styleSheet();
    common::ShellWindow::of(*instance).context().brightness.set(theme::Brightness::dark);
    settle();
    // Looked up again in case the panel was rebuilt for the new theme; the earlier widget might no
    // longer exist.
    const QString dark = harness::widgetNamed<QWidget>(view, "abTagsPanel")->styleSheet();
    const QString darkBorder = theme::cssColor(theme::ColorThemeExtension::dark().windowBorder);
    EXPECT_TRUE(dark.contains(darkBorder)) << dark.toStdString();
    // The first check finds the dark border colour; this one makes sure the style did change and
    // was not the same from the start.
    EXPECT_NE(light, dark);
}

// The facts about a book and the menu that must follow from them, without any widget.
struct MenuRuleRow {
    std::string label;
    address_book::BookMenuFacts facts;
    std::vector<address_book::BookMenuEntry> entries;
};

void PrintTo(const MenuRuleRow& row, std::ostream* os) { *os << row.label; }

// Covers the legacy mode, which the menu tests on the real view do not reach.
class BookMenuEntries : public ::testing::TestWithParam<MenuRuleRow> {};

TEST_P(BookMenuEntries, FollowTheBookAndTheLegacyMode) {
    // Compares the order as well. In these rows legacy mode adds sorting and drops the divider
    // with the web console, and a book that is not writable loses the entries for adding and
    // syncing.
    EXPECT_EQ(address_book::bookMenuEntries(GetParam().facts), GetParam().entries);
}

using E = address_book::BookMenuEntry;
// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, BookMenuEntries, ::testing::Values(
    MenuRuleRow{"Writable",         {.writable = true,  .legacyMode = false},
                {E::addId, E::addTag, E::unselectAll, E::syncWithRecentSessions, E::filterByIntersection, E::divider,
                 E::webConsole}},
    MenuRuleRow{"ReadOnly",         {.writable = false, .legacyMode = false}, {E::unselectAll, E::filterByIntersection}},
    MenuRuleRow{"Legacy",           {.writable = true,  .legacyMode = true},
                {E::addId, E::addTag, E::unselectAll, E::sortTags, E::syncWithRecentSessions, E::filterByIntersection}},
    MenuRuleRow{"LegacyNoBook",     {.writable = false, .legacyMode = true},
                {E::unselectAll, E::sortTags, E::filterByIntersection}}),
    harness::ByLabel());
// clang-format on

TEST(BookMenuRules, TheWritableBookIsNeverThePlaceholder) {
    EXPECT_TRUE(address_book::isBookWritable("team b", {"My address book", "team b"}));
    EXPECT_FALSE(address_book::isBookWritable("Team A", {"My address book", "team b"}));
    // The name is in the writable list and is refused all the same, so this rule outranks the
    // list.
    EXPECT_FALSE(address_book::isBookWritable("placeholder", {"placeholder"}));
}

// The first argument is the switch's new state and the second tells whether the client is
// customised. On is "Y" in both cases; only off differs, as "" or as an explicit "N".
TEST(BookMenuRules, AnOffSwitchStoresTheDefaultUnlessTheBuildIsCustomised) {
    EXPECT_EQ(address_book::bookMenuOptionValue(true, false), "Y");
    EXPECT_EQ(address_book::bookMenuOptionValue(true, true), "Y");
    EXPECT_EQ(address_book::bookMenuOptionValue(false, false), "");
    EXPECT_EQ(address_book::bookMenuOptionValue(false, true), "N");
}

TEST(AddTagRules, SplitsAtRunsOfSeparatorsAndRefusesTheReservedName) {
    EXPECT_EQ(joined(address_book::splitTagNames(" work, home;  lab\n")), "work,home,lab");
    // A run such as ",,;" separates just once and leaves no empty name behind; the tab is a
    // separator too.
    EXPECT_EQ(joined(address_book::splitTagNames("a,,;b\tc")), "a,b,c");
    EXPECT_TRUE(address_book::splitTagNames(" ;, ").isEmpty());
    // The second argument is the label shown for untagged peers. "Untagged" is refused even when
    // that label reads differently, and so is the label itself.
    EXPECT_EQ(address_book::refusedTagName({"x", "Untagged"}, "Sans tag"), QString("Untagged"));
    EXPECT_EQ(address_book::refusedTagName({"Sans tag"}, "Sans tag"), QString("Sans tag"));
    // The comparison respects case, so "untagged" is an ordinary name.
    EXPECT_EQ(address_book::refusedTagName({"x", "untagged"}, "Untagged"), std::nullopt);
}

// The label also becomes part of the picture's file name, so it has to differ between rows.
struct PictureRow {
    std::string label;
    bool dark;
};

void PrintTo(const PictureRow& row, std::ostream* os) { *os << row.label; }

class AddressBookPictures : public AddressBookViewTest, public ::testing::WithParamInterface<PictureRow> {};

TEST_P(AddressBookPictures, ShowTheTabWithTags) {
    // Set before the view exists, so the pictures show a tab built in the dark theme and not one
    // switched to it.
    if (GetParam().dark) common::ShellWindow::of(*instance).context().brightness.set(theme::Brightness::dark);
    pull();
    QWidget* view = show();
    tapChip(view, "work");
    const QImage picture =
        harness::saveScreenshot(view, QString::fromStdString("address_book_view_" + GetParam().label + ".png"));
    // Only guards against a blank or barely drawn picture; it is not compared with a stored one.
    EXPECT_GT(harness::distinctColours(picture), 20);
}

TEST_P(AddressBookPictures, ShowTheBookMenuAndTheAddIdDialog) {
    if (GetParam().dark) common::ShellWindow::of(*instance).context().brightness.set(theme::Brightness::dark);
    pull();
    // A writable shared book gives the fuller dialog, with the password field that the personal
    // book lacks.
    useBook("team b");
    QWidget* view = show();
    openBookMenu(view);
    // Taken of the root, because the menu and the dialog belong to it and would be missing from a
    // picture of the view.
    const QImage menu =
        harness::saveScreenshot(&root, QString::fromStdString("address_book_menu_" + GetParam().label + ".png"));
    EXPECT_GT(harness::distinctColours(menu), 20);
    chooseFromMenu("Add ID");
    // Asserted before the second picture, which would otherwise show the bare tab and could still
    // pass the colour count.
    ASSERT_NE(visibleNamed("abAddIdDialog"), nullptr);
    const QImage dialog =
        harness::saveScreenshot(&root, QString::fromStdString("address_book_add_id_" + GetParam().label + ".png"));
    EXPECT_GT(harness::distinctColours(dialog), 20);
}

// Each picture test runs once per theme, and the row's label becomes the name of the run.
INSTANTIATE_TEST_SUITE_P(Rows, AddressBookPictures,
                         ::testing::Values(PictureRow{"light", false}, PictureRow{"dark", true}), harness::ByLabel());

}  // namespace
