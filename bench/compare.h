#pragma once

#include <chrono>

#include <benchmark/benchmark.h>

namespace quillmar::bench {

// Times `subject` in the benchmark loop, then `baseline` for as many iterations, and reports the
// baseline's time per operation ("baseline_ns") and the ratio of the two ("ratio").
template <class Subject, class Baseline>
void compare(benchmark::State& state, Subject subject, Baseline baseline) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (auto _ : state) subject();
    const double subject_ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    const auto base_start = Clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) baseline();
    const double baseline_ns = std::chrono::duration<double, std::nano>(Clock::now() - base_start).count();
    const double n = static_cast<double>(state.iterations());
    state.counters["baseline_ns"] = baseline_ns / n;
    state.counters["ratio"] = baseline_ns > 0 ? subject_ns / baseline_ns : 0;
}

}  // namespace quillmar::bench
