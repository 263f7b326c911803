/*
 * Sets up TLS for a client: one function builds a context that says which authorities count, the
 * other runs a handshake with it over a connected socket. The host name is fixed on the connection
 * before the handshake, because the first message carries it and the certificate check uses it.
 */
#include "libs/vorn_common/src/tcp/tls_client.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>

namespace vorn_common::tcp {
Result<std::shared_ptr<asio::ssl::context>> tls_client_context(const TlsTrust& trust) {
    auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    asio::error_code ec;
    // A new context's store starts empty, so in the second branch the given certificates are the
    // only authorities.
    if (trust.ca_pem.empty()) {
        context->set_default_verify_paths(ec);
    } else {
        context->add_certificate_authority(asio::buffer(trust.ca_pem), ec);
    }
    if (ec) {
        return make_error(ErrorKind::Other, ec.message());
    }
    // Without this mode an OpenSSL client completes the handshake even when the chain or name
    // check fails.
    context->set_verify_mode(asio::ssl::verify_peer, ec);
    if (ec) {
        return make_error(ErrorKind::Other, ec.message());
    }
    return context;
}

asio::awaitable<Result<std::unique_ptr<TlsStream>>> tls_handshake(asio::ip::tcp::socket socket, std::string host,
                                                                  std::shared_ptr<asio::ssl::context> context) {
    auto stream = std::make_unique<TlsStream>(std::move(socket), *context);
    SSL* ssl = stream->native_handle();
    asio::error_code ec;
    // Only success or failure matters here: a host that parses as an address is matched against
    // the certificate's IP entries, not its DNS names.
    asio::ip::make_address(host, ec);
    const bool is_address = !ec;
    // The library checks the name itself, so a mismatch is reported as such.
    X509_VERIFY_PARAM* checks = SSL_get0_param(ssl);
    // The server name extension carries DNS names only, so an address sets just the certificate
    // check.
    const bool named = is_address ? X509_VERIFY_PARAM_set1_ip_asc(checks, host.c_str()) == 1
                                  : X509_VERIFY_PARAM_set1_host(checks, host.c_str(), host.size()) == 1 &&
                                        SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
    if (!named) {
        co_return make_error(ErrorKind::Other, "cannot use \"" + host + "\" as the TLS server name");
    }
    auto [handshake] = co_await stream->async_handshake(asio::ssl::stream_base::client,
                                                        asio::experimental::as_tuple(asio::use_awaitable));
    if (handshake) {
        // The verify result names the exact cause, such as an expired certificate or a wrong host.
        // It is still X509_V_OK when the handshake failed for another reason, and then the
        // handshake's own message is used.
        const long verify = SSL_get_verify_result(ssl);
        if (verify != X509_V_OK) {
            co_return make_error(ErrorKind::Other,
                                 std::string("certificate verify failed: ") + X509_verify_cert_error_string(verify));
        }
        co_return make_error(ErrorKind::Other, handshake.message());
    }
    co_return std::move(stream);
}

}  // namespace vorn_common::tcp
