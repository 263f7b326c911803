/*
 * Starts a request on the shared Qt client, suspends until the reply finishes or the time limit
 * aborts it, and turns the reply into an HttpResponse or an HttpError. The outcome is judged in a
 * fixed order: time limit, then missing status, then headers and a possible gzip body.
 */
#include "ui/utils/http_direct.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

#include "libs/async/future.h"
#include "libs/vorn_common/src/log/log.h"
#include "ui/utils/gzip.h"

namespace quillmar::utils {

namespace {

// Made on first use and owned by the application, so it goes with it; a later application (of a
// test) gets a new one.
QNetworkAccessManager& manager() {
    static QPointer<QNetworkAccessManager> shared;
    if (!shared) shared = new QNetworkAccessManager(QCoreApplication::instance());
    return *shared;
}

QByteArray bytesOf(const std::optional<HttpBody>& body) {
    if (!body) return {};
    if (const auto* text = std::get_if<QString>(&*body)) return text->toUtf8();
    return std::get<QByteArray>(*body);
}

bool namesGzip(const QString& value) { return value.contains(QLatin1String("gzip"), Qt::CaseInsensitive); }

// Whether the caller asked for gzip itself: then the client leaves the body as it came.
bool callerAcceptsGzip(const HttpHeaders& headers) {
    // The map's keys are case-sensitive but header names are not, so every entry is compared:
    // "accept-encoding" with "gzip, deflate" counts too.
    for (auto it = headers.begin(); it != headers.end(); ++it)
        if (it.key().compare(QLatin1String("Accept-Encoding"), Qt::CaseInsensitive) == 0 && namesGzip(it.value()))
            return true;
    return false;
}

QNetworkReply* start(const QNetworkRequest& request, HttpMethod method, const QByteArray& body) {
    switch (method) {
        case HttpMethod::get:
            return manager().get(request);
        case HttpMethod::post:
            return manager().post(request, body);
        case HttpMethod::put:
            return manager().put(request, body);
        case HttpMethod::delete_:
            // DELETE goes out as a custom request because Qt's own call for it, deleteResource,
            // takes no body.
            return manager().sendCustomRequest(request, "DELETE", body);
    }
    return nullptr;
}

// The coroutine may resume inside the reply's own finished signal, where deleting the reply
// directly would destroy an object still emitting. deleteLater leaves that to the event loop.
struct LaterDelete {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

}  // namespace

QCoro::Task<HttpResponse> sendDirect(QUrl url, HttpMethod method, HttpHeaders headers, std::optional<HttpBody> body,
                                     Timers& timers) {
    QNetworkRequest request(url);
    for (auto it = headers.begin(); it != headers.end(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    std::unique_ptr<QNetworkReply, LaterDelete> reply(start(request, method, bytesOf(body)));
    async::Promise<void> finished;
    QObject::connect(reply.get(), &QNetworkReply::finished, [finished]() mutable { finished.resolve(); });
    bool timedOut = false;
    ScopedTimer limit(timers);
    // Aborting makes the reply emit finished, which ends the same wait as a normal answer. The
    // flag must be set first, since the coroutine may resume and read it before abort() returns.
    limit.startOnce(HttpService::kTimeoutMs, [&timedOut, raw = reply.get()] {
        timedOut = true;
        raw->abort();
    });
    co_await finished.future();
    limit.stop();

    // Tested before the status, because an aborted reply may already hold one from headers that
    // arrived in time; its partial body would otherwise pass as a response.
    if (timedOut) {
        VORN_WARN("http_service", "no response from {} within {} ms",
                  url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toStdString(), HttpService::kTimeoutMs);
        throw HttpError(HttpService::kRequestFailed);
    }
    // A status means that the server answered. The reply's error is not tested, since Qt also sets
    // it for answers such as 404, which callers are to receive as responses.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) throw HttpError(reply->errorString().toStdString());
    HttpResponse response{.statusCode = status.toInt(), .headers = {}, .body = reply->readAll()};
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        const QString key = QString::fromUtf8(name);
        const QString text = QString::fromUtf8(value);
        auto known = response.headers.find(key);
        if (known == response.headers.end())
            response.headers.insert(key, text);
        else
            *known += QStringLiteral(", ") + text;
    }
    // Both conditions are needed. If the caller did not ask for gzip, Qt has already inflated the
    // body and a second pass would fail; if the server ignored the wish, the body is plain. The
    // returned headers still name the encoding after inflation.
    if (callerAcceptsGzip(headers) && namesGzip(QString::fromUtf8(reply->rawHeader("Content-Encoding")))) {
        auto inflated = gunzip(response.body);
        if (!inflated)
            throw HttpError("HTTP " + std::to_string(response.statusCode) + " from " +
                            url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toStdString() + ": " +
                            inflated.error().text);
        response.body = std::move(inflated).value();
    }
    co_return response;
}

}  // namespace quillmar::utils
