#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/ip/tcp.hpp>

namespace quillmar::testing {

// A fake rendezvous server on 127.0.0.1:P and 127.0.0.1:P-1, run on a thread of its own. On each
// connection it reads frames and answers every NatTestRequest as its listener's script says. It
// records every accept and the serial of every request. Its framing and message code are written
// independently of the transport under test (libprotobuf used directly).
class FakeRendezvousServer {
  public:
    struct Script {
        enum class Reply {
            Answer,     // a NatTestResponse
            Silent,     // reads on, answers nothing
            Close,      // closes the connection
            Garbage,    // a frame that is no rendezvous message
            HalfFrame,  // the first half of a frame, then closes
        };
        Reply reply = Reply::Answer;
        // Messages of case payload_25 sent before the answer.
        int payload_25_first = 0;
        // The reported port; by default the client's source port as seen here.
        std::optional<int32_t> port = {};
        // A server-list update to add to the answer.
        std::optional<std::pair<int32_t, std::vector<std::string>>> server_list_update = {};
    };

    struct Accept {
        uint16_t listener_port;
        asio::ip::tcp::endpoint peer;
    };

    FakeRendezvousServer();
    ~FakeRendezvousServer();
    FakeRendezvousServer(const FakeRendezvousServer&) = delete;
    FakeRendezvousServer& operator=(const FakeRendezvousServer&) = delete;

    // P, the rendezvous port; P-1 listens too.
    uint16_t port() const;
    // "127.0.0.1:P".
    std::string address() const;
    // Changes the script of the listener on `listener_port` (P or P-1) for later requests.
    void set_script(uint16_t listener_port, Script script);
    void set_script(Script script);  // both listeners

    std::vector<Accept> accepts() const;
    std::vector<int32_t> serials() const;
    // Polls until `count` accepts were recorded, or `limit` passes; true when they were.
    bool wait_for_accepts(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quillmar::testing
