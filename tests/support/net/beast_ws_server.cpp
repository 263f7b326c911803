// Boost 1.74's Asio needs <utility> before its headers in C++20.
#include <utility>

#include "tests/support/net/beast_ws_server.h"

#include <sys/socket.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace quillmar::testing {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using net::ip::tcp;

// Everything but the accept value is in order, and that value is the same whatever key the request
// carries, so a client has only the key check to refuse it by.
constexpr std::string_view kWrongAccept =
    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Accept: AAAAAAAAAAAAAAAAAAAAAAAAAAA=\r\n\r\n";
constexpr std::string_view kStatus200 = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
constexpr std::string_view kGarbage = "\x16\x03\x01 not an answer\r\n\r\n";
// Stops inside a header value with no blank line, so the answer's head never completes.
constexpr std::string_view kHalfAnswer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: webs";

// Computes the accept value with Beast's own helper, so that MissingUpgrade is wrong in one
// respect only. With "Sec-WebSocket-Key: abc" the name takes 19 characters and the key is the 3
// between it and the line end. The name must match in case, and without it the result is empty.
std::string accept_for(std::string_view request) {
    const std::string name = "Sec-WebSocket-Key: ";
    const size_t at = request.find(name);
    if (at == std::string_view::npos) return "";
    const size_t end = request.find("\r\n", at);
    const std::string key(request.substr(at + name.size(), end - at - name.size()));
    beast::websocket::detail::sec_ws_accept_type accept;
    beast::websocket::detail::make_sec_ws_accept(accept, key);
    return std::string(accept.data(), accept.size());
}

}  // namespace

// The accept thread runs accept_loop(), which starts a thread per connection for handle(), then
// serve(), then run_actions() if the handshake is accepted. Script, TLS context and port are set
// before the accept thread starts and only read afterwards, so they need no lock. The members
// declared after `mu` are guarded by it.
struct BeastWsServer::State {
    Script script;
    bool tls = false;
    net::io_context io;
    std::unique_ptr<net::ssl::context> ssl;
    tcp::acceptor acceptor{io};
    uint16_t port = 0;
    std::atomic<bool> stopping{false};
    std::thread accept_thread;

    mutable std::mutex mu;
    std::vector<std::thread> connections;
    // Sockets that connection threads are using, kept so that the destructor can wake threads
    // blocked on them.
    std::set<int> open_fds;
    std::vector<std::string> requests;
    std::vector<std::string> messages;
    int pongs = 0;
    std::optional<std::string> raw;

    void record_message(std::string message) {
        std::lock_guard lock(mu);
        messages.push_back(std::move(message));
    }

    template <class Stream>
    void run_actions(websocket::stream<Stream>& ws, const std::string& request) {
        // Beast calls this from within a read, so the pong to a Ping action is counted only when a
        // later action or the final loop reads. It takes `mu`, which therefore must not be held
        // around ws.read().
        ws.control_callback([this](websocket::frame_type kind, beast::string_view) {
            if (kind == websocket::frame_type::pong) {
                std::lock_guard lock(mu);
                ++pongs;
            }
        });
        // serve() has already taken the request off the stream, so Beast gets those bytes here.
        // Frames the client sent right behind its request are in the same string and are passed on
        // too.
        ws.accept(net::buffer(request));
        for (const Action& action : script.actions) {
            switch (action.kind) {
                case Action::Kind::SendBinary:
                    ws.binary(true);
                    ws.write(net::buffer(action.data));
                    break;
                case Action::Kind::SendText:
                    ws.text(true);
                    ws.write(net::buffer(action.data));
                    break;
                case Action::Kind::SendFragmented: {
                    ws.binary(true);
                    // The last frame takes the remainder: 10 bytes go out as 3, 3 and 4, and 2
                    // bytes as 0, 0 and 2. Only the last write carries the final flag.
                    const size_t third = action.data.size() / 3;
                    ws.write_some(false, net::buffer(action.data.data(), third));
                    ws.write_some(false, net::buffer(action.data.data() + third, third));
                    ws.write_some(true, net::buffer(action.data.data() + 2 * third, action.data.size() - 2 * third));
                    break;
                }
                case Action::Kind::Ping:
                    ws.ping(websocket::ping_data(action.data));
                    break;
                case Action::Kind::Close:
                    ws.close(websocket::close_code::normal);
                    // Beast completes the close once the client's answer is read.
                    break;
                case Action::Kind::Raw:
                    // Goes out beneath the WebSocket layer, unframed and unmasked by Beast, but
                    // still encrypted when TLS is on.
                    net::write(ws.next_layer(), net::buffer(action.data));
                    break;
                case Action::Kind::ReadMessage: {
                    beast::flat_buffer buffer;
                    ws.read(buffer);
                    record_message(beast::buffers_to_string(buffer.data()));
                    break;
                }
                case Action::Kind::Echo:
                    // Only the exception from a failed read or write leaves this loop, so actions
                    // listed after Echo do not run.
                    for (;;) {
                        beast::flat_buffer buffer;
                        ws.read(buffer);
                        record_message(beast::buffers_to_string(buffer.data()));
                        // The answer keeps the text or binary type of the message it repeats.
                        ws.binary(ws.got_binary());
                        ws.write(buffer.data());
                    }
                case Action::Kind::Drop:
                    // Reaches the TCP socket below any TLS layer, so the client gets no TLS
                    // closing message either. Later actions are skipped.
                    beast::get_lowest_layer(ws).shutdown(tcp::socket::shutdown_both);
                    return;
                case Action::Kind::Stall:
                    // `data` must be a decimal number, such as "250" for a quarter of a second.
                    // Otherwise std::stoi throws and the connection ends.
                    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(action.data)));
                    break;
                case Action::Kind::ReadRaw: {
                    std::string bytes;
                    boost::system::error_code ec;
                    // This overload reads until an error, so the end of the connection is the
                    // normal way out. `raw` is set only afterwards, which lets wait_for_raw() take
                    // its presence as the sign of completion. The bytes are past TLS but still
                    // framed and masked as the client sent them.
                    net::read(ws.next_layer(), net::dynamic_buffer(bytes), ec);  // until the end
                    std::lock_guard lock(mu);
                    raw = std::move(bytes);
                    return;
                }
            }
        }
        // Keep the connection until the client leaves.
        beast::flat_buffer rest;
        // These messages are not recorded, but reading them lets Beast answer pings and report
        // pongs. A failed read throws, which ends the loop.
        for (;;) ws.read(rest);
    }

    template <class Stream>
    void serve(Stream& stream) {
        // The head is read here and not by Beast, so that it can be recorded and answered with
        // bytes Beast would never send.
        std::string request;
        net::read_until(stream, net::dynamic_buffer(request), "\r\n\r\n");
        {
            std::lock_guard lock(mu);
            // Recorded before any answer is sent, so a client that has seen an answer will find
            // its request in requests().
            requests.push_back(request);
        }
        switch (script.handshake) {
            case Handshake::Accept: {
                websocket::stream<Stream&> ws(stream);
                run_actions(ws, request);
                return;
            }
            case Handshake::WrongAcceptKey:
                net::write(stream, net::buffer(kWrongAccept));
                break;
            case Handshake::Status200:
                net::write(stream, net::buffer(kStatus200));
                break;
            case Handshake::MissingUpgrade: {
                const std::string answer =
                    "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
                    accept_for(request) + "\r\n\r\n";
                net::write(stream, net::buffer(answer));
                break;
            }
            case Handshake::Garbage:
                net::write(stream, net::buffer(kGarbage));
                break;
            case Handshake::CloseMidAnswer:
                net::write(stream, net::buffer(kHalfAnswer));
                // Only the sending side is shut, so the client sees the output end while the read
                // below can still wait.
                beast::get_lowest_layer(stream).shutdown(tcp::socket::shutdown_send);
                break;
            case Handshake::Silent:
                break;
        }
        char byte;
        boost::system::error_code ec;
        // handle() closes the socket after serve() returns, so this wait keeps an answered or
        // silent connection open.
        stream.read_some(net::buffer(&byte, 1), ec);  // until the client leaves or the server stops
    }

    void handle(tcp::socket socket) {
        // Answers leave at once: a delayed acknowledgement must not hold up an echo.
        boost::system::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        const int fd = socket.native_handle();
        {
            std::lock_guard lock(mu);
            open_fds.insert(fd);
        }
        // An exception leaving a thread's function would terminate the whole test process.
        try {
            if (tls) {
                net::ssl::stream<tcp::socket&> stream(socket, *ssl);
                stream.handshake(net::ssl::stream_base::server);
                serve(stream);
            } else {
                serve(socket);
            }
        } catch (const std::exception&) {
            // The client left, or the script broke the protocol on purpose.
        }
        // The descriptor leaves the set before `socket` is destroyed and closes it. The destructor
        // can thus never shut down a number that the system has already given to something else.
        std::lock_guard lock(mu);
        open_fds.erase(fd);
    }

    void accept_loop() {
        for (;;) {
            boost::system::error_code ec;
            tcp::socket socket(io);
            acceptor.accept(socket, ec);
            // Checked before the error, so the destructor's waking connection ends the loop
            // without being served.
            if (stopping) return;
            if (ec) continue;
            std::lock_guard lock(mu);
            // Finished threads stay in the vector until the destructor joins them.
            connections.emplace_back([this, s = std::move(socket)]() mutable { handle(std::move(s)); });
        }
    }
};

BeastWsServer::BeastWsServer() : BeastWsServer(Script{}) {}

// Port 0 lets the system pick a free port, which is known only after bind. Listening starts before
// the constructor returns, so a client may connect at once. The accept thread comes last because
// it reads what is set above. `tls` is used only during construction.
BeastWsServer::BeastWsServer(Script script, const Tls* tls) : state_(std::make_unique<State>()) {
    state_->script = std::move(script);
    if (tls) {
        state_->tls = true;
        state_->ssl = std::make_unique<net::ssl::context>(net::ssl::context::tls_server);
        state_->ssl->use_certificate_chain(net::buffer(tls->cert_pem));
        state_->ssl->use_private_key(net::buffer(tls->key_pem), net::ssl::context::pem);
    }
    tcp::endpoint endpoint(net::ip::address_v4::loopback(), 0);
    state_->acceptor.open(endpoint.protocol());
    state_->acceptor.bind(endpoint);
    state_->acceptor.listen();
    state_->port = state_->acceptor.local_endpoint().port();
    state_->accept_thread = std::thread([s = state_.get()] { s->accept_loop(); });
}

// The order matters: once the accept thread is joined no connection can be added, so the sets
// handled afterwards are final.
BeastWsServer::~BeastWsServer() {
    state_->stopping = true;
    {
        // Wake the blocking accept with a connection of our own.
        boost::system::error_code ec;
        tcp::socket waker(state_->io);
        waker.connect(tcp::endpoint(net::ip::address_v4::loopback(), state_->port), ec);
        state_->accept_thread.join();
    }
    {
        std::lock_guard lock(state_->mu);
        // A shutdown wakes blocked reads and writes but leaves the descriptor to its owning
        // thread. A thread in Stall notices only after its sleep, so destruction can take that
        // long.
        for (int fd : state_->open_fds) ::shutdown(fd, SHUT_RDWR);
    }
    // Moved out so that the joins run without `mu`, which each connection thread needs to remove
    // its descriptor before it ends.
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(state_->mu);
        connections.swap(state_->connections);
    }
    for (auto& t : connections) t.join();
}

uint16_t BeastWsServer::port() const { return state_->port; }

std::string BeastWsServer::url(std::string_view path, std::string_view host) const {
    return std::string(state_->tls ? "wss://" : "ws://") + std::string(host) + ":" + std::to_string(state_->port) +
           std::string(path);
}

std::vector<std::string> BeastWsServer::requests() const {
    std::lock_guard lock(state_->mu);
    return state_->requests;
}

std::vector<std::string> BeastWsServer::messages() const {
    std::lock_guard lock(state_->mu);
    return state_->messages;
}

std::optional<std::string> BeastWsServer::raw() const {
    std::lock_guard lock(state_->mu);
    return state_->raw;
}

int BeastWsServer::pongs() const {
    std::lock_guard lock(state_->mu);
    return state_->pongs;
}

namespace {

// The condition is tested before the time, so one that already holds succeeds even with a limit of
// 0. With a limit of 12 ms the tests fall at about 0, 5, 10 and 15 ms, and the last one gives up.
template <class Pred>
bool poll_until(Pred pred, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

// Counts messages from all connections since the server started, not since this call.
bool BeastWsServer::wait_for_messages(size_t count, std::chrono::milliseconds limit) const {
    return poll_until([&] { return messages().size() >= count; }, limit);
}

bool BeastWsServer::wait_for_pongs(int count, std::chrono::milliseconds limit) const {
    return poll_until([&] { return pongs() >= count; }, limit);
}

bool BeastWsServer::wait_for_raw(std::chrono::milliseconds limit) const {
    return poll_until([&] { return raw().has_value(); }, limit);
}

}  // namespace quillmar::testing
