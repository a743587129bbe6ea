// Construction and preparation of the analysis engine: what each host rate
// and layout gives the analysers, the resamplers and the published blocks.
#include "engine_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

using namespace vanalume;
using enginetest::Rig;

namespace {

// Construction builds every meter, analyser and the worker for 48 kHz stereo, but leaves the
// engine unprepared and the worker stopped.
TEST(EnginePrepare, ConstructionBuildsEverythingAtFortyEightKilohertzStereoWithoutStarting) {
    ViewState vs;
    Analysis engine(vs);
    EXPECT_FALSE(engine.prepared.load());
    EXPECT_FALSE(engine.spectrumActive.load());
    ASSERT_NE(engine.analysers[0], nullptr);
    ASSERT_NE(engine.analysers[1], nullptr);
    ASSERT_NE(engine.vuMeter, nullptr);
    ASSERT_NE(engine.ppmMeter, nullptr);
    ASSERT_NE(engine.loudnessMeter, nullptr);
    ASSERT_NE(engine.correlationMeter, nullptr);
    // There is one per-channel loudness meter for each 5.1 channel except index 3, the LFE, which
    // has none.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(engine.channelMeters[i] == nullptr, i == 3) << i;
    EXPECT_EQ(engine.vuMeter->config.sample_rate, 48000);
    EXPECT_EQ(engine.vuMeter->config.channels, 2);
    EXPECT_EQ(engine.ppmMeter->config.channels, 2);
    EXPECT_TRUE(engine.analysers[0]->enabled.load());
    ASSERT_NE(engine.worker, nullptr);
    EXPECT_FALSE(engine.worker->isThreadRunning());
    EXPECT_EQ(engine.worker->getThreadName(), "VanaLume analysis");
    EXPECT_EQ(engine.publishedSpectrum->sequence, 0);
    // Before any pass, the published spectrum has sequence 0 and carries the default bands
    // setting, 3.
    EXPECT_EQ(engine.publishedSpectrum->bands, 3);

    // Nothing is fed before prepare.
    std::vector<float> x(512, 0.5f);
    // pushStereo before prepare feeds nothing: the goniometer and the analyser stay at zero.
    engine.pushStereo(x.data(), x.data(), 512);
    EXPECT_EQ(engine.goniometer->written.load(), 0);
    EXPECT_EQ(engine.analysers[0]->samples_pushed.load(), 0);
}

// The worker is "VanaLume analysis" to JUCE and, as Linux holds only 15 bytes
// of a thread's name, "VanaLume worker" to the system (top -H, perf, gdb)
// while it runs.
TEST(EnginePrepare, WorkerCarriesAShortNameToTheSystem) {
#if !defined(__linux__)
    GTEST_SKIP() << "reads the thread names of /proc";
#else
    // Counts this process's threads whose /proc comm holds the 15-byte system name. std::getline
    // drops the newline that comm ends with.
    const auto workers = [] {
        int count = 0;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            if (std::getline(comm, name) && name == "VanaLume worker") ++count;
        }
        return count;
    };
    const auto waitFor = [](const std::function<bool()>& done) {
        // Polls every millisecond for up to ten seconds. The system name appears some time after
        // the thread starts and disappears only once the thread has exited, so a single check
        // could race.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    ViewState vs;
    Analysis engine(vs);
    EXPECT_EQ(workers(), 0);
    engine.prepare(48000.0, 2);  // starts the worker
    ASSERT_TRUE(engine.worker->isThreadRunning());
    waitFor([&] { return workers() > 0; });
    // Exactly one thread carries the system name, even though the name JUCE reports stays the long
    // one.
    EXPECT_EQ(workers(), 1);
    EXPECT_EQ(engine.worker->getThreadName(), "VanaLume analysis");
    engine.worker->stopThread(2000);
    waitFor([&] { return workers() == 0; });
    EXPECT_EQ(workers(), 0);
#endif
}

// Holds a host rate and layout together with what prepare must produce: whether the spectrum runs,
// the resampler ratio up/down (0 when there are no resamplers), the goniometer decimation and the
// VU and PPM channel counts.
struct RateCase {
    double rate;
    int channels;
    bool spectrum;
    int up, down;  // resampler ratio, 0 without resamplers
    int decimation;
    int vuChannels;
    int ppmChannels;
};

TEST(EnginePrepare, RatesAndLayouts) {
    // Every ratio brings the rate to 48 kHz: 44100 × 160/147 = 48000, and 88200 × 80/147 = 48000.
    // Rates with no exact ratio switch the spectrum off, including 44100.5, 32000, 22050, 768000
    // and 8000. In 5.1 the VU keeps two channels while the PPM takes all six.
    const RateCase cases[] = {
        {44100.0, 2, true, 160, 147, 1, 2, 2},  {48000.0, 2, true, 0, 0, 1, 2, 2},
        {48000.0, 1, true, 0, 0, 1, 1, 1},      {88200.0, 2, true, 80, 147, 2, 2, 2},
        {96000.0, 6, true, 1, 2, 2, 2, 6},      {176400.0, 1, true, 40, 147, 4, 1, 1},
        {192000.0, 6, true, 1, 4, 4, 2, 6},     {44100.5, 2, false, 0, 0, 1, 2, 2},
        {32000.0, 2, false, 0, 0, 1, 2, 2},     {22050.0, 1, false, 0, 0, 1, 1, 1},
        {768000.0, 2, false, 0, 0, 16, 2, 2},   {8000.0, 6, false, 0, 0, 1, 2, 6},
    };
    Rig rig;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        rig.prepare(c.rate, c.channels);
        Analysis& e = *rig.engine;
        EXPECT_TRUE(e.prepared.load());
        EXPECT_EQ(e.channelLayout.load(), c.channels);
        EXPECT_EQ(e.spectrumActive.load(), c.spectrum);
        EXPECT_EQ(e.goniometerDecimation, c.decimation);
        EXPECT_EQ(e.vuMeter->config.channels, c.vuChannels);
        EXPECT_EQ(e.ppmMeter->config.channels, c.ppmChannels);
        // nearbyint rounds half to even in the default rounding mode, so 44100.5 becomes 44100.
        EXPECT_EQ(e.vuMeter->config.sample_rate, int(std::nearbyint(c.rate)));  // halves to even
        EXPECT_EQ(e.loudnessIs51, c.channels == 6);
        // In 5.1 only two resamplers are built. Mono builds one, and the second slot stays null.
        const int resampled = c.channels == 6 ? 2 : c.channels;
        if (c.up > 0) {
            ASSERT_TRUE(e.resamplers.ready);
            EXPECT_FALSE(e.resamplers.passThrough);
            for (int i = 0; i < 2; ++i) {
                if (i < resampled) {
                    ASSERT_NE(e.resamplers.resampler[i], nullptr);
                    EXPECT_EQ(e.resamplers.resampler[i]->up, c.up);
                    EXPECT_EQ(e.resamplers.resampler[i]->down, c.down);
                } else {
                    EXPECT_EQ(e.resamplers.resampler[i], nullptr);
                }
            }
        } else {
            EXPECT_EQ(e.resamplers.resampler[0], nullptr);
            // At 48 kHz the spectrum runs without resamplers: pass-through and ready. Unsupported
            // rates leave both false.
            EXPECT_EQ(e.resamplers.passThrough, c.spectrum);
            EXPECT_EQ(e.resamplers.ready, c.spectrum);
        }
        // Loudness at 22050 Hz measures with one sub-block per 100 ms block.
        loud_config lc{};
        loud_get_config(e.loudnessMeter, &lc);
        EXPECT_EQ(lc.sample_rate, c.rate);
        // 22050 Hz gets one sub-block per 100 ms loudness block, and every other rate gets ten.
        EXPECT_EQ(lc.subblocks, c.rate == 22050.0 ? 1 : 10);
        // The per-channel meter keeps an integrated capacity of 1 and no true peak.
        loud_get_config(e.channelMeters[0], &lc);
        EXPECT_EQ(lc.integrated_capacity, 1);
        EXPECT_FALSE(lc.true_peak);
    }
}

TEST(EnginePrepare, SurroundSourceCentreGivesOneVuChannel) {
    Rig rig;
    rig.vs.setSetting(rowVuSource, 2);
    rig.prepare(96000.0, 6);
    EXPECT_EQ(rig.engine->vuMeter->config.channels, 1);
    EXPECT_EQ(rig.engine->vuSource51.load(), 2);
    // Outside 5.1 the centre setting is ignored, and the VU takes two channels again.
    rig.prepare(96000.0, 2);  // outside 5.1 the source does not matter
    EXPECT_EQ(rig.engine->vuMeter->config.channels, 2);
}

// The programme loudness meter is rebuilt only between 5.1 and not 5.1, and
// set to six-channel mode in 5.1.
TEST(EnginePrepare, LoudnessMeterRebuiltOnlyAcrossTheSurroundBoundary) {
    Rig rig;
    rig.prepare(48000.0, 2);
    loud_meter* stereo = rig.engine->loudnessMeter;
    rig.prepare(44100.0, 1);
    // The pointer is unchanged, so the meter object was reused despite the new rate and mono
    // layout.
    EXPECT_EQ(rig.engine->loudnessMeter, stereo);  // rate and mono change: reconfigured only
    EXPECT_EQ(rig.engine->loudnessMeter->channel_mode.load(), 1);
    rig.prepare(96000.0, 6);
    EXPECT_TRUE(rig.engine->loudnessIs51);
    // Channel mode 2 is the 5.1 mode, and mode 1 is used in every other layout.
    EXPECT_EQ(rig.engine->loudnessMeter->channel_mode.load(), 2);
    rig.prepare(96000.0, 2);
    EXPECT_FALSE(rig.engine->loudnessIs51);
    EXPECT_EQ(rig.engine->loudnessMeter->channel_mode.load(), 1);  // a new meter in two-channel mode
    rig.prepare(96000.0, 6);
    EXPECT_EQ(rig.engine->loudnessMeter->channel_mode.load(), 2);
}

TEST(EnginePrepare, PublishedBlocksAreEmptiedAndTheEditorCopiesNothing) {
    Rig rig;
    rig.prepare(48000.0, 2);
    rig.feed(1.0, rig.sine(-20.0, 1000.0));
    auto copy = makeSpectrumSnapshot();
    // The copy succeeds once a pass has published a spectrum.
    ASSERT_TRUE(rig.engine->copyPublishedSpectrum(*copy));
    const int seq = rig.engine->publishedSpectrum->sequence;

    rig.prepare(96000.0, 6);
    EXPECT_EQ(rig.engine->publishedSpectrum->channelCount, 0);
    // Prepare empties the block, leaving channelCount at 0, and raises the sequence by one.
    EXPECT_EQ(rig.engine->publishedSpectrum->sequence, seq + 1);
    // The editor copies nothing from an emptied block, and its copy keeps the old sequence.
    EXPECT_FALSE(rig.engine->copyPublishedSpectrum(*copy));
    EXPECT_EQ(copy->sequence, seq);
    MeterSnapshot m;
    rig.engine->takePublishedMeters(m);
    EXPECT_EQ(m.channels, 6);
    // Momentary loudness reads minus infinity until something is measured again.
    EXPECT_TRUE(std::isinf(m.momentary) && m.momentary < 0);
    EXPECT_LE(m.ppmLevelDb[0], -199.0);
    EXPECT_EQ(m.peakSinceRead[0], 0.0);
    // The spectrum setting counter is left at -1, while the meter counter already matches the
    // view's.
    EXPECT_EQ(rig.engine->seenSpectrumConfig, -1);
    EXPECT_EQ(rig.engine->seenMeterConfig, rig.vs.meterConfigCounter.load());
}

TEST(EnginePrepare, WorkerRunsBetweenPrepareAndStop) {
    ViewState vs;
    Analysis engine(vs);
    EXPECT_TRUE(engine.prepare(48000.0, 2));
    EXPECT_TRUE(engine.worker->isThreadRunning());
    // A second prepare returns true and leaves the worker running again.
    EXPECT_TRUE(engine.prepare(44100.0, 1));  // stops and restarts
    EXPECT_TRUE(engine.worker->isThreadRunning());
    engine.worker->stopThread(2000);
    EXPECT_FALSE(engine.worker->isThreadRunning());
}

TEST(EnginePrepare, LoudnessIntegrationStartsUnlessHeld) {
    Rig rig;
    rig.prepare(48000.0, 2);
    EXPECT_FALSE(rig.engine->loudnessHeld);
    EXPECT_TRUE(rig.engine->loudnessMeter->integrating.load());

    // A paused loudness meter holds integration across prepare.
    rig.engine->loudnessPaused = true;
    rig.prepare(48000.0, 2);
    EXPECT_TRUE(rig.engine->loudnessHeld);
    EXPECT_FALSE(rig.engine->loudnessMeter->integrating.load());

    // Follow transport holds while the host reports a stopped transport.
    rig.engine->loudnessPaused = false;
    rig.engine->hostInfoPresent = true;
    rig.engine->hostPlaying = false;
    // Follow transport is on by default here, so a host that reports stopped playback holds
    // integration. Turning the row off releases it.
    rig.prepare(48000.0, 2);
    EXPECT_TRUE(rig.engine->loudnessHeld);
    rig.vs.setSetting(rowFollowTransport, 0);
    rig.prepare(48000.0, 2);
    EXPECT_FALSE(rig.engine->loudnessHeld);
}

TEST(EnginePrepare, ResamplerSetRefusesInexactAndUnlistedRates) {
    ResamplerSet set;
    // Each of these is refused: a rate with a fraction, zero, a negative rate, NaN and an
    // out-of-range rate.
    EXPECT_FALSE(set.prepare(44100.5, 2));
    EXPECT_FALSE(set.prepare(0.0, 2));
    EXPECT_FALSE(set.prepare(-48000.0, 2));
    EXPECT_FALSE(set.prepare(std::nan(""), 2));
    EXPECT_FALSE(set.prepare(1e12, 2));
    EXPECT_FALSE(set.ready);
    // Five channels are clamped to two.
    ASSERT_TRUE(set.prepare(96000.0, 5));  // channels clamped to 2
    EXPECT_EQ(set.channels, 2);
    rs_resampler* first = set.resampler[0];
    std::vector<double> in(1024, 1.0);
    const double* out = nullptr;
    // At 96 kHz the ratio is 1/2, so 1024 inputs give 512 outputs.
    EXPECT_EQ(set.process(0, in.data(), 1024, out), 512);
    // 1025 is more than one 1024-sample chunk, so the call returns 0 and leaves out null.
    EXPECT_EQ(set.process(0, in.data(), 1025, out), 0);  // longer than a chunk
    EXPECT_EQ(out, nullptr);
    // The same rate again only resets: same objects, history cleared.
    ASSERT_TRUE(set.prepare(96000.0, 2));
    EXPECT_EQ(set.resampler[0], first);
    // After the reset the countdown is 1 and the phase is 0.
    EXPECT_EQ(set.resampler[0]->countdown, 1);
    EXPECT_EQ(set.resampler[0]->phase, 0);
}

}  // namespace
