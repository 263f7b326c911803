/*
 * Serves HTTP to tests from a port the kernel picks, with one thread accepting and a further
 * thread for each connection. A connection's thread reads one request, logs it, waits while the
 * server is held, then sends the handler's text and closes. One mutex guards the log, the held
 * flag and the thread list, while the stop flag is atomic. Blocking waits on sockets are cut into
 * 50 ms polls so that the destructor can stop and join every thread.
 */
#include "tests/host/core/state/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace quillmar::core::state::testing {
namespace {

// The port in `address` stays 0, which makes the kernel choose a free one; getsockname then reads
// the choice back for `port`.
int listenOnLoopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed socket() ends here too, because bind on -1 fails.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) std::abort();
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : m_handler(std::move(handler)) {
    // Listening starts before the thread does, so the port is known and connections queue as soon
    // as the constructor returns.
    m_listener = listenOnLoopback(m_port);
    m_acceptor = std::thread([this] {
        while (!m_stopping) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::lock_guard lock(m_mutex);
            m_threads.emplace_back([this, client] { serve(client); });
        }
    });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // The flag is set before release(), so a woken connection skips its handler. As release() then
    // takes the mutex, no waiter can miss the change.
    m_stopping = true;
    release();
    // With the acceptor gone, no thread can be added after the swap below.
    m_acceptor.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        threads.swap(m_threads);
    }
    // Joined without the mutex, because serve() needs it to log its request; holding it here would
    // deadlock.
    for (auto& t : threads) t.join();
    ::close(m_listener);
}

std::string LoopbackHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void LoopbackHttpServer::hold() {
    std::lock_guard lock(m_mutex);
    m_held = true;
}

void LoopbackHttpServer::release() {
    {
        std::lock_guard lock(m_mutex);
        m_held = false;
    }
    m_released.notify_all();
}

std::vector<std::string> LoopbackHttpServer::requests() {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::string LoopbackHttpServer::response(int status, const std::string& body, const std::string& extraHeaders) {
    // Each extra header must bring its own "\r\n", as the blank line follows directly.
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

void LoopbackHttpServer::serve(int client) {
    std::string request;
    char buffer[4096];
    size_t wanted = std::string::npos;
    while (!m_stopping) {
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
        auto headEnd = request.find("\r\n\r\n");
        if (headEnd == std::string::npos) continue;
        if (wanted == std::string::npos) {
            // The full size is head, blank line and body: a head ending at 60 with
            // "Content-Length: 5" gives 60 + 4 + 5 = 69. The 16 skips the header's name, colon and
            // space.
            wanted = headEnd + 4;
            auto at = request.find("Content-Length: ");
            if (at != std::string::npos && at < headEnd) wanted += std::strtoul(request.c_str() + at + 16, nullptr, 10);
        }
        if (request.size() >= wanted) break;
    }
    {
        std::unique_lock lock(m_mutex);
        // Logged before the wait, so a test can see a held request arrive.
        m_requests.push_back(request);
        m_released.wait(lock, [this] { return !m_held || m_stopping; });
    }
    if (!m_stopping) {
        // Runs outside the mutex, so handlers of several connections may run at the same time.
        std::string answer = m_handler(request);
        size_t sent = 0;
        while (sent < answer.size()) {
            // MSG_NOSIGNAL turns a client that hung up into an error return, where SIGPIPE would
            // end the test process. The loop handles partial sends.
            ssize_t n = ::send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
    }
    ::close(client);
}

int closedLoopbackPort() {
    int port = 0;
    int fd = listenOnLoopback(port);
    ::close(fd);  // nothing listens there now; connections are refused at once
    return port;
}

}  // namespace quillmar::core::state::testing
