// The IP whitelist check beside the split it cannot avoid, measured in the same run: each row
// reports its own time, the baseline's time per operation ("baseline_ns"), the ratio, and the
// 1 ms a 10,000-character entry must be answered in ("target_ns").
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include "bench/compare.h"
#include "ui/common/whitelist.h"

namespace {

using quillmar::bench::compare;

const QRegularExpression& separators() {
    static const QRegularExpression pattern(QStringLiteral("[\\s,;\\n]+"));
    return pattern;
}

void run(benchmark::State& state, const QString& text) {
    compare(
        state, [&] { benchmark::DoNotOptimize(quillmar::common::checkWhitelist(text)); },
        [&] { benchmark::DoNotOptimize(text.trimmed().split(separators())); });
    state.counters["target_ns"] = 1e6;
}

// Hex digits without separators are what makes a backtracking IPv6 pattern explode.
void BM_HostileEntryVsSplit(benchmark::State& state) { run(state, QString(10000, u'a')); }

// Pieces just under the length limit that only the IPv6 pattern's backtracking could refuse,
// filling 10,000 characters; the first one already ends the check.
void BM_HostilePiecesAtTheLimitVsSplit(benchmark::State& state) {
    QStringList pieces;
    while (pieces.join(u' ').size() < 10000) {
        pieces << QStringLiteral("aaaaaaaaaaaaaaaaaaaa::aaaaaaaaaaaaaaaaaaa/0")
               << QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa:");
    }
    run(state, pieces.join(u' ').left(10000));
}

void BM_ThousandAddressesVsSplit(benchmark::State& state) {
    QStringList entries;
    for (int i = 0; i < 500; ++i) {
        entries << QStringLiteral("10.%1.%2.1/24").arg(i / 256).arg(i % 256)
                << QStringLiteral("2001:db8::%1/64").arg(i, 0, 16);
    }
    run(state, entries.join(u'\n'));
}

BENCHMARK(BM_HostileEntryVsSplit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostilePiecesAtTheLimitVsSplit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThousandAddressesVsSplit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
