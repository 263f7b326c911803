/*
 * Splits, completes and shifts the port in texts that name a server. Each public function first
 * asks whether the text is IPv6, because that decides whether "]:" or ":" separates the port;
 * checking for a plain colon first would cut an IPv6 address apart. `split_host_port` and
 * `offset_port` share `split_once`, so they agree on what a usable port is.
 */
#include "libs/vorn_common/src/socket_client/address_text.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "libs/vorn_common/src/socket_client/address_patterns.h"

namespace vorn_common::socket_client {
namespace {

// The IPv6 rule, tried only after the host-and-port split: a text with one colon is never IPv6.
bool is_ipv6_text(std::string_view text) {
    return std::count(text.begin(), text.end(), ':') >= 2 && matches_ipv6_pattern(text);
}

// `from_chars` takes a minus sign but no plus, so a leading "+" is removed by hand: "+80" reads as
// 80.
std::optional<int32_t> read_port(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
            return std::nullopt;
        }
    }
    int32_t port = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // The number must fill the whole text and fit 32 bits, so "80a" and "2147483648" are refused.
    // There is no 16-bit limit: 70000 passes.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || port <= 0) {
        return std::nullopt;
    }
    return port;
}

// Empty pieces are kept, so "a::b" split at ":" gives "a", "" and "b", and there is at least one
// piece. The pieces are views into `text`, which must outlive them.
std::vector<std::string_view> split_all(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

// Splits at `separator`, which must occur once, followed by a usable port.
std::optional<std::pair<std::string_view, int32_t>> split_once(std::string_view text, std::string_view separator) {
    const auto pieces = split_all(text, separator);
    if (pieces.size() != 2) {
        return std::nullopt;
    }
    const auto port = read_port(pieces[1]);
    if (!port) {
        return std::nullopt;
    }
    return std::pair{pieces[0], *port};
}

}  // namespace

std::optional<HostPort> split_host_port(std::string_view address) {
    if (is_ipv6_text(address)) {
        if (!address.starts_with('[')) {
            // In a bare IPv6 address the last group cannot be told from a port, so none is
            // reported.
            return std::nullopt;
        }
        const auto split = split_once(address, "]:");
        if (!split) {
            return std::nullopt;
        }
        // Splitting at "]:" takes the closing bracket away with the separator, so it is put back:
        // "[1::2]:80" gives "[1::2]" and 80.
        return HostPort{std::string(split->first) + "]", split->second};
    }
    if (address.find(':') == std::string_view::npos) {
        return std::nullopt;
    }
    const auto split = split_once(address, ":");
    if (!split) {
        return std::nullopt;
    }
    return HostPort{std::string(split->first), split->second};
}

std::string with_default_port(std::string_view address) {
    const std::string port = std::to_string(kDefaultRendezvousPort);
    if (is_ipv6_text(address)) {
        // The IPv6 pattern accepts brackets only with a port behind them, so nothing needs adding.
        if (address.starts_with('[')) {
            return std::string(address);
        }
        return "[" + std::string(address) + "]:" + port;
    }
    // One colon is enough to leave the text alone; whether a usable port follows is not checked.
    if (address.find(':') != std::string_view::npos) {
        return std::string(address);
    }
    return std::string(address) + ":" + port;
}

std::string offset_port(std::string_view address, int32_t offset) {
    std::string_view separator = ":";
    if (is_ipv6_text(address)) {
        if (!address.starts_with('[')) {
            return std::string(address);
        }
        separator = "]:";
    } else if (address.find(':') == std::string_view::npos) {
        return std::string(address);
    }
    const auto split = split_once(address, separator);
    if (!split) {
        return std::string(address);
    }
    // Added in 64 bits: no bound applies to the new port, and no overflow either.
    const int64_t moved = int64_t{split->second} + offset;
    // The port is written afresh from its number, so "host:+080" with offset 2 becomes "host:82".
    return std::string(split->first) + std::string(separator) + std::to_string(moved);
}

bool is_ip_literal(std::string_view address) { return matches_ipv4_pattern(address) || is_ipv6_text(address); }

}  // namespace vorn_common::socket_client
