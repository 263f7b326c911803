// One direct account request through HttpService (the core's proxy question, Qt's client, the
// response record) against the same GET by a bare QNetworkAccessManager, both to the loopback
// account server.

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "bench/compare.h"
#include "tests/support/account_server/account_server.h"
#include "tests/ui/models/support/session_core.h"
#include "tests/ui/support/bridge_harness.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/utils/http_service.h"

namespace {

using namespace quillmar;

// The loop sleeps in processEvents until an event arrives, so done has to be set by a handler that
// this thread's event loop runs.
void runUntil(const bool& done) {
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The core and the URL are taken by value and so outlive a suspension, but done is a reference
// into the caller's frame. The caller must therefore stay in runUntil until the last line here
// sets it.
QCoro::Task<> getOnce(std::weak_ptr<bridge::QuillmarImpl> core, QUrl url, bool& done) {
    QCoro::Task<utils::HttpResponse> sent = http_service::get(std::move(core), std::move(url));
    const utils::HttpResponse response = co_await sent;
    // An error reply ends the process, so a request that failed early is never timed as a fast
    // one.
    if (response.statusCode != 200) std::abort();
    done = true;
}

void BM_DirectGetVsBareClient(benchmark::State& state) {
    testing::ensureQtApp();
    testing::SessionScript script;
    testing::CoreInstallation installation{std::make_unique<testing::SessionCore>(script)};
    auto core = std::make_shared<bridge::QuillmarImpl>(testing::inProcessCore(), 0);
    auto server = testing::account_server::AccountServer::start({});
    if (!server.ok()) {
        state.SkipWithError(server.error().text.c_str());
        return;
    }
    const QUrl url(QString::fromStdString(server.value()->base_url() + "/api/login-options"));
    QNetworkAccessManager bare;
    bench::compare(
        state,
        [&] {
            bool done = false;
            (void)getOnce(core, url, done);
            runUntil(done);
        },
        [&] {
            QNetworkRequest request(url);
            request.setRawHeader("Content-Type", "application/json");
            QNetworkReply* reply = bare.get(request);
            bool done = false;
            // Connecting after the GET misses nothing, as the reply finishes from the event loop,
            // which first runs again in runUntil.
            QObject::connect(reply, &QNetworkReply::finished, [&] { done = true; });
            runUntil(done);
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) std::abort();
            reply->deleteLater();
        });
}

}  // namespace

// Wall time is measured because the thread sleeps while it waits for the server, and CPU time
// would leave that wait out.
BENCHMARK(BM_DirectGetVsBareClient)->UseRealTime();

BENCHMARK_MAIN();
