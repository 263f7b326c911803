#pragma once

#include <cstdint>
#include <memory>
#include <string>

// A WebSocket client built on Boost.Beast, the peer our client is measured against.
class BeastWsClient {
  public:
    BeastWsClient(const std::string& host, uint16_t port, const std::string& path);
    ~BeastWsClient();
    // Sends `payload` as one binary message and waits for the echo; false on any failure.
    bool echo(const std::string& payload);

  private:
    struct State;
    std::unique_ptr<State> state_;
};
