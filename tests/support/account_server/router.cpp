/*
 * Dispatches account API requests. For each one, answer scans kRoutes from the top, takes the
 * first entry whose path and method both fit, applies that entry's dialect and sign-in checks, and
 * passes a Call to its handler. The StoreState methods maintain the token map which the sign-in
 * check reads, so a token from a fixture or from issue_token is accepted on a later request until
 * the map changes. read_body and page_of turn a body into checked JSON and a list into one page of
 * an answer. A Call holds references and a User pointer into the store, so it must not outlive the
 * request or a reset.
 */
#include <charconv>
#include <random>

#include "tests/support/account_server/routes.h"
#include "tests/support/account_server/store.h"

namespace quillmar::testing::account_server {
namespace {

using vorn_common::ErrorKind;
using vorn_common::make_error;

struct Route {
    std::string_view method;
    std::string_view path;  // ends in '/' when a guid follows
    bool auth;
    bool per_item;  // answered only while the server speaks the per-item dialect
    Reply (*handler)(Call&);
};

// clang-format off
constexpr Route kRoutes[] = {
    {"POST",   "/api/login",                   false, false, login},
    {"GET",    "/api/login-options",           false, false, login_options},
    {"POST",   "/api/currentUser",             true,  false, current_user},
    {"POST",   "/api/logout",                  true,  false, logout},
    {"POST",   "/api/oidc/auth",               false, false, oidc_auth},
    {"GET",    "/api/oidc/auth-query",         false, false, oidc_auth_query},
    {"POST",   "/api/ab/personal",             true,  true,  personal_book},
    {"POST",   "/api/ab/shared/profiles",      true,  true,  shared_profiles},
    {"GET",    "/api/ab",                      true,  false, legacy_pull},
    {"POST",   "/api/ab",                      true,  false, legacy_push},
    {"POST",   "/api/ab/peers",                true,  true,  book_peers},
    {"POST",   "/api/ab/tags/",                true,  true,  book_tags},
    {"POST",   "/api/ab/peer/add/",            true,  true,  add_peer},
    {"DELETE", "/api/ab/peer/",                true,  true,  delete_peers},
    {"PUT",    "/api/ab/peer/update/",         true,  true,  update_book_peer},
    {"POST",   "/api/ab/tag/add/",             true,  true,  add_tag},
    {"PUT",    "/api/ab/tag/rename/",          true,  true,  rename_tag},
    {"PUT",    "/api/ab/tag/update/",          true,  true,  update_tag},
    {"DELETE", "/api/ab/tag/",                 true,  true,  delete_tags},
    {"GET",    "/api/device-group/accessible", true,  false, device_groups},
    {"GET",    "/api/users",                   true,  false, accessible_users},
    {"GET",    "/api/peers",                   true,  false, accessible_peers},
};
// clang-format on

// The guid after a route's prefix: one non-empty path segment.
std::optional<std::string> guid_after(std::string_view prefix, std::string_view path) {
    if (!path.starts_with(prefix)) return std::nullopt;
    std::string_view rest = path.substr(prefix.size());
    // Refusing a further slash keeps overlapping prefixes apart: for "/api/ab/peer/add/g1" the
    // prefix "/api/ab/peer/" leaves "add/g1", which is no guid, while "/api/ab/peer/add/" leaves
    // "g1".
    if (rest.empty() || rest.find('/') != std::string_view::npos) return std::nullopt;
    return std::string(rest);
}

// Null covers a missing header, another scheme, an unknown token and a session whose user is not
// in the data. `token` is written once the scheme matches, before the lookup, so it may be filled
// even when the result is null. The pointer refers to an element of state.data.users and must not
// be kept across reset or replace.
const User* signed_in(const StoreState& state, const Request& request, std::string& token) {
    const std::string scheme = "Bearer ";
    auto header = request.header("Authorization");
    if (!header || !header->starts_with(scheme)) return nullptr;
    token = header->substr(scheme.size());
    auto session = state.tokens.find(token);
    return session == state.tokens.end() ? nullptr : state.user_named(session->second);
}

// None means a bad number, not an absent one, which gives the fallback. The whole text has to be
// consumed, so "12x", "+5", " 5" and "" are refused, as are 0, negative numbers and values too
// large for an int.
std::optional<int> positive_number(const std::optional<std::string>& text, int fallback) {
    if (!text) return fallback;
    int value = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size() || value < 1) return std::nullopt;
    return value;
}

}  // namespace

// `initial` is declared before `data`, so it is already filled when `data` is copied from it. The
// reset then derives the tokens from the users.
StoreState::StoreState(Fixture fixture) : initial(std::move(fixture)), data(initial) { reset(); }

void StoreState::reset() {
    // The data must be restored before the loop below, which rebuilds the tokens from its users.
    // base_url is not part of the fixture and keeps its value.
    data = initial;
    tokens.clear();
    secrets.clear();
    oidc.clear();
    for (const auto& user : data.users)
        if (user.token) tokens[*user.token] = user.name;
}

void StoreState::replace(Fixture fixture) {
    // Overwriting `initial` as well makes later resets return to the new fixture instead of the
    // old one.
    initial = std::move(fixture);
    reset();
}

const User* StoreState::user_named(std::string_view name) const {
    for (const auto& user : data.users)
        if (user.name == name) return &user;
    return nullptr;
}

std::string StoreState::issue_token(const std::string& user) {
    std::string token = random_hex();
    tokens[token] = user;
    return token;
}

std::string random_hex() {
    static thread_local std::random_device device;
    // Both bounds are inclusive, so the digit indexes exactly the 16 characters of the table.
    std::uniform_int_distribution<int> digit(0, 15);
    std::string out(32, '0');
    for (char& c : out) c = "0123456789abcdef"[digit(device)];
    return out;
}

vorn_common::Result<Json> read_body(const Request& request, BodyShape shape) {
    // Empty text is not valid JSON, so this case has to be taken before parsing. It means zero
    // bytes: a body of spaces is still refused.
    if (shape == BodyShape::ObjectOrEmpty && request.body.empty()) return Json::object();
    // The last argument turns parse exceptions off; malformed text yields a discarded value
    // instead, tested next.
    Json value = Json::parse(request.body, nullptr, false);
    if (value.is_discarded()) return make_error(ErrorKind::InvalidInput, "the body is not JSON");
    const bool fits = shape == BodyShape::Array ? value.is_array() : value.is_object();
    if (!fits)
        return make_error(ErrorKind::InvalidInput,
                          shape == BodyShape::Array ? "the body must be a list" : "the body must be an object");
    return value;
}

Reply page_of(const Request& request, const Json& items) {
    const auto current = positive_number(request.query_value("current"), 1);
    const auto size = positive_number(request.query_value("pageSize"), 100);
    if (!current || !size) return Reply::error(400, "\"current\" and \"pageSize\" must be positive numbers");
    Json page;
    page["total"] = items.size();
    page["data"] = Json::array();
    // With current 3 and pageSize 10, `first` is 20 and the page holds items 20 to 29, or 20 to 24
    // when there are 25. A page past the end has empty data but the full total. Both factors are
    // widened before multiplying, so large values do not overflow an int.
    const size_t first = static_cast<size_t>(*current - 1) * static_cast<size_t>(*size);
    for (size_t i = first; i < items.size() && i < first + static_cast<size_t>(*size); ++i)
        page["data"].push_back(items[i]);
    return Reply::json(page);
}

Reply answer(StoreState& state, const Request& request) {
    bool path_known = false;
    for (const auto& route : kRoutes) {
        std::string guid;
        if (route.path.ends_with('/')) {
            auto found = guid_after(route.path, request.path);
            if (!found) continue;
            guid = std::move(*found);
        } else if (request.path != route.path) {
            continue;
        }
        path_known = true;
        // One path may be listed under several methods, so the scan goes on: POST /api/ab passes
        // over the GET entry first. PUT /api/ab finds no entry, and path_known then makes the 404
        // name the method.
        if (request.method != route.method) continue;
        // Tested before sign-in, so in legacy mode a per-item path answers 404 with or without a
        // token.
        if (route.per_item && state.data.mode == Fixture::Mode::Legacy)
            return Reply::error(404, "this server keeps a legacy address book");
        Call call{.state = state, .request = request, .guid = std::move(guid)};
        if (route.auth) {
            call.user = signed_in(state, request, call.token);
            if (!call.user) return Reply::error(401, "Unauthorized");
        }
        return route.handler(call);
    }
    return Reply::error(404, path_known ? "no such endpoint for " + request.method : "no such endpoint");
}

}  // namespace quillmar::testing::account_server
