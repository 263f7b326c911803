// The address-book tab over the real book model fed by the loopback account server: the book
// drop-down and the chosen book's pull, the tag chips with their menu and filter, the book's
// errors, the signed-out state and the hidden tags panel.

#include "ui/common/widgets/address_book/address_book.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QRegularExpression>
#include <QContextMenuEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/account_server/account_server.h"
#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/run_task.h"
#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/widget_lookup.h"
#include "tests/ui/widgets/peers/peer_views_fixture.h"
#include "ui/common/shell_window.h"
#include "ui/common/widgets/address_book/address_book_rules.h"
#include "ui/common/widgets/address_book/address_book_tag.h"
#include "ui/common/widgets/dialog_fields.h"
#include "ui/models/ab_model.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/models/user_model.h"

namespace {

using namespace quillmar;
namespace harness = quillmar::testing;
namespace server = quillmar::testing::account_server;
using Json = nlohmann::ordered_json;

const std::string kToken = "tok-carol";

// The personal book: p1 tagged work, p2 tagged work and home, p3 untagged; shared books
// "team b" (read/write, owned by dave) and "Team A" (read-only).
server::Fixture baseFixture() {
    server::Fixture fixture;
    fixture.users.push_back({.name = "carol", .password = "pw", .email = "c@example.com", .code = "", .token = kToken});
    fixture.personal = {
        .guid = "g-personal",
        .name = "My address book",
        .rule = 3,
        .peers = Json::array({{{"id", "p1"}, {"hash", "h1"}, {"tags", Json::array({"work"})}},
                              {{"id", "p2"}, {"tags", Json::array({"work", "home"})}},
                              {{"id", "p3"}}}),
        .tags = Json::array({{{"name", "work"}, {"color", 0xFF00A000}}, {{"name", "home"}, {"color", 0xFFE08000}}})};
    fixture.shared = {
        {.guid = "g-teamb", .name = "team b", .owner = "dave", .rule = 2, .peers = Json::array({{{"id", "s1"}}})},
        {.guid = "g-teama", .name = "Team A", .owner = "erin", .rule = 1, .peers = Json::array({{{"id", "s2"}}})},
    };
    return fixture;
}

std::string joined(const QStringList& parts) { return parts.join(',').toStdString(); }

class AddressBookViewTest : public harness::PeerViewsTest {
  public:
    AddressBookViewTest() {
        auto started = server::AccountServer::start(baseFixture());
        if (!started.ok()) throw std::runtime_error(started.error().text);
        accountServer = std::move(started).value();
        script.apiServer = accountServer->base_url();
        script.localOptions["access_token"] = kToken;
        books = nullptr;
        // The peer views' fixture put its book double in place of the session's first book
        // model, whose peers list still holds the list's handlers (the first registration of a
        // name stays); the real model below registers them anew.
        auto& platform = native_model::PlatformFFI::of(*instance);
        platform.unregisterEventHandler(QStringLiteral("load_address_book_peers"), QStringLiteral("address book peer"));
        platform.unregisterEventHandler(QStringLiteral("callback_query_onlines"), QStringLiteral("address book peer"));
        ffi->abModel = std::make_unique<model::AbModel>(ffi);
        ffi->userModel->userName.set(QStringLiteral("carol"));
    }

    model::AbModel& ab() { return *ffi->abModel; }

    void waitForPulls() {
        const auto idle = [&] {
            if (ab().listPulling) return false;
            for (const auto& entry : ab().books())
                if (entry.second->pullRunning) return false;
            return true;
        };
        ASSERT_TRUE(harness::waitUntil(idle, 10000));
        settle();
    }

    void pull() {
        harness::runTask(ab().pullAb(model::ForcePullAb::listAndCurrent), 10000);
        waitForPulls();
    }

    void serve(std::vector<server::Fault> faults) {
        server::Fixture fixture = baseFixture();
        fixture.faults = std::move(faults);
        accountServer->replace_fixture(std::move(fixture));
    }

    std::vector<Json> requestsTo(const std::string& prefix) const {
        std::vector<Json> out;
        for (const Json& request : accountServer->requests())
            if (request.at("path").get<std::string>().starts_with(prefix)) out.push_back(request);
        return out;
    }

    address_book::AddressBook* show() {
        auto* view = new address_book::AddressBook(*instance, &root);
        view->resize(760, 420);
        view->show();
        settle();
        return view;
    }

    // The drop-down's book names, top to bottom, "-" for the divider.
    static QStringList dropdownEntries(QWidget* view) {
        auto* dropdown = harness::widgetNamed<QComboBox>(view, "abDropdown");
        if (!dropdown) return {};
        QStringList names;
        for (int i = 0; i < dropdown->count(); ++i) {
            const QString name = dropdown->itemData(i).toString();
            names << (name.isEmpty() ? QStringLiteral("-") : name);
        }
        return names;
    }

    // The chips' tag names in the order laid out, row by row.
    static QStringList chips(QWidget* view) {
        QList<address_book::AddressBookTag*> found = view->findChildren<address_book::AddressBookTag*>();
        std::sort(found.begin(), found.end(),
                  [](QWidget* a, QWidget* b) { return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x(); });
        QStringList names;
        for (QWidget* chip : found)
            if (chip->objectName().startsWith("abTag:")) names << chip->objectName().mid(6);
        return names;
    }

    static QStringList cards(QWidget* view) {
        QStringList ids;
        for (QWidget* child : view->findChildren<QWidget*>())
            if (child->objectName().startsWith("peerCard:") && child->isVisibleTo(view))
                ids << child->objectName().mid(9);
        ids.sort();
        return ids;
    }

    void tapChip(QWidget* view, const QString& name) {
        auto* chip = harness::widgetNamed<QAbstractButton>(view, "abTag:" + name);
        ASSERT_NE(chip, nullptr) << name.toStdString();
        QTest::mouseClick(chip, Qt::LeftButton);
        settle();
    }

    // Opens the chip's menu with a secondary click and clicks the entry of that object name.
    void chooseFromChipMenu(QWidget* view, const QString& name, const QString& entry) {
        auto* chip = harness::widgetNamed<QWidget>(view, "abTag:" + name);
        ASSERT_NE(chip, nullptr) << name.toStdString();
        const QPoint at = chip->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, chip->mapToGlobal(at));
        QCoreApplication::sendEvent(chip, &event);
        settle();
        auto* label = harness::widgetNamed<QWidget>(&root, entry);
        ASSERT_NE(label, nullptr) << entry.toStdString();
        QWidget* item = label;
        while (item && !qobject_cast<QPushButton*>(item)) item = item->parentWidget();
        ASSERT_NE(item, nullptr);
        static_cast<QPushButton*>(item)->click();
        settle();
    }

    std::unique_ptr<server::AccountServer> accountServer;
};

TEST_F(AddressBookViewTest, ShowsTheBooksTheCurrentBookItsTagsAndItsCards) {
    pull();
    QWidget* view = show();
    EXPECT_EQ(joined(dropdownEntries(view)), "My address book,-,Team A,team b");
    EXPECT_EQ(harness::widgetNamed<QComboBox>(view, "abDropdown")->currentData().toString(), "My address book");
    EXPECT_EQ(joined(chips(view)), "Untagged,work,home");
    EXPECT_EQ(joined(cards(view)), "p1,p2,p3");
    auto* personal = harness::widgetNamed<QLabel>(view, "abPermissionPersonal");
    ASSERT_NE(personal, nullptr);
    EXPECT_EQ(personal->toolTip(), "Personal");
}

TEST_F(AddressBookViewTest, BooksThatArriveLaterAreShown) {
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
    emit dropdown->activated(index);
    ASSERT_TRUE(harness::waitUntil([&] { return ab().currentName() == "team b"; }, 10000));
    waitForPulls();
    const std::vector<std::string> stored{"current-ab-name", "team b"};
    const auto choiceStored = [&] {
        const auto calls = argsOf("set_local_ui_option");
        return std::find(calls.begin(), calls.end(), stored) != calls.end();
    };
    EXPECT_TRUE(harness::waitUntil(choiceStored, 10000));

    const auto pulls = requestsTo("/api/ab/peers");
    ASSERT_FALSE(pulls.empty());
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

struct RenameRow {
    std::string label;
    QString typed;
    // The error under the field; none: the dialog closed.
    std::optional<QString> error;
    std::string renamesSent;
    std::string chipsAfter;
};

void PrintTo(const RenameRow& row, std::ostream* os) { *os << row.label; }

class AddressBookRename : public AddressBookViewTest, public ::testing::WithParamInterface<RenameRow> {};

TEST_P(AddressBookRename, GoesThroughTheChipMenuToTheServer) {
    const RenameRow& row = GetParam();
    pull();
    QWidget* view = show();
    chooseFromChipMenu(view, "work", "abTagRename");
    auto* field = harness::widgetNamed<widgets::DialogTextField>(&root, "renameField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "work");
    field->edit()->setText(row.typed);
    QTest::keyClick(field->edit(), Qt::Key_Return);
    settle();
    if (!row.renamesSent.empty()) {
        EXPECT_TRUE(harness::waitUntil([&] { return !requestsTo("/api/ab/tag/rename/").empty(); }, 10000));
    }
    waitForPulls();
    if (row.error) {
        ASSERT_NE(harness::widgetNamed<widgets::DialogTextField>(&root, "renameField"), nullptr);
        EXPECT_EQ(field->errorText(), row.error);
    }
    std::vector<std::string> sent;
    for (const Json& request : requestsTo("/api/ab/tag/rename/"))
        sent.push_back(request["path"].get<std::string>() + " " + request["body"].get<std::string>());
    EXPECT_EQ(sent.empty() ? std::string() : sent.front(), row.renamesSent);
    EXPECT_LE(sent.size(), 1u);
    if (!row.renamesSent.empty()) {
        pull();
        EXPECT_TRUE(ab().currentAbTags()().contains(row.typed));
    }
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
    ASSERT_TRUE(harness::waitUntil([&] { return !ab().currentAbTags()().contains("home"); }, 10000));
    settle();
    EXPECT_EQ(joined(chips(view)), "Untagged,work");
}

struct FilterRow {
    std::string label;
    std::vector<QString> taps;
    bool intersection;
    std::string selected;
    std::string cards;
};

void PrintTo(const FilterRow& row, std::ostream* os) { *os << row.label; }

class AddressBookFilter : public AddressBookViewTest, public ::testing::WithParamInterface<FilterRow> {};

TEST_P(AddressBookFilter, TheTappedChipsNarrowTheCards) {
    const FilterRow& row = GetParam();
    pull();
    ab().filterByIntersection.set(row.intersection);
    QWidget* view = show();
    for (const QString& tag : row.taps) tapChip(view, tag);
    EXPECT_EQ(joined(ab().selectedTags()()), row.selected);
    for (const QString& tag : row.taps) {
        auto* chip = harness::widgetNamed<address_book::AddressBookTag>(view, "abTag:" + tag);
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(chip->selected(), ab().selectedTags()().contains(tag)) << tag.toStdString();
    }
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
    ab().filterByIntersection.set(true);
    settle();
    EXPECT_EQ(joined(cards(view)), "p2");
}

TEST_F(AddressBookViewTest, ThePullErrorShowsAsPlainTextAndItsCloseButtonClearsIt) {
    pull();
    serve({{.method = std::nullopt,
            .path = "/api/ab/peers",
            .status = 500,
            .body = R"({"error":"<b>book</b> down"})",
            .times = std::nullopt}});
    QWidget* view = show();
    harness::runTask(ab().pullAb(model::ForcePullAb::current), 10000);
    waitForPulls();
    ASSERT_FALSE(ab().currentAbPullError().isEmpty());
    auto* text = harness::widgetNamed<QLabel>(view, "abPullErrorText");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isVisible());
    EXPECT_TRUE(text->text().endsWith("<b>book</b> down")) << text->text().toStdString();
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_TRUE(text->toolTip().contains("&lt;b&gt;book&lt;/b&gt;")) << text->toolTip().toStdString();
    EXPECT_EQ(harness::widgetNamed<QLabel>(view, "abPushErrorText"), nullptr);

    harness::widgetNamed<QToolButton>(view, "abPullErrorClose")->click();
    settle();
    EXPECT_TRUE(ab().currentAbPullError().isEmpty());
    EXPECT_EQ(harness::widgetNamed<QLabel>(view, "abPullErrorText"), nullptr);
}

TEST_F(AddressBookViewTest, ThePushErrorShowsItsOwnBanner) {
    pull();
    QWidget* view = show();
    ab().current()->pushError.set(QStringLiteral("push <i>refused</i>"));
    settle();
    auto* text = harness::widgetNamed<QLabel>(view, "abPushErrorText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "push <i>refused</i>");
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_EQ(text->toolTip(), "push &lt;i&gt;refused&lt;/i&gt;");
}

TEST_F(AddressBookViewTest, SignedOutShowsTheLoginButtonAndSigningInShowsTheBook) {
    ffi->userModel->userName.set(QString());
    QWidget* view = show();
    auto* login = harness::widgetNamed<QPushButton>(view, "abLogin");
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->isVisible());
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
    address_book::hideAbTagsPanel(*instance).set(true);
    ab().current()->pushError.set(QStringLiteral("refused"));
    settle();
    EXPECT_EQ(harness::widgetNamed<QWidget>(view, "abTagsPanel"), nullptr);
    EXPECT_NE(harness::widgetNamed<QLabel>(view, "abPushErrorText"), nullptr);
    auto* peers = harness::widgetNamed<QWidget>(view, "abPeers");
    ASSERT_NE(peers, nullptr);
    EXPECT_EQ(peers->width(), view->width());
}

struct NamesRow {
    std::string label;
    QStringList names;
    std::string ordered;
};

void PrintTo(const NamesRow& row, std::ostream* os) { *os << row.label; }

class DropdownOrder : public ::testing::TestWithParam<NamesRow> {};

TEST_P(DropdownOrder, PutsThePersonalBookFirstAndSortsTheRestWithoutCase) {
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
    EXPECT_EQ(joined(address_book::tagChipNames({"b", "a", "B"}, true)), "Untagged,B,a,b");
}

struct PictureRow {
    std::string label;
    bool dark;
};

void PrintTo(const PictureRow& row, std::ostream* os) { *os << row.label; }

class AddressBookPictures : public AddressBookViewTest, public ::testing::WithParamInterface<PictureRow> {};

TEST_P(AddressBookPictures, ShowTheTabWithTags) {
    if (GetParam().dark) common::ShellWindow::of(*instance).context().brightness.set(theme::Brightness::dark);
    pull();
    QWidget* view = show();
    tapChip(view, "work");
    const QImage picture =
        harness::saveScreenshot(view, QString::fromStdString("address_book_view_" + GetParam().label + ".png"));
    EXPECT_GT(harness::distinctColours(picture), 20);
}

INSTANTIATE_TEST_SUITE_P(Rows, AddressBookPictures,
                         ::testing::Values(PictureRow{"light", false}, PictureRow{"dark", true}), harness::ByLabel());

}  // namespace
