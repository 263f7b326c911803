// The NAT-type test asks the main IPC server for the proxy settings before it measures. Settings
// that a server of another user answers must never be taken: a local user who binds the main
// socket could otherwise route the service's rendezvous traffic through a proxy of theirs.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "libs/vorn_common/src/bytes_codec/bytes_codec.h"
#include "libs/vorn_common/src/config/names.h"
#include "libs/vorn_common/src/config/options.h"
#include "libs/vorn_common/src/config/socks.h"
#include "src/common/nat_type.h"
#include "tests/support/temp_home.h"

namespace {

namespace config = vorn_common::config;

constexpr uid_t kOtherUser = 65534;

std::string frame(std::string_view payload) {
    vorn_common::bytes_codec::ByteBuffer out;
    EXPECT_TRUE(vorn_common::bytes_codec::BytesCodec().encode_frame(
        {reinterpret_cast<const uint8_t*>(payload.data()), payload.size()}, out));
    return out.to_string();
}

// A server at the main socket, in a forked child that runs as `uid`, answering one client with
// proxy settings and "allow-websocket" = "Y".
class MainSocketServer {
public:
    explicit MainSocketServer(uid_t uid) {
        const std::string path = config::ipc_path("");
        const std::string answer =
            frame(R"({"t":"SocksWs","c":[{"proxy":"socks5://127.0.0.1:9","username":"","password":""},"Y"]})");
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        child_ = fork();
        if (child_ == 0) {
            // Only system calls: the child of a threaded process must not allocate.
            close(ready[0]);
            if (setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0) _exit(2);
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) _exit(3);
            char c = 1;
            (void)write(ready[1], &c, 1);
            const int client = accept(fd, nullptr, nullptr);
            char request[256];
            (void)read(client, request, sizeof request);
            (void)send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            (void)read(client, request, sizeof request);  // until the client closes
            _exit(0);
        }
        close(ready[1]);
        char c = 0;
        listening_ = read(ready[0], &c, 1) == 1;
        close(ready[0]);
    }
    ~MainSocketServer() {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
    }
    bool listening() const { return listening_; }

private:
    pid_t child_ = -1;
    bool listening_ = false;
};

struct Case {
    const char* who;
    uid_t uid;
    bool taken;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.who; }
};

class NatTestProxyRefresh : public testing::TestWithParam<Case> {};

TEST_P(NatTestProxyRefresh, TakesSettingsOnlyFromAServerThatPassesThePeerCheck) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a server under another uid";
    quillmar::testing::TempHome home;
    MainSocketServer server(GetParam().uid);
    ASSERT_TRUE(server.listening());
    quillmar::common::default_nat_test_steps().refresh_proxy_settings();
    const auto socks = config::get_socks();
    if (GetParam().taken) {
        ASSERT_TRUE(socks);
        EXPECT_EQ(socks->proxy, "socks5://127.0.0.1:9");
        EXPECT_EQ(config::get_option("allow-websocket"), "Y");
    } else {
        EXPECT_FALSE(socks);
        EXPECT_EQ(config::get_option("allow-websocket"), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, NatTestProxyRefresh,
                         testing::Values(Case{"this user", 0, true}, Case{"another user", kOtherUser, false}));

}  // namespace
