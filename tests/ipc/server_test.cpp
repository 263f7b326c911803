/*
 * Runs a real IPC server on a thread of the test process and checks what clients, the log and the
 * file system see of it. The fixture's start waits until the server listens and has written its
 * pid file, and ask sends one request over a new connection; tests of odd clients use raw sockets
 * instead. Because server and test share a process, the pid file holds the test's own pid, and
 * options, restart flags, the descriptor limit and the fchmodat switch act on both.
 */
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "libs/vorn_common/src/config/names.h"
#include "libs/vorn_common/src/config/options.h"
#include "src/ipc/connection.h"
#include "src/ipc/log_target.h"
#include "src/ipc/server.h"
#include "src/rendezvous_mediator/rendezvous_mediator.h"
#include "src/server/audio_service.h"
#include "tests/ipc/ipc_test_support.h"
#include "tests/ipc/recording_hooks.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_home.h"

namespace quillmar::ipc {
namespace {

namespace cfg = vorn_common::config;
using quillmar::testing::LogCapture;
using quillmar::testing::mode_of;
using quillmar::testing::read_file;
using testing::eventually;
using testing::frame_bytes;
using testing::RecordingHooks;
using testing::run_on;
using testing::ServerThread;
using testing::write_all;
using vorn_common::log::Level;

// Part of the socket's path and of the log lines that the tests compare word for word, so changing
// it means changing those texts too.
constexpr const char* kPostfix = "_service";

// The test program is linked with --wrap=fchmodat: while `fchmodat_errno` is not 0, every
// fchmodat of the server fails with it.
std::atomic<int> fchmodat_errno{0};

}  // namespace
}  // namespace quillmar::ipc

// With --wrap the linker sends calls of fchmodat to __wrap_fchmodat and binds __real_fchmodat to
// the library's function. It matches plain symbol names, hence the C linkage and the place outside
// the namespaces.
extern "C" int __real_fchmodat(int dir, const char* path, mode_t mode, int flags);
extern "C" int __wrap_fchmodat(int dir, const char* path, mode_t mode, int flags) {
    // Loaded once, so the value tested is also the one reported, even if the test thread clears
    // the switch in between.
    if (const int err = quillmar::ipc::fchmodat_errno.load()) {
        errno = err;
        return -1;
    }
    return __real_fchmodat(dir, path, mode, flags);
}

namespace quillmar::ipc {
namespace {

// A plain blocking client socket connected to `path`, or -1.
int raw_connect(const std::string& path) {
    // The forked child in AClientOfAnotherUserIsRefused calls this too, so it must not allocate
    // memory.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address starts zeroed and at most size - 1 bytes are copied, so the path stays
    // terminated; a longer one would be cut short without an error.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads until the peer closes; true when it closed (as opposed to a timeout). A peer that closes
// with bytes of ours still unread resets the connection, which counts as closing too.
bool peer_closes(int fd, std::string* received = nullptr, size_t* byte_count = nullptr) {
    // Turns a server that never closes into a false result instead of a hanging test. The 20 s
    // apply to each recv, so a peer that keeps sending restarts them.
    timeval tv{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
        if (n < 0) return false;
        if (received) received->append(buf, static_cast<size_t>(n));
        // Counts without storing, for the forked child: appending to a string could allocate.
        if (byte_count) *byte_count += static_cast<size_t>(n);
    }
}

// A bound socket file that nobody listens on any more.
void make_stale_socket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    // bind creates the file and close does not remove it, so a later connect finds the path but is
    // refused. A failed ASSERT returns from this helper only, not from the test that called it.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    ::close(fd);
}

// Tests declare their LogCapture and any extra hooks before the server that uses them. Locals go
// in reverse order and before the fixture's members, so the server thread is destroyed while the
// log, the hooks and the home still exist. Keep that order in new tests.
class Server : public ::testing::Test {
  protected:
    std::string socket_path() { return cfg::ipc_path(kPostfix); }
    std::string pid_path() { return socket_path() + ".pid"; }

    // Starts a server thread and waits until it listens (or ended), and until it has written its
    // pid file, the last step of the start, when one is expected.
    std::unique_ptr<ServerThread> start(LogCapture& capture, ServiceHooks& hooks, bool expect_pid_file = true) {
        // Counted before the thread exists, so that lines of an earlier server on the same capture
        // are not taken for this start.
        const size_t before = capture.lines(kLogTarget, Level::Info).size();
        auto server = std::make_unique<ServerThread>(kPostfix, hooks);
        EXPECT_TRUE(
            eventually([&] { return server->finished() || capture.lines(kLogTarget, Level::Info).size() > before; }));
        // A server that ended writes no pid to wait for. Servers of one test share one pid, so a
        // file left by the first satisfies this check at once; a test about the second server's
        // file has to overwrite it beforehand, as PidFileContent does.
        if (expect_pid_file && !server->finished()) {
            EXPECT_TRUE(eventually([&] { return read_file(pid_path()) == std::to_string(::getpid()); }));
        }
        return server;
    }

    // One exchange with the server as a well-behaved client.
    std::optional<std::string> ask(std::string_view json) {
        asio::io_context ctx;
        // The lambda is a temporary that lives until run_on returns, which keeps its captures
        // valid while the coroutine runs. A failed connect or send, a wait of more than 10 s and
        // an end without a message all give nullopt.
        return run_on(ctx, [&]() -> asio::awaitable<std::optional<std::string>> {
            auto connection = co_await ipc_connect(2000, kPostfix);
            if (!connection) co_return std::nullopt;
            if (!co_await connection->send_text(json)) co_return std::nullopt;
            auto answer = co_await ipc_connection_next_timeout(*connection, 10000);
            if (!answer || !*answer) co_return std::nullopt;
            co_return data_to_json(**answer);
        }());
    }

    quillmar::testing::TempHome home_;
    RecordingHooks hooks_;
};

TEST_F(Server, StartsOverAStaleSocketAndWritesItsPidFile) {
    // Called for its effect: it creates the socket directory, which bind needs in order to place
    // the stale file there.
    cfg::ipc_path(kPostfix);
    make_stale_socket(socket_path());
    LogCapture capture;
    auto server = start(capture, hooks_);
    ASSERT_FALSE(server->finished());
    EXPECT_EQ(capture.lines(kLogTarget, Level::Info),
              std::vector<std::string>{"Started ipc_service server at path: " + socket_path()});
    EXPECT_EQ(read_file(pid_path()), std::to_string(::getpid()));
    // The open mode lets other users connect at all; AClientOfAnotherUserIsRefused depends on it,
    // as its child must reach the socket before it can be turned away.
    EXPECT_EQ(mode_of(socket_path()), 0777);
    EXPECT_EQ(mode_of(pid_path()), 0777);
    EXPECT_EQ(ask(R"({"t":"NatType"})"), R"({"t":"NatType","c":0})");
}

TEST_F(Server, APermissionChangeThatFailsIsLoggedAndTheServerRunsOn) {
    // Set before the thread starts and cleared only after start returns, because the mode is
    // changed while the server starts.
    fchmodat_errno = EPERM;
    LogCapture capture;
    auto server = start(capture, hooks_);
    fchmodat_errno = 0;
    ASSERT_FALSE(server->finished());
    // The whole list is compared, so the failure must be reported exactly once and for the
    // socket's path.
    EXPECT_EQ(capture.lines(kLogTarget, Level::Error),
              std::vector<std::string>{"Couldn't set the permissions of " + socket_path() +
                                       " to 777: Operation not permitted (os error 1)"});
    EXPECT_EQ(read_file(pid_path()), std::to_string(::getpid()));
    EXPECT_EQ(ask(R"({"t":"NatType"})"), R"({"t":"NatType","c":0})");
}

TEST_F(Server, ASecondServerOnTheSamePostfixFailsAndTheFirstKeepsServing) {
    LogCapture capture;
    auto first = start(capture, hooks_);
    ASSERT_FALSE(first->finished());
    RecordingHooks other;
    auto second = start(capture, other);
    // The pid file of the first server names a live process and its socket answers, so the second
    // must give up instead of replacing the file.
    ASSERT_TRUE(eventually([&] { return second->finished(); }));
    ASSERT_TRUE(second->error());
    EXPECT_EQ(second->error()->kind, vorn_common::ErrorKind::AddrInUse);
    EXPECT_EQ(capture.lines(kLogTarget, Level::Error),
              std::vector<std::string>{"Failed to start ipc_service server at path " + socket_path() + ": " +
                                       second->error()->text});
    // Had the second server removed the socket file before it failed, this new connection would
    // find nobody.
    EXPECT_EQ(ask(R"({"t":"NatType"})"), R"({"t":"NatType","c":0})");
}

// What the pid file holds decides whether a live server is probed: only a probe that answers keeps
// its socket, so the second server fails exactly when a probe was made.
struct PidCase {
    std::string name;
    std::function<std::string()> content;
    bool probed;
};

// gtest finds this overload by argument-dependent lookup. Without it a failing case would be
// printed as raw bytes, since the struct has no output operator.
void PrintTo(const PidCase& c, std::ostream* os) { *os << c.name; }

class PidFileContent : public Server, public ::testing::WithParamInterface<PidCase> {};

TEST_P(PidFileContent, DecidesTheProbe) {
    LogCapture capture;
    auto first = start(capture, hooks_);
    ASSERT_FALSE(first->finished());
    {
        std::ofstream out(pid_path(), std::ios::trunc);
        out << GetParam().content();
    }
    RecordingHooks other;
    // In a probed row the second server fails and leaves the odd text in place, so a wait for the
    // plain pid could never end for "+4242".
    auto second = start(capture, other, !GetParam().probed);
    if (GetParam().probed) {
        EXPECT_TRUE(eventually([&] { return second->finished(); }));
    } else {
        // Both servers now run in this process; the second took over the path because nothing made
        // it ask whether the first was alive.
        EXPECT_FALSE(second->finished());
        // New clients reach the new server; its pid file holds its pid again.
        EXPECT_EQ(read_file(pid_path()), std::to_string(::getpid()));
    }
}

// Only the exact pid, with or without a plus, leads to a probe. 18446744073709551616 is 2^64,
// which would wrap to 0 in 64 bits. "1" is a well-formed pid, so that row rests on what is found
// out about process 1 and not on parsing.
INSTANTIATE_TEST_SUITE_P(
    Contents, PidFileContent,
    ::testing::Values(PidCase{"plain", [] { return std::to_string(::getpid()); }, true},
                      PidCase{"plus", [] { return "+" + std::to_string(::getpid()); }, true},
                      PidCase{"line_end", [] { return std::to_string(::getpid()) + "\n"; }, false},
                      PidCase{"space", [] { return " " + std::to_string(::getpid()); }, false},
                      PidCase{"minus", [] { return "-" + std::to_string(::getpid()); }, false},
                      PidCase{"zero", [] { return std::string("0"); }, false},
                      PidCase{"lone_plus", [] { return std::string("+"); }, false},
                      PidCase{"overflow", [] { return std::string("18446744073709551616"); }, false},
                      PidCase{"other_name", [] { return std::string("1"); }, false},
                      PidCase{"too_long", [] { return std::to_string(::getpid()) + std::string(5000, '0'); }, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(Server, APlantedPidFileLinkIsNeitherFollowedNorWritten) {
    cfg::ipc_path(kPostfix);
    const auto target = home_.path() / "victim";
    quillmar::testing::write_file(target, "precious");
    std::filesystem::create_symlink(target, pid_path());
    LogCapture capture;
    // No pid file is expected: reading through the link gives "precious" and never the pid, so
    // start would wait in vain.
    auto server = start(capture, hooks_, false);
    ASSERT_FALSE(server->finished());
    EXPECT_EQ(read_file(target), "precious");
    EXPECT_EQ(mode_of(target), mode_of(home_.path() / "victim"));
    // The link is also not replaced, so the server runs on without a pid file of its own.
    EXPECT_TRUE(std::filesystem::is_symlink(pid_path()));
    EXPECT_EQ(ask(R"({"t":"NatType"})"), R"({"t":"NatType","c":0})");
}

TEST_F(Server, APidFileThatIsAFifoDoesNotBlockTheStart) {
    cfg::ipc_path(kPostfix);
    // A blocking open of a FIFO waits for the other end, which nobody opens here. A server that
    // opened it that way would hang before it could answer the request below.
    ASSERT_EQ(::mkfifo(pid_path().c_str(), 0666), 0);
    LogCapture capture;
    auto server = start(capture, hooks_, false);
    EXPECT_FALSE(server->finished());
    EXPECT_EQ(ask(R"({"t":"NatType"})"), R"({"t":"NatType","c":0})");
}

TEST_F(Server, ASymlinkedSocketDirectoryIsRefused) {
    const auto elsewhere = home_.path() / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    // Made before the first call of cfg::ipc_path, which would otherwise create a real directory
    // at this place.
    std::filesystem::create_symlink(elsewhere, home_.ipc_dir());
    LogCapture capture;
    auto server = start(capture, hooks_);
    ASSERT_TRUE(eventually([&] { return server->finished(); }));
    EXPECT_EQ(capture.lines(kLogTarget, Level::Error),
              std::vector<std::string>{"Failed to start ipc_service server at path " + socket_path() +
                                       ": unsafe IPC directory"});
    // Nothing was created behind the link, neither socket nor pid file, so the refusal comes
    // before the first write.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

TEST_F(Server, ASocketDirectoryOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the directory to another user";
    cfg::ipc_path(kPostfix);
    // The server runs as root here and could use the directory anyway, so only its check of the
    // owner can stop it.
    ASSERT_EQ(::chown(home_.ipc_dir().c_str(), 65534, 65534), 0);
    LogCapture capture;
    auto server = start(capture, hooks_);
    ASSERT_TRUE(eventually([&] { return server->finished(); }));
    ASSERT_EQ(capture.lines(kLogTarget, Level::Error).size(), 1u);
    EXPECT_NE(capture.lines(kLogTarget, Level::Error)[0].find("unsafe IPC directory"), std::string::npos);
}

TEST_F(Server, ASocketPathOf104BytesIsRefused) {
    // "/tmp/" and 104 letters make 109 bytes even before the rest of the path, more than the 108
    // that sun_path holds on Linux.
    cfg::app_name_static().set(home_.app_name() + std::string(104, 'x'));
    LogCapture capture;
    auto server = start(capture, hooks_);
    ASSERT_TRUE(eventually([&] { return server->finished(); }));
    ASSERT_EQ(capture.lines(kLogTarget, Level::Error).size(), 1u);
    // rfind with position 0 can match only at the very start, so a result of 0 means that the line
    // begins with this text.
    EXPECT_EQ(capture.lines(kLogTarget, Level::Error)[0].rfind("Failed to start ipc_service server at path /tmp/", 0),
              0u);
    // The long name has a directory of its own, apart from the one that belongs to home_. The old
    // name is put back before home_ is destroyed.
    std::filesystem::remove_all("/tmp/" + cfg::app_name_static().get());
    cfg::app_name_static().set(home_.app_name());
}

TEST_F(Server, BadFramesNeverEndAConnection) {
    LogCapture capture;
    auto server = start(capture, hooks_);
    const int fd = raw_connect(socket_path());
    ASSERT_GE(fd, 0);
    // The first frame is no JSON, the second is a message that gets no reply, and the third is a
    // question. An answer to the third shows that the connection outlived the other two.
    ASSERT_TRUE(write_all(fd, frame_bytes("not json") +
                                  frame_bytes(R"({"t":"FS","c":{"t":"CancelWrite","c":{"id":1}}})") +
                                  frame_bytes(R"({"t":"NatType"})")));
    ::shutdown(fd, SHUT_WR);
    // Only the sending side is shut, so replies still arrive. Reading on until the server closes
    // also catches a reply too many, which a read of one frame would miss.
    std::string received;
    EXPECT_TRUE(peer_closes(fd, &received));
    ::close(fd);
    EXPECT_EQ(received, frame_bytes(R"({"t":"NatType","c":0})"));
}

TEST_F(Server, AClientThatClosesAtOnceEndsItsTaskWithATraceLine) {
    LogCapture capture;
    auto server = start(capture, hooks_);
    ::close(raw_connect(socket_path()));
    // The list must hold this one line, so the test makes no further connection that could add a
    // trace of its own.
    EXPECT_TRUE(eventually([&] {
        return capture.lines(kLogTarget, Level::Trace) ==
               std::vector<std::string>{"ipc '_service' connection closed: reset by the peer"};
    }));
}

TEST_F(Server, AHugeHeaderClosesThatConnectionOnly) {
    LogCapture capture;
    auto server = start(capture, hooks_);
    const int greedy = raw_connect(socket_path());
    ASSERT_GE(greedy, 0);
    // 2^30 - 1 announced: far beyond the IPC frame limit.
    ASSERT_TRUE(write_all(greedy, std::string("\xff\xff\xff\xff", 4)));
    // No payload follows the four header bytes. A server that waited for the announced body would
    // keep the connection open, and this would end in the timeout.
    EXPECT_TRUE(peer_closes(greedy));
    ::close(greedy);
    EXPECT_EQ(capture.lines(kLogTarget, Level::Error),
              std::vector<std::string>{"ipc '_service' refused a frame: Too big packet"});
    EXPECT_EQ(ask(R"({"t":"NatType"})"), R"({"t":"NatType","c":0})");
}

size_t open_descriptors() {
    // Linux lists the process's open descriptors in this directory, one entry for each; the
    // iterator holds one itself while it runs.
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n - 1;  // the directory being listed
}

// Out of descriptors, the clients stay queued and every accept fails again: the loop pauses
// 100 ms between tries instead of spinning, and serves the queue once descriptors are back.
TEST_F(Server, RunningOutOfDescriptorsPausesTheAcceptLoop) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own to check memory";
#endif
    LogCapture capture;
    auto server = start(capture, hooks_);
    std::vector<int> clients;
    // Created while descriptors can still be had; connecting them later needs no new ones.
    for (int i = 0; i < 6; ++i) clients.push_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // The limit bounds descriptor numbers and leaves open ones alone. With 12 open and numbered 0
    // to 11, it becomes 13 and only number 12 is free: one accept can succeed, and the next one
    // fails with EMFILE.
    low.rlim_cur = open_descriptors() + 1;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const auto addr = [&] {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, socket_path().c_str(), sizeof a.sun_path - 1);
        return a;
    }();
    // A Unix stream connect returns once the client is in the listen queue, so these succeed
    // although the server can't accept them.
    for (int fd : clients) ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    const std::string line = "Couldn't get client: Too many open files (os error 24)";
    auto errors = [&] { return capture.lines(kLogTarget, Level::Error).size(); };
    ASSERT_TRUE(eventually([&] { return errors() >= 1; }));
    const auto first = std::chrono::steady_clock::now();
    // From the first to the third error lie two pauses, about 200 ms. The check asks for 150, as
    // eventually may notice the first line a little late; a loop without pauses would be through
    // almost at once.
    ASSERT_TRUE(eventually([&] { return errors() >= 3; }));
    const auto third = std::chrono::steady_clock::now();
    // Raised again before the checks, so that the server can drain its queue and the rest of the
    // test has descriptors to work with.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_GE(third - first, std::chrono::milliseconds(150));
    EXPECT_EQ(capture.lines(kLogTarget, Level::Error)[0], line);
    // Every queued client is served once descriptors are back.
    for (int fd : clients) {
        ASSERT_TRUE(write_all(fd, frame_bytes(R"({"t":"NatType"})")));
        ::shutdown(fd, SHUT_WR);
        std::string received;
        EXPECT_TRUE(peer_closes(fd, &received));
        EXPECT_EQ(received, frame_bytes(R"({"t":"NatType","c":0})"));
        ::close(fd);
    }
}

TEST_F(Server, OptionsSetByOneClientAreSeenByTheNext) {
    LogCapture capture;
    auto server = start(capture, hooks_);
    // Setting options is acknowledged with a null content, while the same message without content,
    // as below, asks for them.
    EXPECT_EQ(ask(R"({"t":"Options","c":{"allow-websocket":"Y","stop-service":"Y"}})"), R"({"t":"Options","c":null})");
    EXPECT_EQ(ask(R"({"t":"Options"})"), R"({"t":"Options","c":{"allow-websocket":"Y","stop-service":"Y"}})");
    // The watcher runs after the reply: the mediator restarted, and nothing touched the audio flag.
    auto& mediator = rendezvous_mediator::mediator_restart_flags();
    EXPECT_TRUE(eventually([&] { return mediator.first.load() && mediator.second.load(); }));
    EXPECT_FALSE(server::audio_restart_flag().load());
    // Only this change concerns the audio service. The flag was still down after the first one, so
    // it must be this message that raises it.
    EXPECT_EQ(ask(R"({"t":"Options","c":{"audio-input":"mic"}})"), R"({"t":"Options","c":null})");
    EXPECT_TRUE(eventually([&] { return server::audio_restart_flag().load(); }));
    EXPECT_EQ(capture.lines("libquillmar::server::audio_service", Level::Info),
              std::vector<std::string>{"restart the audio service, freezing now..."});
}

TEST_F(Server, MessagesOfOneConnectionAreAnsweredInOrder) {
    LogCapture capture;
    auto server = start(capture, hooks_);
    const int fd = raw_connect(socket_path());
    ASSERT_GE(fd, 0);
    std::string requests;
    std::string expected;
    for (int i = 0; i < 50; ++i) {
        // These names come back with null, so each reply equals its request and carries its
        // number; k7 arriving before k6 would break the comparison.
        requests += frame_bytes(R"({"t":"Config","c":["k)" + std::to_string(i) + R"(",null]})");
        expected += frame_bytes(R"({"t":"Config","c":["k)" + std::to_string(i) + R"(",null]})");
    }
    // All requests are written before any reply is read, so both directions must fit the socket
    // buffers. 50 frames of about 35 bytes stay below 2 KB; a much larger count would need reading
    // in between.
    ASSERT_TRUE(write_all(fd, requests));
    ::shutdown(fd, SHUT_WR);
    std::string received;
    EXPECT_TRUE(peer_closes(fd, &received));
    ::close(fd);
    EXPECT_EQ(received, expected);
}

// A client of another user, made by a forked child that drops to uid 65534, is closed before the
// server reads anything; the service's state does not change and others are served.
TEST_F(Server, AClientOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client under another uid";
    LogCapture capture;
    auto server = start(capture, hooks_);
    // Path and request are built before the fork, so the child only reads them.
    const std::string path = socket_path();
    const std::string request =
        frame_bytes(R"({"t":"Options","c":{"planted":"yes"}})") + frame_bytes(R"({"t":"NatType"})");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The group is dropped first, because without uid 0 it could no longer be changed. _exit skips
    // the exit handlers that the child shares with the parent. Status 2 means the ids were not
    // dropped, 3 no connection, 4 a connection left open or bytes received.
    if (child == 0) {
        // Only system calls here: the parent has other threads, so the child must not allocate.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(2);
        const int fd = raw_connect(path);
        if (fd < 0) ::_exit(3);
        (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        // The server may have closed before the send above; MSG_NOSIGNAL then makes it fail
        // quietly, where SIGPIPE would kill the child and hide its status.
        size_t received = 0;
        const bool closed = peer_closes(fd, nullptr, &received);
        ::_exit(closed && received == 0 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The server runs in this process, so its options can be read directly, without a client.
    EXPECT_EQ(cfg::get_option("planted"), "");
    EXPECT_EQ(ask(R"({"t":"NatType"})"), R"({"t":"NatType","c":0})");
}

}  // namespace
}  // namespace quillmar::ipc
