// The account server through a real socket: the HTTP/1.1 transport, faults, gzip, the test control
// and the request log.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <regex>

#include "tests/support/account_server/account_server.h"
#include "tests/support/account_server/gzip.h"
#include "tests/support/account_server/http_test_client.h"
#include "tests/support/account_server/sample_fixture.h"

namespace quillmar::testing::account_server {
namespace {

using Send = HttpTestClient::Send;

// Headers that sign a request in as the fixture user ann. The ResetAndFixtureReplaceTheStore test
// shows the token is good just as long as the loaded fixture lists it: after another fixture is
// posted, the same headers get 401.
const std::vector<std::pair<std::string, std::string>> kAnn = {{"Authorization", "Bearer ann-fixture-token"},
                                                               {"Content-Type", "application/json"}};
// The guid in ab= is the one that POST /api/ab/personal returns for ann, so this target lists the
// same peers that personal_peers() reads straight from the store.
const std::string kPersonalPeers = "/api/ab/peers?current=1&pageSize=100&ab=g-personal";

// Returns null after recording a test failure when the server can't start. EXPECT is used because
// the ASSERT macros need a function that returns void, and this one has to hand back the server.
std::unique_ptr<AccountServer> start_server(Fixture fixture = sample_fixture(), ServerOptions options = {}) {
    auto server = AccountServer::start(std::move(fixture), std::move(options));
    EXPECT_TRUE(server.ok()) << (server.ok() ? "" : server.error().text);
    return server.ok() ? std::move(*server) : nullptr;
}

Fixture with_faults(std::string_view faults) {
    Fixture fixture = sample_fixture();
    fixture.faults = sample_fixture(R"({"faults":)" + std::string(faults) + "}").faults;
    return fixture;
}

// Copies the peers out inside the inspect callback, so the result is a snapshot that later
// requests don't alter. Tests take one before a request and compare it with another taken
// afterwards, which checks the store without going through HTTP.
Json personal_peers(const AccountServer& server) {
    Json peers;
    server.inspect([&](const StoreState& state) { peers = state.data.personal.peers; });
    return peers;
}

TEST(AccountServerHttp, AnswersTwoRequestsOnOneConnection) {
    auto server = start_server();
    HttpTestClient client(server->port());
    auto first = client.send({.method = "POST", .target = "/api/ab/personal", .headers = kAnn});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_TRUE(first->keep_alive);
    auto second = client.send({.method = "POST", .target = kPersonalPeers, .headers = kAnn});
    ASSERT_TRUE(second) << "the server closed a keep-alive connection";
    // The sample fixture starts with two personal peers, and the counts in the later tests build
    // on that number.
    EXPECT_EQ(Json::parse(second->body)["total"], 2);
    EXPECT_FALSE(client.closed_by_server());
}

TEST(AccountServerHttp, ClosesAfterARequestThatAsksForIt) {
    auto server = start_server();
    HttpTestClient client(server->port());
    // HTTP/1.1 keeps a connection open unless one side says otherwise, so this header is what
    // makes the server close. The test checks both the announcement in the reply and the actual
    // close of the socket.
    auto reply = client.send({.target = "/api/login-options", .headers = {{"Connection", "close"}}});
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->keep_alive);
    EXPECT_TRUE(client.closed_by_server());
}

TEST(AccountServerHttp, ReadsAChunkedBodyWhole) {
    auto server = start_server();
    HttpTestClient client(server->port());
    const std::string body = R"({"id":"555","alias":"sent in seven-byte chunks","tags":["work"]})";
    auto reply = client.send(
        {.method = "POST", .target = "/api/ab/peer/add/g-personal", .body = body, .headers = kAnn, .chunked = true});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, "");
    EXPECT_EQ(personal_peers(*server).back()["alias"], "sent in seven-byte chunks");
    // The log of requests holds the decoded body as plain text, equal to what was sent before it
    // was cut into chunks, with no chunk sizes mixed in.
    EXPECT_EQ(server->requests().back()["body"], body);
    // A second request on the same connection shows that the chunked body was consumed up to its
    // end. Bytes left unread would be taken for the start of this request. The total is the two
    // fixture peers plus the one just added.
    auto next = client.send({.method = "POST", .target = kPersonalPeers, .headers = kAnn});
    ASSERT_TRUE(next);
    EXPECT_EQ(Json::parse(next->body)["total"], 3);
}

// Builds a valid peer whose JSON text is exactly size bytes by padding the alias with 'a'. The
// fixed parts take 21 and 2 bytes, so size 30 gives an alias of 7 letters. size must be at least
// 23, because the subtraction is unsigned and would wrap below that.
std::string peer_of_size(size_t size) {
    const std::string head = R"({"id":"big","alias":")";
    const std::string tail = R"("})";
    return head + std::string(size - head.size() - tail.size(), 'a') + tail;
}

// Covers the two ways a body can be too long: a length announced in the head, and chunks that add
// up past the limit. Each refusal ends its connection, so each case opens a client of its own.
TEST(AccountServerHttp, RefusesABodyOver16MiBAndClosesTheConnection) {
    auto server = start_server();
    const Json before = personal_peers(*server);
    {
        HttpTestClient client(server->port());
        // The announced length is one byte over the limit, and the 413 has to come from the head
        // alone, without waiting for a body.
        auto reply = client.send_head_only("/api/ab/peer/add/g-personal", AccountServer::kBodyLimit + 1);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 413);
        EXPECT_TRUE(Json::parse(reply->body).contains("error"));
        EXPECT_TRUE(client.closed_by_server());
    }
    {
        HttpTestClient client(server->port());
        // A chunked request announces no total, so the server has to count while it reads. With 1
        // MiB chunks, 16 MiB plus one byte makes sixteen full chunks and a last one of a single
        // byte, which is the one that crosses the limit.
        auto reply = client.send({.method = "POST",
                                  .target = "/api/ab/peer/add/g-personal",
                                  .body = peer_of_size(AccountServer::kBodyLimit + 1),
                                  .headers = kAnn,
                                  .chunked = true,
                                  .chunk = 1 << 20});
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 413);
        EXPECT_TRUE(client.closed_by_server());
    }
    // This comparison must come before the request at the limit, which does add a peer.
    EXPECT_EQ(personal_peers(*server), before);
    HttpTestClient client(server->port());
    // Together with the cases above this pins the boundary: kBodyLimit bytes are accepted and
    // kBodyLimit + 1 are refused.
    auto at_limit = client.send({.method = "POST",
                                 .target = "/api/ab/peer/add/g-personal",
                                 .body = peer_of_size(AccountServer::kBodyLimit),
                                 .headers = kAnn});
    ASSERT_TRUE(at_limit);
    EXPECT_EQ(at_limit->status, 200) << "a body of exactly 16 MiB is taken";
}

// One fault and one request, with whether the first should catch the second. fault is a single
// JSON object, and the test adds the array brackets. name also becomes the test's name, so it has
// to keep to letters, digits and underscores and be unique among the rows.
struct FaultMatchRow {
    std::string name;
    std::string fault;
    std::string method;
    std::string target;
    bool faulted;
};

// GoogleTest finds this overload through the namespace of the row type, so it must stay beside the
// struct. Without it a failing row would be printed as raw bytes.
void PrintTo(const FaultMatchRow& row, std::ostream* out) { *out << row.name; }

class AccountServerFaultMatch : public ::testing::TestWithParam<FaultMatchRow> {};

TEST_P(AccountServerFaultMatch, AppliesToTheRequestsItNames) {
    const auto& row = GetParam();
    auto server = start_server(with_faults("[" + row.fault + "]"));
    HttpTestClient client(server->port());
    auto reply = client.send({.method = row.method, .target = row.target, .body = "{}", .headers = kAnn});
    ASSERT_TRUE(reply);
    // Status and body must both be the planned ones to count as faulted. A row with faulted =
    // false therefore accepts whatever else the server answers, be it a success or an error, and
    // checks just that the fault stayed out of it.
    EXPECT_EQ(reply->status == 599 && reply->body == "planned", row.faulted) << reply->status << " " << reply->body;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, AccountServerFaultMatch, ::testing::Values(
    FaultMatchRow{.name = "exact", .fault = R"({"path":"/api/ab/personal","status":599,"body":"planned"})",
                  .method = "POST", .target = "/api/ab/personal", .faulted = true},
    FaultMatchRow{.name = "exact_ignores_the_query", .fault = R"({"path":"/api/ab/peers","status":599,"body":"planned"})",
                  .method = "POST", .target = "/api/ab/peers?current=1&pageSize=100&ab=g-personal", .faulted = true},
    FaultMatchRow{.name = "exact_is_not_a_prefix", .fault = R"({"path":"/api/ab","status":599,"body":"planned"})",
                  .method = "POST", .target = "/api/ab/personal", .faulted = false},
    FaultMatchRow{.name = "prefix_reaches_deeper", .fault = R"({"path":"/api/ab/*","status":599,"body":"planned"})",
                  .method = "PUT", .target = "/api/ab/peer/update/g-personal", .faulted = true},
    FaultMatchRow{.name = "prefix_is_not_a_sibling", .fault = R"({"path":"/api/ab/*","status":599,"body":"planned"})",
                  .method = "POST", .target = "/api/currentUser", .faulted = false},
    FaultMatchRow{.name = "method_given", .fault = R"({"method":"GET","path":"/api/*","status":599,"body":"planned"})",
                  .method = "GET", .target = "/api/login-options", .faulted = true},
    FaultMatchRow{.name = "method_in_lower_case", .fault = R"({"method":"get","path":"/api/*","status":599,"body":"planned"})",
                  .method = "GET", .target = "/api/login-options", .faulted = true},
    FaultMatchRow{.name = "other_method", .fault = R"({"method":"GET","path":"/api/*","status":599,"body":"planned"})",
                  .method = "POST", .target = "/api/ab/personal", .faulted = false},
    FaultMatchRow{.name = "never_the_test_control", .fault = R"({"path":"/*","status":599,"body":"planned"})",
                  .method = "GET", .target = "/__test/requests", .faulted = false},
    FaultMatchRow{.name = "used_up", .fault = R"({"path":"/api/*","status":599,"body":"planned","times":0})",
                  .method = "GET", .target = "/api/login-options", .faulted = false}
), [](const auto& info) { return info.param.name; });
// clang-format on

TEST(AccountServerFaults, TimesBoundsHowOftenAFaultApplies) {
    // The fault has two uses: requests one and two get 503, and the third reaches the real handler
    // and gets 200. The reset then restores the count as well as the data, so the fourth gets 503
    // again.
    auto server =
        start_server(with_faults(R"([{"method":"POST","path":"/api/ab/peers","status":503,"body":"down","times":2}])"));
    HttpTestClient client(server->port());
    for (int i = 0; i < 2; ++i) {
        auto reply = client.send({.method = "POST", .target = kPersonalPeers, .headers = kAnn});
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 503);
        EXPECT_EQ(reply->body, "down");
    }
    auto third = client.send({.method = "POST", .target = kPersonalPeers, .headers = kAnn});
    ASSERT_TRUE(third);
    EXPECT_EQ(third->status, 200);
    server->reset();
    auto after_reset = client.send({.method = "POST", .target = kPersonalPeers, .headers = kAnn});
    ASSERT_TRUE(after_reset);
    EXPECT_EQ(after_reset->status, 503) << "a reset gives the fault its uses back";
}

TEST(AccountServerFaults, AFaultedAnswerLeavesTheStoreUnchanged) {
    // The fault's body is a JSON object here, while the matching rows above give a string. An
    // object is sent as compact JSON and a string is sent as its bare text without quotes.
    auto server = start_server(with_faults(R"([{"path":"/api/ab/peer/add/*","status":500,"body":{"error":"x"}}])"));
    const Json before = personal_peers(*server);
    HttpTestClient client(server->port());
    auto reply = client.send(
        {.method = "POST", .target = "/api/ab/peer/add/g-personal", .body = R"({"id":"9"})", .headers = kAnn});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 500);
    EXPECT_EQ(reply->body, R"({"error":"x"})");
    // The request is a valid add that would succeed without the fault, so an unchanged list shows
    // that the fault is answered in place of the handler and not after it.
    EXPECT_EQ(personal_peers(*server), before);
}

// With times at 1, the first add is dropped and the identical second one goes through. The rise of
// exactly one peer shows that the dropped request left nothing behind.
TEST(AccountServerFaults, DropClosesTheConnectionWithoutAnAnswerOrAChange) {
    auto server = start_server(with_faults(R"([{"path":"/api/ab/peer/add/*","drop":true,"times":1}])"));
    const Json before = personal_peers(*server);
    const Send add{.method = "POST", .target = "/api/ab/peer/add/g-personal", .body = R"({"id":"9"})", .headers = kAnn};
    {
        HttpTestClient client(server->port());
        // An empty result means that no answer arrived. The client sits in its own scope because
        // its connection is gone after the drop, and the retry needs a new one.
        EXPECT_FALSE(client.send(add));
    }
    EXPECT_EQ(personal_peers(*server), before);
    HttpTestClient client(server->port());
    auto reply = client.send(add);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(personal_peers(*server).size(), before.size() + 1);
}

TEST(AccountServerFaults, ADelayOnAPrefixHoldsTheAnswerThenLetsItThrough) {
    // This fault has neither a status nor a body, so it just postpones the answer: the handler
    // still runs and returns the real guid.
    auto server = start_server(with_faults(R"([{"path":"/api/ab/*","delay_ms":300}])"));
    HttpTestClient client(server->port());
    // The clock starts before the send, so the measured time includes the whole delay. A steady
    // clock is not moved by changes to the system time, and checking a lower bound alone keeps a
    // slow machine from failing the test.
    const auto started = std::chrono::steady_clock::now();
    auto reply = client.send({.method = "POST", .target = "/api/ab/personal", .headers = kAnn});
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, R"({"guid":"g-personal"})");
    EXPECT_GE(waited, std::chrono::milliseconds(300));
}

// The two conditions for compression and the expected outcome. An empty accept means that the
// Accept-Encoding header is left out, not that it is sent with an empty value.
struct GzipRow {
    std::string name;
    bool fixture_gzip;
    std::string accept;
    bool encoded;
};

// Prints the row's name in failure messages, as for FaultMatchRow.
void PrintTo(const GzipRow& row, std::ostream* out) { *out << row.name; }

class AccountServerGzip : public ::testing::TestWithParam<GzipRow> {};

TEST_P(AccountServerGzip, CompressesOnlyWhenTheFixtureAsksAndTheRequestAccepts) {
    const auto& row = GetParam();
    Fixture fixture = sample_fixture();
    fixture.gzip = row.fixture_gzip;
    auto server = start_server(std::move(fixture));
    auto headers = kAnn;
    if (!row.accept.empty()) headers.emplace_back("Accept-Encoding", row.accept);
    HttpTestClient client(server->port());
    auto reply = client.send({.target = "/api/ab", .headers = headers});
    ASSERT_TRUE(reply);
    // Both directions are checked: the header has to be there when compression is expected and
    // absent when it is not, so a plain body labelled as gzip fails too.
    EXPECT_EQ(reply->headers.count("content-encoding") == 1, row.encoded);
    // gunzip gives an empty optional when the bytes can't be unpacked, and the plain body is
    // wrapped in an optional so that both branches have one type. The same check on the content
    // then serves compressed and plain replies.
    const auto body = row.encoded ? gunzip(reply->body) : std::optional<std::string>(reply->body);
    ASSERT_TRUE(body) << "not a gzip member";
    // The value of data is itself a string holding JSON, so it is compared as text, and key order
    // and spacing count.
    EXPECT_EQ(Json::parse(*body)["data"], R"({"tags":["old"],"peers":[],"tag_colors":"{}"})");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, AccountServerGzip, ::testing::Values(
    GzipRow{.name = "asked_and_accepted", .fixture_gzip = true, .accept = "gzip", .encoded = true},
    GzipRow{.name = "accepted_among_others", .fixture_gzip = true, .accept = "deflate, GZIP", .encoded = true},
    GzipRow{.name = "not_accepted", .fixture_gzip = true, .accept = "", .encoded = false},
    GzipRow{.name = "not_asked", .fixture_gzip = false, .accept = "gzip", .encoded = false}
), [](const auto& info) { return info.param.name; });
// clang-format on

TEST(AccountServerControl, RecordsEveryOtherRequestInOrder) {
    auto server = start_server();
    HttpTestClient client(server->port());
    ASSERT_TRUE(client.send({.method = "POST", .target = kPersonalPeers, .headers = kAnn}));
    // This read of the log sits between two ordinary requests to show that test control calls are
    // not recorded. Four requests are sent in all, and the log holds two: the POST and the DELETE.
    ASSERT_TRUE(client.send({.target = "/__test/requests"}));
    ASSERT_TRUE(
        client.send({.method = "DELETE", .target = "/api/ab/peer/g-personal", .body = R"(["101"])", .headers = kAnn}));
    auto record = client.send({.target = "/__test/requests"});
    ASSERT_TRUE(record);
    const Json requests = Json::parse(record->body);
    ASSERT_EQ(requests.size(), 2u) << record->body;
    std::vector<std::string> keys;
    for (const auto& [key, value] : requests[0].items()) keys.push_back(key);
    // The expected order is not alphabetical, so the check passes only if the server writes the
    // keys in this order and Json keeps it when parsing. The same holds for the query below, where
    // ab comes last.
    EXPECT_EQ(keys, (std::vector<std::string>{"method", "path", "query", "headers", "body"}));
    EXPECT_EQ(requests[0]["method"], "POST");
    EXPECT_EQ(requests[0]["path"], "/api/ab/peers");
    // Query values stay strings even when they look like numbers, so pageSize is "100" and not
    // 100.
    EXPECT_EQ(requests[0]["query"].dump(), R"({"current":"1","pageSize":"100","ab":"g-personal"})");
    EXPECT_EQ(requests[0]["headers"]["Authorization"], "Bearer ann-fixture-token");
    EXPECT_EQ(requests[1]["method"], "DELETE");
    EXPECT_EQ(requests[1]["body"], R"(["101"])");
}

// The steps build on each other: both peers are deleted so that the reset has something to
// restore, then a bad fixture is refused, and at last a good one takes over.
TEST(AccountServerControl, ResetAndFixtureReplaceTheStore) {
    auto server = start_server();
    HttpTestClient client(server->port());
    ASSERT_EQ(
        client
            .send(
                {.method = "DELETE", .target = "/api/ab/peer/g-personal", .body = R"(["100","101"])", .headers = kAnn})
            ->status,
        200);
    EXPECT_EQ(client.send({.method = "POST", .target = "/__test/reset"})->status, 200);
    EXPECT_EQ(personal_peers(*server).size(), 2u);
    // The reset empties the request log along with restoring the store, and the reset call itself
    // leaves no entry.
    EXPECT_EQ(server->requests(), Json::array());

    const Json before = personal_peers(*server);
    // users must be a list, so this fixture is refused with 400. The store has to stay as it was,
    // which means a bad fixture may not be applied in part.
    auto refused = client.send({.method = "POST", .target = "/__test/fixture", .body = R"({"users":5})"});
    EXPECT_EQ(refused->status, 400);
    EXPECT_EQ(personal_peers(*server), before);

    auto replaced =
        client.send({.method = "POST",
                     .target = "/__test/fixture",
                     .body = R"({"users":[{"name":"zoe","token":"zoe-token"}],"personal":{"guid":"g-zoe"}})"});
    EXPECT_EQ(replaced->status, 200);
    auto guid = client.send(
        {.method = "POST", .target = "/api/ab/personal", .headers = {{"Authorization", "Bearer zoe-token"}}});
    EXPECT_EQ(guid->body, R"({"guid":"g-zoe"})");
    // The new fixture replaces the users instead of adding to them: zoe's token works and ann's is
    // now unknown.
    EXPECT_EQ(client.send({.method = "POST", .target = "/api/ab/personal", .headers = kAnn})->status, 401);
}

// Walks the login in its required order: start it to get a code, query and find no token, complete
// it through the test control, query again and find the token. The id and uuid in the query repeat
// those given at the start.
TEST(AccountServerControl, CompletesAProviderLoginThatACoreStarted) {
    auto server = start_server();
    HttpTestClient client(server->port());
    auto started = client.send({.method = "POST",
                                .target = "/api/oidc/auth",
                                .body = R"({"op":"github","id":"123","uuid":"u-1","deviceInfo":{"os":"linux"}})"});
    const std::string code = Json::parse(started->body)["code"];
    const std::string query = "/api/oidc/auth-query?code=" + code + "&id=123&uuid=u-1";
    EXPECT_FALSE(Json::parse(client.send({.target = query})->body).contains("access_token"));
    EXPECT_EQ(client.send({.method = "POST", .target = "/__test/oidc/complete", .body = Json({{"code", code}}).dump()})
                  ->status,
              200);
    EXPECT_TRUE(Json::parse(client.send({.target = query})->body).contains("access_token"));
}

// A signed-in session through every endpoint that carries a secret, with the log kept.
struct LogStep {
    // Shown when the step gets no reply, to tell which one failed.
    std::string name;
    std::string method;
    std::string target;
    std::string body;  // "{secret}" and "{code}" stand for values of earlier answers
    bool signed_in;    // with the token of the first login
};

// clang-format off
const std::vector<LogStep> kSecretSteps = {
    {.name = "password_login", .method = "POST", .target = "/api/login", .body = R"({"username":"ann","password":"ann-pass","id":"1","uuid":"u","autoLogin":true,"type":"account","deviceInfo":{}})", .signed_in = false},
    {.name = "wrong_password", .method = "POST", .target = "/api/login", .body = R"({"username":"ann","password":"ann-typo-pass","id":"1","uuid":"u","autoLogin":true,"type":"account","deviceInfo":{}})", .signed_in = false},
    {.name = "first_step", .method = "POST", .target = "/api/login", .body = R"({"username":"bob","password":"bob-pass","id":"1","uuid":"u","autoLogin":true,"type":"account","deviceInfo":{}})", .signed_in = false},
    {.name = "wrong_code", .method = "POST", .target = "/api/login", .body = R"({"username":"bob","id":"1","uuid":"u","autoLogin":true,"type":"email_code","verificationCode":"999111","secret":"{secret}","deviceInfo":{}})", .signed_in = false},
    {.name = "second_step", .method = "POST", .target = "/api/login", .body = R"({"username":"bob","id":"1","uuid":"u","autoLogin":true,"type":"email_code","verificationCode":"246810","secret":"{secret}","deviceInfo":{}})", .signed_in = false},
    {.name = "current_user", .method = "POST", .target = "/api/currentUser", .body = R"({"id":"1","uuid":"u"})", .signed_in = true},
    {.name = "add_with_hash", .method = "POST", .target = "/api/ab/peer/add/g-personal", .body = R"({"id":"700","hash":"hash-secret-700"})", .signed_in = true},
    {.name = "add_with_password", .method = "POST", .target = "/api/ab/peer/add/g-rw", .body = R"({"id":"701","password":"peer-pass-701"})", .signed_in = true},
    {.name = "set_hash", .method = "PUT", .target = "/api/ab/peer/update/g-personal", .body = R"({"id":"100","hash":"hash-secret-100"})", .signed_in = true},
    {.name = "set_password", .method = "PUT", .target = "/api/ab/peer/update/g-rw", .body = R"({"id":"300","password":"peer-pass-300"})", .signed_in = true},
    {.name = "pull_peers", .method = "POST", .target = "/api/ab/peers?current=1&pageSize=100&ab=g-personal", .body = "", .signed_in = true},
    {.name = "legacy_push", .method = "POST", .target = "/api/ab", .body = R"({"data":"{\"tags\":[],\"peers\":[{\"id\":\"1\",\"hash\":\"hash-secret-legacy\"}],\"tag_colors\":\"{}\"}"})", .signed_in = true},
    {.name = "provider_start", .method = "POST", .target = "/api/oidc/auth", .body = R"({"op":"github","id":"1","uuid":"u"})", .signed_in = false},
    {.name = "provider_query", .method = "GET", .target = "/api/oidc/auth-query?code={code}&id=1&uuid=u", .body = "", .signed_in = false},
    {.name = "provider_complete", .method = "POST", .target = "/__test/oidc/complete", .body = R"({"code":"{code}"})", .signed_in = false},
    {.name = "provider_done", .method = "GET", .target = "/api/oidc/auth-query?code={code}&id=1&uuid=u", .body = "", .signed_in = false},
    {.name = "logout", .method = "POST", .target = "/api/logout", .body = R"({"id":"1","uuid":"u"})", .signed_in = true},
};
// clang-format on

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    // Resumes the search behind the inserted text, so a replacement that contains from is not
    // replaced again and the loop ends. In "id={code}&x={code}" with "c1" for "{code}", the first
    // hit is at 3 and the search goes on at 5, giving "id=c1&x=c1". from must not be empty, since
    // an empty string is found at every position.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Replays the steps in table order, feeding values from earlier answers into later requests, and
// collects these values as secrets to look for in the log. The order of the table matters: a step
// with {secret} or {code} needs an earlier answer that supplied it, and the indexes checked at the
// end count rows.
TEST(AccountServerLog, HoldsOneLinePerRequestAndNoSecret) {
    // The log callback keeps references to mu and lines, so both are declared before the server
    // and outlive it. The mutex keeps the callback and the checks below from touching lines at the
    // same time.
    std::mutex mu;
    std::vector<std::string> lines;
    auto server = start_server(sample_fixture(), {.log = [&](const std::string& line) {
                                   std::lock_guard lock(mu);
                                   lines.push_back(line);
                               }});
    // Values known in advance, some of them sent by the steps, others belonging to the fixture.
    // The loop adds those that the server makes up while it runs.
    std::vector<std::string> secrets = {"ann-pass",      "ann-typo-pass",   "bob-pass",           "246810",
                                        "999111",        "hash-secret-700", "peer-pass-701",      "hash-secret-100",
                                        "peer-pass-300", "h-100",           "hash-secret-legacy", "ann-fixture-token"};
    std::string secret;
    std::string code;
    std::string token;
    HttpTestClient client(server->port());
    for (const auto& step : kSecretSteps) {
        std::string body = step.body;
        std::string target = step.target;
        for (std::string* text : {&body, &target}) {
            // Before an answer has supplied a value, the placeholder would turn into empty text
            // and the step would go out without it.
            replace_all(*text, "{secret}", secret);
            replace_all(*text, "{code}", code);
        }
        auto headers = step.signed_in
                           ? std::vector<std::pair<std::string, std::string>>{{"Authorization", "Bearer " + token}}
                           : std::vector<std::pair<std::string, std::string>>{};
        auto reply = client.send({.method = step.method, .target = target, .body = body, .headers = headers});
        ASSERT_TRUE(reply) << step.name;
        // The last argument turns off exceptions, so an empty or non-JSON body gives a value that
        // is not an object and the step is skipped. Adding a peer, for one, succeeds with an empty
        // body.
        const Json answer = Json::parse(reply->body, nullptr, false);
        if (!answer.is_object()) continue;
        for (const char* key : {"secret", "code", "access_token"}) {
            // A missing key falls back to null, which is not a string, so one test covers both an
            // absent key and one of another type.
            if (!answer.value(key, Json()).is_string()) continue;
            secrets.push_back(answer[key]);
            if (std::string(key) == "secret") secret = answer[key];
            if (std::string(key) == "code") code = answer[key];
            // secret and code follow the latest answer, but the token stays that of the first
            // login. Bob's second step may return a token of his own: it joins the secrets, while
            // the signed_in steps go on as ann.
            if (std::string(key) == "access_token" && token.empty()) token = answer[key];
        }
    }
    // If one of these were empty, the steps that depend on it would have sent no real value and
    // the search for secrets below would prove little.
    ASSERT_FALSE(secret.empty());
    ASSERT_FALSE(code.empty());
    ASSERT_FALSE(token.empty());

    // Declared after the server and the client, so the lock is released before either is
    // destroyed, and a log call made while the server stops can't block on it.
    std::lock_guard lock(mu);
    // One line per step includes the call to /__test/oidc/complete, so test control calls do
    // appear in this log even though the request record leaves them out.
    ASSERT_EQ(lines.size(), kSecretSteps.size());
    // Method, path, optional query names, then a three-digit status or "-". In "POST /api/ab/peers
    // ?current,pageSize,ab 200" the names are joined by commas and carry no values. regex_match
    // has to cover the whole line, so extra text at either end fails.
    const std::regex form(R"((GET|POST|PUT|DELETE) /[^ ?]* (\?[A-Za-z_,]+ )?([0-9]{3}|-))");
    for (const auto& line : lines) {
        EXPECT_TRUE(std::regex_match(line, form)) << line;
        for (const auto& value : secrets) EXPECT_EQ(line.find(value), std::string::npos) << line << " holds " << value;
    }
    EXPECT_EQ(lines[0], "POST /api/login 200");
    EXPECT_EQ(lines[1], "POST /api/login 401");
    // Index 10 is the pull_peers row and 13 below is provider_query, so a row inserted ahead of
    // them shifts these numbers.
    EXPECT_EQ(lines[10], "POST /api/ab/peers ?current,pageSize,ab 200");
    EXPECT_EQ(lines[13], "GET /api/oidc/auth-query ?code,id,uuid 200");
}

// Checks the lines for requests that don't run to a normal end. A dropped one has no status and is
// logged with "-", and a refused body still gets its line with 413.
TEST(AccountServerLog, NamesADroppedRequestAndARefusedBody) {
    std::mutex mu;
    std::vector<std::string> lines;
    auto server =
        start_server(with_faults(R"([{"path":"/api/currentUser","drop":true}])"), {.log = [&](const std::string& line) {
                         std::lock_guard lock(mu);
                         lines.push_back(line);
                     }});
    {
        HttpTestClient client(server->port());
        EXPECT_FALSE(client.send({.method = "POST", .target = "/api/currentUser", .headers = kAnn}));
    }
    {
        HttpTestClient client(server->port());
        // The query value x must not reach the log: the expected line holds the name token alone.
        EXPECT_EQ(client.send_head_only("/api/ab?token=x", AccountServer::kBodyLimit + 1)->status, 413);
    }
    std::lock_guard lock(mu);
    // The whole list is compared, so a repeated or additional line fails the test, as does a
    // change in order.
    EXPECT_EQ(lines, (std::vector<std::string>{"POST /api/currentUser -", "POST /api/ab ?token 413"}));
}

}  // namespace
}  // namespace quillmar::testing::account_server
