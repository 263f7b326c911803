// The address-book model and its books against the loopback account server, with the address-book
// cache in the recording core; and the dialogs' view of them.

#include "ui/models/ab_model.h"

#include <QJsonArray>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/labelled_rows.h"
#include "tests/ui/models/ab_model_fixture.h"
#include "ui/common/global_address_book.h"
#include "ui/models/ab/ab.h"
#include "ui/models/ab/legacy_ab.h"
#include "ui/models/native_model/platform_ffi.h"

namespace {

using namespace quillmar;
using namespace quillmar::testing::ab_test;

using ::quillmar::testing::PrintTo;

// clang-format off
struct ActionRow {
    std::string label;
    int status;
    const char* body;
    // Empty means that the change succeeded.
    QString failure;
};

class ActionReplies : public ::testing::TestWithParam<ActionRow> {};

// A change succeeds only on a 200 with an empty body. An "error" member gives the failure text
// whatever the status. Any other reply is quoted, with the status in front unless it is 200: 500
// with "oops" becomes "HTTP 500, oops", while "{}" with 200 is just "{}".
TEST_P(ActionReplies, DecodeToTheFailureText) {
    EXPECT_EQ(ab_model::_jsonDecodeActionResp(response(GetParam().status, GetParam().body)), GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(AbModel, ActionReplies, ::testing::Values(
    ActionRow{.label = "empty_200_is_success", .status = 200, .body = "", .failure = ""},
    ActionRow{.label = "error_with_200", .status = 200, .body = R"({"error":"x"})", .failure = "x"},
    ActionRow{.label = "error_with_409", .status = 409, .body = R"({"error":"x"})", .failure = "x"},
    ActionRow{.label = "500_oops", .status = 500, .body = "oops", .failure = "HTTP 500, oops"},
    ActionRow{.label = "403_empty", .status = 403, .body = "", .failure = "HTTP 403"},
    ActionRow{.label = "200_empty_object", .status = 200, .body = "{}", .failure = "{}"},
    ActionRow{.label = "200_null", .status = 200, .body = "null", .failure = "null"}),
    quillmar::testing::ByLabel{});

// One reply text for either the list decoder or the map decoder, with the failure it must give.
struct DecodeRow {
    std::string label;
    QString text;
    int status;
    // Picks the decoder. A reply of the other JSON kind fails just like text that is no JSON at
    // all.
    bool list;
    std::string failure;  // empty: the text decodes
};

class ReplyDecoders : public ::testing::TestWithParam<DecodeRow> {};

TEST_P(ReplyDecoders, FailWithTheDetailOfTheReply) {
    const DecodeRow& row = GetParam();
    const auto decode = [&] {
        return row.list ? ab_model::_jsonDecodeRespList(row.text, row.status)
                        : ab_model::_jsonDecodeRespMap(row.text, row.status);
    };
    if (row.failure.empty()) {
        // The texts in the table are compact JSON, so dumping the decoded value gives the same
        // text back.
        EXPECT_EQ(decode().dump(), row.text.toStdString());
        return;
    }
    try {
        decode();
        // Reached only when nothing was thrown; without it a decoder that accepts the reply would
        // pass.
        ADD_FAILURE() << "decoded";
    } catch (const model::AbReplyError& e) {
        EXPECT_EQ(std::string(e.what()), row.failure);
    }
}

INSTANTIATE_TEST_SUITE_P(AbModel, ReplyDecoders, ::testing::Values(
    DecodeRow{.label = "map_abc_502", .text = "abc", .status = 502, .list = false, .failure = "HTTP 502, abc"},
    DecodeRow{.label = "map_of_a_list_200", .text = "[1]", .status = 200, .list = false, .failure = "[1]"},
    DecodeRow{.label = "map_decodes", .text = R"({"guid":"g"})", .status = 200, .list = false, .failure = ""},
    DecodeRow{.label = "list_of_a_map_404", .text = "{}", .status = 404, .list = true, .failure = "HTTP 404, {}"},
    DecodeRow{.label = "list_decodes", .text = R"([{"name":"a"}])", .status = 200, .list = true, .failure = ""}),
    quillmar::testing::ByLabel{});
// clang-format on

TEST(AbModelDecoders, ALongReplyThatIsNotJsonFailsWithTheDecodingFailure) {
    // Two hundred times the letter x. A short reply such as "abc" is quoted in the failure, but
    // one this long must not be, so the message has to name the parse error instead.
    const QString text(200, u'x');
    try {
        ab_model::_jsonDecodeRespMap(text, 200);
        ADD_FAILURE() << "decoded";
    } catch (const model::AbReplyError& e) {
        const std::string failure = e.what();
        EXPECT_FALSE(failure.empty());
        EXPECT_EQ(failure.find("xxxx"), std::string::npos) << failure;
        EXPECT_NE(failure.find("parse"), std::string::npos) << failure;
    }
}

TEST_F(AbModelTest, TheListPullBuildsTheBooksAndPullsThePersonalOne) {
    pull();

    // The personal book comes first, under its fixed display name, and the shared ones follow in
    // the server's order.
    EXPECT_EQ(ab().addressBookNames(), (QStringList{kMine, "team", "readonly"}));
    EXPECT_EQ(ab().currentName(), kMine);
    EXPECT_FALSE(ab().legacyMode());
    EXPECT_EQ(ab().personalGuid, QStringLiteral("g-personal"));
    EXPECT_EQ(ids(ab().currentAbPeers()()), (QStringList{"p1", "p2"}));
    EXPECT_EQ(ab().currentAbTags()(), QStringList{"work"});
    EXPECT_EQ(ab().getCurrentAbTagColor("work"), 0xFF00FF00u);
    // "Untagged" is no tag of the book, yet it has a colour of its own.
    EXPECT_EQ(ab().getCurrentAbTagColor("Untagged"), 0xFF0071FFu);
    EXPECT_TRUE(ab().current()->initialized);
    // The book "readonly" has rule 1 and is left out; rules 2 and 3 allow writing.
    EXPECT_EQ(ab().addressBooksCanWrite(), (QStringList{kMine, "team"}));
    EXPECT_EQ(ab().idExistIn("s1"), QStringList());  // shared books are pulled when chosen

    const auto pages = requestsTo("/api/ab/peers");
    ASSERT_EQ(pages.size(), 1u);
    std::vector<std::string> keys;
    // The JSON type in use keeps its members in the order they came, so this also pins the order
    // of the query parameters.
    for (const auto& [key, value] : pages[0]["query"].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"current", "pageSize", "ab"}));
    EXPECT_EQ(pages[0]["query"]["ab"], "g-personal");
    EXPECT_EQ(requestsTo("/api/ab/personal").size(), 1u);
    EXPECT_EQ(requestsTo("/api/ab/shared/profiles").size(), 1u);
    EXPECT_EQ(requestsTo("/api/ab/tags/g-personal").size(), 1u);

    const Json cache = savedCache();
    ASSERT_TRUE(cache.is_object());
    // The cache names the sign-in it was written for; loadCache turns it down under another token.
    EXPECT_EQ(cache["access_token"], kToken);
    // Three books are listed, but only the personal one was pulled, and a book without pulled
    // contents is not cached.
    ASSERT_EQ(cache["ab_entries"].size(), 1u);
    EXPECT_EQ(cache["ab_entries"][0]["guid"], "g-personal");
    EXPECT_EQ(cache["ab_entries"][0]["peers"][0]["hash"], "h1");
    // The colours are stored as JSON text inside the JSON, hence the comparison with a dump and
    // not with an object.
    EXPECT_EQ(cache["ab_entries"][0]["tag_colors"], Json({{"work", 0xFF00FF00}}).dump());
}

TEST_F(AbModelTest, AForcelessPullAfterTheListPullAsksNothingAndCurrentPullsOnlyTheBook) {
    pull();
    // The total over all paths, so a request of whatever kind during the forceless pull would be
    // noticed.
    const size_t before = accountServer->requests().size();
    pull(std::nullopt);
    EXPECT_EQ(accountServer->requests().size(), before);

    pull(ForcePullAb::current);
    // Still the one request of the first pull: forcing the current book does not read the list
    // again. The second peers request below is the forced one.
    EXPECT_EQ(requestsTo("/api/ab/personal").size(), 1u);
    EXPECT_EQ(requestsTo("/api/ab/peers").size(), 2u);
}

TEST_F(AbModelTest, APersonalBookOf250PeersIsReadInThreePages) {
    server::Fixture fixture = baseFixture();
    fixture.personal.peers = Json::array();
    // 250 peers fit into exactly three pages only when a full page holds between 84 and 124 of
    // them.
    for (int i = 0; i < 250; ++i) fixture.personal.peers.push_back({{"id", "id" + std::to_string(i)}});
    serve(std::move(fixture));

    pull();

    EXPECT_EQ(ab().currentAbPeers()().size(), 250);
    const auto pages = requestsTo("/api/ab/peers");
    ASSERT_EQ(pages.size(), 3u);
    for (size_t i = 0; i < pages.size(); ++i) {
        // Pages are numbered from 1, and query values arrive as text.
        EXPECT_EQ(pages[i]["query"]["current"], std::to_string(i + 1));
        EXPECT_EQ(pages[i]["query"]["ab"], "g-personal");
    }
}

// A server that does not know the personal guid is an old one, so the model switches to the single
// legacy book and asks for neither shared profiles nor tags.
TEST_F(AbModelTest, A404OnThePersonalGuidLeavesExactlyTheLegacyBookCurrent) {
    server::Fixture fixture = baseFixture();
    fixture.mode = server::Fixture::Mode::Legacy;
    // Tag "b" has no colour on purpose. The colours are JSON text inside the document, which is
    // itself sent as text.
    const Json document{{"tags", Json::array({"a", "b"})},
                        {"peers", Json::array({{{"id", "l1"}, {"hash", "lh"}, {"tags", Json::array({"a"})}}})},
                        {"tag_colors", Json({{"a", 0xFF112233}}).dump()}};
    fixture.legacy_document = document.dump();
    serve(std::move(fixture));

    pull();

    EXPECT_EQ(ab().addressBookNames(), QStringList{kLegacy});
    EXPECT_EQ(ab().currentName(), kLegacy);
    EXPECT_TRUE(ab().legacyMode());
    EXPECT_TRUE(ab().current()->isPersonal());
    EXPECT_EQ(ids(ab().currentAbPeers()()), QStringList{"l1"});
    EXPECT_EQ(ab().getCurrentAbTagColor("a"), 0xFF112233u);
    // A tag without a colour gets one at pull time.
    EXPECT_TRUE(ab().current()->colorOf("b").has_value());
    // The prefix "/api/ab" also matches the longer paths. Taking away those under "/api/ab/"
    // leaves the requests for the legacy book itself, which is read once.
    ASSERT_EQ(requestsTo("/api/ab").size() - requestsTo("/api/ab/").size(), 1u);
    EXPECT_EQ(requestsTo("/api/ab/").size(), 1u);  // only the personal guid
}

// One way in which the request for the personal guid can fail without saying that the server is an
// old one.
struct TransientRow {
    std::string label;
    server::Fault fault;
};

// Only a 404 means legacy. Taking a busy or silent server for one would throw away the user's
// books, so these failures must leave the model as it was.
class TransientFailures : public AbModelTest, public ::testing::WithParamInterface<TransientRow> {};

TEST_P(TransientFailures, KeepTheBooksTheCurrentBookAndTheMode) {
    pull();
    ASSERT_EQ(ab().addressBookNames(), (QStringList{kMine, "team", "readonly"}));
    // The checks below expect no peers request at all although the first pull made one, so
    // requests are counted from this swap on.
    serveFaults({GetParam().fault});

    pull();

    EXPECT_EQ(ab().addressBookNames(), (QStringList{kMine, "team", "readonly"}));
    EXPECT_EQ(ab().currentName(), kMine);
    EXPECT_FALSE(ab().legacyMode());
    EXPECT_EQ(ab().personalGuid, QStringLiteral("g-personal"));
    EXPECT_TRUE(loggedPart("pull ab list error: ")) << GetParam().label;
    // The list pull ended at the personal guid: no book was pulled and nothing went legacy.
    EXPECT_TRUE(requestsTo("/api/ab/peers").empty());
    // Equal counts mean that each request went below "/api/ab/" and none to the legacy book's own
    // path.
    EXPECT_EQ(requestsTo("/api/ab").size(), requestsTo("/api/ab/").size());
}

INSTANTIATE_TEST_SUITE_P(AbModel, TransientFailures,
                         ::testing::Values(TransientRow{.label = "503",
                                                        .fault = answer("/api/ab/personal", 503, "busy")},
                                           TransientRow{.label = "no_response", .fault = dropped("/api/ab/personal")}),
                         quillmar::testing::ByLabel{});

TEST_F(AbModelTest, SharedProfilesWhoseTotalNeverEndsStopAfterTenThousandPagesLoggedOnce) {
    // Sends the requests through the recording core, where httpAnswer replies. That makes
    // thousands of pages quick and lets the reply be chosen by URL.
    script.proxied = true;
    script.httpAnswer = [](const std::string& url) {
        // Wraps a body in the envelope the core answers with: the body is JSON text inside the
        // outer JSON.
        const auto outcome = [](const Json& body) {
            return std::optional<std::string>(
                Json{{"status_code", 200}, {"headers", Json::object()}, {"body", body.dump()}}.dump());
        };
        if (url.find("/api/ab/personal") != std::string::npos) return outcome({{"guid", "g-personal"}});
        // Promises a billion profiles and delivers none, so the total can never be reached and
        // only the page limit ends the loop.
        if (url.find("/api/ab/shared/profiles") != std::string::npos)
            return outcome({{"total", 1'000'000'000}, {"data", Json::array()}});
        if (url.find("/api/ab/tags/") != std::string::npos) return outcome(Json::array());
        // What is left over are the peers of the personal book.
        return outcome({{"total", 1}, {"data", Json::array({{{"id", "p1"}}})}});
    };

    // Does not use pull(), whose ten seconds may be too short for ten thousand requests.
    quillmar::testing::runTask(ab().pullAb(ForcePullAb::listAndCurrent), 120'000);
    waitForPulls();

    int profilePages = 0;
    for (const auto& call : script.callsOf("main_http_request"))
        if (call.args[0].find("/api/ab/shared/profiles") != std::string::npos) ++profilePages;
    EXPECT_EQ(profilePages, 10'000);
    // Exactly one warning for the whole run, naming the path without its query, the limit and the
    // total the server claimed.
    EXPECT_EQ(logs.lines("http_service", vorn_common::log::Level::Warn),
              std::vector<std::string>{"the paged list /api/ab/shared/profiles stopped after 10000 pages; the server "
                                       "says 1000000000 items"});
    // The endless list costs only the shared books; the personal one is still built and pulled.
    EXPECT_EQ(ab().addressBookNames(), QStringList{kMine});
    EXPECT_EQ(ids(ab().currentAbPeers()()), QStringList{"p1"});
}

// The replies for the second page of peers and for the tags, with the state of the personal book
// that must result.
struct FetchRow {
    std::string label;
    int secondPageStatus;
    std::string secondPage;
    std::string tags;
    // Whether the book counts as initialized. A failure in either the peers or the tags leaves it
    // false, even though what did arrive is kept.
    bool inStep;
    QStringList peers;
    // Alias of peer "a", which the first page lists twice, as "first" and then as "second".
    QString firstAlias;
    QStringList tagNames;
    QString pullError;
};

class PerItemFetches : public AbModelTest, public ::testing::WithParamInterface<FetchRow> {};

TEST_P(PerItemFetches, KeepWhatArrivedAndReplaceDuplicatesInPlace) {
    const FetchRow& row = GetParam();
    script.proxied = true;
    // The row is captured by reference, which holds because the test parameter outlives the test
    // body.
    script.httpAnswer = [&row](const std::string& url) {
        const auto outcome = [](int status, const std::string& body) {
            return std::optional<std::string>(
                Json{{"status_code", status}, {"headers", Json::object()}, {"body", body}}.dump());
        };
        if (url.find("/api/ab/personal") != std::string::npos) return outcome(200, R"({"guid":"g-personal"})");
        if (url.find("/api/ab/shared/profiles") != std::string::npos) return outcome(200, R"({"total":0,"data":[]})");
        if (url.find("/api/ab/tags/") != std::string::npos) return outcome(200, row.tags);
        // The ampersand keeps the match to page 1. The page claims 150 items but has three, two of
        // them for "a", so the model has to ask for a second page.
        if (url.find("current=1&") != std::string::npos)
            return outcome(
                200, R"({"total":150,"data":[{"id":"a","alias":"first"},{"id":"b"},{"id":"a","alias":"second"}]})");
        // Any later page of peers gets the row's reply.
        return outcome(row.secondPageStatus, row.secondPage);
    };

    pull();

    const std::shared_ptr<model::BaseAb> mine = ab().bookOf(kMine);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->initialized, row.inStep);
    // The second "a" takes the place of the first and is not appended, so the order stays "a",
    // "b". With "c" on the second page the result is "a", "b", "c".
    EXPECT_EQ(ids(mine->peers()), row.peers);
    EXPECT_EQ(mine->findPeer("a")->alias, row.firstAlias);
    EXPECT_EQ(mine->tags(), row.tagNames);
    // Status and error text follow a fixed prefix. The failed second page gives "HTTP 500" without
    // quoting its body.
    EXPECT_EQ(mine->pullError(), row.pullError);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(AbModel, PerItemFetches, ::testing::Values(
    FetchRow{.label = "duplicates_replace_in_place", .secondPageStatus = 200, .secondPage = R"({"total":150,"data":[{"id":"c"}]})",
             .tags = R"([{"name":"t","color":1},{"name":"u","color":3},{"name":"t","color":2}])", .inStep = true,
             .peers = {"a", "b", "c"}, .firstAlias = "second", .tagNames = {"t", "u"}, .pullError = ""},
    FetchRow{.label = "a_failed_second_page_keeps_the_first", .secondPageStatus = 500, .secondPage = "oops",
             .tags = "[]", .inStep = false, .peers = {"a", "b"}, .firstAlias = "second", .tagNames = {},
             .pullError = "pull_ab_failed_tip: HTTP 500"},
    FetchRow{.label = "a_colour_that_is_no_integer_fails_the_tags", .secondPageStatus = 200,
             .secondPage = R"({"total":150,"data":[]})", .tags = R"([{"name":"t","color":"red"}])", .inStep = false,
             .peers = {"a", "b"}, .firstAlias = "second", .tagNames = {},
             .pullError = "pull_ab_failed_tip: address book tag: \"color\" is not an integer"}),
    quillmar::testing::ByLabel{});
// clang-format on

struct NoPullRow {
    // One condition under which a pull must not even start.
    std::string label;
    bool disableAb;
    QString user;
    QString networkError;
};

// Each row changes a single condition and leaves the other two as a normal pull needs them, so
// each is enough on its own to stop it.
class PullsThatDoNothing : public AbModelTest, public ::testing::WithParamInterface<NoPullRow> {};

TEST_P(PullsThatDoNothing, AskTheServerNothing) {
    script.disableAb = GetParam().disableAb;
    // Replaces the "carol" set by the fixture; an empty name means that nobody is signed in.
    user->userName.set(GetParam().user);
    user->networkError.set(GetParam().networkError);

    pull();

    EXPECT_TRUE(accountServer->requests().empty());
    EXPECT_TRUE(ab().books().isEmpty());
    // The list must not count as pulled, since nothing was read.
    EXPECT_FALSE(ab().profilesPulled);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(AbModel, PullsThatDoNothing, ::testing::Values(
    NoPullRow{.label = "address_book_disabled", .disableAb = true, .user = "carol", .networkError = ""},
    NoPullRow{.label = "nobody_signed_in", .disableAb = false, .user = "", .networkError = ""},
    NoPullRow{.label = "network_error", .disableAb = false, .user = "carol", .networkError = "offline"}),
    quillmar::testing::ByLabel{});
// clang-format on

TEST_F(AbModelTest, DeletingPeersSendsTheirIdsAndTheQuietPullShowsThemGone) {
    pull();
    int notified = 0;
    // Registered after the first pull, so the count covers the deletion and its quiet pull only.
    ab().addPeerUpdateListener("test", [&] { ++notified; });

    // Returns after the quiet pull has ended too, so the book below already shows the server's
    // state.
    EXPECT_TRUE(run(ab().deletePeers({"p1"})));

    const auto deletes = requestsTo("/api/ab/peer/g-personal");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0]["method"], "DELETE");
    // The body is a bare list of IDs, not an object.
    EXPECT_EQ(deletes[0]["body"], R"(["p1"])");
    EXPECT_EQ(ids(ab().currentAbPeers()()), QStringList{"p2"});
    EXPECT_EQ(ab().idExistIn("p2"), QStringList{kMine});
    // The listener hears of the whole change once, not separately for the deletion and for the
    // pull.
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(script.count("main_peer_exists"), 0);  // only the legacy book checks for re-added peers
}

TEST_F(AbModelTest, SharedBooksWithReservedNamesAreSkippedAndTheHashGoesToThePersonalGuidOnly) {
    server::Fixture fixture = baseFixture();
    // Books are found by name, so a shared book must not take a name the model uses itself. Three
    // of the four do; only "team" is left.
    fixture.shared = {sharedBook("g-other", "My address book", 2), sharedBook("g-legacy", "Legacy address book", 2),
                      sharedBook("g-ph", "placeholder", 2), sharedBook("g-team", "team", 2)};
    serve(std::move(fixture));

    pull();

    EXPECT_EQ(ab().addressBookNames(), (QStringList{kMine, "team"}));
    // Only the concrete class has the profile, and the guid in it proves that the server's own "My
    // address book" did not replace the personal one.
    const auto* mine = dynamic_cast<const model::Ab*>(ab().bookOf(kMine).get());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->profile().guid, "g-personal");
    EXPECT_TRUE(mine->isPersonal());
    EXPECT_FALSE(ab().bookOf("team")->isPersonal());
    EXPECT_TRUE(loggedPart("shared address book g-other skipped"));
    EXPECT_TRUE(loggedPart("shared address book g-legacy skipped"));
    EXPECT_TRUE(loggedPart("shared address book g-ph skipped"));

    EXPECT_TRUE(run(ab().changePersonalHashPassword("p1", "new-hash")));

    const auto updates = requestsTo("/api/ab/peer/update/");
    // One update in total. The shared book with the same name as the personal one would have been
    // g-other, and it gets nothing.
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]["path"], "/api/ab/peer/update/g-personal");
    EXPECT_EQ(updates[0]["method"], "PUT");
    EXPECT_EQ(updates[0]["body"], R"({"id":"p1","hash":"new-hash"})");
    EXPECT_EQ(ab().find("p1")->hash, "new-hash");  // the quiet pull after it
}

// A shared profile is matched by guid before its name is looked at. With the personal guid it adds
// no second book: the book keeps its fixed display name but takes over the listed profile.
TEST_F(AbModelTest, ASharedProfileOfThePersonalGuidReplacesThePersonalProfile) {
    server::Fixture fixture = baseFixture();
    fixture.shared = {sharedBook("g-personal", "mine, as listed", 3)};
    serve(std::move(fixture));

    pull();

    EXPECT_EQ(ab().addressBookNames(), QStringList{kMine});
    const auto* mine = dynamic_cast<const model::Ab*>(ab().bookOf(kMine).get());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->profile().name, "mine, as listed");
    EXPECT_TRUE(mine->isPersonal());
}

TEST_F(AbModelTest, AChosenSharedBookIsPulledByItsGuidAndCachedWithoutHashes) {
    pull();
    // Choosing a book pulls it if it has no contents yet, and run waits for that pull.
    run(ab().setCurrentName("team"));

    EXPECT_EQ(ab().currentName(), "team");
    EXPECT_EQ(ids(ab().currentAbPeers()()), QStringList{"s1"});
    EXPECT_EQ(requestsTo("/api/ab/peers").back()["query"]["ab"], "g-team");
    const Json cache = savedCache();
    ASSERT_EQ(cache["ab_entries"].size(), 2u);
    // The personal book comes first in the cache even when another one is current.
    EXPECT_EQ(cache["ab_entries"][0]["name"], "My address book");
    EXPECT_TRUE(cache["ab_entries"][0]["peers"][0].contains("hash"));
    EXPECT_EQ(cache["ab_entries"][1]["name"], "team");
    // The server did send a hash for this peer. A hash belongs to the personal book alone, so it
    // is dropped before the cache is written.
    EXPECT_FALSE(cache["ab_entries"][1]["peers"][0].contains("hash"));
}

TEST_F(AbModelTest, RenamingATagSendsOldAndNewAndTheNextPullListsTheNewName) {
    pull();
    // Selects the tag first, so the test can see that the selection follows the rename and does
    // not keep a name that is gone.
    ab().current()->selectedTags.update([](QStringList& tags) { tags = {"work"}; });

    EXPECT_TRUE(run(ab().renameTag("work", "job")));

    const auto renames = requestsTo("/api/ab/tag/rename/");
    ASSERT_EQ(renames.size(), 1u);
    EXPECT_EQ(renames[0]["path"], "/api/ab/tag/rename/g-personal");
    EXPECT_EQ(renames[0]["body"], R"({"old":"work","new":"job"})");
    // The name comes from the pull after the rename, so the server has accepted it.
    EXPECT_EQ(ab().currentAbTags()(), QStringList{"job"});
    EXPECT_EQ(ab().selectedTags()(), QStringList{"job"});
}

TEST_F(AbModelTest, RenamingToATagThatExistsIsARedToastAndSendsNothing) {
    pull();
    // A named list, because addTags takes its argument by reference and may change it.
    QStringList added{"home"};
    EXPECT_TRUE(run(ab().addTags(added)));
    // Drops the toasts of the preparation, so only those of the rename are compared.
    window.clear();

    EXPECT_FALSE(run(ab().renameTag("work", "home")));

    EXPECT_EQ(toasts(true), std::vector<std::string>{"Tag home already exists"});
    // The clash is found in the tags the model already holds, before a request is made.
    EXPECT_TRUE(requestsTo("/api/ab/tag/rename/").empty());
}

// The model does not check whether the peer exists: it sends the change and shows the server's own
// text when it is refused.
TEST_F(AbModelTest, AChangeTheServerRefusesIsARedToastWithItsText) {
    pull();

    EXPECT_FALSE(run(ab().changeAlias("x", "nobody")));

    EXPECT_EQ(toasts(true), std::vector<std::string>{"no peer nobody in My address book"});
}

// "Untagged" is a label for peers without tags and must never become a real tag. It is taken out
// of the caller's own list, so the caller sees what was added.
TEST_F(AbModelTest, AddTagsLeavesOutUntaggedAndChangesTheCallersList) {
    pull();
    QStringList tags{"Untagged", "home"};

    EXPECT_TRUE(run(ab().addTags(tags)));

    EXPECT_EQ(tags, QStringList{"home"});
    const auto adds = requestsTo("/api/ab/tag/add/");
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(Json::parse(adds[0]["body"].get<std::string>())["name"], "home");
    EXPECT_EQ(ab().currentAbTags()(), (QStringList{"work", "home"}));
}

// A kind of book and which of the two secrets it may receive.
struct AddRow {
    std::string label;
    QString book;
    std::string kept;     // the secret the book keeps
    std::string dropped;  // the secret it never receives
};

// The personal book stores a hash and a shared book a password; sending the other one would hand a
// secret to a book that has no use for it.
class AddingPeers : public AbModelTest, public ::testing::WithParamInterface<AddRow> {};

TEST_P(AddingPeers, SendOnlyTheSecretTheBookKeepsAndSkipAnIdItHolds) {
    pull();
    run(ab().setCurrentName(GetParam().book));
    // Has both secrets, so the request shows which one was left out.
    const QJsonObject fresh{{"id", "n1"}, {"hash", "nh"}, {"password", "np"}, {"alias", "new"}};
    // An ID the chosen book already holds: "p1" in the personal book, "s1" in the shared one.
    const QJsonObject held{{"id", GetParam().book == kMine ? "p1" : "s1"}, {"alias", "again"}};

    // No value means success. A peer that is already there is skipped and does not fail the whole
    // call.
    EXPECT_EQ(run(ab().addPeersTo(QList<QJsonObject>{held, fresh}, GetParam().book)), std::nullopt);

    const auto adds = requestsTo("/api/ab/peer/add/");
    // One request for two peers: the held one was never sent.
    ASSERT_EQ(adds.size(), 1u);
    const Json body = Json::parse(adds[0]["body"].get<std::string>());
    EXPECT_EQ(body["id"], "n1");
    EXPECT_TRUE(body.contains(GetParam().kept));
    EXPECT_FALSE(body.contains(GetParam().dropped));
    EXPECT_TRUE(ab().idContainByCurrent("n1"));
}

INSTANTIATE_TEST_SUITE_P(
    AbModel, AddingPeers,
    ::testing::Values(AddRow{.label = "personal", .book = kMine, .kept = "hash", .dropped = "password"},
                      AddRow{.label = "shared", .book = "team", .kept = "password", .dropped = "hash"}),
    quillmar::testing::ByLabel{});

TEST_F(AbModelTest, AddingAnIdTellsWhatIsWrongOrSendsNoEmptyPassword) {
    pull();

    // Unlike addPeersTo, which skips a held ID, adding a single ID reports it, since the user
    // typed it and waits for an answer.
    EXPECT_EQ(run(ab().addIdToCurrent("p1", "", "", {})),
              QStringLiteral("p1 already exists in address book My address book"));
    EXPECT_EQ(run(ab().addPeersTo(QList<QJsonObject>{}, "nowhere")), QStringLiteral("no such addressbook: nowhere"));
    // Both refusals came from the model itself, without asking the server.
    EXPECT_TRUE(requestsTo("/api/ab/peer/add/").empty());

    EXPECT_EQ(run(ab().addIdToCurrent("n2", "two", "", {"work"})), std::nullopt);
    const auto adds = requestsTo("/api/ab/peer/add/");
    ASSERT_EQ(adds.size(), 1u);
    // The empty password argument is left out of the body and not sent as an empty text.
    EXPECT_EQ(adds[0]["body"], R"({"id":"n2","alias":"two","tags":["work"]})");
}

TEST_F(AbModelTest, PasswordsGoOnlyToTheirKindOfBook) {
    pull();

    // A personal book takes hashes, so a password for it is turned down before a request is made.
    EXPECT_FALSE(run(ab().changeSharedPassword(kMine, "p1", "secret")));
    EXPECT_TRUE(requestsTo("/api/ab/peer/update/").empty());

    // "team" has not been chosen and its peers have not been pulled, yet the change goes through:
    // it needs only the book's guid.
    EXPECT_TRUE(run(ab().changeSharedPassword("team", "s1", "secret")));
    const auto updates = requestsTo("/api/ab/peer/update/");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]["path"], "/api/ab/peer/update/g-team");
    EXPECT_EQ(updates[0]["body"], R"({"id":"s1","password":"secret"})");
}

// No pull has run, so the model has no books at all. The hash has nowhere to go, but the cache is
// written once all the same.
TEST_F(AbModelTest, WithoutAPersonalOrLegacyBookAHashChangeAnswersFalseAndStillWritesTheCache) {
    EXPECT_FALSE(run(ab().changePersonalHashPassword("p1", "h")));
    EXPECT_EQ(script.count("main_save_ab"), 1);
    EXPECT_TRUE(requestsTo("/api/ab").empty());
}

TEST_F(AbModelTest, LoadingTheCacheRebuildsTheBooksAndClearsTheStoredOne) {
    pull();
    run(ab().setCurrentName("team"));
    // Copied now because loading the cache clears the stored text.
    const std::string written = script.abCache;
    ASSERT_FALSE(written.empty());
    script.localUiOptions["current-ab-name"] = "team";

    // A second session on the same instance plays the restarted window; it shares the core's cache
    // and options with the first but starts without books.
    std::shared_ptr<model::FFI> restarted = model::FFI::create(*instance, makeShell());
    model::AbModel& cached = *restarted->abModel;
    quillmar::testing::runTask(cached.loadCache());
    settle();

    // "readonly" is missing because it was never pulled and so never reached the cache.
    EXPECT_EQ(cached.addressBookNames(), (QStringList{kMine, "team"}));
    EXPECT_EQ(cached.currentName(), "team");
    EXPECT_TRUE(cached.bookOf(kMine)->isPersonal());
    EXPECT_EQ(cached.bookOf(kMine)->findPeer("p1")->hash, "h1");
    EXPECT_EQ(cached.addressBooksCanWrite(), QStringList{kMine});  // rule 1 until the list is pulled
    EXPECT_FALSE(cached.legacyMode());
    // The cache is used up by loading it: the stored text goes once the books have been rebuilt
    // from it.
    EXPECT_TRUE(script.abCache.empty());
    EXPECT_EQ(script.count("main_clear_ab"), 1);
}

// What was remembered at the last run, and which book and peers must show after the restart.
struct CachedCurrentRow {
    std::string label;
    // The book chosen before the restart ("current-ab-name"); empty: none was chosen.
    QString remembered;
    QString current;
    QStringList shown;
};

// Checks the way from the cache to the list on screen, not only the model's own books.
class CachedCurrent : public AbModelTest, public ::testing::WithParamInterface<CachedCurrentRow> {};

// Before any answer of the server, the restarted window's address-book tab lists the cached
// peers of the remembered book, or of the personal one when none was chosen.
TEST_P(CachedCurrent, TheCachedBookIsCurrentAndItsPeersReachTheTab) {
    pull();
    run(ab().setCurrentName("team"));
    ASSERT_FALSE(script.abCache.empty());
    script.localUiOptions["current-ab-name"] = GetParam().remembered.toStdString();
    // The restarted window's lists take the load events in place of the first one's.
    auto& platform = native_model::PlatformFFI::of(*instance);
    for (const char* event : {"load_address_book_peers", "callback_query_onlines"})
        platform.unregisterEventHandler(QString::fromLatin1(event), QStringLiteral("address book peer"));

    std::shared_ptr<model::FFI> restarted = model::FFI::create(*instance, makeShell());
    model::AbModel& cached = *restarted->abModel;
    quillmar::testing::runTask(cached.loadCache());
    settle();

    EXPECT_EQ(cached.currentName(), GetParam().current);
    // Reads the peers from the tab's list model, which is filled through an event, so it shows
    // that the event arrived too.
    EXPECT_EQ(ids(cached.peersModel().peers()), GetParam().shown);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(AbModel, CachedCurrent, ::testing::Values(
    CachedCurrentRow{.label = "remembered", .remembered = "team", .current = "team", .shown = {"s1"}},
    CachedCurrentRow{.label = "none_chosen", .remembered = "", .current = kMine, .shown = {"p1", "p2"}}),
    quillmar::testing::ByLabel{});
// clang-format on

struct BadCacheRow {
    // The label also says what is wrong with the cache.
    std::string label;
    std::string cache;
    std::string logPart;
};

// A cache is taken whole or not at all. The last row is valid up to the peer's ID, and even then
// no part of it may reach the model.
class BadCaches : public AbModelTest, public ::testing::WithParamInterface<BadCacheRow> {};

TEST_P(BadCaches, AreLoggedAndTheModelKeepsWhatItHad) {
    pull();
    // Taken after the pull, so the comparison below covers only the load.
    const int clears = script.count("main_clear_ab");
    script.abCache = GetParam().cache;
    // The first pull may have logged something too; the expected text must come from the load.
    logs.clear();

    quillmar::testing::runTask(ab().loadCache());
    settle();

    EXPECT_EQ(ab().addressBookNames(), (QStringList{kMine, "team", "readonly"}));
    EXPECT_EQ(ab().currentName(), kMine);
    EXPECT_EQ(ids(ab().currentAbPeers()()), (QStringList{"p1", "p2"}));
    // A cache that was turned down is not cleared either; only a successful load does that.
    EXPECT_EQ(script.count("main_clear_ab"), clears);
    EXPECT_TRUE(loggedPart(GetParam().logPart));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(AbModel, BadCaches, ::testing::Values(
    BadCacheRow{.label = "not_json", .cache = "{not json", .logPart = "load ab cache: "},
    BadCacheRow{.label = "not_an_object", .cache = "[1]", .logPart = "load ab cache: the cache is not an object"},
    BadCacheRow{.label = "another_token", .cache = R"({"access_token":"tok-bob","ab_entries":[{"guid":"g","name":"x"}]})",
                .logPart = "load ab cache: written for another sign-in"},
    BadCacheRow{.label = "peer_of_a_wrong_type",
                .cache = R"({"access_token":"tok-carol","ab_entries":[{"guid":"g","name":"x","peers":[{"id":7}]}]})",
                .logPart = "load ab cache: peer member \"id\""}),
    quillmar::testing::ByLabel{});
// clang-format on

TEST_F(AbModelTest, APullThatMeetsA401SignsTheUserOut) {
    pull();
    // The books were pulled before, so the refusal meets a working session whose token has run out
    // in the meantime.
    serveFaults({answer("/api/ab/peers", 401, R"({"error":"expired"})")});

    pull(ForcePullAb::current);

    // Exactly one sign-out, even though a pull makes several requests.
    EXPECT_EQ(user->resets, std::vector<bool>{true});
    // The text of the server's error is shown, not the bare status.
    EXPECT_EQ(ab().currentAbPullError(), "pull_ab_failed_tip: expired");
}

TEST_F(AbModelTest, APullSuspendedAcrossAResetEndsOnALiveBook) {
    pull();
    // A fault without a status changes nothing in the answer and only delays it by 300 ms.
    serveFaults({{.method = std::nullopt,
                  .path = "/api/ab/peers",
                  .status = std::nullopt,
                  .body = {},
                  .delay_ms = 300,
                  .times = std::nullopt}});
    const std::weak_ptr<model::BaseAb> book = ab().current();
    // Started but not awaited: it is suspended on the delayed answer while the reset below runs.
    auto pulled = quillmar::testing::start(ab().pullAb(ForcePullAb::current));

    quillmar::testing::runTask(ab().reset());
    EXPECT_TRUE(ab().books().isEmpty());
    ASSERT_FALSE(book.expired());  // the pull holds it

    ASSERT_TRUE(quillmar::testing::waitUntil([&] { return pulled->done; }, 10000));
    settle();
    // With the pull ended its hold is gone, so the book is released and nothing leaks.
    EXPECT_TRUE(book.expired());
    // The late answer must not bring back books that the reset removed.
    EXPECT_TRUE(ab().books().isEmpty());
}

TEST_F(AbModelTest, TheDialogsSeeTheBooksOfTheGlobalSessionAndNothingOnceItIsGone) {
    common::GlobalAddressBook access(*instance);
    // The dialogs reach the books through this link alone, so clearing it later is the same as the
    // session going away.
    access.ffi = ffi;
    pull();

    EXPECT_EQ(access.bookCount(), 3);
    EXPECT_EQ(access.currentName(), kMine);
    EXPECT_TRUE(access.currentIsPersonal());
    EXPECT_EQ(access.currentTags(), QStringList{"work"});
    EXPECT_EQ(access.addressBooksCanWrite(), (QStringList{kMine, "team"}));
    const QJsonObject peer{{"id", "n1"}, {"alias", "new"}, {"tags", QJsonArray{"work"}}};
    EXPECT_EQ(run(access.addPeersTo({peer}, "team")), std::nullopt);
    const auto adds = requestsTo("/api/ab/peer/add/g-team");
    ASSERT_EQ(adds.size(), 1u);
    // The peer has neither hash nor password, and no empty ones are added to the body.
    EXPECT_EQ(adds[0]["body"], R"({"id":"n1","alias":"new","tags":["work"]})");
    EXPECT_TRUE(run(access.changeSharedPassword("team", "n1", "pw")));

    access.ffi.reset();
    EXPECT_EQ(access.bookCount(), 0);
    EXPECT_FALSE(access.currentIsPersonal());
    // Without a session the call still answers, with a text and not with success, so a dialog can
    // show it.
    EXPECT_NE(run(access.addPeersTo({peer}, "team")), std::nullopt);
    EXPECT_FALSE(run(access.changeSharedPassword("team", "n1", "pw")));
    // Still the one request from before: nothing was sent without a session.
    EXPECT_EQ(requestsTo("/api/ab/peer/add/").size(), 1u);
}

TEST_F(AbModelTest, APeerMapThatIsNoPeerRecordIsRefusedBeforeAnythingIsSent) {
    pull();
    // "tags" is a text where a peer record needs a list.
    const QJsonObject peer{{"id", "n1"}, {"tags", "not a list"}};

    const std::optional<QString> refusal = run(ab().addPeersTo(QList<QJsonObject>{peer}, kMine));

    ASSERT_TRUE(refusal.has_value());
    // The refusal names the member at fault.
    EXPECT_TRUE(refusal->contains("tags")) << refusal->toStdString();
    EXPECT_TRUE(requestsTo("/api/ab/peer/add/").empty());
}

// A reply of the legacy server to the second pull, and what the book must hold afterwards.
struct LegacyPullRow {
    std::string label;
    std::string body;
    // Whether the book still counts as initialized. Among the rows only {"data":"null"} keeps it
    // true; an empty or unusable reply does not.
    bool inStep;
    QStringList peers;
    QString pullError;
};

// The text NULL empties the book, while {"data":"null"} leaves it alone. Other replies without
// usable data keep the old peer. Data that breaks off at a bad entry keeps the peers before it: of
// [{"id":"l2"},3] the book holds "l2" and reports an error.
class LegacyPulls : public AbModelTest, public ::testing::WithParamInterface<LegacyPullRow> {};

TEST_P(LegacyPulls, AnswerAsTheReplySays) {
    server::Fixture fixture = baseFixture();
    fixture.mode = server::Fixture::Mode::Legacy;
    fixture.legacy_document = Json{{"tags", Json::array()}, {"peers", Json::array({{{"id", "l1"}}})}}.dump();
    serve(std::move(fixture));
    // The first pull has to succeed, so that "l1" is there to be kept or lost.
    pull();
    ASSERT_EQ(ids(ab().currentAbPeers()()), QStringList{"l1"});
    server::Fixture faulty = baseFixture();
    faulty.mode = server::Fixture::Mode::Legacy;
    faulty.faults = {answer("/api/ab", 200, GetParam().body)};
    serve(std::move(faulty));

    // Only the current book: a pull of the list would ask for the personal guid again, which is
    // not what is tested here.
    pull(ForcePullAb::current);

    EXPECT_EQ(ab().current()->initialized, GetParam().inStep);
    EXPECT_EQ(ids(ab().currentAbPeers()()), GetParam().peers);
    EXPECT_EQ(ab().currentAbPullError(), GetParam().pullError);
    // The log and the error text go together: an empty body or one without data is neither logged
    // nor shown.
    EXPECT_EQ(loggedPart("pull legacy ab: "), !GetParam().pullError.isEmpty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(AbModel, LegacyPulls, ::testing::Values(
    LegacyPullRow{.label = "NULL_empties_the_book", .body = "NULL", .inStep = false, .peers = {}, .pullError = ""},
    LegacyPullRow{.label = "data_null_changes_nothing", .body = R"({"data":"null"})", .inStep = true, .peers = {"l1"},
                  .pullError = ""},
    LegacyPullRow{.label = "empty_body", .body = "", .inStep = false, .peers = {"l1"}, .pullError = ""},
    LegacyPullRow{.label = "no_data", .body = "{}", .inStep = false, .peers = {"l1"}, .pullError = ""},
    LegacyPullRow{.label = "not_json", .body = "<html>", .inStep = false, .peers = {"l1"},
                  .pullError = "pull_ab_failed_tip: <html>"},
    LegacyPullRow{.label = "error", .body = R"({"error":"x"})", .inStep = false, .peers = {"l1"},
                  .pullError = "pull_ab_failed_tip: x"},
    LegacyPullRow{.label = "peer_not_an_object", .body = R"({"data":"{\"peers\":[{\"id\":\"l2\"},3]}"})", .inStep = false,
                  .peers = {"l2"}, .pullError = "pull_ab_failed_tip: a peer of the address book is not an object"}),
    quillmar::testing::ByLabel{});
// clang-format on

TEST_F(AbModelTest, PeersAddedToTheLegacyBookLoseTheirPasswordAndMergeIntoThoseItHolds) {
    server::Fixture fixture = baseFixture();
    fixture.mode = server::Fixture::Mode::Legacy;
    fixture.legacy_document =
        Json{{"tags", Json::array()}, {"peers", Json::array({{{"id", "l1"}, {"alias", "kept"}, {"hash", "old"}}})}}
            .dump();
    serve(std::move(fixture));
    pull();
    // Tries to change an alias that is set and a hash that is set, and to fill in a user name that
    // is missing.
    const QJsonObject again{{"id", "l1"}, {"alias", "other"}, {"hash", "new"}, {"username", "u"}};
    const QJsonObject fresh{{"id", "l2"}, {"password", "secret"}, {"alias", "two"}};

    EXPECT_EQ(run(ab().addPeersTo(QList<QJsonObject>{again, fresh}, kLegacy)), std::nullopt);

    std::vector<Json> posts;
    // The prefix also matches the longer paths, so only posts to the book's own path are kept.
    for (const Json& request : requestsTo("/api/ab"))
        if (request["method"] == "POST" && request["path"] == "/api/ab") posts.push_back(request);
    ASSERT_EQ(posts.size(), 1u);
    // Looks through the whole body as text, so the password would be found wherever it was nested.
    EXPECT_EQ(posts[0]["body"].get<std::string>().find("secret"), std::string::npos);
    // Parsed twice, because the book is JSON text in the "data" member of the outer object.
    const Json document = Json::parse(Json::parse(posts[0]["body"].get<std::string>())["data"].get<std::string>());
    ASSERT_EQ(document["peers"].size(), 2u);
    // Merging treats the members differently: an alias that is set stays, the hash takes the new
    // value and the empty user name is filled in.
    EXPECT_EQ(document["peers"][0]["alias"], "kept");
    EXPECT_EQ(document["peers"][0]["hash"], "new");
    EXPECT_EQ(document["peers"][0]["username"], "u");
    EXPECT_EQ(document["peers"][1]["id"], "l2");
}

TEST_F(AbModelTest, LegacyChangesPushTheWholeBookAsATextInsideTheData) {
    server::Fixture fixture = baseFixture();
    fixture.mode = server::Fixture::Mode::Legacy;
    fixture.legacy_document =
        Json{{"tags", Json::array({"a"})},
             {"peers", Json::array({{{"id", "l1"}, {"hash", "lh"}, {"tags", Json::array({"a"})}}})}}
            .dump();
    serve(std::move(fixture));
    pull();
    // The toasts compared below must come from the rename alone.
    window.clear();

    EXPECT_TRUE(run(ab().renameTag("a", "b")));

    std::vector<Json> posts;
    for (const Json& request : requestsTo("/api/ab"))
        if (request["method"] == "POST" && request["path"] == "/api/ab") posts.push_back(request);
    // The old server has no request for a single tag, so the rename becomes one push of the whole
    // book.
    ASSERT_EQ(posts.size(), 1u);
    const Json outer = Json::parse(posts[0]["body"].get<std::string>());
    ASSERT_TRUE(outer["data"].is_string());
    const Json document = Json::parse(outer["data"].get<std::string>());
    EXPECT_EQ(document["tags"], Json::array({"b"}));
    // The peer is written with its empty members too, and its tag list follows the rename from "a"
    // to "b".
    EXPECT_EQ(document["peers"][0], (Json{{"id", "l1"},
                                          {"username", ""},
                                          {"hostname", ""},
                                          {"platform", ""},
                                          {"alias", ""},
                                          {"tags", Json::array({"b"})},
                                          {"hash", "lh"}}));
    // A third layer of text: the colours are JSON text inside the document. The tag had no colour
    // on the server, yet the new name has one.
    ASSERT_TRUE(document["tag_colors"].is_string());
    EXPECT_TRUE(Json::parse(document["tag_colors"].get<std::string>()).contains("b"));
    // A change of the legacy book says that it succeeded.
    EXPECT_EQ(toasts(false), std::vector<std::string>{"Successful"});
    // The quiet pull after a change skips the legacy book: one GET, of the list pull.
    int gets = 0;
    for (const Json& request : requestsTo("/api/ab"))
        if (request["method"] == "GET") ++gets;
    EXPECT_EQ(gets, 1);
}

}  // namespace
