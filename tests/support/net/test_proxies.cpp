/*
 * Runs small HTTP and SOCKS5 proxies on loopback, each with one thread for all its coroutines. An
 * accept loop spawns a handler for each connection; the handler reads what the client asks,
 * records it, follows the script where that wants a stall, a close or a fixed reply, and otherwise
 * dials the target and relays bytes until both directions have ended. The script is set before the
 * thread starts and only read afterwards, so it needs no lock, while the records are shared with
 * the test's thread under the mutex.
 */
#include "tests/support/net/test_proxies.h"

#include <array>
#include <cctype>
#include <optional>
#include <string_view>
#include <mutex>
#include <thread>

#include <openssl/ssl.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/ssl.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

namespace quillmar::testing {
namespace {

using asio::ip::tcp;
// Errors come back as the first element of a tuple, so a broken connection ends its handler
// without an exception.
constexpr auto kAsTuple = asio::experimental::as_tuple(asio::use_awaitable);

// Copies one direction until it ends, then ends the other side's output.
template <class From, class To>
asio::awaitable<void> pipe(From& from, To& to) {
    std::array<char, 16384> buffer;
    for (;;) {
        auto [ec, n] = co_await from.async_read_some(asio::buffer(buffer), kAsTuple);
        // A read may bring bytes together with an error, so the bytes are passed on before the
        // error is looked at.
        if (n > 0) {
            auto [write_error, written] = co_await asio::async_write(to, asio::buffer(buffer.data(), n), kAsTuple);
            if (write_error) break;
        }
        if (ec) break;
    }
    asio::error_code ignored;
    // lowest_layer() is the TCP socket even beneath TLS, so the half-close works for both kinds of
    // stream and leaves the opposite direction open.
    to.lowest_layer().shutdown(tcp::socket::shutdown_send, ignored);
}

// Reads until the client leaves or the server stops.
template <class Stream>
asio::awaitable<void> drain(Stream& stream) {
    std::array<char, 4096> buffer;
    for (;;) {
        auto [ec, n] = co_await stream.async_read_some(asio::buffer(buffer), kAsTuple);
        if (ec) co_return;
    }
}

// Returns only when both directions have ended: the pipes hold references to client and upstream,
// which belong to the callers' frames and would dangle if this returned earlier.
template <class Client>
asio::awaitable<void> relay(Client& client, tcp::socket& upstream) {
    auto executor = co_await asio::this_coro::executor;
    // A timer that never expires serves as the signal; cancelling it ends the wait below.
    auto done = std::make_shared<asio::steady_timer>(executor, asio::steady_timer::time_point::max());
    auto remaining = std::make_shared<int>(2);
    // The first direction to end only counts down from 2 to 1, since a client that has stopped
    // sending may still be due an answer. Both handlers run on the proxy's one thread, so a plain
    // int is enough.
    auto finish = [done, remaining](std::exception_ptr) {
        if (--*remaining == 0) done->cancel();
    };
    asio::co_spawn(executor, pipe(client, upstream), finish);
    asio::co_spawn(executor, pipe(upstream, client), finish);
    co_await done->async_wait(kAsTuple);
}

// Returns the first socket that connects. A failed lookup, a host without a loopback address and a
// refused connection all give nullopt, so callers answer them alike.
asio::awaitable<std::optional<tcp::socket>> dial(const std::string& host, const std::string& port) {
    auto executor = co_await asio::this_coro::executor;
    tcp::resolver resolver(executor);
    auto [ec, results] = co_await resolver.async_resolve(host, port, kAsTuple);
    if (ec) co_return std::nullopt;
    for (const auto& entry : results) {
        // Only loopback destinations: the test servers never reach out of the machine.
        if (!entry.endpoint().address().is_loopback()) continue;
        tcp::socket socket(executor);
        auto [connect_error] = co_await socket.async_connect(entry.endpoint(), kAsTuple);
        if (!connect_error) co_return std::move(socket);
    }
    co_return std::nullopt;
}

std::string lowered(std::string text) {
    // tolower is not defined for negative values other than EOF, which bytes from 0x80 up would be
    // where char is signed.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Where an absolute-form request ("GET http://host:port/path HTTP/1.1") goes, and its head as the
// origin gets it: the request line in origin form ("GET /path HTTP/1.1"), without the headers
// meant for the proxy (Proxy-Connection, Proxy-Authorization).
struct AbsoluteTarget {
    // Without the brackets of an IPv6 literal, the form the resolver takes.
    std::string host;
    std::string port;
    std::string head;
};

std::optional<AbsoluteTarget> absolute_target(const std::string& request) {
    const size_t line_end = request.find("\r\n");
    const std::string line = request.substr(0, line_end);
    const size_t first = line.find(' ');
    // With no space at all, first + 1 wraps to 0 and this search fails too, so it is harmless to
    // run before the check.
    const size_t second = line.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos) return std::nullopt;
    const std::string target = line.substr(first + 1, second - first - 1);
    constexpr std::string_view kScheme = "http://";
    if (!lowered(target).starts_with(kScheme)) return std::nullopt;
    const size_t path_start = target.find_first_of("/?", kScheme.size());
    // Without a path, path_start is npos and the count reaches far past the end, so substr takes
    // all that is left.
    const std::string authority = target.substr(kScheme.size(), path_start - kScheme.size());
    std::string path = path_start == std::string::npos ? "/" : target.substr(path_start);
    if (path.front() == '?') path.insert(0, "/");
    AbsoluteTarget out;
    // An IPv6 address has colons of its own, so the port's colon is looked for from the closing
    // bracket on: in "[::1]:8080" the bracket is at 4 and the colon at 5.
    const size_t bracket = authority.find(']');
    const size_t colon = authority.find(':', bracket == std::string::npos ? 0 : bracket);
    out.host = authority.substr(0, colon);
    if (out.host.starts_with('[')) out.host = out.host.substr(1, out.host.size() - 2);
    out.port = colon == std::string::npos ? "80" : authority.substr(colon + 1);
    if (out.host.empty() || out.port.empty()) return std::nullopt;
    out.head = line.substr(0, first) + " " + path + line.substr(second) + "\r\n";
    size_t pos = line_end + 2;
    // Takes one header line a turn; at the empty line that ends the head, next equals pos and the
    // loop stops.
    for (size_t next; (next = request.find("\r\n", pos)) != std::string::npos && next > pos; pos = next + 2) {
        const std::string header = request.substr(pos, next - pos);
        // Header names ignore case, so they are compared in lower case; the header itself is
        // passed on as it came.
        const std::string name = lowered(header.substr(0, header.find(':')));
        if (name != "proxy-connection" && name != "proxy-authorization") out.head += header + "\r\n";
    }
    // The loop stopped before the empty line, so it is added here to end the head.
    out.head += "\r\n";
    return out;
}

// The thread and context every test proxy runs on; the context goes last and takes the coroutines.
struct ServerBase {
    asio::io_context io;
    std::unique_ptr<tcp::acceptor> acceptor;
    uint16_t port = 0;
    std::thread thread;
    // Guards the lists in the derived states, which handlers append to and the test's thread
    // copies.
    mutable std::mutex mu;

    void listen(bool on_ipv6) {
        const auto address = on_ipv6 ? asio::ip::address(asio::ip::address_v6::loopback())
                                     : asio::ip::address(asio::ip::address_v4::loopback());
        // Port 0 lets the system choose, so the real number is read back from the bound acceptor.
        acceptor = std::make_unique<tcp::acceptor>(io, tcp::endpoint(address, 0));
        port = acceptor->local_endpoint().port();
    }
    // Call it after the accept loop was spawned: io.run() returns at once when the context has no
    // work.
    void run() {
        thread = std::thread([this] { io.run(); });
    }
    // Has to run before the state is destroyed, since destroying a joinable std::thread terminates
    // the program.
    void stop() {
        io.stop();
        if (thread.joinable()) thread.join();
    }
};

}  // namespace

struct HttpConnectProxy::State : ServerBase {
    Script script;
    // Null for a plain proxy; handle() and url() take its presence as the sign of TLS.
    std::unique_ptr<asio::ssl::context> ssl;
    bool on_ipv6 = false;
    std::vector<std::string> requests;
    // A client that sends no name in its handshake adds no entry.
    std::vector<std::string> server_names;

    // Handles the first request of a connection, over TCP or TLS alike. A stall takes precedence
    // over a fixed reply, and either keeps the target from being dialled.
    template <class Client>
    asio::awaitable<void> serve(Client& client) {
        std::string head;
        auto [ec, n] = co_await asio::async_read_until(client, asio::dynamic_buffer(head), "\r\n\r\n", kAsTuple);
        if (ec) co_return;
        const std::string request = head.substr(0, n);
        // What the client sent after the head in the same read (a body, or the tunnel's first bytes).
        const std::string early = head.substr(n);
        {
            // Recorded before any answer, so a client that has its reply finds the request in
            // requests().
            std::lock_guard lock(mu);
            requests.push_back(request);
        }
        if (script.stall) {
            co_await drain(client);
            co_return;
        }
        if (script.reply) {
            co_await asio::async_write(client, asio::buffer(*script.reply), kAsTuple);
            if (!script.close_after_reply) {
                // Waits for one more byte or the client's close, so the connection stays open
                // behind the reply until the client acts.
                char byte;
                co_await client.async_read_some(asio::buffer(&byte, 1), kAsTuple);
            }
            co_return;
        }
        if (!request.starts_with("CONNECT ")) {
            co_await forward(client, request, early);
            co_return;
        }
        // "CONNECT host:port HTTP/1.1"
        const size_t start = request.find(' ') + 1;
        const std::string authority = request.substr(start, request.find(' ', start) - start);
        // Searching from the end skips the colons of an IPv6 address: "[::1]:443" splits into
        // "[::1]" and "443".
        const size_t colon = authority.rfind(':');
        std::string host = authority.substr(0, colon);
        if (host.starts_with('[')) host = host.substr(1, host.size() - 2);
        auto upstream = co_await dial(host, authority.substr(colon + 1));
        if (!upstream) {
            co_await asio::async_write(client, asio::buffer(std::string("HTTP/1.1 502 Bad Gateway\r\n\r\n")), kAsTuple);
            co_return;
        }
        // after_reply leaves in the same write as the answer, so the client may receive tunnel
        // bytes in the read that brings the head.
        const std::string answer = "HTTP/1.1 200 Connection established\r\n\r\n" + script.after_reply;
        co_await asio::async_write(client, asio::buffer(answer), kAsTuple);
        // These bytes belong to the tunnel and must reach the target before those the relay reads.
        if (!early.empty()) {
            auto [write_error, written] = co_await asio::async_write(*upstream, asio::buffer(early), kAsTuple);
            if (write_error) co_return;
        }
        co_await relay(client, *upstream);
    }

    // An absolute-form request goes on to its origin, and the origin's answer comes back as it is.
    template <class Client>
    asio::awaitable<void> forward(Client& client, const std::string& request, const std::string& early) {
        auto target = absolute_target(request);
        if (!target) {
            const std::string refusal = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            co_await asio::async_write(client, asio::buffer(refusal), kAsTuple);
            co_return;
        }
        auto upstream = co_await dial(target->host, target->port);
        if (!upstream) {
            const std::string refusal = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            co_await asio::async_write(client, asio::buffer(refusal), kAsTuple);
            co_return;
        }
        // The joined string is a temporary that lives until the whole co_await expression is done,
        // so the buffer stays valid during the write.
        auto [write_error, written] =
            co_await asio::async_write(*upstream, asio::buffer(target->head + early), kAsTuple);
        if (write_error) co_return;
        // From here on bytes pass unparsed, so only the first head on a connection is rewritten.
        co_await relay(client, *upstream);
    }

    asio::awaitable<void> handle(tcp::socket socket) {
        if (script.opening != Opening::Serve) {
            asio::error_code ignored;
            // Close ends the output but still reads until the client leaves, because closing a
            // socket with unread data can reset the connection instead of ending it in order. An
            // opening other than Serve and Close only stays silent.
            if (script.opening == Opening::Close) socket.shutdown(tcp::socket::shutdown_send, ignored);
            co_await drain(socket);
            co_return;
        }
        if (!ssl) {
            co_await serve(socket);
            co_return;
        }
        // The stream takes over the socket and lives in this frame, so serve() can use it by
        // reference.
        asio::ssl::stream<tcp::socket> tls(std::move(socket), *ssl);
        auto [ec] = co_await tls.async_handshake(asio::ssl::stream_base::server, kAsTuple);
        if (ec) co_return;
        if (const char* name = SSL_get_servername(tls.native_handle(), TLSEXT_NAMETYPE_host_name)) {
            std::lock_guard lock(mu);
            server_names.push_back(name);
        }
        co_await serve(tls);
    }

    asio::awaitable<void> accept_loop() {
        for (;;) {
            auto [ec, socket] = co_await acceptor->async_accept(kAsTuple);
            if (ec) co_return;
            // With a coroutine for each connection, a stalled client does not hold up the next
            // accept.
            asio::co_spawn(io, handle(std::move(socket)), asio::detached);
        }
    }
};

HttpConnectProxy::HttpConnectProxy() : HttpConnectProxy(Script{}) {}

// Script and TLS context are in place before the port opens, and the accept loop is queued before
// the thread starts. The PEM texts are parsed into the context here, so `tls` need not outlive the
// call.
HttpConnectProxy::HttpConnectProxy(Script script, const Tls* tls, bool on_ipv6) : state_(std::make_unique<State>()) {
    state_->script = std::move(script);
    state_->on_ipv6 = on_ipv6;
    if (tls) {
        state_->ssl = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
        state_->ssl->use_certificate_chain(asio::buffer(tls->cert_pem));
        state_->ssl->use_private_key(asio::buffer(tls->key_pem), asio::ssl::context::pem);
    }
    state_->listen(on_ipv6);
    asio::co_spawn(state_->io, state_->accept_loop(), asio::detached);
    state_->run();
}

HttpConnectProxy::~HttpConnectProxy() { state_->stop(); }

uint16_t HttpConnectProxy::port() const { return state_->port; }

std::string HttpConnectProxy::url() const {
    // The scheme tells how to reach the proxy itself, whatever its targets speak.
    return std::string(state_->ssl ? "https://" : "http://") + (state_->on_ipv6 ? "[::1]" : "127.0.0.1") + ":" +
           std::to_string(state_->port);
}

std::vector<std::string> HttpConnectProxy::requests() const {
    std::lock_guard lock(state_->mu);
    return state_->requests;
}

std::vector<std::string> HttpConnectProxy::server_names() const {
    std::lock_guard lock(state_->mu);
    return state_->server_names;
}

struct Socks5Proxy::State : ServerBase {
    Script script;
    // One entry for each complete message: greeting, login if there is one, request. A message cut
    // short is not recorded.
    std::vector<std::string> received;

    void record(const std::string& bytes) {
        std::lock_guard lock(mu);
        received.push_back(bytes);
    }

    // Gives exactly n bytes or nullopt; n = 0 gives an empty string, as for a greeting that lists
    // no methods.
    asio::awaitable<std::optional<std::string>> read_n(tcp::socket& socket, size_t n) {
        std::string bytes(n, '\0');
        auto [ec, got] = co_await asio::async_read(socket, asio::buffer(bytes), kAsTuple);
        if (ec) co_return std::nullopt;
        co_return bytes;
    }

    asio::awaitable<void> handle(tcp::socket socket) {
        // Greeting: VER NMETHODS METHODS...
        auto head = co_await read_n(socket, 2);
        if (!head) co_return;
        // Length bytes go through uint8_t because char may be signed: 0xc8 has to count as 200,
        // not -56.
        auto methods = co_await read_n(socket, static_cast<uint8_t>((*head)[1]));
        if (!methods) co_return;
        record(*head + *methods);
        if (script.close_after_greeting) co_return;
        if (script.stall_after_greeting) {
            co_await drain(socket);
            co_return;
        }
        // 0 means no login and 2 user and password. Unless the script sets one, having a user
        // decides; the methods the client listed play no part.
        const uint8_t method = script.method.value_or(script.user.empty() ? 0 : 2);
        const std::string choice = {static_cast<char>(script.version), static_cast<char>(method)};
        co_await asio::async_write(socket, asio::buffer(choice), kAsTuple);
        if (method == 2) {
            // Login: 01 ULEN USER PLEN PASS
            auto start = co_await read_n(socket, 2);
            if (!start) co_return;
            auto user = co_await read_n(socket, static_cast<uint8_t>((*start)[1]));
            if (!user) co_return;
            auto plen = co_await read_n(socket, 1);
            if (!plen) co_return;
            auto password = co_await read_n(socket, static_cast<uint8_t>((*plen)[0]));
            if (!password) co_return;
            record(*start + *user + *plen + *password);
            const bool good = *user == script.user && *password == script.password;
            // auth_status overrides the comparison, so a test can refuse the right password or
            // accept a wrong one; 0 means success.
            const uint8_t status = script.auth_status.value_or(good ? 0 : 1);
            const std::string verdict = {1, static_cast<char>(status)};
            co_await asio::async_write(socket, asio::buffer(verdict), kAsTuple);
            if (status != 0) co_return;
        } else if (method != 0) {
            // Any other method, such as 0xff for none acceptable, ends the connection once the
            // choice was sent.
            co_return;
        }
        // Request: VER CMD RSV ATYP DST.ADDR DST.PORT
        auto request = co_await read_n(socket, 4);
        if (!request) co_return;
        std::string host;
        // Kept as sent, so the record holds the request byte for byte, while host is the text that
        // dial() takes.
        std::string address_bytes;
        // 1 is IPv4 and 4 is IPv6, both of fixed length; 3 is a name with its length in front.
        const auto type = static_cast<uint8_t>((*request)[3]);
        if (type == 1) {
            auto v4 = co_await read_n(socket, 4);
            if (!v4) co_return;
            address_bytes = *v4;
            asio::ip::address_v4::bytes_type raw;
            std::copy(v4->begin(), v4->end(), raw.begin());
            host = asio::ip::address_v4(raw).to_string();
        } else if (type == 4) {
            auto v6 = co_await read_n(socket, 16);
            if (!v6) co_return;
            address_bytes = *v6;
            asio::ip::address_v6::bytes_type raw;
            std::copy(v6->begin(), v6->end(), raw.begin());
            host = asio::ip::address_v6(raw).to_string();
        } else if (type == 3) {
            auto length = co_await read_n(socket, 1);
            if (!length) co_return;
            auto name = co_await read_n(socket, static_cast<uint8_t>((*length)[0]));
            if (!name) co_return;
            address_bytes = *length + *name;
            host = *name;
        } else {
            co_return;
        }
        auto port_bytes = co_await read_n(socket, 2);
        if (!port_bytes) co_return;
        record(*request + address_bytes + *port_bytes);
        // The high byte comes first: 0x1f 0x90 gives 31 * 256 + 144 = 8080.
        const int port = static_cast<uint8_t>((*port_bytes)[0]) << 8 | static_cast<uint8_t>((*port_bytes)[1]);
        std::optional<tcp::socket> upstream;
        // A scripted failure is answered without dialling the target.
        if (script.reply_code == 0) upstream = co_await dial(host, std::to_string(port));
        // 5 is the code for a refused connection and stands for every way dial() can fail, a
        // target outside loopback included.
        const uint8_t code = script.reply_code != 0 ? script.reply_code : (upstream ? 0 : 5);
        std::string reply = {static_cast<char>(script.version), static_cast<char>(code),
                             static_cast<char>(script.reserved), static_cast<char>(script.address_type)};
        reply += std::string("\x7f\x00\x00\x01\x00\x00", 6);
        co_await asio::async_write(socket, asio::buffer(reply), kAsTuple);
        if (upstream) co_await relay(socket, *upstream);
    }

    asio::awaitable<void> accept_loop() {
        for (;;) {
            auto [ec, socket] = co_await acceptor->async_accept(kAsTuple);
            if (ec) co_return;
            asio::co_spawn(io, handle(std::move(socket)), asio::detached);
        }
    }
};

Socks5Proxy::Socks5Proxy() : Socks5Proxy(Script{}) {}

Socks5Proxy::Socks5Proxy(Script script) : state_(std::make_unique<State>()) {
    state_->script = std::move(script);
    // IPv4 only, which url() relies on.
    state_->listen(false);
    asio::co_spawn(state_->io, state_->accept_loop(), asio::detached);
    state_->run();
}

Socks5Proxy::~Socks5Proxy() { state_->stop(); }

uint16_t Socks5Proxy::port() const { return state_->port; }

std::string Socks5Proxy::url() const { return "socks5://127.0.0.1:" + std::to_string(state_->port); }

std::vector<std::string> Socks5Proxy::received() const {
    // Copied under the lock, so the test can walk its list while handlers go on recording.
    std::lock_guard lock(state_->mu);
    return state_->received;
}

}  // namespace quillmar::testing
