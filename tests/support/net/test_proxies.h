#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmar::testing {

// An HTTP proxy on loopback (plain, or over TLS for an HTTPS proxy), run on a thread of its own, as
// real HTTP proxies serve: a CONNECT it answers 200 and relays both ways to the destination; an
// absolute-form request ("GET http://host:port/path HTTP/1.1", for plain-http origins) it sends on
// to the origin in origin form, without the headers meant for the proxy, and passes the origin's
// answer back (502 when the origin cannot be reached, 400 for any other request form). Its script
// makes it misbehave. It records every request head it received (CONNECTs and absolute forms
// alike, as the client sent them), and for TLS the server names asked for. Destinations are
// loopback only.
class HttpConnectProxy {
  public:
    // What the proxy does right after the accept, before TLS and before reading the request.
    enum class Opening {
        Serve,
        Close,  // ends its output at once (for TLS: in the middle of the handshake)
        Stall,  // reads and never answers
    };
    struct Script {
        Opening opening = Opening::Serve;
        // Replaces the answer; with one, the proxy never connects anywhere.
        std::optional<std::string> reply = {};
        // Bytes sent in the same write as a 200 answer, before anything relayed.
        std::string after_reply = {};
        // Reads the request and never answers.
        bool stall = false;
        // Closes right after writing `reply`.
        bool close_after_reply = true;
    };
    struct Tls {
        std::string cert_pem;
        std::string key_pem;
    };

    HttpConnectProxy();
    explicit HttpConnectProxy(Script script, const Tls* tls = nullptr, bool on_ipv6 = false);
    ~HttpConnectProxy();
    HttpConnectProxy(const HttpConnectProxy&) = delete;
    HttpConnectProxy& operator=(const HttpConnectProxy&) = delete;

    uint16_t port() const;
    // "http://127.0.0.1:<port>", "https://..." with TLS, "[::1]" when listening on IPv6.
    std::string url() const;
    // The heads of the requests received, in order.
    std::vector<std::string> requests() const;
    std::vector<std::string> server_names() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// A SOCKS5 proxy on 127.0.0.1 (RFC 1928 and 1929), run on a thread of its own. By default it
// accepts no authentication, or user name and password when `user` is set, connects to the
// requested destination and relays; its script makes it misbehave. It records the bytes of each
// step: the greeting, the login, the request.
class Socks5Proxy {
  public:
    struct Script {
        std::string user = {};  // when set, method 2 is chosen and these credentials are checked
        std::string password = {};
        std::optional<uint8_t> method = {};       // the method answered, whatever was offered
        std::optional<uint8_t> auth_status = {};  // the login answer's status
        uint8_t version = 5;                      // of the method answer and the reply
        uint8_t reply_code = 0;
        uint8_t reserved = 0;
        uint8_t address_type = 1;
        bool close_after_greeting = false;
        bool stall_after_greeting = false;  // reads the greeting and never answers
    };

    Socks5Proxy();
    explicit Socks5Proxy(Script script);
    ~Socks5Proxy();
    Socks5Proxy(const Socks5Proxy&) = delete;
    Socks5Proxy& operator=(const Socks5Proxy&) = delete;

    uint16_t port() const;
    std::string url() const;  // "socks5://127.0.0.1:<port>"
    // Each step's bytes, in order, over all connections.
    std::vector<std::string> received() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quillmar::testing
