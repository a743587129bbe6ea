// Speed of the spectrum path: the FFT layer against pocketfft called
// directly, one full analyser frame at the largest size and finest bands,
// the audio-thread push, and the resampler at every accepted rate.
#include "core/fft.h"
#include "core/resampler.h"
#include "core/spectrum.h"

// The same pocketfft configuration as the FFT layer's.
#define POCKETFFT_NO_MULTITHREADING
#define POCKETFFT_NO_VECTORS
#include <algorithm>
#include <gemmi/third_party/pocketfft_hdronly.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

std::vector<double> noise(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> x(size_t(n), 0.0);
    for (auto& v : x) v = u(rng);
    return x;
}

// The FFT layer (copy into the output array, transform in place, rearrange
// to complex pairs).
void BM_FftLayer(benchmark::State& state) {
    const int n = int(state.range(0));
    auto* in = static_cast<double*>(fft_malloc(sizeof(double) * size_t(n)));
    auto* out = static_cast<fft_complex*>(fft_malloc(sizeof(fft_complex) * size_t(n / 2 + 1)));
    const auto x = noise(n, 1);
    std::memcpy(in, x.data(), sizeof(double) * size_t(n));
    fft_plan* plan = fft_plan_r2c(n, in, out);
    for (auto _ : state) {
        fft_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
    fft_destroy_plan(plan);
    std::free(in);
    std::free(out);
}
BENCHMARK(BM_FftLayer)->RangeMultiplier(2)->Range(2048, 32768);

// pocketfft directly: the in-place transform destroys its input, so a caller
// that keeps its samples copies them first, as the layer does.
void BM_PocketfftRaw(benchmark::State& state) {
    const int n = int(state.range(0));
    pocketfft::detail::pocketfft_r<double> plan(static_cast<size_t>(n));
    const auto x = noise(n, 1);
    auto* buf = static_cast<double*>(fft_malloc(sizeof(double) * size_t(n + 2)));
    for (auto _ : state) {
        std::memcpy(buf, x.data(), sizeof(double) * size_t(n));
        plan.exec(buf, 1.0, true);
        benchmark::DoNotOptimize(buf);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
    std::free(buf);
}
BENCHMARK(BM_PocketfftRaw)->RangeMultiplier(2)->Range(2048, 32768);

// Both, interleaved in rounds so that load from other processes falls on
// both alike; reports each one's time per transform and the layer's
// overhead in per cent.
void BM_FftLayerOverhead(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    const int n = int(state.range(0));
    const int reps = std::max(4, 262144 / n);
    auto* in = static_cast<double*>(fft_malloc(sizeof(double) * size_t(n)));
    auto* out = static_cast<fft_complex*>(fft_malloc(sizeof(fft_complex) * size_t(n / 2 + 1)));
    auto* buf = static_cast<double*>(fft_malloc(sizeof(double) * size_t(n + 2)));
    const auto x = noise(n, 2);
    std::memcpy(in, x.data(), sizeof(double) * size_t(n));
    fft_plan* plan = fft_plan_r2c(n, in, out);
    pocketfft::detail::pocketfft_r<double> raw(static_cast<size_t>(n));
    double layer_s = 0, raw_s = 0;
    long count = 0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        for (int r = 0; r < reps; ++r) {
            fft_execute(plan);
            benchmark::ClobberMemory();
        }
        const auto t1 = clock::now();
        for (int r = 0; r < reps; ++r) {
            std::memcpy(buf, in, sizeof(double) * size_t(n));
            raw.exec(buf, 1.0, true);
            benchmark::ClobberMemory();
        }
        const auto t2 = clock::now();
        layer_s += std::chrono::duration<double>(t1 - t0).count();
        raw_s += std::chrono::duration<double>(t2 - t1).count();
        count += reps;
    }
    state.counters["layer_us"] = 1e6 * layer_s / double(count);
    state.counters["raw_us"] = 1e6 * raw_s / double(count);
    state.counters["overhead_pct"] = 100.0 * (layer_s - raw_s) / raw_s;
    fft_destroy_plan(plan);
    std::free(in);
    std::free(out);
    std::free(buf);
}
BENCHMARK(BM_FftLayerOverhead)->RangeMultiplier(2)->Range(2048, 32768)->Unit(benchmark::kMillisecond);

spec_analyzer* make_analyser(int size_code, int band_code, bool instant) {
    spec_config c;
    spec_config_default(&c);
    c.size_code = size_code;
    c.band_code = band_code;
    c.averaging = SPEC_AVG_CUMULATIVE;
    c.average_for_peaks = true;
    c.instant_bands = instant;
    spec_analyzer* a = spec_create(&c, nullptr);
    spec_set_enabled(a, true);
    return a;
}

// One worker frame at 32768 points and 1/48-octave bands: copy and window,
// FFT, power, cumulative average, peak tracking and the band integration
// (twice with the spectrograph's instantaneous bands).
void BM_SpectrumFrame32768(benchmark::State& state) {
    const bool instant = state.range(0) != 0;
    spec_analyzer* a = make_analyser(5, 7, instant);
    const auto x = noise(40000, 3);
    spec_push(a, x.data(), int(x.size()));
    for (auto _ : state) {
        a->frame_ready.store(true);
        benchmark::DoNotOptimize(spec_process(a));
    }
    state.counters["bands"] = a->band_count;
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    spec_destroy(a);
}
BENCHMARK(BM_SpectrumFrame32768)->Arg(0)->Arg(1)->ArgName("instant_bands")->Unit(benchmark::kMicrosecond);

// The audio thread's share: pushing 48 kHz samples into the ring.
void BM_SpectrumPush(benchmark::State& state) {
    spec_analyzer* a = make_analyser(4, 3, false);
    const auto x = noise(1024, 4);
    for (auto _ : state) {
        spec_push(a, x.data(), 1024);
        a->frame_ready.store(false);
    }
    state.SetItemsProcessed(state.iterations() * 1024);
    spec_destroy(a);
}
BENCHMARK(BM_SpectrumPush);

// Resampler throughput per accepted rate, in blocks of 1024 input samples;
// items are input samples.
void BM_Resampler(benchmark::State& state) {
    const int rate = int(state.range(0));
    rs_resampler* rs = rs_create(rate, nullptr);
    const auto x = noise(1024, 5);
    std::vector<double> out(size_t(rs_max_output(rs, 1024)));
    long produced = 0;
    for (auto _ : state) {
        const int m = rs_process(rs, x.data(), 1024, out.data(), int(out.size()));
        produced += m;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024);
    state.counters["out_per_s"] = benchmark::Counter(double(produced), benchmark::Counter::kIsRate);
    state.counters["taps_per_out"] = rs->taps_per_phase;
    // How many times faster than real time one channel runs.
    state.counters["audio_s_per_s"] =
        benchmark::Counter(double(state.iterations()) * 1024.0 / double(rate), benchmark::Counter::kIsRate);
    rs_destroy(rs);
}
BENCHMARK(BM_Resampler)->Arg(44100)->Arg(48000)->Arg(88200)->Arg(96000)->Arg(176400)->Arg(192000);

void BM_ResamplerCreate(benchmark::State& state) {
    const int rate = int(state.range(0));
    for (auto _ : state) rs_destroy(rs_create(rate, nullptr));
}
BENCHMARK(BM_ResamplerCreate)->Arg(44100)->Arg(96000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
