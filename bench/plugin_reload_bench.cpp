// A plugin's reloaded descriptions merged by key into a location that holds as many, beside filling
// an insertion-ordered map of the same keys, measured in the same run: the row reports its own
// time, the baseline's time per operation ("baseline_ns") and the ratio.
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

#include <benchmark/benchmark.h>

#include "bench/compare.h"
#include "ui/plugin/model.h"

namespace {

using quillmar::bench::compare;
using quillmar::plugin::LocationModel;
using quillmar::plugin::UiButton;
using quillmar::plugin::UiCheckbox;
using quillmar::plugin::UiType;

constexpr int kDescriptors = 1000;

// Every second descriptor a checkbox; `text` tells the reload from the held list apart.
std::vector<UiType> descriptors(const QString& text) {
    std::vector<UiType> out;
    out.reserve(kDescriptors);
    for (int n = 0; n < kDescriptors; ++n) {
        const QString key = QStringLiteral("option-%1").arg(n);
        if (n % 2 == 0) {
            out.emplace_back(UiCheckbox{.key = key, .text = text, .tooltip = QStringLiteral("tip"), .action = {}});
        } else {
            out.emplace_back(UiButton{.key = key, .text = text, .tooltip = {}, .action = {}, .icon = {}});
        }
    }
    return out;
}

// The same keys in the same order into an insertion-ordered map: a key list and an index.
qsizetype fillOrderedMap(const std::vector<UiType>& incoming) {
    QStringList keys;
    QHash<QString, qsizetype> index;
    keys.reserve(static_cast<qsizetype>(incoming.size()));
    index.reserve(static_cast<qsizetype>(incoming.size()));
    for (const UiType& descriptor : incoming) {
        if (!index.contains(descriptor.key())) {
            index.insert(descriptor.key(), keys.size());
            keys.append(descriptor.key());
        }
    }
    return keys.size();
}

void BM_ReloadMergeVsOrderedMap(benchmark::State& state) {
    LocationModel location;
    location.add(QStringLiteral("plugin"), descriptors(QStringLiteral("held")));
    const std::vector<UiType> incoming = descriptors(QStringLiteral("reloaded"));
    location.add(QStringLiteral("plugin"), incoming);
    const auto merged = location.find(QStringLiteral("plugin"));
    if (merged->descriptors().size() != kDescriptors || fillOrderedMap(incoming) != kDescriptors ||
        merged->descriptors().back() != incoming.back()) {
        state.SkipWithError("the reload did not merge 1,000 descriptors by key");
        return;
    }
    compare(
        state, [&] { location.add(QStringLiteral("plugin"), incoming); },
        [&] { benchmark::DoNotOptimize(fillOrderedMap(incoming)); });
}

BENCHMARK(BM_ReloadMergeVsOrderedMap)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
