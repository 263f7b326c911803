#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar::testing {

// A WebSocket server on 127.0.0.1 built on Boost.Beast, an implementation independent of ours, run
// on a thread of its own. It follows a script: how it answers the opening handshake, then what it
// sends and reads. It records every request head, every message it received and every pong.
class BeastWsServer {
  public:
    enum class Handshake {
        Accept,          // Beast's own answer
        WrongAcceptKey,  // 101 with a Sec-WebSocket-Accept that does not match
        Status200,       // a plain HTTP answer
        MissingUpgrade,  // 101 without "Upgrade: websocket"
        Garbage,         // bytes that are no HTTP answer
        CloseMidAnswer,  // the first half of a 101 answer, then the end of its output
        Silent,          // reads the request and never answers
    };
    struct Action {
        enum class Kind {
            SendBinary,
            SendText,
            SendFragmented,  // `data` as a binary message of three frames
            Ping,
            Close,
            Raw,          // `data` written to the connection as it is
            ReadMessage,  // waits for one message from the client
            Echo,         // answers every message with the same message until the client leaves
            Drop,         // ends the TCP connection without a close frame
            Stall,        // reads nothing for `data` milliseconds
            ReadRaw,      // records the bytes the client sends, as they come, until it ends the connection
        };
        Kind kind;
        std::string data = {};
    };
    struct Script {
        Handshake handshake = Handshake::Accept;
        std::vector<Action> actions = {{Action::Kind::Echo}};
    };
    struct Tls {
        std::string cert_pem;
        std::string key_pem;
    };

    // An echo server.
    BeastWsServer();
    explicit BeastWsServer(Script script, const Tls* tls = nullptr);
    ~BeastWsServer();
    BeastWsServer(const BeastWsServer&) = delete;
    BeastWsServer& operator=(const BeastWsServer&) = delete;

    uint16_t port() const;
    // "ws://127.0.0.1:<port><path>", or "wss://" with TLS.
    std::string url(std::string_view path = "/ws/id", std::string_view host = "127.0.0.1") const;

    std::vector<std::string> requests() const;
    std::vector<std::string> messages() const;
    int pongs() const;
    // The bytes ReadRaw recorded, once the client ended that connection; none before.
    std::optional<std::string> raw() const;
    // Polls until `count` messages were received, or `limit` passes; true when they were.
    bool wait_for_messages(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    bool wait_for_pongs(int count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    bool wait_for_raw(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quillmar::testing
