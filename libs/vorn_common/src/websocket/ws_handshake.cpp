/*
 * Holds the text side of the opening handshake, with no input or output of its own. A URL becomes
 * a target with separate values for connecting and for the request, a random key goes into the
 * request, and the answer is accepted only if it switches protocols and proves knowledge of that
 * key. The caller must pass the same key to the request and to the check. Failures are returned as
 * errors with readable text.
 */
#include "libs/vorn_common/src/websocket/ws_handshake.h"

#include <openssl/evp.h>
#include <sodium.h>

#include "libs/vorn_common/src/crypto/sodium.h"

#include <array>
#include <vector>

#include "libs/vorn_common/src/url/url.h"

namespace vorn_common::websocket {
namespace {

// Fixed by RFC 6455: the server appends it to the key before hashing, and ws_accept_for repeats
// that step.
constexpr std::string_view kAcceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

Error handshake_error(std::string text) { return make_error(ErrorKind::Other, std::move(text)); }

std::string base64(const uint8_t* bytes, size_t size) {
    // The library's length includes a terminating zero: 16 bytes need 25 characters here and leave
    // 24 after the resize.
    std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating zero
    return out;
}

// Changes ASCII letters only, independent of the locale, which suits header names and tokens.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Compares whole list items without regard to case: "keep-alive, Upgrade" contains "upgrade".
// `token` itself must be given in lower case.
bool has_token(std::string_view list, std::string_view token) {
    while (!list.empty()) {
        const size_t comma = list.find(',');
        if (lower(trim(list.substr(0, comma))) == token) return true;
        // Needed to end the loop: npos + 1 wraps to 0, so remove_prefix would remove nothing and
        // the last item would be read forever.
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

}  // namespace

Result<WsTarget> ws_target(std::string_view text) {
    auto url = url::parse_url(text);
    if (!url) {
        return handshake_error("URL error: " + url.error().text);
    }
    if (!url->host || url->host->empty()) {
        return handshake_error("URL error: no host name in the URL");
    }
    WsTarget target;
    target.scheme = url->scheme;
    target.host = *url->host;
    // The resolver and TLS take an IPv6 address without brackets, so "[::1]" becomes "::1";
    // host_header keeps the form written in the URL.
    if (target.host.starts_with('[')) target.host = target.host.substr(1, target.host.size() - 2);
    // Port 0 remains for a scheme without a default. Such a target is still returned here, and
    // check_ws_scheme turns it away before connecting.
    target.port = url->port.value_or(url::default_port(url->scheme).value_or(0));
    target.host_header = url->authority_text;
    // A request line needs at least "/". The query is appended as it stands, giving "/a?b" for
    // path "/a" and query "b"; the fragment is not sent.
    target.request_target = url->path.empty() ? "/" : url->path;
    if (url->query) target.request_target += "?" + *url->query;
    return target;
}

Status check_ws_scheme(const WsTarget& target) {
    if (target.scheme != "ws" && target.scheme != "wss") {
        return handshake_error("URL error: unsupported URL scheme");
    }
    return {};
}

std::string new_ws_key() {
    crypto::ensure_sodium();
    std::array<uint8_t, 16> bytes;
    randombytes_buf(bytes.data(), bytes.size());
    return base64(bytes.data(), bytes.size());
}

std::string ws_request(const WsTarget& target, std::string_view key) {
    std::string request = "GET " + target.request_target + " HTTP/1.1\r\n";
    request += "Host: " + target.host_header + "\r\n";
    request += "Connection: Upgrade\r\n";
    request += "Upgrade: websocket\r\n";
    request += "Sec-WebSocket-Version: 13\r\n";
    request += "Sec-WebSocket-Key: " + std::string(key) + "\r\n";
    request += "\r\n";
    return request;
}

std::string ws_accept_for(std::string_view key) {
    const std::string input = std::string(key) + std::string(kAcceptGuid);
    std::array<uint8_t, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    EVP_Digest(input.data(), input.size(), digest.data(), &size, EVP_sha1(), nullptr);
    // SHA-1 fills 20 bytes of the larger buffer, so only `size` bytes are encoded, which gives 28
    // characters.
    return base64(digest.data(), size);
}

Status check_ws_response(std::string_view head, std::string_view key) {
    const size_t line_end = head.find("\r\n");
    const std::string_view status_line = head.substr(0, line_end);
    // "HTTP/1.1 " has 9 characters and the status 3, so the minimum of 12 ensures that substr(9,
    // 3) yields a full code.
    if (!status_line.starts_with("HTTP/1.1 ") || status_line.size() < 12) {
        return handshake_error("WebSocket handshake failed: malformed status line");
    }
    const std::string_view status = status_line.substr(9, 3);
    if (status != "101") {
        return handshake_error("WebSocket handshake failed: HTTP status " + std::string(status));
    }
    bool upgrade = false;
    bool connection = false;
    std::string accept;
    std::string_view rest = line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
    while (!rest.empty()) {
        const size_t end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        // Moves on before the line is examined; a last line without CRLF leaves `rest` empty and
        // ends the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        if (line.empty()) break;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            return handshake_error("WebSocket handshake failed: malformed header line");
        }
        const std::string name = lower(trim(line.substr(0, colon)));
        const std::string_view value = trim(line.substr(colon + 1));
        if (name == "upgrade") upgrade = lower(value) == "websocket";
        if (name == "connection") connection = has_token(value, "upgrade");
        if (name == "sec-websocket-accept") accept = std::string(value);
        // The request offers neither, so a server that picks one is refused. An extension could
        // also change the frame format, and WsReader rejects frames with reserved bits set.
        if (name == "sec-websocket-extensions" || name == "sec-websocket-protocol") {
            return handshake_error("WebSocket handshake failed: the server chose " + name + " that was not asked for");
        }
    }
    if (!upgrade) return handshake_error("WebSocket handshake failed: missing \"Upgrade: websocket\"");
    if (!connection) return handshake_error("WebSocket handshake failed: missing \"Connection: upgrade\"");
    // The comparison is exact, including case. If the header is absent, `accept` is empty and
    // cannot match.
    if (accept != ws_accept_for(key)) {
        return handshake_error("WebSocket handshake failed: Sec-WebSocket-Accept does not match the key");
    }
    return {};
}

}  // namespace vorn_common::websocket
