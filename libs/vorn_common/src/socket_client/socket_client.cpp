/*
 * Chooses how to reach a server and returns the open connection as one of the two TransportStream
 * alternatives. connect_tcp only adds the system TLS trust and hands over to connect_tcp_with,
 * which reads the proxy settings first. Without a proxy it lets websocket_url_for rewrite the
 * target, and the form of the result decides between ws_connect and proxy_connect_with.
 */
#include "libs/vorn_common/src/socket_client/socket_client.h"

#include "libs/vorn_common/src/config/options.h"
#include "libs/vorn_common/src/config/servers.h"
#include "libs/vorn_common/src/config/socks.h"
#include "libs/vorn_common/src/proxy/proxy_connect.h"
#include "libs/vorn_common/src/socket_client/address_text.h"
#include "libs/vorn_common/src/websocket/ws_framed_stream.h"

namespace vorn_common::socket_client {
namespace {

bool is_websocket_url(std::string_view text) { return text.starts_with("ws://") || text.starts_with("wss://"); }

}  // namespace

std::string websocket_url_for(std::string_view target) {
    if (config::get_option("allow-websocket") != "Y") return std::string(target);
    if (target.empty() || is_websocket_url(target)) return std::string(target);
    const auto split = split_host_port(target);
    if (!split) return std::string(target);
    const auto server = split_host_port(config::get_rendezvous_server());
    // A rendezvous setting that does not split into host and port falls back to the default port.
    const int64_t rendezvous = server ? server->port : kDefaultRendezvousPort;
    const int64_t port = split->port;
    if (is_ip_literal(target)) {
        // With a rendezvous port of 5000, port 4999 and port 5000 both give 5002, and 5001 gives
        // 5003.
        const int64_t ws_port = port == rendezvous - 1 ? port + 3 : port + 2;
        return "ws://" + split->host + ":" + std::to_string(ws_port);
    }
    const char* path = port == rendezvous || port == rendezvous - 1 ? "/ws/id" : "/ws/relay";
    const std::string api = config::get_option("api-server");
    const char* scheme = api.size() >= 5 && api.starts_with("https") ? "wss" : "ws";
    // The target's port only selects the path and is then dropped, so the scheme's default port
    // applies.
    return std::string(scheme) + "://" + split->host + path;
}

asio::awaitable<Result<stream::TransportStream>> connect_tcp(std::string target, uint64_t ms) {
    co_return co_await connect_tcp_with(std::move(target), ms, tcp::TlsTrust::system());
}

asio::awaitable<Result<stream::TransportStream>> connect_tcp_with(std::string target, uint64_t ms,
                                                                  tcp::TlsTrust trust) {
    auto settings = config::get_socks();
    if (settings) {
        // Tested on the target as given, since websocket_url_for is not consulted on the proxy
        // path.
        if (is_websocket_url(target)) {
            co_return make_error(ErrorKind::InvalidInput,
                                 "A WebSocket URL cannot be reached through the proxy: " + target);
        }
        co_return co_await proxy::proxy_connect_with(std::move(target), std::nullopt, ms, std::move(settings),
                                                     std::move(trust));
    }
    std::string url = websocket_url_for(target);
    if (is_websocket_url(url)) {
        auto ws = co_await websocket::ws_connect(std::move(url), ms, std::move(trust));
        if (!ws) co_return ws.error();
        co_return stream::TransportStream(std::move(*ws));
    }
    co_return co_await proxy::proxy_connect_with(std::move(target), std::nullopt, ms, std::nullopt, std::move(trust));
}

}  // namespace vorn_common::socket_client
