// Throughput of the loudness meter's feed path (stereo, true peak on, 512-
// sample blocks) against libebur128 measuring the same data with momentary,
// short-term, integrated, loudness range and true peak, at 48 and 192 kHz.
// Prints the ratio of the two throughputs after the benchmark table.
#include "core/loudness.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

const int kBlock = 512;

// Ten seconds of programme-like stereo: noise and tones at a moving level.
struct Programme {
    std::vector<float> left, right, interleaved;
    explicit Programme(double rate) {
        const size_t n = size_t(rate * 10);
        left.resize(n);
        right.resize(n);
        interleaved.resize(2 * n);
        std::mt19937 rng(1);
        std::normal_distribution<double> g(0, 1);
        double a = 0, b = 0;
        for (size_t i = 0; i < n; ++i) {
            const double t = double(i) / rate;
            const double gain = std::pow(10, (-24 + 8 * std::sin(2 * M_PI * t / 7)) / 20);
            a = 0.95 * a + 0.05 * g(rng);
            b = 0.95 * b + 0.05 * g(rng);
            left[i] = float(gain * (3 * a + 0.3 * std::sin(2 * M_PI * 440 * t)));
            right[i] = float(gain * (3 * b + 0.3 * std::sin(2 * M_PI * 660 * t)));
            interleaved[2 * i] = left[i];
            interleaved[2 * i + 1] = right[i];
        }
    }
};

const Programme& programme(double rate) {
    static std::map<double, Programme> cache;
    auto it = cache.find(rate);
    if (it == cache.end()) it = cache.emplace(rate, Programme(rate)).first;
    return it->second;
}

void BM_Loudness(benchmark::State& state) {
    const double rate = double(state.range(0));
    const Programme& p = programme(rate);
    loud_config c;
    loud_config_default(&c);
    c.sample_rate = rate;
    loud_meter* m = loud_create(&c, nullptr);
    loud_start(m);
    const size_t n = p.left.size();
    size_t pos = 0;
    for (auto _ : state) {
        if (pos + kBlock > n) pos = 0;
        loud_process_stereo(m, p.left.data() + pos, p.right.data() + pos, kBlock);
        pos += kBlock;
    }
    loud_snapshot r;
    loud_read(m, &r);
    benchmark::DoNotOptimize(r);
    loud_destroy(m);
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.SetLabel("frames");
}

void BM_Libebur128(benchmark::State& state) {
    const double rate = double(state.range(0));
    const Programme& p = programme(rate);
    ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(rate),
                                     EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA |
                                         EBUR128_MODE_TRUE_PEAK);
    const size_t n = p.left.size();
    size_t pos = 0;
    for (auto _ : state) {
        if (pos + kBlock > n) pos = 0;
        ebur128_add_frames_float(st, p.interleaved.data() + 2 * pos, kBlock);
        pos += kBlock;
    }
    double tp = 0;
    ebur128_true_peak(st, 0, &tp);
    benchmark::DoNotOptimize(tp);
    ebur128_destroy(&st);
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.SetLabel("frames");
}

BENCHMARK(BM_Loudness)->Arg(48000)->Arg(192000)->MinTime(0.5);
BENCHMARK(BM_Libebur128)->Arg(48000)->Arg(192000)->MinTime(0.5);

// Collects frames per second of every run for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rate;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            auto it = r.counters.find("items_per_second");
            if (it != r.counters.end()) rate[r.benchmark_name()] = it->second.value;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* r : {"48000", "192000"}) {
        const std::string ours = std::string("BM_Loudness/") + r + "/min_time:0.500";
        const std::string theirs = std::string("BM_Libebur128/") + r + "/min_time:0.500";
        if (reporter.rate.count(ours) && reporter.rate.count(theirs))
            std::printf("%s Hz stereo, true peak on: %.1f M frames/s vs libebur128 %.1f M frames/s: ratio %.2fx\n", r,
                        reporter.rate[ours] / 1e6, reporter.rate[theirs] / 1e6,
                        reporter.rate[ours] / reporter.rate[theirs]);
    }
    benchmark::Shutdown();
    return 0;
}
