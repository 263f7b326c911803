#pragma once

#include <map>
#include <optional>
#include <string>

#include "tests/support/account_server/exchange.h"
#include "tests/support/account_server/fixture.h"

namespace quillmar::testing::account_server {

// A provider login between its start ("/api/oidc/auth") and the query that collects its token.
struct OidcLogin {
    std::string id;
    std::string uuid;
    std::optional<std::string> user = {};  // set by the test control once the provider "signed in"
};

// The account server's whole state: what the fixture gave, changed by the accepted actions, and the
// sessions that logins opened. Not locked: the server serialises every request through it.
struct StoreState {
    Fixture initial;  // kept for a reset
    Fixture data;
    std::map<std::string, std::string> tokens;   // bearer token → user name
    std::map<std::string, std::string> secrets;  // secret of a pending two-step login → user name
    std::map<std::string, OidcLogin> oidc;       // provider-login code → its login
    std::string base_url;                        // "http://127.0.0.1:<port>", for the provider's page

    explicit StoreState(Fixture fixture);
    // Back to the fixture: books, users and their tokens as given, no other session.
    void reset();
    void replace(Fixture fixture);

    const User* user_named(std::string_view name) const;
    std::string issue_token(const std::string& user);
};

// Answers one request to the account API (everything but the test control). Never throws.
Reply answer(StoreState& state, const Request& request);

// The test control's end of a provider login: {"code", "user"?} signs the login of that code in as
// that user, the first one of the fixture when none is named.
Reply complete_oidc(StoreState& state, const Request& request);

// A random text of 32 hex digits, for tokens, secrets and codes.
std::string random_hex();

}  // namespace quillmar::testing::account_server
