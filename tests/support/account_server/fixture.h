#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vorn_common/src/result.h"
#include "tests/support/account_server/exchange.h"

namespace quillmar::testing::account_server {

// What the account server starts from. Every member of its JSON form is optional:
// {"users": [...], "mode": "per-item" | "legacy", "personal": {...}, "shared": [...],
//  "legacy_document": {...}, "device_groups": [...], "accessible_users": [...],
//  "accessible_peers": [...], "login_options": [...], "gzip": bool, "faults": [...]}.
struct User {
    enum class Tfa { None, Email, Totp };
    std::string name;
    std::string password;
    std::string email;
    std::string note = {};
    int status = 1;  // 1 normal, 0 disabled (cannot log in), -1 unverified
    bool is_admin = false;
    Tfa tfa = Tfa::None;
    std::string code;                  // the e-mail or authenticator code of a two-step login
    std::optional<std::string> token;  // a token valid from the start
};

struct Book {
    std::string guid;
    std::string name;
    std::string owner = {};
    std::string note = {};
    int rule = 1;                // shared books: 1 read-only, 2 read/write, 3 full control
    Json peers = Json::array();  // full-form peers, in order
    Json tags = Json::array();   // [{"name", "color"}], in order
};

// A planned misbehaviour. It matches a request by method (any when absent) and path (exact, or a
// prefix when it ends in '*'); it waits `delay_ms`, then drops the connection, or answers `status`
// with `body` (the store untouched), or, with neither, lets the request through. `times` bounds how
// often it applies (always when absent).
struct Fault {
    std::optional<std::string> method;
    std::string path;
    std::optional<int> status;
    std::string body;
    int delay_ms = 0;
    bool drop = false;
    std::optional<int> times;

    bool matches(std::string_view method, std::string_view path) const;
};

struct Fixture {
    enum class Mode { PerItem, Legacy };
    std::vector<User> users;
    Mode mode = Mode::PerItem;
    Book personal{.guid = "personal", .name = "My address book", .rule = 3};
    std::vector<Book> shared;
    std::optional<std::string> legacy_document;  // the document's JSON text; none answers "null"
    Json device_groups = Json::array();
    Json accessible_users = Json::array();
    Json accessible_peers = Json::array();
    Json login_options = Json::array();
    bool gzip = false;
    std::vector<Fault> faults;
};

// Reads a fixture; a member of the wrong type is an error that names it.
vorn_common::Result<Fixture> parse_fixture(const Json& value);
vorn_common::Result<Fixture> parse_fixture_text(std::string_view text);

// The user's record as the server sends it: {"name", "email", "note", "status", "is_admin"}.
Json user_payload(const User& user);

}  // namespace quillmar::testing::account_server
