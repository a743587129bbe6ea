#include "core/vu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
// A sine of peak amplitude A has the RMS value A / sqrt 2; the meter's level
// for a constant input of 1.0 is the mean of |x| times pi / (2 sqrt 2).
const double kRectifiedToRms = kPi / (2.0 * std::sqrt(2.0));

struct VuDeleter {
    void operator()(vu_meter* m) const { std::free(m); }
};
using VuPtr = std::unique_ptr<vu_meter, VuDeleter>;

VuPtr makeVu(int rate, int channels = 2, double reference = -18.0, double hold = 0.0, bool forever = false) {
    vu_config c;
    vu_config_default(&c, rate);
    c.channels = channels;
    c.reference_dbfs = reference;
    c.hold_s = hold;
    c.hold_forever = forever;
    core_status s = 99;
    VuPtr m(vu_create(&c, &s));
    EXPECT_EQ(s, CORE_OK);
    return m;
}

vu_snapshot read(const vu_meter* m) {
    vu_snapshot s;
    EXPECT_EQ(vu_read(m, &s), CORE_OK);
    return s;
}

// Linear gain from the meter's internal level to level_rel for a reference.
double relGain(double reference) { return std::pow(10.0, (3.010299956639812 - reference) / 20.0); }

// Feeds a sine of the given peak amplitude for `seconds`, in blocks.
void feedSine(vu_meter* m, int rate, double freq, double amplitude, double seconds, long* phase, bool stereo = true) {
    const int total = int(std::lround(seconds * rate));
    std::vector<double> buf(512);
    for (int done = 0; done < total;) {
        const int n = std::min<int>(512, total - done);
        for (int i = 0; i < n; ++i) buf[i] = amplitude * std::sin(2.0 * kPi * freq * double(*phase + i) / rate);
        ASSERT_EQ(vu_process(m, buf.data(), stereo ? buf.data() : nullptr, n), CORE_OK);
        *phase += n;
        done += n;
    }
}

void feedSilence(vu_meter* m, int samples) {
    std::vector<double> z(1024, 0.0);
    while (samples > 0) {
        const int n = std::min(samples, 1024);
        ASSERT_EQ(vu_process(m, z.data(), z.data(), n), CORE_OK);
        samples -= n;
    }
}

// IEC 60268-17: a step reaches 99 % of its final reading in 300 ms (±10 %)
// and overshoots by 1 to 1.5 %; the design targets 1.25 %. Checked at
// several rates with reads about every millisecond. The detector's
// interpolation delays what the needle sees by at most 18 samples (2.25 ms at
// 8 kHz); near 300 ms the response rises by about 0.61 per second, so the
// reading at 300 ms may lie that much lower.
TEST(VuMeter, StepResponseMeetsVolumeIndicatorBallistics) {
    for (int rate : {8000, 44100, 48000, 192000, 352800, 768000}) {
        SCOPED_TRACE(rate);
        VuPtr m = makeVu(rate, 1, -18.0);
        const double final = kRectifiedToRms * relGain(-18.0);  // level_rel for a constant 1.0
        const double lag = 18.0 / rate;
        const int ms = rate / 1000;
        std::vector<double> one(ms, 1.0);
        double t99 = -1, peak = 0, at300 = -1;
        long fed = 0;
        while (fed < 2L * rate) {
            ASSERT_EQ(vu_process(m.get(), one.data(), nullptr, ms), CORE_OK);
            fed += ms;
            const double t = double(fed) / rate, y = read(m.get()).level_rel[0] / final;
            if (t99 < 0 && y >= 0.99) t99 = t;
            if (at300 < 0 && t >= 0.300) at300 = y;
            peak = std::max(peak, y);
        }
        EXPECT_GE(t99, 0.300 - 0.0015);
        EXPECT_LE(t99, 0.300 + 0.0015 + lag);
        EXPECT_LE(at300, 0.99 + 0.0005);
        EXPECT_GE(at300, 0.99 - 0.0005 - 0.61 * lag);
        EXPECT_GE(peak, 1.010);
        EXPECT_LE(peak, 1.015);
        EXPECT_NEAR(peak, 1.0125, 0.0002);
        // Settled after 2 s on exactly the RMS of a rectified unit step.
        EXPECT_NEAR(read(m.get()).level_rel[0] / final, 1.0, 1e-5);
    }
}

// A sine whose peak sits at the reference reads 0 VU; a full-scale sine reads
// its RMS (0.7071) and, with a -18 dBFS reference, +18 VU.
TEST(VuMeter, SineReadsRelativeToReference) {
    struct Case {
        int rate;
        double freq;
        double peakDbfs;
        double reference;
        double expectVu;
    } cases[] = {
        // 997 Hz: not a divisor of any rate, so the samples cover the whole
        // rectified waveform (a 1 kHz sine at 8 kHz samples only 8 phases).
        {48000, 997, -18, -18, 0.0},   {44100, 997, -18, -18, 0.0},  {8000, 997, -20, -20, 0.0},
        {192000, 997, -12, -12, 0.0},  {768000, 997, -24, -24, 0.0}, {48000, 100, -18, -18, 0.0},
        {48000, 997, 0, -18, 18.0},    {96000, 4997, -30, -18, -12.0}, {48000, 997, -14, -20, 6.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.freq << " Hz sine at " << c.peakDbfs);
        VuPtr m = makeVu(c.rate, 2, c.reference);
        long phase = 0;
        feedSine(m.get(), c.rate, c.freq, std::pow(10.0, c.peakDbfs / 20.0), 1.5, &phase);
        const vu_snapshot s = read(m.get());
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_NEAR(s.level_vu[ch], c.expectVu, 0.05);
            EXPECT_NEAR(s.level_rel[ch], std::pow(10.0, c.expectVu / 20.0), 0.006 * std::pow(10.0, c.expectVu / 20.0));
        }
        if (c.peakDbfs == 0.0) EXPECT_NEAR(s.level_rel[0] / relGain(c.reference), std::sqrt(0.5), 0.004);
    }
}

// Every steady sine of the audio band (20 Hz to 20 kHz, and below 44.1 kHz up
// to 0.4535 of the rate, where 20 kHz lies at 44.1 kHz) reads within 0.25 dB
// of a 1 kHz sine at any rate and phase, also where its period is a few
// samples. At a quarter of the rate the samples of a sine at phase 0 are 0,
// a, 0, -a (a mean magnitude of a/2 for the 2a/pi of the waveform), at 45
// degrees they are all 0.707 a; the worst cases are tones at simple fractions
// of the rate, their samples on a few fixed points of the waveform. A -20
// dBFS sine with the reference at -18 reads -2.0 VU.
TEST(VuMeter, SteadySineReadsItsRmsAtAnyPhase) {
    auto reading = [](int rate, double freq, double degrees) {
        VuPtr m = makeVu(rate, 1, -18.0);
        // The sine by rotation, exact enough over a second and much quicker
        // than a sine per sample.
        const double w = 2.0 * kPi * freq / rate, phase = degrees * kPi / 180.0;
        const double rc = std::cos(w), rs = std::sin(w);
        double c = std::cos(phase), s = std::sin(phase);
        const int total = rate * 4 / 5;  // the needle has settled within 0.002 dB
        std::vector<double> buf(1024);
        for (int done = 0; done < total;) {
            const int n = std::min<int>(1024, total - done);
            for (int i = 0; i < n; ++i) {
                buf[i] = 0.1 * s;
                const double next = c * rc - s * rs;
                s = s * rc + c * rs;
                c = next;
            }
            EXPECT_EQ(vu_process(m.get(), buf.data(), nullptr, n), CORE_OK);
            done += n;
        }
        return read(m.get()).level_vu[0];
    };
    const int rates[] = {8000,  11025,  16000,  22050,  32000,  44100,  48000,  64000,  88200,
                         96000, 97000, 176399, 176400, 192000, 352799, 352800, 384000, 768000};
    // The tones at simple fractions of the rate, and a spread of others.
    const double fractions[] = {1.0 / 3, 0.25, 1.0 / 8, 0.4, 4.0 / 9, 0.1, 0.2, 1.0 / 6, 0.3};
    const double tones[] = {20, 100, 1000, 5000, 10000, 15000, 18000, 19000, 19200, 20000};
    for (int rate : rates) {
        const double top = std::min(20000.0, 0.4535 * rate);
        std::vector<double> freqs{top};
        for (double f : tones)
            if (f <= top) freqs.push_back(f);
        for (double k : fractions)
            if (k * rate >= 20.0 && k * rate <= top) freqs.push_back(k * rate);
        const double at1k = reading(rate, 1000.0, 0.0);
        EXPECT_NEAR(at1k, -2.0, 0.05) << rate << " Hz rate";
        for (double freq : freqs) {
            for (double degrees : {0.0, 22.5, 45.0, 90.0}) {
                SCOPED_TRACE(testing::Message() << rate << " Hz rate, " << freq << " Hz at " << degrees << " degrees");
                EXPECT_NEAR(reading(rate, freq, degrees), at1k, 0.25);
            }
        }
    }
}

// The detector looks back over the samples before each block: fed in blocks
// of any size (single samples, sizes around its vector width, its 31-sample
// history and its 256-sample runs), a signal leaves exactly the needle that
// one block leaves. Both interpolating paths carry their own state from one
// block to the next: 8 points per sample at 48 kHz, 2 at 192 kHz.
TEST(VuMeter, BlockSizeDoesNotChangeTheReading) {
    const int total = 3000;
    std::vector<double> l(total), r(total);
    std::mt19937 rng(3);
    for (int i = 0; i < total; ++i) {
        l[i] = 0.5 * std::sin(2.0 * kPi * i / 4.0 + 0.3) + 0.1 * (double(rng()) / 4294967296.0 - 0.5);
        r[i] = 0.3 * std::sin(2.0 * kPi * i / 48.0);
    }
    for (int rate : {48000, 192000}) {
        VuPtr whole = makeVu(rate);
        ASSERT_EQ(vu_process(whole.get(), l.data(), r.data(), total), CORE_OK);
        const vu_snapshot want = read(whole.get());
        for (int block : {1, 3, 4, 5, 15, 16, 17, 31, 32, 33, 255, 257, 1000}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz in blocks of " << block);
            VuPtr m = makeVu(rate);
            for (int done = 0; done < total; done += block)
                ASSERT_EQ(vu_process(m.get(), l.data() + done, r.data() + done, std::min(block, total - done)),
                          CORE_OK);
            const vu_snapshot got = read(m.get());
            EXPECT_EQ(got.level_rel[0], want.level_rel[0]);
            EXPECT_EQ(got.level_rel[1], want.level_rel[1]);
        }
    }
}

TEST(VuMeter, ChannelsAndMissingRight) {
    VuPtr mono = makeVu(48000, 1);
    long phase = 0;
    feedSine(mono.get(), 48000, 1000, 0.5, 0.5, &phase);
    vu_snapshot s = read(mono.get());
    EXPECT_GT(s.level_vu[0], 0.0);
    EXPECT_EQ(s.level_vu[1], -200.0);
    EXPECT_EQ(s.level_rel[1], 0.0);
    EXPECT_EQ(s.hold_rel[1], 0.0);

    VuPtr stereo = makeVu(48000, 2);
    phase = 0;
    feedSine(stereo.get(), 48000, 1000, 0.5, 0.5, &phase, /*stereo=*/false);
    s = read(stereo.get());
    EXPECT_GT(s.level_vu[0], 0.0);
    EXPECT_EQ(s.level_vu[1], -200.0);  // right null reads silence
}

TEST(VuMeter, FreshMeterReadsEmpty) {
    VuPtr m = makeVu(48000);
    vu_snapshot s = read(m.get());
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(s.level_vu[ch], -200.0);
        EXPECT_EQ(s.level_rel[ch], 0.0);
        EXPECT_EQ(s.hold_rel[ch], 0.0);
    }
    // A call with no samples publishes but measures nothing.
    EXPECT_EQ(vu_process(m.get(), nullptr, nullptr, 0), CORE_OK);
    s = read(m.get());
    EXPECT_EQ(s.level_vu[0], -200.0);
}

// After the signal stops, the needle swings through zero and its remaining
// lobes shrink by the overshoot ratio; the reading reaches the -200 floor and
// stays there.
TEST(VuMeter, SilenceAfterSignalFallsToFloor) {
    VuPtr m = makeVu(48000);
    long phase = 0;
    feedSine(m.get(), 48000, 1000, 1.0, 1.0, &phase);
    feedSilence(m.get(), 48000 * 4);
    for (int k = 0; k < 100; ++k) {
        feedSilence(m.get(), 480);
        const vu_snapshot s = read(m.get());
        ASSERT_EQ(s.level_vu[0], -200.0) << k;
        ASSERT_EQ(s.level_vu[1], -200.0) << k;
    }
}

TEST(VuMeter, HoldBehaviour) {
    const int rate = 48000;
    // hold_s 0: the hold is the level at every publish.
    {
        VuPtr m = makeVu(rate, 2, -18, 0.0);
        long phase = 0;
        feedSine(m.get(), rate, 1000, 1.0, 0.5, &phase);
        for (int k = 0; k < 50; ++k) {
            feedSilence(m.get(), 480);
            const vu_snapshot s = read(m.get());
            ASSERT_EQ(s.hold_rel[0], s.level_rel[0]);
        }
    }
    // hold_s 1: the maximum stays for 1 s after it was last raised, then
    // follows the falling level. The needle peaks (overshoot) about 0.4 s
    // after the sine starts, so the hold was last raised then.
    {
        VuPtr m = makeVu(rate, 2, -18, 1.0);
        long phase = 0;
        feedSine(m.get(), rate, 1000, 1.0, 0.5, &phase);
        vu_snapshot s = read(m.get());
        const double top = s.hold_rel[0];
        EXPECT_GT(top, s.level_rel[0]);
        feedSilence(m.get(), rate * 85 / 100);  // 1.35 s after the start
        s = read(m.get());
        EXPECT_EQ(s.hold_rel[0], top);
        EXPECT_LT(s.level_rel[0], 0.01 * top);
        feedSilence(m.get(), rate / 10);  // 1.45 s
        s = read(m.get());
        EXPECT_EQ(s.hold_rel[0], s.level_rel[0]);
    }
    // hold_forever: kept until a reset request.
    {
        VuPtr m = makeVu(rate, 2, -18, 0.0, true);
        long phase = 0;
        feedSine(m.get(), rate, 1000, 1.0, 0.5, &phase);
        const double top = read(m.get()).hold_rel[1];
        feedSilence(m.get(), rate * 10);
        vu_snapshot s = read(m.get());
        EXPECT_EQ(s.hold_rel[1], top);
        EXPECT_EQ(s.level_vu[1], -200.0);
        // One channel reset: a read before the next block already shows it.
        EXPECT_EQ(vu_request_reset(m.get(), 1), CORE_OK);
        s = read(m.get());
        EXPECT_EQ(s.hold_rel[1], s.level_rel[1]);
        EXPECT_EQ(s.hold_rel[0], top);
        const double levelBefore = s.level_rel[1];
        feedSilence(m.get(), 480);
        s = read(m.get());
        EXPECT_EQ(s.hold_rel[1], levelBefore);  // the level when the reset was taken
        EXPECT_EQ(s.hold_rel[0], top);
    }
}

// Several requests between two blocks collapse into one reset; a new peak
// afterwards is held again.
TEST(VuMeter, ResetRequestsCollapse) {
    VuPtr m = makeVu(48000, 2, -18, 0.0, true);
    long phase = 0;
    feedSine(m.get(), 48000, 1000, 1.0, 0.5, &phase);
    feedSilence(m.get(), 48000);
    const double levelBefore = read(m.get()).level_rel[0];
    for (int i = 0; i < 3; ++i) ASSERT_EQ(vu_request_reset(m.get(), -1), CORE_OK);
    // The reset takes the hold to the level at the start of the next block.
    feedSilence(m.get(), 480);
    vu_snapshot s = read(m.get());
    EXPECT_EQ(s.hold_rel[0], levelBefore);
    EXPECT_EQ(s.hold_rel[1], levelBefore);
    // No further reset is pending: a new peak holds through silence.
    feedSine(m.get(), 48000, 1000, 0.5, 0.5, &phase);
    const double top = read(m.get()).hold_rel[0];
    feedSilence(m.get(), 48000);
    s = read(m.get());
    EXPECT_EQ(s.hold_rel[0], top);
    EXPECT_LT(s.level_rel[0], top);
}

// A new reference shifts every reading at the next publish without a reset.
TEST(VuMeter, ReferenceChangeKeepsHold) {
    VuPtr m = makeVu(48000, 2, -18, 0.0, true);
    long phase = 0;
    feedSine(m.get(), 48000, 1000, std::pow(10.0, -18.0 / 20.0), 1.5, &phase);
    const vu_snapshot before = read(m.get());
    ASSERT_EQ(vu_set_reference(m.get(), -24.0), CORE_OK);
    vu_config cfg;
    ASSERT_EQ(vu_get_config(m.get(), &cfg), CORE_OK);
    EXPECT_EQ(cfg.reference_dbfs, -24.0);
    EXPECT_EQ(read(m.get()).level_vu[0], before.level_vu[0]);  // latched at the next publish
    ASSERT_EQ(vu_process(m.get(), nullptr, nullptr, 0), CORE_OK);
    const vu_snapshot after = read(m.get());
    const double gain = std::pow(10.0, 6.0 / 20.0);
    EXPECT_NEAR(after.level_vu[0], before.level_vu[0] + 6.0, 1e-9);
    EXPECT_NEAR(after.level_rel[0], before.level_rel[0] * gain, 1e-12);
    EXPECT_NEAR(after.hold_rel[0], before.hold_rel[0] * gain, 1e-12);
    EXPECT_NEAR(after.level_vu[0], 6.0, 0.05);
}

TEST(VuMeter, NonFiniteSamplesCountAsSilence) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    VuPtr a = makeVu(48000), b = makeVu(48000);
    std::vector<double> x(4800), y(4800);
    for (int i = 0; i < 4800; ++i) {
        x[i] = y[i] = 0.5 * std::sin(2 * kPi * 1000 * i / 48000.0);
        if (i % 7 == 3) {
            x[i] = (i % 3 == 0) ? nan : ((i % 3 == 1) ? inf : -inf);
            y[i] = 0.0;
        }
    }
    ASSERT_EQ(vu_process(a.get(), x.data(), x.data(), 4800), CORE_OK);
    ASSERT_EQ(vu_process(b.get(), y.data(), y.data(), 4800), CORE_OK);
    const vu_snapshot sa = read(a.get()), sb = read(b.get());
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(sa.level_vu[ch], sb.level_vu[ch]);
        EXPECT_EQ(sa.hold_rel[ch], sb.hold_rel[ch]);
        EXPECT_TRUE(std::isfinite(sa.level_vu[ch]));
    }
}

TEST(VuMeter, RefusesBadConfigurations) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int rate, channels;
        double reference, hold;
        core_status want;
    } cases[] = {
        {7999, 2, -18, 0, CORE_ERR_RATE},     {768001, 2, -18, 0, CORE_ERR_RATE},  {0, 0, nan, nan, CORE_ERR_RATE},
        {48000, 0, -18, 0, CORE_ERR_ARG},     {48000, 3, -18, 0, CORE_ERR_ARG},    {48000, 2, nan, 0, CORE_ERR_ARG},
        {48000, 2, 1e300, 0, CORE_ERR_ARG},   {48000, 2, -1e300, 0, CORE_ERR_ARG}, {48000, 2, inf, 0, CORE_ERR_ARG},
        {48000, 2, -18, nan, CORE_ERR_ARG},   {48000, 2, -18, -0.001, CORE_ERR_ARG},
        {48000, 2, -18, 3600.001, CORE_ERR_ARG}, {48000, 2, -18, 1e300, CORE_ERR_ARG},
        {8000, 1, -1e299, 3600, CORE_OK},     {768000, 2, 1e299, 0, CORE_OK},
    };
    VuPtr live = makeVu(48000, 2, -18, 0.0, true);
    long phase = 0;
    feedSine(live.get(), 48000, 1000, 1.0, 0.3, &phase);
    const vu_snapshot before = read(live.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.channels << " " << c.reference << " " << c.hold);
        vu_config cfg;
        vu_config_default(&cfg, c.rate);
        cfg.channels = c.channels;
        cfg.reference_dbfs = c.reference;
        cfg.hold_s = c.hold;
        EXPECT_EQ(vu_config_check(&cfg), c.want);
        core_status s = 99;
        vu_meter* m = vu_create(&cfg, &s);
        EXPECT_EQ(s, c.want);
        EXPECT_EQ(m == nullptr, c.want != CORE_OK);
        std::free(m);
        if (c.want != CORE_OK) {
            EXPECT_EQ(vu_configure(live.get(), &cfg), c.want);
            const vu_snapshot after = read(live.get());
            EXPECT_EQ(after.level_vu[0], before.level_vu[0]);
            EXPECT_EQ(after.hold_rel[0], before.hold_rel[0]);
            vu_config kept;
            vu_get_config(live.get(), &kept);
            EXPECT_EQ(kept.channels, 2);
            EXPECT_TRUE(kept.hold_forever);
        }
    }
    EXPECT_EQ(vu_config_check(nullptr), CORE_ERR_ARG);
    core_status s = 99;
    EXPECT_EQ(vu_create(nullptr, &s), nullptr);
    EXPECT_EQ(s, CORE_ERR_ARG);
    // A null status pointer is allowed.
    vu_config cfg;
    vu_meter* m = vu_create(vu_config_default(&cfg, 48000), nullptr);
    EXPECT_NE(m, nullptr);
    std::free(m);
}

TEST(VuMeter, RefusesBadArguments) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    VuPtr m = makeVu(48000, 2, -18, 0.0, true);
    long phase = 0;
    feedSine(m.get(), 48000, 1000, 1.0, 0.3, &phase);
    const vu_snapshot before = read(m.get());
    double x[4] = {1, 1, 1, 1};
    EXPECT_EQ(vu_process(nullptr, x, x, 4), CORE_ERR_ARG);
    EXPECT_EQ(vu_process(m.get(), x, x, -1), CORE_ERR_ARG);
    EXPECT_EQ(vu_process(m.get(), nullptr, x, 4), CORE_ERR_ARG);
    EXPECT_EQ(vu_set_reference(m.get(), nan), CORE_ERR_ARG);
    EXPECT_EQ(vu_set_reference(m.get(), 1e300), CORE_ERR_ARG);
    EXPECT_EQ(vu_set_reference(m.get(), -1e300), CORE_ERR_ARG);
    EXPECT_EQ(vu_set_reference(nullptr, -18), CORE_ERR_ARG);
    EXPECT_EQ(vu_request_reset(m.get(), 2), CORE_ERR_ARG);
    EXPECT_EQ(vu_request_reset(m.get(), -2), CORE_ERR_ARG);
    EXPECT_EQ(vu_request_reset(nullptr, -1), CORE_ERR_ARG);
    vu_snapshot snap;
    vu_config cfg;
    EXPECT_EQ(vu_read(nullptr, &snap), CORE_ERR_ARG);
    EXPECT_EQ(vu_read(m.get(), nullptr), CORE_ERR_ARG);
    EXPECT_EQ(vu_get_config(nullptr, &cfg), CORE_ERR_ARG);
    EXPECT_EQ(vu_get_config(m.get(), nullptr), CORE_ERR_ARG);
    EXPECT_EQ(vu_configure(nullptr, vu_config_default(&cfg, 48000)), CORE_ERR_ARG);
    EXPECT_EQ(vu_configure(m.get(), nullptr), CORE_ERR_ARG);
    ASSERT_EQ(vu_process(m.get(), nullptr, nullptr, 0), CORE_OK);
    const vu_snapshot after = read(m.get());
    EXPECT_EQ(after.level_vu[0], before.level_vu[0]);
    EXPECT_EQ(after.hold_rel[0], before.hold_rel[0]);
    ASSERT_EQ(vu_get_config(m.get(), &cfg), CORE_OK);
    EXPECT_EQ(cfg.reference_dbfs, -18.0);
}

// Random calls with hostile values never crash and never produce a
// non-number reading, on every path of the detector (8 points per sample,
// 2, and the samples themselves). Samples beyond +-1e30 count as +-1e30, so
// whatever came before, the meter recovers: after the calls, a second of the
// largest doubles takes the needle to 1e30; its envelope then decays as
// exp(-zeta wn t) with zeta wn = 10.98 per second (the second-order needle
// with 99 % at 0.3 s and 1.25 % overshoot), so within 7.1 s it lies below
// the 0.05 dB of a -20 dBFS sine's reading, and after 8 s of that sine the
// meter reads it as a fresh one would (-2.0 VU at -18 dBFS).
TEST(VuMeterFuzz, HostileInput) {
    std::mt19937 rng(7);
    const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               3.4e38,
                               -3.4e38,
                               1e300,
                               -std::numeric_limits<double>::max(),
                               1e-310,
                               0.0,
                               1.0};
    const int nSpecials = int(std::size(specials));
    std::vector<double> a(700), b(700);
    for (int round = 0; round < 20; ++round) {
        const int rates[] = {8000, 44100, 192000, 352800, 768000};
        const int rate = rates[round % 5];
        const int channels = 1 + round % 2;
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << rate << " Hz");
        VuPtr m = makeVu(rate, channels, -30 + round, round % 3 == 0 ? 0.0 : 0.01, round % 4 == 0);
        ASSERT_NE(m, nullptr);
        for (int call = 0; call < 50; ++call) {
            const int n = int(rng() % 700);
            for (int i = 0; i < n; ++i) {
                a[i] = (rng() % 5 == 0) ? specials[rng() % nSpecials]
                                        : std::ldexp(double(rng()) / 4294967296.0 - 0.5, 1);
                b[i] = specials[rng() % nSpecials];
            }
            switch (rng() % 6) {
                case 0: vu_request_reset(m.get(), int(rng() % 4) - 2); break;
                case 1: vu_set_reference(m.get(), -40.0 + double(rng() % 60)); break;
                default: break;
            }
            ASSERT_EQ(vu_process(m.get(), a.data(), (rng() % 2) ? b.data() : nullptr, n), CORE_OK);
            const vu_snapshot s = read(m.get());
            for (int ch = 0; ch < 2; ++ch) {
                ASSERT_FALSE(std::isnan(s.level_vu[ch]));
                ASSERT_FALSE(std::isnan(s.level_rel[ch]));
                ASSERT_FALSE(std::isnan(s.hold_rel[ch]));
                ASSERT_GE(s.level_vu[ch], -200.0);
            }
        }
        // A second of the largest doubles, then 8 s of a 997 Hz sine at
        // -20 dBFS (by rotation), on both channels.
        const double largest = round % 2 ? std::numeric_limits<double>::max() : -1e308;
        std::fill(a.begin(), a.end(), largest);
        for (int done = 0; done < rate; done += 700)
            ASSERT_EQ(vu_process(m.get(), a.data(), a.data(), std::min(700, rate - done)), CORE_OK);
        ASSERT_EQ(vu_set_reference(m.get(), -18.0), CORE_OK);
        const double w = 2.0 * kPi * 997.0 / rate, rc = std::cos(w), rs = std::sin(w);
        double c = 1.0, sn = 0.0;
        for (int done = 0; done < 8 * rate;) {
            const int n = std::min<int>(700, 8 * rate - done);
            for (int i = 0; i < n; ++i) {
                a[i] = 0.1 * sn;
                const double next = c * rc - sn * rs;
                sn = sn * rc + c * rs;
                c = next;
            }
            ASSERT_EQ(vu_process(m.get(), a.data(), a.data(), n), CORE_OK);
            done += n;
        }
        const vu_snapshot s = read(m.get());
        for (int ch = 0; ch < channels; ++ch) EXPECT_NEAR(s.level_vu[ch], -2.0, 0.05) << "channel " << ch;
    }
}

// The audio thread feeds while a worker reads, requests resets and changes
// the reference; every accepted copy must be one whole publication:
// level_vu is 20 log10 of level_rel (both derive from the same reference),
// and with hold_s 0 the hold equals the level unless a reset is pending.
TEST(VuMeterStress, ReaderSeesWholePublications) {
    VuPtr m = makeVu(48000, 2, -18, 0.0);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<double> l(64), r(64);
        long t = 0;
        for (int block = 0; block < 20000; ++block) {
            const double amp = 0.05 + 0.9 * ((block / 50) % 2);
            for (int i = 0; i < 64; ++i, ++t) {
                l[i] = amp * std::sin(0.13 * double(t));
                r[i] = 0.5 * l[i];
            }
            vu_process(m.get(), l.data(), r.data(), 64);
        }
        stop = true;
    });
    std::thread worker([&] {
        int k = 0;
        while (!stop) {
            vu_snapshot s;
            vu_read(m.get(), &s);
            for (int ch = 0; ch < 2; ++ch) {
                if (s.level_vu[ch] > -199.0) {
                    ASSERT_NEAR(s.level_vu[ch], 20.0 * std::log10(s.level_rel[ch]), 1e-6);
                }
            }
            if (++k % 16 == 0) vu_request_reset(m.get(), -1);
            if (k % 32 == 0) vu_set_reference(m.get(), (k % 64) ? -18.0 : -12.0);
        }
    });
    audio.join();
    worker.join();
    vu_snapshot s;
    vu_read(m.get(), &s);
    EXPECT_EQ(s.hold_rel[0], s.level_rel[0]);
}

}  // namespace
