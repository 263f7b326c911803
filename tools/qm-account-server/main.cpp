// qm-account-server: the loopback account server of the tests as a program, for the e2e tests and
// for runs by hand. It listens on 127.0.0.1 until SIGTERM or SIGINT, then exits with 0.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "tests/support/account_server/account_server.h"

namespace {

namespace as = quillmar::testing::account_server;

constexpr std::string_view kUsage =
    "usage: qm-account-server --fixture FILE [--port N] [--port-file FILE] [--log FILE]\n";

// An empty fixture means that none was given. The port here is only the one asked for; the port
// file gets the one the running server reports.
struct Arguments {
    std::string fixture;
    uint16_t port = 0;
    std::optional<std::string> port_file;
    std::optional<std::string> log;
};

// Each option takes a value, so arguments are read in pairs. A repeated option replaces the
// earlier value, and an unknown name refuses the whole call.
std::optional<Arguments> parse_arguments(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        // Checked before the value is read, because argv[argc] is a null pointer.
        if (i + 1 >= argc) return std::nullopt;
        const std::string value = argv[++i];
        if (name == "--fixture") {
            arguments.fixture = value;
        } else if (name == "--port") {
            unsigned number = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
            // from_chars stops at the first character that is not a digit, so the end check
            // refuses "80x". The range check must come before the cast, which would turn 65536
            // into 0.
            if (ec != std::errc() || end != value.data() + value.size() || number > 65535) return std::nullopt;
            arguments.port = static_cast<uint16_t>(number);
        } else if (name == "--port-file") {
            arguments.port_file = value;
        } else if (name == "--log") {
            arguments.log = value;
        } else {
            return std::nullopt;
        }
    }
    if (arguments.fixture.empty()) return std::nullopt;
    return arguments;
}

// Written beside its place and renamed over it, so that a reader never sees half a number.
bool write_port_file(const std::string& path, uint16_t port) {
    const std::string temporary = path + ".tmp";
    {
        // The inner block closes the stream before the rename.
        std::ofstream out(temporary, std::ios::trunc);
        out << port << '\n';
        // Flushing here brings a write error to light; the destructor would drop it.
        if (!out.flush()) return false;
    }
    // With an error code the rename reports failure as false instead of throwing.
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    return !ec;
}

}  // namespace

int main(int argc, char** argv) {
    const auto arguments = parse_arguments(argc, argv);
    if (!arguments) {
        std::cerr << kUsage;
        return 2;
    }
    std::ifstream in(arguments->fixture);
    if (!in) {
        std::cerr << "qm-account-server: cannot read " << arguments->fixture << '\n';
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    auto fixture = as::parse_fixture_text(text.str());
    if (!fixture) {
        std::cerr << "qm-account-server: bad fixture: " << fixture.error().text << '\n';
        return 1;
    }

    // Declared before the server, because the server's log callback writes through a reference to
    // it. Opened for appending, so lines of earlier runs stay.
    std::ofstream log_file;
    if (arguments->log) {
        log_file.open(*arguments->log, std::ios::app);
        if (!log_file) {
            std::cerr << "qm-account-server: cannot write " << *arguments->log << '\n';
            return 1;
        }
    }
    std::ostream& log = arguments->log ? static_cast<std::ostream&>(log_file) : std::cerr;

    // Blocked before any thread starts, so that only the wait below receives them.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    // New threads inherit this mask. A signal that arrives during start-up stays pending until
    // sigwait takes it, so it still leads to the orderly end below.
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    // std::endl flushes after each line, so someone following the log sees it at once.
    auto server = as::AccountServer::start(
        std::move(*fixture),
        {.port = arguments->port, .log = [&log](const std::string& line) { log << line << std::endl; }});
    if (!server) {
        std::cerr << "qm-account-server: " << server.error().text << '\n';
        return 1;
    }
    std::unique_ptr<as::AccountServer> running = std::move(*server);
    // Written only after a successful start, so a new port file also tells a waiting script that
    // the server is up.
    if (arguments->port_file && !write_port_file(*arguments->port_file, running->port())) {
        std::cerr << "qm-account-server: cannot write " << *arguments->port_file << '\n';
        return 1;
    }
    std::cerr << "qm-account-server: listening on " << running->base_url() << std::endl;

    int signal = 0;
    sigwait(&ending, &signal);
    running.reset();  // closes the connections and joins their threads before the exit
    return 0;
}
