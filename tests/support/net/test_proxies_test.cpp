// The loopback HTTP proxy serves plain-http origins as real proxies do: absolute-form requests
// go on to a real origin on loopback and its answers come back, recorded beside the CONNECTs.

#include "tests/support/net/test_proxies.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/connect.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "tests/support/net/loopback.h"
#include "tests/support/net/run_async.h"

namespace quillmar::testing {
namespace {

using asio::awaitable;
using asio::ip::tcp;
// With this token an awaited operation hands back its error code in a tuple instead of throwing,
// so a connection that ends early is a value to look at and does not end the coroutine.
constexpr auto kAsTuple = asio::experimental::as_tuple(asio::use_awaitable);

// An HTTP origin on loopback: each connection's one request (head and Content-Length body) is
// kept, and answered with "origin saw <method and path>" and the body it got.
class Origin {
  public:
    // This only queues serve(), which makes progress while io runs. The tests therefore pass the
    // same io to run_async, so that origin and client advance together.
    explicit Origin(asio::io_context& io) : listener_(io) { asio::co_spawn(io, serve(), asio::detached); }
    uint16_t port() const { return listener_.port(); }
    std::string authority() const { return "127.0.0.1:" + std::to_string(port()); }
    const std::vector<std::string>& received() const { return received_; }

  private:
    awaitable<void> serve() {
        // Connections are served one at a time. The socket dies at the end of each turn, which
        // closes the connection as the answer's "Connection: close" announces.
        for (;;) {
            tcp::socket socket = co_await listener_.accept();
            std::string buffer;
            // The read may take in more than the head: n counts up to and including the blank
            // line, and whatever lies behind it in the buffer is the start of the body.
            auto [ec, n] = co_await asio::async_read_until(socket, asio::dynamic_buffer(buffer), "\r\n\r\n", kAsTuple);
            // A peer that closes before a whole head has arrived is dropped unrecorded, and the
            // loop goes on to the next connection.
            if (ec) continue;
            const std::string head = buffer.substr(0, n);
            size_t length = 0;
            // The name is matched with exactly this spelling, and a head without it counts as
            // having no body. The 16 is the length of "Content-Length: ", so "Content-Length: 18"
            // leaves "18" for stoul.
            if (auto at = head.find("Content-Length: "); at != std::string::npos)
                length = std::stoul(head.substr(at + 16, head.find("\r\n", at) - at - 16));
            std::string body = buffer.substr(n);
            // Only the missing rest is awaited. Asking for the full length again would wait for
            // bytes that the client has already sent.
            if (body.size() < length) body += co_await read_exactly(socket, length - body.size());
            received_.push_back(head + body);
            // Cutting at " HTTP/" leaves method and path: "GET /plain HTTP/1.1" without a body
            // becomes "origin saw GET /plain|", 22 bytes long.
            const std::string content = "origin saw " + head.substr(0, head.find(" HTTP/")) + "|" + body;
            co_await write_all(socket, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(content.size()) +
                                           "\r\nConnection: close\r\n\r\n" + content);
        }
    }

    LoopbackListener listener_;
    std::vector<std::string> received_;
};

// Sends `bytes` to the proxy in one write and reads its answer until it closes.
awaitable<std::string> through_proxy(uint16_t proxy_port, std::string bytes) {
    tcp::socket socket(co_await asio::this_coro::executor);
    auto [connect_error] =
        co_await socket.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), proxy_port), kAsTuple);
    if (connect_error) co_return "connect failed";
    co_await write_all(socket, std::move(bytes));
    std::string answer;
    // The read has no size limit, so it finishes when the connection ends. That end arrives as an
    // error, which is dropped on purpose, and the answer keeps what came before it.
    co_await asio::async_read(socket, asio::dynamic_buffer(answer), kAsTuple);
    co_return answer;
}

// This has to stay byte for byte what Origin::serve writes, since the tests compare whole answers.
std::string answer_with(const std::string& content) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(content.size()) + "\r\nConnection: close\r\n\r\n" +
           content;
}

// The target and the origin's path are separate fields because they differ when the URL has no
// path: an empty target must reach the origin as "/".
struct AbsoluteCase {
    const char* label;
    const char* method;
    const char* target;  // after "http://<origin>"
    const char* origin_path;
    const char* body;
};

class AbsoluteForm : public ::testing::TestWithParam<AbsoluteCase> {};

// clang-format off
INSTANTIATE_TEST_SUITE_P(HttpConnectProxy, AbsoluteForm, ::testing::Values(
    AbsoluteCase{.label = "get_with_query", .method = "GET", .target = "/api/ab/peers?current=1&pageSize=100",
                 .origin_path = "/api/ab/peers?current=1&pageSize=100", .body = ""},
    AbsoluteCase{.label = "post_with_body", .method = "POST", .target = "/api/login",
                 .origin_path = "/api/login", .body = R"({"username":"ann"})"},
    AbsoluteCase{.label = "no_path", .method = "DELETE", .target = "", .origin_path = "/", .body = "[1]"}),
    [](const auto& info) { return std::string(info.param.label); });
// clang-format on

TEST_P(AbsoluteForm, GoesOnToTheOriginInOriginFormAndItsAnswerComesBack) {
    const auto& c = GetParam();
    asio::io_context io;
    Origin origin(io);
    HttpConnectProxy proxy;
    const std::string body = c.body;
    // The two proxy headers stand between Host and Content-Length, so the comparison below shows
    // both that they are taken out and that their neighbours stay intact and in order.
    const std::string headers = "Host: " + origin.authority() +
                                "\r\nProxy-Connection: Keep-Alive\r\nProxy-Authorization: Basic dTpw\r\n" +
                                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    const std::string head =
        std::string(c.method) + " http://" + origin.authority() + c.target + " HTTP/1.1\r\n" + headers;

    // Head and body leave in one write, so the proxy may receive body bytes together with the head
    // and must still pass them on.
    const std::string answer = run_async(io, through_proxy(proxy.port(), head + body));

    EXPECT_EQ(answer, answer_with("origin saw " + std::string(c.method) + " " + c.origin_path + "|" + body));
    // The fatal form stops the test here, as indexing an empty list on the next line would be
    // undefined.
    ASSERT_EQ(origin.received().size(), 1u);
    EXPECT_EQ(origin.received()[0], std::string(c.method) + " " + c.origin_path +
                                        " HTTP/1.1\r\nHost: " + origin.authority() +
                                        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    // The record holds the head alone, without the body, and still with the proxy headers that the
    // origin never saw.
    EXPECT_EQ(proxy.requests(), std::vector<std::string>{head});
}

TEST(HttpConnectProxy, RecordsAbsoluteFormsBesideTheConnectsItServes) {
    asio::io_context io;
    Origin origin(io);
    HttpConnectProxy proxy;
    const std::string connect =
        "CONNECT " + origin.authority() + " HTTP/1.1\r\nHost: " + origin.authority() + "\r\n\r\n";
    const std::string tunnelled = "GET /through-the-tunnel HTTP/1.1\r\nHost: " + origin.authority() + "\r\n\r\n";
    const std::string absolute =
        "GET http://" + origin.authority() + "/plain HTTP/1.1\r\nHost: " + origin.authority() + "\r\n\r\n";

    // The tunnelled request follows the CONNECT without waiting for the 200, so this also covers
    // bytes that reach the proxy before the tunnel stands. The answer is the proxy's 200 head
    // followed directly by the origin's.
    EXPECT_EQ(run_async(io, through_proxy(proxy.port(), connect + tunnelled)),
              "HTTP/1.1 200 Connection established\r\n\r\n" + answer_with("origin saw GET /through-the-tunnel|"));
    EXPECT_EQ(run_async(io, through_proxy(proxy.port(), absolute)), answer_with("origin saw GET /plain|"));
    // The GET inside the tunnel is missing from the list, because after a CONNECT the proxy relays
    // bytes and records no further heads.
    EXPECT_EQ(proxy.requests(), (std::vector<std::string>{connect, absolute}));
}

TEST(HttpConnectProxy, AnswersBadGatewayForAnOriginThatIsNotThereAndBadRequestForOtherForms) {
    asio::io_context io;
    HttpConnectProxy proxy;
    // Nothing should be listening on this port, so the proxy's own connect fails and the 502 comes
    // from the proxy itself.
    const std::string gone = "127.0.0.1:" + std::to_string(closed_loopback_port());
    const std::string absolute = "GET http://" + gone + "/x HTTP/1.1\r\nHost: " + gone + "\r\n\r\n";
    EXPECT_EQ(run_async(io, through_proxy(proxy.port(), absolute)),
              "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    const std::string origin_form = "GET /x HTTP/1.1\r\nHost: " + gone + "\r\n\r\n";
    EXPECT_EQ(run_async(io, through_proxy(proxy.port(), origin_form)),
              "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    // Requests that were turned down are recorded like the served ones.
    EXPECT_EQ(proxy.requests(), (std::vector<std::string>{absolute, origin_form}));
}

}  // namespace
}  // namespace quillmar::testing
