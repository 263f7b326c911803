/*
 * Walks the client side of a WebSocket opening handshake in the order a connection needs it: a URL
 * is split into a target, the target and a key become the request text, and the server's answer is
 * checked against the same key. Everything works on text, without a socket, and results and error
 * messages are compared word for word, so rewording a message breaks a test. The two tables run
 * one test per row, and the answer rows depend on a fixed key and the accept value that belongs to
 * it.
 */
#include "libs/vorn_common/src/websocket/ws_handshake.h"

#include <regex>

#include <gtest/gtest.h>

namespace {

using namespace vorn_common::websocket;

// The accept value is a SHA-1 digest in base64: 20 bytes give 28 characters, the last of them
// padding.
TEST(WsHandshake, AcceptValueOfTheProtocolsExample) {
    EXPECT_EQ(ws_accept_for("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

// Sixteen bytes need 22 base64 characters and two padding signs: the first 15 fill 20 characters
// and the last byte takes two more.
TEST(WsHandshake, KeysAreSixteenRandomBytesInBase64) {
    const std::string a = new_ws_key();
    const std::string b = new_ws_key();
    EXPECT_TRUE(std::regex_match(a, std::regex("[A-Za-z0-9+/]{22}==")));
    EXPECT_NE(a, b);
}

// The host and the Host header are checked apart because they differ: the host is lower case and
// without brackets, while the header keeps the spelling and the port of the URL.
struct TargetCase {
    std::string_view url;
    std::string_view host;
    uint16_t port;
    std::string_view host_header;
    std::string_view request_target;
};

class WsTargetTable : public ::testing::TestWithParam<TargetCase> {};

TEST_P(WsTargetTable, ReadsTheUrl) {
    auto target = ws_target(GetParam().url);
    // Stops the case on a failure, since the lines below read through the target.
    ASSERT_TRUE(target.ok()) << target.error().text;
    EXPECT_EQ(target->host, GetParam().host);
    EXPECT_EQ(target->port, GetParam().port);
    EXPECT_EQ(target->host_header, GetParam().host_header);
    EXPECT_EQ(target->request_target, GetParam().request_target);
}

// Without a port in the URL, ws gives 80 and wss 443, and the header names no port. A written port
// stays in the header even when it is the default, as in "h:80". A missing path becomes "/".
INSTANTIATE_TEST_SUITE_P(
    Urls, WsTargetTable,
    ::testing::Values(TargetCase{"ws://rs.example/ws/id", "rs.example", 80, "rs.example", "/ws/id"},
                      TargetCase{"wss://rs.example/ws/relay", "rs.example", 443, "rs.example", "/ws/relay"},
                      TargetCase{"ws://192.0.2.7:21118", "192.0.2.7", 21118, "192.0.2.7:21118", "/"},
                      TargetCase{"ws://[2001:db8::5]:21118", "2001:db8::5", 21118, "[2001:db8::5]:21118", "/"},
                      // User information never reaches the Host header.
                      TargetCase{"ws://user:secret@Host.Example:8080/p?q=1", "host.example", 8080, "Host.Example:8080",
                                 "/p?q=1"},
                      TargetCase{"ws://h:80/", "h", 80, "h:80", "/"}));

TEST(WsHandshake, UnusableUrlsFailBeforeAnyConnection) {
    struct Case {
        std::string_view url;
        std::string_view failure;
    };
    for (const Case& c :
         {Case{"not a url", "URL error: relative URL without a base"}, Case{"ws://", "URL error: empty host"},
          Case{"ws://user@/x", "URL error: empty host"}, Case{"other:opaque", "URL error: no host name in the URL"},
          Case{"other://", "URL error: no host name in the URL"}}) {
        auto target = ws_target(c.url);
        // "<ok>" stands in for an error text when a URL is accepted, so error() is read only on a
        // failure and the row still fails.
        EXPECT_EQ(target.ok() ? "<ok>" : target.error().text, c.failure) << c.url;
    }
    // Splitting accepts a foreign scheme that has a host. The scheme is refused in a separate
    // step, which a caller has to run as well.
    auto ftp = ws_target("ftp://h/");
    ASSERT_TRUE(ftp.ok());
    EXPECT_EQ(check_ws_scheme(*ftp).error().text, "URL error: unsupported URL scheme");
}

TEST(WsHandshake, TheRequestHasFiveHeadersInOrder) {
    auto target = ws_target("ws://user:pw@rs.example:21118/ws/id");
    ASSERT_TRUE(target.ok());
    EXPECT_EQ(ws_request(*target, "KEY"),
              "GET /ws/id HTTP/1.1\r\nHost: rs.example:21118\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
              "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: KEY\r\n\r\n");
}

// The head is an owning string because rows build it by concatenation; a view would outlive the
// temporary.
struct AnswerCase {
    std::string head;
    std::string_view failure;  // empty: accepted
};

class WsAnswerTable : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(WsAnswerTable, Check) {
    auto status = check_ws_response(GetParam().head, "dGhlIHNhbXBsZSBub25jZQ==");
    EXPECT_EQ(status.ok() ? "" : status.error().text, GetParam().failure);
}

// Carries its own line end, so a row can put it between other headers. The blank line that ends
// the head comes from the row.
const std::string kAccept = "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n";

// The second row shows that header names and values match in either case, that "upgrade" may be
// one item of a list and that the reason phrase is free. The row with status 200 has no headers,
// yet it reports the status, so that check comes first.
INSTANTIATE_TEST_SUITE_P(
    Answers, WsAnswerTable,
    ::testing::Values(
        AnswerCase{
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + kAccept + "\r\n", ""},
        AnswerCase{"HTTP/1.1 101 x\r\nupgrade: WebSocket\r\nconnection: keep-alive, upgrade\r\n" + kAccept + "\r\n",
                   ""},
        AnswerCase{"HTTP/1.1 200 OK\r\n\r\n", "WebSocket handshake failed: HTTP status 200"},
        AnswerCase{"HTTP/1.1 101 x\r\nConnection: Upgrade\r\n" + kAccept + "\r\n",
                   "WebSocket handshake failed: missing \"Upgrade: websocket\""},
        AnswerCase{"HTTP/1.1 101 x\r\nUpgrade: websocket\r\n" + kAccept + "\r\n",
                   "WebSocket handshake failed: missing \"Connection: upgrade\""},
        AnswerCase{"HTTP/1.1 101 x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: x\r\n\r\n",
                   "WebSocket handshake failed: Sec-WebSocket-Accept does not match the key"},
        AnswerCase{"HTTP/1.1 101 x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + kAccept +
                       "Sec-WebSocket-Extensions: permessage-deflate\r\n\r\n",
                   "WebSocket handshake failed: the server chose sec-websocket-extensions that was not asked for"},
        AnswerCase{"garbage\r\n\r\n", "WebSocket handshake failed: malformed status line"}));

}  // namespace
