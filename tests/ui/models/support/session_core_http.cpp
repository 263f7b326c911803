// The recording core's share of the account requests sent through the core.

#include "tests/ui/models/support/session_core.h"

namespace quillmar::testing {

void SessionCore::mainHttpRequest(core::Reply<void> reply, std::string url, std::string method,
                                  std::optional<std::string> body, std::string header) {
    record("main_http_request", {url, method, body.value_or("<none>"), header});
    if (!s.pendingHttp.insert(url).second) {
        reply.error("pending", "a request to " + url + " is still pending");
        return;
    }
    reply.ok();
}

void SessionCore::mainGetHttpStatus(core::Reply<std::optional<std::string>> reply, std::string url) {
    record("main_get_http_status", {url});
    if (!s.pendingHttp.contains(url)) {
        reply.ok(std::optional<std::string>());
        return;
    }
    // Queued answers win over the function, and a queue that has run dry yields no value instead
    // of falling back to the function.
    std::optional<std::string> answer;
    auto answers = s.httpAnswers.find(url);
    if (answers != s.httpAnswers.end() && !answers->second.empty()) {
        answer = answers->second.front();
        answers->second.pop_front();
    } else if (answers == s.httpAnswers.end() && s.httpAnswer) {
        answer = s.httpAnswer(url);
    }
    // A single space means "not ready yet" and keeps the URL pending. With the queue {" ",
    // "done"}, the first poll returns " " and the second returns "done" and frees the URL. An
    // empty optional also differs from " ", so it ends the request too.
    if (answer != std::string(" ")) s.pendingHttp.erase(url);
    reply.ok(std::move(answer));
}

void SessionCore::mainAccountAuth(core::Reply<void> reply, std::string op, bool rememberMe) {
    record("main_account_auth", {op, rememberMe ? "true" : "false"});
    if (s.accountAuth) s.accountAuth(op);
    reply.ok();
}

void SessionCore::mainAccountAuthCancel(core::Reply<void> reply) {
    record("main_account_auth_cancel", {});
    if (s.accountAuthCancel) s.accountAuthCancel();
    reply.ok();
}

void SessionCore::mainAccountAuthResult(core::Reply<std::string> reply) {
    record("main_account_auth_result", {});
    // Queued results are used up first, one per call. After that the function answers, and without
    // one the result is an empty string.
    if (!s.authResults.empty()) {
        std::string answer = std::move(s.authResults.front());
        s.authResults.pop_front();
        reply.ok(std::move(answer));
        return;
    }
    reply.ok(s.authResult ? s.authResult() : std::string());
}

}  // namespace quillmar::testing
