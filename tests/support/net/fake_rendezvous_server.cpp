/*
 * Answers length-prefixed protobuf requests on two neighbouring loopback ports from one background
 * thread. Each acceptor has a coroutine that records a connection and spawns a serving coroutine,
 * which reads a frame, parses it, notes the serial, copies its listener's script and writes what
 * that script asks for. The test's thread changes the scripts and copies the records through the
 * public methods, under the same mutex the coroutines take. The port and the acceptors are settled
 * before the thread starts.
 */
#include "tests/support/net/fake_rendezvous_server.h"

#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/read.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "libs/vorn_common/src/protos/rendezvous.pb.h"

namespace quillmar::testing {
namespace {

using asio::ip::tcp;
using vorn_common::protos::RendezvousMessage;
// Makes an awaited operation give its error code as the first element of a tuple instead of
// throwing, so a peer that disconnects ends a coroutine quietly.
constexpr auto kAsTuple = asio::experimental::as_tuple(asio::use_awaitable);

// The frame header as the wire format defines it, written out here on its own.
std::string framed(const std::string& payload) {
    // The low two bits of the first byte tell how many header bytes follow it; the bits above hold
    // the payload size, lowest byte first. 40 bytes give the single byte 40 << 2 = 0xa0; 300 bytes
    // give 1200 | 1 = 0x04b1, sent as b1 04.
    const uint64_t n = payload.size();
    std::string out;
    if (n < 64) {
        out += static_cast<char>(n << 2);
    } else if (n < 16384) {
        const uint64_t h = (n << 2) | 1;
        out += static_cast<char>(h & 0xff);
        out += static_cast<char>(h >> 8);
    } else {
        // Three header bytes leave 22 bits for the size, so this form holds payloads up to 4194303
        // bytes.
        const uint64_t h = (n << 2) | 2;
        out += static_cast<char>(h & 0xff);
        out += static_cast<char>((h >> 8) & 0xff);
        out += static_cast<char>(h >> 16);
    }
    return out + payload;
}

// Returns the payload of one whole frame, or nullopt when the stream ends or fails at any point,
// even in the middle of a frame. An empty payload is a frame too, distinct from nullopt.
asio::awaitable<std::optional<std::string>> read_frame(tcp::socket& socket) {
    uint8_t first = 0;
    auto [e1, n1] = co_await asio::async_read(socket, asio::buffer(&first, 1), kAsTuple);
    if (e1) co_return std::nullopt;
    // Tags 0 to 3 mean headers of one to four bytes; the four-byte form is read although framed()
    // makes three at most.
    const size_t header_size = (first & 3) + 1;
    uint8_t rest[3] = {};
    if (header_size > 1) {
        auto [e2, n2] = co_await asio::async_read(socket, asio::buffer(rest, header_size - 1), kAsTuple);
        if (e2) co_return std::nullopt;
    }
    uint64_t value = first;
    // For the header b1 04 this gives 0xb1 | 0x04 << 8 = 1201, and dropping the two tag bits
    // leaves 300.
    for (size_t i = 1; i < header_size; ++i) value |= uint64_t{rest[i - 1]} << (8 * i);
    std::string payload(value >> 2, '\0');
    auto [e3, n3] = co_await asio::async_read(socket, asio::buffer(payload), kAsTuple);
    if (e3) co_return std::nullopt;
    co_return payload;
}

}  // namespace

// The coroutines run on `io` and use the state by address; `io` is destroyed last, after its thread
// ended, and takes the coroutines with it.
struct FakeRendezvousServer::State {
    asio::io_context io;
    std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
    // Set once before the thread starts and constant from then on, so it is read without the lock.
    uint16_t port = 0;
    std::thread thread;

    // Guards the two scripts and the two records below.
    mutable std::mutex mu;
    Script main_script;
    Script below_script;
    std::vector<Accept> accepts;
    std::vector<int32_t> serials;

    // Returns a copy, so a request is answered from one consistent script even if the test
    // replaces it meanwhile, and no lock is held across a co_await.
    Script script_for(uint16_t listener) const {
        std::lock_guard lock(mu);
        return listener == port ? main_script : below_script;
    }

    // The coroutine owns the socket, so each co_return closes the connection.
    asio::awaitable<void> serve(tcp::socket socket, uint16_t listener) {
        asio::error_code ec;
        const tcp::endpoint peer = socket.remote_endpoint(ec);
        for (;;) {
            auto frame = co_await read_frame(socket);
            if (!frame) co_return;
            RendezvousMessage request;
            // A frame that does not parse or holds another message is dropped without a record or
            // a reply, and the connection goes on.
            if (!request.ParseFromString(*frame) || !request.has_nat_test_request()) continue;
            {
                // Recorded before the script is looked at, so serials() also has the requests that
                // get no answer.
                std::lock_guard lock(mu);
                serials.push_back(request.nat_test_request().serial());
            }
            const Script script = script_for(listener);
            std::string out;
            switch (script.reply) {
                case Script::Reply::Silent:
                    continue;
                case Script::Reply::Close:
                    co_return;
                case Script::Reply::Garbage:
                    // The explicit length keeps the leading zero byte, which would otherwise end
                    // the string.
                    out = framed(std::string("\x00\x01", 2));
                    break;
                case Script::Reply::HalfFrame:
                    // The header announces 40 bytes but only 19 follow it, so the client is left
                    // waiting for the rest until the connection closes.
                    out = framed(std::string(40, 'h')).substr(0, 20);
                    break;
                case Script::Reply::Answer: {
                    // These messages and the answer gather in one buffer and leave in one write,
                    // so the client may get several frames in a single read.
                    for (int i = 0; i < script.payload_25_first; ++i) {
                        RendezvousMessage skipped;
                        skipped.mutable_payload_25()->add_bytes_list_1("skip me");
                        out += framed(skipped.SerializeAsString());
                    }
                    RendezvousMessage answer;
                    auto* response = answer.mutable_nat_test_response();
                    response->set_port(script.port.value_or(peer.port()));
                    if (script.server_list_update) {
                        auto* update = response->mutable_server_list_update();
                        update->set_serial(script.server_list_update->first);
                        for (const auto& server : script.server_list_update->second) update->add_servers(server);
                    }
                    out += framed(answer.SerializeAsString());
                    break;
                }
            }
            auto [write_error, written] = co_await asio::async_write(socket, asio::buffer(out), kAsTuple);
            if (write_error || script.reply == Script::Reply::HalfFrame) co_return;
        }
    }

    asio::awaitable<void> accept_loop(tcp::acceptor& acceptor) {
        const uint16_t listener = acceptor.local_endpoint().port();
        for (;;) {
            auto [ec, socket] = co_await acceptor.async_accept(kAsTuple);
            if (ec) co_return;
            {
                // On record before the connection is served, so a client that has an answer finds
                // itself in accepts().
                std::lock_guard lock(mu);
                asio::error_code ignored;
                accepts.push_back(Accept{listener, socket.remote_endpoint(ignored)});
            }
            asio::co_spawn(io, serve(std::move(socket), listener), asio::detached);
        }
    }
};

FakeRendezvousServer::FakeRendezvousServer() : state_(std::make_unique<State>()) {
    // Two neighbouring free ports: try random ones until both bind.
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pick(20000, 60000);
    for (int attempt = 0; attempt < 200 && state_->acceptors.empty(); ++attempt) {
        const auto candidate = static_cast<uint16_t>(pick(random));
        asio::error_code ec;
        auto main = std::make_unique<tcp::acceptor>(state_->io);
        auto below = std::make_unique<tcp::acceptor>(state_->io);
        const tcp::endpoint main_end(asio::ip::address_v4::loopback(), candidate);
        const tcp::endpoint below_end(asio::ip::address_v4::loopback(), static_cast<uint16_t>(candidate - 1));
        main->open(tcp::v4(), ec);
        // Each step runs only if those before it succeeded, so ec ends up with the first failure.
        if (!ec) main->bind(main_end, ec);
        if (!ec) main->listen(asio::socket_base::max_listen_connections, ec);
        if (!ec) below->open(tcp::v4(), ec);
        if (!ec) below->bind(below_end, ec);
        if (!ec) below->listen(asio::socket_base::max_listen_connections, ec);
        // Leaving the turn destroys both acceptors, which frees a port that did bind.
        if (ec) continue;
        state_->port = candidate;
        state_->acceptors.push_back(std::move(main));
        state_->acceptors.push_back(std::move(below));
    }
    if (state_->acceptors.empty()) throw std::runtime_error("no two neighbouring loopback ports are free");
    // Spawned before the thread starts: run() returns when it has no work, and the pending accepts
    // keep it going.
    for (auto& acceptor : state_->acceptors) {
        asio::co_spawn(state_->io, state_->accept_loop(*acceptor), asio::detached);
    }
    state_->thread = std::thread([s = state_.get()] { s->io.run(); });
}

FakeRendezvousServer::~FakeRendezvousServer() {
    // Makes run() return although accepts are still pending; without it the join would not end.
    state_->io.stop();
    state_->thread.join();
}

uint16_t FakeRendezvousServer::port() const { return state_->port; }

std::string FakeRendezvousServer::address() const { return "127.0.0.1:" + std::to_string(state_->port); }

// Any port other than P selects the script of P-1. A request already being answered keeps the copy
// it took.
void FakeRendezvousServer::set_script(uint16_t listener_port, Script script) {
    std::lock_guard lock(state_->mu);
    (listener_port == state_->port ? state_->main_script : state_->below_script) = std::move(script);
}

void FakeRendezvousServer::set_script(Script script) {
    std::lock_guard lock(state_->mu);
    state_->main_script = script;
    state_->below_script = std::move(script);
}

std::vector<FakeRendezvousServer::Accept> FakeRendezvousServer::accepts() const {
    std::lock_guard lock(state_->mu);
    return state_->accepts;
}

std::vector<int32_t> FakeRendezvousServer::serials() const {
    std::lock_guard lock(state_->mu);
    return state_->serials;
}

bool FakeRendezvousServer::wait_for_accepts(size_t count, std::chrono::milliseconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (accepts().size() < count) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace quillmar::testing
