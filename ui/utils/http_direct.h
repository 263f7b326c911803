#pragma once

#include <QUrl>

#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/utils/http_service.h"

namespace quillmar::utils {

// The direct path of HttpService: the platform HTTP client of the GUI thread, one shared by every
// request so that connections are reused. Sends exactly `headers` (the client adds only its own
// transport headers); GET sends no body, POST, PUT and DELETE send `body`. Answers whatever status
// the server sent; fails with HttpError carrying the client's text when no response came, or when
// a body inflated on the caller's "Accept-Encoding: gzip" does not inflate. A request without a
// response after `HttpService::kTimeoutMs` of `timers` is aborted and fails with
// `HttpService::kRequestFailed`, the failure of the proxied path when the core gives up.
QCoro::Task<HttpResponse> sendDirect(QUrl url, HttpMethod method, HttpHeaders headers, std::optional<HttpBody> body,
                                     Timers& timers);

}  // namespace quillmar::utils
