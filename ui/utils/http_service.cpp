#include "ui/utils/http_service.h"

#include <QStringDecoder>

#include <nlohmann/json.hpp>

#include <exception>
#include <string>

#include "libs/vorn_common/src/log/log.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/utils/http_direct.h"
#include "ui/utils/url_turns.h"

namespace quillmar::utils {

namespace {

using Json = nlohmann::ordered_json;

HttpHeaders defaultHeaders() { return {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}}; }

QString headerJson(const HttpHeaders& headers) {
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

// Whether the core sends requests through a proxy; a core that cannot say means no.
QCoro::Task<bool> proxied(bridge::QuillmarImpl& core) {
    try {
        const bool configured = co_await core.mainGetProxyStatus();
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
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(body);
    if (decoder.hasError()) return std::nullopt;
    return decoded;
}

namespace {

QCoro::Task<HttpResponse> sendProxied(bridge::QuillmarImpl& core, Timers& timers, QString url, HttpMethod method,
                                      HttpHeaders headers, std::optional<HttpBody> body) {
    std::optional<QString> text;
    if (body) {
        if (!std::holds_alternative<QString>(*body)) throw HttpError("A byte body cannot be sent through the proxy");
        text = std::get<QString>(*body);
    }
    UrlTurn turn(url);
    co_await turn.ready();
    bool started = true;
    try {
        co_await core.mainHttpRequest(url, methodName(method), text, headerJson(headers));
    } catch (const std::exception& e) {
        // The core refuses a request to a URL whose outcome is still unread (another process's).
        VORN_WARN("http_service", "the core did not start the request: {}", e.what());
        started = false;
    }
    if (!started) throw HttpError(HttpService::kRequestFailed);
    for (;;) {
        std::optional<QString> status;
        try {
            status = co_await core.mainGetHttpStatus(url);
        } catch (const std::exception& e) {
            VORN_WARN("http_service", "the core's status of the request: {}", e.what());
        }
        if (!status) throw HttpError(HttpService::kRequestFailed);
        if (*status != QLatin1String(" ")) co_return parseOutcome(*status);
        co_await delay(HttpService::kPollMs, timers);
    }
}

QCoro::Task<HttpResponse> send(bridge::QuillmarImpl& core, Timers& timers, QUrl url, HttpMethod method,
                               HttpHeaders headers, std::optional<HttpBody> body) {
    const bool throughCore = co_await proxied(core);
    HttpResponse response;
    if (throughCore)
        response = co_await sendProxied(core, timers, url.toString(QUrl::FullyEncoded), method, std::move(headers),
                                        std::move(body));
    else
        response = co_await sendDirect(std::move(url), method, std::move(headers), std::move(body));
    co_return response;
}

}  // namespace

QCoro::Task<HttpResponse> HttpService::sendRequest(QUrl url, HttpMethod method, std::optional<HttpHeaders> headers,
                                                   std::optional<HttpBody> body) {
    return send(m_core, m_timers, std::move(url), method, headers ? std::move(*headers) : defaultHeaders(),
                std::move(body));
}

}  // namespace quillmar::utils

namespace quillmar::http_service {

using utils::HttpMethod;
using utils::HttpService;

QCoro::Task<utils::HttpResponse> get(bridge::QuillmarImpl& core, QUrl url, std::optional<utils::HttpHeaders> headers) {
    co_return co_await HttpService(core).sendRequest(std::move(url), HttpMethod::get, std::move(headers), std::nullopt);
}

QCoro::Task<utils::HttpResponse> post(bridge::QuillmarImpl& core, QUrl url, std::optional<utils::HttpHeaders> headers,
                                      std::optional<utils::HttpBody> body) {
    co_return co_await HttpService(core).sendRequest(std::move(url), HttpMethod::post, std::move(headers),
                                                     std::move(body));
}

QCoro::Task<utils::HttpResponse> put(bridge::QuillmarImpl& core, QUrl url, QString body,
                                     std::optional<utils::HttpHeaders> headers) {
    co_return co_await HttpService(core).sendRequest(std::move(url), HttpMethod::put, std::move(headers),
                                                     utils::HttpBody(std::move(body)));
}

QCoro::Task<utils::HttpResponse> delete_(bridge::QuillmarImpl& core, QUrl url, QString body,
                                         std::optional<utils::HttpHeaders> headers) {
    co_return co_await HttpService(core).sendRequest(std::move(url), HttpMethod::delete_, std::move(headers),
                                                     utils::HttpBody(std::move(body)));
}

}  // namespace quillmar::http_service
