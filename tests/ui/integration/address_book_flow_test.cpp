// The address book and the groups on the real core and App, signed in with the core's stored
// account against the account server in this process: what the tabs list, the requests a book
// choice, a tag rename and a remembered password send, what the core's cache keeps, and a recent
// card that opens a session.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>

#include <sodium.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "libs/vorn_common/src/password_security/stored_secret.h"
#include "tests/support/account_server/account_server.h"
#include "tests/support/files_holding.h"
#include "tests/support/temp_home.h"
#include "tests/ui/support/app_harness.h"
#include "tests/ui/support/core_fixture_file.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::AppHarness;
using testing::eventually;
namespace server = testing::account_server;

// Test data: the server's user carries the token the core's fixture signs in with.
constexpr const char* kToken = "abflow-token-7f2c55e1";
// The guids tell the books apart in what the tests check: the personal one ends the paths of a tag
// rename and a peer update, the read/write one is the `ab` query of a peers pull, and both are
// looked up in the core's cache.
constexpr const char* kPersonalGuid = "g-personal";
constexpr const char* kReadOnlyGuid = "g-ro";
constexpr const char* kReadWriteGuid = "g-rw";
// The whole personal book: the session peer and 249 generated ones, personalId(1) to
// personalId(249). The card and cache checks expect this exact count.
constexpr int kPersonalPeers = 250;
// A simulated peer in the personal book and in the read/write book, and its password.
constexpr const char* kSessionPeer = "246813579";
constexpr const char* kSessionPassword = "abflow-peer-pw-3391";
// A peer this machine connected to before, with its remembered password.
constexpr const char* kRecentPeer = "135792468";
constexpr const char* kRecentPassword = "abflow-recent-pw-5518";

// Gives nine-digit IDs in a range no other test peer uses, so personalId(42) is "500000042". The
// cache test undoes this by subtracting 500000000 to find the hash a peer should have.
std::string personalId(int i) { return std::to_string(500000000 + i); }

// Builds the same data at each call, which lets the restart test swap in a copy that differs only
// in its delays. Changing the books or groups here means changing the expected names and counts in
// the tests.
server::Fixture serverFixture() {
    server::Fixture fixture;
    server::User ann;
    ann.name = "ann";
    ann.password = "abflow-pass-19xz";
    ann.email = "ann@example.com";
    ann.token = kToken;
    fixture.users = {ann};
    // The session peer has no hash in the personal book. A hash found there later can therefore
    // only come from the remembered-password update.
    json peers = json::array({{{"id", kSessionPeer}, {"alias", "session peer"}}});
    // Starts at 1 because the session peer already takes one of the 250 places.
    for (int i = 1; i < kPersonalPeers; ++i) {
        json peer = {{"id", personalId(i)}, {"hash", "stored-hash-" + std::to_string(i)}};
        // Peers 1 to 5 carry the tag that the rename test changes, so the tag is in use and not
        // just listed.
        if (i <= 5) peer["tags"] = json::array({"work"});
        peers.push_back(peer);
    }
    fixture.personal = {.guid = kPersonalGuid,
                        .name = "My address book",
                        .rule = 3,
                        .peers = peers,
                        .tags = json::array({{{"name", "work"}, {"color", 0xFF00A000}}})};
    fixture.shared = {
        {.guid = kReadOnlyGuid, .name = "Team RO", .owner = "bob", .rule = 1, .peers = json::array({{{"id", "700"}}})},
        {.guid = kReadWriteGuid,
         .name = "Team RW",
         .owner = "carol",
         .rule = 2,
         .peers = json::array({{{"id", kSessionPeer}, {"hash", "shared-hash-1"}}, {{"id", "701"}}})}};
    // The groups tab test counts two groups and three users, with no extra items allowed.
    fixture.device_groups = json::array({{{"name", "Lab"}}, {{"name", "Office"}}});
    fixture.accessible_users = json::array({{{"name", "bob"}}, {{"name", "carol"}}, {{"name", "dave"}}});
    fixture.accessible_peers = json::array({{{"id", "900800700"}, {"user_name", "bob"}, {"device_group_name", "Lab"}}});
    return fixture;
}

// The account's token must equal the server user's, or the stored sign-in would not be accepted.
// The recent peer's password appears twice, as the one remembered for it and under the simulated
// peers; the session peer's appears only under the simulated peers, so its test has to type it.
json coreFixture() {
    return {
        {"account", {{"access_token", kToken}, {"user_info", {{"name", "ann"}}}}},
        {"recent_peers", json::array({{{"id", kRecentPeer}, {"password", kRecentPassword}}})},
        {"peers", {{kSessionPeer, {{"password", kSessionPassword}}}, {kRecentPeer, {{"password", kRecentPassword}}}}}};
}

// The hex SHA-256 of the password followed by the peer's salt (its ID), computed here on its own.
std::string passwordHash(const std::string& password, const std::string& salt) {
    // The order matters: password first, then the ID, with nothing between them. For the session
    // peer the input is "abflow-peer-pw-3391246813579".
    const std::string input = password + salt;
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(input.data()), input.size());
    static const char* hex = "0123456789abcdef";
    std::string out;
    // Writes two lowercase digits for each byte, high half first: 0xA7 gives "a7", and 0x05 keeps
    // its zero as "05". The 32 bytes give 64 characters.
    for (unsigned char byte : digest) {
        out += hex[byte >> 4];
        out += hex[byte & 15];
    }
    return out;
}

// Starts the server first, because the App's options need its address, then the App. Tests reach
// the windows through `app` and check the outcome from the other end: the server's request
// records, the core's trace and the files under the home.
class AddressBookFlow : public ::testing::Test {
  protected:
    // `beforeApp`: what runs before the App starts (see AppHarness::Options).
    explicit AddressBookFlow(std::function<void(AddressBookFlow&, AppHarness&)> beforeApp = {}) {
        auto started = server::AccountServer::start(serverFixture());
        // Throws because the ASSERT macros return from the function they stand in, which a
        // constructor does not allow. The exception fails the test before its body runs.
        if (!started.ok()) throw std::runtime_error(started.error().text);
        account = std::move(started).value();
        AppHarness::Options options{.globalOptions = {{"api-server", account->base_url()}}};
        // The hook gets the harness as an argument because `app` is still empty until emplace
        // returns. It may use `account` and `fixture`, which are ready by then.
        if (beforeApp) options.beforeApp = [this, beforeApp](AppHarness& harness) { beforeApp(*this, harness); };
        app.emplace(std::move(options));
    }

    // Returns copies in the order of the server's records, so back() is the latest match. The path
    // is matched by its beginning: "/api/ab/tag/rename/" finds a rename in any book, and adding a
    // guid narrows it to one.
    std::vector<server::Json> requestsTo(const std::string& method, const std::string& prefix) const {
        std::vector<server::Json> out;
        for (const server::Json& record : account->requests())
            if (record.value("method", "") == method && record.value("path", "").starts_with(prefix))
                out.push_back(record);
        return out;
    }

    // The visible cards of the tab page's shown view, by ID.
    std::set<std::string> shownCards() const {
        // Stays empty while the page does not exist yet, so callers can poll it through
        // eventually().
        std::set<std::string> ids;
        QWidget* page = app->find(0, QStringLiteral("peerTabViewArea"));
        // The loop above proved that the five expected items exist; the counts prove that there
        // are no others, such as an item for ann herself or a repeated one.
        if (!page) return ids;
        // Visibility is judged relative to the page, which leaves out cards in a hidden view
        // without depending on whether the window itself is showing. Dropping the nine characters
        // of "peerCard:" leaves the ID, so "peerCard:701" gives "701".
        for (QWidget* child : page->findChildren<QWidget*>())
            if (child->objectName().startsWith("peerCard:") && child->isVisibleTo(page))
                ids.insert(child->objectName().mid(9).toStdString());
        return ids;
    }

    // The address-book drop-down's book names, top to bottom.
    QStringList books() const {
        QStringList names;
        auto* dropdown = app->find<QComboBox>(0, QStringLiteral("abDropdown"));
        if (!dropdown) return names;
        // Names are read from the item data, the same key chooseBook() searches by. Entries
        // without such data are no books and are skipped.
        for (int i = 0; i < dropdown->count(); ++i)
            if (!dropdown->itemData(i).toString().isEmpty()) names << dropdown->itemData(i).toString();
        return names;
    }

    // Shows the tab (0 recent ... 3 address book, 4 groups) as a click on its icon does.
    void openTab(int tab) {
        // The page's button can only be clicked once the window is up and the tab exists, hence
        // the two waits before the click.
        ASSERT_TRUE(app->waitForVisible(0));
        ASSERT_NE(app->waitForWidget(0, QStringLiteral("peerTab:%1").arg(tab)), nullptr)
            << app->objectNames(0).join(' ').toStdString();
        ASSERT_TRUE(app->click(0, QStringLiteral("peerTab:%1").arg(tab)));
        AppHarness::settle();
    }

    // Opens the address book with the personal book's cards shown.
    void openPersonalBook() {
        openTab(3);
        // Waits for the full count, not for the first card, so that a partly filled page does not
        // pass as the loaded book.
        ASSERT_TRUE(eventually([&] { return shownCards().size() == kPersonalPeers; }, 15s))
            << shownCards().size() << " cards, books " << books().join(',').toStdString();
    }

    void chooseBook(const QString& name) {
        auto* dropdown = app->find<QComboBox>(0, QStringLiteral("abDropdown"));
        ASSERT_NE(dropdown, nullptr);
        // Searches the item data, not the displayed text; findData gives -1 for an unknown book,
        // which the next check reports with the names that are there.
        const int index = dropdown->findData(name);
        ASSERT_GE(index, 0) << books().join(',').toStdString();
        dropdown->setCurrentIndex(index);
        // Qt emits activated only when a user picks an entry, not on setCurrentIndex, so the
        // signal is sent by hand to stand for that choice.
        emit dropdown->activated(index);
        AppHarness::settle();
    }

    // Opens a chip's menu with a secondary click and presses the entry of that object name.
    void chooseFromChipMenu(const QString& tag, const QString& entry) {
        QWidget* chip = app->waitForWidget(0, "abTag:" + tag);
        ASSERT_NE(chip, nullptr) << tag.toStdString();
        const QPoint at = chip->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, chip->mapToGlobal(at));
        // sendEvent returns only after the chip has handled the event and does not take ownership
        // of it, so an event on the stack will do.
        QCoreApplication::sendEvent(chip, &event);
        QWidget* label = app->waitForWidget(0, entry);
        ASSERT_NE(label, nullptr) << entry.toStdString();
        // The object name may sit on a widget inside the menu entry, so the search climbs the
        // parents until it meets the button. The cast below relies on this: the loop ends at a
        // QPushButton or at null, and null is ruled out first.
        QWidget* item = label;
        while (item && !qobject_cast<QPushButton*>(item)) item = item->parentWidget();
        ASSERT_NE(item, nullptr);
        static_cast<QPushButton*>(item)->click();
        AppHarness::settle();
    }

    // The core's address-book cache as its main_load_ab answers it: the sealed file beside the
    // settings, opened with this machine's key.
    json cache() const { return cacheOf(app->home); }
    // Static and given the home, because the restart test reads the cache before `app` exists. A
    // missing file or one that does not open gives null, and broken JSON gives a discarded value
    // instead of an exception; cachedBook() takes each of these as "no such book", so callers can
    // simply poll.
    static json cacheOf(const testing::TempHome& home) {
        const auto sealed = testing::read_file(home.preferences_dir() / "cache" / "ab");
        if (!sealed) return nullptr;
        const auto opened = vorn_common::password_security::decrypt_from_base64(*sealed);
        if (!opened) return nullptr;
        return json::parse(std::string(opened->begin(), opened->end()), nullptr, false);
    }
    // The result points into `cached`, so the caller must keep that object alive in a variable
    // while using it; the result of cache() passed directly would be gone too soon. The checks
    // come before the indexing because a const json may not be indexed with a key it lacks.
    static const json* cachedBook(const json& cached, const std::string& guid) {
        if (!cached.is_object() || !cached.contains("ab_entries") || !cached["ab_entries"].is_array()) return nullptr;
        for (const json& entry : cached["ab_entries"])
            if (entry.is_object() && entry.value("guid", "") == guid) return &entry;
        return nullptr;
    }

  public:
    // These members are public because the restart test's hook reaches them through a reference to
    // this base class, which protected access would not permit. The order counts too: members are
    // destroyed in reverse, so the App ends while the server and the fixture file still exist.
    testing::CoreFixtureFile fixture{coreFixture()};
    std::unique_ptr<server::AccountServer> account;
    // When the App started (set by a run before it).
    std::chrono::steady_clock::time_point appStart{};
    std::optional<AppHarness> app;
};

TEST_F(AddressBookFlow, TheTabsListTheBooksAndGroupsAsTheServerHasThem) {
    openPersonalBook();
    EXPECT_EQ(books(), (QStringList{"My address book", "Team RO", "Team RW"}));
    const std::set<std::string> cards = shownCards();
    EXPECT_TRUE(cards.contains(kSessionPeer));
    // Together with the session peer above, this accounts for each of the 250 cards by ID.
    for (int i = 1; i < kPersonalPeers; ++i) EXPECT_TRUE(cards.contains(personalId(i))) << personalId(i);

    openTab(4);
    for (const char* name : {"groupItem:Lab", "groupItem:Office", "userItem:bob", "userItem:carol", "userItem:dave"})
        EXPECT_NE(app->waitForWidget(0, name), nullptr) << name << "\n" << app->objectNames(0).join(' ').toStdString();
    int groups = 0;
    int users = 0;
    for (const QString& name : app->objectNames(0)) {
        groups += name.startsWith("groupItem:");
        users += name.startsWith("userItem:");
    }
    EXPECT_EQ(groups, 2);
    EXPECT_EQ(users, 3);
    app->savePng(0, "groups");
}

TEST_F(AddressBookFlow, ChoosingASharedReadWriteBookPullsItsPeersByItsGuid) {
    openPersonalBook();
    // Opening the personal book may already have pulled peers on this path, so only a count above
    // this one shows that the choice sent a request of its own.
    const size_t before = requestsTo("POST", "/api/ab/peers").size();
    chooseBook("Team RW");
    ASSERT_TRUE(eventually([&] {
        return shownCards() == std::set<std::string>{kSessionPeer, "701"};
    })) << shownCards().size();
    const std::vector<server::Json> pulls = requestsTo("POST", "/api/ab/peers");
    ASSERT_GT(pulls.size(), before);
    EXPECT_EQ(pulls.back()["query"].value("ab", ""), kReadWriteGuid) << pulls.back().dump();
    app->savePng(0, "shared-book");
}

TEST_F(AddressBookFlow, RenamingATagThroughItsChipMenuReachesTheServerAndTheNextPull) {
    openPersonalBook();
    chooseFromChipMenu("work", "abTagRename");
    QWidget* field = app->waitForWidget(0, "renameField");
    ASSERT_NE(field, nullptr) << app->objectNames(0).join(' ').toStdString();
    auto* edit = field->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    // Typing replaces the selected text; without the selection "job" would be added to whatever
    // the field already holds.
    edit->selectAll();
    QTest::keyClicks(edit, "job");
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return !requestsTo("PUT", "/api/ab/tag/rename/").empty(); }));
    const std::vector<server::Json> renames = requestsTo("PUT", "/api/ab/tag/rename/");
    ASSERT_EQ(renames.size(), 1u);
    EXPECT_EQ(renames[0]["path"], std::string("/api/ab/tag/rename/") + kPersonalGuid);
    EXPECT_EQ(json::parse(renames[0]["body"].get<std::string>(), nullptr, false),
              (json{{"old", "work"}, {"new", "job"}}));

    // Counted before the refresh, so that the wait below ends on a tag pull made after the rename
    // and not on the one that first filled the book.
    const size_t pullsBefore = requestsTo("POST", "/api/ab/tags/").size();
    ASSERT_TRUE(app->click(0, QStringLiteral("peerTabRefresh:3")));
    ASSERT_TRUE(eventually([&] { return requestsTo("POST", "/api/ab/tags/").size() > pullsBefore; }));
    EXPECT_NE(app->waitForWidget(0, "abTag:job"), nullptr) << app->objectNames(0).join(' ').toStdString();
    EXPECT_TRUE(eventually([&] { return app->find(0, "abTag:work") == nullptr; }));
}

TEST_F(AddressBookFlow, TheCoresCacheKeepsThePersonalBooksHashesAndNoSharedOnes) {
    openPersonalBook();
    chooseBook("Team RW");
    ASSERT_TRUE(eventually([&] { return shownCards() == std::set<std::string>{kSessionPeer, "701"}; }));
    // The cards can appear before the cache is written, so the file is polled until it holds both
    // books, with both peers of the shared one.
    const auto cachedBoth = [&] {
        const json cached = cache();
        const json* shared = cachedBook(cached, kReadWriteGuid);
        return cachedBook(cached, kPersonalGuid) && shared && shared->value("peers", json::array()).size() == 2;
    };
    ASSERT_TRUE(eventually(cachedBoth)) << cache().dump(1).substr(0, 2000);
    EXPECT_FALSE(app->trace.callsOf("main_save_ab").empty());

    const json cached = cache();
    const json& personal = *cachedBook(cached, kPersonalGuid);
    ASSERT_EQ(personal["peers"].size(), size_t(kPersonalPeers));
    // The hash is worked out from the ID: "500000042" must have "stored-hash-42". The session peer
    // is skipped because the server gives it no hash in this book.
    for (const json& peer : personal["peers"]) {
        const std::string id = peer.value("id", "");
        if (id == kSessionPeer) continue;
        EXPECT_EQ(peer.value("hash", ""), "stored-hash-" + std::to_string(std::stoi(id) - 500000000)) << peer.dump();
    }
    // The server does send "shared-hash-1" for the session peer in this book, so its absence here
    // shows that it was dropped before caching.
    for (const json& peer : (*cachedBook(cached, kReadWriteGuid))["peers"])
        EXPECT_FALSE(peer.contains("hash")) << peer.dump();
    // The cache is sealed at rest: neither the token nor a hash is in the file's bytes.
    for (const char* secret : {kToken, "stored-hash-1"})
        EXPECT_EQ(testing::filesHolding(app->home.path(), secret), std::vector<std::string>{}) << secret;
}

// An earlier run of the installation pulled the books and left the core's cache; this start finds
// every answer of the server 5 s late.
class AddressBookRestart : public AddressBookFlow {
  protected:
    // The hook runs in this order: a first App process fills the cache from a prompt server, that
    // process ends, the server turns slow, and the clock is read. The harness then starts the App
    // under test on the same installation and home.
    AddressBookRestart()
        : AddressBookFlow([](AddressBookFlow& test, AppHarness& harness) {
              QProcessEnvironment withFixture;
              // The first run is started directly as a process, so it is handed the core's fixture
              // through its environment and signs in with the same stored account.
              withFixture.insert("QUILLMAR_CORE_FIXTURE", QString::fromStdString(test.fixture.path()));
              auto first =
                  std::make_unique<testing::AppProcess>(harness.installation, QStringList{}, "first-run", withFixture);
              const bool cached = eventually(
                  [&] {
                      const json cache = cacheOf(harness.home);
                      const json* personal = cachedBook(cache, kPersonalGuid);
                      return personal && personal->value("peers", json::array()).size() == size_t(kPersonalPeers);
                  },
                  20s);
              // A failure here does not stop the constructor; the test's opening HasFailure()
              // check stops it before it looks for cards that could not be there.
              EXPECT_TRUE(cached) << "the first run left no cache: " << first->standardError();
              // Ends the first run before the server changes, so the two runs never share the home
              // and the slow answers concern only the second.
              first.reset();
              server::Fault late;
              late.path = "*";
              late.delay_ms = kAnswerDelayMs;
              server::Fixture fixture = serverFixture();
              fixture.faults = {late};
              // The data is swapped in the running server, so the address already placed in the
              // App's options stays valid.
              test.account->replace_fixture(std::move(fixture));
              // Read before the App starts, which makes it a lower bound: a request sent 1 s after
              // this moment is answered no sooner than 6 s after it.
              test.appStart = std::chrono::steady_clock::now();
          }) {}

    static constexpr int kAnswerDelayMs = 5000;
};

TEST_F(AddressBookRestart, ShowsTheCachedPersonalPeersBeforeAnyAnswer) {
    ASSERT_FALSE(::testing::Test::HasFailure());
    // The earliest moment at which an answer can arrive; cards shown before it can only come from
    // the cache.
    const auto answered = appStart + std::chrono::milliseconds(kAnswerDelayMs);
    openTab(3);
    // The wait gets only what is left of the 5 s: if opening the tab took 1.2 s, the cards have
    // 3.8 s to appear.
    const bool shown =
        eventually([&] { return shownCards().size() == size_t(kPersonalPeers); },
                   std::chrono::duration_cast<std::chrono::milliseconds>(answered - std::chrono::steady_clock::now()));
    ASSERT_TRUE(shown) << shownCards().size() << " cards " << app->savePng(0, "not-cached");
    // Checks the clock again, since the wait itself may end right at its limit.
    EXPECT_LT(std::chrono::steady_clock::now(), answered) << "the cards came with the server's answers";
    EXPECT_TRUE(shownCards().contains(personalId(1)));
    EXPECT_FALSE(app->trace.callsOf("main_load_ab").empty());
    app->savePng(0, "cached");
}

TEST_F(AddressBookFlow, ARecentCardDoubleClickedInTheMainWindowOpensARemoteWindowForItsId) {
    openTab(0);
    QWidget* card = app->waitForWidget(0, QStringLiteral("peerCard:") + kRecentPeer);
    ASSERT_NE(card, nullptr) << app->objectNames(0).join(' ').toStdString();
    ASSERT_TRUE(eventually([&] { return card->isVisible(); }));
    QTest::mouseDClick(card, Qt::LeftButton, {}, card->rect().center());
    ASSERT_TRUE(app->waitForVisible(1)) << app->objectNames(0).join(' ').toStdString();
    // The window alone does not prove which peer it is for, so the core's trace must also show a
    // session added with this ID.
    ASSERT_TRUE(eventually([&] {
        for (const json& call : app->trace.callsOf("session_add_sync"))
            if (call["args"].value("id", "") == kRecentPeer) return true;
        return false;
    })) << json(app->trace.callsOf("session_add_sync")).dump(1);
    const QStringList started = app->startArguments(1);
    // Fatal, because the next line reads the third argument by its index.
    ASSERT_EQ(started.size(), 3);
    EXPECT_TRUE(started[2].contains(kRecentPeer)) << started[2].toStdString();
}

TEST_F(AddressBookFlow, ARememberedPasswordSendsItsHashToThePersonalBookOnly) {
    openPersonalBook();
    // The shared book holding the peer too is loaded and current.
    chooseBook("Team RW");
    ASSERT_TRUE(eventually([&] { return shownCards() == std::set<std::string>{kSessionPeer, "701"}; }));
    // Starts the session by ID through the App's own call, not from a card, while the shared book
    // stays the chosen one. An update sent to the current book instead of the personal one would
    // then show up below.
    const auto connected = app->call(0, 0, "connect", QJsonObject{{"id", kSessionPeer}});
    ASSERT_TRUE(connected.ok()) << connected.error.toStdString();
    QWidget* field = app->waitForWidget(1, "password");
    ASSERT_NE(field, nullptr) << app->objectNames(1).join(",").toStdString();
    auto* password = field->findChild<QLineEdit*>("fieldEdit");
    ASSERT_NE(password, nullptr);
    password->setFocus();
    QTest::keyClicks(password, kSessionPassword);
    auto* remember = app->waitForWidget<QCheckBox>(1, "check:Remember password");
    ASSERT_NE(remember, nullptr);
    // Must be set before OK is pressed, since the choice is taken along with the password.
    remember->setChecked(true);
    auto* ok = app->waitForWidget<QAbstractButton>(1, "dialogButton:OK");
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());

    const std::string path = std::string("/api/ab/peer/update/") + kPersonalGuid;
    ASSERT_TRUE(eventually([&] { return !requestsTo("PUT", path).empty(); }, 15s))
        << account->requests().dump(1).substr(0, 4000);
    const std::vector<server::Json> updates = requestsTo("PUT", path);
    // Exactly one update is expected: a second one, even with the same content, fails the test.
    ASSERT_EQ(updates.size(), 1u);
    // The whole body is compared, so a further member such as the alias or the plain password
    // would fail it. The expected hash is computed by this test, not taken from the core.
    EXPECT_EQ(json::parse(updates[0]["body"].get<std::string>(), nullptr, false),
              (json{{"id", kSessionPeer}, {"hash", passwordHash(kSessionPassword, kSessionPeer)}}));
    // The server's personal book now holds it.
    std::string stored;
    // The value is copied out of the callback, as the store's state is only looked at inside it.
    account->inspect([&](const server::StoreState& state) {
        for (const server::Json& peer : state.data.personal.peers)
            if (peer.value("id", "") == kSessionPeer) stored = peer.value("hash", "");
    });
    EXPECT_EQ(stored, passwordHash(kSessionPassword, kSessionPeer));
    // Gives a wrongly sent update time to arrive; without the pause, the checks for absence could
    // pass merely by being early.
    AppHarness::settle(300ms);
    for (const char* guid : {kReadOnlyGuid, kReadWriteGuid})
        EXPECT_TRUE(requestsTo("PUT", std::string("/api/ab/peer/update/") + guid).empty()) << guid;
    // The hash and the password are nowhere in clear.
    const std::string hash = passwordHash(kSessionPassword, kSessionPeer);
    EXPECT_FALSE(app->log.any_contains(hash));
    EXPECT_EQ(app->trace.text().find(hash), std::string::npos);
    EXPECT_EQ(testing::filesHolding(app->home.path(), hash), std::vector<std::string>{});
    EXPECT_EQ(testing::filesHolding(app->home.path(), kSessionPassword), std::vector<std::string>{});
}

}  // namespace
}  // namespace quillmar
