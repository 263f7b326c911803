#include "libs/vorn_common/src/proxy/proxy_url.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gtest/gtest.h>

#include "libs/vorn_common/src/proxy/proxy_connect.h"
#include "libs/vorn_common/src/tcp/tcp_connect.h"
#include "tests/support/net/run_async.h"

namespace {

using asio::awaitable;
using quillmar::testing::run_async;
using vorn_common::proxy::ParsedProxy;
using Kind = ParsedProxy::Kind;

struct ProxyText {
    std::string_view text;
    // "error: <display text>", or the kind and where: "http 192.0.2.7", "socks5 127.0.0.1:1080".
    std::string_view expected;
    std::string_view auth = "";  // "user:password" as presented, when expected
};

void PrintTo(const ProxyText& row, std::ostream* out) { *out << row.text; }

std::string describe(const ParsedProxy& proxy) {
    switch (proxy.kind) {
        case Kind::Http:
            return "http " + proxy.host_port;
        case Kind::Https:
            return "https " + proxy.host_port;
        case Kind::Socks5: {
            const auto& a = proxy.address;
            const std::string host =
                a.address().is_v6() ? "[" + a.address().to_string() + "]" : a.address().to_string();
            return "socks5 " + host + ":" + std::to_string(a.port());
        }
    }
    return "";
}

class ParseProxyUrl : public ::testing::TestWithParam<ProxyText> {};

TEST_P(ParseProxyUrl, Table) {
    asio::io_context io;
    auto parsed = run_async(io, vorn_common::proxy::parse_proxy_url(std::string(GetParam().text), 1234));
    if (!parsed.ok()) {
        EXPECT_EQ("error: " + parsed.error().text, GetParam().expected);
        return;
    }
    EXPECT_EQ(describe(*parsed), GetParam().expected);
    EXPECT_EQ(parsed->ms_timeout, 1234u);
    const std::string auth = parsed->auth ? parsed->auth->user_name + ":" + parsed->auth->password : "";
    EXPECT_EQ(auth, GetParam().auth);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseProxyUrl,
    ::testing::Values(ProxyText{"127.0.0.1:1080", "socks5 127.0.0.1:1080"},
                      ProxyText{"10.0.0.1", "socks5 10.0.0.1:1080"}, ProxyText{"localhost", "socks5 127.0.0.1:1080"},
                      ProxyText{"socks5://[::1]:1081", "socks5 [::1]:1081"},
                      ProxyText{"localhost:1080", "error: The url is error: localhost:1080"},
                      ProxyText{"ftp://192.0.2.7", "error: The url is error: ftp"},
                      ProxyText{"127.0.0.1:99999", "error: The url parse error: invalid port number"},
                      ProxyText{"http://192.0.2.7", "http 192.0.2.7"},
                      ProxyText{"http://192.0.2.7:80", "http 192.0.2.7"},
                      ProxyText{"http://192.0.2.7:3128", "http 192.0.2.7:3128"},
                      ProxyText{"HTTPS://192.0.2.7:8443", "https 192.0.2.7:8443"},
                      ProxyText{"https://192.0.2.7:443", "https 192.0.2.7"},
                      ProxyText{"http://[2001:db8::1]:3128", "http [2001:db8::1]:3128"},
                      ProxyText{"http://user:pass@192.0.2.7", "http 192.0.2.7", "user:pass"},
                      // Credentials from the URL are percent-decoded before they are presented (decided fault).
                      ProxyText{"http://us%40er:p%3Ass%25@192.0.2.7", "http 192.0.2.7", "us@er:p:ss%"},
                      ProxyText{"socks5://u:p%20w@127.0.0.1:9", "socks5 127.0.0.1:9", "u:p w"},
                      ProxyText{"http://user@192.0.2.7", "http 192.0.2.7", ""},
                      ProxyText{"socks5://:pw@127.0.0.1", "socks5 127.0.0.1:1080", ":pw"}));

TEST(ProxyUrl, ASettingsPairReplacesTheUrlsCredentials) {
    ParsedProxy proxy;
    proxy.auth = vorn_common::proxy::ProxyAuth{"a", "b"};
    vorn_common::proxy::set_proxy_auth(proxy, "user", "p%40ss");
    ASSERT_TRUE(proxy.auth);
    EXPECT_EQ(proxy.auth->user_name, "user");
    EXPECT_EQ(proxy.auth->password, "p%40ss") << "texts from the settings are taken as they are";
}

TEST(ProxyUrl, BasicAuthIsStandardBase64OfUserColonPassword) {
    EXPECT_EQ(vorn_common::proxy::basic_auth_value({"user", "pass"}), "dXNlcjpwYXNz");
    EXPECT_EQ(vorn_common::proxy::basic_auth_value({"\xc3\xa9", "?>"}), "w6k6Pz4=");
}

TEST(ProxyUrl, TlsServerNames) {
    struct Case {
        Kind kind;
        std::string host_port;
        std::string name;
    };
    // A bracketed IPv6 proxy is named by the address between the brackets (decided fault).
    for (const Case& c :
         {Case{Kind::Https, "192.0.2.7:8443", "192.0.2.7"}, Case{Kind::Https, "proxy.example", "proxy.example"},
          Case{Kind::Https, "[2001:db8::1]:3128", "2001:db8::1"}, Case{Kind::Http, "[::1]", "::1"}}) {
        ParsedProxy proxy;
        proxy.kind = c.kind;
        proxy.host_port = c.host_port;
        EXPECT_EQ(vorn_common::proxy::proxy_host_name(proxy), c.name) << c.host_port;
    }
    ParsedProxy socks;
    socks.kind = Kind::Socks5;
    socks.address = asio::ip::tcp::endpoint(asio::ip::make_address("::1"), 1080);
    EXPECT_EQ(vorn_common::proxy::proxy_host_name(socks), "::1");
}

struct Lookup {
    std::string_view text;
    uint16_t default_port;
    std::string_view expected;  // address:port, or "error: ..."
};

void PrintTo(const Lookup& row, std::ostream* out) { *out << row.text; }

class LookupWithDefaultPort : public ::testing::TestWithParam<Lookup> {};

TEST_P(LookupWithDefaultPort, Table) {
    asio::io_context io;
    auto found = run_async(
        io, vorn_common::proxy::lookup_with_default_port(std::string(GetParam().text), GetParam().default_port));
    if (!found.ok()) {
        EXPECT_EQ("error: " + found.error().text, GetParam().expected);
        return;
    }
    std::ostringstream text;
    text << *found;
    EXPECT_EQ(text.str(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LookupWithDefaultPort,
    ::testing::Values(Lookup{"127.0.0.1", 80, "127.0.0.1:80"}, Lookup{"127.0.0.1:3128", 80, "127.0.0.1:3128"},
                      Lookup{"127.0.0.1:+81", 80, "127.0.0.1:81"}, Lookup{"127.0.0.1:bad", 443, "127.0.0.1:443"},
                      Lookup{"127.0.0.1:70000", 443, "127.0.0.1:443"}, Lookup{"localhost:9", 80, "127.0.0.1:9"},
                      // IPv6 proxies keep their brackets in host_port; the colons inside are not the port's.
                      Lookup{"[::1]", 443, "[::1]:443"}, Lookup{"[::1]:8443", 443, "[::1]:8443"}));


// Name lookups go through the asynchronous resolver (decided fault): while a name is being looked
// up, other work queued on the same runtime goes on. A blocking lookup would finish first.
template <class T>
std::vector<std::string> order_around(asio::awaitable<T> lookup) {
    asio::io_context io;
    std::vector<std::string> order;
    asio::co_spawn(
        io,
        [&]() -> awaitable<void> {
            auto found = co_await std::move(lookup);
            EXPECT_TRUE(found.ok()) << found.error().text;
            order.push_back("lookup done");
        },
        asio::detached);
    asio::co_spawn(
        io,
        [&]() -> awaitable<void> {
            order.push_back("other work");
            co_return;
        },
        asio::detached);
    io.run();
    return order;
}

TEST(ProxyLookups, OtherWorkGoesOnWhileANameIsLookedUp) {
    const std::vector<std::string> expected = {"other work", "lookup done"};
    EXPECT_EQ(order_around(vorn_common::proxy::lookup_with_default_port("localhost:3128", 80)), expected);
    EXPECT_EQ(order_around(vorn_common::proxy::parse_proxy_url("socks5://localhost:1080", 0)), expected);
    EXPECT_EQ(order_around(vorn_common::tcp::resolve_target("localhost:21116")), expected);
}

}  // namespace
