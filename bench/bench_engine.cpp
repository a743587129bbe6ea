// Cost of the analysis engine: the audio callback as a multiple of real time
// on one core (every tool shown, the worker running beside it), and the
// worker's share of one core while it keeps up with real-time audio.
//
// Prints Google Benchmark's table, then a summary table.
#include "plugin/Processor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <pthread.h>
#include <string>
#include <thread>
#include <time.h>

using namespace vanalume;
using Set = juce::AudioChannelSet;

namespace {

std::map<std::string, double> summary;  // figure name -> value

struct Playing : juce::AudioPlayHead {
    juce::int64 position = 0;
    juce::Optional<PositionInfo> getPosition() const override {
        PositionInfo info;
        info.setIsPlaying(true);
        info.setBpm(120.0);  // a host's transport carries a tempo
        info.setTimeInSamples(position);
        return info;
    }
};

struct Rig {
    VanaLumeProcessor p;
    Playing head;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    double rate;

    Rig(const Set& set, double r, int block, int fftOption, int bands) : rate(r) {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(set);
        layout.outputBuses.add(set);
        p.setBusesLayout(layout);
        for (auto& s : p.viewState.show) s.store(true);
        p.viewState.setSetting(rowFftSize, fftOption);
        p.viewState.setSetting(rowSurroundView, 4);  // per-channel loudness too in 5.1
        p.viewState.bands = bands;
        p.viewState.spectrumConfigCounter++;
        p.setPlayHead(&head);
        p.prepareToPlay(r, block);
        buffer.setSize(set.size(), block);
        // Programme: a different tone on every channel, at about -12 dBFS.
        for (int c = 0; c < set.size(); ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample(c, i, float(0.25 * std::sin(0.0131 * (c + 1) * i) + 0.001 * ((i * 7919) % 13)));
    }

    void block() {
        p.processBlock(buffer, midi);
        head.position += buffer.getNumSamples();
    }
};

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Multiples of real time from the calling thread's own CPU clock ("on one
// core"), so that other load on the machine does not count; the wall-clock
// figure is kept beside it.
void processBlockRealtime(benchmark::State& state, Set set, double rate, int block) {
    Rig rig(set, rate, block, 3, bandsThird);
    for (int i = 0; i < 200; ++i) rig.block();  // warm up: analysers configured, frames flowing
    const double cpu0 = threadCpuSeconds();
    for (auto _ : state) rig.block();
    const double cpu = threadCpuSeconds() - cpu0;
    const double audioSeconds = double(state.iterations()) * block / rate;
    state.counters["xRealtime"] = cpu > 0.0 ? audioSeconds / cpu : 0.0;
    state.counters["xRealtimeWall"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    state.counters["spectrum"] = rig.p.engine.spectrumActive.load() ? 1 : 0;
}

// The same after a minute of silence that followed the programme: every
// meter state has decayed towards zero, where subnormal numbers would slow
// the arithmetic down if the callback did not flush them.
void processBlockSilence(benchmark::State& state, Set set, double rate, int block) {
    Rig rig(set, rate, block, 3, bandsThird);
    for (int i = 0; i < 200; ++i) rig.block();
    rig.buffer.clear();
    for (int i = 0; i < int(60.0 * rate / block); ++i) rig.block();
    const double cpu0 = threadCpuSeconds();
    for (auto _ : state) rig.block();
    const double cpu = threadCpuSeconds() - cpu0;
    const double audioSeconds = double(state.iterations()) * block / rate;
    state.counters["xRealtime"] = cpu > 0.0 ? audioSeconds / cpu : 0.0;
}

// The worker's passes while audio arrives in real time: 5 ms of audio, then
// one pass, as the worker does with its 5 ms wait. Only the passes are timed,
// on the thread's CPU clock.
void workerShare(benchmark::State& state, Set set, int bands, int fftOption) {
    const double rate = 48000.0;
    const int block = 240;  // 5 ms
    Rig rig(set, rate, block, fftOption, bands);
    rig.p.engine.worker->stopThread(2000);  // the passes run here, timed
    for (int i = 0; i < 400; ++i) {
        rig.block();
        rig.p.engine.runWorkerPass();
    }
    double passSeconds = 0.0, audioSeconds = 0.0, totalPass = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {  // one second of audio per iteration
            rig.block();
            const double t0 = threadCpuSeconds();
            rig.p.engine.runWorkerPass();
            passSeconds += threadCpuSeconds() - t0;
        }
        audioSeconds += 1.0;
        state.SetIterationTime(passSeconds);
        totalPass += passSeconds;
        passSeconds = 0.0;
    }
    state.counters["cpuSharePct"] = 100.0 * totalPass / audioSeconds;
}

// The same share measured on the real worker thread: audio fed at the pace
// of real time for three seconds, the thread's CPU clock read before and
// after. This includes what the simulation leaves out: waking up every 5 ms,
// idle passes and caches gone cold in between.
double realWorkerShare(const Set& set, int bands, int fftOption) {
    const double rate = 48000.0;
    const int block = 480;
    Rig rig(set, rate, block, fftOption, bands);
    // Half a second at real-time pace first, so that the worker's one-time
    // reconfiguration (FFT plan, window, band tables) is behind us.
    const auto warm = std::chrono::steady_clock::now();
    for (int i = 0; i < int(0.5 * rate / block); ++i) {
        rig.block();
        std::this_thread::sleep_until(warm + std::chrono::duration<double>((i + 1) * block / rate));
    }
    clockid_t clock;
    if (pthread_getcpuclockid(reinterpret_cast<pthread_t>(rig.p.engine.worker->getThreadId()), &clock) != 0) return -1.0;
    timespec a{}, b{};
    clock_gettime(clock, &a);
    const auto start = std::chrono::steady_clock::now();
    const int blocks = int(3.0 * rate / block);
    for (int i = 0; i < blocks; ++i) {
        rig.block();
        std::this_thread::sleep_until(start + std::chrono::duration<double>((i + 1) * block / rate));
    }
    clock_gettime(clock, &b);
    const double cpu = double(b.tv_sec - a.tv_sec) + 1e-9 * double(b.tv_nsec - a.tv_nsec);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return 100.0 * cpu / wall;
}

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;
            for (const auto& [key, counter] : r.counters)
                if (key == "xRealtime" || key == "cpuSharePct") summary[r.benchmark_name()] = counter.value;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::RegisterBenchmark("processBlock/stereo/48k/block512", processBlockRealtime, Set::stereo(), 48000.0, 512)->MinTime(1.0);
    benchmark::RegisterBenchmark("processBlock/5.1/192k/block512", processBlockRealtime, Set::create5point1(), 192000.0,
                                 512)->MinTime(1.0);
    benchmark::RegisterBenchmark("processBlock/stereo/768k/block4096/metersOnly", processBlockRealtime, Set::stereo(),
                                 768000.0, 4096)->MinTime(1.0);
    benchmark::RegisterBenchmark("processBlock/stereo/48k/block512/silence", processBlockSilence, Set::stereo(), 48000.0,
                                 512)->MinTime(1.0);
    benchmark::RegisterBenchmark("worker/stereo/48k/1-48oct/fft32768", workerShare, Set::stereo(), int(bandsFortyEighth), 4)
        ->UseManualTime()->Iterations(5);
    benchmark::RegisterBenchmark("worker/5.1/48k/1-48oct/fft32768", workerShare, Set::create5point1(),
                                 int(bandsFortyEighth), 4)->UseManualTime()->Iterations(5);
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double realStereo = realWorkerShare(Set::stereo(), bandsFortyEighth, 4);

    std::printf("\n%-52s %12s %10s\n", "Measure", "Figure", "Target");
    auto row = [](const char* label, const std::string& prefix, const char* unit, const char* target) {
        for (const auto& [name, value] : summary)
            if (name.rfind(prefix, 0) == 0) {
                std::printf("%-52s %10.2f%-2s %10s\n", label, value, unit, target);
                return;
            }
    };
    row("processBlock, stereo 48 kHz, all tools", "processBlock/stereo/48k/block512", "x", ">= 200x");
    row("processBlock, 5.1 192 kHz, all tools", "processBlock/5.1/192k/block512", "x", ">= 30x");
    row("processBlock, stereo 768 kHz, meters only", "processBlock/stereo/768k/block4096/metersOnly", "x", ">= 20x");
    row("processBlock, stereo 48 kHz, all tools, silence", "processBlock/stereo/48k/block512/silence", "x", "");
    row("worker, stereo, 1/48 oct, 32768-point frames", "worker/stereo/48k/1-48oct/fft32768", "%", "<= 3 %");
    row("worker, 5.1, 1/48 oct, 32768-point frames", "worker/5.1/48k/1-48oct/fft32768", "%", "<= 3 %");
    std::printf("%-52s %10.2f%-2s %10s\n", "worker thread CPU clock, stereo, real-time feed", realStereo, "%", "<= 3 %");
    return 0;
}
