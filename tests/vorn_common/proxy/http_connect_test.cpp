#include "libs/vorn_common/src/proxy/http_connect.h"

#include <gtest/gtest.h>

namespace {

using vorn_common::proxy::check_connect_reply;
using vorn_common::proxy::http_connect_request;
using vorn_common::proxy::ParsedProxy;
using vorn_common::proxy::target_host_port;

struct Target {
    std::string destination;
    std::string expected;  // "host port address|name", or "error: ..."
};

void PrintTo(const Target& row, std::ostream* out) { *out << row.destination.substr(0, 40); }

class TargetHostPort : public ::testing::TestWithParam<Target> {};

TEST_P(TargetHostPort, Table) {
    auto target = target_host_port(GetParam().destination);
    if (!target.ok()) {
        EXPECT_EQ("error: " + target.error().text, GetParam().expected);
        return;
    }
    EXPECT_EQ(target->host + " " + std::to_string(target->port) + (target->is_address ? " address" : " name"),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, TargetHostPort,
    ::testing::Values(
        Target{"127.0.0.1:21116", "127.0.0.1 21116 address"},
        Target{"[2001:db8::1]:21116", "2001:db8::1 21116 address"}, Target{"rs.example:21116", "rs.example 21116 name"},
        Target{"host:+80", "host 80 name"},
        Target{"host", "error: Target parse error: Target address is invalid: invalid address format"},
        Target{"host:70000", "error: Target parse error: Target address is invalid: invalid address format"},
        Target{"host:", "error: Target parse error: Target address is invalid: invalid address format"},
        Target{std::string(255, 'h') + ":1", std::string(255, 'h') + " 1 name"},
        Target{std::string(256, 'h') + ":1", "error: Target parse error: Target address is invalid: overlong domain"}));

TEST(HttpConnect, RequestBytesWithAndWithoutCredentials) {
    ParsedProxy proxy;
    auto v4 = target_host_port("127.0.0.1:21116");
    ASSERT_TRUE(v4.ok());
    EXPECT_EQ(http_connect_request(proxy, *v4), "CONNECT 127.0.0.1:21116 HTTP/1.1\r\nHost: 127.0.0.1:21116\r\n\r\n");
    proxy.auth = vorn_common::proxy::ProxyAuth{"user", "pass"};
    EXPECT_EQ(http_connect_request(proxy, *v4),
              "CONNECT 127.0.0.1:21116 HTTP/1.1\r\nHost: 127.0.0.1:21116\r\n"
              "Proxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n");
    proxy.auth.reset();
    auto v6 = target_host_port("[2001:db8::1]:21116");
    ASSERT_TRUE(v6.ok());
    EXPECT_EQ(http_connect_request(proxy, *v6),
              "CONNECT [2001:db8::1]:21116 HTTP/1.1\r\nHost: [2001:db8::1]:21116\r\n\r\n");
}

struct Reply {
    const char* name;
    std::string head;
    std::string failure;  // empty: accepted
};

void PrintTo(const Reply& row, std::ostream* out) { *out << row.name; }

class ConnectReply : public ::testing::TestWithParam<Reply> {};

TEST_P(ConnectReply, Check) {
    auto status = check_connect_reply(GetParam().head);
    EXPECT_EQ(status.ok() ? "" : status.error().text, GetParam().failure);
}

std::string headers(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "X-" + std::to_string(i) + ": v\r\n";
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Heads, ConnectReply,
    ::testing::Values(
        Reply{"ok", "HTTP/1.1 200 Connection established\r\n\r\n", ""}, Reply{"http10", "HTTP/1.0 200\r\n\r\n", ""},
        Reply{"any_reason", "HTTP/1.1 200 whatever it says\r\nVia: x\r\n\r\n", ""},
        Reply{"sixteen_headers", "HTTP/1.1 200 OK\r\n" + headers(16) + "\r\n", ""},
        Reply{"seventeen_headers", "HTTP/1.1 200 OK\r\n" + headers(17) + "\r\n", "HTTP parse error: too many headers"},
        Reply{"proxy_auth_required", "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n",
              "The HTTP code is not equal 200: 407"},
        Reply{"blank_lines_only", "\r\n\r\n", "No HTTP code was found in the response"},
        Reply{"not_http", "FOO 200 OK\r\n\r\n", "HTTP parse error: invalid HTTP version"},
        Reply{"http2", "HTTP/2.0 200 OK\r\n\r\n", "HTTP parse error: invalid HTTP version"},
        Reply{"bad_status", "HTTP/1.1 2x0 OK\r\n\r\n", "HTTP parse error: invalid HTTP status-code"},
        Reply{"bad_header", "HTTP/1.1 200 OK\r\nno colon here\r\n\r\n", "HTTP parse error: invalid header name"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
