// qm-net: opens connections the way the service does (through the configured proxy, WebSocket
// when the options ask for it) and exchanges rendezvous messages, for support and for tests.
// It never prints proxy credentials.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "libs/vorn_common/src/config/names.h"
#include "libs/vorn_common/src/config/servers.h"
#include "libs/vorn_common/src/log/log.h"
#include "libs/vorn_common/src/protos/rendezvous_codec.h"
#include "libs/vorn_common/src/proxy/proxy_connect.h"
#include "libs/vorn_common/src/proxy/proxy_url.h"
#include "libs/vorn_common/src/socket_client/address_text.h"
#include "libs/vorn_common/src/socket_client/socket_client.h"
#include "libs/vorn_common/src/tcp/tcp_connect.h"
#include "src/common/stream_next_timeout.h"

namespace {

namespace protos = vorn_common::protos;
using Args = std::span<const std::string>;
// Exit status for a command line that can't be used, kept apart from 1, which the commands return
// when the operation itself gives no result.
constexpr int kUsage = 2;

// Filled from the options in main before any command runs, then passed by const reference into the
// coroutines, which do not change it.
struct Settings {
    vorn_common::tcp::TlsTrust trust;
    // Handed separately to the connect call and to the wait for the answer, so it is not a limit
    // on the whole run.
    uint64_t timeout_ms = 18000;
    // Stays empty without --serial, so an explicit 0 can be told apart from no option at all.
    std::optional<int32_t> serial;
    bool proxy_connect = false;
};

// Runs one task to completion on a runtime of its own.
template <class T>
T run(asio::awaitable<T> task) {
    asio::io_context io;
    // Empty until the task has finished; being optional, it also lets T be a type without a
    // default constructor.
    std::optional<T> result;
    // The lambda reaches `task` and `result` by reference. That holds because io.run() below
    // blocks in this same frame until the coroutine is done.
    asio::co_spawn(
        io, [&]() -> asio::awaitable<void> { result.emplace(co_await std::move(task)); },
        [](std::exception_ptr failure) {
            // An exception thrown in a completion handler leaves io.run(), so a failed task throws
            // out of run() and the empty `result` is never dereferenced.
            if (failure) std::rethrow_exception(failure);
        });
    io.run();
    return std::move(*result);
}

// Reads the digits two at a time, so "0aff" gives the bytes 10 and 255. The test adds 1 to `i`
// instead of subtracting from the unsigned size, which would wrap around for an empty text.
std::vector<uint8_t> unhex(std::string_view text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

// The "case" key is always there and comes first, since ordered_json keeps the order of insertion:
// "none" without a message, "not_set" for a message without a payload, else the payload's field
// name, such as "nat_test_response".
nlohmann::ordered_json describe(const std::optional<protos::RendezvousMessage>& message) {
    nlohmann::ordered_json out;
    if (!message) {
        out["case"] = "none";
        return out;
    }
    // In protobuf the case value of a oneof is the number of the field that is set, and 0 when
    // none is. No field has number 0, so the lookup then gives null.
    const auto* field = message->GetDescriptor()->FindFieldByNumber(message->payload_case());
    out["case"] = field ? field->name() : "not_set";
    if (message->has_nat_test_response()) {
        const auto& response = message->nat_test_response();
        out["port"] = response.port();
        if (response.has_server_list_update()) {
            const auto& update = response.server_list_update();
            // A list of pairs that each start with a string becomes a JSON object. The servers are
            // copied into a vector so that they come out as a JSON array.
            out["server_list_update"] = {
                {"serial", update.serial()},
                {"servers", std::vector<std::string>(update.servers().begin(), update.servers().end())}};
        }
    }
    return out;
}

// `target` is taken by value so that the coroutine owns its text while suspended. The trust from
// --ca-file goes only to connect_tcp_with; the --proxy-connect path gets the target and the
// timeout.
asio::awaitable<vorn_common::Result<vorn_common::stream::TransportStream>> open(std::string target,
                                                                                const Settings& settings) {
    if (settings.proxy_connect) {
        co_return co_await vorn_common::proxy::proxy_connect(std::move(target), std::nullopt, settings.timeout_ms);
    }
    co_return co_await vorn_common::socket_client::connect_tcp_with(std::move(target), settings.timeout_ms,
                                                                    settings.trust);
}

// `settings` outlives the run.
asio::awaitable<int> nat(std::string target, const Settings& settings) {
    auto stream = co_await open(std::move(target), settings);
    if (!stream) {
        std::cerr << "qm-net: " << stream.error().text << "\n";
        co_return 1;
    }
    protos::RendezvousMessage request;
    // A serial given on the command line wins, even 0; otherwise the configured one is sent.
    request.mutable_nat_test_request()->set_serial(settings.serial.value_or(vorn_common::config::get_serial()));
    if (auto sent = co_await vorn_common::stream::stream_send(*stream, request); !sent) {
        std::cerr << "qm-net: " << sent.error().text << "\n";
        co_return 1;
    }
    // A missing answer still prints a line, {"case":"none"}, with exit status 1, whereas a failed
    // connect or send writes only to standard error.
    auto answer = co_await quillmar::common::stream_next_timeout(*stream, settings.timeout_ms);
    std::cout << describe(answer).dump() << "\n";
    co_return answer ? 0 : 1;
}

asio::awaitable<int> parse_proxy(std::string text) {
    auto proxy = co_await vorn_common::proxy::parse_proxy_url(text, 0);
    if (!proxy) {
        std::cerr << "qm-net: " << proxy.error().text << "\n";
        co_return 1;
    }
    using Kind = vorn_common::proxy::ParsedProxy::Kind;
    nlohmann::ordered_json out;
    out["kind"] = proxy->kind == Kind::Http ? "http" : proxy->kind == Kind::Https ? "https" : "socks5";
    // Just one of "address" and "host_port" is printed: SOCKS5 proxies are shown by their
    // endpoint, the HTTP kinds by their host and port text.
    if (proxy->kind == Kind::Socks5) {
        out["address"] = vorn_common::tcp::endpoint_text(proxy->address);
    } else {
        out["host_port"] = proxy->host_port;
    }
    out["tls_name"] = vorn_common::proxy::proxy_host_name(*proxy);
    // Tells only whether credentials were given; their text must stay out of the output.
    out["credentials"] = proxy->auth.has_value();
    std::cout << out.dump() << "\n";
    co_return 0;
}

// Writes to standard error so that standard output carries nothing but results, and returns the
// status so that callers can write `return usage()`.
int usage() {
    std::cerr << "usage: qm-net [--app-name NAME] [--ca-file PEM] [--timeout MS] [--serial N] [--proxy-connect] "
                 "COMMAND [ARGS]\n"
                 "commands:\n"
                 "  nat TARGET              send a NAT test request, print the answer as JSON\n"
                 "  ws-url TARGET           the WebSocket URL the options give for TARGET\n"
                 "  with-default-port TEXT  add the rendezvous port when TEXT has none\n"
                 "  offset-port TEXT N      move the port of TEXT by N\n"
                 "  parse-proxy TEXT        read a proxy setting (credentials are not shown)\n"
                 "  decode HEX              decode one rendezvous message\n";
    return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
    vorn_common::log::log_to_stderr(vorn_common::log::Level::Warn);
    std::vector<std::string> args(argv + 1, argv + argc);
    Settings settings;
    size_t at = 0;
    // Options must come before the command, as the loop stops at the first argument without "--".
    // In `nat HOST --timeout 5000` the rest has four entries, matches no command and ends in
    // usage().
    for (; at < args.size() && args[at].starts_with("--"); ++at) {
        const std::string& option = args[at];
        if (option == "--proxy-connect") {
            settings.proxy_connect = true;
            continue;
        }
        // Every option other than --proxy-connect takes a value, so one that stands last is a
        // usage error.
        if (at + 1 >= args.size()) return usage();
        // Steps over the value here, so a value that itself begins with "--" is not read as an
        // option.
        const std::string& value = args[++at];
        if (option == "--app-name") {
            // Sets process-wide state instead of a Settings field; the command runs only after the
            // loop, so it finds the new name in place.
            vorn_common::config::app_name_static().set(value);
        } else if (option == "--ca-file") {
            std::ifstream file(value);
            settings.trust = vorn_common::tcp::TlsTrust(
                std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
        } else if (option == "--timeout") {
            settings.timeout_ms = std::stoull(value);
        } else if (option == "--serial") {
            settings.serial = std::stoi(value);
        } else {
            return usage();
        }
    }
    // A view into `args`, which therefore must not change from here on. The sizes tested below
    // count the command name too: `nat TARGET` is 2.
    const Args rest(args.data() + at, args.size() - at);
    if (rest.empty()) return usage();
    const std::string& command = rest[0];
    if (command == "nat" && rest.size() == 2) return run(nat(rest[1], settings));
    if (command == "ws-url" && rest.size() == 2) {
        std::cout << vorn_common::socket_client::websocket_url_for(rest[1]) << "\n";
        return 0;
    }
    if (command == "with-default-port" && rest.size() == 2) {
        std::cout << vorn_common::socket_client::with_default_port(rest[1]) << "\n";
        return 0;
    }
    if (command == "offset-port" && rest.size() == 3) {
        // The offset may be negative: "-1" comes after the command, so the option loop never sees
        // it, and std::stoi reads the sign.
        std::cout << vorn_common::socket_client::offset_port(rest[1], std::stoi(rest[2])) << "\n";
        return 0;
    }
    if (command == "parse-proxy" && rest.size() == 2) return run(parse_proxy(rest[1]));
    if (command == "decode" && rest.size() == 2) {
        auto message = protos::parse_rendezvous_message(unhex(rest[1]));
        if (!message) {
            // Prints the same {"case":"none"} as `nat` without an answer, again with status 1.
            std::cout << describe(std::nullopt).dump() << "\n";
            return 1;
        }
        std::cout << describe(*message).dump() << "\n";
        return 0;
    }
    return usage();
}
