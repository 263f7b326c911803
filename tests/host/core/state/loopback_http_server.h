#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillmar::core::state::testing {

// A small HTTP/1.1 server on 127.0.0.1 for the tests: each connection's request (head and a
// Content-Length body) goes to `handler`, which answers the whole response text; an empty answer
// closes the connection without a reply. Requests that arrive while the server is held wait
// until release().
class LoopbackHttpServer {
  public:
    using Handler = std::function<std::string(const std::string& request)>;

    explicit LoopbackHttpServer(Handler handler);
    ~LoopbackHttpServer();

    int port() const { return m_port; }
    std::string url(const std::string& path) const;

    void hold();
    void release();
    // The requests received so far, in order.
    std::vector<std::string> requests();

    static std::string response(int status, const std::string& body, const std::string& extraHeaders = {});

  private:
    void serve(int client);

    Handler m_handler;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_held = false;
    std::vector<std::string> m_requests;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

// A loopback port with nothing listening on it.
int closedLoopbackPort();

}  // namespace quillmar::core::state::testing
