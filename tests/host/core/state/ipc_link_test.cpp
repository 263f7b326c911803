// The link to the service over its socket, against a server that accepts and never answers.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/core/state/service/ipc_service_link.h"
#include "libs/vorn_common/src/config/names.h"
#include "tests/support/temp_home.h"

namespace quillmar::core::state {
namespace {

using namespace std::chrono_literals;

// Listens on the service's socket path, accepts and keeps every connection without a word.
class SilentServer {
  public:
    // The socket is bound and listening before the constructor returns, so a link created
    // afterwards finds it. A leftover file at the path is removed first, because bind fails on an
    // existing one.
    explicit SilentServer(const std::string& path) {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ::unlink(path.c_str());
        EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_listener, 8), 0);
        m_acceptor = std::thread([this] {
            for (;;) {
                int client = ::accept(m_listener, nullptr, nullptr);
                // Shutting down the listener in the destructor makes accept fail, which ends this
                // loop.
                if (client < 0) return;
                m_clients.push_back(client);
            }
        });
    }
    ~SilentServer() {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        // The thread adds to m_clients without a lock, so it must have ended before the list is
        // walked.
        m_acceptor.join();
        for (int c : m_clients) ::close(c);
    }

  private:
    int m_listener = -1;
    std::vector<int> m_clients;
    std::thread m_acceptor;
};

TEST(IpcServiceLink, AMessageWaitsForTheOneBeforeItNoLongerThanItsOwnTimeOut) {
    quillmar::testing::TempHome home;
    SilentServer server(vorn_common::config::ipc_path("_service"));
    IpcServiceLink link(vorn_common::config::config_file_path("").string());
    // This message never gets an answer and occupies the link for its full two seconds.
    std::thread slow([&] {
        auto answer = link.send(ipc::data::Options{}, true, 2000ms);
        EXPECT_FALSE(answer.ok());
    });
    std::this_thread::sleep_for(100ms);  // the slow message holds the link now
    auto started = std::chrono::steady_clock::now();
    auto quick = link.send(ipc::data::Options{}, true, 200ms);
    // Waiting for the slow message would take about 1900 ms; giving up after its own 200 ms stays
    // well under the bound.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1000ms);
    ASSERT_FALSE(quick.ok());
    EXPECT_EQ(quick.error().kind, vorn_common::ErrorKind::TimedOut);
    // The thread uses link by reference, so it has to end before link is destroyed.
    slow.join();
}

TEST(IpcServiceLink, WithoutAServiceAMessageFailsAtOnce) {
    quillmar::testing::TempHome home;
    IpcServiceLink link(vorn_common::config::config_file_path("").string());
    auto started = std::chrono::steady_clock::now();
    // Nothing listens in the fresh home, so the failure must come from connecting and not from the
    // two-second limit.
    EXPECT_FALSE(link.send(ipc::data::Options{}, true, 2000ms).ok());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1000ms);
}

}  // namespace
}  // namespace quillmar::core::state
