// qm-ipc: sends IPC messages to a running server and prints its replies.
//
//   qm-ipc [--app NAME] [--wait MS] [--replies N] [--no-wait] POSTFIX [JSON ...]
//
// Connects to "/tmp/" + NAME + "/ipc" + POSTFIX (POSTFIX may be "", the main socket; NAME defaults
// to the product's name) and sends each JSON text as one frame, exactly as given: from the
// arguments, or one per line of standard input when there are none (use standard input for
// anything secret). Every reply is printed as it arrives, one per line. After the last text it
// waits until no reply has come for MS milliseconds (default 500), or the server closes; with
// --replies it exits as soon as N replies have come in all, so a caller that knows how many to
// expect can give a long MS without waiting it out after the last one. With --no-wait it exits
// as soon as everything is sent. Exit status: 0, 1 when the connection fails, 2 for a usage error.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "libs/vorn_common/src/config/names.h"
#include "src/ipc/connection.h"

namespace {

using quillmar::ipc::Clock;
using quillmar::ipc::IpcConnection;

struct Arguments {
    std::string postfix;
    std::vector<std::string> texts;
    uint64_t wait_ms = 500;
    std::optional<uint64_t> replies;
    bool wait = true;
    bool from_stdin = false;
};

int usage() {
    std::fprintf(stderr, "usage: qm-ipc [--app NAME] [--wait MS] [--replies N] [--no-wait] POSTFIX [JSON ...]\n");
    return 2;
}

// Prints the replies until none has come for `quiet_ms`, or until `printed` reaches `enough`;
// false once the stream ended.
asio::awaitable<bool> print_replies(IpcConnection& connection, uint64_t quiet_ms, uint64_t& printed,
                                    std::optional<uint64_t> enough) {
    while (!enough || printed < *enough) {
        auto frame = co_await connection.next_frame(Clock::now() + std::chrono::milliseconds(quiet_ms));
        if (!frame) co_return frame.error().kind == vorn_common::ErrorKind::TimedOut;
        std::cout << frame->view() << '\n' << std::flush;
        ++printed;
    }
    co_return true;
}

asio::awaitable<int> run(const Arguments& args) {
    auto connection = co_await quillmar::ipc::ipc_connect(2000, args.postfix);
    if (!connection) {
        std::fprintf(stderr, "qm-ipc: %s\n", connection.error().text.c_str());
        co_return 1;
    }
    uint64_t printed = 0;
    auto send = [&](const std::string& text) -> asio::awaitable<bool> {
        if (auto s = co_await connection->send_text(text); !s) {
            std::fprintf(stderr, "qm-ipc: %s\n", s.error().text.c_str());
            co_return false;
        }
        // Replies are taken as they come, so a long input never fills both directions at once.
        co_return !args.wait || co_await print_replies(*connection, 0, printed, std::nullopt);
    };
    if (args.from_stdin) {
        std::string line;
        while (std::getline(std::cin, line))
            if (!co_await send(line)) co_return 1;
    } else {
        for (const auto& text : args.texts)
            if (!co_await send(text)) co_return 1;
    }
    if (args.wait) co_await print_replies(*connection, args.wait_ms, printed, args.replies);
    co_return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--app" && i + 1 < argc) {
            vorn_common::config::app_name_static().set(argv[++i]);
        } else if (arg == "--wait" && i + 1 < argc) {
            args.wait_ms = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--replies" && i + 1 < argc) {
            args.replies = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--no-wait") {
            args.wait = false;
        } else if (arg.rfind("--", 0) == 0 && rest.empty()) {
            return usage();
        } else {
            rest.push_back(arg);
        }
    }
    if (rest.empty()) return usage();
    args.postfix = rest.front();
    args.texts.assign(rest.begin() + 1, rest.end());
    args.from_stdin = args.texts.empty();

    asio::io_context ctx(1);
    int status = 1;
    asio::co_spawn(ctx, run(args), [&](std::exception_ptr e, int result) { status = e ? 1 : result; });
    ctx.run();
    return status;
}
