// The merge of every known peer for the ID field's suggestions beside the bookkeeping it cannot
// avoid, measured in the same run: each row reports its own time, the baseline's time per
// operation ("baseline_ns") and the ratio.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include "bench/compare.h"
#include "ui/models/all_peers_loader.h"

namespace {

using quillmar::bench::compare;
using quillmar::model::Peer;

Peer record(int n) {
    const QString id = QString::number(100'000'000 + n);
    return Peer{.id = id,
                .username = QStringLiteral("user%1").arg(n),
                .hostname = QStringLiteral("host-%1").arg(n),
                .platform = QStringLiteral("Linux"),
                .alias = n % 3 == 0 ? QStringLiteral("desk %1").arg(n) : QString(),
                .tags = {QStringLiteral("work")}};
}

QList<Peer> records(int first, int last) {
    QList<Peer> out;
    for (int n = first; n < last; ++n) out.append(record(n));
    return out;
}

// 10,000 peers over two books, the groups and the recent list, each overlapping the next by
// 1,000 or 500, and 500 recent ids without a record.
struct Sources {
    QList<Peer> books = records(0, 4000) + records(3000, 7000);
    QList<Peer> groups = records(6000, 8500);
    QList<Peer> lan;
    QList<Peer> recent = records(8000, 9500);
    QStringList recentIds = [] {
        QStringList ids;
        for (int n = 8000; n < 10000; ++n) ids.append(QString::number(100'000'000 + n));
        return ids;
    }();
};

// The same ids in the same order into an insertion-ordered map: a key list and an index.
qsizetype fillOrderedMap(const Sources& s) {
    QStringList keys;
    QHash<QString, qsizetype> index;
    const qsizetype most = s.books.size() + s.groups.size() + s.recent.size() + s.recentIds.size();
    keys.reserve(most);
    index.reserve(most);
    const auto put = [&](const QString& id) {
        if (!index.contains(id)) {
            index.insert(id, keys.size());
            keys.append(id);
        }
    };
    for (const QList<Peer>* list : {&s.books, &s.groups, &s.lan, &s.recent})
        for (const Peer& peer : *list) put(peer.id);
    for (const QString& id : s.recentIds) put(id);
    return keys.size();
}

void BM_AllPeersMergeVsOrderedMap(benchmark::State& state) {
    const Sources s;
    if (quillmar::model::mergeAllPeers(
            {.books = s.books, .groups = s.groups, .lan = s.lan, .recent = s.recent, .recentIds = s.recentIds})
                .size() != 10000 ||
        fillOrderedMap(s) != 10000) {
        state.SkipWithError("the sources do not hold 10,000 peers");
        return;
    }
    compare(
        state,
        [&] {
            benchmark::DoNotOptimize(quillmar::model::mergeAllPeers(
                {.books = s.books, .groups = s.groups, .lan = s.lan, .recent = s.recent, .recentIds = s.recentIds}));
        },
        [&] { benchmark::DoNotOptimize(fillOrderedMap(s)); });
}

BENCHMARK(BM_AllPeersMergeVsOrderedMap)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
