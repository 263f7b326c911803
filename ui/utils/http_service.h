#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

#include <qcoro/qcorotask.h>

#include "ui/utils/timer.h"

namespace quillmar::bridge {
class QuillmarImpl;
}

namespace quillmar::utils {

// The methods, in the account API's order; `delete_` because `delete` is a keyword.
enum class HttpMethod { get, post, put, delete_ };

// The method's lower-case name, as the proxied path sends it: "get", "post", "put", "delete".
QString methodName(HttpMethod method);

using HttpHeaders = QMap<QString, QString>;
// A request body: a text (sent as its UTF-8 bytes) or bytes as they are.
using HttpBody = std::variant<QString, QByteArray>;

// What the server answered, whatever its status: a status of 400 or above is a response too,
// which the caller judges.
struct HttpResponse {
    int statusCode = 0;
    // One value per name; a name the server sent more than once holds its values joined by ", ".
    HttpHeaders headers;
    QByteArray body;

    // The body decoded as UTF-8, or none when its bytes are not UTF-8.
    std::optional<QString> text() const;
};

// A request that got no response: a transport error of the direct path, "The HTTP request failed"
// or "Failed to parse response: ..." of the proxied one, a gzip body that does not inflate.
class HttpError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Sends one request to the account server, directly or, when the core reports a proxy, through
// the core. Both paths yield the same response, so callers never know which was taken.
//
// Headers: none given means exactly {"Content-Type": "application/json"}; headers given are sent
// as they are, with nothing of ours added (the platform client adds its own transport headers).
// A caller that sends "Accept-Encoding: gzip" itself gets the body inflated.
//
// The proxied path: the core keeps one outcome per URL text, so requests to one URL text take
// turns, process-wide: each starts after the previous one's outcome was read. A request that
// ended with its outcome still in the core (its window went meanwhile) leaves that outcome to
// the next request of the URL, which reads it and drops it before it starts its own, since the
// core takes no new request to a URL whose outcome is unread. The poll of the outcome runs every
// `kPollMs` on `timers` and ends when the core answers (it fails a request after 30 s at the
// latest). Only text bodies go through the core; bytes fail before anything is sent.
//
// The window's bridge is held weakly: each call to the core first checks that the bridge is
// there and its window open, and a request whose window went fails with `kRequestFailed`
// (logged) instead of touching it again.
//
// The direct path fails with `kRequestFailed` too when no response came within `kTimeoutMs`.
class HttpService {
  public:
    static constexpr int kPollMs = 100;
    static constexpr int kTimeoutMs = 30'000;
    static inline const char* const kRequestFailed = "The HTTP request failed";
    static inline const char* const kParseFailed = "Failed to parse response: ";

    explicit HttpService(std::weak_ptr<bridge::QuillmarImpl> core, Timers& timers = Timers::process())
        : m_core(std::move(core)), m_timers(timers) {}

    // Completes with the response or fails with HttpError. The timers must outlive the task;
    // this object need not.
    QCoro::Task<HttpResponse> sendRequest(QUrl url, HttpMethod method, std::optional<HttpHeaders> headers,
                                          std::optional<HttpBody> body);

  private:
    std::weak_ptr<bridge::QuillmarImpl> m_core;
    Timers& m_timers;
};

}  // namespace quillmar::utils

// The account API's four requests, each through a new HttpService over the window's bridge
// (`PlatformFFI::sharedBind`).
namespace quillmar::http_service {

using Bridge = std::weak_ptr<bridge::QuillmarImpl>;

QCoro::Task<utils::HttpResponse> get(Bridge core, QUrl url, std::optional<utils::HttpHeaders> headers = std::nullopt);
QCoro::Task<utils::HttpResponse> post(Bridge core, QUrl url, std::optional<utils::HttpHeaders> headers = std::nullopt,
                                      std::optional<utils::HttpBody> body = std::nullopt);
QCoro::Task<utils::HttpResponse> put(Bridge core, QUrl url, QString body,
                                     std::optional<utils::HttpHeaders> headers = std::nullopt);
QCoro::Task<utils::HttpResponse> delete_(Bridge core, QUrl url, QString body,
                                         std::optional<utils::HttpHeaders> headers = std::nullopt);

}  // namespace quillmar::http_service
