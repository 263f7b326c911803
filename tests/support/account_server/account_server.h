#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "libs/vorn_common/src/result.h"
#include "tests/support/account_server/exchange.h"
#include "tests/support/account_server/fixture.h"
#include "tests/support/account_server/store.h"

namespace quillmar::testing::account_server {

struct ServerOptions {
    uint16_t port = 0;  // 0 takes a free port
    // Receives one line per request (request_log.h's form); none drops them. Called on the
    // connections' threads, one call at a time.
    std::function<void(const std::string&)> log;
};

// The loopback account server: HTTP/1.1 on 127.0.0.1 (keep-alive; bodies by Content-Length or
// chunked, at most 16 MiB, a larger one answered 413 and its connection closed), over a store that
// the fixture fills and accepted actions change. Every connection has a thread of its own; requests
// reach the store one at a time. Besides the account API it answers the test control:
// GET "/__test/requests" (the record of every other request, in order), POST "/__test/reset",
// POST "/__test/fixture" (a new fixture, then a reset) and POST "/__test/oidc/complete".
class AccountServer {
  public:
    static inline constexpr size_t kBodyLimit = 16 * 1024 * 1024;

    static vorn_common::Result<std::unique_ptr<AccountServer>> start(Fixture fixture, ServerOptions options = {});
    ~AccountServer();
    AccountServer(const AccountServer&) = delete;
    AccountServer& operator=(const AccountServer&) = delete;

    uint16_t port() const;
    std::string base_url() const;  // "http://127.0.0.1:<port>"

    // The same as the test control's requests, reset and fixture, without a request.
    Json requests() const;
    void reset();
    void replace_fixture(Fixture fixture);
    // Runs `look` on the store under the server's lock.
    void inspect(const std::function<void(const StoreState&)>& look) const;

  private:
    struct State;
    explicit AccountServer(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace quillmar::testing::account_server
