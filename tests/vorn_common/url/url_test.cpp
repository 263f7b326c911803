/*
 * Pins down which texts parse_url accepts, how it normalises them, and what percent_decode does
 * with broken escapes. Each table row pairs a text with its serialised form or its error, and
 * optionally with the host; the separate tests look at single fields of the result and at the
 * decoder.
 */
#include "libs/vorn_common/src/url/url.h"

#include <gtest/gtest.h>

namespace {

using vorn_common::url::parse_url;
using vorn_common::url::percent_decode;

struct Parsed {
    std::string_view text;
    // The normalised text, or "error: " and the failure.
    std::string_view expected;
    // An empty host skips the check, so rows that leave the default test the serialised text
    // alone.
    std::string_view host = "";  // when parsed: the host, or "-" for none
};

class UrlParse : public ::testing::TestWithParam<Parsed> {};

TEST_P(UrlParse, Table) {
    auto url = parse_url(GetParam().text);
    if (!url.ok()) {
        EXPECT_EQ("error: " + url.error().text, GetParam().expected);
        return;
    }
    EXPECT_EQ(url->serialize(), GetParam().expected);
    if (!GetParam().host.empty()) {
        EXPECT_EQ(url->host.value_or("-"), GetParam().host);
    }
}

// In 0x7f.1 the last part fills the three remaining bytes, 2130706433 is 0x7f000001, and the
// longer run of zeros in 1:0:0:2:0:0:0:3 is the one that becomes "::". The default ports 80 and
// 443 vanish and host names are lowercased for http and https, while socks5 keeps the host's case
// and the port as given.
INSTANTIATE_TEST_SUITE_P(
    Texts, UrlParse,
    ::testing::Values(
        Parsed{"http://192.0.2.7", "http://192.0.2.7/", "192.0.2.7"},
        Parsed{"http://192.0.2.7:80", "http://192.0.2.7/", "192.0.2.7"},
        Parsed{"http://192.0.2.7:3128", "http://192.0.2.7:3128/"},
        Parsed{"HTTPS://Proxy.Example:8443", "https://proxy.example:8443/", "proxy.example"},
        Parsed{"https://h:443/x?y#z", "https://h/x?y#z"},
        Parsed{"http://[2001:DB8:0:0:0:0:0:1]:3128", "http://[2001:db8::1]:3128/", "[2001:db8::1]"},
        Parsed{"http://[::ffff:1.2.3.4]/", "http://[::ffff:102:304]/"},
        Parsed{"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
        Parsed{"http://[::1", "error: invalid IPv6 address"}, Parsed{"http://[g::1]/", "error: invalid IPv6 address"},
        Parsed{"http://0x7f.1/", "http://127.0.0.1/", "127.0.0.1"}, Parsed{"http://2130706433/", "http://127.0.0.1/"},
        Parsed{"http://256.0.0.1/", "error: invalid IPv4 address"},
        Parsed{"http://1.2.3.4.5/", "error: invalid IPv4 address"},
        Parsed{"http://a b/", "error: invalid domain character"},
        Parsed{"http://caf\xc3\xa9.example/", "error: international domain names are not supported"},
        Parsed{"http:192.0.2.7", "http://192.0.2.7/"}, Parsed{"http://", "error: empty host"},
        Parsed{"http://u:p@:80", "error: empty host"}, Parsed{"http://h:99999/", "error: invalid port number"},
        Parsed{"http://h:8x/", "error: invalid port number"}, Parsed{"http://h:/", "http://h/"},
        Parsed{"  http://h/\t\n  ", "http://h/"},
        // A host name and a port without a scheme: the host name is read as the scheme.
        Parsed{"localhost:1080", "localhost:1080", "-"},
        // A scheme cannot begin with a digit.
        Parsed{"127.0.0.1:1080", "error: relative URL without a base"},
        Parsed{"", "error: relative URL without a base"},
        Parsed{"socks5://127.0.0.1:1080", "socks5://127.0.0.1:1080", "127.0.0.1"},
        Parsed{"socks5://Host:1080", "socks5://Host:1080", "Host"},
        Parsed{"socks5://[::1]:1080", "socks5://[::1]:1080", "[::1]"},
        Parsed{"socks5://socks5://h", "socks5://socks5//h", "socks5"},
        Parsed{"socks5://us%40er:p%3Ass@h:1", "socks5://us%40er:p%3Ass@h:1"},
        Parsed{"http://u:p:q@a@h/", "http://u:p%3Aq%40a@h/"}, Parsed{"ftp://192.0.2.7", "ftp://192.0.2.7/"},
        Parsed{"ws://h/ws/id?x=1", "ws://h/ws/id?x=1"}, Parsed{"ws://h/a b", "ws://h/a%20b"}));

TEST(Url, CredentialsAndAuthorityAreKeptAsWritten) {
    auto url = parse_url("ws://user:pa%20ss@Host.Example:80/path");
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url->username, "user");
    EXPECT_EQ(url->password, "pa%20ss");
    EXPECT_EQ(url->host, "host.example");
    // 80 is the default port of ws, so it is dropped from port, while authority_text keeps both
    // the port and the capitals of the input.
    EXPECT_FALSE(url->port);
    EXPECT_EQ(url->authority_text, "Host.Example:80");
    EXPECT_EQ(url->path, "/path");
}

TEST(Url, PercentDecodeLeavesIncompleteEscapes) {
    // %40 and %3a decode to @ and :, but %zz has no hex digits and %4 ends one digit short, so
    // both are copied unchanged.
    EXPECT_EQ(percent_decode("p%40ss%3a%zz%4"), "p@ss:%zz%4");
    EXPECT_EQ(percent_decode("%"), "%");
    EXPECT_EQ(percent_decode("%41%42"), "AB");
}

}  // namespace
