// The group tab: its list of device groups and users, the search and the selection written to
// the group model, the peer cards they narrow, the pull error and the signed-out state, over the
// real group model fed by the loopback account server.

#include "ui/common/widgets/peers/my_group.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/account_server/account_server.h"
#include "tests/ui/support/account_server_session.h"
#include "tests/ui/support/run_task.h"
#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/widget_lookup.h"
#include "tests/ui/widgets/peers/peer_views_fixture.h"
#include "ui/common/shell_window.h"
#include "ui/common/widgets/peers/elided_text.h"
#include "ui/common/widgets/peers/my_group_rules.h"
#include "ui/models/group_model.h"
#include "ui/models/user_model.h"

namespace {

using namespace quillmar;
using my_group::AccessibleItem;
using my_group::GroupSelection;
namespace harness = quillmar::testing;
namespace server = quillmar::testing::account_server;

namespace accounts = quillmar::testing::accounts;
using Json = nlohmann::ordered_json;

// Returns a fresh copy on each call, so a test can change its fixture without touching another's.
server::Fixture baseFixture() { return accounts::groupsFixture(); }

// Flattens a list to one string that is easy to compare and to read in a failure. An empty list
// becomes an empty string, which the tables use for no rows or no cards.
std::string joined(const QStringList& parts) { return parts.join(',').toStdString(); }

class GroupViewTest : public harness::PeerViewsTest {
  public:
    GroupViewTest() : accountServer(accounts::startAccountServer(script, baseFixture(), accounts::kCarolToken)) {
        // The view takes a non-empty user name as signed in. Without this line the tests would see
        // the login button in place of the lists.
        ffi->userModel->userName.set(QStringLiteral("carol"));
    }

    model::GroupModel& groups() { return *ffi->groupModel; }

    // Runs a real pull against the loopback server, then settles so that the view has caught up
    // with the model before a test looks at it.
    void pull() {
        harness::runTask(groups().pull(true));
        settle();
    }

    // Swaps in the same groups and users with faults added. Only later requests are affected, and
    // what the model has already pulled stays.
    void serve(std::vector<server::Fault> faults) {
        server::Fixture fixture = baseFixture();
        fixture.faults = std::move(faults);
        accountServer->replace_fixture(std::move(fixture));
    }

    // The view is a child of root, so tests may leave it alone or delete it early. The fixed size
    // keeps the layout the same from run to run.
    my_group::MyGroup* show() {
        auto* view = new my_group::MyGroup(*instance, &root);
        view->resize(760, 420);
        view->show();
        settle();
        return view;
    }

    // The list's rows by object name ("groupItem:A", "userItem:bob"), top to bottom.
    static QStringList rows(QWidget* view) {
        QList<QAbstractButton*> found;
        for (QAbstractButton* button : view->findChildren<QAbstractButton*>())
            if (button->objectName().startsWith("groupItem:") || button->objectName().startsWith("userItem:"))
                found << button;
        // findChildren follows the object tree, not the screen, so the rows are sorted by height.
        // y() is relative to the parent, which is enough for rows that share one container.
        std::sort(found.begin(), found.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        QStringList names;
        // A row that exists but is hidden does not count. isVisibleTo asks about visibility
        // relative to the view, so it does not depend on the windows above it.
        for (QWidget* row : found)
            if (row->isVisibleTo(view)) names << row->objectName();
        return names;
    }

    // Reads the dynamic property the row carries instead of its painted colours, and looks only at
    // the rows that rows() reports as visible.
    static QStringList highlighted(QWidget* view) {
        QStringList names;
        for (const QString& name : rows(view))
            if (harness::widgetNamed<QWidget>(view, name)->property("highlighted").toBool()) names << name;
        return names;
    }

    // The IDs of the peer cards shown, in name order.
    static QStringList cards(QWidget* view) {
        QStringList ids;
        // The prefix peerCard: is nine characters long, so mid(9) leaves the bare ID. There is no
        // visibility test here, so a card that was hidden but not removed would still be listed.
        for (QWidget* child : view->findChildren<QWidget*>())
            if (child->objectName().startsWith("peerCard:")) ids << child->objectName().mid(9);
        ids.sort();
        return ids;
    }

    // Sends a real mouse click to the row, so the path from the button to the group model is
    // tested too. The settle at the end lets the list and the cards follow before the next step.
    void tap(QWidget* view, const QString& row) {
        auto* button = harness::widgetNamed<QAbstractButton>(view, row);
        ASSERT_NE(button, nullptr) << row.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    // keyClicks sends one key at a time and adds to the text already there, so the view handles
    // each stage of the word, as it would for a user.
    void type(QWidget* view, const QString& text) {
        auto* field = harness::widgetNamed<QLineEdit>(view, "groupSearch");
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field, text);
        settle();
    }

    std::unique_ptr<server::AccountServer> accountServer;
};

TEST_F(GroupViewTest, ListsTheGroupsThenTheUsersWithTheMeBadgeOnTheCurrentUser) {
    pull();
    QWidget* view = show();
    // The groups come first, and names that differ only in case, A and a, stay two rows. The
    // signed-in user carol leads the users, ahead of bob and alice.
    EXPECT_EQ(joined(rows(view)), "groupItem:A,groupItem:a,groupItem:b,userItem:carol,userItem:bob,userItem:alice");
    const QList<QLabel*> badges = harness::widgetsNamed<QLabel>(view, "groupMeBadge");
    // Must be an ASSERT, because the lines below index the first badge.
    ASSERT_EQ(badges.size(), 1);
    EXPECT_EQ(badges[0]->parentWidget()->objectName(), "userItem:carol");
    EXPECT_EQ(badges[0]->text(), "Me");
    EXPECT_EQ(joined(cards(view)), "1,2");
}

TEST_F(GroupViewTest, ALongGroupNameIsCutWithAnEllipsis) {
    // At 120 letters the name cannot fit in a row of a 760 wide view, so it has to be cut.
    const QString group(120, QChar('g'));
    server::Fixture fixture = baseFixture();
    fixture.device_groups = Json::array({{{"name", group.toStdString()}}});
    accountServer->replace_fixture(std::move(fixture));
    pull();
    QWidget* view = show();

    auto* row = harness::widgetNamed<QWidget>(view, "groupItem:" + group);
    ASSERT_NE(row, nullptr);
    auto* name = harness::widgetNamed<peer_card::ElidedText>(row, "groupItemName");
    ASSERT_NE(name, nullptr);
    // text() keeps the whole name and shownText() gives what is painted, so cutting the name for
    // display loses nothing.
    EXPECT_EQ(name->text(), group);
    EXPECT_LE(name->geometry().right(), row->width());
    // The cut ends in U+2026, one single character, not three full stops.
    EXPECT_TRUE(name->shownText().endsWith(QChar(0x2026))) << name->shownText().toStdString();
    EXPECT_LT(name->shownText().size(), group.size());
}

TEST_F(GroupViewTest, ListsThatArriveLaterAreShown) {
    // The view is built before any pull, so it starts with empty lists and has to follow the model
    // when the six rows arrive.
    QWidget* view = show();
    EXPECT_TRUE(rows(view).isEmpty());
    pull();
    EXPECT_EQ(rows(view).size(), 6);
    EXPECT_EQ(joined(cards(view)), "1,2");
}

struct SearchRow {
    std::string label;
    QString typed;
    // The expected rows and cards are written as joined() returns them, with an empty string for
    // none.
    std::string rows;
    std::string cards;
};

// GoogleTest finds this function by its name and parameter types and prints the label in place of
// the raw bytes of the struct.
void PrintTo(const SearchRow& row, std::ostream* os) { *os << row.label; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second Test base next
// to the one GroupViewTest already has.
class GroupViewSearch : public GroupViewTest, public ::testing::WithParamInterface<SearchRow> {};

// The list matches without case; the cards match login and group names with their case.
TEST_P(GroupViewSearch, NarrowsTheListAndTheCards) {
    const SearchRow& row = GetParam();
    pull();
    QWidget* view = show();
    type(view, row.typed);
    // The text must reach the model and not stay in the field, since the model is where the cards
    // and a later view find it.
    EXPECT_EQ(groups().searchAccessibleItemNameText(), row.typed);
    EXPECT_EQ(joined(rows(view)), row.rows);
    // Typing b leaves card 2, which belongs to user bob and group b. Typing B leaves the same two
    // rows but no card, because the card filter sees no capital B in those names.
    EXPECT_EQ(joined(cards(view)), row.cards);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, GroupViewSearch, ::testing::Values(
    SearchRow{"LowerA",      "a",   "groupItem:A,groupItem:a,userItem:carol,userItem:alice", "1"},
    SearchRow{"UpperB",      "B",   "groupItem:b,userItem:bob",                              ""},
    SearchRow{"LowerB",      "b",   "groupItem:b,userItem:bob",                              "2"},
    SearchRow{"UserPart",    "aro", "userItem:carol",                                        "1"},
    SearchRow{"NothingHits", "zz",  "",                                                      ""}),
    harness::ByLabel());
// clang-format on

struct TapRow {
    std::string label;
    // Clicked in this order, and only the state after the last click is compared.
    std::vector<QString> taps;
    bool isDeviceGroup;
    // An empty name means nothing is selected, whatever isDeviceGroup says.
    QString selected;
    std::string highlighted;
    std::string cards;
};

void PrintTo(const TapRow& row, std::ostream* os) { *os << row.label; }

class GroupViewTaps : public GroupViewTest, public ::testing::WithParamInterface<TapRow> {};

// There is one selection for groups and users together. Tapping carol after group b replaces it, a
// second tap on bob clears it and brings back both cards, and alice is highlighted with no card
// because no device is hers.
TEST_P(GroupViewTaps, WriteTheSelectionAndRestrictTheCards) {
    const TapRow& row = GetParam();
    pull();
    QWidget* view = show();
    for (const QString& name : row.taps) tap(view, name);
    EXPECT_EQ(groups().isSelectedDeviceGroup(), row.isDeviceGroup);
    EXPECT_EQ(groups().selectedAccessibleItemName(), row.selected);
    EXPECT_EQ(joined(highlighted(view)), row.highlighted);
    EXPECT_EQ(joined(cards(view)), row.cards);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, GroupViewTaps, ::testing::Values(
    TapRow{.label = "GroupA",          .taps = {"groupItem:A"},                 .isDeviceGroup = true,
           .selected = "A",   .highlighted = "groupItem:A",  .cards = "1"},
    TapRow{.label = "UserBob",         .taps = {"userItem:bob"},                .isDeviceGroup = false,
           .selected = "bob", .highlighted = "userItem:bob", .cards = "2"},
    TapRow{.label = "UserBobTwice",    .taps = {"userItem:bob", "userItem:bob"}, .isDeviceGroup = false,
           .selected = "",    .highlighted = "",             .cards = "1,2"},
    TapRow{.label = "GroupThenUser",   .taps = {"groupItem:b", "userItem:carol"}, .isDeviceGroup = false,
           .selected = "carol", .highlighted = "userItem:carol", .cards = "1"},
    TapRow{.label = "UserWithNoDevice", .taps = {"userItem:alice"},             .isDeviceGroup = false,
           .selected = "alice", .highlighted = "userItem:alice", .cards = ""}),
    harness::ByLabel());
// clang-format on

TEST_F(GroupViewTest, TypingDropsTheSelection) {
    pull();
    QWidget* view = show();
    tap(view, "userItem:bob");
    // Makes sure there is a selection to lose. Otherwise the check after typing would pass without
    // proving anything.
    ASSERT_EQ(groups().selectedAccessibleItemName(), "bob");
    // The letter o is in bob, so his row stays in the list. The selection still goes, which shows
    // that typing itself clears it, not the loss of the row.
    type(view, "o");
    EXPECT_EQ(groups().selectedAccessibleItemName(), "");
    EXPECT_TRUE(highlighted(view).isEmpty());
    EXPECT_EQ(joined(rows(view)), "userItem:carol,userItem:bob");
}

TEST_F(GroupViewTest, TheSearchTextSurvivesANewViewOfTheWindow) {
    pull();
    QWidget* first = show();
    type(first, "bo");
    // Destroying the first view takes its text field along, so the text found in the second can
    // only have come from the group model.
    delete first;
    QWidget* second = show();
    EXPECT_EQ(harness::widgetNamed<QLineEdit>(second, "groupSearch")->text(), "bo");
    EXPECT_EQ(joined(rows(second)), "userItem:bob");
}

TEST_F(GroupViewTest, AnotherViewsSelectionIsFollowed) {
    pull();
    QWidget* view = show();
    // Writing to the model stands in for another view's tap. The kind and the name are two
    // observables, and the view is checked once both are set.
    groups().isSelectedDeviceGroup.set(true);
    groups().selectedAccessibleItemName.set(QStringLiteral("b"));
    settle();
    EXPECT_EQ(joined(highlighted(view)), "groupItem:b");
    EXPECT_EQ(joined(cards(view)), "2");
}

TEST_F(GroupViewTest, ThePullErrorShowsAsPlainTextAndItsCloseButtonClearsIt) {
    // This first pull succeeds and fills the lists, so the failing one below has six rows that it
    // must leave in place.
    pull();
    // Makes the users request answer with status 500 and a message that contains HTML tags, to see
    // how the banner treats text sent by a server.
    serve({{.method = std::nullopt,
            .path = "/api/users",
            .status = 500,
            .body = R"({"error":"<b>users</b> down"})",
            .times = std::nullopt}});
    QWidget* view = show();
    pull();
    ASSERT_FALSE(groups().pullError().isEmpty());
    auto* banner = harness::widgetNamed<QWidget>(view, "errorBanner");
    auto* text = harness::widgetNamed<QLabel>(view, "errorBannerText");
    ASSERT_NE(banner, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(banner->isVisible());
    // Only the end is compared, which leaves room for words the client puts before the server's
    // message.
    EXPECT_TRUE(text->text().endsWith("<b>users</b> down")) << text->text().toStdString();
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    // A tooltip has no text format setting, and Qt guesses rich text from the content. The tags
    // must therefore be escaped here, while the label shows them through its plain text format.
    EXPECT_TRUE(text->toolTip().contains("&lt;b&gt;users&lt;/b&gt;")) << text->toolTip().toStdString();
    EXPECT_EQ(rows(view).size(), 6) << "the lists keep their last content";

    QTest::mouseClick(harness::widgetNamed<QToolButton>(view, "errorBannerClose"), Qt::LeftButton);
    settle();
    EXPECT_EQ(groups().pullError(), "");
    // The banner pointer is still used after the click, so the view has to hide the banner and not
    // delete it.
    EXPECT_FALSE(banner->isVisible());
}

TEST_F(GroupViewTest, NotLoggedInShowsOnlyTheLoginButtonWhichOpensTheLoginDialog) {
    // Undoes the name set by the fixture, which puts the view in its signed-out state before it is
    // built.
    ffi->userModel->userName.set(QString());
    QWidget* view = show();
    auto* login = harness::widgetNamed<QPushButton>(view, "groupLogin");
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->isVisible());
    // Null means the lists were not built at all, which is stronger than being hidden.
    EXPECT_EQ(harness::widgetNamed<QWidget>(view, "groupLists"), nullptr);
    QTest::mouseClick(login, Qt::LeftButton);
    settle();
    // The dialog is looked up from root because it opens over the window and not inside the group
    // view.
    EXPECT_NE(harness::widgetNamed<QWidget>(&root, "loginDialog"), nullptr);

    // Setting the name plays the part of a finished login. The view then swaps its content and the
    // button is gone, so the login pointer must not be used after this.
    ffi->userModel->userName.set(QStringLiteral("carol"));
    settle();
    EXPECT_EQ(harness::widgetNamed<QPushButton>(view, "groupLogin"), nullptr);
    EXPECT_NE(harness::widgetNamed<QWidget>(view, "groupLists"), nullptr);
}

TEST_F(GroupViewTest, ANetworkErrorReplacesTheTabUntilItClears) {
    pull();
    QWidget* view = show();
    // The account stays signed in and the lists stay in the model. Only the error decides what is
    // shown, so clearing it brings the lists back without a new pull.
    ffi->userModel->networkError.set(QStringLiteral("connection refused"));
    settle();
    auto* error = harness::widgetNamed<QLabel>(view, "networkErrorText");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), "connection refused");
    EXPECT_EQ(harness::widgetNamed<QWidget>(view, "groupLists"), nullptr);
    ffi->userModel->networkError.set(QString());
    settle();
    EXPECT_NE(harness::widgetNamed<QWidget>(view, "groupLists"), nullptr);
}

TEST_F(GroupViewTest, AFirstPullShowsTheProgressAndALaterOneKeepsTheLists) {
    QWidget* view = show();
    // Setting the flag by hand holds the view in the middle of a pull, a state that the pull()
    // helper would run straight through.
    groups().pulling.set(true);
    settle();
    EXPECT_NE(harness::widgetNamed<QWidget>(view, "groupProgress"), nullptr);
    EXPECT_EQ(harness::widgetNamed<QWidget>(view, "groupLists"), nullptr);
    // The flag is cleared first so that the real pull starts from an idle model.
    groups().pulling.set(false);
    pull();
    // An error left from before is set together with a running pull. The lists are no longer
    // empty, so they stay, and the banner exists but has to be hidden until the pull ends.
    groups().pullError.set(QStringLiteral("earlier failure"));
    groups().pulling.set(true);
    settle();
    EXPECT_EQ(harness::widgetNamed<QWidget>(view, "groupProgress"), nullptr);
    EXPECT_EQ(rows(view).size(), 6);
    auto* banner = harness::widgetNamed<QWidget>(view, "errorBanner");
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->isVisible()) << "hidden while a pull runs";
    groups().pulling.set(false);
}

struct ContentRow {
    std::string label;
    my_group::GroupTabFacts facts;
    my_group::GroupTabContent content;
};

void PrintTo(const ContentRow& row, std::ostream* os) { *os << row.label; }

// No fixture is needed: the choice of content is a plain function of four facts and touches
// neither widgets nor server.
class GroupTabContents : public ::testing::TestWithParam<ContentRow> {};

// The facts count in a fixed order: signed out first, then a network error, then a pull, which
// shows progress only while the lists are empty. Idle and empty still gives the lists.
TEST_P(GroupTabContents, FollowTheAccountAndThePull) {
    EXPECT_EQ(my_group::groupTabContent(GetParam().facts), GetParam().content);
}

using enum my_group::GroupTabContent;
// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, GroupTabContents, ::testing::Values(
    ContentRow{"SignedOutWinsOverAll", {.loggedIn = false, .networkError = true, .pulling = true, .listsEmpty = true}, login},
    ContentRow{"NetworkError",         {.loggedIn = true, .networkError = true, .pulling = true, .listsEmpty = true},  networkError},
    ContentRow{"FirstPull",            {.loggedIn = true, .networkError = false, .pulling = true, .listsEmpty = true}, progress},
    ContentRow{"PullOverCachedLists",  {.loggedIn = true, .networkError = false, .pulling = true, .listsEmpty = false}, lists},
    ContentRow{"IdleAndEmpty",         {.loggedIn = true, .networkError = false, .pulling = false, .listsEmpty = true}, lists}),
    harness::ByLabel());
// clang-format on

QList<vorns::DeviceGroupPayload> groupsNamed(const QStringList& names) {
    // Only the name is filled in and the other fields keep their defaults, as the rules under test
    // here go by names.
    QList<vorns::DeviceGroupPayload> out;
    for (const QString& name : names) out.append({.name = name});
    return out;
}

QList<vorns::UserPayload> usersNamed(const QStringList& names) {
    QList<vorns::UserPayload> out;
    for (const QString& name : names) out.append({.name = name});
    return out;
}

// The prefixes g: and u: put the kind into the text, so a group and a user of the same name stay
// apart and the order across both kinds can be compared.
std::string itemsText(const QList<AccessibleItem>& items) {
    QStringList out;
    for (const AccessibleItem& item : items) out << (item.isDeviceGroup ? "g:" : "u:") + item.name;
    return joined(out);
}

TEST(AccessibleItems, GroupsComeBeforeUsersAndTheSearchIgnoresCase) {
    const auto groups = groupsNamed({"Lab", "Office"});
    const auto users = usersNamed({"abby", "Bob"});
    // The text ab is found at the end of Lab and at the start of abby, so a match may be anywhere
    // in the name. Within each kind the given order is kept.
    EXPECT_EQ(itemsText(my_group::accessibleItems(groups, users, "ab")), "g:Lab,u:abby");
    EXPECT_EQ(itemsText(my_group::accessibleItems(groups, users, "")), "g:Lab,g:Office,u:abby,u:Bob");
    EXPECT_EQ(itemsText(my_group::accessibleItems(groups, users, "OB")), "u:Bob");
}

struct SelectRow {
    std::string label;
    // GroupSelection and AccessibleItem declare the same two fields in opposite order. Designated
    // initializers must follow the declaration, so the rows below write them differently.
    GroupSelection current;
    AccessibleItem tapped;
    GroupSelection next;
};

void PrintTo(const SelectRow& row, std::ostream* os) { *os << row.label; }

class TapItem : public ::testing::TestWithParam<SelectRow> {};

// tapItem returns the new selection and leaves storing it to the caller. A tap on the name already
// selected empties it, even across kinds: with user X selected, tapping group X gives the group
// kind with no name.
TEST_P(TapItem, SelectsTogglesOrClears) {
    const SelectRow& row = GetParam();
    const GroupSelection next = my_group::tapItem(row.current, row.tapped);
    EXPECT_EQ(next.isDeviceGroup, row.next.isDeviceGroup);
    EXPECT_EQ(next.name, row.next.name);
    // The tapped item is highlighted just when a name is left, so both ways of clearing end with
    // no highlight.
    EXPECT_EQ(my_group::isHighlighted(next, row.tapped), !row.next.name.isEmpty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, TapItem, ::testing::Values(
    SelectRow{"SelectsAUser",      {.isDeviceGroup = false, .name = ""},  {.name = "X", .isDeviceGroup = false}, {.isDeviceGroup = false, .name = "X"}},
    SelectRow{"DeselectsTheUser",  {.isDeviceGroup = false, .name = "X"}, {.name = "X", .isDeviceGroup = false}, {.isDeviceGroup = false, .name = ""}},
    SelectRow{"GroupOverSameUser", {.isDeviceGroup = false, .name = "X"}, {.name = "X", .isDeviceGroup = true},  {.isDeviceGroup = true, .name = ""}},
    SelectRow{"GroupOverOtherUser", {.isDeviceGroup = false, .name = "Y"}, {.name = "X", .isDeviceGroup = true}, {.isDeviceGroup = true, .name = "X"}}),
    harness::ByLabel());
// clang-format on

TEST(IsHighlighted, NeedsTheKindAndTheName) {
    const GroupSelection user{.isDeviceGroup = false, .name = "X"};
    EXPECT_TRUE(my_group::isHighlighted(user, {.name = "X", .isDeviceGroup = false}));
    // A group and a user may share a name, so the name alone must not light up both rows.
    EXPECT_FALSE(my_group::isHighlighted(user, {.name = "X", .isDeviceGroup = true}));
    EXPECT_FALSE(my_group::isHighlighted(user, {.name = "Y", .isDeviceGroup = false}));
}

struct PeerRow {
    std::string label;
    QString search;
    GroupSelection selection;
    bool shown;
};

void PrintTo(const PeerRow& row, std::ostream* os) { *os << row.label; }

// Checks the card filter by itself, without a view, one peer against a search text and a
// selection.
class GroupPeerFilter : public ::testing::TestWithParam<PeerRow> {};

// The peer: login "carol", group "Lab"; listed: group "Lab", users "carol" and "Carl".
TEST_P(GroupPeerFilter, NarrowsBySearchAndSelection) {
    const PeerRow& row = GetParam();
    const model::Peer peer{.id = "1", .loginName = "carol", .device_group_name = "Lab"};
    // The listed groups and users are passed in as well, since a search hit counts only for a name
    // that is in these lists.
    const my_group::GroupPeerFacts facts{.searchText = row.search,
                                         .selection = row.selection,
                                         .deviceGroups = groupsNamed({"Lab"}),
                                         .users = usersNamed({"carol", "Carl"})};
    // Search and selection must both agree: zz rejects the peer even with carol selected. CAR
    // fails because case counts here, and selecting Lab as a user fails because it is compared
    // with the login, not the group.
    EXPECT_EQ(my_group::isGroupPeerShown(facts, peer), row.shown);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, GroupPeerFilter, ::testing::Values(
    PeerRow{"NothingNarrows",        "",    {},                                          true},
    PeerRow{"SearchHitsLogin",       "aro", {},                                          true},
    PeerRow{"SearchHitsGroup",       "La",  {},                                          true},
    PeerRow{"SearchKeepsCase",       "CAR", {},                                          false},
    PeerRow{"SelectedGroup",         "",    {.isDeviceGroup = true, .name = "Lab"},      true},
    PeerRow{"OtherGroup",            "",    {.isDeviceGroup = true, .name = "Office"},   false},
    PeerRow{"SelectedUser",          "",    {.isDeviceGroup = false, .name = "carol"},   true},
    PeerRow{"GroupNameAsUser",       "",    {.isDeviceGroup = false, .name = "Lab"},     false},
    PeerRow{"SearchAndSelectionBoth", "zz", {.isDeviceGroup = false, .name = "carol"},   false}),
    harness::ByLabel());
// clang-format on

TEST(GroupPeerFilter, ASearchHitNeedsTheNameToBeListed) {
    const model::Peer peer{.id = "1", .loginName = "carol", .device_group_name = "Lab"};
    // The letter a is in both carol and Lab, but the lists are left empty. The peer is refused, so
    // matching its own names is not enough.
    const my_group::GroupPeerFacts unlisted{.searchText = "a"};
    EXPECT_FALSE(my_group::isGroupPeerShown(unlisted, peer));
}

struct PictureRow {
    std::string label;
    bool dark;
};

void PrintTo(const PictureRow& row, std::ostream* os) { *os << row.label; }

class GroupViewPictures : public GroupViewTest, public ::testing::WithParamInterface<PictureRow> {};

TEST_P(GroupViewPictures, ShowTheGroupTab) {
    // The brightness is changed before the view is built, so the view starts out dark. The light
    // row keeps the brightness the window already has.
    if (GetParam().dark) common::ShellWindow::of(*instance).context().brightness.set(theme::Brightness::dark);
    pull();
    QWidget* view = show();
    // Selecting group A puts a highlighted row and a narrowed set of cards into the picture.
    tap(view, "groupItem:A");
    const QImage picture =
        harness::saveScreenshot(view, QString::fromStdString("group_view_" + GetParam().label + ".png"));
    // The limit is low on purpose: it catches a blank picture without tying the test to fonts or
    // exact shades.
    EXPECT_GT(harness::distinctColours(picture), 20);
}

// Each label ends up in the file name, giving group_view_light.png and group_view_dark.png, so two
// rows with the same label would overwrite each other's picture.
INSTANTIATE_TEST_SUITE_P(Rows, GroupViewPictures,
                         ::testing::Values(PictureRow{"light", false}, PictureRow{"dark", true}), harness::ByLabel());

}  // namespace
