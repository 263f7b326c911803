/*
 * Checks which transport connect_tcp picks for a target: plain TCP, a WebSocket, or TCP through a
 * proxy. The options and the proxy must be set before the connect, because the choice is made
 * there. The tests then look at which alternative the returned TransportStream holds. A round trip
 * over the stream, or the request a test server recorded, shows that the connection reached the
 * intended end.
 */
#include "libs/vorn_common/src/socket_client/socket_client.h"

#include <gtest/gtest.h>

#include "libs/vorn_common/src/config/options.h"
#include "libs/vorn_common/src/config/socks.h"
#include "src/common/stream_next_timeout.h"
#include "tests/support/net/beast_ws_server.h"
#include "tests/support/net/fake_rendezvous_server.h"
#include "tests/support/net/run_async.h"
#include "tests/support/net/test_proxies.h"
#include "tests/support/temp_home.h"

namespace {

using asio::awaitable;
using quillmar::testing::run_async;
using vorn_common::config::config_set_option;
using vorn_common::socket_client::connect_tcp;
using vorn_common::stream::TransportStream;

class ConnectTcp : public ::testing::Test {
  protected:
    quillmar::testing::TempHome home;
    asio::io_context io;
    quillmar::testing::FakeRendezvousServer rendezvous;

    // Fails the test with the error's own text if the connect fails, and then returns a default
    // stream so the caller can go on. The lambda is called on the spot; its closure lives until
    // run_async returns, so the captured references stay valid while the coroutine runs.
    TransportStream connect(std::string target) {
        return run_async(io, [&]() -> awaitable<TransportStream> {
            auto stream = co_await connect_tcp(target, 3000);
            EXPECT_EQ(stream.ok() ? "<ok>" : stream.error().text, "<ok>");
            co_return stream.ok() ? std::move(*stream) : TransportStream();
        }());
    }

    // Returns the port in the server's answer, or -1 if none arrives within 3000 ms. The tests
    // script a port of their own, so a match shows that the fake server answered.
    int32_t nat_port(TransportStream& stream) {
        return run_async(io, [&]() -> awaitable<int32_t> {
            vorn_common::protos::RendezvousMessage request;
            request.mutable_nat_test_request()->set_serial(3);
            EXPECT_TRUE((co_await vorn_common::stream::stream_send(stream, request)).ok());
            auto answer = co_await quillmar::common::stream_next_timeout(stream, 3000);
            co_return answer ? answer->nat_test_response().port() : -1;
        }());
    }
};

TEST_F(ConnectTcp, APlainTargetIsATcpStream) {
    rendezvous.set_script({.port = 1234});
    TransportStream stream = connect(rendezvous.address());
    EXPECT_TRUE(std::holds_alternative<vorn_common::tcp::FramedStream>(stream));
    EXPECT_EQ(nat_port(stream), 1234);
}

TEST_F(ConnectTcp, WithWebSocketsAllowedAnAddressGoesToItsWebSocketPort) {
    quillmar::testing::BeastWsServer server;
    config_set_option("allow-websocket", "Y");
    TransportStream stream = connect("127.0.0.1:" + std::to_string(server.port() - 2));
    EXPECT_TRUE(std::holds_alternative<vorn_common::websocket::WsFramedStream>(stream));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(server.requests()[0].starts_with("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port())));
}

TEST_F(ConnectTcp, AWebSocketUrlIsOpenedWhateverTheOptionHolds) {
    quillmar::testing::BeastWsServer server;
    // The option is not set here, so the URL's scheme alone selects the WebSocket.
    TransportStream stream = connect(server.url());
    EXPECT_TRUE(std::holds_alternative<vorn_common::websocket::WsFramedStream>(stream));
}

// Decided fault: with a proxy in force nothing goes around it, WebSocket allowed or not.
TEST_F(ConnectTcp, WithAProxyInForceWebSocketsAreNotUsed) {
    quillmar::testing::HttpConnectProxy proxy;
    vorn_common::config::set_socks(vorn_common::config::Socks5Server{proxy.url(), "", ""});
    config_set_option("allow-websocket", "Y");
    rendezvous.set_script({.port = 5555});
    TransportStream stream = connect(rendezvous.address());
    EXPECT_TRUE(std::holds_alternative<vorn_common::tcp::FramedStream>(stream));
    EXPECT_EQ(nat_port(stream), 5555);
    // The answer alone would also arrive over a direct connection; the recorded request shows the
    // proxy was used.
    EXPECT_EQ(proxy.requests().size(), 1u);
    auto refused = run_async(io, connect_tcp("ws://127.0.0.1:9/ws/id", 1000));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text, "A WebSocket URL cannot be reached through the proxy: ws://127.0.0.1:9/ws/id");
}

}  // namespace
