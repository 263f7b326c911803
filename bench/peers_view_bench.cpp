// The peers views' costs beside plain baselines, measured in the same run:
// - matching 10,000 records for each sort key and for a search text, beside std::sort of the same
//   keys plus a lower-cased substring scan;
// - 1,000 grid cards built and laid out offscreen by a peers view, beside 1,000 bare widgets of
//   two labels each, laid out the same way.
#include <QCoreApplication>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/compare.h"
#include "bench/session_bench_support.h"
#include "tests/ui/support/session_window_fixture.h"
#include "ui/common/widgets/peers/peer_card.h"
#include "ui/common/widgets/peers/peers_view.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/utils/instance_registry.h"

namespace {

using namespace quillmar;
using bench::compare;
using model::Peer;

QList<Peer> records(int count) {
    QList<Peer> peers;
    peers.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Scrambled IDs, so that no order is given.
        const int n = (i * 7919) % count;
        peers.append(Peer{.id = QString::number(100000000 + n),
                          .username = QString("User%1").arg(n % 97),
                          .hostname = QString("Host-%1").arg((n * 31) % 1000),
                          .alias = n % 5 == 0 ? QString("Alias %1").arg(n) : QString(),
                          .online = n % 3 == 0});
    }
    return peers;
}

// The baseline: the same key for each record, std::sort, then a lower-cased substring scan.
QList<Peer> sortAndScan(const QList<Peer>& peers, int key, const QString& search) {
    std::vector<std::pair<QString, int>> keys;
    keys.reserve(peers.size());
    for (int i = 0; i < peers.size(); ++i) {
        const Peer& p = peers[i];
        QString k = key == 0   ? p.getId()
                    : key == 1 ? p.hostname.toLower()
                    : key == 2 ? p.username.toLower()
                               : QString(p.online ? "0" : "1");
        keys.emplace_back(std::move(k), i);
    }
    std::sort(keys.begin(), keys.end());
    QList<Peer> out;
    out.reserve(peers.size());
    const QString query = search.toLower();
    for (const auto& [k, index] : keys) {
        const Peer& p = peers[index];
        if (query.isEmpty() || p.id.toLower().contains(query) || p.hostname.toLower().contains(query) ||
            p.username.toLower().contains(query) || p.alias.toLower().contains(query))
            out.append(p);
    }
    return out;
}

void BM_MatchPeersVsSortAndScan(benchmark::State& state) {
    const int key = static_cast<int>(state.range(0));
    const bool searching = state.range(1) != 0;
    const QList<Peer> peers = records(10'000);
    const QString search = searching ? QStringLiteral("host-1") : QString();
    const QString sortKey = peers_view::peerSortTypeValues().at(key);
    state.SetLabel((sortKey + (searching ? " + search" : "")).toStdString());
    compare(
        state,
        [&] {
            benchmark::DoNotOptimize(
                peers_view::matchPeers(peers, peers_view::MatchRequest{.searchText = search, .sortKey = sortKey}));
        },
        [&] { benchmark::DoNotOptimize(sortAndScan(peers, key, search)); });
}

BENCHMARK(BM_MatchPeersVsSortAndScan)->ArgsProduct({{0, 1, 2, 3}, {0}})->Args({0, 1})->Unit(benchmark::kMillisecond);

// A main window over the recording core, its global session object registered.
struct MainWindow : quillmar::testing::SessionWindowTest {
    MainWindow() : SessionWindowTest(quillmar::testing::kRemoteWindowStart, true) {
        instance->component<utils::InstanceRegistry>().put(model::kGlobalFfiTag, ffi);
        root.show();
    }
    void TestBody() override {}
};

void layOut() { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); }

void BM_ThousandGridCardsVsBareWidgets(benchmark::State& state) {
    MainWindow window;
    QWidget* view = peers_view::buildFavoritePeersView(*window.instance, &window.root);
    view->resize(1200, 800);
    view->show();
    QJsonArray list;
    for (const Peer& peer : records(1000)) {
        list.append(QJsonObject{
            {"id", peer.id}, {"username", peer.username}, {"hostname", peer.hostname}, {"platform", "Linux"}});
    }
    const QJsonObject event{{"name", "load_fav_peers"},
                            {"peers", QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))}};
    quillmar::testing::runTask([](native_model::PlatformFFI& platform, QJsonObject e) -> QCoro::Task<void> {
        co_await platform.tryHandle(e);
    }(native_model::PlatformFFI::of(*window.instance), event));
    layOut();
    utils::Observable<QString>& search = peers_view::peerSearchText(*window.instance);
    QWidget bareParent(&window.root);
    bareParent.resize(1200, 800);
    bareParent.show();
    bool blank = false;
    compare(
        state,
        [&] {
            // A blank search shows every record again: the view builds all its cards anew.
            blank = !blank;
            search.set(blank ? QStringLiteral(" ") : QString());
            layOut();
        },
        [&] {
            qDeleteAll(bareParent.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
            for (int i = 0; i < 1000; ++i) {
                auto* card = new QWidget(&bareParent);
                auto* column = new QVBoxLayout(card);
                column->addWidget(new QLabel(QStringLiteral("123 456 789"), card));
                column->addWidget(new QLabel(QStringLiteral("user@host"), card));
                card->setGeometry((i % 5) * 232, (i / 5) * 152, 220, 140);
                card->show();
            }
            layOut();
        });
    state.SetItemsProcessed(state.iterations() * 1000);
}

// A few seconds, so that one slow or fast round of either side does not decide the ratio.
BENCHMARK(BM_ThousandGridCardsVsBareWidgets)->MinTime(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return quillmar::bench::runWidgetBenchmarks(argc, argv); }
