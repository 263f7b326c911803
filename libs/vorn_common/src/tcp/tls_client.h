#pragma once

#include <memory>
#include <string>

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ssl.hpp>

#include "libs/vorn_common/src/result.h"
#include "libs/vorn_common/src/tcp/byte_stream.h"

namespace vorn_common::tcp {

// The certificates a TLS client trusts: the system's store, or the PEM certificates given
// (used alone, so a test trusts exactly its own authority).
// (Not an aggregate: GCC 12 copies aggregate arguments of coroutines into the frame byte by byte.)
struct TlsTrust {
    TlsTrust() = default;
    explicit TlsTrust(std::string pem) : ca_pem(std::move(pem)) {}
    static TlsTrust system() { return TlsTrust(); }

    std::string ca_pem;
};

// A TLS client context with the default settings: peer verification on, no client certificate.
Result<std::shared_ptr<asio::ssl::context>> tls_client_context(const TlsTrust& trust);

// Runs the client handshake over `socket`: `host` is sent as the server name (unless it is an IP
// address) and checked against the certificate, whose chain is verified. The error's text is the
// TLS library's.
asio::awaitable<Result<std::unique_ptr<TlsStream>>> tls_handshake(asio::ip::tcp::socket socket, std::string host,
                                                                  std::shared_ptr<asio::ssl::context> context);

}  // namespace vorn_common::tcp
