// The proxy reply readers: the HTTP CONNECT reply head and the SOCKS5 negotiation, each reading
// the input as the proxy's answers (in chunks chosen by the input) over a stream without network.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "libs/vorn_common/src/proxy/http_connect.h"
#include "libs/vorn_common/src/proxy/socks5.h"
#include "tests/support/net/scripted_byte_stream.h"

namespace {

std::deque<std::string> chunks_of(const uint8_t* data, size_t size, size_t chunk) {
    std::deque<std::string> chunks;
    for (size_t at = 0; at < size; at += chunk) {
        chunks.emplace_back(reinterpret_cast<const char*>(data + at), std::min(chunk, size - at));
    }
    return chunks;
}

asio::awaitable<void> exchange(quillmar::testing::ScriptedByteStream& stream, uint8_t mode) {
    vorn_common::proxy::ParsedProxy proxy;
    if (mode & 2) proxy.auth = vorn_common::proxy::ProxyAuth{"user", "password"};
    if (mode & 1) {
        auto rest = co_await vorn_common::proxy::http_connect_handshake(stream, proxy, "127.0.0.1:21116");
        if (rest.ok() && rest->size() > 8192) std::abort();
    } else {
        const std::string destination = (mode & 4) ? "rs.example:21116" : "[::1]:21116";
        auto done = co_await vorn_common::proxy::socks5_connect(stream, destination, proxy.auth);
        if (done.ok() && stream.reads() == 0) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    asio::io_context io;
    quillmar::testing::ScriptedByteStream stream(io, chunks_of(data + 2, size - 2, 1 + data[1] % 32), true);
    asio::co_spawn(io, exchange(stream, data[0]), asio::detached);
    io.run();
    return 0;
}
