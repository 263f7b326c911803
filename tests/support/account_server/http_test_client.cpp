// Boost 1.74's Asio needs <utility> before its headers in C++20.
#include <utility>

#include "tests/support/account_server/http_test_client.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace quillmar::testing::account_server {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using net::ip::tcp;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

// What lasts as long as one connection. The buffer is kept between calls, since a read may take in
// bytes beyond the current response and the next read needs them.
struct HttpTestClient::State {
    net::io_context io;
    tcp::socket socket{io};
    beast::flat_buffer buffer;
    bool connected = false;

    std::optional<Response> read_response() {
        http::response_parser<http::string_body> parser;
        // Sets the limit to 64 MiB; a longer body ends the read with an error and so gives none.
        parser.body_limit(64 * 1024 * 1024);
        boost::system::error_code ec;
        http::read(socket, buffer, parser, ec);
        if (ec) return std::nullopt;
        const auto& message = parser.get();
        Response response;
        response.status = static_cast<int>(message.result_int());
        // Keys are stored in lower case, so look-ups need lower-case names; when a header repeats,
        // the last value stays.
        for (const auto& field : message)
            response.headers[lower(std::string(field.name_string()))] = std::string(field.value());
        response.body = message.body();
        response.keep_alive = message.keep_alive();
        return response;
    }
};

HttpTestClient::HttpTestClient(uint16_t port) : state_(std::make_unique<State>()) {
    // A failed connect is not thrown but remembered: later sends return none, and closed_by_server
    // returns true.
    boost::system::error_code ec;
    state_->socket.connect(tcp::endpoint(net::ip::address_v4::loopback(), port), ec);
    state_->connected = !ec;
}

// Defined here because unique_ptr needs the complete State to delete it.
HttpTestClient::~HttpTestClient() = default;

// Writes the whole request, then blocks until its response is read, so requests on one connection
// go one at a time.
std::optional<HttpTestClient::Response> HttpTestClient::send(const Send& request) {
    if (!state_->connected) return std::nullopt;
    std::string head = request.method + " " + request.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& [name, value] : request.headers) head += name + ": " + value + "\r\n";
    std::string wire;
    if (request.chunked) {
        head += "Transfer-Encoding: chunked\r\n\r\n";
        wire = head;
        // request.chunk must be above 0, or the loop never advances. A body of 10 bytes with a
        // chunk of 4 goes out as 4, 4 and 2; an empty body sends just the closing chunk.
        for (size_t at = 0; at < request.body.size(); at += request.chunk) {
            const std::string piece = request.body.substr(at, request.chunk);
            char size[16];
            // Chunk sizes are hexadecimal, so 26 bytes are announced as 1a.
            std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
            wire += size;
            wire += piece + "\r\n";
        }
        wire += "0\r\n\r\n";
    } else {
        head += "Content-Length: " + std::to_string(request.body.size()) + "\r\n\r\n";
        wire = head + request.body;
    }
    boost::system::error_code ec;
    net::write(state_->socket, net::buffer(wire), ec);
    if (ec) return std::nullopt;
    return state_->read_response();
}

// Announces a body but never sends it, so an answer comes only from a server that decides on the
// head alone; otherwise the read waits until the connection ends.
std::optional<HttpTestClient::Response> HttpTestClient::send_head_only(const std::string& target,
                                                                       size_t content_length) {
    if (!state_->connected) return std::nullopt;
    const std::string head = "POST " + target +
                             " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(content_length) +
                             "\r\n\r\n";
    boost::system::error_code ec;
    net::write(state_->socket, net::buffer(head), ec);
    if (ec) return std::nullopt;
    return state_->read_response();
}

bool HttpTestClient::closed_by_server() {
    if (!state_->connected) return true;
    if (state_->buffer.size() > 0) return false;
    pollfd ready{.fd = state_->socket.native_handle(), .events = POLLIN, .revents = 0};
    // Waits up to 1000 ms for the server to act; silence counts as still open.
    if (::poll(&ready, 1, 1000) <= 0) return false;
    char byte;
    // recv gives 0 at an orderly end and -1 on a reset, and both count as closed. A byte that does
    // arrive is taken off the socket.
    return ::recv(state_->socket.native_handle(), &byte, 1, MSG_DONTWAIT) <= 0;
}

}  // namespace quillmar::testing::account_server
