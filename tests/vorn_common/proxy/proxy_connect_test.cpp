#include "libs/vorn_common/src/proxy/proxy_connect.h"

#include <gtest/gtest.h>

#include "libs/vorn_common/src/config/socks.h"
#include "libs/vorn_common/src/stream/transport_stream.h"
#include "src/common/stream_next_timeout.h"
#include "tests/support/log_capture.h"
#include "tests/support/net/fake_rendezvous_server.h"
#include "tests/support/net/loopback.h"
#include "tests/support/net/run_async.h"
#include "tests/support/net/test_ca.h"
#include "tests/support/net/test_proxies.h"
#include "tests/support/temp_home.h"

namespace {

using asio::awaitable;
using quillmar::testing::FakeRendezvousServer;
using quillmar::testing::HttpConnectProxy;
using quillmar::testing::LogCapture;
using quillmar::testing::run_async;
using quillmar::testing::Socks5Proxy;
using quillmar::testing::TestCa;
using vorn_common::config::Socks5Server;
using vorn_common::protos::RendezvousMessage;
using vorn_common::stream::TransportStream;
using vorn_common::tcp::TlsTrust;

constexpr uint64_t kTimeout = 3000;

template <class T>
std::string error_of(const vorn_common::Result<T>& result) {
    return result.ok() ? "<ok>" : result.error().text;
}

Socks5Server settings(std::string proxy, std::string user = "", std::string password = "") {
    return Socks5Server{std::move(proxy), std::move(user), std::move(password)};
}

awaitable<vorn_common::Result<TransportStream>> through(std::string destination, std::optional<Socks5Server> proxy,
                                                        uint64_t ms, TlsTrust trust) {
    co_return co_await vorn_common::proxy::proxy_connect_with(std::move(destination), std::nullopt, ms,
                                                              std::move(proxy), std::move(trust));
}

// Sends a NAT test request over `stream` and gives the answer's port, or -1.
awaitable<int32_t> nat_exchange(TransportStream& stream) {
    RendezvousMessage request;
    request.mutable_nat_test_request()->set_serial(9);
    if (!(co_await vorn_common::stream::stream_send(stream, request)).ok()) co_return -1;
    auto answer = co_await quillmar::common::stream_next_timeout(stream, kTimeout);
    co_return answer && answer->has_nat_test_response() ? answer->nat_test_response().port() : -1;
}

class ProxyConnectTest : public ::testing::Test {
  protected:
    asio::io_context io;
    FakeRendezvousServer rendezvous;

    void SetUp() override { rendezvous.set_script(FakeRendezvousServer::Script{.port = 4321}); }

    // Connects through `proxy` to the fake rendezvous server and runs one exchange.
    void expect_exchange(std::optional<Socks5Server> proxy, TlsTrust trust = TlsTrust(), std::string destination = "") {
        if (destination.empty()) destination = rendezvous.address();
        run_async(io, [&]() -> awaitable<void> {
            auto stream = co_await through(destination, proxy, kTimeout, std::move(trust));
            EXPECT_EQ(error_of(stream), "<ok>");
            CO_ASSERT_TRUE(stream.ok());
            EXPECT_EQ(co_await nat_exchange(*stream), 4321);
        }());
        EXPECT_EQ(rendezvous.serials(), std::vector<int32_t>{9});
    }

    std::string failure_through(Socks5Server proxy, std::string destination = "", uint64_t ms = kTimeout) {
        if (destination.empty()) destination = rendezvous.address();
        return run_async(io, [&]() -> awaitable<std::string> {
            co_return error_of(co_await through(destination, proxy, ms, TlsTrust()));
        }());
    }
};

TEST_F(ProxyConnectTest, WithoutSettingsTheConnectionIsDirect) { expect_exchange(std::nullopt); }

TEST_F(ProxyConnectTest, HttpConnectSendsTheExactRequestAndCarriesFrames) {
    HttpConnectProxy proxy;
    LogCapture capture;
    expect_exchange(settings(proxy.url()));
    const std::string authority = rendezvous.address();
    EXPECT_EQ(proxy.requests(),
              std::vector<std::string>{"CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n"});
    EXPECT_EQ(
        capture.lines("vorn_common::proxy", vorn_common::log::Level::Info),
        (std::vector<std::string>{"Connect to proxy server", "Resolving socket address",
                                  "Connect to remote http proxy server: 127.0.0.1:" + std::to_string(proxy.port())}));
}

TEST_F(ProxyConnectTest, CredentialsComeFromTheSettingsPairOrElseFromTheUrlDecoded) {
    struct Case {
        std::string url_userinfo;
        std::string user, password;
        std::string presented;  // Base64 of what the proxy sees, empty for no header
    };
    for (const Case& c :
         {Case{"", "user", "pass", "dXNlcjpwYXNz"},
          // Percent-decoded before they are sent (decided fault): "u@x:p:y".
          Case{"u%40x:p%3Ay@", "", "", "dUB4OnA6eQ=="}, Case{"u%40x:p%3Ay@", "user", "", "dUB4OnA6eQ=="},
          Case{"u%40x:p%3Ay@", "user", "pass", "dXNlcjpwYXNz"}, Case{"", "user", "", ""}}) {
        HttpConnectProxy proxy;
        const std::string url = "http://" + c.url_userinfo + "127.0.0.1:" + std::to_string(proxy.port());
        run_async(io, [&]() -> awaitable<void> {
            auto stream =
                co_await through(rendezvous.address(), settings(url, c.user, c.password), kTimeout, TlsTrust());
            EXPECT_EQ(error_of(stream), "<ok>");
        }());
        ASSERT_EQ(proxy.requests().size(), 1u);
        const std::string request = proxy.requests()[0];
        const std::string header = "Proxy-Authorization: Basic " + c.presented + "\r\n";
        if (c.presented.empty()) {
            EXPECT_EQ(request.find("Proxy-Authorization"), std::string::npos) << request;
        } else {
            EXPECT_NE(request.find(header), std::string::npos) << request;
            EXPECT_EQ(request.find("Proxy-Authorization"), request.rfind("Proxy-Authorization")) << "one line only";
        }
    }
}

TEST_F(ProxyConnectTest, AnIpv6DestinationIsBracketedInBothPlaces) {
    quillmar::testing::LoopbackListener unused(io);
    HttpConnectProxy proxy(HttpConnectProxy::Script{.reply = "HTTP/1.1 200 OK\r\n\r\n", .close_after_reply = false});
    run_async(io, [&]() -> awaitable<void> {
        auto stream = co_await through("[2001:db8::1]:21116", settings(proxy.url()), kTimeout, TlsTrust());
        EXPECT_EQ(error_of(stream), "<ok>");
    }());
    EXPECT_EQ(proxy.requests(), std::vector<std::string>{"CONNECT [2001:db8::1]:21116 HTTP/1.1\r\nHost: "
                                                         "[2001:db8::1]:21116\r\n\r\n"});
}

// The HTTPS proxy is the same proxy behind TLS, with a certificate from a test authority.
class HttpsProxyTest : public ProxyConnectTest {
  protected:
    TestCa ca;
    TestCa::Leaf leaf = ca.issue({"localhost"}, {"127.0.0.1", "::1"});
    HttpConnectProxy::Tls tls{leaf.cert_pem, leaf.key_pem};

    const HttpConnectProxy::Tls* tls_if(bool over_tls) const { return over_tls ? &tls : nullptr; }
    TlsTrust trust_if(bool over_tls) const { return over_tls ? TlsTrust(ca.cert_pem()) : TlsTrust(); }
};

std::string transport_name(bool over_tls) { return over_tls ? "https" : "http"; }

struct Answer {
    const char* name;
    HttpConnectProxy::Script script;
    std::string failure;                          // "<ok>" when the connect succeeds
    std::optional<std::string> tls_failure = {};  // where the HTTPS proxy's differs
    uint64_t ms = kTimeout;                       // shorter for the proxies that stall
};

void PrintTo(const Answer& row, std::ostream* out) { *out << row.name; }

// Every answer of an HTTP proxy, given once in plain text and once over TLS.
class HttpProxyAnswers : public HttpsProxyTest, public ::testing::WithParamInterface<std::tuple<Answer, bool>> {};

TEST_P(HttpProxyAnswers, Table) {
    const auto& [answer, over_tls] = GetParam();
    HttpConnectProxy proxy(answer.script, tls_if(over_tls));
    const auto started = std::chrono::steady_clock::now();
    const std::string failure = run_async(io, [&]() -> awaitable<std::string> {
        co_return error_of(co_await through(rendezvous.address(), settings(proxy.url()), answer.ms, trust_if(over_tls)));
    }());
    EXPECT_EQ(failure, over_tls ? answer.tls_failure.value_or(answer.failure) : answer.failure);
    if (answer.ms < kTimeout) {
        // A stalled proxy holds the call for the whole time out, and not much longer.
        const auto elapsed = std::chrono::steady_clock::now() - started;
        EXPECT_GE(elapsed, std::chrono::milliseconds(answer.ms));
        EXPECT_LT(elapsed, std::chrono::milliseconds(answer.ms) + std::chrono::seconds(5));
    }
}

std::string head_of(size_t size) {
    // "HTTP/1.1 200 OK\r\n" + one header padded so the head is `size` bytes + "\r\n".
    const std::string start = "HTTP/1.1 200 OK\r\nX: ";
    return start + std::string(size - start.size() - 4, 'p') + "\r\n\r\n";
}

std::string seventeen_headers() {
    std::string h = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 17; ++i) h += "H" + std::to_string(i) + ": v\r\n";
    return h + "\r\n";
}

HttpConnectProxy::Script replying(std::string reply) { return {.reply = std::move(reply), .close_after_reply = false}; }

INSTANTIATE_TEST_SUITE_P(
    Replies, HttpProxyAnswers,
    ::testing::Combine(
        ::testing::Values(
            Answer{"status_407", replying("HTTP/1.1 407 Proxy Authentication Required\r\n\r\n"),
                   "The HTTP code is not equal 200: 407"},
            Answer{"http10_200", replying("HTTP/1.0 200\r\n\r\n"), "<ok>"},
            Answer{"head_of_4096_bytes", replying(head_of(4096)), "<ok>"},
            Answer{"head_of_4097_bytes", replying(head_of(4097)),
                   "The maximum response header length is exceeded: 4097"},
            Answer{"seventeen_headers", replying(seventeen_headers()), "HTTP parse error: too many headers"},
            Answer{"no_status_code", replying("\r\n\r\n"), "No HTTP code was found in the response"},
            Answer{"garbage", replying("FOO BAR\r\n\r\n"), "HTTP parse error: invalid HTTP version"},
            Answer{"not_utf8", replying("HTTP/1.1 200 \xff\r\n\r\n"), "IO Error: stream did not contain valid UTF-8"},
            Answer{"closed_before_the_blank_line", {.reply = "HTTP/1.1 200 OK\r\n", .close_after_reply = true},
                   "The end of file is reached"},
            Answer{"closed_at_once", {.opening = HttpConnectProxy::Opening::Close}, "The end of file is reached",
                   "The native tls error: stream truncated"},
            Answer{"stalls_after_the_request", {.stall = true}, "deadline has elapsed", {}, 300},
            Answer{"stalls_at_once", {.opening = HttpConnectProxy::Opening::Stall}, "deadline has elapsed", {}, 300}),
        ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + transport_name(std::get<1>(info.param));
    });

// Bytes after the reply's blank line belong to the tunnel (decided fault): they are the first frame.
class BytesAfterTheReply : public HttpsProxyTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BytesAfterTheReply, AreTheFirstBytesOfTheStream) {
    RendezvousMessage early;
    early.mutable_nat_test_response()->set_port(777);
    const std::string payload = early.SerializeAsString();
    HttpConnectProxy proxy(HttpConnectProxy::Script{.after_reply = static_cast<char>(payload.size() << 2) + payload},
                           tls_if(GetParam()));
    run_async(io, [&]() -> awaitable<void> {
        auto stream = co_await through(rendezvous.address(), settings(proxy.url()), kTimeout, trust_if(GetParam()));
        EXPECT_EQ(error_of(stream), "<ok>");
        CO_ASSERT_TRUE(stream.ok());
        auto first = co_await quillmar::common::stream_next_timeout(*stream, kTimeout);
        CO_ASSERT_TRUE(first.has_value());
        EXPECT_EQ(first->nat_test_response().port(), 777);
        EXPECT_EQ(co_await nat_exchange(*stream), 4321);
    }());
}

INSTANTIATE_TEST_SUITE_P(Kinds, BytesAfterTheReply, ::testing::Bool(),
                         [](const auto& info) { return transport_name(info.param); });

TEST_F(ProxyConnectTest, ADestinationWithoutAPortFailsBeforeAnyRequest) {
    HttpConnectProxy proxy;
    EXPECT_EQ(failure_through(settings(proxy.url()), "rs.example"),
              "Target parse error: Target address is invalid: invalid address format");
    EXPECT_TRUE(proxy.requests().empty());
}

TEST_F(ProxyConnectTest, ARefusedProxyGivesTheSystemsText) {
    const std::string closed = "127.0.0.1:" + std::to_string(quillmar::testing::closed_loopback_port());
    for (const char* scheme : {"http://", "https://", "socks5://"}) {
        EXPECT_EQ(failure_through(settings(scheme + closed)), "Connection refused") << scheme;
    }
}


TEST_F(HttpsProxyTest, TlsToTheProxyThenConnectCarriesFrames) {
    HttpConnectProxy proxy(HttpConnectProxy::Script{}, &tls);
    LogCapture capture;
    expect_exchange(settings("https://localhost:" + std::to_string(proxy.port())), TlsTrust(ca.cert_pem()));
    EXPECT_EQ(proxy.server_names(), std::vector<std::string>{"localhost"});
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_TRUE(proxy.requests()[0].starts_with("CONNECT " + rendezvous.address() + " HTTP/1.1\r\n"));
    const auto info = capture.lines("vorn_common::proxy", vorn_common::log::Level::Info);
    ASSERT_EQ(info.size(), 3u);
    EXPECT_EQ(info[2], "Connect to remote https proxy server: 127.0.0.1:" + std::to_string(proxy.port()));
}

// The TLS name of a bracketed IPv6 proxy is the address between the brackets (decided fault).
TEST_F(HttpsProxyTest, AnIpv6ProxyIsVerifiedAgainstItsAddress) {
    HttpConnectProxy proxy(HttpConnectProxy::Script{}, &tls, true);
    expect_exchange(settings(proxy.url()), TlsTrust(ca.cert_pem()));
}

TEST_F(HttpsProxyTest, AnUntrustedProxyCertificateIsATlsError) {
    TestCa stranger("Another CA");
    HttpConnectProxy proxy(HttpConnectProxy::Script{}, &tls);
    run_async(io, [&]() -> awaitable<void> {
        auto stream =
            co_await through(rendezvous.address(), settings(proxy.url()), kTimeout, TlsTrust(stranger.cert_pem()));
        EXPECT_EQ(error_of(stream),
                  "The native tls error: certificate verify failed: unable to get local issuer certificate");
    }());
    EXPECT_TRUE(proxy.requests().empty());
}

// Over TLS a receive that runs out of time must not break the session: the reader is never
// cancelled, so the bytes that arrive later still make up the frame.
TEST_F(HttpsProxyTest, ATimedOutReceiveThroughTheTlsTunnelLosesNothing) {
    quillmar::testing::LoopbackListener destination(io);
    HttpConnectProxy proxy(HttpConnectProxy::Script{}, &tls);
    run_async(io, [&]() -> awaitable<void> {
        auto stream = co_await through(destination.target(), settings(proxy.url()), kTimeout, TlsTrust(ca.cert_pem()));
        EXPECT_EQ(error_of(stream), "<ok>");
        CO_ASSERT_TRUE(stream.ok());
        auto peer = co_await destination.accept();
        co_await quillmar::testing::write_all(peer, std::string("\x14he", 3));
        auto early = co_await vorn_common::stream::stream_next_frame(*stream, 100);
        EXPECT_TRUE(std::holds_alternative<std::monostate>(early));
        co_await quillmar::testing::write_all(peer, "llo");
        auto late = co_await vorn_common::stream::stream_next_frame(*stream, kTimeout);
        CO_ASSERT_TRUE(std::holds_alternative<vorn_common::bytes_codec::ByteBuffer>(late));
        EXPECT_EQ(std::get<vorn_common::bytes_codec::ByteBuffer>(late).to_string(), "hello");
        // The session still carries frames the other way too.
        RendezvousMessage request;
        request.mutable_nat_test_request()->set_serial(3);
        EXPECT_TRUE((co_await vorn_common::stream::stream_send(*stream, request)).ok());
        EXPECT_EQ(co_await quillmar::testing::read_exactly(peer, 6), std::string("\x14\xa2\x01\x02\x08\x03", 6));
    }());
}

TEST_F(ProxyConnectTest, Socks5WithoutAuthenticationSendsAnAddressLiteral) {
    Socks5Proxy proxy;
    LogCapture capture;
    expect_exchange(settings(proxy.url()));
    const uint16_t port = rendezvous.port();
    const std::string request = std::string("\x05\x01\x00\x01\x7f\x00\x00\x01", 8) + static_cast<char>(port >> 8) +
                                static_cast<char>(port & 0xff);
    EXPECT_EQ(proxy.received(), (std::vector<std::string>{std::string("\x05\x01\x00", 3), request}));
    const auto info = capture.lines("vorn_common::proxy", vorn_common::log::Level::Info);
    ASSERT_EQ(info.size(), 3u);
    EXPECT_EQ(info[2], "Connect to remote socket5 proxy server: 127.0.0.1:" + std::to_string(proxy.port()));
}

TEST_F(ProxyConnectTest, Socks5WithUserAndPasswordAndADomainName) {
    Socks5Proxy proxy(Socks5Proxy::Script{.user = "user", .password = "pa:ss"});
    // The URL's credentials are percent-decoded (decided fault).
    const std::string url = "socks5://user:pa%3Ass@127.0.0.1:" + std::to_string(proxy.port());
    expect_exchange(settings(url), TlsTrust(), "localhost:" + std::to_string(rendezvous.port()));
    const uint16_t port = rendezvous.port();
    EXPECT_EQ(proxy.received(),
              (std::vector<std::string>{std::string("\x05\x02\x00\x02", 4), std::string("\x01\x04user\x05pa:ss", 12),
                                        std::string("\x05\x01\x00\x03\x09localhost", 14) +
                                            static_cast<char>(port >> 8) + static_cast<char>(port & 0xff)}));
}

TEST_F(ProxyConnectTest, Socks5SendsAnIpv6Destination) {
    Socks5Proxy proxy(Socks5Proxy::Script{.reply_code = 1});
    failure_through(settings(proxy.url()), "[::1]:21116");
    ASSERT_EQ(proxy.received().size(), 2u);
    EXPECT_EQ(proxy.received()[1], std::string("\x05\x01\x00\x04", 4) + std::string(15, '\0') + "\x01" + "\x52\x7c");
}

struct SocksCase {
    const char* name;
    Socks5Proxy::Script script;
    std::string user;
    std::string failure;
    uint64_t ms = kTimeout;  // shorter for the proxy that stalls
};

void PrintTo(const SocksCase& row, std::ostream* out) { *out << row.name; }

class Socks5Failures : public ProxyConnectTest, public ::testing::WithParamInterface<SocksCase> {};

TEST_P(Socks5Failures, Table) {
    Socks5Proxy proxy(GetParam().script);
    EXPECT_EQ(failure_through(settings(proxy.url(), GetParam().user, GetParam().user.empty() ? "" : "pw"), "",
                              GetParam().ms),
              GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, Socks5Failures,
    ::testing::Values(
        SocksCase{"no_acceptable_method", {.method = 0xff}, "", "No acceptable auth methods"},
        SocksCase{"unknown_method", {.method = 1}, "", "Unknown auth method"},
        SocksCase{"bad_version", {.version = 4}, "", "Invalid response version"},
        SocksCase{"authorization_required", {.method = 2}, "", "Authorization required"},
        SocksCase{"wrong_password", {.user = "user", .password = "other"}, "user", "Password auth failure, code: 1"},
        SocksCase{"reply_1", {.reply_code = 1}, "", "General SOCKS server failure"},
        SocksCase{"reply_2", {.reply_code = 2}, "", "Connection not allowed by ruleset"},
        SocksCase{"reply_3", {.reply_code = 3}, "", "Network unreachable"},
        SocksCase{"reply_4", {.reply_code = 4}, "", "Host unreachable"},
        SocksCase{"reply_5", {.reply_code = 5}, "", "Connection refused"},
        SocksCase{"reply_6", {.reply_code = 6}, "", "TTL expired"},
        SocksCase{"reply_7", {.reply_code = 7}, "", "Command not supported"},
        SocksCase{"reply_8", {.reply_code = 8}, "", "Address type not supported"},
        SocksCase{"reply_9", {.reply_code = 9}, "", "Unknown error"},
        SocksCase{"reserved_byte", {.reserved = 1}, "", "Invalid reserved byte"},
        SocksCase{"address_type", {.address_type = 9}, "", "Unknown address type"},
        SocksCase{"closed_mid_negotiation", {.close_after_greeting = true}, "", "End of file"},
        SocksCase{"stalls_after_the_greeting", {.stall_after_greeting = true}, "", "deadline has elapsed", 300}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProxyConnectTest, Socks5CredentialLengthsAreCheckedBeforeAnythingIsSent) {
    Socks5Proxy proxy;
    const std::string url = proxy.url();
    EXPECT_EQ(failure_through(settings(url, std::string(256, 'u'), "pw")),
              "Invalid auth values: username length should between 1 to 255");
    EXPECT_EQ(failure_through(settings("socks5://:pw@127.0.0.1:" + std::to_string(proxy.port()))),
              "Invalid auth values: username length should between 1 to 255");
    EXPECT_EQ(failure_through(settings(url, "user", std::string(256, 'p'))),
              "Invalid auth values: password length should between 1 to 255");
    EXPECT_TRUE(proxy.received().empty());
}

TEST_F(ProxyConnectTest, ProxySettingsInForceComeFromTheConfigurationStore) {
    quillmar::testing::TempHome home;
    HttpConnectProxy proxy;
    vorn_common::config::set_socks(settings(proxy.url()));
    run_async(io, [&]() -> awaitable<void> {
        auto stream = co_await vorn_common::proxy::proxy_connect(rendezvous.address(), std::nullopt, kTimeout);
        CO_ASSERT_TRUE(stream.ok());
        EXPECT_EQ(co_await nat_exchange(*stream), 4321);
    }());
    EXPECT_EQ(proxy.requests().size(), 1u);
}

TEST_F(ProxyConnectTest, TheDirectPathReportsTheDestination) {
    quillmar::testing::TempHome home;
    const std::string target = "127.0.0.1:" + std::to_string(quillmar::testing::closed_loopback_port());
    run_async(io, [&]() -> awaitable<void> {
        auto stream = co_await vorn_common::proxy::proxy_connect(target, std::nullopt, kTimeout);
        EXPECT_EQ(error_of(stream), "Failed to connect to " + target);
    }());
}

}  // namespace
