/*
 * Opens a tunnel through an HTTP proxy with the CONNECT method. http_connect_handshake splits the
 * destination into host and port, sends the request built from them, and collects the reply head
 * line by line before check_connect_reply judges it as a whole. Reads may run past the blank line
 * that ends the head, so head lines are consumed from the buffer one at a time and whatever
 * remains in it is returned as the first tunnel bytes.
 */
#include "libs/vorn_common/src/proxy/http_connect.h"

#include <algorithm>
#include <charconv>

#include <asio/ip/address.hpp>

#include "libs/vorn_common/src/proxy/proxy_error.h"
#include "libs/vorn_common/src/tcp/io_error.h"
#include "libs/vorn_common/src/json_text/json_text.h"

namespace vorn_common::proxy {
namespace {

using Kind = ProxyError::Kind;
constexpr size_t kReadBuffer = 8192;
constexpr size_t kMaxHostName = 255;

Error target_error(std::string_view reason) {
    return ProxyError::of(Kind::TargetParseError, "Target address is invalid: " + std::string(reason)).to_error();
}

// from_chars takes no plus sign, hence the separate step for one. It must stop exactly at the end
// of the text, so "80x" and an empty text are refused, and 65536 fails as out of range.
std::optional<uint16_t> read_port(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    uint16_t port = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return port;
}

bool is_token_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

Error parse_error(const char* text) { return ProxyError::of(Kind::HttpParseError, text).to_error(); }

// One line of the head without its line end; the rest advances past it. False when no line end.
bool next_line(std::string_view& rest, std::string_view& line) {
    const size_t lf = rest.find('\n');
    if (lf == std::string_view::npos) return false;
    line = rest.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
    rest.remove_prefix(lf + 1);
    return true;
}

}  // namespace

Result<TargetHostPort> target_host_port(std::string_view destination) {
    asio::error_code ec;
    if (destination.starts_with('[')) {
        const size_t close = destination.find("]:");
        if (close != std::string_view::npos) {
            // For "[::1]:443", close is 4, so the address is "::1" and the port text "443". If
            // either part does not parse, the last-colon split below gets its turn.
            const auto address = asio::ip::make_address_v6(std::string(destination.substr(1, close - 1)), ec);
            const auto port = read_port(destination.substr(close + 2));
            if (!ec && port) return TargetHostPort{address.to_string(), *port, true};
        }
    }
    const size_t colon = destination.rfind(':');
    if (colon == std::string_view::npos) return target_error("invalid address format");
    const auto port = read_port(destination.substr(colon + 1));
    if (!port) return target_error("invalid address format");
    const std::string host(destination.substr(0, colon));
    // Anything but an IPv4 address counts as a host name here and goes to the proxy unresolved.
    const auto v4 = asio::ip::make_address_v4(host, ec);
    if (!ec) return TargetHostPort{v4.to_string(), *port, true};
    if (host.size() > kMaxHostName) return target_error("overlong domain");
    return TargetHostPort{host, *port, false};
}

std::string http_connect_request(const ParsedProxy& proxy, const TargetHostPort& target) {
    const bool v6 = target.is_address && target.host.find(':') != std::string::npos;
    // The bare IPv6 text needs its brackets back, or the port could not be told from the address:
    // "::1" and 443 become "[::1]:443".
    const std::string authority = (v6 ? "[" + target.host + "]" : target.host) + ":" + std::to_string(target.port);
    std::string request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
    if (proxy.auth) {
        request += "Proxy-Authorization: Basic " + basic_auth_value(*proxy.auth) + "\r\n";
    }
    return request + "\r\n";
}

Status check_connect_reply(std::string_view head) {
    std::string_view rest = head;
    std::string_view line;
    // Empty lines before the status line are passed over.
    while (rest.starts_with("\r\n") || rest.starts_with('\n')) rest.remove_prefix(rest.starts_with('\n') ? 1 : 2);
    // Reached for a head of blank lines alone, which the handshake's end test also lets through.
    if (rest.empty()) return ProxyError::of(Kind::NoHttpCode).to_error();
    if (!next_line(rest, line)) return parse_error("invalid new line");
    if (!line.starts_with("HTTP/1.") || line.size() < 8 || (line[7] != '0' && line[7] != '1')) {
        return parse_error("invalid HTTP version");
    }
    // In "HTTP/1.1 200 OK", index 8 is the space, 9 to 11 are the digits and 12 is the space
    // before the reason, which may be missing. A four-digit code fails at index 12. The size tests
    // come first because the indexing relies on them.
    if (line.size() < 12 || line[8] != ' ' ||
        !std::all_of(line.begin() + 9, line.begin() + 12, [](char c) { return c >= '0' && c <= '9'; }) ||
        (line.size() > 12 && line[12] != ' ')) {
        return parse_error("invalid HTTP status-code");
    }
    const int code = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
    size_t headers = 0;
    for (;;) {
        if (!next_line(rest, line)) return parse_error("invalid new line");
        if (line.empty()) break;
        // Counts before comparing, so the sixteenth header passes and the seventeenth is refused.
        if (++headers > kMaxReplyHeaders) return parse_error("too many headers");
        const size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos ||
            !std::all_of(line.begin(), line.begin() + static_cast<long>(colon), is_token_char)) {
            return parse_error("invalid header name");
        }
    }
    // Judged last, so a malformed head is a parse error whatever its status; the error here
    // carries the code received, such as 407.
    if (code != 200) return ProxyError::counted(Kind::HttpCode200, static_cast<uint64_t>(code)).to_error();
    return {};
}

asio::awaitable<Result<bytes_codec::ByteBuffer>> http_connect_handshake(tcp::ByteStream& connection,
                                                                        const ParsedProxy& proxy,
                                                                        std::string destination) {
    auto target = target_host_port(destination);
    if (!target) {
        co_return target.error();
    }
    const std::string request = http_connect_request(proxy, *target);
    // write_some may take only part of the request, so the loop goes on from the first unsent
    // byte.
    for (size_t sent = 0; sent < request.size();) {
        const asio::const_buffer piece(request.data() + sent, request.size() - sent);
        auto [ec, n] = co_await connection.write_some(std::span<const asio::const_buffer>(&piece, 1));
        if (ec) {
            co_return ProxyError::io(tcp::io_error(ec)).to_error();
        }
        sent += n;
    }
    // The head is read line by line; the read buffer may hold bytes beyond it.
    bytes_codec::ByteBuffer buffer = bytes_codec::ByteBuffer::with_capacity(kReadBuffer);
    std::string head;
    for (;;) {
        const size_t lf = buffer.view().find('\n');
        if (lf != std::string_view::npos) {
            // line points into buffer, so it is checked and appended to head before consume gives
            // those bytes up.
            const std::string_view line = buffer.view().substr(0, lf + 1);
            if (!json_text::is_valid_utf8(line)) {
                co_return ProxyError::of(Kind::IoError, "stream did not contain valid UTF-8").to_error();
            }
            head += line;
            buffer.consume(lf + 1);
            if (head.size() > kMaxReplyHead) {
                co_return ProxyError::counted(Kind::MaximumResponseHeaderLengthExceeded, head.size()).to_error();
            }
            // Only CRLF CRLF ends the head. The test looks at the collected head, not the last
            // line, because the first CRLF belongs to the line before.
            if (head.size() >= 4 && head.ends_with("\r\n\r\n")) {
                break;
            }
            continue;
        }
        // A line longer than the limit allows is refused before it is read to its end.
        if (head.size() + buffer.size() > kMaxReplyHead) {
            co_return ProxyError::counted(Kind::MaximumResponseHeaderLengthExceeded, head.size() + buffer.size())
                .to_error();
        }
        // The limit check above leaves at most 4096 bytes in buffer, so there is room for at least
        // 4096 more of the 8192.
        auto room = buffer.prepare(kReadBuffer - buffer.size());
        auto [ec, n] = co_await connection.read_some(asio::buffer(room.data(), room.size()));
        // Committed before the error is looked at, so bytes delivered together with an error are
        // kept; an error ends the exchange only when nothing was read.
        buffer.commit(n);
        if (n == 0 && tcp::is_end_of_input(ec)) {
            co_return ProxyError::of(Kind::EndOfFile).to_error();
        }
        if (n == 0 && ec) {
            co_return ProxyError::io(tcp::io_error(ec)).to_error();
        }
    }
    if (Status reply = check_connect_reply(head); !reply) {
        co_return reply.error();
    }
    co_return std::move(buffer);
}

}  // namespace vorn_common::proxy
