// The account HTTP client: the direct path against the loopback account server, the proxied path
// over the recording core in virtual time, and the gzip bodies a caller asks for itself.

#include "ui/utils/http_service.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <set>

#include "tests/support/account_server/account_server.h"
#include "tests/support/account_server/gzip.h"
#include "tests/support/labelled_rows.h"
#include "tests/support/log_capture.h"
#include "tests/ui/models/support/session_core.h"
#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/manual_timers.h"
#include "tests/ui/support/run_task.h"
#include "ui/generated_bridge/port_registry.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/utils/gzip.h"
#include "ui/utils/paged_list.h"
#include "ui/utils/url_turns.h"

namespace {

using namespace quillmar;
namespace server = quillmar::testing::account_server;
using quillmar::testing::SessionCore;
using quillmar::testing::SessionScript;
using utils::HttpBody;
using utils::HttpError;
using utils::HttpHeaders;
using utils::HttpMethod;
using utils::HttpResponse;
using utils::HttpService;
using Json = nlohmann::json;

// What Qt's client adds to every request on its own; everything else a request carries is the caller's.
const std::set<std::string> kTransportHeaders{"host",       "connection",    "accept-encoding", "accept-language",
                                              "user-agent", "content-length"};

// The cast comes first because std::tolower is undefined for negative values, which a plain char
// above 0x7F can have. Header names ignore case, and kTransportHeaders lists them in lower case.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The headers of a recorded request that the caller chose.
std::map<std::string, std::string> callerHeaders(const Json& record) {
    std::map<std::string, std::string> out;
    // Only the lookup is lowered; the result keeps the recorded spelling. Content-Type is not
    // among the transport headers, so one that Qt adds by itself shows up here as if the caller
    // had chosen it.
    for (const auto& [name, value] : record["headers"].items())
        if (!kTransportHeaders.contains(lower(name))) out[name] = value.get<std::string>();
    return out;
}

// A fixture whose one fault answers `path` with `status` and `body`, or drops its connection.
server::Fixture answering(std::string path, std::optional<int> status, std::string body = {}) {
    server::Fault fault;
    fault.path = std::move(path);
    fault.status = status;
    fault.body = std::move(body);
    // The absence of a status is what asks for the dropped connection: 201 gives drop = false,
    // std::nullopt gives drop = true.
    fault.drop = !status;
    server::Fixture fixture;
    fixture.faults.push_back(std::move(fault));
    return fixture;
}

// The marker keeps a null exception pointer away from errorText() and makes an unexpected success
// readable when a comparison fails.
std::string errorOf(const std::shared_ptr<quillmar::testing::TaskOutcome<HttpResponse>>& outcome) {
    return outcome->error ? quillmar::testing::errorText(outcome->error) : "<no error>";
}

using ::quillmar::testing::PrintTo;

// Holds what both request paths need: the scripted core, the bridge that HttpService is given, and
// timers that move only when a test advances them. script.proxied picks the path. Tests built
// directly on this fixture leave it alone and talk to a loopback server over real sockets, while
// Proxied switches it on.
class HttpServiceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { quillmar::testing::ensureQtApp(); }

    // Runs a request over real sockets to its end.
    std::shared_ptr<quillmar::testing::TaskOutcome<HttpResponse>> finish(QCoro::Task<HttpResponse> task) {
        auto outcome = quillmar::testing::start(std::move(task));
        // ASSERT_TRUE works only in a function that returns nothing, so a timeout is reported here
        // and the unfinished outcome is returned all the same.
        EXPECT_TRUE(quillmar::testing::waitUntil([&] { return outcome->done; }));
        return outcome;
    }

    // Lets the core's queued answers arrive, without moving virtual time.
    static void settle() {
        // Several rounds, because handling one answer can queue the next event, such as a resumed
        // request that calls the core again. processEvents() returns when nothing is pending, so
        // this does not wait.
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }

    // Moves virtual time by `ms`, a millisecond at a time, letting the core answer in between.
    void pass(int ms) {
        // One big step would give the core no chance to answer between polls. With polls 100 ms
        // apart, a request that needs three of them could not get through in a single jump of 300.
        for (int i = 0; i < ms; ++i) {
            timers.advance(1);
            settle();
        }
    }

    // Starts a request and delivers the events that are already queued. For a proxied request the
    // first status call has been made on return, so the outcome may be complete before any virtual
    // time passes.
    std::shared_ptr<quillmar::testing::TaskOutcome<HttpResponse>> send(
        QString url, HttpMethod method, std::optional<HttpHeaders> headers = std::nullopt,
        std::optional<HttpBody> body = std::nullopt) {
        // The HttpService is a temporary that is gone at the end of this statement while the task
        // runs on, so sendRequest() must not depend on the object once it has suspended.
        auto outcome = quillmar::testing::start(HttpService(core).sendRequest(QUrl(url), method, headers, body));
        settle();
        return outcome;
    }

    // Reports a failed start and returns null, since a function with a result cannot use
    // ASSERT_TRUE. Callers therefore check the pointer before they use it.
    std::unique_ptr<server::AccountServer> startServer(server::Fixture fixture) {
        auto started = server::AccountServer::start(std::move(fixture));
        EXPECT_TRUE(started.ok()) << (started.ok() ? "" : started.error().text);
        return started.ok() ? std::move(started).value() : nullptr;
    }

    // The order of these members matters: installation is built from script, and core calls
    // inProcessCore() when the installation is already there. Tests go on changing script
    // afterwards, as Proxied does in SetUp().
    SessionScript script;
    quillmar::testing::CoreInstallation installation{std::make_unique<SessionCore>(script)};
    std::shared_ptr<bridge::QuillmarImpl> core =
        std::make_shared<bridge::QuillmarImpl>(quillmar::testing::inProcessCore(), 0);
    quillmar::testing::ManualTimers timers;
};

struct MethodRow {
    std::string label;
    HttpMethod method;
    std::optional<HttpBody> body;
    std::string wireMethod;
    std::string sentBody;
};

class DirectMethods : public HttpServiceTest, public ::testing::WithParamInterface<MethodRow> {};

// clang-format off
const MethodRow kMethodRows[] = {
    {.label = "get",           .method = HttpMethod::get,     .body = std::nullopt,                   .wireMethod = "GET",    .sentBody = ""},
    {.label = "post text",     .method = HttpMethod::post,    .body = HttpBody(QStringLiteral("{\"a\":\"\u00e9\"}")), .wireMethod = "POST", .sentBody = "{\"a\":\"\xc3\xa9\"}"},
    {.label = "post bytes",    .method = HttpMethod::post,    .body = HttpBody(QByteArray("\x1f\x8b\x00\xff", 4)),     .wireMethod = "POST", .sentBody = std::string("\x1f\x8b\x00\xff", 4)},
    {.label = "put",           .method = HttpMethod::put,     .body = HttpBody(QStringLiteral("{\"id\":\"1\"}")),      .wireMethod = "PUT",  .sentBody = "{\"id\":\"1\"}"},
    {.label = "delete body",   .method = HttpMethod::delete_, .body = HttpBody(QStringLiteral("[\"g1\",\"g2\"]")),     .wireMethod = "DELETE", .sentBody = "[\"g1\",\"g2\"]"},
};
// clang-format on

TEST_P(DirectMethods, SendTheirMethodAndBodyAndAnswerTheServersResponse) {
    const MethodRow& row = GetParam();
    // Answers with 201, a status that a client filling in a plain 200 by itself would get wrong.
    auto accounts = startServer(answering("/api/thing", 201, R"({"done":true})"));
    ASSERT_TRUE(accounts);
    auto outcome = finish(HttpService(core).sendRequest(
        QUrl(QString::fromStdString(accounts->base_url() + "/api/thing")), row.method, std::nullopt, row.body));
    ASSERT_FALSE(outcome->error) << errorOf(outcome);
    EXPECT_EQ(outcome->value->statusCode, 201);
    EXPECT_EQ(outcome->value->body, QByteArray(R"({"done":true})"));
    EXPECT_EQ(outcome->value->headers.value(QStringLiteral("Content-Type")), QStringLiteral("application/json"));
    const Json requests = accounts->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], row.wireMethod);
    EXPECT_EQ(requests[0]["path"], "/api/thing");
    EXPECT_EQ(requests[0]["body"], row.sentBody);
    // No request call reached the core, which proves that the direct path was taken.
    EXPECT_EQ(script.count("main_http_request"), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, DirectMethods, ::testing::ValuesIn(kMethodRows), quillmar::testing::ByLabel{});

struct StatusRow {
    std::string label;
    int status;
    std::string body;
};

class DirectStatuses : public HttpServiceTest, public ::testing::WithParamInterface<StatusRow> {};

// A status such as 401 or 503 completes the task with a value and leaves outcome->error empty. It
// is up to the caller to read statusCode.
TEST_P(DirectStatuses, AreResponsesNotFailures) {
    const StatusRow& row = GetParam();
    auto accounts = startServer(answering("/api/currentUser", row.status, row.body));
    ASSERT_TRUE(accounts);
    auto outcome =
        finish(http_service::post(core, QUrl(QString::fromStdString(accounts->base_url() + "/api/currentUser")),
                                  std::nullopt, HttpBody(QStringLiteral("{}"))));
    ASSERT_FALSE(outcome->error) << errorOf(outcome);
    EXPECT_EQ(outcome->value->statusCode, row.status);
    // text() is an optional, so the comparison also fails if the body does not decode. The empty
    // body of the 404 row must give an empty text, not none.
    EXPECT_EQ(outcome->value->text(), QString::fromStdString(row.body));
}

INSTANTIATE_TEST_SUITE_P(Rows, DirectStatuses,
                         ::testing::Values(StatusRow{"unauthorised", 401, R"({"error":"Invalid token"})"},
                                           StatusRow{"not_found", 404, ""}, StatusRow{"server_error", 500, "oops"},
                                           StatusRow{"unavailable", 503, R"({"error":"later"})"}),
                         quillmar::testing::ByLabel{});

struct TextRow {
    std::string label;
    QByteArray body;
    std::optional<QString> text;
};

class ResponseText : public ::testing::TestWithParam<TextRow> {};

// An empty body is valid and gives an empty text, while malformed bytes give none instead of
// replacement characters. The three bad rows are a continuation byte without a lead (80), a lead
// without its continuation (c3), and the two-byte form c0 af of "/", which UTF-8 forbids because
// one byte is enough.
TEST_P(ResponseText, DecodesUtf8AndRefusesMalformedBytes) {
    const HttpResponse response{.statusCode = 200, .headers = {}, .body = GetParam().body};
    EXPECT_EQ(response.text(), GetParam().text);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, ResponseText, ::testing::Values(
    TextRow{.label = "utf8", .body = QByteArray("{\"n\":\"Gr\xc3\xbc\xc3\x9f\"}"), .text = QStringLiteral("{\"n\":\"Gr\u00fc\u00df\"}")},
    TextRow{.label = "empty", .body = QByteArray(), .text = QString()},
    TextRow{.label = "lone_continuation", .body = QByteArray("ok\x80"), .text = std::nullopt},
    TextRow{.label = "cut_sequence", .body = QByteArray("\xc3"), .text = std::nullopt},
    TextRow{.label = "overlong", .body = QByteArray("\xc0\xaf"), .text = std::nullopt}),
    quillmar::testing::ByLabel{});
// clang-format on

struct HeaderRow {
    std::string label;
    HttpMethod method;
    // None and an empty map differ: without a map the request gets the JSON content type, while an
    // empty map is taken at its word and adds nothing.
    std::optional<HttpHeaders> headers;
    // What callerHeaders() must return, so Qt's own transport headers do not appear here.
    std::map<std::string, std::string> sent;
};

class DirectHeaders : public HttpServiceTest, public ::testing::WithParamInterface<HeaderRow> {};

TEST_P(DirectHeaders, AreExactlyTheCallersOrTheJsonDefault) {
    const HeaderRow& row = GetParam();
    auto accounts = startServer({});
    ASSERT_TRUE(accounts);
    // A GET goes out without a body, so Qt has nothing to label with a content type, and the
    // empty_map row can expect no header at all.
    auto outcome = finish(HttpService(core).sendRequest(
        QUrl(QString::fromStdString(accounts->base_url() + "/api/login-options")), row.method, row.headers,
        row.method == HttpMethod::get ? std::nullopt : std::optional<HttpBody>(QStringLiteral("{}"))));
    ASSERT_FALSE(outcome->error) << errorOf(outcome);
    const Json requests = accounts->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(callerHeaders(requests[0]), row.sent) << requests[0]["headers"].dump();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, DirectHeaders, ::testing::Values(
    HeaderRow{.label = "none_given_get", .method = HttpMethod::get, .headers = std::nullopt,
              .sent = {{"Content-Type", "application/json"}}},
    HeaderRow{.label = "none_given_put", .method = HttpMethod::put, .headers = std::nullopt,
              .sent = {{"Content-Type", "application/json"}}},
    HeaderRow{.label = "bearer_only", .method = HttpMethod::get,
              .headers = HttpHeaders{{"Authorization", "Bearer t-1"}}, .sent = {{"Authorization", "Bearer t-1"}}},
    HeaderRow{.label = "bearer_and_type", .method = HttpMethod::post,
              .headers = HttpHeaders{{"Authorization", "Bearer t-1"}, {"Content-Type", "application/json"}},
              .sent = {{"Authorization", "Bearer t-1"}, {"Content-Type", "application/json"}}},
    // Qt's client types a body that its caller left untyped; every account API caller that sends
    // a body names its type.
    HeaderRow{.label = "untyped_body_typed_by_the_client", .method = HttpMethod::post,
              .headers = HttpHeaders{{"Authorization", "Bearer t-1"}},
              .sent = {{"Authorization", "Bearer t-1"}, {"Content-Type", "application/x-www-form-urlencoded"}}},
    HeaderRow{.label = "empty_map", .method = HttpMethod::get, .headers = HttpHeaders{}, .sent = {}}),
    quillmar::testing::ByLabel{});
// clang-format on

TEST_F(HttpServiceTest, ADroppedConnectionFailsWithTheClientsText) {
    auto accounts = startServer(answering("/api/login-options", std::nullopt));
    ASSERT_TRUE(accounts);
    auto outcome =
        finish(http_service::get(core, QUrl(QString::fromStdString(accounts->base_url() + "/api/login-options"))));
    ASSERT_TRUE(outcome->error);
    // The outcome stores an exception_ptr, whose type can be checked only by throwing it again.
    EXPECT_THROW(std::rethrow_exception(outcome->error), HttpError);
    // The wording comes from Qt's client, so the test asks only that there is some.
    EXPECT_FALSE(errorOf(outcome).empty());
}

struct GzipRow {
    std::string label;
    // With false the reply is plain although the caller asked for gzip, so the client must go by
    // what the reply says and not by what was requested.
    bool serverCompresses;
    // Decides who inflates. Qt unpacks a body by itself when it added Accept-Encoding on its own;
    // once the caller sets that header, Qt hands over the raw bytes and the work falls to the HTTP
    // service. The name and the value are matched without regard to case, as "accept-encoding:
    // deflate, GZIP" shows.
    std::optional<HttpHeaders> headers;
};

class DirectGzip : public HttpServiceTest, public ::testing::WithParamInterface<GzipRow> {};

TEST_P(DirectGzip, TheBodyArrivesInflated) {
    const GzipRow& row = GetParam();
    server::Fixture fixture;
    fixture.login_options = Json::parse(R"(["github", {"name": "oidc/long", "text": "x"}])");
    fixture.gzip = row.serverCompresses;
    for (int i = 0; i < 200; ++i) fixture.login_options.push_back("provider-" + std::to_string(i));
    // Passed as a copy, because the comparison at the end still needs fixture.login_options.
    auto accounts = startServer(fixture);
    ASSERT_TRUE(accounts);
    auto outcome = finish(http_service::get(
        core, QUrl(QString::fromStdString(accounts->base_url() + "/api/login-options")), row.headers));
    ASSERT_FALSE(outcome->error) << errorOf(outcome);
    EXPECT_EQ(Json::parse(outcome->value->body.toStdString()), fixture.login_options);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, DirectGzip, ::testing::Values(
    GzipRow{.label = "asked_by_the_caller", .serverCompresses = true,
            .headers = HttpHeaders{{"Accept-Encoding", "gzip"}}},
    GzipRow{.label = "asked_among_others", .serverCompresses = true,
            .headers = HttpHeaders{{"accept-encoding", "deflate, GZIP"}}},
    GzipRow{.label = "asked_by_the_client", .serverCompresses = true, .headers = std::nullopt},
    GzipRow{.label = "asked_but_not_compressed", .serverCompresses = false,
            .headers = HttpHeaders{{"Accept-Encoding", "gzip"}}}),
    quillmar::testing::ByLabel{});
// clang-format on

// A server of one fixed answer, for replies the account server never sends.
class RawServer {
  public:
    explicit RawServer(QByteArray answer) : m_answer(std::move(answer)) {
        // Without a port argument the system picks a free one, which url() reads back from the
        // server later.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            // The socket is also the context object, so this connection ends with it. m_server
            // owns the socket and deletes it at the latest when it is destroyed itself.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                m_received += socket->readAll();
                // A request may arrive in pieces, so the answer waits for the blank line that ends
                // its headers. m_received is shared by the connections and never cleared, so one
                // RawServer serves a test that makes a single request.
                if (!m_received.contains("\r\n\r\n")) return;
                socket->write(m_answer);
                // Closes only after the written bytes have gone out; abort() would throw them
                // away.
                socket->disconnectFromHost();
            });
        });
    }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

  private:
    QTcpServer m_server;
    QByteArray m_answer;
    QByteArray m_received;
};

TEST_F(HttpServiceTest, AGzipBodyThatDoesNotInflateFailsNamingTheCause) {
    const std::string whole = server::gzip(R"({"data":[1,2,3],"total":3})");
    // A gzip member ends in eight bytes, a checksum and a length. Cutting six leaves the
    // compressed data whole and only two bytes of that trailer, so the JSON could be unpacked
    // completely and the request must fail nevertheless.
    const QByteArray cut = QByteArray::fromStdString(whole.substr(0, whole.size() - 6));
    // Content-Length names the size after the cut, so the transfer itself is complete for Qt and
    // the failure can come only from inflating.
    RawServer raw("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\nContent-Length: " +
                  QByteArray::number(cut.size()) + "\r\nConnection: close\r\n\r\n" + cut);
    auto outcome = finish(
        http_service::get(core, raw.url(QStringLiteral("/api/peers")), HttpHeaders{{"Accept-Encoding", "gzip"}}));
    ASSERT_TRUE(outcome->error);
    // rfind() with position 0 matches at the very start or not at all, which makes this a test for
    // a beginning. The port that follows differs from run to run.
    EXPECT_EQ(errorOf(outcome).rfind("HTTP 200 from http://127.0.0.1:", 0), 0u) << errorOf(outcome);
    EXPECT_NE(errorOf(outcome).find("gzip body does not inflate: the body is cut short"), std::string::npos)
        << errorOf(outcome);
}

TEST_F(HttpServiceTest, ADirectRequestWithoutAnAnswerFailsAfterThirtySecondsLikeTheProxiedOne) {
    quillmar::testing::LogCapture logs;
    QTcpServer silent;  // takes the connection and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/api/currentUser?x=1").arg(silent.serverPort()));
    auto outcome = quillmar::testing::start(http_service::post(core, url, {}, HttpBody(QStringLiteral("{}"))));
    // Waits in real time until the connection stands, so that the request is under way when
    // virtual time starts to move.
    ASSERT_TRUE(quillmar::testing::waitUntil([&] { return silent.hasPendingConnections(); }));
    settle();
    // Stops one millisecond short of the limit; the single step further down completes the 30000.
    timers.advance(29'999);
    settle();
    EXPECT_FALSE(outcome->done);
    timers.advance(1);
    ASSERT_TRUE(quillmar::testing::waitUntil([&] { return outcome->done; }));
    EXPECT_EQ(errorOf(outcome), "The HTTP request failed");
    // The request went to an address with ?x=1, but the warning names it without the query.
    EXPECT_EQ(logs.lines("http_service", vorn_common::log::Level::Warn),
              std::vector<std::string>{"no response from http://127.0.0.1:" + std::to_string(silent.serverPort()) +
                                       "/api/currentUser within 30000 ms"});
}

struct InflateRow {
    std::string label;
    std::string input;
    std::optional<std::string> inflated;  // none: an error
    // Read only in rows without an inflated text, and matched anywhere in the error.
    std::string errorPart;
};

// Flips the lowest bit of one byte counted from the end, where 1 is the last byte; fromEnd must
// lie between 1 and the size of the text. The last four bytes of a gzip member hold the length and
// the four before them the checksum, so 5 hits the checksum and leaves the length intact.
std::string flipped(std::string text, size_t fromEnd) {
    text[text.size() - fromEnd] ^= 0x01;
    return text;
}

class Gunzip : public ::testing::TestWithParam<InflateRow> {};

// The input has to be exactly one complete member. Nothing at all counts as cut short, and bytes
// behind the member are an error too: "junk" is reported as 4 bytes, although everything in front
// of it inflates.
TEST_P(Gunzip, InflatesWholeMembersOnly) {
    const InflateRow& row = GetParam();
    auto result = utils::gunzip(QByteArray::fromStdString(row.input));
    if (row.inflated) {
        ASSERT_TRUE(result.ok()) << result.error().text;
        EXPECT_EQ(result.value().toStdString(), *row.inflated);
    } else {
        ASSERT_FALSE(result.ok());
        EXPECT_NE(result.error().text.find(row.errorPart), std::string::npos) << result.error().text;
    }
}

// Long enough that the output must be gathered over many chunks, while the compressed form stays
// small.
const std::string kPlain(300'000, 'x');
// The different ending makes a lost or repeated last chunk visible. Constants of one source file
// are initialised from top to bottom, so kPlain is ready here.
const std::string kMember = server::gzip(kPlain + "end");

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, Gunzip, ::testing::Values(
    InflateRow{.label = "whole_member_over_many_chunks", .input = kMember, .inflated = kPlain + "end", .errorPart = ""},
    InflateRow{.label = "empty_text", .input = server::gzip(""), .inflated = "", .errorPart = ""},
    InflateRow{.label = "nothing", .input = "", .inflated = std::nullopt, .errorPart = "cut short"},
    InflateRow{.label = "cut_short", .input = kMember.substr(0, kMember.size() / 2), .inflated = std::nullopt, .errorPart = "cut short"},
    InflateRow{.label = "bad_checksum", .input = flipped(kMember, 5), .inflated = std::nullopt, .errorPart = "incorrect data check"},
    InflateRow{.label = "not_gzip", .input = "{\"total\":3}", .inflated = std::nullopt, .errorPart = "incorrect header check"},
    InflateRow{.label = "bytes_after_the_member", .input = kMember + "junk", .inflated = std::nullopt, .errorPart = "4 bytes after"}),
    quillmar::testing::ByLabel{});
// clang-format on

const QString kUrl = QStringLiteral("http://127.0.0.1:9/api/ab/peer/update/g-personal");
// The key under which the script looks up its answers, and the exact text the core must be called
// with. No socket is opened to this address, since the scripted core answers.
const std::string kUrlText = kUrl.toStdString();
// A JSON object whose body is JSON again, packed into a string, hence the escaped quotes. After
// parsing, the body is {"ok":1}.
const std::string kOutcome = R"({"status_code":200,"headers":{"X-Server":"core"},"body":"{\"ok\":1}"})";

// Sends requests through the scripted core. The entries of script.httpAnswers for a URL are used
// up one per status call: " " means that the request is still running, none that the core has no
// outcome to give, and other text is taken as the outcome.
class Proxied : public HttpServiceTest {
  protected:
    void SetUp() override { script.proxied = true; }
};

TEST_F(Proxied, ThreeRunningAnswersThenTheOutcomeCompleteAfterThreePolls) {
    script.httpAnswers[kUrlText] = {" ", " ", " ", kOutcome};
    auto outcome = send(kUrl, HttpMethod::get);
    EXPECT_EQ(script.count("main_get_http_status"), 1);
    // The status calls at 0, 100 and 200 ms have used up the three " " entries. The fourth, which
    // finds the outcome, is due at 300, so one millisecond is still missing.
    pass(299);
    EXPECT_FALSE(outcome->done);
    pass(1);
    ASSERT_TRUE(outcome->done);
    ASSERT_FALSE(outcome->error) << errorOf(outcome);
    EXPECT_EQ(outcome->value->statusCode, 200);
    EXPECT_EQ(outcome->value->headers, (HttpHeaders{{"X-Server", "core"}}));
    EXPECT_EQ(outcome->value->body, QByteArray(R"({"ok":1})"));
    EXPECT_EQ(script.count("main_get_http_status"), 4);
    EXPECT_EQ(script.callsOf("main_get_http_status")[3].args, std::vector<std::string>{kUrlText});
}

struct FailureRow {
    std::string label;
    std::optional<std::string> outcome;
    std::string text;  // the whole text, or its beginning when it ends in "..."
};

class ProxiedFailures : public Proxied, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(ProxiedFailures, FailWithTheirText) {
    const FailureRow& row = GetParam();
    // The first status call, made inside send(), finds the request running. The faulty outcome
    // comes with the next one, after 100 ms.
    script.httpAnswers[kUrlText] = {" ", row.outcome};
    auto outcome = send(kUrl, HttpMethod::post, std::nullopt, HttpBody(QStringLiteral("{}")));
    pass(100);
    ASSERT_TRUE(outcome->done);
    ASSERT_TRUE(outcome->error);
    EXPECT_THROW(std::rethrow_exception(outcome->error), HttpError);
    // The text of a syntax error comes from the JSON library and goes on with details after the
    // part in the row, so such a row ends in "..." and only its beginning is compared.
    if (row.text.ends_with("..."))
        EXPECT_EQ(errorOf(outcome).rfind(row.text.substr(0, row.text.size() - 3), 0), 0u) << errorOf(outcome);
    else
        EXPECT_EQ(errorOf(outcome), row.text);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, ProxiedFailures, ::testing::Values(
    FailureRow{"null", std::nullopt, "The HTTP request failed"},
    FailureRow{"not_json", "<html>", "Failed to parse response: [json.exception.parse_error..."},
    FailureRow{"not_an_object", "[200]", "Failed to parse response: the answer is not an object"},
    FailureRow{"status_code_text", R"({"status_code":"200","headers":{},"body":""})",
               "Failed to parse response: \"status_code\" is not an integer"},
    FailureRow{"status_code_fraction", R"({"status_code":200.5,"headers":{},"body":""})",
               "Failed to parse response: \"status_code\" is not an integer"},
    FailureRow{"body_missing", R"({"status_code":200,"headers":{}})", "Failed to parse response: \"body\" is not a text"},
    FailureRow{"body_object", R"({"status_code":200,"headers":{},"body":{}})",
               "Failed to parse response: \"body\" is not a text"},
    FailureRow{"headers_list", R"({"status_code":200,"headers":[],"body":""})",
               "Failed to parse response: \"headers\" is not an object"},
    FailureRow{"header_number", R"({"status_code":200,"headers":{"Age":5},"body":""})",
               "Failed to parse response: the header \"Age\" is not a text"}),
    quillmar::testing::ByLabel{});
// clang-format on

struct ProxiedMethodRow {
    std::string label;
    HttpMethod method;
    std::optional<HttpHeaders> headers;
    std::optional<HttpBody> body;
    std::vector<std::string> args;  // after the URL
};

class ProxiedMethods : public Proxied, public ::testing::WithParamInterface<ProxiedMethodRow> {};

TEST_P(ProxiedMethods, HandTheCoreTheMethodBodyAndHeaderJson) {
    const ProxiedMethodRow& row = GetParam();
    // The outcome is there at the first status call, so this test needs no virtual time.
    script.httpAnswers[kUrlText] = {kOutcome};
    auto outcome = send(kUrl, row.method, row.headers, row.body);
    settle();
    ASSERT_TRUE(outcome->done);
    ASSERT_FALSE(outcome->error) << errorOf(outcome);
    ASSERT_EQ(script.count("main_http_request"), 1);
    std::vector<std::string> expected{kUrlText};
    expected.insert(expected.end(), row.args.begin(), row.args.end());
    EXPECT_EQ(script.callsOf("main_http_request")[0].args, expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, ProxiedMethods, ::testing::Values(
    ProxiedMethodRow{.label = "delete_with_body", .method = HttpMethod::delete_, .headers = std::nullopt,
                     .body = HttpBody(QStringLiteral("[\"p1\"]")),
                     .args = {"delete", "[\"p1\"]", R"({"Content-Type":"application/json"})"}},
    ProxiedMethodRow{.label = "get_without_body", .method = HttpMethod::get,
                     .headers = HttpHeaders{{"Authorization", "Bearer t"}}, .body = std::nullopt,
                     .args = {"get", "<none>", R"({"Authorization":"Bearer t"})"}},
    ProxiedMethodRow{.label = "post", .method = HttpMethod::post,
                     .headers = HttpHeaders{{"Authorization", "Bearer t"}, {"Content-Type", "application/json"}},
                     .body = HttpBody(QStringLiteral("{\"a\":\"\u00e9\"}")),
                     .args = {"post", "{\"a\":\"\xc3\xa9\"}", R"({"Authorization":"Bearer t","Content-Type":"application/json"})"}},
    ProxiedMethodRow{.label = "put_empty_headers", .method = HttpMethod::put, .headers = HttpHeaders{},
                     .body = HttpBody(QString()), .args = {"put", "", "{}"}}),
    quillmar::testing::ByLabel{});
// clang-format on

TEST_F(Proxied, AByteBodyFailsBeforeAnythingIsSent) {
    // These two bytes are not valid UTF-8, so they could not become the text argument that the
    // core call takes. The request is refused instead of being sent altered.
    auto outcome = send(kUrl, HttpMethod::post, std::nullopt, HttpBody(QByteArray("\x1f\x8b", 2)));
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(errorOf(outcome), "A byte body cannot be sent through the proxy");
    EXPECT_EQ(script.count("main_http_request"), 0);
}

TEST_F(Proxied, OverlappingRequestsToOneUrlEachGetTheirOwnOutcomeInOrder) {
    const std::string refused = R"({"status_code":200,"headers":{},"body":"{\"error\":\"refused\"}"})";
    const std::string accepted = R"({"status_code":200,"headers":{},"body":""})";
    // One list serves both requests because the URL is its key. The first takes " " and the
    // refusal, the second " " and the acceptance. If they overlapped in the core, the second could
    // pick up the refusal meant for the first.
    script.httpAnswers[kUrlText] = {" ", refused, " ", accepted};
    auto first = send(kUrl, HttpMethod::put, std::nullopt, HttpBody(QStringLiteral("{\"id\":\"1\",\"alias\":\"a\"}")));
    auto second = send(kUrl, HttpMethod::put, std::nullopt, HttpBody(QStringLiteral("{\"id\":\"1\",\"hash\":\"h\"}")));
    // The second request exists already but waits for its turn, so the core has seen one start.
    EXPECT_EQ(script.count("main_http_request"), 1);
    pass(100);
    ASSERT_TRUE(first->done);
    ASSERT_FALSE(first->error) << errorOf(first);
    EXPECT_EQ(first->value->body, QByteArray(R"({"error":"refused"})"));
    // By now the second request has started and used its " ", which is why another 100 ms are
    // enough for its outcome.
    EXPECT_FALSE(second->done);
    pass(100);
    ASSERT_TRUE(second->done);
    ASSERT_FALSE(second->error) << errorOf(second);
    EXPECT_EQ(second->value->body, QByteArray());
    const auto starts = script.callsOf("main_http_request");
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].args[2], "{\"id\":\"1\",\"alias\":\"a\"}");
    EXPECT_EQ(starts[1].args[2], "{\"id\":\"1\",\"hash\":\"h\"}");
    // The turns are kept outside the fixture, under the URL. One left over would hold up the next
    // request to kUrl, even in another test.
    EXPECT_EQ(utils::UrlTurn::queued(kUrl), 0);
}

TEST_F(Proxied, RequestsToOtherUrlsDoNotWait) {
    const QString other = kUrl + QStringLiteral("-other");
    script.httpAnswers[kUrlText] = {" ", " ", kOutcome};
    script.httpAnswers[other.toStdString()] = {kOutcome};
    auto slow = send(kUrl, HttpMethod::get);
    auto fast = send(other, HttpMethod::get);
    // Complete without virtual time, while the request to kUrl still has two polls ahead of it.
    // Turns are taken for each URL separately.
    ASSERT_TRUE(fast->done);
    EXPECT_FALSE(fast->error) << errorOf(fast);
    EXPECT_FALSE(slow->done);
    pass(200);
    EXPECT_TRUE(slow->done);
}

TEST_F(Proxied, AFailedRequestPassesTheTurnOn) {
    // The first request takes " " and then none, and fails at 100 ms. The turn has to be given up
    // on that path as well, or the second request would never start.
    script.httpAnswers[kUrlText] = {" ", std::nullopt, kOutcome};
    auto first = send(kUrl, HttpMethod::get);
    auto second = send(kUrl, HttpMethod::get);
    pass(100);
    ASSERT_TRUE(first->done);
    EXPECT_EQ(errorOf(first), "The HTTP request failed");
    // The second request finds kOutcome at its first status call, so queued events suffice and
    // time stands still.
    settle();
    ASSERT_TRUE(second->done);
    EXPECT_FALSE(second->error) << errorOf(second);
    EXPECT_EQ(utils::UrlTurn::queued(kUrl), 0);
}

TEST_F(Proxied, ARefusalOfTheCoreFailsTheRequest) {
    script.pendingHttp.insert(kUrlText);  // another process's request holds the URL
    auto outcome = send(kUrl, HttpMethod::get);
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(errorOf(outcome), "The HTTP request failed");
    // After a refusal there is nothing to poll for: a status call would read the outcome of the
    // request that holds the URL.
    EXPECT_EQ(script.count("main_get_http_status"), 0);
    EXPECT_EQ(utils::UrlTurn::queued(kUrl), 0);
}

// A window of its own for a test that closes it: window IDs are never reused in a process.
std::shared_ptr<bridge::QuillmarImpl> freshWindow() {
    // Counts up from 1000, clear of the window 0 that the fixture's own bridge uses, and is static
    // so that the numbers go on from test to test.
    static std::int64_t next = 1000;
    return std::make_shared<bridge::QuillmarImpl>(quillmar::testing::inProcessCore(), next++);
}

// The window closes as a UiInstance's shutdown closes it: its ports first, then the bridge goes
// unless another holder keeps it.
void closeWindow(std::shared_ptr<bridge::QuillmarImpl>& window, bool keptElsewhere,
                 std::shared_ptr<bridge::QuillmarImpl>& holder) {
    // The ID has to be read while window still points to the bridge, as reset() leaves it null.
    bridge::PortRegistry::process().closeWindow(window->windowId());
    // Copied before the reset, so that the bridge keeps at least one owner when the row asks for
    // that.
    if (keptElsewhere) holder = window;
    window.reset();
}

struct GoneRow {
    std::string label;
    // A request cannot rely on the bridge being destroyed to learn that its window has closed.
    // With another owner the bridge is still alive, and the polling must stop all the same.
    bool bridgeKeptElsewhere;
};

class WindowGone : public Proxied, public ::testing::WithParamInterface<GoneRow> {};

TEST_P(WindowGone, ThePollStopsTouchingTheBridgeAndTheRequestFailsLogged) {
    quillmar::testing::LogCapture logs;
    // Each row uses an address of its own, so whatever the abandoned request leaves behind cannot
    // hold up a request to a different URL.
    const QString url = kUrl + QStringLiteral("/gone-") + QString::fromStdString(GetParam().label);
    script.httpAnswers[url.toStdString()] = {" ", " ", " ", kOutcome};
    std::shared_ptr<bridge::QuillmarImpl> window = freshWindow();
    std::shared_ptr<bridge::QuillmarImpl> holder;
    // Started by hand because send() would use the fixture's bridge, and this request must run on
    // the window that is about to close.
    auto outcome = quillmar::testing::start(HttpService(window).sendRequest(QUrl(url), HttpMethod::get, {}, {}));
    settle();
    ASSERT_EQ(script.count("main_get_http_status"), 1);
    closeWindow(window, GetParam().bridgeKeptElsewhere, holder);
    // Long enough for a poll that wrongly went on to use up the three " " entries and reach
    // kOutcome.
    pass(HttpService::kPollMs * 3);
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(errorOf(outcome), "The HTTP request failed");
    EXPECT_EQ(script.count("main_get_http_status"), 1);
    EXPECT_EQ(
        logs.lines("http_service", vorn_common::log::Level::Warn),
        std::vector<std::string>{"the window of the request to " + url.toStdString() + " is gone; the request ends"});
}

INSTANTIATE_TEST_SUITE_P(Rows, WindowGone,
                         ::testing::Values(GoneRow{.label = "bridge_released", .bridgeKeptElsewhere = false},
                                           GoneRow{.label = "bridge_kept_by_a_holder", .bridgeKeptElsewhere = true}),
                         quillmar::testing::ByLabel{});

struct UnreadRow {
    std::string label;
    bool nextWaitsAlready;   // the next request is queued before the first one ends
    bool firstWindowCloses;  // otherwise the first caller drops its task
};

class UnreadOutcome : public Proxied, public ::testing::WithParamInterface<UnreadRow> {};

// The core refuses a request to a URL whose outcome is unread, so the queue reads an outcome left
// behind before the next request starts, and the next request gets its own outcome.
TEST_P(UnreadOutcome, TheNextRequestOfTheUrlStartsAndGetsItsOwnOutcome) {
    const UnreadRow& row = GetParam();
    quillmar::testing::LogCapture logs;
    const QString url = kUrl + QStringLiteral("/unread-") + QString::fromStdString(row.label);
    const std::string left = R"({"status_code":200,"headers":{},"body":"first"})";
    const std::string own = R"({"status_code":200,"headers":{},"body":"second"})";
    // The first request takes the first " " in every row. The second " " and the text "first" are
    // what remains of its outcome, and "second" belongs to the next request, which would get the
    // wrong body if the rest were not read beforehand.
    script.httpAnswers[url.toStdString()] = {" ", " ", left, own};
    std::shared_ptr<bridge::QuillmarImpl> window = freshWindow();
    // Stays null: closeWindow() is told here that nobody else keeps the bridge, and only its
    // signature needs the argument.
    std::shared_ptr<bridge::QuillmarImpl> holder;
    // An optional, so that the rows in which the caller loses interest can destroy the task early
    // with reset(). In the other rows it lives to the end of the test.
    std::optional<QCoro::Task<HttpResponse>> first(
        HttpService(window).sendRequest(QUrl(url), HttpMethod::put, {}, HttpBody(QStringLiteral("1"))));
    settle();
    ASSERT_EQ(script.count("main_http_request"), 1);
    std::shared_ptr<quillmar::testing::TaskOutcome<HttpResponse>> second;
    if (row.nextWaitsAlready) second = send(url, HttpMethod::put, {}, HttpBody(QStringLiteral("2")));
    if (row.firstWindowCloses)
        closeWindow(window, false, holder);
    else
        first.reset();
    // One period brings the next poll of the first request, where it notices that its window is
    // gone. In the rows with nextWaitsAlready the turn then passes to the request that is waiting.
    pass(HttpService::kPollMs);
    if (!row.nextWaitsAlready) second = send(url, HttpMethod::put, {}, HttpBody(QStringLiteral("2")));
    pass(HttpService::kPollMs * 2);
    ASSERT_TRUE(second->done);
    ASSERT_FALSE(second->error) << errorOf(second);
    EXPECT_EQ(second->value->body, QByteArray("second"));
    const auto starts = script.callsOf("main_http_request");
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1].args[2], "2");
    EXPECT_EQ(utils::UrlTurn::queued(url), 0);
    // An empty list shows that the abandoned outcome was really read and not merely skipped.
    EXPECT_TRUE(script.httpAnswers[url.toStdString()].empty());
    // Only an outcome that its own request left unread is read by the next one.
    const std::string reading =
        "an earlier request to " + url.toStdString() + " ended before its outcome was read; reading it first";
    const std::vector<std::string> warnings = logs.lines("http_service", vorn_common::log::Level::Warn);
    // A request whose task was dropped runs on and reads its own outcome, so the next one finds
    // nothing left to read and the warning is missing. Only a closed window leaves the outcome
    // behind.
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), reading), row.firstWindowCloses ? 1 : 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, UnreadOutcome, ::testing::Values(
    UnreadRow{.label = "window_closed_next_made_later", .nextWaitsAlready = false, .firstWindowCloses = true},
    UnreadRow{.label = "window_closed_next_waiting", .nextWaitsAlready = true, .firstWindowCloses = true},
    UnreadRow{.label = "task_dropped_next_made_later", .nextWaitsAlready = false, .firstWindowCloses = false},
    UnreadRow{.label = "task_dropped_next_waiting", .nextWaitsAlready = true, .firstWindowCloses = false}),
    quillmar::testing::ByLabel{});
// clang-format on

// The account server with one signed-in user whose token is "t-1" and `peers` accessible peers.
server::Fixture withPeers(int peers) {
    server::User user;
    user.name = "alice";
    user.password = "pw";
    user.token = "t-1";
    server::Fixture fixture;
    fixture.users.push_back(user);
    // The IDs count up from 1000, so 250 peers end at 1249 and a test can check the first and the
    // last of them.
    for (int i = 0; i < peers; ++i) fixture.accessible_peers.push_back({{"id", std::to_string(1000 + i)}});
    return fixture;
}

// Has to carry the same token that withPeers() gives its user.
const HttpHeaders kBearer{{"Authorization", "Bearer t-1"}};

TEST_F(HttpServiceTest, APagedListOf250IsPulledInThreeRequests) {
    auto accounts = startServer(withPeers(250));
    ASSERT_TRUE(accounts);
    // The address already has a query of its own. The requests checked at the end contain just
    // current and pageSize, so the pull replaces stale=1 and does not append to it.
    auto pulled = quillmar::testing::start(
        utils::pullPages(core, {.url = QUrl(QString::fromStdString(accounts->base_url() + "/api/peers?stale=1")),
                                .method = HttpMethod::get,
                                .params = {},
                                .headers = kBearer}));
    ASSERT_TRUE(quillmar::testing::waitUntil([&] { return pulled->done; }));
    ASSERT_FALSE(pulled->error) << quillmar::testing::errorText(pulled->error);
    EXPECT_FALSE(pulled->value->error);
    // With 100 items to a page, 250 arrive as 100, 100 and 50.
    EXPECT_EQ(pulled->value->pages, 3);
    ASSERT_EQ(pulled->value->data.size(), 250u);
    EXPECT_EQ(pulled->value->data.front()["id"], "1000");
    EXPECT_EQ(pulled->value->data.back()["id"], "1249");
    const server::Json requests = accounts->requests();
    ASSERT_EQ(requests.size(), 3u);
    for (int page = 1; page <= 3; ++page)
        EXPECT_EQ(requests[page - 1]["query"], (server::Json{{"current", std::to_string(page)}, {"pageSize", "100"}}));
}

TEST_F(HttpServiceTest, APagedPostSendsCurrentAndPageSizeBeforeItsOwnParameters) {
    auto accounts = startServer(answering("/api/ab/peers", 200, R"({"total":1,"data":[{"id":"7"}]})"));
    ASSERT_TRUE(accounts);
    auto pulled = quillmar::testing::start(
        utils::pullPages(core, {.url = QUrl(QString::fromStdString(accounts->base_url() + "/api/ab/peers")),
                                .method = HttpMethod::post,
                                .params = {{"ab", "g-personal"}},
                                .headers = kBearer}));
    ASSERT_TRUE(quillmar::testing::waitUntil([&] { return pulled->done; }));
    ASSERT_FALSE(pulled->error) << quillmar::testing::errorText(pulled->error);
    const server::Json requests = accounts->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "POST");
    // Compared as text because the order counts: the recorded object keeps the parameters as they
    // arrived, while sorted keys would put "ab" first. Even for a POST they travel in the query.
    EXPECT_EQ(requests[0]["query"].dump(), R"({"current":"1","pageSize":"100","ab":"g-personal"})");
    EXPECT_EQ(pulled->value->data, (std::vector<nlohmann::ordered_json>{{{"id", "7"}}}));
}

struct PageRow {
    std::string label;
    int status;
    std::string body;
    // None means that the pull ended normally, which includes replies that contributed nothing.
    std::optional<std::string> error;
    size_t items;
};

class PagedReplies : public HttpServiceTest, public ::testing::WithParamInterface<PageRow> {};

TEST_P(PagedReplies, EndThePullAsTheyAnswer) {
    const PageRow& row = GetParam();
    auto accounts = startServer(answering("/api/users", row.status, row.body));
    ASSERT_TRUE(accounts);
    auto pulled = quillmar::testing::start(
        utils::pullPages(core, {.url = QUrl(QString::fromStdString(accounts->base_url() + "/api/users")),
                                .method = HttpMethod::get,
                                .params = {{"accessible", ""}, {"status", "1"}},
                                .headers = kBearer}));
    ASSERT_TRUE(quillmar::testing::waitUntil([&] { return pulled->done; }));
    ASSERT_FALSE(pulled->error) << quillmar::testing::errorText(pulled->error);
    // The highest total in the rows is 5, well within one page of 100, so no reply may lead to a
    // second request.
    EXPECT_EQ(pulled->value->pages, 1);
    EXPECT_EQ(pulled->value->statusCode, row.status);
    // Converted to an optional std::string so that it can be compared with the row. A missing
    // error stays distinct from an empty one.
    EXPECT_EQ(pulled->value->error ? std::optional(pulled->value->error->toStdString()) : std::nullopt, row.error);
    // An error discards the items of its own page: error_with_200 also carries one and must yield
    // none. Items without a total are not taken either, so [1,2] counts as 0.
    EXPECT_EQ(pulled->value->data.size(), row.items);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, PagedReplies, ::testing::Values(
    PageRow{.label = "error_with_200", .status = 200, .body = R"({"error":"no access","total":5,"data":[1]})", .error = "no access", .items = 0},
    PageRow{.label = "error_with_401", .status = 401, .body = R"({"error":"Invalid token"})", .error = "Invalid token", .items = 0},
    PageRow{.label = "status_without_error", .status = 500, .body = "oops", .error = "HTTP 500", .items = 0},
    PageRow{.label = "no_total_adds_nothing", .status = 200, .body = R"({"data":[1,2]})", .error = std::nullopt, .items = 0},
    PageRow{.label = "data_not_a_list", .status = 200, .body = R"({"total":3,"data":{"id":"1"}})", .error = std::nullopt, .items = 0},
    PageRow{.label = "last_page", .status = 200, .body = R"({"total":2,"data":[{"id":"1"},{"id":"2"}]})", .error = std::nullopt, .items = 2},
    PageRow{.label = "not_json", .status = 200, .body = "<html>", .error = "the page is not JSON", .items = 0}),
    quillmar::testing::ByLabel{});
// clang-format on

TEST_F(Proxied, APagedListWhoseTotalNeverEndsStopsAfterTenThousandPagesLoggedOnce) {
    quillmar::testing::LogCapture logs;
    // A function instead of the usual list, because each page has a URL of its own and a fixed key
    // would match only one. The claimed total of 1000000000 would need ten million pages of 100,
    // far beyond the limit.
    script.httpAnswer = [](const std::string&) {
        return std::optional<std::string>(
            R"({"status_code":200,"headers":{},"body":"{\"total\":1000000000,\"data\":[]}"})");
    };
    auto pulled = quillmar::testing::start(
        utils::pullPages(core, {.url = QUrl(QStringLiteral("http://127.0.0.1:9/api/device-group/accessible")),
                                .method = HttpMethod::get,
                                .params = {},
                                .headers = kBearer}));
    // Given a longer limit than the other waits, as ten thousand requests have to pass through the
    // core.
    ASSERT_TRUE(quillmar::testing::waitUntil([&] { return pulled->done; }, 60000));
    ASSERT_FALSE(pulled->error) << quillmar::testing::errorText(pulled->error);
    EXPECT_EQ(pulled->value->pages, utils::kMaxPages);
    // Reaching the page limit is no error for the caller, who gets what was gathered; the log
    // alone tells that the list was cut.
    EXPECT_FALSE(pulled->value->error);
    EXPECT_EQ(script.count("main_http_request"), utils::kMaxPages);
    EXPECT_EQ(script.callsOf("main_http_request").back().args[0],
              "http://127.0.0.1:9/api/device-group/accessible?current=10000&pageSize=100");
    // Comparing the whole list of warnings also proves that there is just one. It names the path
    // without host and query, so it does not depend on the page reached.
    EXPECT_EQ(logs.lines("http_service", vorn_common::log::Level::Warn),
              std::vector<std::string>{"the paged list /api/device-group/accessible stopped after 10000 pages; the "
                                       "server says 1000000000 items"});
}

}  // namespace
