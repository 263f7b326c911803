// 10,000 full-form peer records loaded into a window's peer list as the core's load event brings
// them: the "peers" text decoded into records, which replace the 10,000 the list holds, each
// keeping the online state of its listed namesake. Against a bare nlohmann parse of the same text.

#include <QJsonObject>
#include <QString>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "bench/compare.h"
#include "tests/ui/support/bridge_harness.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/models/peer_model.h"
#include "ui/utils/ui_instance.h"

namespace {

using namespace quillmar;

constexpr int kPeers = 10'000;

// Every member of the full form filled, with names of mixed length and some non-ASCII text.
std::string peersText() {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (int i = 0; i < kPeers; ++i) {
        model::Peer peer;
        // IDs are unique and 7 apart, from 100000000 to 100069993. The benchmark rebuilds some of
        // them with the same formula for its online list, so both must change together.
        peer.id = QString::number(100'000'000 + i * 7);
        // The product is unsigned and wraps at 32 bits, so it fills at most 8 of the 16 padded hex
        // digits; four repeats give 64 characters. For i = 1 the repeated part is
        // 000000009e3779b1.
        peer.hash = QStringLiteral("%1").arg(i * 2654435761u, 16, 16, QLatin1Char('0')).repeated(4);
        peer.password = i % 5 == 0 ? QStringLiteral("shared-%1").arg(i) : QString();
        peer.username = i % 3 == 0 ? QStringLiteral("J\u00fcrgen") : QStringLiteral("alice");
        peer.hostname = QStringLiteral("workstation-%1.office.example.com").arg(i);
        peer.platform = i % 2 ? QStringLiteral("Linux") : QStringLiteral("Mac OS");
        peer.alias = i % 4 == 0 ? QStringLiteral("Build box %1").arg(i) : QString();
        peer.tags = i % 2 ? QStringList{QStringLiteral("work"), QStringLiteral("ci")} : QStringList{};
        peer.forceAlwaysRelay = i % 7 == 0;
        peer.rdpPort = i % 9 == 0 ? QStringLiteral("3389") : QString();
        peer.rdpUsername = i % 9 == 0 ? QStringLiteral("admin") : QString();
        peer.loginName = QStringLiteral("user%1").arg(i % 50);
        peer.device_group_name = QStringLiteral("Group %1").arg(i % 20);
        peer.same_server = i % 2 == 0;
        list.push_back(peer.toJson());
    }
    return list.dump();
}

// A window's recent-peers list, fed through the window's handler registry.
struct PeerListWindow {
    // The library may call the benchmark function several times while it settles the iteration
    // count, and each call builds a new window, so the counter gives each one an ID of its own.
    static host_api::WindowId nextWindowId() {
        static host_api::WindowId next = 1;
        return next++;
    }

    // Order matters in these members: ffi is attached to instance and platform, and peers is built
    // on instance, so both come after what they use and are destroyed before it.
    testing::FakePlatformInfo platform;
    UiInstance instance{UiInstance::Environment{}, nextWindowId()};
    native_model::PlatformFFI& ffi = native_model::PlatformFFI::attach(instance, platform);
    model::Peers peers{instance, {}, QStringLiteral("load_recent_peers"), QStringLiteral("recent peer")};

    void dispatch(const QJsonObject& event) {
        QCoro::Task<bool> handled = ffi.tryHandle(event);
        // Nothing here runs the event loop, so a handler that suspended would leave the event half
        // handled and the timing short. The process ends instead.
        if (!handled.isReady()) std::abort();
    }
};

void BM_ReloadTenThousandPeersVsParse(benchmark::State& state) {
    const std::string text = peersText();
    const QJsonObject load{{QStringLiteral("name"), QStringLiteral("load_recent_peers")},
                           {QStringLiteral("peers"), QString::fromStdString(text)}};
    PeerListWindow window;
    window.dispatch(load);
    QStringList online;
    // Every tenth record is marked online, 1,000 in all: 100000000, 100000070 and so on.
    for (int i = 0; i < kPeers; i += 10) online << QString::number(100'000'000 + i * 7);
    window.dispatch({{QStringLiteral("name"), QStringLiteral("callback_query_onlines")},
                     {QStringLiteral("onlines"), online.join(QLatin1Char(','))},
                     {QStringLiteral("offlines"), QString()}});
    // The front record has the first ID of the online list, so this passes only if both the load
    // and the online event took effect.
    if (window.peers.peers().size() != kPeers || !window.peers.peers().front().online) {
        state.SkipWithError("the list did not load");
        return;
    }
    bench::compare(
        state,
        [&] {
            // The event was built before timing, so making the QString from the text is not
            // counted.
            window.dispatch(load);
            if (window.peers.peers().size() != kPeers) std::abort();
            benchmark::DoNotOptimize(window.peers.peers().constData());
        },
        [&] {
            const nlohmann::json parsed = nlohmann::json::parse(text);
            if (parsed.size() != kPeers) std::abort();
            // The parsed tree is freed when the lambda returns, so the baseline pays for its
            // destruction as well as the parse.
            benchmark::DoNotOptimize(&parsed);
        });
    state.counters["records"] = kPeers;
}

}  // namespace

BENCHMARK(BM_ReloadTenThousandPeersVsParse)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
