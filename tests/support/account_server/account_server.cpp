// Boost 1.74's Asio needs <utility> before its headers in C++20.
#include <utility>

#include "tests/support/account_server/account_server.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "tests/support/account_server/gzip.h"
#include "tests/support/account_server/request_log.h"

namespace quillmar::testing::account_server {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using net::ip::tcp;

// Paths under this prefix steer the server itself. They are not recorded and faults do not apply
// to them.
constexpr std::string_view kControl = "/__test/";
constexpr size_t kHeaderLimit = 1024 * 1024;
// After a refused body the server reads on for a while, so that the client, still sending, sees the
// answer rather than a reset of the connection.
constexpr auto kDrainTime = std::chrono::seconds(2);

// Copies the parts the handlers use out of the Beast message. The target is split at its first
// '?': "/a?b=1" gives the path "/a" and the query text "b=1".
Request request_from(const http::request<http::string_body>& message) {
    Request request;
    request.method = std::string(message.method_string());
    const std::string_view target(message.target().data(), message.target().size());
    const size_t mark = target.find('?');
    // Without a '?' mark is npos, and substr then takes the whole target.
    request.path = std::string(target.substr(0, mark));
    if (mark != std::string_view::npos) request.query = parse_query(target.substr(mark + 1));
    // A header sent twice gives two entries, in the order received.
    for (const auto& field : message)
        request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    request.body = message.body();
    return request;
}

bool accepts_gzip(const Request& request) {
    std::string accepted = request.header("Accept-Encoding").value_or("");
    // Lower-cased so that "GZIP" matches as well. The unsigned char parameter keeps bytes above
    // 127 from reaching tolower as negative values.
    std::transform(accepted.begin(), accepted.end(), accepted.begin(), [](unsigned char c) { return std::tolower(c); });
    return accepted.find("gzip") != std::string::npos;
}

void drain(tcp::socket& socket) {
    const auto until = std::chrono::steady_clock::now() + kDrainTime;
    char sink[65536];
    for (;;) {
        // Worked out anew in each round, so a client that keeps sending cannot stretch the total
        // beyond kDrainTime.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        pollfd ready{.fd = socket.native_handle(), .events = POLLIN, .revents = 0};
        // Zero means the time ran out and a negative value an error; both end the drain.
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return;
        // The data is thrown away. Zero means the client has closed its side.
        if (::recv(socket.native_handle(), sink, sizeof sink, MSG_DONTWAIT) <= 0) return;
    }
}

}  // namespace

// What the accept thread, the connection threads and the public methods share. `mu` guards the
// store, the record, the fault counts, the connections and the open descriptors. One thread
// accepts, and each connection is served on a thread of its own with blocking reads and writes.
struct AccountServer::State {
    ServerOptions options;
    // Declared before the acceptor, which is built on it and must be destroyed first.
    net::io_context io;
    tcp::acceptor acceptor{io};
    uint16_t port = 0;
    // Atomic because the accept loop reads it without `mu`. It is still set under `mu`, so that
    // pause and handle cannot miss the change.
    std::atomic<bool> stopping{false};
    std::thread accept_thread;

    // Mutable so that the const methods requests and inspect can lock it.
    mutable std::mutex mu;
    std::condition_variable stopped;
    StoreState store;
    std::vector<int> fault_uses;  // per fault of the fixture: the uses left, -1 for no bound
    Json record = Json::array();
    struct Connection {
        std::thread thread;
        // Set by the thread as its last step. It is shared because the Connection moves when the
        // vector grows, while the thread keeps using the flag.
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Connection> connections;
    // Sockets being served. The destructor shuts them down to wake threads that are blocked on
    // them.
    std::set<int> open_fds;

    explicit State(Fixture fixture, ServerOptions server_options)
        : options(std::move(server_options)), store(std::move(fixture)) {
        // No lock is needed here, as no other thread knows the object yet.
        restart_faults();
    }

    // Under `mu`.
    void restart_faults() {
        fault_uses.clear();
        // Keeps one entry per fault at the same index, so this has to run whenever the fault list
        // is replaced.
        for (const auto& fault : store.data.faults) fault_uses.push_back(fault.times.value_or(-1));
    }

    // Under `mu`: the first fault of the request that has uses left, using one.
    std::optional<Fault> take_fault(const Request& request) {
        for (size_t i = 0; i < store.data.faults.size(); ++i) {
            // A used-up fault is passed over, so a later one for the same path can take its place.
            // With `times` 2 the count goes 2, 1, 0 and the third request passes; -1 is never
            // counted down.
            if (fault_uses[i] == 0 || !store.data.faults[i].matches(request.method, request.path)) continue;
            if (fault_uses[i] > 0) --fault_uses[i];
            return store.data.faults[i];
        }
        return std::nullopt;
    }

    // Under `mu`.
    void reset_all() {
        store.reset();
        record = Json::array();
        // Runs after the store's reset because it reads the faults from the store.
        restart_faults();
    }

    // Under `mu`.
    Reply control(const Request& request) {
        // Relies on respond having checked the prefix: "/__test/reset" leaves "reset".
        const std::string_view name = std::string_view(request.path).substr(kControl.size());
        if (request.method == "GET" && name == "requests") return Reply::json(record);
        if (request.method == "POST" && name == "reset") {
            reset_all();
            return Reply::empty();
        }
        if (request.method == "POST" && name == "fixture") {
            // Parsed before anything is replaced, so a faulty text leaves the present fixture,
            // record and fault counts as they were.
            auto fixture = parse_fixture_text(request.body);
            if (!fixture) return Reply::error(400, fixture.error().text);
            store.replace(std::move(*fixture));
            // Needed after the replacement to match the fault counts to the new fault list and to
            // empty the record.
            reset_all();
            return Reply::empty();
        }
        if (request.method == "POST" && name == "oidc/complete") return complete_oidc(store, request);
        return Reply::error(404, "no such test control");
    }

    void log(const Request& request, int status) {
        if (!options.log) return;
        // Takes `mu` itself, so callers must not hold it. The callback runs under the lock, which
        // keeps lines from different threads apart, but it must not call a method of the server
        // that locks.
        std::lock_guard lock(mu);
        options.log(log_line(request, status));
    }

    // Waits `delay`, or less when the server stops.
    void pause(std::chrono::milliseconds delay) {
        // The wait releases `mu`, so other connections are served during the delay.
        std::unique_lock lock(mu);
        stopped.wait_for(lock, delay, [this] { return stopping.load(); });
    }

    // The answer to one request, or none when a fault drops the connection.
    std::optional<http::response<http::string_body>> respond(const http::request<http::string_body>& message) {
        const Request request = request_from(message);
        const bool is_control = request.path.starts_with(kControl);
        std::optional<Fault> fault;
        if (!is_control) {
            std::lock_guard lock(mu);
            // Recorded before any delay or drop, so a test can see the request while its answer is
            // still held back. The fault is taken under the same lock, so uses are counted in the
            // order of the record.
            record.push_back(request_record(request));
            fault = take_fault(request);
        }
        if (fault && fault->delay_ms > 0) pause(std::chrono::milliseconds(fault->delay_ms));
        if (fault && fault->drop) {
            // A status of -1 marks a dropped connection in the log.
            log(request, -1);
            return std::nullopt;
        }
        Reply reply;
        bool gzip_replies = false;
        {
            std::lock_guard lock(mu);
            // A fault with a status replaces the handler, which then does not run and changes no
            // state. A fault with only a delay falls through to the real answer.
            if (fault && fault->status) {
                reply = Reply{*fault->status, fault->body};
            } else {
                reply = is_control ? control(request) : answer(store, request);
            }
            // Read under the lock along with the answer, since another connection may replace the
            // fixture at any time.
            gzip_replies = store.data.gzip;
        }
        log(request, reply.status);
        http::response<http::string_body> response{static_cast<http::status>(reply.status), message.version()};
        response.keep_alive(message.keep_alive());
        if (!reply.body.empty()) response.set(http::field::content_type, "application/json");
        // Three conditions have to hold: the fixture turns compression on, there is a body, and
        // the client says it accepts gzip.
        if (gzip_replies && !reply.body.empty() && accepts_gzip(request)) {
            response.set(http::field::content_encoding, "gzip");
            response.body() = gzip(reply.body);
        } else {
            response.body() = std::move(reply.body);
        }
        // Sets the content length from the body, so it must follow the last change to the body.
        response.prepare_payload();
        return response;
    }

    // Answers a body over the limit with 413 and closes the connection.
    void refuse_body(tcp::socket& socket, const http::request_parser<http::string_body>& parser) {
        // Only the head is complete here, so the request is built without headers or body. It
        // bypasses respond: it is logged, but neither recorded nor matched against faults.
        const auto& head = parser.get();
        Request request;
        request.method = std::string(head.method_string());
        const std::string_view target(head.target().data(), head.target().size());
        request.path = std::string(target.substr(0, target.find('?')));
        if (const size_t mark = target.find('?'); mark != std::string_view::npos)
            request.query = parse_query(target.substr(mark + 1));
        log(request, 413);
        const Reply reply = Reply::error(413, "the body is over 16 MiB");
        http::response<http::string_body> response{http::status::payload_too_large, head.version()};
        response.keep_alive(false);
        response.set(http::field::content_type, "application/json");
        response.body() = reply.body;
        response.prepare_payload();
        boost::system::error_code ec;
        // The error is not looked at, because the connection is closed in any case.
        http::write(socket, response, ec);
        // Ends the sending side first, so the client sees the end of the answer while drain is
        // still reading its body.
        socket.shutdown(tcp::socket::shutdown_send, ec);
        drain(socket);
    }

    void serve(tcp::socket socket) {
        // Lives outside the loop because a read may take in bytes of the next request, which the
        // next round needs.
        beast::flat_buffer buffer;
        for (;;) {
            // A parser handles a single message, so each request gets a new one, with the limits
            // set before the read.
            http::request_parser<http::string_body> parser;
            parser.body_limit(kBodyLimit);
            parser.header_limit(kHeaderLimit);
            boost::system::error_code ec;
            http::read(socket, buffer, parser, ec);
            if (ec == http::error::body_limit) return refuse_body(socket, parser);
            // Covers the client closing the connection, broken requests and the shutdown made by
            // the destructor.
            if (ec) return;
            auto response = respond(parser.get());
            // A dropped request: returning destroys the socket, so the client sees the connection
            // close without an answer.
            if (!response) return;
            http::write(socket, *response, ec);
            if (ec || !response->keep_alive()) {
                socket.shutdown(tcp::socket::shutdown_send, ec);
                return;
            }
        }
    }

    void handle(tcp::socket socket) {
        const int fd = socket.native_handle();
        {
            std::lock_guard lock(mu);
            // Tested under the same lock as the insert. Either the destructor finds this socket in
            // the set, or this thread sees `stopping` and leaves; otherwise a read could block the
            // shutdown.
            if (stopping) return;
            open_fds.insert(fd);
        }
        serve(std::move(socket));
        std::lock_guard lock(mu);
        open_fds.erase(fd);
    }

    // Under `mu`: a program that runs for hours keeps no thread of a connection that ended.
    void join_finished() {
        for (auto& connection : connections)
            if (*connection.done) connection.thread.join();
        // A joined thread is no longer joinable, which marks the entries to remove.
        std::erase_if(connections, [](const Connection& connection) { return !connection.thread.joinable(); });
    }

    void accept_loop() {
        for (;;) {
            boost::system::error_code ec;
            tcp::socket socket(io);
            acceptor.accept(socket, ec);
            // Tested before the error and before a thread is made, because the connection that
            // wakes the accept at shutdown must not be served.
            if (stopping) return;
            if (ec) continue;
            std::lock_guard lock(mu);
            join_finished();
            // One flag, two owners: the lambda takes a copy and the Connection gets the other
            // below.
            auto done = std::make_shared<std::atomic<bool>>(false);
            // The socket is moved into the lambda and out again into handle, which is why the
            // lambda is mutable.
            std::thread thread([this, done, s = std::move(socket)]() mutable {
                handle(std::move(s));
                *done = true;
            });
            connections.push_back({std::move(thread), std::move(done)});
        }
    }
};

// Opens the listening socket on the loopback address and starts the accept thread. Each step runs
// only if the one before succeeded, so `ec` holds the first failure, and any failure is reported
// as AddrInUse with the system's message.
vorn_common::Result<std::unique_ptr<AccountServer>> AccountServer::start(Fixture fixture, ServerOptions options) {
    auto state = std::make_unique<State>(std::move(fixture), std::move(options));
    boost::system::error_code ec;
    const tcp::endpoint endpoint(net::ip::address_v4::loopback(), state->options.port);
    state->acceptor.open(endpoint.protocol(), ec);
    // Must precede the bind to have an effect. It lets a restarted server take a port whose old
    // connections are still winding down.
    if (!ec) state->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) state->acceptor.bind(endpoint, ec);
    if (!ec) state->acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec)
        return vorn_common::make_error(
            vorn_common::ErrorKind::AddrInUse,
            "cannot listen on 127.0.0.1:" + std::to_string(endpoint.port()) + ": " + ec.message());
    // With port 0 in the options the system picks a free port, so the real number is read back
    // from the socket.
    state->port = state->acceptor.local_endpoint().port();
    // Set before the accept thread starts, because the first request may already need it for a
    // login address.
    state->store.base_url = "http://127.0.0.1:" + std::to_string(state->port);
    // The thread keeps a plain pointer. It stays good when the unique_ptr moves into the
    // AccountServer, since the State itself does not move.
    state->accept_thread = std::thread([s = state.get()] { s->accept_loop(); });
    return std::unique_ptr<AccountServer>(new AccountServer(std::move(state)));
}

AccountServer::AccountServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Stops in a fixed order: flag and socket shutdown, wake-up of delayed answers, end of the accept
// thread, then the connection threads. By the last step no new connection can be added.
AccountServer::~AccountServer() {
    {
        std::lock_guard lock(state_->mu);
        state_->stopping = true;
        // Makes blocked reads and writes return. The sockets are only shut down here; closing them
        // is left to the threads that own them.
        for (int fd : state_->open_fds) ::shutdown(fd, SHUT_RDWR);
    }
    // Ends the delays of pause early, so a long fault delay does not hold up the shutdown.
    state_->stopped.notify_all();
    {
        // Wakes the blocking accept with a connection of our own.
        boost::system::error_code ec;
        tcp::socket waker(state_->io);
        waker.connect(tcp::endpoint(net::ip::address_v4::loopback(), state_->port), ec);
        state_->accept_thread.join();
    }
    std::vector<State::Connection> connections;
    {
        std::lock_guard lock(state_->mu);
        // Taken out under the lock but joined without it, because a connection thread needs `mu`
        // to remove its descriptor before it can end.
        connections.swap(state_->connections);
    }
    for (auto& connection : connections) connection.thread.join();
}

uint16_t AccountServer::port() const { return state_->port; }

std::string AccountServer::base_url() const { return state_->store.base_url; }

Json AccountServer::requests() const {
    std::lock_guard lock(state_->mu);
    // Returns a copy, which later requests do not change.
    return state_->record;
}

void AccountServer::reset() {
    std::lock_guard lock(state_->mu);
    state_->reset_all();
}

void AccountServer::replace_fixture(Fixture fixture) {
    std::lock_guard lock(state_->mu);
    // The same two steps as the fixture control: without the reset, the fault counts would still
    // belong to the old fault list.
    state_->store.replace(std::move(fixture));
    state_->reset_all();
}

void AccountServer::inspect(const std::function<void(const StoreState&)>& look) const {
    std::lock_guard lock(state_->mu);
    // The callback runs under `mu`, so it sees a steady state while requests wait. It must not
    // call a locking method of this server, nor keep the reference after it returns.
    look(state_->store);
}

}  // namespace quillmar::testing::account_server
