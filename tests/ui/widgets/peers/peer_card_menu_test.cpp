// The peer card menus: which entries each list's menu holds, and what the entries do.

#include "ui/common/widgets/peers/peer_card_menu.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "tests/ui/support/fake_address_book.h"
#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/widget_lookup.h"
#include "tests/ui/widgets/peers/peer_views_fixture.h"
#include "ui/common/global_address_book.h"
#include "ui/common/shell_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/address_book/tag_chip.h"
#include "ui/common/widgets/dialog_fields.h"
#include "ui/desktop/widgets/anchored_popup_menu.h"
#include "ui/models/user_model.h"

namespace {

using namespace quillmar;
using model::Peer;
using model::PeerTabIndex;
using peer_card_menu::Entry;
using peer_card_menu::EntryRow;
using peer_card_menu::MenuFacts;
namespace harness = quillmar::testing;

// Turns the rows into one string in their given order, so a comparison catches a wrong order as
// well as a wrong or absent entry. The rows connect and removeFav, the second with reloadFavorites
// set, give "connect -fav!".
std::string namesOf(const std::vector<EntryRow>& rows) {
    // Built once, on the first call. The lookup below uses at(), which throws std::out_of_range
    // for an entry without a name here, so a new Entry that reaches a menu needs its own line in
    // this map.
    static const std::map<Entry, std::string> kNames{{Entry::connect, "connect"},
                                                     {Entry::transferFile, "file"},
                                                     {Entry::viewCamera, "camera"},
                                                     {Entry::tcpTunneling, "tcp"},
                                                     {Entry::forceAlwaysRelay, "relay"},
                                                     {Entry::divider, "-"},
                                                     {Entry::rename, "rename"},
                                                     {Entry::forgetPassword, "forget"},
                                                     {Entry::addFav, "+fav"},
                                                     {Entry::removeFav, "-fav"},
                                                     {Entry::addToAb, "ab"},
                                                     {Entry::wol, "wol"},
                                                     {Entry::remove, "delete"},
                                                     {Entry::editTag, "tags"},
                                                     {Entry::changeSharedPassword, "shared"},
                                                     {Entry::existIn, "existIn"}};
    std::string out;
    for (const EntryRow& row : rows)
        out += (out.empty() ? "" : " ") + kNames.at(row.entry) + (row.reloadFavorites ? "!" : "");
    return out;
}

// One row of the table below. A fact that a row doesn't set keeps its default from MenuFacts, so
// changing a default there changes what the rows test. The expected entries are written in the
// form that namesOf returns.
struct MenuRow {
    std::string label;
    MenuFacts facts;
    std::string entries;
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a failed row instead
// of the raw bytes of the struct.
void PrintTo(const MenuRow& row, std::ostream* os) { *os << row.label; }

class MenuEntries : public ::testing::TestWithParam<MenuRow> {};

// The choice of entries depends on the facts alone, so no window, core or address book has to be
// set up here. The tests from CardMenu on check that the facts are gathered correctly.
TEST_P(MenuEntries, FollowTheListAndItsConditions) {
    EXPECT_EQ(namesOf(peer_card_menu::menuEntries(GetParam().facts)), GetParam().entries);
}

// "-fav!" removes and reloads the favourites.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, MenuEntries, ::testing::Values(
    MenuRow{"RecentEverything", {.tab = PeerTabIndex::recent, .loggedIn = true, .hasPassword = true},
            "connect file camera tcp relay - rename forget +fav ab - delete"},
    MenuRow{"RecentAndroidFavouriteLoggedOut", {.tab = PeerTabIndex::recent, .android = true, .favorite = true},
            "connect file camera relay - rename -fav - delete"},
    MenuRow{"FavouritesAlwaysRemoveAndReload", {.tab = PeerTabIndex::fav, .favorite = false},
            "connect file camera tcp relay - rename -fav! - delete"},
    MenuRow{"Discovered", {.tab = PeerTabIndex::lan, .loggedIn = true},
            "connect file camera tcp relay wol +fav ab - delete"},
    MenuRow{"DiscoveredFavourite", {.tab = PeerTabIndex::lan, .favorite = true},
            "connect file camera tcp relay wol -fav - delete"},
    MenuRow{"AbReadOnlySharedBook", {.tab = PeerTabIndex::ab, .loggedIn = true, .otherWritableBook = true},
            "connect file camera tcp ab existIn"},
    MenuRow{"AbWritableSharedBookWithTags", {.tab = PeerTabIndex::ab, .writableBook = true, .bookHasTags = true,
                                             .peerHasHash = true},
            "connect file camera tcp - rename shared tags existIn - delete"},
    MenuRow{"AbOnlyThePersonalBook", {.tab = PeerTabIndex::ab, .writableBook = true, .personalBook = true,
                                      .peerHasHash = true},
            "connect file camera tcp - rename forget existIn - delete"},
    MenuRow{"AbPersonalWithoutHash", {.tab = PeerTabIndex::ab, .writableBook = true, .personalBook = true},
            "connect file camera tcp - rename existIn - delete"},
    MenuRow{"GroupLoggedOut", {.tab = PeerTabIndex::group},
            "connect file camera tcp"},
    MenuRow{"GroupLoggedInAndroid", {.tab = PeerTabIndex::group, .android = true, .loggedIn = true},
            "connect file camera ab"}),
    harness::ByLabel());
// clang-format on

TEST(MenuTexts, ConnectNamesTheIdOfAPeerWithAnAliasAndThePasswordEntryFollowsThePassword) {
    // Stands in for the translation and gives each key back unchanged, so the expected texts below
    // are the keys themselves.
    const auto same = [](const QString& key) { return key; };
    EXPECT_EQ(peer_card_menu::entryText(Entry::connect, Peer{.id = "123"}, same), "Connect");
    EXPECT_EQ(peer_card_menu::entryText(Entry::connect, Peer{.id = "123", .alias = "pc"}, same), "Connect 123");
    // An empty password means that none is shared yet and gives the "Set" text; with any password
    // the entry offers a change instead.
    EXPECT_EQ(peer_card_menu::entryText(Entry::changeSharedPassword, Peer{.id = "1"}, same), "Set shared password");
    EXPECT_EQ(peer_card_menu::entryText(Entry::changeSharedPassword, Peer{.id = "1", .password = "p"}, same),
              "Change Password");
    // Without an alias the title shows the ID in groups of three digits, so "123456" becomes "123
    // 456". An alias takes the place of the ID altogether.
    EXPECT_EQ(peer_card_menu::deleteTitle(Peer{.id = "123456"}, same), "Delete \"123 456\"?");
    EXPECT_EQ(peer_card_menu::deleteTitle(Peer{.id = "1", .alias = "pc"}, same), "Delete \"pc\"?");
}

// Builds real menus over the scripted core and clicks their entries. The tests set up the script
// or the books first, since buildMenu reads them to decide on the entries, then check the calls
// and toasts that a click leaves behind.
class CardMenu : public harness::PeerViewsTest {
  public:
    // Most tests run in a main window; SessionWindowMenu passes false to get the menus of a
    // session window.
    explicit CardMenu(bool mainWindow = true) : PeerViewsTest(mainWindow) {}
    // Runs the buildMenu coroutine and hands back its entries. The lambda captures nothing and
    // gets everything as parameters, because a coroutine keeps its parameters in its own frame,
    // while captures stay in the closure object and are gone once that is destroyed. The result
    // comes back through the reference, so runTask has to finish the task before out is returned.
    peer_card::MenuEntries menu(Peer peer, PeerTabIndex tab) {
        peer_card::MenuEntries out;
        harness::runTask([](UiInstance& i, Peer p, PeerTabIndex t, peer_card::MenuEntries& o) -> QCoro::Task<> {
            o = co_await peer_card_menu::buildMenu(i, std::move(p), t);
        }(*instance, std::move(peer), tab, out));
        return out;
    }
    // The object names of the entries' rows ("peerMenu:..."), "switch" and "-" for the others.
    static std::vector<std::string> names(const peer_card::MenuEntries& entries) {
        std::vector<std::string> out;
        for (const auto& entry : entries) {
            // The kind of an entry shows only in its dynamic type. One string is added for each
            // entry whatever its kind, which keeps the positions here equal to those in the menu;
            // click depends on that.
            if (auto* button = dynamic_cast<desktop::MenuEntryButton*>(entry.get())) {
                // childBuilder makes a new row widget on each call. It is needed only for its
                // object name, so the unique_ptr deletes it at the end of this block.
                std::unique_ptr<QWidget> row(button->childBuilder(desktop::TextStyle{}));
                out.push_back(row->objectName().toStdString());
            } else if (dynamic_cast<desktop::MenuEntrySwitch*>(entry.get())) {
                out.push_back("switch");
            } else {
                // Whatever is neither a button nor a switch ends up here, so a new kind of entry
                // would look like a divider until it gets its own branch.
                out.push_back("-");
            }
        }
        return out;
    }
    // Clicks the first entry whose row has this name. Connect, file transfer, camera and tunneling
    // all use "peerMenu:connect", so that name reaches only the first of them; the session window
    // test picks those by position instead.
    void click(const peer_card::MenuEntries& entries, const std::string& name) {
        const std::vector<std::string> all = names(entries);
        auto it = std::find(all.begin(), all.end(), name);
        // A failed ASSERT leaves only this helper, not the test that called it, so the test goes
        // on and may report further failures after this one.
        ASSERT_NE(it, all.end()) << name;
        desktop::MenuRoute route;
        // The position found in names is also the position in entries. The cast is to a reference
        // and throws std::bad_cast if the name given was "switch" or "-", which are not buttons.
        dynamic_cast<desktop::MenuEntryButton&>(*entries[it - all.begin()]).click(route);
        // The callers check calls, toasts and dialogs as soon as click returns, so the work that
        // the click started has to run first.
        settle();
    }
};

// Peer 7 is a favourite with a stored password, so its menu offers to forget the password and to
// remove the favourite. Peer 8 is neither and gets addFav and no password entry. Nobody is logged
// in, so neither menu holds addToAb.
TEST_F(CardMenu, TheRecentMenuReadsTheFavouritesAndTheStoredPassword) {
    script.favs = {"7"};
    script.passwordPeers = {"7"};
    EXPECT_EQ(names(menu(Peer{.id = "7"}, PeerTabIndex::recent)),
              (std::vector<std::string>{"peerMenu:connect", "peerMenu:connect", "peerMenu:connect", "peerMenu:connect",
                                        "switch", "-", "peerMenu:rename", "peerMenu:forgetPassword",
                                        "peerMenu:removeFav", "-", "peerMenu:remove"}));
    // An Android peer has no tunneling entry, which leaves three connecting rows before the switch
    // instead of four.
    EXPECT_EQ(names(menu(Peer{.id = "8", .platform = "Android"}, PeerTabIndex::recent)),
              (std::vector<std::string>{"peerMenu:connect", "peerMenu:connect", "peerMenu:connect", "switch", "-",
                                        "peerMenu:rename", "peerMenu:addFav", "-", "peerMenu:remove"}));
}

// The first click really adds a favourite and stores the list. The second finds the ID already
// there, yet the user sees the same toast.
TEST_F(CardMenu, AddingAFavouriteAlreadyThereStoresNothingButSaysSuccessful) {
    script.favs = {"7"};
    script.peerOptions["7"]["alias"] = "";
    click(menu(Peer{.id = "8"}, PeerTabIndex::lan), "peerMenu:addFav");
    EXPECT_EQ(script.favs, (std::vector<std::string>{"7", "8"}));
    script.favs = {"7", "8"};
    // Counted after the first, real addition, so an equal count at the end shows that the second
    // click stored nothing.
    const int stores = script.count("main_store_fav");
    // The menu of a favourite offers removal; adding goes through the recent list's favourites
    // entry, built while the ID was not yet a favourite.
    script.favs = {"1"};
    const peer_card::MenuEntries built = menu(Peer{.id = "8"}, PeerTabIndex::recent);
    // The ID becomes a favourite between building the menu and the click. The entry must therefore
    // read the list again when it is clicked; with the list from the time of building it would
    // store once more.
    script.favs = {"1", "8"};
    click(built, "peerMenu:addFav");
    EXPECT_EQ(script.count("main_store_fav"), stores);
    // One toast comes from the addition that was stored and one from the click that stored
    // nothing.
    EXPECT_EQ(toasts(), (QStringList{"Successful", "Successful"}));
}

// The same entry acts differently by list. From the favourites list it also loads the favourites
// again, since the list on screen has just lost a card; from the recent list the load count stays
// at 1.
TEST_F(CardMenu, RemovingAFavouriteReloadsOnlyTheFavouritesList) {
    script.favs = {"7", "8"};
    click(menu(Peer{.id = "7"}, PeerTabIndex::fav), "peerMenu:removeFav");
    EXPECT_EQ(script.favs, (std::vector<std::string>{"8"}));
    EXPECT_EQ(script.count("main_load_fav_peers"), 1);
    click(menu(Peer{.id = "8"}, PeerTabIndex::recent), "peerMenu:removeFav");
    EXPECT_TRUE(script.favs.empty());
    EXPECT_EQ(script.count("main_load_fav_peers"), 1);
    EXPECT_EQ(toasts().size(), 2);
}

// The click only opens the question. The peer is removed, the discovered list loaded again and the
// toast shown after OK.
TEST_F(CardMenu, DeletingADiscoveredPeerRemovesItAndReloadsTheList) {
    click(menu(Peer{.id = "9"}, PeerTabIndex::lan), "peerMenu:remove");
    EXPECT_EQ(script.count("main_remove_discovered"), 0) << "not before the confirmation";
    pressOk();
    EXPECT_EQ(argsOf("main_remove_discovered"), (std::vector<std::vector<std::string>>{{"9"}}));
    EXPECT_EQ(script.count("main_load_lan_peers"), 1);
    EXPECT_EQ(toasts(), QStringList{"Successful"});
}

// The core is told to forget the password, but there is no personal book whose answer could be
// shown, so no toast appears. The ForgetPassword rows cover the same entry with a personal book.
TEST_F(CardMenu, ForgettingAPasswordInTheRecentListWithoutBooksShowsNothing) {
    script.passwordPeers = {"7"};
    click(menu(Peer{.id = "7"}, PeerTabIndex::recent), "peerMenu:forgetPassword");
    EXPECT_EQ(argsOf("main_forget_password"), (std::vector<std::vector<std::string>>{{"7"}}));
    EXPECT_TRUE(toasts().isEmpty());
}

// The first OK leaves the field as it was, so neither the core nor the user hears of it. The
// second one changes the text and goes through the whole path: store, reload and toast.
TEST_F(CardMenu, RenamingToTheSameAliasChangesNothingAndANewOneReloadsTheRecentList) {
    script.peerOptions["7"]["alias"] = "office";
    const peer_card::MenuEntries entries = menu(Peer{.id = "7", .alias = "office"}, PeerTabIndex::recent);
    click(entries, "peerMenu:rename");
    pressOk();
    EXPECT_EQ(script.count("main_set_peer_alias"), 0);
    EXPECT_TRUE(toasts().isEmpty());
    click(entries, "peerMenu:rename");
    // The rename dialog has been opened twice under the same root by now, so the last field found
    // is the one to fill in.
    auto* field = harness::widgetsNamed<widgets::DialogTextField>(&root, "renameField").last();
    // The spaces around the name are there on purpose: the alias that reaches the core is "lab".
    field->edit()->setText("  lab ");
    pressOk();
    EXPECT_EQ(argsOf("main_set_peer_alias"), (std::vector<std::vector<std::string>>{{"7", "lab"}}));
    EXPECT_EQ(script.count("main_load_recent_peers"), 1);
    EXPECT_EQ(toasts(), QStringList{"Successful"});
}

// The stored option is "Y" for on. Switching off stores an empty string, not "N", and the switch
// then shows the new state.
TEST_F(CardMenu, TheRelaySwitchReadsAndStoresThePeerOption) {
    script.peerOptions["7"]["force-always-relay"] = "Y";
    const peer_card::MenuEntries entries = menu(Peer{.id = "7"}, PeerTabIndex::recent);
    // Position 4 follows the connect, file, camera and tunneling rows, at 0 to 3. An entry put in
    // before the switch moves it, and the check for null below then stops the test.
    auto* relay = dynamic_cast<desktop::MenuEntrySwitch*>(entries[4].get());
    ASSERT_NE(relay, nullptr);
    settle();
    EXPECT_TRUE(relay->curOption()->value());
    harness::runTask(relay->setOption(false));
    settle();
    EXPECT_EQ(argsOf("main_set_peer_option"), (std::vector<std::vector<std::string>>{{"7", "force-always-relay", ""}}));
    EXPECT_FALSE(relay->curOption()->value());
    EXPECT_EQ(toasts(), QStringList{"Successful"});
}

// A set user name counts as logged in and an empty one as logged out; the entry comes and goes
// with it.
TEST_F(CardMenu, AddToAddressBookNeedsALoginAndSendsThePeerWithoutSecrets) {
    harness::FakeAddressBook book;
    ffi->userModel->userName.set("ann");
    auto has = [&](const peer_card::MenuEntries& entries) {
        const auto all = names(entries);
        return std::find(all.begin(), all.end(), "peerMenu:addToAb") != all.end();
    };
    // No address book has been given to the menu services yet, so the entry appears here through
    // the window's own books. The line after this puts the double in their place to record what is
    // added.
    EXPECT_TRUE(has(menu(Peer{.id = "7"}, PeerTabIndex::group))) << "the window's own books serve";
    instance->component<peer_card_menu::PeerMenuServices>().addressBook = &book;
    const peer_card::MenuEntries entries = menu(Peer{.id = "7", .hash = "h", .password = "p"}, PeerTabIndex::group);
    ASSERT_TRUE(has(entries));
    click(entries, "peerMenu:addToAb");
    ASSERT_EQ(book.added.size(), 1);
    EXPECT_EQ(book.added[0].second.at(0)["id"].toString(), "7");
    // The peer was given a password, so its absence from the record that reaches the book shows
    // that the menu leaves it out.
    EXPECT_FALSE(book.added[0].second.at(0).contains("password"));
    ffi->userModel->userName.set("");
    EXPECT_FALSE(has(menu(Peer{.id = "7"}, PeerTabIndex::group)));
}

// The address-book list's menus over the book double, with the window's books given.
class BookMenu : public CardMenu {
  public:
    // The base constructor has already made the instance, the model and the book double that are
    // changed here. The writable list holds two names, so there is another book to add to, and the
    // tag makes the edit-tag entry appear.
    BookMenu() {
        instance->component<peer_card_menu::PeerMenuServices>().addressBook = &access;
        ffi->peerTabModel->setCurrentTab(3);
        books->writable = {"My address book", "Team"};
        books->book->tags.set({"work"});
    }
    harness::FakeAddressBook access;
};

// Goes through three states of one book: writable and shared, read-only, and personal with no
// other book. Whether the current book can be written to depends on its title being in the
// writable list.
TEST_F(BookMenu, AWritableSharedBookOffersItsOwnEntriesAndAReadOnlyOneOnlyTheOthers) {
    EXPECT_EQ(names(menu(Peer{.id = "7"}, PeerTabIndex::ab)),
              (std::vector<std::string>{"peerMenu:connect", "peerMenu:connect", "peerMenu:connect", "peerMenu:connect",
                                        "-", "peerMenu:rename", "peerMenu:sharedPassword", "peerMenu:editTag",
                                        "peerMenu:addToAb", "peerMenu:existIn", "-", "peerMenu:remove"}));
    // This title is not in the writable list, so the entries that change the book go away: rename,
    // shared password, tags and delete. Adding to another book stays, as both writable books are
    // still there.
    books->book->title = "Read only";
    EXPECT_EQ(names(menu(Peer{.id = "7"}, PeerTabIndex::ab)),
              (std::vector<std::string>{"peerMenu:connect", "peerMenu:connect", "peerMenu:connect", "peerMenu:connect",
                                        "peerMenu:addToAb", "peerMenu:existIn"}));
    // With only the personal book there is no other book to add to.
    books->book->title = "My address book";
    books->book->personal = true;
    books->writable = {"My address book"};
    // The only writable book is now the current one. Just the absence of addToAb is checked, so
    // the other entries of a personal book can change without breaking this test.
    const auto personal = names(menu(Peer{.id = "7"}, PeerTabIndex::ab));
    EXPECT_EQ(std::count(personal.begin(), personal.end(), "peerMenu:addToAb"), 0);
}

// The names are shown in the order in which the book gives them, joined by a comma and a space.
// After OK the label can no longer be found, so the dialog is really gone and not just hidden.
TEST_F(BookMenu, ExistInNamesEveryBookHoldingThePeer) {
    books->holders = {"My address book", "Team"};
    click(menu(Peer{.id = "7"}, PeerTabIndex::ab), "peerMenu:existIn");
    auto* text = harness::widgetNamed<QLabel>(&root, "existInNames");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "My address book, Team");
    pressOk();
    EXPECT_EQ(harness::widgetNamed<QLabel>(&root, "existInNames"), nullptr);
}

// In the address-book list the deletion is a change to the book, recorded as "delete:7", and the
// core keeps its own peer. The discovered list, by contrast, calls the core and shows a toast.
TEST_F(BookMenu, DeletingFromTheBookAsksTheModelAndShowsNoToast) {
    click(menu(Peer{.id = "7"}, PeerTabIndex::ab), "peerMenu:remove");
    pressOk();
    EXPECT_EQ(books->changes, QStringList{"delete:7"});
    EXPECT_EQ(script.count("main_remove_peer"), 0);
    EXPECT_TRUE(toasts().isEmpty());
}

// One OK has two effects here: the book records the new alias and the core gets it for the same
// ID. Unlike a rename in the recent list, it shows no toast.
TEST_F(BookMenu, RenamingStartsFromTheBooksAliasAndStoresItInTheBookThenLocally) {
    books->records = {Peer{.id = "7", .alias = "old"}};
    click(menu(Peer{.id = "7", .alias = "old"}, PeerTabIndex::ab), "peerMenu:rename");
    auto* field = harness::widgetsNamed<widgets::DialogTextField>(&root, "renameField").last();
    EXPECT_EQ(field->edit()->text(), "old");
    field->edit()->setText("new");
    pressOk();
    EXPECT_EQ(books->changes, QStringList{"alias:new,7"});
    EXPECT_EQ(argsOf("main_set_peer_alias"), (std::vector<std::vector<std::string>>{{"7", "new"}}));
    EXPECT_TRUE(toasts().isEmpty());
}

// One row of the table below. bookForgot is the answer the personal book gives when its hash is
// cleared; toasts and red are what the user should then see.
struct ForgetRow {
    std::string label;
    PeerTabIndex tab;
    bool bookForgot;
    QStringList toasts;
    bool red;
};

void PrintTo(const ForgetRow& row, std::ostream* os) { *os << row.label; }

// CardMenu already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ForgetPassword : public CardMenu, public ::testing::WithParamInterface<ForgetRow> {};

// The personal book forgets the hash first, then the core its password; only the address-book
// list tells of a book that did not change.
TEST_P(ForgetPassword, TheBooksForgetTheHashThenTheCoreAndTheBooksAnswerIsShown) {
    const ForgetRow& row = GetParam();
    books->book->personal = true;
    books->book->title = "My address book";
    books->book->hashAnswer = row.bookForgot;
    // The current book is also entered under its title among the window's books, so that a menu
    // from the recent list can reach the personal book too.
    books->books.set({{"My address book", books->book}});
    books->writable = {"My address book"};
    // The recent list offers the entry for a password stored in the core, the address-book list
    // for a hash on the peer. Setting both here and in the next line lets the same steps serve all
    // the rows.
    script.passwordPeers = {"7"};
    click(menu(Peer{.id = "7", .hash = "h"}, row.tab), "peerMenu:forgetPassword");
    // Nothing after the equals sign: the hash of peer 7 is set to an empty one, which is how the
    // book forgets it.
    EXPECT_EQ(books->book->hashChanges, QStringList{"7="});
    // Expected in every row, so the core forgets its password even when the book answers that it
    // did not change.
    EXPECT_EQ(argsOf("main_forget_password"), (std::vector<std::vector<std::string>>{{"7"}}));
    EXPECT_EQ(toasts(), row.toasts);
    const QList<QLabel*> shown = root.findChildren<QLabel*>("toast");
    // The recent list shows nothing when the book did not change, and then there is no toast whose
    // colour could be checked. The comparison of the texts above has already covered that row.
    if (!shown.isEmpty()) {
        EXPECT_EQ(shown.first()->styleSheet().contains(theme::cssColor(peer_card_menu::kDeleteColor)), row.red);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, ForgetPassword, ::testing::Values(
    ForgetRow{.label = "RecentForgotten",    .tab = PeerTabIndex::recent, .bookForgot = true,  .toasts = {"Successful"}, .red = false},
    ForgetRow{.label = "RecentNotForgotten", .tab = PeerTabIndex::recent, .bookForgot = false, .toasts = {},             .red = false},
    ForgetRow{.label = "BookForgotten",      .tab = PeerTabIndex::ab,     .bookForgot = true,  .toasts = {"Successful"}, .red = false},
    ForgetRow{.label = "BookNotForgotten",   .tab = PeerTabIndex::ab,     .bookForgot = false, .toasts = {"Failed"},     .red = true}),
    harness::ByLabel());
// clang-format on

// The address-book list's entries over the window's own adapter and the book double.
class WindowBookMenu : public CardMenu {
  public:
    // Unlike BookMenu, this gives the menu services no address book, so changes go through the
    // window's own adapter, which needs the ffi set here. Peer 7 is put into the book with the tag
    // "work" as the starting state for the tag test.
    WindowBookMenu() {
        instance->component<common::GlobalAddressBook>().ffi = ffi;
        ffi->peerTabModel->setCurrentTab(3);
        books->writable = {"Team"};
        books->book->tags.set({"work", "home"});
        books->book->peers.update([](QList<Peer>& peers) { peers.append(Peer{.id = "7", .tags = {"work"}}); });
    }
};

// The peer passed to the menu has no tags, so the chip selected at the start shows that they are
// read from the book. Clicking "home" adds to the choice, and the whole new set is stored, not
// just the difference.
TEST_F(WindowBookMenu, EditTagStartsFromThePeersTagsAndStoresTheChoiceForThatPeer) {
    click(menu(Peer{.id = "7"}, PeerTabIndex::ab), "peerMenu:editTag");
    auto* work = harness::widgetNamed<address_book::TagChip>(&root, "abTag:work");
    auto* home = harness::widgetNamed<address_book::TagChip>(&root, "abTag:home");
    ASSERT_NE(work, nullptr);
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(work->selected());
    EXPECT_FALSE(home->selected());
    home->click();
    pressOk();
    EXPECT_EQ(books->changes, QStringList{"tags:7=work,home"});
}

// The recorded change names the current book, the peer and the password. The space inside "pw 1"
// must come through unchanged.
TEST_F(WindowBookMenu, TheSharedPasswordGoesToTheCurrentBookForThatPeer) {
    click(menu(Peer{.id = "7"}, PeerTabIndex::ab), "peerMenu:sharedPassword");
    auto* field = harness::widgetsNamed<widgets::DialogTextField>(&root, "sharedPassword").last();
    field->edit()->setText("pw 1");
    pressOk();
    EXPECT_EQ(books->changes, QStringList{"shared:Team,7=pw 1"});
    EXPECT_EQ(toasts(), QStringList{"Successful"});
}

// A session window's menus: their connections reach the main window as "connect" calls.
class SessionWindowMenu : public CardMenu {
  public:
    SessionWindowMenu() : CardMenu(false) {}
};

TEST_F(SessionWindowMenu, TheConnectingEntriesOfASharedBooksPeerMarkItsPasswordShared) {
    // In the order of the first four menu entries. The empty string belongs to the plain
    // connection, for which none of the three flags may be set.
    const std::vector<std::string> flags{"", "isFileTransfer", "isViewCamera", "isTcpTunneling"};
    const peer_card::MenuEntries entries = menu(Peer{.id = "777", .password = "pw"}, PeerTabIndex::ab);
    for (size_t i = 0; i < flags.size(); ++i) {
        desktop::MenuRoute route;
        dynamic_cast<desktop::MenuEntryButton&>(*entries[i]).click(route);
        settle();
        const auto calls = connectCalls();
        // Each click must add exactly one call, so calls[i] belongs to entry i. Stopping here also
        // keeps the lines below from reading past the end.
        ASSERT_EQ(calls.size(), i + 1);
        EXPECT_EQ(calls[i]["password"].toString(), "pw");
        EXPECT_TRUE(calls[i]["isSharedPassword"].toBool());
        // Every flag is checked for every entry, so a flag set by mistake is found too. For i = 2
        // only isViewCamera may be true.
        for (const char* flag : {"isFileTransfer", "isViewCamera", "isTcpTunneling"})
            EXPECT_EQ(calls[i][flag].toBool(), flags[i] == flag) << i << flag;
    }
}

// The label names the test and also goes into the file name of the picture, as in
// peer_card_menu_dark.png, so two rows must not share one.
struct MenuPictureRow {
    std::string label;
    bool dark;
};

void PrintTo(const MenuPictureRow& row, std::ostream* os) { *os << row.label; }

class CardMenuPicture : public CardMenu, public ::testing::WithParamInterface<MenuPictureRow> {};

TEST_P(CardMenuPicture, TheMoreButtonOpensTheMenuAtThePointItWasPressed) {
    // The brightness is set before the card is made, so the card and its menu are built in the
    // dark theme from the start.
    if (GetParam().dark) common::ShellWindow::of(*instance).context().brightness.set(theme::Brightness::dark);
    script.passwordPeers = {"123456789"};
    // The card belongs to root, its parent, which deletes it; the test must not do so.
    auto* card = new peer_card::PeerCard(
        *instance, Peer{.id = "123456789", .username = "ann", .hostname = "pc"}, PeerTabIndex::recent,
        peer_card_menu::menuBuilder(*instance, Peer{.id = "123456789"}, PeerTabIndex::recent), &root);
    card->setGeometry(20, 20, 220, 140);
    card->show();
    settle();
    auto* more = harness::widgetNamed<QWidget>(card, "peerCardMore");
    ASSERT_NE(more, nullptr);
    const QPoint centre = more->mapToGlobal(more->rect().center());
    // QTest sends the click to the widget without moving the real cursor, so the cursor is put
    // there first. The check below compares the menu's place with the cursor position read back,
    // not with centre, so it also holds where the platform doesn't move the cursor.
    QCursor::setPos(centre);
    QTest::mouseClick(more, Qt::LeftButton);
    settle();
    EXPECT_EQ(card->menuPosition(), QPointF(QCursor::pos()));
    const QList<QWidget*> items = root.findChildren<QWidget*>("menuEntryButton");
    // A lower bound only: this menu should have eight buttons, four for connecting and one each
    // for renaming, the password, the favourite and deleting. The switch and the dividers are not
    // counted.
    ASSERT_GE(items.size(), 6);
    EXPECT_TRUE(items.first()->isVisible());
    const QImage picture =
        harness::saveScreenshot(&root, QString::fromStdString("peer_card_menu_" + GetParam().label + ".png"));
    // A blank picture has a single colour, so more than twenty show that the card and the menu
    // were really painted. The look itself is not compared with a stored picture.
    EXPECT_GT(harness::distinctColours(picture), 20);
}

INSTANTIATE_TEST_SUITE_P(Rows, CardMenuPicture,
                         ::testing::Values(MenuPictureRow{"light", false}, MenuPictureRow{"dark", true}),
                         harness::ByLabel());

}  // namespace
