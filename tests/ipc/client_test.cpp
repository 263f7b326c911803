/*
 * Runs ipc_connect and get_socks_via_ipc against real Unix sockets and checks which error or value
 * comes back. A test makes the server side by hand with listen_at, at the path that cfg::ipc_path
 * gives for a postfix, then connects by the same postfix through run_on. The SocksViaIpc tests
 * that need an answering server run it as a coroutine on the client's io_context, so both sides
 * take turns and neither may block the thread. Closing a listener leaves its socket file behind,
 * so a path can be bound again only after the file is removed.
 */
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <gtest/gtest.h>

#include "libs/vorn_common/src/config/names.h"
#include "libs/vorn_common/src/config/options.h"
#include "libs/vorn_common/src/config/socks.h"
#include "src/ipc/connection.h"
#include "tests/ipc/ipc_test_support.h"
#include "tests/support/temp_home.h"

namespace quillmar::ipc {
namespace {

namespace cfg = vorn_common::config;
using testing::run_on;
using vorn_common::ErrorKind;
using vorn_common::Result;
using namespace asio::experimental::awaitable_operators;
using std::chrono::milliseconds;

// The path must fit in sun_path: a longer one is cut at the last byte, which stays zero from the
// initialiser and ends the string.
sockaddr_un address_of(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    return addr;
}

// A listening socket at `path` that the test accepts from by hand (or never).
int listen_at(const std::string& path, int backlog) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto addr = address_of(path);
    // If socket() failed, fd is -1 and bind fails too, so this one test covers all three calls. On
    // success the caller owns the descriptor.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class Client : public ::testing::Test {
  protected:
    std::string path(std::string_view postfix) { return cfg::ipc_path(postfix); }
    Result<IpcConnection> connect(uint64_t ms, std::string_view postfix) {
        return run_on(ctx_, ipc_connect(ms, postfix));
    }

    // Declared before ctx_, so the home is set up first and outlives the io_context on
    // destruction.
    quillmar::testing::TempHome home_;
    asio::io_context ctx_{1};
};

TEST_F(Client, NoServerFailsWithoutWaitingForTheDeadline) {
    const auto start = std::chrono::steady_clock::now();
    // The deadline is 30 s, but both failed connects together must take under 15 s, so a client
    // that kept retrying either error until its deadline would fail the test.
    auto missing = connect(30000, "_none");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text, "No such file or directory");
    // A socket file that nobody listens on.
    const int fd = listen_at(path("_closed"), 1);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The file outlives its listener, so this connect finds the path but no server: connection
    // refused instead of a missing file.
    auto refused = connect(30000, "_closed");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, ErrorKind::ConnectionRefused);
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(15000));
}

TEST_F(Client, AServerOfThisUserIsTrustedEvenWithAZeroTimeout) {
    const int fd = listen_at(path("_ok"), 4);
    ASSERT_GE(fd, 0);
    // Nobody accepts here. The kernel completes a Unix connect once it is queued in the backlog,
    // so even a zero timeout can succeed.
    auto connection = connect(0, "_ok");
    EXPECT_TRUE(connection.ok()) << connection.error().text;
    ::close(fd);
}

TEST_F(Client, ALinkInPlaceOfTheSocketIsRefused) {
    const std::string real = (home_.path() / "real.sock").string();
    const int fd = listen_at(real, 4);
    ASSERT_GE(fd, 0);
    // The link leads to a live server of the same user, which a plain connect would reach. The
    // refusal therefore has to come from looking at the path itself.
    std::filesystem::create_symlink(real, path("_link"));
    auto connection = connect(1000, "_link");
    ASSERT_FALSE(connection.ok());
    EXPECT_EQ(connection.error().kind, ErrorKind::PermissionDenied);
    ::close(fd);
}

TEST_F(Client, ASocketFileOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the socket file to another user";
    const int fd = listen_at(path("_planted"), 4);
    ASSERT_GE(fd, 0);
    // Only the file changes owner; the listening process still runs as this user. This separates
    // the check of the file from the check of the server process in the next test.
    ASSERT_EQ(::lchown(path("_planted").c_str(), 65534, 65534), 0);
    auto connection = connect(1000, "_planted");
    ASSERT_FALSE(connection.ok());
    EXPECT_EQ(connection.error().kind, ErrorKind::PermissionDenied);
    ::close(fd);
}

TEST_F(Client, AServerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a server under another uid";
    // Built before the fork because making the path string may allocate, which the child must not
    // do.
    const auto addr = address_of(path("_other"));
    // The child reports on `ready` that it listens; the parent ends the child by closing its end
    // of `release`.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls: the child of a threaded process must not allocate.
        ::close(ready[0]);
        ::close(release[1]);
        // Groups go first: once uid 0 is given up, the process may no longer change its group ids.
        // Exit codes 2 and 3 tell which step failed.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) ::_exit(3);
        // The byte is sent after listen, so the parent cannot connect too early. The read then
        // keeps the server alive until the parent closes release[1].
        char c = 1;
        (void)::write(ready[1], &c, 1);
        (void)::read(release[0], &c, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char c = 0;
    // The parent has closed its own copy of ready[1], so a child that exits early makes this read
    // return 0 instead of blocking.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    auto connection = connect(1000, "_other");
    ASSERT_FALSE(connection.ok());
    EXPECT_EQ(connection.error().kind, ErrorKind::PermissionDenied);
    ::close(release[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A full backlog is a busy server, not a dead one: the connect is tried again until it gets in.
TEST_F(Client, AFullBacklogIsRetriedUntilTheDeadline) {
    const int fd = listen_at(path("_busy"), 0);
    ASSERT_GE(fd, 0);
    // drain() below accepts until the queue is empty. On a blocking descriptor its last accept4
    // would stop the thread that the waiting client also needs.
    ASSERT_EQ(::fcntl(fd, F_SETFL, O_NONBLOCK), 0);
    std::vector<int> fillers;
    const auto addr = address_of(path("_busy"));
    for (;;) {
        // Non-blocking, so that a full backlog shows as EAGAIN instead of a connect that hangs.
        // The loop fills by trial and does not assume how many connections a backlog of 0 admits.
        const int f = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (::connect(f, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            EXPECT_EQ(errno, EAGAIN);
            ::close(f);
            break;
        }
        fillers.push_back(f);
        ASSERT_LT(fillers.size(), 64u);
    }
    // The queue is full and no time is left to retry, so the result is TimedOut, not a refusal.
    auto timed_out = connect(0, "_busy");
    ASSERT_FALSE(timed_out.ok());
    EXPECT_EQ(timed_out.error().kind, ErrorKind::TimedOut);

    // While a connect waits, the server accepts what is queued: the connect then succeeds.
    auto result = run_on(ctx_, [&]() -> asio::awaitable<bool> {
        auto drain = [&]() -> asio::awaitable<void> {
            // The 50 ms pause lets the client meet the full queue first; emptying it afterwards
            // makes room for a later attempt.
            asio::steady_timer pause(co_await asio::this_coro::executor, milliseconds(50));
            co_await pause.async_wait(asio::use_awaitable);
            for (;;) {
                const int accepted = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (accepted < 0) break;
                ::close(accepted);
            }
        };
        // && waits for both coroutines. drain() returns void, so `both` is just the Result of the
        // connect.
        auto both = co_await (ipc_connect(20000, "_busy") && drain());
        co_return both.ok();
    }());
    EXPECT_TRUE(result);
    for (int f : fillers) ::close(f);
    ::close(fd);
}

// ---- the proxy settings of the main IPC socket

class SocksViaIpc : public Client {
  protected:
    // Runs get_socks_via_ipc against a server at the main socket that answers one request with
    // `answer` (or never, when it is empty) and gives what the call returned.
    SocksAndWebsocket ask_main(std::optional<std::string> answer) {
        // The lambda and its captures last until the end of this full expression, which is enough
        // because run_on returns only with the coroutine's result.
        return run_on(ctx_, [&]() -> asio::awaitable<SocksAndWebsocket> {
            const int fd = listen_at(path(""), 4);
            EXPECT_GE(fd, 0);
            // The Listener takes over fd, so no close follows. It listens before the client
            // starts, so the connect can queue ahead of the accept.
            Listener listener(co_await asio::this_coro::executor, asio::local::stream_protocol(), fd);
            auto serve = [&]() -> asio::awaitable<void> {
                Socket socket = co_await listener.async_accept(asio::use_awaitable);
                IpcConnection peer(std::move(socket));
                auto request = co_await ipc_connection_next(peer);
                // A SocksWs without a value is the question; the same kind with a value is the
                // answer.
                EXPECT_TRUE(request.ok() && request->has_value() && std::holds_alternative<data::SocksWs>(**request) &&
                            !std::get<data::SocksWs>(**request).value);
                if (answer) {
                    co_await peer.send_text(*answer);
                } else {
                    // Never answers: stays until the client has given up.
                    auto r = co_await ipc_connection_next(peer);
                    // The read fails once the client drops its connection. Without that, serve()
                    // would not end and the && below would keep waiting.
                    EXPECT_FALSE(r.ok());
                }
            };
            co_return co_await (get_socks_via_ipc() && serve());
        }());
    }
};

TEST_F(SocksViaIpc, AnAnswerWithSettingsIsStoredAndReturned) {
    // A proxy is set beforehand so that the null in the answer can be seen to clear it, while "Y"
    // is stored as allow-websocket.
    cfg::set_socks(cfg::Socks5Server{"socks5://127.0.0.1:9", "u", "p"});
    auto result = ask_main(R"({"t":"SocksWs","c":[null,"Y"]})");
    EXPECT_EQ(result, (SocksAndWebsocket{std::nullopt, "Y"}));
    EXPECT_FALSE(cfg::get_socks());
    EXPECT_EQ(cfg::get_option("allow-websocket"), "Y");
}

TEST_F(SocksViaIpc, OtherAnswersLeaveTheLocalValues) {
    cfg::config_set_option("allow-websocket", "N");
    // In turn: the right kind without a value, another kind of message, and text that is no
    // message. None may overwrite the stored "N".
    for (std::string answer : {R"({"t":"SocksWs","c":null})", R"({"t":"NatType","c":1})", "not json"}) {
        auto result = ask_main(answer);
        EXPECT_EQ(result, (SocksAndWebsocket{std::nullopt, "N"})) << answer;
        EXPECT_EQ(cfg::get_option("allow-websocket"), "N");
        // The socket file of this round would make the bind in the next ask_main fail.
        std::filesystem::remove(path(""));
    }
}

TEST_F(SocksViaIpc, AServerThatNeverAnswersGivesTheLocalValues) {
    cfg::config_set_option("allow-websocket", "Y");
    // With no answer the call has to end by the client's own time limit, and the stored "Y" is
    // returned.
    auto result = ask_main(std::nullopt);
    EXPECT_EQ(result, (SocksAndWebsocket{std::nullopt, "Y"}));
}

TEST_F(SocksViaIpc, NoServerGivesTheLocalValuesAtOnce) {
    cfg::set_socks(cfg::Socks5Server{"http://127.0.0.1:3128", "", ""});
    // No server is started, so the proxy comes from the local settings, and the option that was
    // not set reads as an empty string.
    auto result = run_on(ctx_, get_socks_via_ipc());
    ASSERT_TRUE(result.socks);
    EXPECT_EQ(result.socks->proxy, "http://127.0.0.1:3128");
    EXPECT_EQ(result.allow_websocket, "");
}

}  // namespace
}  // namespace quillmar::ipc
