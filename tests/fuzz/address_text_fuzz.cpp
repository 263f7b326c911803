// The address helpers on any text, as stored options reach them. The input is a target, then
// optionally a line end and the stored rendezvous server. Checks:
// - the hand-written matchers agree with the two patterns as regular expressions (on texts short
//   enough for the library's recursive matcher);
// - offset_port moves exactly the port that split_host_port finds, and changes nothing else;
// - with_default_port always gives a text with a port mark and is idempotent;
// - the WebSocket endpoint is the target unchanged, or a ws/wss URL of the target's host.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <regex>
#include <string>
#include <string_view>

#include "libs/vorn_common/src/config/options.h"
#include "libs/vorn_common/src/config/store.h"
#include "libs/vorn_common/src/socket_client/address_patterns.h"
#include "libs/vorn_common/src/socket_client/address_text.h"
#include "libs/vorn_common/src/socket_client/socket_client.h"

namespace {

namespace sc = vorn_common::socket_client;

// The library's matcher recurses once per character; this length is far from its limit.
constexpr size_t kMaxRegexLength = 512;

const std::regex& ipv4_regex() {
    static const std::regex pattern(
        R"(^(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)(:\d+)?$)");
    return pattern;
}

const std::regex& ipv6_regex() {
    static const std::regex pattern(
        R"(^((([a-fA-F0-9]{1,4}:{1,2})+[a-fA-F0-9]{1,4})|(\[([a-fA-F0-9]{1,4}:{1,2})+[a-fA-F0-9]{1,4}\]:\d+))$)");
    return pattern;
}

void check(bool condition) {
    if (!condition) std::abort();
}

void check_patterns(std::string_view text) {
    if (text.size() > kMaxRegexLength) return;
    check(sc::matches_ipv4_pattern(text) == std::regex_match(text.begin(), text.end(), ipv4_regex()));
    check(sc::matches_ipv6_pattern(text) == std::regex_match(text.begin(), text.end(), ipv6_regex()));
}

void check_ports(std::string_view text) {
    const auto split = sc::split_host_port(text);
    if (split) check(split->port > 0);
    for (int32_t offset : {-1, 0, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
        const std::string moved = sc::offset_port(text, offset);
        if (split) {
            check(moved == split->host + ":" + std::to_string(int64_t{split->port} + offset));
        } else {
            check(moved == text);
        }
    }
    const std::string completed = sc::with_default_port(text);
    check(completed.find(':') != std::string::npos);
    check(sc::with_default_port(completed) == completed);
}

void check_websocket_endpoint(std::string_view target) {
    const std::string url = sc::websocket_url_for(target);
    if (url == target) return;
    const auto split = sc::split_host_port(target);
    check(split.has_value());
    check(url.starts_with("ws://" + split->host) || url.starts_with("wss://" + split->host));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A home of its own, so the options never touch a real configuration.
    char home[] = "/tmp/address_text_fuzz-XXXXXX";
    if (!::mkdtemp(home)) std::abort();
    ::setenv("HOME", home, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t line_end = input.find('\n');
    const std::string_view target = input.substr(0, line_end);
    const std::string_view server = line_end == std::string_view::npos ? "" : input.substr(line_end + 1);
    check_patterns(target);
    check_patterns(server);
    check_ports(target);
    check_ports(server);
    // The override layer holds the options in memory only: no file is written per input.
    vorn_common::config::Store::global().override_settings().replace({{"allow-websocket", "Y"},
                                                                      {"custom-rendezvous-server", std::string(server)},
                                                                      {"api-server", size % 2 ? "https://api" : ""}});
    check_websocket_endpoint(target);
    return 0;
}
