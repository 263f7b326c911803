/*
 * Turns the JSON form of a fixture into the Fixture a test account server starts from, and stops
 * at the first error, saying where it arose. parse_fixture checks the outer shape, then hands
 * users, books and faults to their own parsers, which fill records that already hold the defaults.
 * Peers and tags go through full_form_peer and tag_form, as they do when a request adds them, so
 * both sources give the same stored shape.
 */
#include "tests/support/account_server/fixture.h"

#include <algorithm>
#include <cctype>

#include "tests/support/account_server/peer_form.h"

namespace quillmar::testing::account_server {
namespace {

using vorn_common::ErrorKind;
using vorn_common::Result;

vorn_common::Error wrong(std::string_view where, std::string_view what) {
    return vorn_common::make_error(ErrorKind::InvalidData, std::string(where) + ": " + std::string(what));
}

// Reads one optional member into `out` when present; false when present with the wrong type.
template <class T>
bool read(const Json& object, const char* key, T& out) {
    auto found = object.find(key);
    // A null counts as absent, so the default in out stays.
    if (found == object.end() || found->is_null()) return true;
    if constexpr (std::is_same_v<T, std::string>) {
        if (!found->is_string()) return false;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!found->is_boolean()) return false;
    } else {
        if (!found->is_number_integer()) return false;
    }
    out = found->get<T>();
    return true;
}

Result<User> parse_user(const Json& item, const std::string& where) {
    if (!item.is_object()) return wrong(where, "not an object");
    User user;
    // Read as texts first, because User holds an enum and an optional; an empty token leaves the
    // user without one.
    std::string tfa = "none";
    std::string token;
    if (!read(item, "name", user.name) || !read(item, "password", user.password) || !read(item, "email", user.email) ||
        !read(item, "note", user.note) || !read(item, "status", user.status) ||
        !read(item, "is_admin", user.is_admin) || !read(item, "tfa", tfa) || !read(item, "code", user.code) ||
        !read(item, "token", token))
        return wrong(where, "a member has the wrong type");
    if (user.name.empty()) return wrong(where, "\"name\" is missing");
    if (tfa == "email") {
        user.tfa = User::Tfa::Email;
    } else if (tfa == "totp") {
        user.tfa = User::Tfa::Totp;
    } else if (tfa != "none") {
        return wrong(where, "\"tfa\" is none of \"none\", \"email\", \"totp\"");
    }
    if (!token.empty()) user.token = token;
    return user;
}

// The caller's book supplies the defaults: the personal book comes in with a guid and a name,
// while a shared one comes in without and must bring its guid. An explicit empty guid is refused
// for both.
Result<Book> parse_book(const Json& item, const std::string& where, Book book) {
    if (!item.is_object()) return wrong(where, "not an object");
    if (!read(item, "guid", book.guid) || !read(item, "name", book.name) || !read(item, "owner", book.owner) ||
        !read(item, "note", book.note) || !read(item, "rule", book.rule))
        return wrong(where, "a member has the wrong type");
    if (book.guid.empty()) return wrong(where, "\"guid\" is missing");
    // Unlike the members above, a null is not taken as absent here: value gives the default only
    // when the key is missing, so a null fails the list check.
    const Json peers = item.value("peers", Json::array());
    const Json tags = item.value("tags", Json::array());
    if (!peers.is_array() || !tags.is_array()) return wrong(where, "\"peers\" and \"tags\" must be lists");
    for (const auto& peer : peers) {
        auto form = full_form_peer(peer);
        if (!form) return wrong(where, form.error().text);
        book.peers.push_back(std::move(*form));
    }
    for (const auto& tag : tags) {
        auto form = tag_form(tag);
        if (!form) return wrong(where, form.error().text);
        book.tags.push_back(std::move(*form));
    }
    return book;
}

Result<Fault> parse_fault(const Json& item, const std::string& where) {
    if (!item.is_object()) return wrong(where, "not an object");
    Fault fault;
    std::string method;
    // 0 and -1 stand for an absent member, so a status of 0 or a negative times leaves the
    // optional empty. A times of 0 is kept as a bound of 0.
    int status = 0;
    int times = -1;
    if (!read(item, "method", method) || !read(item, "path", fault.path) || !read(item, "status", status) ||
        !read(item, "delay_ms", fault.delay_ms) || !read(item, "drop", fault.drop) || !read(item, "times", times))
        return wrong(where, "a member has the wrong type");
    if (fault.path.empty()) return wrong(where, "\"path\" is missing");
    // matches compares methods exactly and requests carry them in upper case, so "post" has to
    // become "POST".
    std::transform(method.begin(), method.end(), method.begin(), [](unsigned char c) { return std::toupper(c); });
    if (!method.empty()) fault.method = method;
    if (status != 0) fault.status = status;
    if (times >= 0) fault.times = times;
    // A text is stored as it stands, while another value becomes its compact JSON text: {"a": 1}
    // turns into {"a":1}.
    if (auto body = item.find("body"); body != item.end() && !body->is_null())
        fault.body = body->is_string() ? body->get<std::string>() : body->dump();
    return fault;
}

// Only the outer list is checked, not its items. An absent or null member leaves out unchanged,
// which for the fixture means an empty list.
bool read_list(const Json& value, const char* key, Json& out) {
    auto found = value.find(key);
    if (found == value.end() || found->is_null()) return true;
    if (!found->is_array()) return false;
    out = *found;
    return true;
}

}  // namespace

bool Fault::matches(std::string_view request_method, std::string_view request_path) const {
    if (method && *method != request_method) return false;
    // The empty test guards back(), which needs at least one character. A path of "/x*" takes "/x"
    // and "/x/y", and "*" alone takes every path.
    if (!path.empty() && path.back() == '*')
        return request_path.starts_with(std::string_view(path).substr(0, path.size() - 1));
    return request_path == path;
}

Result<Fixture> parse_fixture(const Json& value) {
    if (!value.is_object()) return wrong("fixture", "not an object");
    // The loops below would walk an object's values or a lone scalar as items, so such types are
    // refused here. A null passes and gives no iterations.
    for (const char* key : {"users", "shared", "faults"})
        if (auto list = value.find(key); list != value.end() && !list->is_null() && !list->is_array())
            return wrong(key, "not a list");
    Fixture fixture;
    for (const auto& item : value.value("users", Json::array())) {
        // The index is the number of users read so far, so a bad third entry is reported as
        // users[2].
        auto user = parse_user(item, "users[" + std::to_string(fixture.users.size()) + "]");
        if (!user) return user.error();
        fixture.users.push_back(std::move(*user));
    }
    std::string mode = "per-item";
    if (!read(value, "mode", mode)) return wrong("mode", "not a text");
    if (mode == "legacy") {
        fixture.mode = Fixture::Mode::Legacy;
    } else if (mode != "per-item") {
        return wrong("mode", "neither \"per-item\" nor \"legacy\"");
    }
    if (auto personal = value.find("personal"); personal != value.end()) {
        auto book = parse_book(*personal, "personal", fixture.personal);
        if (!book) return book.error();
        fixture.personal = std::move(*book);
    }
    for (const auto& item : value.value("shared", Json::array())) {
        auto book = parse_book(item, "shared[" + std::to_string(fixture.shared.size()) + "]", Book{});
        if (!book) return book.error();
        fixture.shared.push_back(std::move(*book));
    }
    if (auto document = value.find("legacy_document"); document != value.end() && !document->is_null()) {
        if (!document->is_object() && !document->is_string())
            return wrong("legacy_document", "neither an object nor a text");
        // Both forms end as text. A given text is not parsed here, so it is served later exactly
        // as written.
        fixture.legacy_document = document->is_string() ? document->get<std::string>() : document->dump();
    }
    if (!read_list(value, "device_groups", fixture.device_groups) ||
        !read_list(value, "accessible_users", fixture.accessible_users) ||
        !read_list(value, "accessible_peers", fixture.accessible_peers) ||
        !read_list(value, "login_options", fixture.login_options))
        return wrong("fixture", "a list member is not a list");
    if (!read(value, "gzip", fixture.gzip)) return wrong("gzip", "not a boolean");
    for (const auto& item : value.value("faults", Json::array())) {
        auto fault = parse_fault(item, "faults[" + std::to_string(fixture.faults.size()) + "]");
        if (!fault) return fault.error();
        fixture.faults.push_back(std::move(*fault));
    }
    return fixture;
}

Result<Fixture> parse_fixture_text(std::string_view text) {
    // Exceptions are off, so malformed text comes back as a discarded value.
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) return wrong("fixture", "not JSON");
    return parse_fixture(value);
}

// The password, the two-step settings and the token stay out of the payload.
Json user_payload(const User& user) {
    Json out;
    out["name"] = user.name;
    out["email"] = user.email;
    out["note"] = user.note;
    out["status"] = user.status;
    out["is_admin"] = user.is_admin;
    return out;
}

}  // namespace quillmar::testing::account_server
