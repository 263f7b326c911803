// A full pull of a 10,000-peer personal address book from the loopback account server through the
// main window's address-book model (100 pages of 100 requested, decoded and merged into the book,
// the book's tags, the peers' views notified and the cache saved), beside the same 100 page
// requests by a bare QNetworkAccessManager, each reply parsed by nlohmann.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/compare.h"
#include "bench/session_bench_support.h"
#include "tests/ui/models/ab_model_fixture.h"

namespace {

using namespace quillmar;
using namespace quillmar::testing::ab_test;

constexpr int kPeers = 10'000;
constexpr int kPageSize = 100;

// Full-form peers as the account server keeps them, a few with an alias, tags or a password.
Json tenThousandPeers() {
    Json peers = Json::array();
    for (int i = 0; i < kPeers; ++i) {
        const std::string n = std::to_string(i);
        Json peer{{"id", std::to_string(100000000 + i)},
                  {"hash", "hash-" + n},
                  {"username", "user" + std::to_string(i % 97)},
                  {"hostname", "host-" + n},
                  {"platform", i % 3 == 0 ? "Windows" : "Linux"},
                  {"alias", i % 5 == 0 ? "alias " + n : ""},
                  {"tags", i % 4 == 0 ? Json::array({"work"}) : Json::array()},
                  {"note", ""}};
        if (i % 7 == 0) peer["password"] = "pw-" + n;
        peers.push_back(std::move(peer));
    }
    return peers;
}

// The main window signed in to the loopback account server, whose personal book holds 10,000
// peers and is the current book after a first pull.
struct SignedInWindow : AbModelTest {
    SignedInWindow() {
        server::Fixture fixture = baseFixture();
        fixture.personal.peers = tenThousandPeers();
        fixture.shared.clear();
        serve(std::move(fixture));
        pull();
        if (ab().current()->peers().size() != kPeers) std::abort();
    }
    void TestBody() override {}

    void pullCurrent() {
        quillmar::testing::runTask(ab().pullAb(ForcePullAb::current), 60000);
        waitForPulls();
        if (ab().current()->peers().size() != kPeers) std::abort();
    }

    std::string baseUrl() const { return accountServer->base_url(); }
};

void runUntil(const bool& done) {
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// One page by the bare client, parsed; the page's items are counted into `items`.
void barePage(QNetworkAccessManager& client, const QString& baseUrl, int page, std::size_t& items) {
    QUrl url(baseUrl + QStringLiteral("/api/ab/peers"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("current"), QString::number(page));
    query.addQueryItem(QStringLiteral("pageSize"), QString::number(kPageSize));
    query.addQueryItem(QStringLiteral("ab"), QStringLiteral("g-personal"));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(kToken));
    QNetworkReply* reply = client.post(request, QByteArray());
    bool done = false;
    QObject::connect(reply, &QNetworkReply::finished, [&] { done = true; });
    runUntil(done);
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) std::abort();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    const Json parsed = Json::parse(body.constData(), body.constData() + body.size());
    items += parsed.at("data").size();
}

void BM_PullTenThousandPeerBookVsBareRequests(benchmark::State& state) {
    SignedInWindow window;
    const QString baseUrl = QString::fromStdString(window.baseUrl());
    QNetworkAccessManager bare;
    bench::compare(
        state, [&] { window.pullCurrent(); },
        [&] {
            std::size_t items = 0;
            for (int page = 1; page <= kPeers / kPageSize; ++page) barePage(bare, baseUrl, page, items);
            if (items != kPeers) std::abort();
        });
    state.SetItemsProcessed(state.iterations() * kPeers);
}

// A few seconds, so that one slow or fast round of either side does not decide the ratio.
BENCHMARK(BM_PullTenThousandPeerBookVsBareRequests)->MinTime(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return quillmar::bench::runWidgetBenchmarks(argc, argv); }
