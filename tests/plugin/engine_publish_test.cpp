// What the worker publishes: spectrum rows and calibration, the spectrograph
// columns, the peak decay, the meter block with its peaks and cadences.
#include "engine_support.h"

#include <gtest/gtest.h>

using namespace vanalume;
using enginetest::Rig;

namespace {

std::unique_ptr<SpectrumSnapshot> spectrum(Rig& rig) {
    auto s = makeSpectrumSnapshot();
    s->sequence = -1;
    EXPECT_TRUE(rig.engine->copyPublishedSpectrum(*s));
    return s;
}

// A sine's band level reads its peak level in dBFS: the analyser's band
// power of a sine of amplitude A is 1024 A^2 (30.1 dB + 20 log10 A), and the
// core's -32.8 dB with the engine's +2.697 dB bring it to 20 log10 A.
TEST(EnginePublish, MonoSpectrumRepeatsItsRowAndReadsTheSineLevel) {
    Rig rig;
    rig.prepare(48000.0, 1);
    rig.feed(1.0, rig.sine(-20.0, 1000.0));
    auto s = spectrum(rig);
    EXPECT_EQ(s->channelCount, 1);
    EXPECT_FALSE(s->lfeTrace);
    ASSERT_EQ(s->bandCount, 31);
    const int k = enginetest::loudestBand(*s, 0);
    EXPECT_FLOAT_EQ(s->bandLabel[k], 1000.0f);
    EXPECT_NEAR(s->bandLevel[0][k], -20.0, 0.3);
    for (int i = 0; i < s->bandCount; ++i) EXPECT_EQ(s->bandLevel[1][i], s->bandLevel[0][i]);
    EXPECT_DOUBLE_EQ(s->framePeriod, 1638.0 / 48000.0);
    EXPECT_EQ(s->bands, 3);
    EXPECT_EQ(s->decay, 3);
    ASSERT_TRUE(s->hasRaw);  // RTA + FFT
    EXPECT_EQ(s->rawBinCount, 8192);
    EXPECT_DOUBLE_EQ(s->binWidth, 48000.0 / 16384.0);
    int peakBin = 0;
    for (int j = 1; j < s->rawBinCount; ++j)
        if (s->rawLevel[0][j] > s->rawLevel[0][peakBin]) peakBin = j;
    EXPECT_NEAR(peakBin * s->binWidth, 1000.0, s->binWidth);
}

TEST(EnginePublish, StereoIsPublishedOnlyWhenBothAnalysersDeliveredAFrame) {
    Rig rig;
    rig.prepare(48000.0, 2);
    rig.pass();  // configure
    rig.feed(0.5, rig.sine(-20.0, 1000.0, 1u), 480, false);
    Analysis& e = *rig.engine;
    const int seq = e.publishedSpectrum->sequence;
    ASSERT_EQ(spec_process(e.analysers[0]), CORE_OK);
    e.publishSpectrum(true, false);
    EXPECT_EQ(e.publishedSpectrum->sequence, seq);
    EXPECT_EQ(e.columnFifo.readyCount(), 0);  // a left frame alone makes no column
    ASSERT_EQ(spec_process(e.analysers[1]), CORE_OK);
    e.publishSpectrum(false, true);
    EXPECT_EQ(e.publishedSpectrum->sequence, seq + 1);
    EXPECT_EQ(e.columnFifo.readyCount(), 1);

    auto s = spectrum(rig);
    EXPECT_EQ(s->channelCount, 2);
    const int k = enginetest::bandNear(*s, 1000.0);
    EXPECT_NEAR(s->bandLevel[0][k], -20.0, 0.3);
    EXPECT_LT(s->bandLevel[1][k], -200.0);  // the right channel is silent
    auto col = std::make_unique<SpectrographColumn>();
    ASSERT_TRUE(e.popSpectrographColumn(*col));
    EXPECT_EQ(col->channelCount, 2);
    EXPECT_EQ(col->bandCount, 31);
    EXPECT_EQ(col->bandLayoutGeneration, e.bandLayoutGeneration);
    EXPECT_NEAR(col->level[0][k], -20.0, 0.3);
}

TEST(EnginePublish, ColumnQueueHoldsSixtyThreeWithoutAReader) {
    Rig rig;
    rig.showOnly({toolSpectrograph});
    rig.vs.setSetting(rowFftSize, 0);  // hop 204: one frame per 240-sample block
    rig.prepare(48000.0, 2);
    rig.feed(0.5, rig.sine(-20.0, 1000.0), 240);
    Analysis& e = *rig.engine;
    EXPECT_EQ(e.columnFifo.readyCount(), 63);
    // The spectrograph alone publishes no curves, but the queue holds columns.
    EXPECT_EQ(e.publishedSpectrum->channelCount, 2);
    auto col = std::make_unique<SpectrographColumn>();
    int popped = 0;
    while (e.popSpectrographColumn(*col)) ++popped;
    EXPECT_EQ(popped, 63);
    rig.feed(0.02, rig.sine(-20.0, 1000.0), 240);
    EXPECT_GT(e.columnFifo.readyCount(), 0);
    EXPECT_LE(e.columnFifo.readyCount(), 63);
}

TEST(EnginePublish, WeightedColumnsAndCurves) {
    Rig rig;
    rig.vs.setSetting(rowPlotWeighting, 1);  // A
    rig.prepare(48000.0, 1);
    rig.feed(1.0, rig.sine(-20.0, 100.0));
    auto s = spectrum(rig);
    const int k = enginetest::bandNear(*s, 100.0);
    const double a100 = weighting_db(1, s->bandCentre[k]);  // about -19 dB
    EXPECT_NEAR(s->bandLevel[0][k], -20.0 + a100, 0.4);
    auto col = std::make_unique<SpectrographColumn>();
    int columns = 0;
    while (rig.engine->popSpectrographColumn(*col)) ++columns;  // keep the newest
    ASSERT_GT(columns, 0);
    EXPECT_EQ(col->channelCount, 1);
    EXPECT_NEAR(col->level[0][k], -20.0 + a100, 0.4);
}

TEST(EnginePublish, SurroundLfeTraceIsTheSecondRowWithoutColumnsOrRawBins) {
    Rig rig;
    rig.prepare(48000.0, 6);
    // 1 kHz on L and C (the sum doubles it: -14 dB), 50 Hz on the LFE.
    auto sig = [&](int c, long long i) {
        if (c == 0 || c == 2) return 0.1 * std::sin(enginetest::kTwoPi * 1000.0 * double(i) / 48000.0);
        if (c == 3) return 0.1 * std::sin(enginetest::kTwoPi * 50.0 * double(i) / 48000.0);
        return 0.0;
    };
    rig.feed(1.0, sig);
    auto s = spectrum(rig);
    EXPECT_EQ(s->channelCount, 2);
    EXPECT_TRUE(s->lfeTrace);
    const int k1 = enginetest::loudestBand(*s, 0);
    EXPECT_FLOAT_EQ(s->bandLabel[k1], 1000.0f);
    EXPECT_NEAR(s->bandLevel[0][k1], -20.0 + 6.0206, 0.3);
    const int k50 = enginetest::loudestBand(*s, 1);
    EXPECT_FLOAT_EQ(s->bandLabel[k50], 50.0f);
    EXPECT_NEAR(s->bandLevel[1][k50], -20.0, 0.5);
    for (int j = 0; j < s->rawBinCount; ++j) ASSERT_EQ(s->rawLevel[1][j], 0.0f) << j;  // never written
    auto col = std::make_unique<SpectrographColumn>();
    ASSERT_TRUE(rig.engine->popSpectrographColumn(*col));
    EXPECT_EQ(col->channelCount, 1);
}

TEST(EnginePublish, PeakDecayKeepsTheMaximumUntilTheCurvesRestart) {
    Rig rig;
    rig.vs.decay = decayPeak;
    rig.prepare(48000.0, 1);
    rig.feed(1.0, rig.sine(-10.0, 1000.0));
    rig.feed(1.0, rig.sine(-40.0, 1000.0));
    auto s = spectrum(rig);
    const int k = enginetest::bandNear(*s, 1000.0);
    EXPECT_NEAR(s->bandLevel[0][k], -10.0, 0.3);
    EXPECT_EQ(s->decay, decayPeak);

    const int generation = s->configGeneration;
    rig.engine->displayResetRequests++;  // the editor picked a Decay value
    rig.feed(1.0, rig.sine(-40.0, 1000.0));
    s = spectrum(rig);
    EXPECT_NEAR(s->bandLevel[0][k], -40.0, 0.3);
    EXPECT_EQ(s->configGeneration, generation + 1);
}

TEST(EnginePublish, PpmPeaksAccumulateUntilTheEditorTakesThem) {
    Rig rig;
    rig.showOnly({toolPpm});
    rig.prepare(48000.0, 2);
    rig.feed(0.2, [](int c, long long i) { return (c == 1 && i == 100) ? 0.5 : 0.0; });
    rig.feed(0.2, [](int, long long) { return 0.0; });  // many passes after the click
    MeterSnapshot m;
    rig.engine->takePublishedMeters(m);
    EXPECT_NEAR(m.peakSinceRead[1], 0.5, 0.01);  // sample peak (true-peak interpolation may add a little)
    EXPECT_EQ(m.peakSinceRead[0], 0.0);
    rig.engine->takePublishedMeters(m);
    EXPECT_EQ(m.peakSinceRead[1], 0.0);
}

// The worker's clock is the test's: no pass can take long enough to make a
// read due by itself.
double testClockMs = 0.0;

TEST(EnginePublish, LoudnessIsReadAtMostEveryFiftyMilliseconds) {
    Rig rig;
    rig.engine->clockMs = [] { return testClockMs; };
    testClockMs = 1000.0;
    rig.showOnly({toolLufs});
    rig.prepare(48000.0, 2);
    rig.feed(1.0, rig.sine(-20.0, 1000.0));
    rig.passReadingLoudness();
    MeterSnapshot m;
    rig.engine->takePublishedMeters(m);
    const double before = m.loudnessSeconds;

    rig.feed(0.5, rig.sine(-20.0, 1000.0), 480, false);
    rig.engine->lastLoudnessReadMs = testClockMs;
    testClockMs += 49.9;
    rig.pass();
    rig.engine->takePublishedMeters(m);
    EXPECT_EQ(m.loudnessSeconds, before);  // not due yet: the previous values stand

    testClockMs += 0.1;  // 50 ms since the last read
    rig.pass();
    rig.engine->takePublishedMeters(m);
    EXPECT_NEAR(m.loudnessSeconds, before + 0.5, 1e-9);
}

TEST(EnginePublish, SurroundChannelLoudnessOnlyWhileAViewNeedsIt) {
    Rig rig;
    rig.showOnly({toolPpm});
    rig.vs.setSetting(rowSurroundView, 4);  // Balance
    rig.prepare(48000.0, 6);
    rig.feed(1.0, rig.sine(-20.0, 1000.0, (1u << 0) | (1u << 3) | (1u << 4)));
    rig.passReadingLoudness();
    MeterSnapshot m;
    rig.engine->takePublishedMeters(m);
    EXPECT_NEAR(m.channelLoudness[0], -23.01, 0.1);  // one channel, counted once
    EXPECT_NEAR(m.channelLoudness[4], -23.01, 0.1);
    EXPECT_TRUE(std::isinf(m.channelLoudness[1]));
    EXPECT_TRUE(std::isinf(m.channelLoudness[3]));  // never for the LFE
    EXPECT_EQ(m.channels, 6);

    rig.vs.setSetting(rowSurroundView, 1);  // Columns: not needed
    rig.pass();
    rig.engine->takePublishedMeters(m);
    for (double v : m.channelLoudness) EXPECT_TRUE(std::isinf(v) && v < 0);
}

}  // namespace

namespace {

// One bad sample on the left channel of a -20 dBFS 1 kHz sine on both.
struct BadSampleCase {
    const char* name;
    double rate;
    float bad;
    int decay;
};

}  // namespace

// A sample that is not a number, infinite, or so large that its power
// overflows never spoils the averaged or held spectrum: it counts as
// silence, and the band that holds the sine reads on both channels alike.
TEST(EnginePublish, NonFiniteOrOverflowingInputLeavesTheSpectrumReadable) {
    const float inf = std::numeric_limits<float>::infinity();
    const BadSampleCase cases[] = {
        {"+inf, Avg", 48000.0, inf, decayAverage},
        {"+inf, Peak", 48000.0, inf, decayPeak},
        {"NaN, Avg", 48000.0, std::numeric_limits<float>::quiet_NaN(), decayAverage},
        {"-inf, Peak, resampled from 44.1 kHz", 44100.0, -inf, decayPeak},
        {"+inf, Avg, resampled from 96 kHz", 96000.0, inf, decayAverage},
        {"1e30, Avg", 48000.0, 1.0e30f, decayAverage},
        {"1e30, Peak", 48000.0, 1.0e30f, decayPeak},
        {"FLT_MAX, Peak", 48000.0, std::numeric_limits<float>::max(), decayPeak},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.showOnly({toolSpectrum});
        rig.vs.decay = c.decay;
        rig.vs.setSetting(rowFftSize, 0);  // 2048 points: frames at every pass
        rig.prepare(c.rate, 2);
        const auto sine = rig.sine(-20.0, 1000.0);
        const long long at = std::llround(0.5 * c.rate);
        rig.feed(2.0, [&](int ch, long long i) { return ch == 0 && i == at ? double(c.bad) : sine(ch, i); });
        auto s = spectrum(rig);
        const int k = enginetest::bandNear(*s, 1000.0);
        int nonFinite = 0;
        for (int row = 0; row < 2; ++row) {
            EXPECT_NEAR(s->bandLevel[row][k], -20.0, 1.0) << row;
            for (int j = 0; j < s->bandCount; ++j) nonFinite += !std::isfinite(s->bandLevel[row][j]);
            for (int j = 0; j < s->rawBinCount; ++j) nonFinite += !std::isfinite(s->rawLevel[row][j]);
        }
        for (const auto& hold : rig.engine->peakHold)
            for (float v : hold) nonFinite += !std::isfinite(v);
        EXPECT_EQ(nonFinite, 0);
    }
}

// A column is made of one band layout only: a left frame taken before a
// Bands change (or before prepare) must not pair with a right frame after it.
TEST(EnginePublish, ColumnNeverMixesBandLayouts) {
    for (const bool viaPrepare : {false, true}) {
        SCOPED_TRACE(viaPrepare ? "prepare" : "Bands change");
        Rig rig;
        rig.showOnly({toolSpectrograph});
        rig.prepare(48000.0, 2);
        rig.pass();  // 1/3 octave
        Analysis& e = *rig.engine;
        rig.feed(0.5, rig.sine(-20.0, 1000.0), 480, false);
        ASSERT_EQ(spec_process(e.analysers[0]), CORE_OK);
        e.publishSpectrum(true, false);  // the left half of a column
        ASSERT_EQ(e.columnFifo.readyCount(), 0);

        if (viaPrepare) {
            rig.prepare(48000.0, 2);
            rig.pass();
        } else {
            rig.vs.bands = 7;  // 1/48 octave
            rig.vs.spectrumConfigCounter++;
            e.applySpectrumConfig();
        }
        rig.feed(0.5, rig.sine(-20.0, 1000.0), 480, false);
        ASSERT_EQ(spec_process(e.analysers[1]), CORE_OK);
        e.publishSpectrum(false, true);
        EXPECT_EQ(e.columnFifo.readyCount(), 0);  // the right half alone makes no column

        ASSERT_EQ(spec_process(e.analysers[0]), CORE_OK);
        e.publishSpectrum(true, false);
        auto col = std::make_unique<SpectrographColumn>();
        ASSERT_TRUE(e.popSpectrographColumn(*col));
        for (int row = 0; row < 2; ++row)
            for (int j = 0; j < col->bandCount; ++j) ASSERT_LT(col->level[row][j], -15.0f) << row << " " << j;
    }
}

// The publication number and the curve generation keep counting past the
// range of a 32-bit int (about 106 days of 2048-point frames).
TEST(EnginePublish, CountersOutliveTheRangeOfAnInt) {
    Rig rig;
    rig.showOnly({toolSpectrum});
    rig.vs.setSetting(rowFftSize, 0);
    rig.prepare(48000.0, 1);
    rig.pass();
    Analysis& e = *rig.engine;
    const std::int64_t top = std::numeric_limits<std::int32_t>::max();
    e.publishedSpectrum->sequence = top;
    e.configGeneration = top;
    e.displayResetRequests++;
    rig.feed(0.1, rig.sine(-20.0, 1000.0));
    auto s = spectrum(rig);
    EXPECT_GT(s->sequence, top);
    EXPECT_EQ(s->configGeneration, top + 1);
}
