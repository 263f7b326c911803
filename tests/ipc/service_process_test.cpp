#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <asio/detached.hpp>
#include <gtest/gtest.h>

#include "libs/vorn_common/src/config/names.h"
#include "src/ipc/connection.h"
#include "tests/ipc/ipc_test_support.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_home.h"

extern char** environ;

namespace quillmar::ipc {
namespace {

namespace cfg = vorn_common::config;
using quillmar::testing::read_file;
using testing::eventually;
using testing::run_on;

constexpr const char* kPostfix = "_service";

// A server in a process of its own (the test helper that calls ipc_start), killed when destroyed.
class ServerProcess {
  public:
    explicit ServerProcess(const std::string& app) {
        std::vector<std::string> args{IPC_TEST_SERVER, app, kPostfix};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, IPC_TEST_SERVER, nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    ~ServerProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    // The process was reaped by the test.
    void forget() { pid_ = -1; }
    void kill_hard() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // Listening: its pid file names it (the last step of its start).
    bool serving() const {
        const auto pid = read_file(cfg::ipc_path(kPostfix) + ".pid");
        return pid && *pid == std::to_string(pid_);
    }
    size_t open_descriptors() const {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd")) {
            (void)e;
            ++n;
        }
        return n;
    }

  private:
    pid_t pid_ = -1;
};

asio::awaitable<std::optional<std::string>> round_trip(IpcConnection& connection, std::string_view json) {
    if (!co_await connection.send_text(json)) co_return std::nullopt;
    auto answer = co_await ipc_connection_next_timeout(connection, 20000);
    if (!answer || !*answer) co_return std::nullopt;
    co_return data_to_json(**answer);
}

std::optional<std::string> ask(std::string_view json) {
    asio::io_context ctx;
    return run_on(ctx, [&]() -> asio::awaitable<std::optional<std::string>> {
        auto connection = co_await ipc_connect(2000, kPostfix);
        if (!connection) co_return std::nullopt;
        co_return co_await round_trip(*connection, json);
    }());
}

class ServiceProcess : public ::testing::Test {
  protected:
    quillmar::testing::TempHome home_;
};

TEST_F(ServiceProcess, AKilledServerIsReplacedByANewOneOnTheSamePostfix) {
    ServerProcess first(home_.app_name());
    ASSERT_TRUE(eventually([&] { return first.serving(); }));
    asio::io_context ctx;
    std::vector<IpcConnection> clients;
    for (int i = 0; i < 3; ++i) {
        auto c = run_on(ctx, ipc_connect(2000, kPostfix));
        ASSERT_TRUE(c.ok()) << c.error().text;
        clients.push_back(std::move(*c));
    }
    EXPECT_EQ(run_on(ctx, round_trip(clients[0], R"({"t":"NatType"})")), R"({"t":"NatType","c":0})");
    first.kill_hard();
    // The old socket file and the old pid file stay behind.
    ASSERT_TRUE(std::filesystem::exists(cfg::ipc_path(kPostfix)));

    ServerProcess second(home_.app_name());
    ASSERT_TRUE(eventually([&] { return second.serving(); }));
    EXPECT_EQ(ask(R"({"t":"NatType"})"), R"({"t":"NatType","c":0})");
    // The clients of the killed server see their stream end.
    auto ended = run_on(ctx, ipc_connection_next_timeout(clients[1], 20000));
    EXPECT_FALSE(ended.ok());
}

// Close in a process started without arguments of its own ("--..."), which makes it the main
// process: the main socket goes, the process pauses 1.5 s and 0.3 s around the relaunch and ends
// with the status 255; other clients are served during the pauses.
TEST_F(ServiceProcess, CloseEndsTheMainProcessWithStatus255AfterServingOthersDuringItsPauses) {
    ServerProcess server(home_.app_name());
    ASSERT_TRUE(eventually([&] { return server.serving(); }));
    const std::string main_socket = cfg::ipc_path("");
    quillmar::testing::write_file(main_socket, "");
    asio::io_context ctx;
    auto closer = run_on(ctx, ipc_connect(2000, kPostfix));
    ASSERT_TRUE(closer.ok());
    ASSERT_TRUE(run_on(ctx, closer->send_text(R"({"t":"Close"})")).ok());
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(main_socket); }));
    EXPECT_EQ(ask(R"({"t":"NatType"})"), R"({"t":"NatType","c":0})");
    int status = 0;
    ASSERT_EQ(::waitpid(server.pid(), &status, 0), server.pid());
    server.forget();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
}

// Raises the soft descriptor limit to the hard one; false when that is still below `needed`.
bool descriptors_for(rlim_t needed) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed;
}

TEST_F(ServiceProcess, AThousandClientsOfAHundredRequestsEachAreAllServed) {
    constexpr int kClients = 1000;
    constexpr int kRequests = 100;
    if (!descriptors_for(kClients + 200)) GTEST_SKIP() << "the hard RLIMIT_NOFILE is below " << kClients + 200;
    ServerProcess server(home_.app_name());
    ASSERT_TRUE(eventually([&] { return server.serving(); }));
    const size_t descriptors_at_start = server.open_descriptors();

    asio::io_context ctx(1);
    int completed = 0;
    std::vector<std::string> failures;
    auto client = [&](int n) -> asio::awaitable<void> {
        auto connection = co_await ipc_connect(60000, kPostfix);
        if (!connection) {
            failures.push_back("connect: " + connection.error().text);
            co_return;
        }
        for (int i = 0; i < kRequests; ++i) {
            const std::string name = "c" + std::to_string(n) + "-" + std::to_string(i);
            const std::string request = R"({"t":"Config","c":[")" + name + R"(",null]})";
            auto answer = co_await round_trip(*connection, request);
            if (answer != request) {
                failures.push_back("request " + name + ": " + answer.value_or("no answer"));
                co_return;
            }
        }
        ++completed;
    };
    for (int n = 0; n < kClients; ++n) asio::co_spawn(ctx, client(n), asio::detached);
    ctx.run();
    EXPECT_EQ(completed, kClients);
    EXPECT_TRUE(failures.empty()) << failures.size() << " failures, first: " << failures.front();
    // Every connection is closed now; the server gives its descriptors back.
    EXPECT_TRUE(eventually([&] { return server.open_descriptors() == descriptors_at_start; }))
        << server.open_descriptors() << " open, " << descriptors_at_start << " at the start";
}

// ---- qm-ipc against a served socket

std::string run_tool(const std::string& args) {
    return quillmar::testing::run_command(std::string(QM_IPC_TOOL) + " " + args).out;
}

// Each call names how many replies it expects, so it ends on the last one however slowly the
// server answers; the long wait is only the limit for a reply that never comes.
TEST_F(ServiceProcess, QmIpcSendsTextsAndPrintsEachReply) {
    ServerProcess server(home_.app_name());
    ASSERT_TRUE(eventually([&] { return server.serving(); }));
    const std::string app = "--app " + home_.app_name() + " --wait 30000 _service ";
    EXPECT_EQ(run_tool("--replies 1 " + app + R"('{"t":"Options","c":{"allow-websocket":"Y","k":"v"}}')"),
              "{\"t\":\"Options\",\"c\":null}\n");
    EXPECT_EQ(run_tool("--replies 1 " + app + R"('{"t":"Options"}')"),
              "{\"t\":\"Options\",\"c\":{\"allow-websocket\":\"Y\",\"k\":\"v\"}}\n");
    // A bad frame, a message without a reply and a question on one connection: the first reply
    // is the question's, as replies come in order.
    EXPECT_EQ(run_tool("--replies 1 " + app +
                       R"('not json' '{"t":"FS","c":{"t":"CancelWrite","c":{"id":1}}}' '{"t":"NatType"}')"),
              "{\"t\":\"NatType\",\"c\":0}\n");
    // Texts on standard input, one per line.
    const auto input = home_.path() / "input";
    quillmar::testing::write_file(input,
                                  "{\"t\":\"Config\",\"c\":[\"a\",null]}\n{\"t\":\"Config\",\"c\":[\"b\",null]}\n");
    EXPECT_EQ(run_tool("--replies 2 " + app + "< " + input.string()),
              "{\"t\":\"Config\",\"c\":[\"a\",null]}\n{\"t\":\"Config\",\"c\":[\"b\",null]}\n");
}

// Without --replies the tool ends once no reply has come for the wait: here none ever comes.
TEST_F(ServiceProcess, QmIpcEndsAfterTheQuietWait) {
    ServerProcess server(home_.app_name());
    ASSERT_TRUE(eventually([&] { return server.serving(); }));
    EXPECT_EQ(run_tool("--app " + home_.app_name() +
                       R"( --wait 100 _service '{"t":"FS","c":{"t":"CancelWrite","c":{"id":1}}}')"),
              "");
}

}  // namespace
}  // namespace quillmar::ipc
