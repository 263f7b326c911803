// Boost 1.74's Asio needs <utility> before its headers in C++20.
#include <utility>

#include "bench/beast_ws_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace net = boost::asio;
namespace websocket = boost::beast::websocket;

struct BeastWsClient::State {
    net::io_context io;
    websocket::stream<net::ip::tcp::socket> ws{io};
    boost::beast::flat_buffer buffer;
};

BeastWsClient::BeastWsClient(const std::string& host, uint16_t port, const std::string& path)
    : state_(std::make_unique<State>()) {
    net::ip::tcp::resolver resolver(state_->io);
    net::connect(state_->ws.next_layer(), resolver.resolve(host, std::to_string(port)));
    // Beast sends a masked message in pieces of its write buffer; with Nagle's algorithm each piece
    // would wait for an acknowledgement, so the baseline turns it off.
    state_->ws.next_layer().set_option(net::ip::tcp::no_delay(true));
    state_->ws.handshake(host + ":" + std::to_string(port), path);
    state_->ws.binary(true);
}

BeastWsClient::~BeastWsClient() {
    boost::system::error_code ignored;
    state_->ws.next_layer().close(ignored);
}

bool BeastWsClient::echo(const std::string& payload) {
    boost::system::error_code ec;
    state_->ws.write(net::buffer(payload), ec);
    if (ec) return false;
    state_->buffer.clear();
    state_->ws.read(state_->buffer, ec);
    return !ec && state_->buffer.size() == payload.size();
}
