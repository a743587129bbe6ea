// Throughput of the level meters' feed paths, in samples per second per
// channel (items_per_second): the VU meter (its detector interpolated to
// eight points per sample at 48 kHz, two at 192 kHz), and the peak programme meter in
// sample-peak (digital) and quasi-peak (DIN) ballistics, each with and
// without 4x true-peak detection, at 48 and 192 kHz; beside them the
// loudness meter's feed with and without true peak, on the same signal and
// blocks.
#include "core/loudness.h"
#include "core/ppm.h"
#include "core/vu.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kBlock = 1024;  // the engine feeds at most 1024 samples per call

std::vector<float> programme(int n, double rate, double phase) {
    std::vector<float> x(n);
    unsigned seed = 12345u + unsigned(phase * 1000);
    for (int i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = (double(seed >> 8) / 16777216.0 - 0.5) * 0.1;
        x[i] = float(0.5 * std::sin(2.0 * 3.141592653589793 * 997.0 * i / rate + phase) + noise);
    }
    return x;
}

void BM_VuProcess(benchmark::State& state) {
    const int rate = int(state.range(0));
    vu_config c;
    vu_config_default(&c, rate);
    vu_meter* m = vu_create(&c, nullptr);
    std::vector<double> l(kBlock), r(kBlock);
    const std::vector<float> fl = programme(kBlock, rate, 0.0), fr = programme(kBlock, rate, 1.0);
    for (int i = 0; i < kBlock; ++i) {
        l[i] = fl[i];
        r[i] = fr[i];
    }
    for (auto _ : state) {
        vu_process(m, l.data(), r.data(), kBlock);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.SetLabel(rate < 176400 ? "stereo, 8 points per sample" : "stereo, 2 points per sample");
    std::free(m);
}
BENCHMARK(BM_VuProcess)->ArgNames({"rate"})->Arg(48000)->Arg(192000);

ppm_config ppmConfig(int rate, int type, bool oversample, int channels) {
    ppm_config c;
    if (type < 0)
        ppm_config_default(&c, rate);
    else
        ppm_config_preset(&c, type, rate);
    c.oversample = oversample;
    c.channels = channels;
    return c;
}

const char* ppmLabel(int type, bool oversample) {
    if (type < 0) return oversample ? "digital, true peak" : "digital, sample peak";
    return oversample ? "DIN quasi-peak, true peak" : "DIN quasi-peak, sample peak";
}

// Args: rate, type (-1 digital, 0 DIN), oversample.
void BM_PpmProcessStereo(benchmark::State& state) {
    const int rate = int(state.range(0));
    const int type = int(state.range(1));
    const bool os = state.range(2) != 0;
    const ppm_config c = ppmConfig(rate, type, os, 2);
    ppm_meter* m = ppm_create(&c, nullptr);
    const std::vector<float> l = programme(kBlock, rate, 0.0), r = programme(kBlock, rate, 1.0);
    for (auto _ : state) {
        ppm_process_stereo(m, l.data(), r.data(), kBlock);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.SetLabel(ppmLabel(type, os));
    std::free(m);
}

// Six channels (5.1) through ppm_process_multi; same args.
void BM_PpmProcessMulti(benchmark::State& state) {
    const int rate = int(state.range(0));
    const int type = int(state.range(1));
    const bool os = state.range(2) != 0;
    const ppm_config c = ppmConfig(rate, type, os, 6);
    ppm_meter* m = ppm_create(&c, nullptr);
    std::vector<std::vector<float>> x;
    const float* ptrs[6];
    for (int ch = 0; ch < 6; ++ch) x.push_back(programme(kBlock, rate, 0.5 * ch));
    for (int ch = 0; ch < 6; ++ch) ptrs[ch] = x[ch].data();
    for (auto _ : state) {
        ppm_process_multi(m, ptrs, 6, kBlock);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.SetLabel(ppmLabel(type, os));
    std::free(m);
}

void ppmArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"rate", "type", "os"});
    for (int rate : {48000, 192000})
        for (int type : {-1, 0})
            for (int os : {0, 1}) b->Args({rate, type, os});
}
BENCHMARK(BM_PpmProcessStereo)->Apply(ppmArgs);
BENCHMARK(BM_PpmProcessMulti)->Apply(ppmArgs);

// Args: rate, true peak. Stereo, and six channels (5.1) through the multi feed.
void BM_LoudProcessStereo(benchmark::State& state) {
    loud_config c;
    loud_config_default(&c);
    c.sample_rate = double(state.range(0));
    c.true_peak = state.range(1) != 0;
    loud_meter* m = loud_create(&c, nullptr);
    loud_start(m);
    const std::vector<float> l = programme(kBlock, c.sample_rate, 0.0), r = programme(kBlock, c.sample_rate, 1.0);
    for (auto _ : state) {
        loud_process_stereo(m, l.data(), r.data(), kBlock);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.SetLabel(c.true_peak ? "loudness, true peak" : "loudness");
    loud_destroy(m);
}

void BM_LoudProcessMulti(benchmark::State& state) {
    loud_config c;
    loud_config_default(&c);
    c.sample_rate = double(state.range(0));
    c.true_peak = state.range(1) != 0;
    loud_meter* m = loud_create(&c, nullptr);
    loud_set_channel_mode(m, 2);
    loud_start(m);
    std::vector<std::vector<float>> x;
    const float* ptrs[6];
    for (int ch = 0; ch < 6; ++ch) x.push_back(programme(kBlock, c.sample_rate, 0.5 * ch));
    for (int ch = 0; ch < 6; ++ch) ptrs[ch] = x[ch].data();
    for (auto _ : state) {
        loud_process_multi(m, ptrs, 6, kBlock);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.SetLabel(c.true_peak ? "loudness, true peak" : "loudness");
    loud_destroy(m);
}

void loudArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"rate", "tp"});
    for (int rate : {48000, 192000})
        for (int tp : {0, 1}) b->Args({rate, tp});
}
BENCHMARK(BM_LoudProcessStereo)->Apply(loudArgs);
BENCHMARK(BM_LoudProcessMulti)->Apply(loudArgs);

}  // namespace

BENCHMARK_MAIN();
