#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "ui/utils/http_service.h"

namespace quillmar::utils {

// A paged list of the account API: page n is the endpoint with the query "current" = n (from 1),
// "pageSize" = 100 and then the endpoint's own parameters.
struct PagedRequest {
    QUrl url;  // its scheme, host, port and path are kept; its query is replaced
    HttpMethod method = HttpMethod::get;
    QList<QPair<QString, QString>> params;
    std::optional<HttpHeaders> headers;
};

struct PagedList {
    std::vector<nlohmann::ordered_json> data;
    // The reply's "error", "HTTP <status>" for a status other than 200, or why a body did not
    // decode; none when the pull completed. The data gathered before it stays.
    std::optional<QString> error;
    int statusCode = 0;  // of the last reply
    int pages = 0;       // the requests sent
};

inline constexpr int kPageSize = 100;
// However large a "total" the server sends, a pull ends after this many pages.
inline constexpr int kMaxPages = 10'000;

// Pulls every page: "total" is taken from the first reply with a non-zero one, "data" is read only
// from a reply that has "total" (a "data" that is not a list adds nothing), and the pull stops
// after page n when n × 100 ≥ total, so a reply without "total" ends it after page 1. Failures of
// HttpService (no response, the window gone) propagate.
QCoro::Task<PagedList> pullPages(std::weak_ptr<bridge::QuillmarImpl> core, PagedRequest request);

}  // namespace quillmar::utils
