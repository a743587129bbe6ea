// Feeding on the audio thread: which analysers take a block, the 5.1
// fold-downs, the goniometer decimation, the try-locks and the chunking.
#include "engine_support.h"

#include <gtest/gtest.h>

using namespace vanalume;
using enginetest::Rig;

namespace {

// Reads one channel of the VU meter's published snapshot. A channel that received nothing reads
// exactly -200, as the surround fold-down test checks.
double vuLevel(Analysis& e, int channel) {
    vu_snapshot s{};
    vu_read(e.vuMeter, &s);
    return s.level_vu[channel];
}

// Runs one worker pass so a correlation is published, then reads it. An invalid correlation
// becomes NaN, so a following EXPECT_GT or EXPECT_NEAR fails instead of passing on the 0.0 that an
// invalid value carries.
double correlationNow(Rig& rig) {
    rig.pass();
    MeterSnapshot m;
    rig.engine->takePublishedMeters(m);
    return m.correlationValid ? m.correlation : std::nan("");
}

// Checks that the goniometer's every-second-pair decimation keeps its count across block
// boundaries instead of restarting at each pushStereo.
TEST(EngineFeed, GoniometerTakesEveryNthPairAcrossBlocks) {
    Rig rig;
    rig.showAll();
    rig.prepare(96000.0, 2);  // decimation 2
    ASSERT_EQ(rig.engine->goniometerDecimation, 2);
    float l[3], r[3];
    for (int block = 0; block < 3; ++block) {
        for (int i = 0; i < 3; ++i) {
            // Each sample holds its index in the whole stream, so the ring contents show which
            // samples were kept. The right channel is the negation, which tells the two channels
            // apart in the ring.
            l[i] = float(block * 3 + i);
            r[i] = -l[i];
        }
        rig.engine->pushStereo(l, r, 3);
    }
    const auto& ring = *rig.engine->goniometer;
    // Nine samples at decimation 2 keep indices 0, 2, 4, 6 and 8. The second block has to take its
    // middle sample (index 4), which only happens if the count runs on from the first block.
    ASSERT_EQ(ring.written.load(), 5);  // samples 0, 2, 4, 6, 8 of the stream
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(ring.left[k].load(), float(2 * k));
        EXPECT_EQ(ring.right[k].load(), -float(2 * k));
    }
    // The ring's carry records how far the decimation count got at the end of the last block, and
    // it is checked as 1 after the nine samples.
    EXPECT_EQ(ring.carry, 1);
}

TEST(EngineFeed, MonoLayoutIgnoresASecondChannel) {
    Rig rig;
    rig.showAll();
    rig.prepare(48000.0, 1);
    rig.feed(1.0, rig.sine(-20.0, 1000.0), 480);  // the rig passes a right pointer only in stereo
    // Feed once more with an explicit second pointer carrying a different signal.
    std::vector<float> l(4800), r(4800, 0.9f);
    // The phase continues from sample 48000, where the first second ended, so the sine runs on
    // without a jump. An amplitude of 0.1 is -20 dBFS. The right buffer is a constant 0.9, which a
    // mono layout must ignore.
    for (int i = 0; i < 4800; ++i)
        l[static_cast<size_t>(i)] = float(0.1 * std::sin(enginetest::kTwoPi * 1000.0 * (48000 + i) / 48000.0));
    rig.engine->pushStereo(l.data(), r.data(), 4800);
    // This pass also reads the loudness meter, so the momentary value below is published and not
    // left at its empty value.
    rig.passReadingLoudness();

    EXPECT_EQ(rig.engine->goniometer->written.load(), 0);  // no phase feed in mono
    // The second spectrum analyser gets nothing in mono. The single channel fills both published
    // rows through the first analyser.
    EXPECT_EQ(rig.engine->analysers[1]->samples_pushed.load(), 0);
    MeterSnapshot m;
    rig.engine->takePublishedMeters(m);
    EXPECT_EQ(m.channels, 1);
    EXPECT_FALSE(m.correlationValid);
    EXPECT_NEAR(m.ppmLevelDb[0], -20.0, 0.1);
    EXPECT_LE(m.ppmLevelDb[1], -199.0);  // the 0.9 never reached a second PPM channel
    // BS.1770 counts a single channel once: a -20 dBFS sine reads -23.01 LUFS.
    EXPECT_NEAR(m.momentary, -23.01, 0.1);
}

TEST(EngineFeed, DualMonoStopsThePhaseFeedAndItsEndResetsCorrelation) {
    Rig rig;
    rig.showOnly({toolPhase});
    rig.prepare(48000.0, 2);
    // anti puts the channels in opposite phase, so correlation reads -1. same makes them
    // identical, so correlation reads +1.
    auto anti = [](int c, long long i) { return (c == 0 ? 0.5 : -0.5) * std::sin(0.1 * double(i)); };
    auto same = [](int, long long i) { return 0.5 * std::sin(0.1 * double(i)); };
    rig.feed(1.0, anti);
    EXPECT_NEAR(correlationNow(rig), -1.0, 1e-3);
    const auto written = rig.engine->goniometer->written.load();
    // One second at 48 kHz with decimation 1 writes 48000 goniometer pairs. The dual-mono part
    // below checks that this count stays still.
    EXPECT_EQ(written, 48000);

    rig.engine->dualMono = true;
    rig.feed(0.5, same);
    EXPECT_EQ(rig.engine->goniometer->written.load(), written);
    // Dual mono switches the phase feed off. The worker then publishes the correlation as invalid
    // and zero instead of keeping the last -1.
    EXPECT_FALSE(rig.engine->phaseFeedActive);
    MeterSnapshot m;
    rig.engine->takePublishedMeters(m);
    EXPECT_FALSE(m.correlationValid);
    EXPECT_EQ(m.correlation, 0.0);

    // Without the restart the 0.3 s running sums would still read about -1
    // after 10 ms of identical channels.
    rig.engine->dualMono = false;
    // 0.01 s at 48 kHz is a single 480-sample block of identical channels. That is too short to
    // outweigh a 0.3 s history of -1, so a reading above 0.99 shows that the sums started again.
    rig.feed(0.01, same, 480, false);
    EXPECT_GT(correlationNow(rig), 0.99);
}

TEST(EngineFeed, SurroundCorrelationPairSwitchRestartsTheMeter) {
    Rig rig;
    rig.showOnly({toolPhase});
    rig.prepare(48000.0, 6);
    // L/R in opposite phase, Ls/Rs identical.
    auto sig = [](int c, long long i) {
        // Channels 0, 4 and 5 (L, Ls and Rs) carry s, and channel 1 (R) carries -s. C and the LFE
        // are silent. The default pair is L/R, so correlation starts at -1.
        const double s = 0.5 * std::sin(0.05 * double(i));
        return c == 1 ? -s : (c == 0 || c == 4 || c == 5) ? s : 0.0;
    };
    rig.feed(1.0, sig);
    EXPECT_NEAR(correlationNow(rig), -1.0, 1e-3);
    EXPECT_EQ(rig.engine->goniometer->written.load(), 0);  // no goniometer in 5.1
    // Pair setting 1 switches the meter to Ls/Rs, which are identical. As in the dual-mono test,
    // only a restart of the running sums lets 10 ms read above 0.99.
    rig.vs.setSetting(rowPhasePair, 1);
    rig.feed(0.01, sig, 480, false);
    EXPECT_GT(correlationNow(rig), 0.99);
}

TEST(EngineFeed, SurroundVuSourcesFoldDownFrontOrCentre) {
    // Lo/Ro: a signal only on Ls reaches Lo at -3.01 dB and not Ro.
    Rig rig;
    rig.showOnly({toolVu});
    rig.prepare(48000.0, 6);
    // The sine's last argument is a channel mask: 1u << 0 puts the tone on L only. The result,
    // front, is the reference for every later level in this test.
    rig.feed(1.0, rig.sine(-20.0, 1000.0, 1u << 0), 480, false);
    const double front = vuLevel(*rig.engine, 0);
    // A sine reads its RMS (+3.01 dB) against the -18 dBFS reference: -20 - 3.01 + 3.01 + 18.
    EXPECT_NEAR(front, -2.0, 0.1);

    // Preparing again empties the VU meter, so the Ls-only signal is not averaged with the L
    // signal that came before.
    rig.prepare(48000.0, 6);
    rig.feed(1.0, rig.sine(-20.0, 1000.0, 1u << 4), 480, false);
    // Ls reaches Lo 3.0103 dB lower, a halving of power. Traced through: -20 dBFS on Ls becomes
    // -23.01 dBFS on Lo, which reads -2 - 3.01 = -5.01 VU.
    EXPECT_NEAR(vuLevel(*rig.engine, 0), front - 3.0103, 0.01);
    EXPECT_EQ(vuLevel(*rig.engine, 1), -200.0);

    // Front L/R ignores the surrounds and the centre.
    rig.vs.setSetting(rowVuSource, 1);
    rig.prepare(48000.0, 6);
    // The mask puts the tone on C (bit 2) and Ls (bit 4). The front L/R source drops both, so the
    // left VU channel stays at -200.
    rig.feed(1.0, rig.sine(-20.0, 1000.0, (1u << 2) | (1u << 4)), 480, false);
    EXPECT_EQ(vuLevel(*rig.engine, 0), -200.0);

    // Centre: one VU channel fed with C.
    rig.vs.setSetting(rowVuSource, 2);
    rig.prepare(48000.0, 6);
    // The centre source rebuilds the VU meter with one channel at prepare time, as the prepare
    // tests also show.
    ASSERT_EQ(rig.engine->vuMeter->config.channels, 1);
    rig.feed(1.0, rig.sine(-20.0, 1000.0, 1u << 2), 480, false);
    // C feeds the single VU channel at full level, so it reads the same as L did under the
    // fold-down.
    EXPECT_NEAR(vuLevel(*rig.engine, 0), front, 0.01);
}

TEST(EngineFeed, SurroundSpectrumGetsTheSumAndTheLfeOnlyWithItsTrace) {
    // These are constant inputs per channel. The LFE (index 3) is the largest, at 0.5, so if it
    // leaked into the sum the mismatch would be large.
    const double values[6] = {0.1, 0.2, 0.05, 0.5, 0.01, 0.02};
    auto dc = [&](int c, long long) { return values[c]; };
    Rig rig;
    rig.vs.setSetting(rowLfeTrace, 0);
    rig.prepare(48000.0, 6);
    rig.feed(0.1, dc, 480, false);
    spec_analyzer* a0 = rig.engine->analysers[0];
    spec_analyzer* a1 = rig.engine->analysers[1];
    // 0.1 s at 48 kHz is 4800 samples, all into the summing analyser. With the trace off, the LFE
    // analyser receives none.
    EXPECT_EQ(a0->samples_pushed.load(), 4800);
    EXPECT_EQ(a1->samples_pushed.load(), 0);
    // ring_pos is the next slot to write, so the newest sample is one slot behind it. Adding
    // SPEC_RING_SIZE before the modulo keeps the index non-negative when ring_pos is 0.
    const int last = (a0->ring_pos.load() + SPEC_RING_SIZE - 1) % SPEC_RING_SIZE;
    double sum = 0.0;  // L + R + C + Ls + Rs of the float inputs, LFE excluded
    // Each value is rounded to float first because the engine receives float samples. The sum is
    // 0.1 + 0.2 + 0.05 + 0.01 + 0.02, taken over those float values.
    for (int c : {0, 1, 2, 4, 5}) sum += double(float(values[c]));
    // This is an exact equality: the stored sample must equal that sum rounded to float.
    EXPECT_EQ(a0->ring[last].load(), double(float(sum)));

    rig.vs.setSetting(rowLfeTrace, 1);
    // The setting takes effect only after a worker pass switches the trace on. Feeding alone would
    // leave the LFE analyser idle.
    rig.pass();  // the worker switches the LFE trace on
    ASSERT_TRUE(rig.engine->lfeTraceActive.load());
    rig.feed(0.1, dc, 480, false);
    EXPECT_EQ(a1->samples_pushed.load(), 4800);
    const int lastLfe = (a1->ring_pos.load() + SPEC_RING_SIZE - 1) % SPEC_RING_SIZE;
    // The LFE analyser receives the LFE channel alone, 0.5 as a float, and none of the other
    // channels.
    EXPECT_EQ(a1->ring[lastLfe].load(), double(0.5f));
}

TEST(EngineFeed, BusyLocksSkipTheAnalyserWhileTheResamplersKeepTheirPhase) {
    Rig rig;
    rig.showOnly({toolSpectrum, toolVu});
    rig.prepare(44100.0, 2);
    auto sig = [](int, long long i) { return std::sin(0.01 * double(i)); };
    // A nonzero lock makes the audio thread's try-lock fail, so this block must skip the spectrum
    // analyser and the VU meter.
    rig.engine->spectrumLock = 2;  // held by the worker
    rig.engine->vuLock = 2;
    rig.feed(1024.0 / 44100.0, sig, 1024, false);
    EXPECT_EQ(rig.engine->analysers[0]->samples_pushed.load(), 0);
    EXPECT_EQ(rig.engine->vuMeter->clock, 0);
    const rs_resampler* rs = rig.engine->resamplers.resampler[0];
    // The resampler still consumed the whole block: its write position moved on by 1024 modulo
    // taps_per_phase. That keeps its history continuous for the next block.
    EXPECT_EQ(rs->write_pos, 1024 % rs->taps_per_phase);

    rig.engine->spectrumLock = 0;
    rig.engine->vuLock = 0;
    rig.feed(1024.0 / 44100.0, sig, 1024, false);
    // An independent resampler that consumed both blocks gives the count the
    // analyser received for the second.
    rs_resampler* ref = rs_create(44100, nullptr);
    std::vector<double> in(1024), out(2048);
    // double(float(...)) repeats the rounding of the engine's float input, so both resamplers see
    // the same values.
    for (int i = 0; i < 1024; ++i) in[static_cast<size_t>(i)] = double(float(std::sin(0.01 * i)));
    rs_process(ref, in.data(), 1024, out.data(), 2048);
    for (int i = 0; i < 1024; ++i) in[static_cast<size_t>(i)] = double(float(std::sin(0.01 * (1024 + i))));
    // At 44.1 kHz the ratio is 160/147, so 1024 inputs give about 1115 outputs. That fits the
    // 2048-slot buffer.
    const int expected = rs_process(ref, in.data(), 1024, out.data(), 2048);
    rs_destroy(ref);
    EXPECT_EQ(rig.engine->analysers[0]->samples_pushed.load(), expected);
    EXPECT_EQ(rig.engine->vuMeter->clock, 1024);
    // The feed releases both locks after use, returning them to 0.
    EXPECT_EQ(rig.engine->spectrumLock.load(), 0);
    EXPECT_EQ(rig.engine->vuLock.load(), 0);
}

TEST(EngineFeed, LongBlocksAreFedInChunksAndHiddenToolsNotAtAll) {
    Rig rig;
    // With no tool shown, the feed must reach no meter at all. The checks below cover the
    // spectrum, the VU, the PPM and the loudness meter.
    rig.showOnly({});
    rig.prepare(48000.0, 2);
    auto sig = rig.sine(-6.0, 1000.0);
    rig.feed(2500.0 / 48000.0, sig, 2500, false);
    EXPECT_EQ(rig.engine->analysers[0]->samples_pushed.load(), 0);
    EXPECT_EQ(rig.engine->vuMeter->clock, 0);
    ppm_snapshot p{};
    ppm_read(rig.engine->ppmMeter, &p);
    EXPECT_LE(p.level_db[0], -199.0);
    loud_snapshot ls{};
    loud_read(rig.engine->loudnessMeter, &ls);
    EXPECT_EQ(ls.duration_s, 0.0);

    rig.showAll();
    rig.feed(2500.0 / 48000.0, sig, 2500, false);
    // The 2500-sample block is longer than the 1024-sample chunk that ResamplerSet::process
    // accepts. It still arrives whole at both analysers, which shows the engine splits it into
    // chunks instead of dropping the rest.
    EXPECT_EQ(rig.engine->analysers[0]->samples_pushed.load(), 2500);
    EXPECT_EQ(rig.engine->analysers[1]->samples_pushed.load(), 2500);
    EXPECT_EQ(rig.engine->vuMeter->clock, 2500);
    ppm_read(rig.engine->ppmMeter, &p);
    // The PPM reads the sine's peak level, -6 dB, on the right channel.
    EXPECT_NEAR(p.level_db[1], -6.0, 0.1);
}

TEST(EngineFeed, WhichViewsNeedThePpmAndTheChannelLoudness) {
    // Each case gives the layout's channel count, the tools shown, the surround view setting and
    // dual mono, followed by the expected answers of needsPpm and needsChannelLoudness.
    struct Case {
        int layout;
        std::initializer_list<int> tools;
        int surroundView;
        bool dualMono;
        bool ppm, channels;
    };
    const Case cases[] = {
        {2, {toolPpm}, 4, false, true, false},
        {2, {toolPhase}, 4, false, false, false},
        {6, {toolPhase}, 0, false, true, true},
        {6, {toolPhase}, 0, true, false, false},
        {6, {toolPpm}, 4, false, true, true},   // Balance
        {6, {toolPpm}, 2, false, true, false},  // Combined without LUFS
        {6, {toolPpm, toolLufs}, 2, false, true, true},
        {6, {toolPpm, toolLufs}, 1, false, true, false},
        {6, {toolLufs}, 4, false, false, false},
    };
    Rig rig;
    // One rig serves every case. Each case sets its tools and view and then prepares again, so
    // nothing carries over from the case before.
    for (const auto& c : cases) {
        rig.showOnly(c.tools);
        rig.vs.setSetting(rowSurroundView, c.surroundView);
        rig.prepare(48000.0, c.layout);
        rig.engine->dualMono = c.dualMono;
        // The streamed layout and view identify the failing case.
        EXPECT_EQ(rig.engine->needsPpm(), c.ppm) << c.layout << " " << c.surroundView;
        EXPECT_EQ(rig.engine->needsChannelLoudness(), c.channels) << c.layout << " " << c.surroundView;
    }
    // Restores dual mono, which the last case left set.
    rig.engine->dualMono = false;
}

}  // namespace
