#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

namespace quillmar::testing {

// A TCP echo server on 127.0.0.1 (a port the system chose) with a thread of its own: every
// connection gets back what it sends, byte for byte, until it closes. Stalled, it accepts and
// reads nothing (a reader slower than any writer). dropAll() closes every connection it holds.
class LoopbackEchoServer {
  public:
    enum class Mode { Echo, Stalled };
    explicit LoopbackEchoServer(Mode mode = Mode::Echo);
    ~LoopbackEchoServer();
    LoopbackEchoServer(const LoopbackEchoServer&) = delete;
    LoopbackEchoServer& operator=(const LoopbackEchoServer&) = delete;

    uint16_t port() const { return port_; }
    // Connections accepted so far.
    int accepted() const { return accepted_.load(); }
    // Closes the connections open now (the target goes away); new ones are still accepted.
    void dropAll();

  private:
    struct Connections;
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    uint16_t port_;
    Mode mode_;
    std::atomic<int> accepted_{0};
    std::shared_ptr<Connections> connections_;
    std::thread thread_;
};

// A client of a loopback TCP port, for tests and benchmarks that go through a forwarded port:
// blocking calls on a socket of its own, each bounded by `limit`.
class LoopbackClient {
  public:
    // Connects to `address` (127.0.0.1 unless given) at `port`; connected() tells whether it could.
    explicit LoopbackClient(uint16_t port, const std::string& address = "127.0.0.1");
    ~LoopbackClient();
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    // The system's error of a connection that failed (ECONNREFUSED, ...), else 0.
    int error() const { return error_; }
    // Sends `bytes` while reading what comes back, until as many bytes came back, the other end
    // closed or `limit` passed; answers what came back.
    std::string exchange(const std::string& bytes, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Writes as much as the other side takes without reading anything back, until the writes
    // stall for `stall` or `budget` bytes are written; answers how many bytes that was.
    size_t write_until_stalled(size_t budget, std::chrono::milliseconds stall);
    // Whether the other end closes the connection within `limit` (what it sends is read and
    // dropped).
    bool closed_by_peer(std::chrono::milliseconds limit = std::chrono::seconds(5));

  private:
    int fd_ = -1;
    int error_ = 0;
};

// A distinct pattern of `size` bytes (every byte value, in a run no period of 256 repeats).
std::string test_payload(size_t size);

}  // namespace quillmar::testing
