#pragma once

#include <string>
#include <string_view>

#include "tests/support/account_server/exchange.h"
#include "tests/support/account_server/fixture.h"
#include "tests/support/account_server/store.h"

namespace quillmar::testing::account_server {

// The fixture of the server's own tests: four users (ann signed in from the start with
// "ann-fixture-token", bob with an e-mail code, cat with an authenticator code, dan disabled), a
// personal book of two peers and two tags, a read-only and a read/write shared book, a legacy
// document, two device groups, three accessible users and one accessible peer.
inline constexpr std::string_view kSampleFixture = R"({
  "users": [
    {"name": "ann", "password": "ann-pass", "email": "ann@example.com", "is_admin": true, "token": "ann-fixture-token"},
    {"name": "bob", "password": "bob-pass", "email": "bob@example.com", "tfa": "email", "code": "246810"},
    {"name": "cat", "password": "cat-pass", "tfa": "totp", "code": "135790"},
    {"name": "dan", "password": "dan-pass", "status": 0}
  ],
  "personal": {
    "guid": "g-personal",
    "peers": [{"id": "100", "alias": "box", "tags": ["work"], "hash": "h-100"}, {"id": "101", "username": "u1"}],
    "tags": [{"name": "work", "color": 4278222079}, {"name": "home", "color": 4294901760}]
  },
  "shared": [
    {"guid": "g-ro", "name": "Team RO", "owner": "ann", "note": "n", "rule": 1, "peers": [{"id": "200"}]},
    {"guid": "g-rw", "name": "Team RW", "owner": "bob", "rule": 2, "peers": [{"id": "300", "tags": ["ops"]}],
     "tags": ["ops"]}
  ],
  "legacy_document": {"tags": ["old"], "peers": [], "tag_colors": "{}"},
  "device_groups": [{"name": "Lab"}, {"name": "Office"}],
  "accessible_users": [{"name": "carol", "status": 1}, {"name": "dave", "status": 0}, {"name": "erin"}],
  "accessible_peers": [{"id": "900", "info": {"username": "u", "os": "Linux", "device_name": "pc"},
                        "user": "x", "user_name": "carol", "device_group_name": "Lab", "note": ""}],
  "login_options": ["oidc/github", "common-oidc/[{\"name\":\"google\"}]"]
})";

inline constexpr std::string_view kAnnToken = "ann-fixture-token";

// The sample fixture, or `text` when given; a fixture that does not parse fails the test.
Fixture sample_fixture(std::string_view text = kSampleFixture);

// A request as the transport hands it over: `target` may carry a query; a token adds
// "Authorization: Bearer <token>".
Request make_request(std::string method, std::string_view target, std::string body = "", std::string_view token = "");

// The books and the legacy document of a store as one JSON value, to compare before and after.
Json books_of(const StoreState& state);

}  // namespace quillmar::testing::account_server
