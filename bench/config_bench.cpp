// The configuration store's hot paths beside bare baselines measured in the same run: each row
// reports its own time, the baseline's time per operation ("baseline_ns") and the ratio.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <toml++/toml.h>

#include "bench/compare.h"
#include "libs/vorn_common/src/config/config2.h"
#include "libs/vorn_common/src/config/json_forms.h"
#include "libs/vorn_common/src/config/options.h"

namespace {

using quillmar::bench::compare;
namespace config = vorn_common::config;

constexpr int kOptions = 200;

// Keys run from option-key-0 upward, each with a distinct value: option 2 holds "value of option
// 15838". The largest count used here, 4000, keeps i * 7919 below 32 million, well inside an int.
config::OptionMap sample_options(int count = kOptions) {
    config::OptionMap options;
    for (int i = 0; i < count; ++i)
        options["option-key-" + std::to_string(i)] = "value of option " + std::to_string(i * 7919);
    return options;
}

// Lists every sample key exactly once in a scattered order, because 37 and 200 share no factor: i
// = 5 gives key 185 and i = 6 gives 222 % 200 = 22. Each lookup therefore hits, as long as the
// multiplier stays coprime to kOptions.
std::vector<std::string> sample_keys() {
    std::vector<std::string> keys;
    for (int i = 0; i < kOptions; ++i) keys.push_back("option-key-" + std::to_string((i * 37) % kOptions));
    return keys;
}

// A store over a fresh home directory, holding the sample options, removed at exit.
struct BenchHome {
    BenchHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qm-bench-XXXXXX").string();
        // mkdtemp replaces the X's inside the string itself, so the path is taken from pattern
        // only after the call.
        if (!::mkdtemp(pattern.data())) std::abort();
        path = pattern;
        ::setenv("HOME", path.c_str(), 1);
        // HOME has to point at the new directory before the store is constructed, or the store
        // would not lie in it.
        config::StoreSetup setup;
        setup.app_name = "QuillmarBench" + std::to_string(::getpid());
        store = std::make_unique<config::Store>(setup);
        config::set_options(sample_options(), *store);
    }
    ~BenchHome() {
        // The store goes before its directory does; left to member destruction, it would outlive
        // the files removed below.
        store.reset();
        std::filesystem::remove_all(path);
    }
    std::filesystem::path path;
    std::unique_ptr<config::Store> store;
};

// Built on the first call and shared by the benchmarks that need a store, so its setup stays
// outside their timed loops.
BenchHome& bench_home() {
    static BenchHome home;
    return home;
}

void BM_GetOptionVsMapLookup(benchmark::State& state) {
    config::Store& store = *bench_home().store;
    const config::OptionMap map = sample_options();
    const std::vector<std::string> keys = sample_keys();
    // Separate counters let both sides walk the same key sequence from its start.
    size_t i = 0, j = 0;
    compare(
        state, [&] { benchmark::DoNotOptimize(config::get_option(keys[i++ % keys.size()], store)); },
        [&] {
            auto it = map.find(keys[j++ % keys.size()]);
            // Copies the value out, so the baseline pays for a string as well as the lookup.
            std::string value = it == map.end() ? std::string() : it->second;
            benchmark::DoNotOptimize(value);
        });
}

void BM_GetOptionsVsMapCopy(benchmark::State& state) {
    config::Store& store = *bench_home().store;
    const config::OptionMap map = sample_options();
    compare(
        state, [&] { benchmark::DoNotOptimize(config::get_options(store)); },
        [&] {
            config::OptionMap copy = map;
            benchmark::DoNotOptimize(copy);
        });
}

// The record carries the same 200 options the shared store was filled with, so the option-reading
// rows don't depend on running before this one.
void BM_StoreConfig2VsTomlParseAndSerialise(benchmark::State& state) {
    config::Store& store = *bench_home().store;
    config::Config2 record;
    record.options = sample_options();
    record.unlock_pin = "1234";
    const std::string text = *config::config2_to_toml(record);
    compare(
        state, [&] { config::store_config2(record, store); },
        [&] {
            toml::table table = toml::parse(text);
            std::ostringstream out;
            out << table;
            benchmark::DoNotOptimize(out.str());
        });
}

// The baseline also parses, while the subject only renders, so a ratio of 1 means rendering costs
// as much as both toml++ steps together.
void BM_RenderConfig2VsTomlParseAndSerialise(benchmark::State& state) {
    config::Config2 record;
    record.options = sample_options();
    const std::string text = *config::config2_to_toml(record);
    compare(
        state, [&] { benchmark::DoNotOptimize(config::config2_to_toml(record)); },
        [&] {
            toml::table table = toml::parse(text);
            std::ostringstream out;
            out << table;
            benchmark::DoNotOptimize(out.str());
        });
}

// The record's JSON form (as the IPC messages carry it) with state.range(0) options, beside
// dumping the same form already built: the ratio is what building the tree adds, and it stays
// flat as the options grow only when building is linear.
void BM_Config2JsonVsDump(benchmark::State& state) {
    config::Config2 record;
    record.options = sample_options(static_cast<int>(state.range(0)));
    // Built once outside the timing, so the baseline pays for the dump alone; a ratio of 1.5 means
    // building adds half a dump's time.
    const nlohmann::ordered_json built = config::config2_to_json(record);
    compare(
        state, [&] { benchmark::DoNotOptimize(config::compact_json(config::config2_to_json(record))); },
        [&] { benchmark::DoNotOptimize(config::compact_json(built)); });
}

BENCHMARK(BM_GetOptionVsMapLookup);
BENCHMARK(BM_GetOptionsVsMapCopy);
BENCHMARK(BM_StoreConfig2VsTomlParseAndSerialise)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderConfig2VsTomlParseAndSerialise)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Config2JsonVsDump)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
