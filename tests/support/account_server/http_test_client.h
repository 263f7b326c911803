#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmar::testing::account_server {

// A small HTTP/1.1 client over one TCP connection to 127.0.0.1, built on Boost.Beast, for the
// server's own tests: requests go one after another on the same connection until it closes.
class HttpTestClient {
  public:
    struct Response {
        int status = 0;
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;
        bool keep_alive = false;
    };
    struct Send {
        std::string method = "GET";
        std::string target = "/";
        std::string body = {};
        std::vector<std::pair<std::string, std::string>> headers = {};
        bool chunked = false;  // the body in chunks of at most `chunk` bytes instead of a Content-Length
        size_t chunk = 7;
    };

    explicit HttpTestClient(uint16_t port);
    ~HttpTestClient();

    // None when the connection failed or closed before a whole answer came.
    std::optional<Response> send(const Send& request);
    // Writes a head with this Content-Length and no body, then reads the answer.
    std::optional<Response> send_head_only(const std::string& target, size_t content_length);
    // True when the server ended the connection: a read sees its end within a second.
    bool closed_by_server();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quillmar::testing::account_server
