/*
 * Gathers a list that a server hands out in pages into one PagedList. pullPages is a coroutine
 * that requests one page at a time, since the first non-zero total decides how many follow. A bad
 * reply ends the loop with its reason in the result, not with an exception.
 */
#include "ui/utils/paged_list.h"

#include <QUrlQuery>

#include <cstdint>
#include <string>
#include <utility>

#include "libs/vorn_common/src/log/log.h"

namespace quillmar::utils {

namespace {

using Json = nlohmann::ordered_json;

QUrl pageUrl(const PagedRequest& request, int page) {
    QUrl url = request.url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("current"), QString::number(page));
    query.addQueryItem(QStringLiteral("pageSize"), QString::number(kPageSize));
    for (const auto& [name, value] : request.params) query.addQueryItem(name, value);
    url.setQuery(query);
    return url;
}

}  // namespace

QCoro::Task<PagedList> pullPages(std::weak_ptr<bridge::QuillmarImpl> core, PagedRequest request) {
    PagedList list;
    std::int64_t total = 0;
    for (int page = 1;; ++page) {
        // Bounds the loop when total is huge, because an empty data array alone does not end it.
        if (page > kMaxPages) {
            VORN_WARN("http_service", "the paged list {} stopped after {} pages; the server says {} items",
                      request.url.path().toStdString(), kMaxPages, total);
            break;
        }
        QCoro::Task<HttpResponse> sent =
            HttpService(core).sendRequest(pageUrl(request, page), request.method, request.headers, std::nullopt);
        const HttpResponse response = co_await sent;
        list.pages = page;
        list.statusCode = response.statusCode;
        // With exceptions off, a body that is not JSON gives a discarded value, for which
        // is_object() is false, so the checks below can run before is_discarded().
        Json reply = Json::parse(response.body.toStdString(), nullptr, false);
        // Looked at before the status, so the server's own message wins over a bare "HTTP 500".
        if (reply.is_object() && reply.contains("error")) {
            const Json& error = reply["error"];
            list.error = QString::fromStdString(error.is_string() ? error.get<std::string>() : error.dump());
            break;
        }
        if (response.statusCode != 200) {
            list.error = QStringLiteral("HTTP %1").arg(response.statusCode);
            break;
        }
        if (reply.is_discarded()) {
            list.error = QStringLiteral("the page is not JSON");
            break;
        }
        if (reply.is_object() && reply.contains("total")) {
            if (total == 0 && reply["total"].is_number_integer()) total = reply["total"].get<std::int64_t>();
            if (const auto data = reply.find("data"); data != reply.end() && data->is_array())
                for (auto& item : *data) list.data.push_back(std::move(item));
        }
        // With a total of 250, pages 1 and 2 cover 100 and 200 and the loop goes on; page 3 covers
        // 300 and ends it.
        if (static_cast<std::int64_t>(page) * kPageSize >= total) break;
    }
    co_return list;
}

}  // namespace quillmar::utils
