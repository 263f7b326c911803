/*
 * Answers the account requests of a test server: password login with an optional second step, the
 * current user, logout, and a login through an outside provider. Handlers check the body's shape
 * first and reply 400 before they touch any state. The multi-step logins keep their progress in
 * StoreState: a secret links the two steps of a password login, and a code links oidc_auth,
 * complete_oidc and the polling oidc_auth_query. Both paths end in signed_in_reply, which issues
 * the access token.
 */
#include "tests/support/account_server/routes.h"

namespace quillmar::testing::account_server {
namespace {

// The members of a login request that must be texts when present.
constexpr const char* kLoginTexts[] = {"username", "password",         "id",      "uuid",
                                       "type",     "verificationCode", "tfaCode", "secret"};

// A missing member and one that is not a text both give an empty string, so callers that must tell
// them apart check the types first.
std::string text_of(const Json& object, const char* key) {
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Absent keys pass; only a key that is present with another type fails.
bool texts_where_present(const Json& object, std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        if (auto found = object.find(key); found != object.end() && !found->is_string()) return false;
    return true;
}

Json signed_in_reply(StoreState& state, const User& user) {
    Json reply;
    // Issuing the token changes the state, so this must be reached only after all checks of the
    // login have passed.
    reply["access_token"] = state.issue_token(user.name);
    reply["type"] = "access_token";
    reply["user"] = user_payload(user);
    return reply;
}

// A user name wins over an e-mail address: if one user's name equals another's address, the first
// is found. The result points into the state's user list and is good only while that list is
// unchanged.
const User* user_by_login(const StoreState& state, const std::string& login) {
    if (const User* user = state.user_named(login)) return user;
    // Users without an address are skipped, so an empty login cannot match them here.
    for (const auto& user : state.data.users)
        if (!user.email.empty() && user.email == login) return &user;
    return nullptr;
}

Reply password_login(StoreState& state, const Json& body) {
    const User* user = user_by_login(state, text_of(body, "username"));
    // An unknown user and a wrong password get the same answer. The disabled state is reported
    // only after the password matched.
    if (!user || user->password != text_of(body, "password")) return Reply::error(401, "Wrong username or password");
    if (user->status == 0) return Reply::error(401, "User is disabled");
    if (user->tfa == User::Tfa::None) return Reply::json(signed_in_reply(state, *user));
    const std::string secret = random_hex();
    // The secret maps to the user's name, not to a pointer, and code_login looks the user up
    // again.
    state.secrets[secret] = user->name;
    Json reply;
    // "type" is "email_check" for both kinds of second step; "tfa_type" tells them apart, with
    // "tfa_check" for an authenticator code.
    reply["type"] = "email_check";
    reply["tfa_type"] = user->tfa == User::Tfa::Email ? "email_check" : "tfa_check";
    reply["secret"] = secret;
    reply["user"] = user_payload(*user);
    return Reply::json(reply);
}

// The second step: the secret of the first reply and the code, sent as "verificationCode" for an
// e-mail code and as "tfaCode" for an authenticator code. A wrong code keeps the secret for a retry.
Reply code_login(StoreState& state, const Json& body) {
    auto pending = state.secrets.find(text_of(body, "secret"));
    if (pending == state.secrets.end()) return Reply::error(401, "No login is waiting for this code");
    const User* user = state.user_named(pending->second);
    if (!user) return Reply::error(401, "No login is waiting for this code");
    // The username is optional in this step. If sent, it is compared with the user's name, not
    // with the e-mail address.
    if (body.contains("username") && text_of(body, "username") != user->name)
        return Reply::error(401, "No login is waiting for this code");
    const std::string code = text_of(body, user->tfa == User::Tfa::Totp ? "tfaCode" : "verificationCode");
    // An empty code is refused before the comparison, so a user set up without a code cannot be
    // signed in by leaving the code out.
    if (code.empty() || code != user->code) return Reply::error(401, "Wrong verification code");
    // Erased only on success, which makes the secret valid for a single sign-in.
    state.secrets.erase(pending);
    return Reply::json(signed_in_reply(state, *user));
}

}  // namespace

Reply login(Call& call) {
    auto body = read_body(call.request, BodyShape::Object);
    if (!body) return Reply::error(400, body.error().text);
    // Checking each member in turn lets the error name the offending one, such as "uuid" must be a
    // text. Without this, text_of would treat a number as absent.
    for (const char* key : kLoginTexts)
        if (auto found = body->find(key); found != body->end() && !found->is_string())
            return Reply::error(400, std::string("\"") + key + "\" must be a text");
    if (auto info = body->find("deviceInfo"); info != body->end() && !info->is_object())
        return Reply::error(400, "\"deviceInfo\" must be an object");
    const std::string type = text_of(*body, "type");
    if (type == "account") return password_login(call.state, *body);
    if (type == "email_code") return code_login(call.state, *body);
    return Reply::error(400, "\"type\" must be \"account\" or \"email_code\"");
}

Reply login_options(Call& call) { return Reply::json(call.state.data.login_options); }

// Needs call.user to be set, as it is dereferenced without a test. The body may be empty.
Reply current_user(Call& call) {
    auto body = read_body(call.request, BodyShape::ObjectOrEmpty);
    if (!body) return Reply::error(400, body.error().text);
    if (!texts_where_present(*body, {"id", "uuid"})) return Reply::error(400, "\"id\" and \"uuid\" must be texts");
    return Reply::json(user_payload(*call.user));
}

Reply logout(Call& call) {
    auto body = read_body(call.request, BodyShape::ObjectOrEmpty);
    if (!body) return Reply::error(400, body.error().text);
    // The token is removed after the body was accepted, so a logout refused with 400 leaves it
    // valid.
    call.state.tokens.erase(call.token);
    return Reply::empty();
}

Reply oidc_auth(Call& call) {
    auto body = read_body(call.request, BodyShape::Object);
    if (!body) return Reply::error(400, body.error().text);
    // text_of gives an empty string for a missing "op", so this one test covers both absent and
    // empty.
    if (!texts_where_present(*body, {"op", "id", "uuid"}) || text_of(*body, "op").empty())
        return Reply::error(400, "\"op\" must be a provider's name, \"id\" and \"uuid\" texts");
    if (auto info = body->find("deviceInfo"); info != body->end() && !info->is_object())
        return Reply::error(400, "\"deviceInfo\" must be an object");
    const std::string code = random_hex();
    // The entry starts without a user, which is what oidc_auth_query reports as waiting until
    // complete_oidc fills it in.
    call.state.oidc[code] = OidcLogin{.id = text_of(*body, "id"), .uuid = text_of(*body, "uuid")};
    Json reply;
    reply["code"] = code;
    reply["url"] = call.state.base_url + "/__test/oidc/authorize?provider=" + text_of(*body, "op");
    return Reply::json(reply);
}

// Polled by the client with the code from oidc_auth. It answers "waiting" until a user is set,
// then signs that user in once.
Reply oidc_auth_query(Call& call) {
    const Request& request = call.request;
    auto pending = call.state.oidc.find(request.query_value("code").value_or(""));
    if (pending == call.state.oidc.end()) return Reply::error(404, "Unknown login code");
    // Both values must equal those sent to oidc_auth. A missing one counts as empty on both sides,
    // so a client that sent no id at first may leave it out here too.
    if (request.query_value("id").value_or("") != pending->second.id ||
        request.query_value("uuid").value_or("") != pending->second.uuid)
        return Reply::error(400, "This login belongs to another device");
    if (!pending->second.user) {
        Json waiting;
        waiting["state"] = "waiting";
        return Reply::json(waiting);
    }
    // The user is looked up before the erase, because the name is stored inside the entry. Erasing
    // it makes a second query with the same code fail with 404.
    const User* user = call.state.user_named(*pending->second.user);
    call.state.oidc.erase(pending);
    if (!user) return Reply::error(404, "Unknown user");
    return Reply::json(signed_in_reply(call.state, *user));
}

// Plays the part of the user at the provider's page: it attaches a user to a waiting login. No
// token is issued here; the next query does that.
Reply complete_oidc(StoreState& state, const Request& request) {
    auto body = read_body(request, BodyShape::Object);
    if (!body) return Reply::error(400, body.error().text);
    if (!texts_where_present(*body, {"code", "user"})) return Reply::error(400, "\"code\" and \"user\" must be texts");
    auto pending = state.oidc.find(text_of(*body, "code"));
    if (pending == state.oidc.end()) return Reply::error(404, "Unknown login code");
    std::string name = text_of(*body, "user");
    // Without a name the first user of the fixture is taken, so a test with a single user need not
    // name it.
    if (name.empty() && !state.data.users.empty()) name = state.data.users.front().name;
    if (!state.user_named(name)) return Reply::error(400, "No such user");
    pending->second.user = name;
    return Reply::empty();
}

}  // namespace quillmar::testing::account_server
