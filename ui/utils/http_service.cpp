/*
 * Asks the core whether a proxy is in use, then sends the request directly or hands it to the core
 * and polls for its outcome. On the proxied path a UrlTurn is told when a request has started and
 * when its outcome was read, so that the next request to that URL text knows whether an old
 * outcome is waiting. A bridge pointer is locked just long enough to issue one call and released
 * before the wait, so a pending request does not keep the window's bridge alive.
 */
#include "ui/utils/http_service.h"

#include <QStringDecoder>

#include <nlohmann/json.hpp>

#include <exception>
#include <string>

#include "libs/vorn_common/src/log/log.h"
#include "ui/generated_bridge/port_registry.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/utils/http_direct.h"
#include "ui/utils/url_turns.h"

namespace quillmar::utils {

namespace {

using Json = nlohmann::ordered_json;
using bridge::Future;

HttpHeaders defaultHeaders() { return {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}}; }

QString headerJson(const HttpHeaders& headers) {
    // Starts as an explicit object so that an empty map becomes "{}"; a default Json value would
    // be written as "null".
    Json object = Json::object();
    for (auto it = headers.begin(); it != headers.end(); ++it)
        object[it.key().toStdString()] = it.value().toStdString();
    return QString::fromStdString(object.dump());
}

// The core's outcome {"status_code": integer, "headers": {text: text}, "body": text}; throws
// HttpError "Failed to parse response: ..." on anything else.
HttpResponse parseOutcome(const QString& outcome) {
    auto fail = [](const std::string& why) { return HttpError(HttpService::kParseFailed + why); };
    Json answer;
    try {
        answer = Json::parse(outcome.toStdString());
    } catch (const Json::exception& e) {
        throw fail(e.what());
    }
    if (!answer.is_object()) throw fail("the answer is not an object");
    const auto status = answer.find("status_code");
    // Types are checked before get(), whose own exception would not be an HttpError. The status
    // must be a JSON integer: 200 passes, while "200" and 200.0 are refused.
    if (status == answer.end() || !status->is_number_integer()) throw fail("\"status_code\" is not an integer");
    const auto body = answer.find("body");
    if (body == answer.end() || !body->is_string()) throw fail("\"body\" is not a text");
    const auto headers = answer.find("headers");
    if (headers == answer.end() || !headers->is_object()) throw fail("\"headers\" is not an object");
    HttpResponse response{
        .statusCode = status->get<int>(), .headers = {}, .body = QByteArray::fromStdString(body->get<std::string>())};
    for (const auto& [name, value] : headers->items()) {
        if (!value.is_string()) throw fail("the header \"" + name + "\" is not a text");
        response.headers.insert(QString::fromStdString(name), QString::fromStdString(value.get<std::string>()));
    }
    return response;
}

// The URL as logs show it: without user information and query.
std::string shownUrl(const QString& url) {
    // User information and query can hold passwords or tokens, which must not reach the log.
    return QUrl(url).toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toStdString();
}

// The request's bridge while its window is open; none once the bridge was released or its
// window closed, and the request ends then, logged.
std::shared_ptr<bridge::QuillmarImpl> liveBridge(const std::weak_ptr<bridge::QuillmarImpl>& core, const QString& url) {
    // Callers get a strong pointer and must reset it before they suspend. A bridge that still
    // exists counts as gone once its window is closed.
    std::shared_ptr<bridge::QuillmarImpl> bridge = core.lock();
    if (bridge && !bridge::PortRegistry::process().isWindowClosed(bridge->windowId())) return bridge;
    VORN_WARN("http_service", "the window of the request to {} is gone; the request ends", shownUrl(url));
    return nullptr;
}

// Whether the core sends requests through a proxy; a core that cannot say means no.
QCoro::Task<bool> proxied(std::weak_ptr<bridge::QuillmarImpl> core, QString url) {
    std::shared_ptr<bridge::QuillmarImpl> bridge = liveBridge(core, url);
    if (!bridge) throw HttpError(HttpService::kRequestFailed);
    Future<bool> asked = bridge->mainGetProxyStatus();
    // Released before the wait; kept in the coroutine's frame, the pointer would hold the bridge
    // until the core answers. A vanished window has already thrown above, outside the try, so it
    // is not mistaken for "no proxy".
    bridge.reset();
    try {
        const bool configured = co_await asked;
        co_return configured;
    } catch (const std::exception& e) {
        VORN_WARN("http_service", "proxy status unknown, sending directly: {}", e.what());
    }
    co_return false;
}

}  // namespace

QString methodName(HttpMethod method) {
    switch (method) {
        case HttpMethod::get:
            return QStringLiteral("get");
        case HttpMethod::post:
            return QStringLiteral("post");
        case HttpMethod::put:
            return QStringLiteral("put");
        case HttpMethod::delete_:
            return QStringLiteral("delete");
    }
    return {};
}

std::optional<QString> HttpResponse::text() const {
    // Stateless makes a sequence cut off at the end an error instead of something kept for a next
    // piece: a body ending in the bytes E2 82 gives none.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The result must be stored as a QString here. decode() returns a proxy that converts only on
    // assignment, so with auto the error test would run before any decoding.
    QString decoded = decoder.decode(body);
    if (decoder.hasError()) return std::nullopt;
    return decoded;
}

namespace {

// Polls the core for the outcome of the request to `url` until it is no longer " ": the outcome's
// text, or none when the request failed (or the core knows no request to the URL). Fails with
// `kRequestFailed` once the window is gone, the outcome then still unread in the core.
QCoro::Task<std::optional<QString>> readOutcome(std::weak_ptr<bridge::QuillmarImpl> core, Timers& timers, QString url) {
    for (;;) {
        // Locked anew in each round, so a window that closes during the delay ends the polling at
        // the next round.
        std::shared_ptr<bridge::QuillmarImpl> bridge = liveBridge(core, url);
        if (!bridge) throw HttpError(HttpService::kRequestFailed);
        Future<std::optional<QString>> asked = bridge->mainGetHttpStatus(url);
        bridge.reset();
        std::optional<QString> status;
        try {
            status = co_await asked;
        } catch (const std::exception& e) {
            VORN_WARN("http_service", "the core's status of the request: {}", e.what());
        }
        // Just a single space means "still running". An empty text ends the polling and later
        // fails in parseOutcome, and a status call that threw leaves none, which the caller treats
        // as a failed request.
        if (!status || *status != QLatin1String(" ")) co_return status;
        // Not counting the calls' own time, polls fall at 0, 100, 200 and 300 ms, so an outcome
        // ready after 250 ms is read by the fourth.
        co_await delay(HttpService::kPollMs, timers);
    }
}

QCoro::Task<HttpResponse> sendProxied(std::weak_ptr<bridge::QuillmarImpl> core, Timers& timers, QString url,
                                      HttpMethod method, HttpHeaders headers, std::optional<HttpBody> body) {
    std::optional<QString> text;
    if (body) {
        // Refused before a turn is taken, so a byte body neither waits for other requests nor
        // delays them.
        if (!std::holds_alternative<QString>(*body)) throw HttpError("A byte body cannot be sent through the proxy");
        text = std::get<QString>(*body);
    }
    // Keyed by exactly the text that is passed to the core below, since the core tells outcomes
    // apart by it.
    UrlTurn turn(url);
    co_await turn.ready();
    if (turn.earlierOutcomeUnread()) {
        VORN_WARN("http_service", "an earlier request to {} ended before its outcome was read; reading it first",
                  shownUrl(url));
        // The old outcome is read only to clear it, and its content is dropped. If the window goes
        // meanwhile, readOutcome throws before the turn is told, so the outcome stays marked as
        // unread for the following request.
        QCoro::Task<std::optional<QString>> earlier = readOutcome(core, timers, url);
        co_await earlier;
        turn.earlierOutcomeRead();
    }
    // Looked up only now because the waits above may have lasted longer than the window.
    std::shared_ptr<bridge::QuillmarImpl> bridge = liveBridge(core, url);
    if (!bridge) throw HttpError(HttpService::kRequestFailed);
    Future<void> started = bridge->mainHttpRequest(url, methodName(method), text, headerJson(headers));
    bridge.reset();
    bool accepted = true;
    try {
        co_await started;
    } catch (const std::exception& e) {
        // The core refuses a request to a URL whose outcome is still unread (one of another
        // process, which has turns of its own).
        VORN_WARN("http_service", "the core did not start the request: {}", e.what());
        accepted = false;
    }
    if (!accepted) throw HttpError(HttpService::kRequestFailed);
    // Reached only after the core accepted the request, so a refused one leaves no mark. From here
    // to outcomeRead(), leaving by an exception means that an outcome remains in the core for the
    // next turn to clear.
    turn.requestStarted();
    QCoro::Task<std::optional<QString>> reading = readOutcome(core, timers, url);
    const std::optional<QString> outcome = co_await reading;
    // Must come before the checks below: a failed or malformed outcome has been consumed too, and
    // throwing first would send the next request looking for one that is no longer there.
    turn.outcomeRead();
    if (!outcome) throw HttpError(HttpService::kRequestFailed);
    co_return parseOutcome(*outcome);
}

QCoro::Task<HttpResponse> send(std::weak_ptr<bridge::QuillmarImpl> core, Timers& timers, QUrl url, HttpMethod method,
                               HttpHeaders headers, std::optional<HttpBody> body) {
    // Made before the URL is moved away. Full encoding gives the core plain ASCII text, for
    // example %20 for a space in the path.
    QString text = url.toString(QUrl::FullyEncoded);
    QCoro::Task<bool> asked = proxied(core, text);
    const bool throughCore = co_await asked;
    // Only the chosen branch is evaluated, so the moves in the other one do not empty the
    // arguments.
    QCoro::Task<HttpResponse> sent =
        throughCore ? sendProxied(std::move(core), timers, std::move(text), method, std::move(headers), std::move(body))
                    : sendDirect(std::move(url), method, std::move(headers), std::move(body), timers);
    HttpResponse response = co_await sent;
    co_return response;
}

}  // namespace

QCoro::Task<HttpResponse> HttpService::sendRequest(QUrl url, HttpMethod method, std::optional<HttpHeaders> headers,
                                                   std::optional<HttpBody> body) {
    // Passes the bridge by value and the timers by reference, so the task holds nothing of this
    // object. An empty header map given by the caller stays empty; the default applies only when
    // none was given.
    return send(m_core, m_timers, std::move(url), method, headers ? std::move(*headers) : defaultHeaders(),
                std::move(body));
}

}  // namespace quillmar::utils

namespace quillmar::http_service {

using utils::HttpMethod;
using utils::HttpService;

QCoro::Task<utils::HttpResponse> get(Bridge core, QUrl url, std::optional<utils::HttpHeaders> headers) {
    // The temporary service is destroyed as soon as this returns, while the task may still be
    // running; that works because sendRequest leaves no reference to it in the task.
    return HttpService(std::move(core)).sendRequest(std::move(url), HttpMethod::get, std::move(headers), std::nullopt);
}

// The one function here that accepts bytes as a body; they go out on the direct path but fail with
// HttpError when a proxy is in use.
QCoro::Task<utils::HttpResponse> post(Bridge core, QUrl url, std::optional<utils::HttpHeaders> headers,
                                      std::optional<utils::HttpBody> body) {
    return HttpService(std::move(core))
        .sendRequest(std::move(url), HttpMethod::post, std::move(headers), std::move(body));
}

// The body is required and is text, here and in delete_, so either path can carry it.
QCoro::Task<utils::HttpResponse> put(Bridge core, QUrl url, QString body, std::optional<utils::HttpHeaders> headers) {
    return HttpService(std::move(core))
        .sendRequest(std::move(url), HttpMethod::put, std::move(headers), utils::HttpBody(std::move(body)));
}

QCoro::Task<utils::HttpResponse> delete_(Bridge core, QUrl url, QString body,
                                         std::optional<utils::HttpHeaders> headers) {
    return HttpService(std::move(core))
        .sendRequest(std::move(url), HttpMethod::delete_, std::move(headers), utils::HttpBody(std::move(body)));
}

}  // namespace quillmar::http_service
