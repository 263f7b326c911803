// The peer record and its JSON forms, and the peer lists fed by the window's global events.

#include "ui/models/peer_model.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tests/ui/models/support/session_fixture.h"
#include "tests/ui/support/bridge_harness.h"
#include "ui/models/ffi.h"
#include "ui/models/native_model/platform_ffi.h"

namespace {

using namespace quillmar;
using model::Peer;
using model::Peers;
using model::UpdateEvent;
using nlohmann::json;
using nlohmann::ordered_json;
namespace harness = quillmar::testing;

// Checks how Peer records are read from and written to JSON, then how the Peers lists of a
// window's session object react to events. The list tests build an event with load or onlines,
// which pass it to dispatch and so to the window's handler registry; the matching lists then
// replace their records or switch online flags and notify. Notifications are compared with a count
// taken earlier in the same test. Key order matters in the written forms, so keys are collected
// from ordered JSON, which keeps the order of insertion.
std::vector<std::string> keysOf(const ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

// This JSON type sorts its keys, so the record can serve for comparing contents but not order. The
// relay flag is a text while same_server is a real boolean, and the two must not be mixed up.
const json kFullRecord = json::parse(R"({"id":"123","hash":"h","password":"pw","username":"ann","hostname":"box",
    "platform":"Linux","alias":"office","tags":["work","lab"],"forceAlwaysRelay":"true","rdpPort":"3389",
    "rdpUsername":"admin","loginName":"carol","device_group_name":"Lab","same_server":true})");

TEST(PeerRecord, TheFullFormWritesEveryMemberInItsOrderAndReadsBackTheSame) {
    const Peer peer = Peer::fromJson(kFullRecord);
    EXPECT_EQ(peer.id, "123");
    EXPECT_EQ(peer.tags, (QStringList{"work", "lab"}));
    EXPECT_TRUE(peer.forceAlwaysRelay);
    EXPECT_EQ(peer.same_server, std::optional<bool>(true));
    // The online state is no part of the JSON; a record that was just read starts offline.
    EXPECT_FALSE(peer.online);
    const ordered_json written = peer.toJson();
    EXPECT_EQ(keysOf(written), (std::vector<std::string>{"id", "hash", "password", "username", "hostname", "platform",
                                                         "alias", "tags", "forceAlwaysRelay", "rdpPort", "rdpUsername",
                                                         "loginName", "device_group_name", "same_server"}));
    // Converting to the sorted type drops the order, so this compares names and values alone; the
    // order was checked just above.
    EXPECT_EQ(json(written), kFullRecord);
    EXPECT_EQ(Peer::fromJson(written).toJson(), written);
}

TEST(PeerRecord, AnEmptyObjectReadsAsDefaultsAndWritesNullForTheMissingSameServerFlag) {
    const Peer peer = Peer::fromJson(json::object());
    // The flag has three states. A missing one stays apart from false and is written as null,
    // which reads back as missing.
    EXPECT_EQ(peer.same_server, std::nullopt);
    EXPECT_EQ(peer.toJson().dump(),
              R"({"id":"","hash":"","password":"","username":"","hostname":"","platform":"","alias":"","tags":[],)"
              R"("forceAlwaysRelay":"false","rdpPort":"","rdpUsername":"","loginName":"","device_group_name":"",)"
              R"("same_server":null})");
    // An explicit null counts as a missing member, even for the tags, and doesn't raise a type
    // error.
    EXPECT_EQ(Peer::fromJson(json::parse(R"({"id":null,"tags":null,"same_server":null})")).toJson(), peer.toJson());
}

// The member is pasted into the record as raw JSON, so quotes make the difference between the text
// "true", which sets the flag, and the boolean true, which doesn't.
struct RelayRow {
    std::string label;
    std::string member;  // the JSON of "forceAlwaysRelay", empty for none
    bool relay;
};

// GoogleTest finds this by argument lookup and prints the label in place of the raw bytes of the
// row.
void PrintTo(const RelayRow& row, std::ostream* os) { *os << row.label; }

class PeerRelayFlag : public ::testing::TestWithParam<RelayRow> {};

// Only the text "true" turns relaying on; whatever was read is written back as a text.
TEST_P(PeerRelayFlag, IsOnlyTheTextTrue) {
    // An empty member needs its own branch, because pasting nothing after the colon would leave
    // invalid JSON and the parser would throw.
    const json record =
        GetParam().member.empty() ? json::object() : json::parse(R"({"forceAlwaysRelay":)" + GetParam().member + "}");
    const Peer peer = Peer::fromJson(record);
    EXPECT_EQ(peer.forceAlwaysRelay, GetParam().relay);
    EXPECT_EQ(peer.toJson()["forceAlwaysRelay"], GetParam().relay ? "true" : "false");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Values, PeerRelayFlag, ::testing::Values(
    RelayRow{"TextTrue",    R"("true")", true},
    RelayRow{"JsonTrue",    "true",      false},
    RelayRow{"Capitalised", R"("True")", false},
    RelayRow{"TextOne",     R"("1")",    false},
    RelayRow{"TextFalse",   R"("false")", false},
    RelayRow{"Absent",      "",          false}),
    harness::ByLabel());
// clang-format on

TEST(PeerRecord, TheCustomFormHasSixKeysOrSevenWithTheHashLast) {
    const Peer peer = Peer::fromJson(kFullRecord);
    // The expected order is that of the full form with the other members left out; the password,
    // for one, is not written. The hash comes last when asked for, and not in second place as in
    // the full form.
    const std::vector<std::string> six{"id", "username", "hostname", "platform", "alias", "tags"};
    EXPECT_EQ(keysOf(peer.toCustomJson(false)), six);
    std::vector<std::string> seven = six;
    seven.push_back("hash");
    const ordered_json withHash = peer.toCustomJson(true);
    EXPECT_EQ(keysOf(withHash), seven);
    EXPECT_EQ(withHash["hash"], "h");
    EXPECT_EQ(withHash["tags"], json::parse(R"(["work","lab"])"));
}

TEST(PeerRecord, TheGroupCacheFormKeepsTheLoginNameAcrossARoundTrip) {
    const ordered_json cached = Peer::fromJson(kFullRecord).toGroupCacheJson();
    // The login name is written under the same key that fromJson reads, which is what makes the
    // round trip work. Members left out here, such as the alias and the tags, come back as
    // defaults.
    EXPECT_EQ(cached.dump(), R"({"id":"123","username":"ann","hostname":"box","platform":"Linux",)"
                             R"("loginName":"carol","device_group_name":"Lab"})");
    const Peer back = Peer::fromJson(cached);
    EXPECT_EQ(back.loginName, "carol");
    EXPECT_EQ(back.device_group_name, "Lab");
}

TEST(PeerRecord, ACopyHasNewTagsAndIsOffline) {
    Peer peer = Peer::fromJson(kFullRecord);
    // Set first, so that the copy being offline is a result of copying and not just the default.
    peer.online = true;
    Peer copy = Peer::copy(peer);
    EXPECT_FALSE(copy.online);
    // The JSON forms are equal although the online states differ, since that state is not written.
    EXPECT_EQ(copy.toJson(), peer.toJson());
    // Appending to the copy must leave the original with its two tags, or edits to a copy would
    // leak back.
    copy.tags.append("extra");
    EXPECT_EQ(peer.tags.size(), 2);
    // The alias is shown in preference to the ID; the ID takes over once the alias is empty.
    EXPECT_EQ(peer.getId(), "office");
    peer.alias.clear();
    EXPECT_EQ(peer.getId(), "123");
}

// The key is stored with its quotes, so that a search for "id" can't be satisfied by the same
// letters within another word of the message. The row for a bare array has no key to name and
// looks for the word object.
struct WrongTypeRow {
    std::string label;
    std::string record;
    std::string key;  // named in the error
};

void PrintTo(const WrongTypeRow& row, std::ostream* os) { *os << row.label; }

class PeerWrongType : public ::testing::TestWithParam<WrongTypeRow> {};

TEST_P(PeerWrongType, FailsNamingTheKey) {
    // A plain try block is used because the message has to be inspected. Another type of exception
    // would not be caught here and would fail the test.
    try {
        (void)Peer::fromJson(json::parse(GetParam().record));
        FAIL() << "read " << GetParam().record;
    } catch (const model::PeerRecordError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().key), std::string::npos) << e.what();
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Members, PeerWrongType, ::testing::Values(
    WrongTypeRow{"NumericId",        R"({"id":123})",                "\"id\""},
    WrongTypeRow{"ObjectAlias",      R"({"alias":{}})",              "\"alias\""},
    WrongTypeRow{"BooleanLoginName", R"({"loginName":true})",        "\"loginName\""},
    WrongTypeRow{"TextTags",         R"({"tags":"work"})",           "\"tags\""},
    WrongTypeRow{"NumberInTags",     R"({"tags":["work",1]})",       "\"tags\""},
    WrongTypeRow{"TextSameServer",   R"({"same_server":"true"})",    "\"same_server\""},
    WrongTypeRow{"NotAnObject",      "[]",                           "object"}),
    harness::ByLabel());
// clang-format on

TEST(UpdateEventText, NamesTheMember) {
    EXPECT_EQ(model::updateEventText(UpdateEvent::load), "UpdateEvent.load");
    EXPECT_EQ(model::updateEventText(UpdateEvent::online), "UpdateEvent.online");
}

// The lists of a window's global session object, fed through the window's handler registry.
class PeersTest : public harness::SessionTest {
  public:
    PeersTest() : SessionTest(harness::kRemoteWindowStart, true) {}

    // Dispatches a global event as the window's stream does.
    bool dispatch(QJsonObject event) {
        bool handled = false;
        // The coroutine lambda captures nothing and gets its inputs as parameters, since captures
        // would live in a temporary lambda object and not in the coroutine frame. The result is
        // written through a reference to a local variable, so the task has to finish before
        // dispatch returns.
        harness::runTask([](native_model::PlatformFFI& ffi, QJsonObject e, bool& out) -> QCoro::Task<void> {
            out = co_await ffi.tryHandle(e);
        }(native_model::PlatformFFI::of(*instance), std::move(event), handled));
        return handled;
    }
    // The records travel as JSON text, not as an array. Without ids the key is left out
    // altogether, which is a different event from one with an empty text. A failed assertion
    // leaves this helper only; the calling test goes on.
    void load(const QString& name, const QString& peers, std::optional<QString> ids = std::nullopt) {
        QJsonObject event{{"name", name}, {"peers", peers}};
        if (ids) event.insert("ids", *ids);
        ASSERT_TRUE(dispatch(event));
    }
    // Both arguments are ID lists separated by commas, sent in one event, so a list can switch
    // records on and off in the same step.
    void onlines(const QString& on, const QString& off) {
        ASSERT_TRUE(dispatch({{"name", "callback_query_onlines"}, {"onlines", on}, {"offlines", off}}));
    }
    // Writes a record as its ID followed by + for online or - for offline, in list order and with
    // duplicates kept. A record without an ID shows as the bare sign.
    static std::vector<std::string> idsOnline(const Peers& list) {
        std::vector<std::string> out;
        for (const Peer& peer : list.peers()) out.push_back(peer.id.toStdString() + (peer.online ? "+" : "-"));
        return out;
    }
    std::vector<std::string> peerLogs() const { return logs.lines("ui::models::peers"); }

    // The list belongs to the session object, so this must not be called once ffi has been reset.
    Peers& recent() { return *ffi->recentPeersModel; }
};

TEST_F(PeersTest, EachListIsFedByItsOwnLoadEvent) {
    struct Row {
        Peers* list;
        const char* listName;
        const char* event;
    };
    const Row rows[] = {{ffi->recentPeersModel.get(), "recent peer", "load_recent_peers"},
                        {ffi->favoritePeersModel.get(), "fav peer", "load_fav_peers"},
                        {ffi->lanPeersModel.get(), "discovered peer", "load_lan_peers"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.event);
        EXPECT_EQ(row.list->listName(), row.listName);
        EXPECT_EQ(row.list->loadEventName(), row.event);
        const int before = row.list->notifications();
        // The event name doubles as the alias of the first record, so a list fed by the wrong
        // event would show it in the checks after the loop.
        load(row.event,
             QString::fromStdString(R"([{"id":"1","alias":")" + std::string(row.event) + R"("},{"id":"2"}])"), "1,2");
        ASSERT_EQ(row.list->peers().size(), 2);
        EXPECT_EQ(row.list->peers()[0].alias, row.event);
        EXPECT_EQ(row.list->ids(), (QStringList{"1", "2"}));
        EXPECT_EQ(row.list->lastEvent(), UpdateEvent::load);
        EXPECT_EQ(row.list->notifications(), before + 1);
    }
    // Each event reached its own list only.
    EXPECT_EQ(recent().peers()[0].alias, "load_recent_peers");
    EXPECT_EQ(ffi->favoritePeersModel->peers()[0].alias, "load_fav_peers");
}

TEST_F(PeersTest, AReloadKeepsTheOnlineStateOfKeptIdsAndStartsNewOnesOffline) {
    load("load_recent_peers", R"([{"id":"a"},{"id":"b"}])");
    EXPECT_TRUE(recent().ids().isEmpty());
    // Both records go online first; the next load keeps b, which stays online, and brings in c,
    // which has no earlier state to take over.
    onlines("a,b", "");
    load("load_recent_peers", R"([{"id":"b"},{"id":"c"}])", "b");
    EXPECT_EQ(idsOnline(recent()), (std::vector<std::string>{"b+", "c-"}));
    EXPECT_EQ(recent().ids(), QStringList{"b"});
    // "a" left with the last load: coming back, it starts offline.
    load("load_recent_peers", R"([{"id":"a"},{"id":"b"}])");
    EXPECT_EQ(idsOnline(recent()), (std::vector<std::string>{"a-", "b+"}));
    // A load without ids clears the list of IDs instead of keeping b from the load before.
    EXPECT_TRUE(recent().ids().isEmpty());
}

TEST_F(PeersTest, OnlineAnswersNotifyOnceWhenSomeRecordChanged) {
    // The ID a appears twice on purpose: duplicates are kept on loading, and an answer has to
    // switch both records.
    load("load_recent_peers", R"([{"id":"a"},{"id":"b"},{"id":"a"},{"id":"c"}])");
    int notified = recent().notifications();
    // Both records of "a" switch; an unknown ID is ignored.
    onlines("a,zz", "");
    EXPECT_EQ(idsOnline(recent()), (std::vector<std::string>{"a+", "b-", "a+", "c-"}));
    EXPECT_EQ(recent().lastEvent(), UpdateEvent::online);
    // Two records changed but there is one notification. The counter is raised along with the
    // check, so it serves as the base for the next one.
    EXPECT_EQ(recent().notifications(), ++notified);
    // Nothing changes: nobody is told.
    onlines("a", "b,c");
    EXPECT_EQ(recent().notifications(), notified);
    // Here all four records change, two on and two off, and it still makes a single notification.
    onlines("b,c", "a");
    EXPECT_EQ(idsOnline(recent()), (std::vector<std::string>{"a-", "b+", "a-", "c+"}));
    EXPECT_EQ(recent().notifications(), ++notified);
    // Every list hears the answer.
    load("load_fav_peers", R"([{"id":"c"}])");
    onlines("", "c");
    EXPECT_EQ(idsOnline(*ffi->favoritePeersModel), std::vector<std::string>{"c-"});
    EXPECT_EQ(idsOnline(recent()), (std::vector<std::string>{"a-", "b+", "a-", "c-"}));
    EXPECT_TRUE(peerLogs().empty());
}

TEST_F(PeersTest, AnEmptyOnlineTextSwitchesNoRecordWithoutAnId) {
    load("load_recent_peers", R"([{"alias":"no id"}])");
    const int notified = recent().notifications();
    // Splitting an empty text at commas can yield one empty ID, which would equal the empty ID of
    // this record. It must stay offline and cause no notification.
    onlines("", "");
    EXPECT_EQ(idsOnline(recent()), std::vector<std::string>{"-"});
    EXPECT_EQ(recent().notifications(), notified);
}

struct DecodeRow {
    std::string label;
    std::string peers;
    bool logged;
};

void PrintTo(const DecodeRow& row, std::ostream* os) { *os << row.label; }

// The parameter comes in through the interface class because PeersTest already has the test base
// class; TestWithParam would bring in a second one.
class PeersDecode : public PeersTest, public ::testing::WithParamInterface<DecodeRow> {};

// A text that holds no array of objects empties the list; only an empty text does so silently.
TEST_P(PeersDecode, EmptiesTheList) {
    // The list starts with one record, so that being empty afterwards is an effect of the second
    // load.
    load("load_recent_peers", R"([{"id":"a"}])");
    const int notified = recent().notifications();
    load("load_recent_peers", QString::fromStdString(GetParam().peers), "a");
    EXPECT_TRUE(recent().peers().isEmpty());
    // The IDs are taken over and listeners are told even though the records couldn't be used. In
    // the row with mixed elements the valid object is dropped along with the bad one.
    EXPECT_EQ(recent().ids(), QStringList{"a"});
    EXPECT_EQ(recent().notifications(), notified + 1);
    const auto lines = peerLogs();
    if (GetParam().logged) {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("peers(): ")) << lines[0];
    } else {
        EXPECT_TRUE(lines.empty());
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, PeersDecode, ::testing::Values(
    DecodeRow{"Empty",         "",         false},
    DecodeRow{"EmptyArray",    "[]",       false},
    DecodeRow{"NumberElement", "[1]",      true},
    DecodeRow{"Object",        "{}",       true},
    DecodeRow{"NotJson",       "[{",       true},
    DecodeRow{"MixedElements", R"([{"id":"a"},"b"])", true}),
    harness::ByLabel());
// clang-format on

TEST_F(PeersTest, ARecordWithAWrongMemberTypeKeepsWhatTheListHad) {
    load("load_recent_peers", R"([{"id":"a"},{"id":"b"}])", "a,b");
    onlines("a", "");
    const int notified = recent().notifications();
    // This text is a proper array of objects, so it passes the first decoding step and fails
    // later, on the tags of d. The load is then abandoned as a whole: c is not added, the IDs and
    // online states stay, and nobody is notified.
    load("load_recent_peers", R"([{"id":"c"},{"id":"d","tags":"x"}])", "c");
    EXPECT_EQ(idsOnline(recent()), (std::vector<std::string>{"a+", "b-"}));
    EXPECT_EQ(recent().ids(), (QStringList{"a", "b"}));
    EXPECT_EQ(recent().notifications(), notified);
    const auto lines = peerLogs();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("peers(): ")) << lines[0];
    // The log line carries the key named by the record error, which tells which member was wrong.
    EXPECT_NE(lines[0].find("\"tags\""), std::string::npos) << lines[0];
}

TEST_F(PeersTest, AListWithAGetterTakesItsRecordsFromItAndIgnoresThePeersKey) {
    // The getter below holds this list and the counter by reference. They are declared before the
    // Peers object so that they are destroyed after it.
    QList<Peer> book{Peer{.id = "x"}, Peer{.id = "y"}};
    int calls = 0;
    Peers list(
        *instance,
        [&]() -> std::optional<QList<Peer>> {
            ++calls;
            // The first call comes from the constructor, the second from the first load event and
            // the third from the last one, which is where the getter has nothing to give.
            if (calls == 3) return std::nullopt;
            return book;
        },
        // A list of its own: the session object's address-book model holds the address book's names.
        "load_test_book_peers", "test book peer");
    // The records are there before any event, since the constructor already asks the getter.
    EXPECT_EQ(list.peers().size(), 2);
    onlines("x", "");
    // The online flag of x was set in the list and not in this book, so the getter returns x
    // offline again. The list carries the state over by ID, as it does for records from an event.
    book.append(Peer{.id = "z"});
    ASSERT_TRUE(dispatch({{"name", "load_test_book_peers"}, {"peers", R"([{"id":"ignored"}])"}}));
    EXPECT_EQ(idsOnline(list), (std::vector<std::string>{"x+", "y-", "z-"}));
    // A getter with nothing to give empties the list.
    ASSERT_TRUE(dispatch({{"name", "load_test_book_peers"}}));
    EXPECT_TRUE(list.peers().isEmpty());
    // Two load events and the construction make three; the online answer worked on the stored
    // records without asking the getter.
    EXPECT_EQ(calls, 3);
}

TEST_F(PeersTest, ALaterSessionObjectDoesNotTakeOverTheEventsOfTheFirstOnesLists) {
    // The second object is created on the same instance while the first is alive, so both have
    // lists for the same event names and only the earlier ones are fed.
    std::shared_ptr<model::FFI> second = model::FFI::create(*instance, makeShell());
    load("load_recent_peers", R"([{"id":"a"}])");
    EXPECT_EQ(recent().peers().size(), 1);
    EXPECT_TRUE(second->recentPeersModel->peers().isEmpty());
    // The registrations stay with the first object's lists after it is gone: nothing is fed then.
    const std::weak_ptr<model::FFI> first = ffi;
    ffi.reset();
    ASSERT_TRUE(first.expired());
    // The helper also asserts that the event was handled: the registration still answers for it
    // although the list behind it is gone.
    load("load_recent_peers", R"([{"id":"b"}])");
    EXPECT_TRUE(second->recentPeersModel->peers().isEmpty());
}

}  // namespace
