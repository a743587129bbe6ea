// End to end through the processor's audio callback with the real worker
// thread: known signals in, published spectrum, meters and columns out. The
// tests poll the published blocks (feeding audio meanwhile) until they carry
// what is awaited or a time-out passes.
#include "engine_support.h"

#include "plugin/Processor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ebur128.h>
#include <thread>

using namespace vanalume;
using Set = juce::AudioChannelSet;

namespace {

struct ScriptedPlayHead : juce::AudioPlayHead {
    std::atomic<bool> playing{true};
    std::atomic<juce::int64> position{0};
    juce::Optional<PositionInfo> getPosition() const override {
        PositionInfo info;
        info.setIsPlaying(playing.load());
        info.setBpm(120.0);  // a host's transport carries a tempo
        info.setTimeInSamples(position.load());
        return info;
    }
};

using Signal = std::function<double(int channel, long long sample)>;

// A sine on the channels of the mask; the right channel may lead by a phase
// (identical channels for a second would be taken for dual mono).
Signal sine(double rate, double dbfs, double hz, unsigned mask, double rightPhase = 0.0) {
    const double a = std::pow(10.0, dbfs / 20.0);
    const double w = enginetest::kTwoPi * hz / rate;
    return [=](int c, long long i) {
        return ((mask >> c) & 1u) ? a * std::sin(w * double(i) + (c == 1 ? rightPhase : 0.0)) : 0.0;
    };
}

constexpr double kRightPhase = 0.5;  // correlation cos(0.5) = 0.8776

struct Host {
    VanaLumeProcessor p;
    ScriptedPlayHead head;
    double rate = 48000.0;
    int channels = 2;
    long long position = 0;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::unique_ptr<SpectrumSnapshot> spectrum = makeSpectrumSnapshot();
    MeterSnapshot meters;

    void prepare(const Set& set, double r, int maxBlock = 4096) {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(set);
        layout.outputBuses.add(set);
        ASSERT_TRUE(p.setBusesLayout(layout));
        p.setPlayHead(&head);
        rate = r;
        channels = set.size();
        position = 0;
        head.position = 0;
        p.prepareToPlay(r, maxBlock);
        buffer.setSize(channels, maxBlock);
    }

    // One block of n samples; with a playing transport the play head advances.
    void block(const Signal& s, int n) {
        buffer.setSize(channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i) buffer.setSample(c, i, static_cast<float>(s(c, position + i)));
        p.processBlock(buffer, midi);
        position += n;
        if (head.playing.load()) head.position = head.position.load() + n;
    }

    void feed(const Signal& s, double seconds, int n = 1024) {
        for (long long done = 0, total = std::llround(seconds * rate); done < total; done += n)
            block(s, static_cast<int>(std::min<long long>(n, total - done)));
    }

    // Feeds blocks of about 10 ms at the pace of real time, as a host does,
    // until pred() holds, refreshing the editor side copies before each
    // test; false after the time-out. (Far faster feeding lets the audio
    // thread overwrite ring samples that a preempted worker is still copying
    // into a frame, which a host's pace rules out.)
    template <typename Pred>
    bool feedUntil(const Signal& s, Pred pred, double timeoutSeconds = 10.0) {
        const auto start = std::chrono::steady_clock::now();
        const int n = std::max(1, int(rate / 100.0));
        for (;;) {
            block(s, n);
            p.engine.copyPublishedSpectrum(*spectrum);
            p.engine.takePublishedMeters(meters);
            if (pred()) return true;
            if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(timeoutSeconds)) return false;
            std::this_thread::sleep_for(std::chrono::duration<double>(n / rate));
        }
    }

    // Polls the published blocks without feeding until pred() holds.
    template <typename Pred>
    bool waitFor(Pred pred, double timeoutSeconds = 10.0) {
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            p.engine.copyPublishedSpectrum(*spectrum);
            p.engine.takePublishedMeters(meters);
            if (pred()) return true;
            if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(timeoutSeconds)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Waits for a spectrum from frames taken while feeding at the host's pace
    // (when the spectrum runs at this rate) and a loudness reading of the
    // steady part.
    bool settle(const Signal& s, bool spectrumExpected, double loudnessSeconds) {
        int seen = 0;  // the engine's own count (the copy lags while nothing was published)
        {
            SpinLock::Scoped guard(p.engine.publishLock);
            seen = p.engine.publishedSpectrum->sequence;
        }
        return feedUntil(s, [&] {
            return (!spectrumExpected || spectrum->sequence > seen + 1) && std::isfinite(meters.momentary) &&
                   meters.loudnessSeconds >= loudnessSeconds;
        });
    }
};

void showAllTools(VanaLumeProcessor& p) {
    for (auto& s : p.viewState.show) s.store(true);
    p.viewState.spectrumConfigCounter.fetch_add(1);
}

// libebur128's momentary loudness of the same programme, as an independent check.
double referenceMomentary(const Signal& s, double rate, int channels, double seconds) {
    ebur128_state* st = ebur128_init(unsigned(channels), unsigned(std::lround(rate)), EBUR128_MODE_M);
    if (channels == 6) {
        const int map[6] = {EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER, EBUR128_UNUSED, EBUR128_LEFT_SURROUND,
                            EBUR128_RIGHT_SURROUND};
        for (int c = 0; c < 6; ++c) ebur128_set_channel(st, unsigned(c), map[c]);
    }
    const long long total = std::llround(seconds * rate);
    std::vector<float> frames(size_t(channels) * 4096);
    for (long long done = 0; done < total; done += 4096) {
        const long long n = std::min<long long>(4096, total - done);
        for (long long i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c) frames[size_t(i * channels + c)] = float(s(c, done + i));
        ebur128_add_frames_float(st, frames.data(), size_t(n));
    }
    double m = 0.0;
    ebur128_loudness_momentary(st, &m);
    ebur128_destroy(&st);
    return m;
}

TEST(EngineEndToEnd, StereoSineAtEveryRate) {
    struct Case {
        double rate;
        bool spectrum;
    };
    const Case cases[] = {{44100.0, true},  {48000.0, true},  {88200.0, true}, {96000.0, true},
                          {176400.0, true}, {192000.0, true}, {32000.0, false}, {768000.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz");
        Host h;
        showAllTools(h.p);
        h.prepare(Set::stereo(), c.rate);
        ASSERT_EQ(h.p.engine.spectrumActive.load(), c.spectrum);
        const Signal s = sine(c.rate, -20.0, 1000.0, 0x3, kRightPhase);
        h.feed(s, 0.6);
        ASSERT_TRUE(h.settle(s, c.spectrum, 0.5));

        if (c.spectrum) {
            const SpectrumSnapshot& sp = *h.spectrum;
            ASSERT_EQ(sp.channelCount, 2);
            for (int row = 0; row < 2; ++row) {
                const int k = enginetest::loudestBand(sp, row);
                EXPECT_FLOAT_EQ(sp.bandLabel[k], 1000.0f) << row;
                EXPECT_NEAR(sp.bandLevel[row][k], -20.0, 0.3) << row;
            }
        } else {
            EXPECT_EQ(h.spectrum->channelCount, 0);  // nothing published: the views show their message
            EXPECT_EQ(h.p.engine.columnFifo.readyCount(), 0);
        }
        const MeterSnapshot& m = h.meters;
        EXPECT_EQ(m.channels, 2);
        EXPECT_NEAR(m.ppmLevelDb[0], -20.0, 0.2);
        EXPECT_NEAR(m.ppmLevelDb[1], -20.0, 0.2);
        EXPECT_NEAR(m.momentary, -20.0, 0.1);
        EXPECT_NEAR(m.momentary, referenceMomentary(s, c.rate, 2, h.position / c.rate), 0.05);
        EXPECT_NEAR(m.truePeakMax, -20.0, 0.1);
        // A 1 kHz sine reads 0 dB under its peak on the VU scale plus the RMS
        // offset: -20 - 3.01 + 3.01 + 18 = -2 VU.
        EXPECT_NEAR(m.vuLevelDb[0], -2.0, 0.1);
        EXPECT_TRUE(m.correlationValid);
        EXPECT_NEAR(m.correlation, std::cos(kRightPhase), 0.01);
        EXPECT_GT(h.p.engine.goniometer->written.load(), 0);
    }
}

TEST(EngineEndToEnd, MonoCountsTheChannelOnce) {
    Host h;
    showAllTools(h.p);
    h.prepare(Set::mono(), 44100.0);
    const Signal s = sine(44100.0, -20.0, 1000.0, 0x1);
    h.feed(s, 0.6);
    ASSERT_TRUE(h.settle(s, true, 0.5));
    EXPECT_EQ(h.spectrum->channelCount, 1);
    const int k = enginetest::loudestBand(*h.spectrum, 0);
    EXPECT_NEAR(h.spectrum->bandLevel[0][k], -20.0, 0.3);
    EXPECT_EQ(h.spectrum->bandLevel[1][k], h.spectrum->bandLevel[0][k]);
    EXPECT_EQ(h.meters.channels, 1);
    EXPECT_NEAR(h.meters.momentary, referenceMomentary(s, 44100.0, 1, h.position / 44100.0), 0.05);
    EXPECT_NEAR(h.meters.momentary, -23.01, 0.1);
    EXPECT_FALSE(h.meters.correlationValid);
    EXPECT_EQ(h.p.engine.goniometer->written.load(), 0);
}

TEST(EngineEndToEnd, SurroundFoldDownsLfeTraceAndChannelLoudness) {
    for (double rate : {48000.0, 96000.0}) {
        SCOPED_TRACE(rate);
        Host h;
        showAllTools(h.p);
        h.p.viewState.setSetting(rowSurroundView, 4);  // Balance: per-channel loudness
        h.prepare(Set::create5point1(), rate);
        ASSERT_EQ(h.p.engine.channelLayout.load(), 6);
        // 1 kHz on L and R, 50 Hz on the LFE, nothing elsewhere.
        const Signal music = sine(rate, -20.0, 1000.0, 0x3);
        const Signal lfe = sine(rate, -20.0, 50.0, 1u << 3);
        const Signal s = [&](int c, long long i) { return music(c, i) + lfe(c, i); };
        h.feed(s, 0.6);
        ASSERT_TRUE(h.settle(s, true, 0.5));
        // The per-channel meters restart when a view first needs them (at the
        // worker's first pass) and read after 400 ms of audio from then on.
        ASSERT_TRUE(h.feedUntil(s, [&] {
            return std::isfinite(h.meters.channelLoudness[0]) && std::isfinite(h.meters.channelLoudness[1]);
        }));

        const SpectrumSnapshot& sp = *h.spectrum;
        ASSERT_EQ(sp.channelCount, 2);
        EXPECT_TRUE(sp.lfeTrace);
        const int k = enginetest::loudestBand(sp, 0);
        EXPECT_FLOAT_EQ(sp.bandLabel[k], 1000.0f);
        EXPECT_NEAR(sp.bandLevel[0][k], -20.0 + 6.0206, 0.3);  // L + R in phase
        const int kl = enginetest::loudestBand(sp, 1);
        EXPECT_FLOAT_EQ(sp.bandLabel[kl], 50.0f);
        EXPECT_NEAR(sp.bandLevel[1][kl], -20.0, 0.5);

        const MeterSnapshot& m = h.meters;
        EXPECT_EQ(m.channels, 6);
        EXPECT_NEAR(m.momentary, -20.0, 0.1);  // the LFE adds no loudness
        EXPECT_NEAR(m.momentary, referenceMomentary(s, rate, 6, h.position / rate), 0.05);
        EXPECT_NEAR(m.truePeakMax51, -20.0, 0.1);
        EXPECT_NEAR(m.lfeTruePeak, -20.0, 0.1);
        EXPECT_NEAR(m.channelLoudness[0], -23.01, 0.1);
        EXPECT_NEAR(m.channelLoudness[1], -23.01, 0.1);
        EXPECT_TRUE(std::isinf(m.channelLoudness[2]));
        EXPECT_TRUE(std::isinf(m.channelLoudness[3]));
        for (int c : {0, 1, 3}) EXPECT_NEAR(m.ppmLevelDb[c], -20.0, 0.2) << c;
        EXPECT_LE(m.ppmLevelDb[4], -199.0);
        // Lo/Ro of L and R alone: each VU meter sees its own front channel.
        EXPECT_NEAR(m.vuLevelDb[0], -2.0, 0.1);
        EXPECT_EQ(m.vuSource, 0);
        EXPECT_NEAR(m.correlation, 1.0, 1e-3);
    }
}

// The loudness readings refresh every 50 ms of the worker's clock, so these
// steps stop feeding and wait for a reading that shows the new state.
TEST(EngineEndToEnd, TransportJumpResetsAndFollowTransportHolds) {
    Host h;
    showAllTools(h.p);
    h.prepare(Set::stereo(), 48000.0);
    const Signal s = sine(48000.0, -20.0, 1000.0, 0x3, kRightPhase);
    const Signal quiet = sine(48000.0, -40.0, 1000.0, 0x3, kRightPhase);
    h.feed(s, 1.2);
    ASSERT_TRUE(h.waitFor([&] { return h.meters.loudnessSeconds > 1.15; }));

    // The play head jumps: the loudness programme restarts.
    h.head.position = h.head.position.load() + 480000;
    h.block(s, 480);
    EXPECT_EQ(h.p.engine.transportResetRequests.load(), 1);
    ASSERT_TRUE(h.waitFor([&] { return h.meters.loudnessSeconds == 0.0; }));
    h.feed(s, 0.5);
    ASSERT_TRUE(h.waitFor([&] { return h.meters.loudnessSeconds > 0.45; }));

    // The transport stops: Follow transport holds integration; momentary
    // loudness goes on.
    h.head.playing = false;
    h.block(s, 480);
    ASSERT_TRUE(h.waitFor([&] { return h.meters.loudnessHeldByTransport; }));
    const double held = h.meters.loudnessSeconds;
    EXPECT_GE(held, 0.5);
    h.feed(quiet, 1.0);
    ASSERT_TRUE(h.waitFor([&] { return h.meters.momentary < -35.0; }));
    EXPECT_EQ(h.meters.loudnessSeconds, held);

    // Pause pressed, then the transport plays again: still held, by the user.
    h.p.engine.loudnessPaused = true;
    h.head.playing = true;
    h.feed(s, 0.5);
    ASSERT_TRUE(h.waitFor([&] { return h.meters.loudnessPausedByUser && h.meters.momentary > -25.0; }));
    EXPECT_FALSE(h.meters.loudnessHeldByTransport);
    EXPECT_EQ(h.meters.loudnessSeconds, held);

    // Resume: integration goes on from where it stopped.
    h.p.engine.loudnessPaused = false;
    h.block(s, 480);
    ASSERT_TRUE(h.waitFor([&] { return !h.meters.loudnessPausedByUser; }));
    h.feed(s, 1.5);
    ASSERT_TRUE(h.waitFor([&] { return h.meters.loudnessSeconds > held + 1.35; }));
    EXPECT_NEAR(h.meters.integrated, -20.0, 0.1);
}

TEST(EngineEndToEnd, EditorResetsReachTheMeters) {
    Host h;
    showAllTools(h.p);
    h.p.viewState.setSetting(rowPpmMarker, 4);  // the peak hold stays until reset
    h.prepare(Set::stereo(), 48000.0);
    const Signal s = sine(48000.0, -20.0, 1000.0, 0x3, kRightPhase);
    const Signal quiet = sine(48000.0, -40.0, 1000.0, 0x3, kRightPhase);
    h.feed(s, 1.0);
    h.feed(quiet, 2.0);
    ASSERT_TRUE(h.waitFor([&] { return h.meters.momentary < -35.0 && h.meters.loudnessSeconds > 2.95; }));
    EXPECT_NEAR(h.meters.ppmHoldDb[0], -20.0, 0.2);
    EXPECT_NEAR(h.meters.maxMomentary, -20.0, 0.1);

    h.p.engine.ppmResetRequests++;
    h.p.engine.loudnessResetRequests++;
    h.block(quiet, 480);
    ASSERT_TRUE(h.waitFor([&] { return h.meters.ppmHoldDb[0] < -35.0 && h.meters.loudnessSeconds < 0.15; }));
    EXPECT_TRUE(std::isinf(h.meters.maxMomentary));
    EXPECT_NEAR(h.meters.ppmLevelDb[0], -40.0, 0.2);
}

TEST(EngineEndToEnd, ColumnQueueNeverHoldsMoreThanSixtyThree) {
    Host h;
    for (auto& v : h.p.viewState.show) v.store(false);
    h.p.viewState.show[toolSpectrograph].store(true);
    h.p.viewState.setSetting(rowFftSize, 0);  // 2048-point frames: about 235 per second
    h.prepare(Set::stereo(), 48000.0);
    const Signal s = sine(48000.0, -20.0, 1000.0, 0x3, kRightPhase);
    int most = 0;
    ASSERT_TRUE(h.feedUntil(s, [&] {
        most = std::max(most, h.p.engine.columnFifo.readyCount());
        return most >= 63;
    }));
    h.feed(s, 2.0);
    h.p.releaseResources();  // the worker stops: nothing more is queued while we count
    EXPECT_EQ(h.p.engine.columnFifo.readyCount(), 63);
    auto column = std::make_unique<SpectrographColumn>();
    int popped = 0;
    while (h.p.engine.popSpectrographColumn(*column)) ++popped;
    EXPECT_EQ(popped, 63);
    EXPECT_EQ(column->channelCount, 2);
    const int k = enginetest::bandNear(*h.spectrum, 1000.0);
    EXPECT_NEAR(column->level[0][k], -20.0, 0.5);
}

}  // namespace

namespace {

// What a loudness meter shows at the end of a programme.
struct Outcome {
    double integrated, range, truePeak, maxMomentary, seconds;
};

// libebur128's integrated loudness, true peak and largest momentary loudness
// (taken every 100 ms) of a stereo programme, as an independent check.
Outcome referenceOutcome(const Signal& s, double rate, double seconds) {
    ebur128_state* st = ebur128_init(2, unsigned(std::lround(rate)),
                                     EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_M);
    const long long total = std::llround(seconds * rate), step = std::llround(rate / 10.0);
    std::vector<float> frames(size_t(2 * step));
    double maxMomentary = -HUGE_VAL;
    for (long long done = 0; done < total; done += step) {
        const long long n = std::min(step, total - done);
        for (long long i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c) frames[size_t(i * 2 + c)] = float(s(c, done + i));
        ebur128_add_frames_float(st, frames.data(), size_t(n));
        double m = 0.0;
        ebur128_loudness_momentary(st, &m);
        maxMomentary = std::max(maxMomentary, m);
    }
    Outcome o{};
    ebur128_loudness_global(st, &o.integrated);
    ebur128_loudness_range(st, &o.range);
    double tp0 = 0.0, tp1 = 0.0;
    ebur128_true_peak(st, 0, &tp0);
    ebur128_true_peak(st, 1, &tp1);
    o.truePeak = 20.0 * std::log10(std::max(tp0, tp1));
    o.maxMomentary = maxMomentary;
    o.seconds = seconds;
    ebur128_destroy(&st);
    return o;
}

enum class Export { withoutPlayHead, fromStart, fromParkedTransport, afterJump };

// Plays a programme through the processor as a host's export does, either
// as fast as the callback returns (an offline render) or at the pace of real
// time, and reads the loudness meter once the worker has seen the expected
// seconds of integration.
Outcome exportProgramme(Export kind, bool followTransport, bool paced, const Signal& s, double seconds,
                        double expectedSeconds) {
    Host h;
    showAllTools(h.p);
    h.p.viewState.setSetting(rowFollowTransport, followTransport ? 1 : 0);
    h.p.viewState.setSetting(rowResetOnMove, 1);
    h.prepare(Set::stereo(), 48000.0);
    if (kind == Export::withoutPlayHead) h.p.setPlayHead(nullptr);  // as the measuring run plays
    const int n = paced ? 480 : 512;
    auto play = [&](const Signal& signal, double length) {
        h.position = 0;
        for (long long done = 0, total = std::llround(length * h.rate); done < total; done += n) {
            h.block(signal, int(std::min<long long>(n, total - done)));
            if (paced) std::this_thread::sleep_for(std::chrono::microseconds(n * 1000000LL / 48000));
        }
    };
    if (kind == Export::fromParkedTransport) {
        // The transport stands still before the export; the meter has seen it.
        h.head.playing = false;
        play([](int, long long) { return 0.0; }, 1.0);
        EXPECT_TRUE(h.waitFor([&] { return h.meters.loudnessHeldByTransport == followTransport; }));
        h.head.playing = true;
        h.head.position = 0;
    } else if (kind == Export::afterJump) {
        // Something plays elsewhere on the timeline, then the play head
        // jumps to the programme.
        play(sine(48000.0, -40.0, 3000.0, 0x3, kRightPhase), 1.0);
        h.head.position = 10 * 48000;
    }
    play(s, seconds);
    EXPECT_TRUE(h.waitFor([&] { return std::abs(h.meters.loudnessSeconds - expectedSeconds) < 1e-6; }));
    return {h.meters.integrated, h.meters.loudnessRange, h.meters.truePeakMax, h.meters.maxMomentary,
            h.meters.loudnessSeconds};
}

}  // namespace

// An offline export runs the callback many times faster than real time, so
// whatever the transport decides must reach the meters in the very block
// that shows it, not when the worker next looks.
TEST(EngineEndToEnd, ExportFasterThanRealTimeReadsAsPlayedInRealTime) {
    // 1 s at -6 dBFS, then -30 dBFS.
    const Signal loud = sine(48000.0, -6.0, 1000.0, 0x3, kRightPhase);
    const Signal soft = sine(48000.0, -30.0, 1000.0, 0x3, kRightPhase);
    const Signal programme = [=](int c, long long i) { return i < 48000 ? loud(c, i) : soft(c, i); };
    const double seconds = 4.0;

    const struct {
        const char* name;
        Export kind;
        bool follow;
        double integratedBefore;  // seconds of silence the meter integrates before the programme
    } cases[] = {
        {"without a play head", Export::withoutPlayHead, true, 0.0},
        {"from the start, Follow transport off", Export::fromStart, false, 0.0},
        {"from a parked transport, Follow transport on", Export::fromParkedTransport, true, 0.0},
        {"from a parked transport, Follow transport off", Export::fromParkedTransport, false, 1.0},
        {"after a jump, Follow transport on", Export::afterJump, true, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const long long silence = std::llround(c.integratedBefore * 48000.0);
        const Outcome ref = referenceOutcome(
            [&](int ch, long long i) { return i < silence ? 0.0 : programme(ch, i - silence); }, 48000.0,
            c.integratedBefore + seconds);
        const double expected = c.integratedBefore + seconds;
        const Outcome fast = exportProgramme(c.kind, c.follow, false, programme, seconds, expected);
        const Outcome paced = exportProgramme(c.kind, c.follow, true, programme, seconds, expected);
        for (const Outcome& o : {fast, paced}) {
            EXPECT_NEAR(o.integrated, ref.integrated, 0.05);
            EXPECT_NEAR(o.truePeak, ref.truePeak, 0.1);
            EXPECT_NEAR(o.maxMomentary, ref.maxMomentary, 0.05);
        }
        EXPECT_NEAR(fast.integrated, paced.integrated, 1e-6);
        EXPECT_NEAR(fast.range, paced.range, 1e-6);
        EXPECT_NEAR(fast.truePeak, paced.truePeak, 1e-6);
        EXPECT_NEAR(fast.maxMomentary, paced.maxMomentary, 1e-6);
    }
}
