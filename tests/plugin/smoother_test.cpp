// Display smoother: the fall times (20 dB in the Decay time, a closed form of
// the first-order law), the jump on a new configuration, silence after half a
// second without data, and the pass-through of Peak and Avg.
#include "plugin/DisplaySmoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vanalume {
namespace {

constexpr float kNothing = -300.0f;

struct Feed {
    Feed() : in(makeSpectrumSnapshot()), out(makeSpectrumSnapshot()) {
        in->channelCount = 1;
        in->bandCount = 4;
        in->decay = 3;
        in->configGeneration = 1;
    }
    void level(float db) {
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < in->bandCount; ++j) in->bandLevel[c][j] = db;
    }
    bool tick(double now, bool hasNew = true) { return smoother.update(*out, *in, hasNew, now); }

    std::unique_ptr<SpectrumSnapshot> in, out;
    DisplaySmoother smoother;
};

TEST(Smoother, DecaySeconds) {
    const double expected[] = {0.125, 0.25, 0.5, 1.0, 2.0, 4.0, 10.0, 0.0, 0.0};
    for (int d = 0; d < 9; ++d) EXPECT_EQ(decaySeconds(d), expected[d]) << d;
    EXPECT_EQ(decaySeconds(-1), 0.0);
    EXPECT_EQ(decaySeconds(9), 0.0);
}

TEST(Smoother, FallsTwentyDecibelsInTheDecayTime) {
    for (int decay = 0; decay <= 6; ++decay) {
        const double T = decaySeconds(decay);
        Feed f;
        f.in->decay = decay;
        f.level(-20.0f);
        EXPECT_TRUE(f.tick(0.0));
        EXPECT_EQ(f.out->bandLevel[0][0], -20.0f);

        // Silence measured from now on, 30 ticks per Decay time.
        f.level(kNothing);
        for (int i = 1; i <= 60; ++i) {
            EXPECT_TRUE(f.tick(T * i / 30.0));
            if (i == 15 || i == 30 || i == 60) {
                EXPECT_NEAR(f.out->bandLevel[0][0], -20.0 - 20.0 * i / 30.0, 0.01) << "decay " << decay << " i " << i;
            }
        }
        // From 1e-2 to below 1e-30 takes 280 dB, 14 Decay times.
        for (int i = 61; i <= 417; ++i) f.tick(T * i / 30.0);
        EXPECT_NEAR(f.out->bandLevel[0][0], -20.0 - 20.0 * 417 / 30.0, 0.05);
        for (int i = 418; i <= 423; ++i) f.tick(T * i / 30.0);
        EXPECT_EQ(f.out->bandLevel[0][0], kNothing);
        EXPECT_EQ(f.smoother.displayBand[0][0], 0.0f);
    }
}

TEST(Smoother, FastDecayAtTheRefreshTick) {
    Feed f;
    f.in->decay = 0;
    f.level(0.0f);
    f.tick(1.0);
    f.level(kNothing);
    f.tick(1.033);
    // k = 1 - exp(-0.033 / 0.02714), about 0.70: 5.28 dB down after one tick.
    EXPECT_NEAR(f.out->bandLevel[0][0], -20.0 * 0.033 / 0.125, 1e-3);
    EXPECT_NEAR(1.0 - std::pow(10.0, f.out->bandLevel[0][0] / 10.0), 0.7035, 1e-3);
}

TEST(Smoother, RisesWithTheSameTimeConstant) {
    Feed f;  // Decay S, T = 1 s
    f.level(-60.0f);
    f.tick(0.0);
    f.level(-20.0f);
    for (int i = 1; i <= 33; ++i) f.tick(i / 33.0);
    // 99 % of the power gap closes in T.
    const double expected = 10.0 * std::log10(1e-2 + (1e-6 - 1e-2) * 0.01);
    EXPECT_NEAR(f.out->bandLevel[0][0], expected, 0.005);
}

TEST(Smoother, JumpsOnNewConfigurationOrRowCount) {
    Feed f;
    f.level(-20.0f);
    f.tick(0.0);
    f.level(-80.0f);
    f.tick(0.1);
    EXPECT_GT(f.out->bandLevel[0][0], -40.0f);  // still smoothing

    f.in->configGeneration = 2;
    EXPECT_TRUE(f.tick(0.2));
    EXPECT_EQ(f.out->bandLevel[0][0], -80.0f);

    f.level(-20.0f);
    f.tick(0.3);
    EXPECT_NEAR(f.out->bandLevel[0][0], 10.0 * std::log10(1e-2 + (1e-8 - 1e-2) * std::exp(-0.1 / 0.21714724)), 0.01);
    f.in->channelCount = 2;
    EXPECT_TRUE(f.tick(0.4));
    EXPECT_EQ(f.out->bandLevel[0][0], -20.0f);
    EXPECT_EQ(f.out->bandLevel[1][3], -20.0f);

    // Another band count within the configuration restarts the bands only.
    f.level(-60.0f);
    f.in->bandCount = 6;
    for (int c = 0; c < 2; ++c)
        for (int j = 4; j < 6; ++j) f.in->bandLevel[c][j] = -60.0f;
    f.tick(0.5);
    EXPECT_EQ(f.out->bandLevel[0][5], -60.0f);
}

TEST(Smoother, RawBinsStartAtTheMeasuredLevels) {
    Feed f;
    f.level(-20.0f);
    f.tick(0.0);
    f.level(-40.0f);
    f.in->hasRaw = true;
    f.in->rawBinCount = 8;
    for (int j = 0; j < 8; ++j) f.in->rawLevel[0][j] = -50.0f - static_cast<float>(j);
    f.tick(0.1);
    for (int j = 0; j < 8; ++j) EXPECT_NEAR(f.out->rawLevel[0][j], -50.0f - static_cast<float>(j), 1e-4) << j;
    EXPECT_GT(f.out->bandLevel[0][0], -40.0f);  // the bands keep smoothing
    EXPECT_LT(f.out->bandLevel[0][0], -20.0f);
}

TEST(Smoother, FallsAwayWhenDataStopsThenStopsRepainting) {
    Feed f;
    f.level(-20.0f);
    for (int i = 0; i <= 30; ++i) EXPECT_TRUE(f.tick(i / 30.0));
    EXPECT_NEAR(f.out->bandLevel[0][0], -20.0f, 1e-4);

    // Within half a second of the last data the display holds.
    EXPECT_TRUE(f.tick(1.4, false));
    EXPECT_NEAR(f.out->bandLevel[0][0], -20.0f, 1e-4);
    EXPECT_FALSE(f.smoother.dataLost);

    // Then the targets drop to silence and the curve falls at the Decay rate.
    EXPECT_TRUE(f.tick(1.6, false));
    EXPECT_TRUE(f.smoother.dataLost);
    EXPECT_NEAR(f.out->bandLevel[0][0], -24.0f, 0.01);
    EXPECT_TRUE(f.tick(2.6, false));
    EXPECT_NEAR(f.out->bandLevel[0][0], -44.0f, 0.01);

    // Once nothing is visible: one more repaint, then none.
    int repaints = 0;
    double t = 2.6;
    bool gone = false;
    while (!gone) {
        t += 0.1;
        ASSERT_TRUE(f.tick(t, false));
        gone = f.out->bandLevel[0][0] == kNothing;
        ++repaints;
        ASSERT_LT(repaints, 200);
    }
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(f.tick(t += 0.033, false));

    // Data returns: smoothing resumes from nothing.
    EXPECT_TRUE(f.tick(t += 0.033));
    EXPECT_GT(f.out->bandLevel[0][0], kNothing);
    EXPECT_LT(f.out->bandLevel[0][0], -20.0f);
}

TEST(Smoother, PeakAndAveragePassThrough) {
    for (int decay : {7, 8}) {
        Feed f;
        f.in->decay = decay;
        f.level(-33.0f);
        f.in->bandLevel[0][1] = std::numeric_limits<float>::quiet_NaN();
        EXPECT_TRUE(f.tick(0.0));
        EXPECT_EQ(f.out->bandLevel[0][0], -33.0f);
        EXPECT_TRUE(std::isnan(f.out->bandLevel[0][1]));
        EXPECT_FALSE(f.tick(0.033, false));
        EXPECT_FALSE(f.tick(5.0, false));
        EXPECT_FALSE(f.smoother.initialised);

        // Back to a timed Decay: the first data is shown as it is.
        f.in->decay = 3;
        f.level(-50.0f);
        EXPECT_TRUE(f.tick(5.1));
        EXPECT_EQ(f.out->bandLevel[0][0], -50.0f);
    }
    Feed empty;
    empty.in->channelCount = 0;
    EXPECT_TRUE(empty.tick(0.0));
    EXPECT_FALSE(empty.tick(0.1, false));
}

TEST(Smoother, LevelsWithoutPower) {
    Feed f;
    const float levels[] = {kNothing, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -299.0f};
    for (int j = 0; j < 4; ++j) f.in->bandLevel[0][j] = levels[j];
    f.tick(0.0);
    f.tick(0.033);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(f.smoother.targetBand[0][static_cast<std::size_t>(j)], 0.0f) << j;
        EXPECT_EQ(f.out->bandLevel[0][j], kNothing) << j;
    }
    EXPECT_GT(f.smoother.targetBand[0][3], 0.0f);
    EXPECT_NEAR(f.out->bandLevel[0][3], -299.0f, 0.01);
}

// Beyond about 385 dB a power no longer fits a float: such a level is shown
// at the top of the range, and the band goes on following its data.
TEST(Smoother, LevelsBeyondTheFloatRangeDoNotStick) {
    Feed f;
    f.level(400.0f);
    f.tick(0.0);
    f.tick(0.033);
    for (int j = 0; j < 4; ++j) {
        EXPECT_TRUE(std::isfinite(f.smoother.displayBand[0][static_cast<std::size_t>(j)])) << j;
        EXPECT_GT(f.out->bandLevel[0][j], 370.0f) << j;
    }
    f.level(-20.0f);
    for (double t = 0.066; t < 30.0; t += 0.033) f.tick(t);
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(f.out->bandLevel[0][j], -20.0f, 0.01) << j;
}

TEST(Smoother, OneRowIsRepeatedInRowOne) {
    Feed f;
    for (int j = 0; j < 4; ++j) {
        f.in->bandLevel[0][j] = -10.0f * static_cast<float>(j + 1);
        f.in->bandLevel[1][j] = 7.0f;  // stale data in the unused row
    }
    f.tick(0.0);
    f.level(kNothing);
    f.tick(0.2);
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(f.out->bandLevel[1][j], f.out->bandLevel[0][j]) << j;
        EXPECT_NEAR(f.out->bandLevel[0][j], -10.0f * static_cast<float>(j + 1) - 4.0f, 0.01) << j;
    }
}

}  // namespace
}  // namespace vanalume
