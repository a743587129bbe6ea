// The engine under concurrent use, as a host and an editor use it: an audio
// thread calling processBlock with varying block sizes, the worker, an editor
// thread reading everything published and sending resets and settings
// changes, and the host preparing again (other rate and layout) mid-run with
// the audio paused. Runs under ThreadSanitizer in CI.
#include "engine_support.h"

#include "plugin/Processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

using namespace vanalume;
using Set = juce::AudioChannelSet;

namespace {

// The transport reports playing and looping at 120 BPM; the audio thread moves its position and
// play state after each block. The fields are atomics because this object is shared with the
// threaded test.
struct StressPlayHead : juce::AudioPlayHead {
    std::atomic<bool> playing{true};
    std::atomic<juce::int64> position{0};
    juce::Optional<PositionInfo> getPosition() const override {
        PositionInfo info;
        info.setIsPlaying(playing.load());
        info.setBpm(120.0);  // a host's transport carries a tempo
        info.setIsLooping(true);
        info.setTimeInSamples(position.load());
        return info;
    }
};

TEST(EngineStress, AudioWorkerEditorAndHostTogether) {
    VanaLumeProcessor p;
    StressPlayHead head;
    p.setPlayHead(&head);
    for (auto& s : p.viewState.show) s.store(true);
    p.viewState.setSetting(rowFftSize, 0);  // many frames, many columns
    p.prepareToPlay(48000.0, 4096);

    // The main thread, acting as host, sets pauseRequested and spins until the audio thread
    // answers with paused. It reconfigures only then, so releaseResources and prepareToPlay never
    // overlap a processBlock call. blocks counts finished callbacks so the host can wait for
    // progress.
    std::atomic<bool> stop{false};
    std::atomic<bool> pauseRequested{false};
    std::atomic<bool> paused{false};
    std::atomic<int> channelCount{2};
    std::atomic<long> blocks{0};

    std::thread audio([&] {
        std::mt19937 rng(1);
        juce::AudioBuffer<float> buffer(6, 3000);
        juce::MidiBuffer midi;
        long long t = 0;
        while (!stop.load()) {
            // While paused the audio thread only spins, leaving on stop or on resume. The continue
            // re-checks stop before the next block.
            if (pauseRequested.load()) {
                paused = true;
                while (pauseRequested.load() && !stop.load()) std::this_thread::yield();
                paused = false;
                continue;
            }
            // Block sizes run from 1 to 3000, always within the 4096 given to prepareToPlay and
            // the 3000 frames allocated above.
            const int n = 1 + int(rng() % 3000);
            const int channels = channelCount.load();
            // avoidReallocating is true, so shrinking and regrowing within the 6x3000 storage
            // reuses the buffer, and channels comes from the host's latest layout.
            buffer.setSize(channels, n, false, false, true);
            for (int c = 0; c < channels; ++c) {
                float* d = buffer.getWritePointer(c);
                for (int i = 0; i < n; ++i) d[i] = 0.25f * std::sin(0.03f * float(t + i) * float(c + 1));
            }
            p.processBlock(buffer, midi);
            t += n;
            // About one block in 50 jumps the transport to a random position below 1,000,000, and
            // the rest advance it by n. About one block in 200 toggles playing.
            head.position = (rng() % 50 == 0) ? juce::int64(rng() % 1000000) : head.position.load() + n;
            if (rng() % 200 == 0) head.playing = !head.playing.load();
            ++blocks;
        }
    });

    std::thread editor([&] {
        std::mt19937 rng(2);
        auto copy = makeSpectrumSnapshot();
        auto column = std::make_unique<SpectrographColumn>();
        MeterSnapshot meters;
        std::vector<float> gl(4096), gr(4096);
        // seen is the goniometer read position, carried across calls so each read continues where
        // the last one stopped.
        std::int64_t seen = 0;
        const int meterRows[] = {rowVuReference, rowVuMaxMarker, rowVuSource, rowPpmType, rowPpmMarker,
                                 rowPpmTruePeak, rowPpmAlignment, rowLufsTarget, rowMonoRule};
        const int spectrumRows[] = {rowFftSize, rowPlotWeighting, rowPeakTracking, rowLfeTrace};
        while (!stop.load()) {
            p.engine.copyPublishedSpectrum(*copy);
            EXPECT_LE(copy->bandCount, kMaxBands);
            p.engine.takePublishedMeters(meters);
            int popped = 0;
            while (p.engine.popSpectrographColumn(*column)) ++popped;
            // The spectrograph column queue never holds more than 63 columns, so one drain pops at
            // most that many. The same bound is checked on columnFifo at the end.
            EXPECT_LE(popped, 63);
            readGoniometer(*p.engine.goniometer, seen, gl.data(), gr.data(), 4096);
            // rng() % 12 yields 0 to 11; case 11 falls to default.
            switch (rng() % 12) {
                case 0: p.engine.loudnessResetRequests++; break;
                case 1: p.engine.ppmResetRequests++; break;
                case 2: p.engine.vuResetRequests++; break;
                case 3: p.engine.displayResetRequests++; break;
                case 4: p.engine.loudnessPaused = !p.engine.loudnessPaused.load(); break;
                // Index 0 to 8 covers all nine meter rows, with values 0 to 6.
                case 5: p.viewState.setSetting(meterRows[rng() % 9], int(rng() % 7)); break;
                case 6: p.viewState.setSetting(spectrumRows[rng() % 4], int(rng() % 5)); break;
                case 7:
                    // bands, decay, show and style are written directly, so each change bumps
                    // spectrumConfigCounter as the signal for reconfiguration.
                    p.viewState.bands = 2 + int(rng() % 6);
                    p.viewState.spectrumConfigCounter++;
                    break;
                case 8:
                    p.viewState.decay = int(rng() % 9);
                    p.viewState.spectrumConfigCounter++;
                    p.engine.displayResetRequests++;
                    break;
                case 9:
                    p.viewState.show[rng() % 6] = (rng() % 3) != 0;
                    p.viewState.spectrumConfigCounter++;
                    break;
                case 10:
                    p.viewState.style = int(rng() % 3);
                    p.viewState.spectrumConfigCounter++;
                    break;
                default: p.viewState.setSetting(rowSurroundView, int(rng() % 5)); break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    // The host prepares again mid-run, with other rates and layouts, while
    // the audio is paused (as hosts do).
    struct Step {
        Set set;
        double rate;
    };
    const Step steps[] = {{Set::create5point1(), 96000.0}, {Set::mono(), 44100.0},  {Set::stereo(), 32000.0},
                          {Set::create5point1(), 48000.0}, {Set::stereo(), 192000.0}, {Set::stereo(), 48000.0}};
    for (const auto& step : steps) {
        // Before each step the host waits for 40 more blocks, so every rate and layout is
        // exercised while the editor runs.
        const long before = blocks.load();
        while (blocks.load() < before + 40) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pauseRequested = true;
        while (!paused.load()) std::this_thread::yield();
        p.releaseResources();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(step.set);
        layout.outputBuses.add(step.set);
        ASSERT_TRUE(p.setBusesLayout(layout));
        // channelCount is set while the audio thread is paused, so its next block already matches
        // the new layout.
        channelCount = step.set.size();
        p.prepareToPlay(step.rate, 4096);
        pauseRequested = false;
    }
    const long before = blocks.load();
    while (blocks.load() < before + 40) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    audio.join();
    editor.join();

    // The worker kept publishing through it all.
    for (auto& s : p.viewState.show) s.store(true);
    p.viewState.spectrumConfigCounter++;
    auto copy = makeSpectrumSnapshot();
    // A sequence of -1 differs from any published sequence, so the loop ends only once a spectrum
    // has actually been copied.
    copy->sequence = -1;
    // The loop makes up to 2000 attempts, each feeding 2048 stereo samples and sleeping 1 ms,
    // which gives the worker roughly two seconds to publish.
    for (int i = 0; i < 2000 && !p.engine.copyPublishedSpectrum(*copy); ++i) {
        std::vector<float> x(2048, 0.1f);
        p.engine.pushStereo(x.data(), x.data(), 2048);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Two channels are expected because the last step prepared stereo at 48000.
    EXPECT_EQ(copy->channelCount, 2);
    EXPECT_TRUE(p.engine.worker->isThreadRunning());
    EXPECT_LE(p.engine.columnFifo.readyCount(), 63);
}

}  // namespace
