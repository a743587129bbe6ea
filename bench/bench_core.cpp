// Throughput of the analysis core's feed paths.
#include "core/true_peak.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

static void BM_TruePeakStep(benchmark::State& state) {
    const auto* t = true_peak_fir(1);
    std::vector<double> x(4096);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.01 * double(i));
    double h[12] = {};
    std::int32_t idx = 0;
    double m = 0;
    for (auto _ : state) {
        for (double v : x) true_peak_step(t, v, h, &idx, &m);
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(x.size()));
}
BENCHMARK(BM_TruePeakStep);

BENCHMARK_MAIN();
