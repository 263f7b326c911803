/*
 * Carries out the client side of a SOCKS5 CONNECT on a byte stream that is already connected. The
 * credentials are checked and the whole request is built first; then come the greeting, the login
 * if the proxy picks it, the request and the reply, each step waiting for the one before.
 * `write_all` and `read_exact` hide partial transfers, so the negotiation deals in whole messages.
 * The first failure ends the coroutine with an error and leaves the connection open for the caller
 * to deal with. The stream is held by reference and must outlive the coroutine.
 */
#include "libs/vorn_common/src/proxy/socks5.h"

#include <array>
#include <vector>

#include <asio/ip/address.hpp>

#include "libs/vorn_common/src/proxy/http_connect.h"
#include "libs/vorn_common/src/tcp/io_error.h"

namespace vorn_common::proxy {
namespace {

constexpr uint8_t kVersion = 5;
// The authentication methods: the first two are offered in the greeting, and `kNoAcceptable` is
// the proxy's answer when it takes none of those offered.
constexpr uint8_t kNoAuth = 0;
constexpr uint8_t kUserPassword = 2;
constexpr uint8_t kNoAcceptable = 0xff;
constexpr uint8_t kConnect = 1;
// The address types, used both in the request sent and in the reply read.
constexpr uint8_t kIpv4 = 1;
constexpr uint8_t kDomain = 3;
constexpr uint8_t kIpv6 = 4;

Error socks_error(std::string text) { return make_error(ErrorKind::Other, std::move(text)); }

// One `write_some` may take only part of the data, so the loop goes on from `sent` until all of it
// is written.
asio::awaitable<Status> write_all(tcp::ByteStream& connection, const std::vector<uint8_t>& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
        const asio::const_buffer piece(bytes.data() + sent, bytes.size() - sent);
        auto [ec, n] = co_await connection.write_some(std::span<const asio::const_buffer>(&piece, 1));
        if (ec) co_return tcp::io_error(ec);
        sent += n;
    }
    co_return Status();
}

// Reads exactly `n` bytes.
asio::awaitable<Result<std::vector<uint8_t>>> read_exact(tcp::ByteStream& connection, size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t got = 0; got < n;) {
        auto [ec, count] = co_await connection.read_some(asio::buffer(bytes.data() + got, n - got));
        // Only a read that brought nothing is a failure. Bytes that arrive together with an error
        // code are kept, and the loop ends normally if they complete the count.
        if (count == 0) co_return tcp::io_error(ec ? ec : asio::error::eof);
        got += count;
    }
    co_return bytes;
}

// The login message gives each length in a single byte, so 255 is the most it can express. The
// narrowing casts in `socks5_connect` rely on this check.
Status check_auth(const ProxyAuth& auth) {
    if (auth.user_name.empty() || auth.user_name.size() > 255) {
        return socks_error("Invalid auth values: username length should between 1 to 255");
    }
    if (auth.password.empty() || auth.password.size() > 255) {
        return socks_error("Invalid auth values: password length should between 1 to 255");
    }
    return {};
}

}  // namespace

std::string socks5_reply_text(uint8_t code) {
    switch (code) {
        case 1:
            return "General SOCKS server failure";
        case 2:
            return "Connection not allowed by ruleset";
        case 3:
            return "Network unreachable";
        case 4:
            return "Host unreachable";
        case 5:
            return "Connection refused";
        case 6:
            return "TTL expired";
        case 7:
            return "Command not supported";
        case 8:
            return "Address type not supported";
        default:
            return "Unknown error";
    }
}

asio::awaitable<Status> socks5_connect(tcp::ByteStream& connection, std::string destination,
                                       std::optional<ProxyAuth> auth) {
    // Everything that can fail without the proxy fails before a byte is sent.
    if (auth) {
        if (Status valid = check_auth(*auth); !valid) co_return valid;
    }
    auto target = target_host_port(destination);
    if (!target) co_return target.error();
    std::vector<uint8_t> request = {kVersion, kConnect, 0};
    if (target->is_address) {
        const auto address = asio::ip::make_address(target->host);
        if (address.is_v4()) {
            request.push_back(kIpv4);
            for (uint8_t b : address.to_v4().to_bytes()) request.push_back(b);
        } else {
            request.push_back(kIpv6);
            for (uint8_t b : address.to_v6().to_bytes()) request.push_back(b);
        }
    } else {
        request.push_back(kDomain);
        request.push_back(static_cast<uint8_t>(target->host.size()));
        request.insert(request.end(), target->host.begin(), target->host.end());
    }
    // The port goes high byte first: 443 becomes 1 and 187.
    request.push_back(static_cast<uint8_t>(target->port >> 8));
    request.push_back(static_cast<uint8_t>(target->port & 0xff));

    // Version, number of methods, then the methods. With credentials both methods are offered, so
    // a proxy that needs no login can choose `kNoAuth` and the password is not sent.
    const std::vector<uint8_t> greeting =
        auth ? std::vector<uint8_t>{kVersion, 2, kNoAuth, kUserPassword} : std::vector<uint8_t>{kVersion, 1, kNoAuth};
    if (Status sent = co_await write_all(connection, greeting); !sent) co_return sent;
    auto choice = co_await read_exact(connection, 2);
    if (!choice) co_return choice.error();
    if ((*choice)[0] != kVersion) co_return socks_error("Invalid response version");
    const uint8_t method = (*choice)[1];
    if (method == kNoAcceptable) co_return socks_error("No acceptable auth methods");
    if (method == kUserPassword) {
        // A proxy can name this method even though it was not offered; stopping here also keeps
        // the empty `auth` from being dereferenced below.
        if (!auth) co_return socks_error("Authorization required");
        // The leading 1 is the version of the login exchange, which is numbered separately from
        // `kVersion`; the verdict is checked against the same 1.
        std::vector<uint8_t> login = {1, static_cast<uint8_t>(auth->user_name.size())};
        login.insert(login.end(), auth->user_name.begin(), auth->user_name.end());
        login.push_back(static_cast<uint8_t>(auth->password.size()));
        login.insert(login.end(), auth->password.begin(), auth->password.end());
        if (Status sent = co_await write_all(connection, login); !sent) co_return sent;
        auto verdict = co_await read_exact(connection, 2);
        if (!verdict) co_return verdict.error();
        if ((*verdict)[0] != 1) co_return socks_error("Invalid response version");
        if ((*verdict)[1] != 0) {
            co_return socks_error("Password auth failure, code: " + std::to_string((*verdict)[1]));
        }
    } else if (method != kNoAuth) {
        co_return socks_error("Unknown auth method");
    }

    if (Status sent = co_await write_all(connection, request); !sent) co_return sent;
    // Only the first four bytes have a fixed place; the fourth tells how long the address after
    // them is.
    auto reply = co_await read_exact(connection, 4);
    if (!reply) co_return reply.error();
    if ((*reply)[0] != kVersion) co_return socks_error("Invalid response version");
    if ((*reply)[1] != 0) co_return socks_error(socks5_reply_text((*reply)[1]));
    if ((*reply)[2] != 0) co_return socks_error("Invalid reserved byte");
    size_t bound = 0;
    switch ((*reply)[3]) {
        case kIpv4:
            bound = 4;
            break;
        case kIpv6:
            bound = 16;
            break;
        case kDomain: {
            auto length = co_await read_exact(connection, 1);
            if (!length) co_return length.error();
            // A domain name carries its own length in one byte, from 0 to 255.
            bound = (*length)[0];
            break;
        }
        default:
            co_return socks_error("Unknown address type");
    }
    // The bound address and its two port bytes are not used, but they must be taken off the
    // stream, or they would appear as the first bytes of the tunnel. An IPv4 reply has 4 + 2 = 6
    // bytes left here.
    auto rest = co_await read_exact(connection, bound + 2);
    if (!rest) co_return rest.error();
    co_return Status();
}

}  // namespace vorn_common::proxy
