#include "core/ppm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct PpmDeleter {
    void operator()(ppm_meter* m) const { std::free(m); }
};
using PpmPtr = std::unique_ptr<ppm_meter, PpmDeleter>;

// The five meter types: the digital defaults and the four presets.
enum Type { Digital = -1, Din = PPM_PRESET_DIN, Nordic = PPM_PRESET_NORDIC, Bbc = PPM_PRESET_BBC, Ebu = PPM_PRESET_EBU };
const Type kTypes[] = {Digital, Din, Nordic, Bbc, Ebu};
const char* typeName(Type t) {
    switch (t) {
        case Digital: return "digital";
        case Din: return "DIN";
        case Nordic: return "Nordic";
        case Bbc: return "BBC";
        default: return "EBU";
    }
}

ppm_config configFor(Type t, int rate, bool oversample) {
    ppm_config c;
    if (t == Digital)
        ppm_config_default(&c, rate);
    else
        ppm_config_preset(&c, t, rate);
    c.oversample = oversample;
    return c;
}

PpmPtr make(const ppm_config& c) {
    core_status s = 99;
    PpmPtr m(ppm_create(&c, &s));
    EXPECT_EQ(s, CORE_OK);
    return m;
}

std::vector<float> sine(int rate, double freq, double amplitude, long start, long count, double phase = 0.0) {
    std::vector<float> x(size_t(std::max(0L, count)));
    for (long i = 0; i < count; ++i)
        x[size_t(i)] = float(amplitude * std::sin(2.0 * kPi * freq * double(start + i) / rate + phase));
    return x;
}

// Feeds a signal to every channel of a stereo meter in blocks of 512.
void feed(ppm_meter* m, const std::vector<float>& x) {
    for (size_t done = 0; done < x.size();) {
        const int n = int(std::min<size_t>(512, x.size() - done));
        ASSERT_EQ(ppm_process_stereo(m, x.data() + done, x.data() + done, n), CORE_OK);
        done += size_t(n);
    }
}

void feedSilence(ppm_meter* m, long samples) { feed(m, std::vector<float>(size_t(samples), 0.0f)); }

// Highest level that the signal drives channel 0 to (through take-peak).
double peakOf(ppm_meter* m, const std::vector<float>& x) {
    ppm_take_peak(m, 0);
    feed(m, x);
    return ppm_take_peak(m, 0);
}

double db(double a) { return 20.0 * std::log10(a); }

ppm_snapshot read(const ppm_meter* m) {
    ppm_snapshot s;
    EXPECT_EQ(ppm_read(m, &s), CORE_OK);
    return s;
}

// Every type is calibrated so that a steady 1 kHz sine reads its peak
// amplitude, at every rate and with or without oversampling: 0.5 reads
// -6.02 dBFS within 0.01 dB over 240..250 ms after a start at phase 0.
TEST(Ppm, SteadySineReadsItsPeak) {
    for (Type t : kTypes)
        for (int rate : {8000, 44100, 48000, 192000, 768000})
            for (bool os : {false, true}) {
                SCOPED_TRACE(testing::Message() << typeName(t) << " " << rate << " Hz oversample " << os);
                PpmPtr m = make(configFor(t, rate, os));
                const long a = std::lround(rate * 0.240), b = std::lround(rate * 0.250);
                feed(m.get(), sine(rate, 1000, 0.5, 0, a));
                const double p = peakOf(m.get(), sine(rate, 1000, 0.5, a, b - a));
                if (t == Digital && os) {
                    // Uncalibrated: the interpolator's pass-band ripple may
                    // read a little above the sine's peak.
                    EXPECT_GE(db(p), db(0.5) - 0.01);
                    EXPECT_LE(db(p), db(0.5) + 0.05);
                } else {
                    EXPECT_NEAR(db(p), db(0.5), 0.01);
                }
                EXPECT_NEAR(read(m.get()).level_db[1], db(0.5), 0.2);  // end-of-block value, with ripple
            }
}

// Tone bursts of a 5 kHz sine at 48 kHz read below the steady reading of the
// same sine. Quasi-peak figures: type I (DIN, Nordic) 10 ms about -1 dB
// (IEC 60268-10), 5 ms -2.2 dB, 3 ms -3.8 dB; type II (BBC, EBU) 10 ms about
// -2 dB, 5 ms about -4 dB, 3 ms -5.7 dB, 1.5 ms about -9 dB and 0.5 ms about
// -17 dB (IEC 60268-10 type II tolerances). The digital meter reads every
// burst in full.
TEST(Ppm, ToneBurstsAgainstStandardFigures) {
    struct Case {
        Type type;
        double ms;
        double expect;
        double tolerance;
    } cases[] = {
        {Din, 10, -0.9, 0.3},     {Din, 10, -1.0, 0.5},    {Din, 5, -2.2, 0.3},     {Din, 3, -3.8, 0.3},
        {Nordic, 10, -0.9, 0.3},  {Nordic, 5, -2.2, 0.3},  {Nordic, 3, -3.8, 0.3},
        {Bbc, 10, -1.9, 0.3},     {Bbc, 10, -2.0, 0.5},    {Bbc, 5, -3.7, 0.3},     {Bbc, 5, -4.0, 0.75},
        {Bbc, 3, -5.7, 0.3},      {Bbc, 1.5, -9.0, 1.0},   {Bbc, 0.5, -17.0, 2.0},
        {Ebu, 10, -1.9, 0.3},     {Ebu, 5, -3.7, 0.3},     {Ebu, 3, -5.7, 0.3},     {Ebu, 1.5, -9.0, 1.0},
        {Ebu, 0.5, -17.0, 2.0},
        {Digital, 10, 0.0, 0.05}, {Digital, 1.5, 0.0, 0.05}, {Digital, 0.5, 0.0, 0.1},
    };
    const int rate = 48000;
    for (bool os : {true, false})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << typeName(c.type) << " " << c.ms << " ms oversample " << os);
            ppm_config cfg = configFor(c.type, rate, os);
            PpmPtr m = make(cfg);
            feed(m.get(), sine(rate, 5000, 1.0, 0, rate / 2));
            const double steady = peakOf(m.get(), sine(rate, 5000, 1.0, rate / 2, rate / 10));
            ASSERT_EQ(ppm_configure(m.get(), &cfg), CORE_OK);
            std::vector<float> burst = sine(rate, 5000, 1.0, 0, std::lround(c.ms * rate / 1000));
            burst.resize(burst.size() + rate / 10, 0.0f);
            EXPECT_NEAR(db(peakOf(m.get(), burst) / steady), c.expect, c.tolerance);
        }
}

// After the signal stops, the level falls by the release: 20 dB in 1.7 s for
// type I and the digital meter, 24 dB in 2.8 s for type II.
TEST(Ppm, ReturnTimes) {
    for (Type t : kTypes)
        for (int rate : {8000, 48000, 192000})
            for (bool os : {false, true}) {
                SCOPED_TRACE(testing::Message() << typeName(t) << " " << rate << " Hz oversample " << os);
                const ppm_config cfg = configFor(t, rate, os);
                const bool typeTwo = (t == Bbc || t == Ebu);
                EXPECT_EQ(cfg.release_db, typeTwo ? 24.0 : 20.0);
                EXPECT_EQ(cfg.release_s, typeTwo ? 2.8 : 1.7);
                PpmPtr m = make(cfg);
                feed(m.get(), sine(rate, 1000, 1.0, 0, rate / 2));
                // The interpolator still sees the sine for 12 samples after it
                // stops; from then on the level only falls.
                feedSilence(m.get(), 12);
                const double start = read(m.get()).level_db[0];
                EXPECT_GT(start, -1.0);
                feedSilence(m.get(), std::lround(cfg.release_s * rate));
                EXPECT_NEAR(start - read(m.get()).level_db[0], cfg.release_db, 0.01);
            }
}

// The digital meter reads a constant full-scale signal as 0 dBFS from its
// first sample and falls 20 dB in 1.7 s after it stops.
TEST(Ppm, DigitalMeterRiseAndFall) {
    ppm_config cfg = configFor(Digital, 48000, false);
    PpmPtr m = make(cfg);
    const float one = 1.0f;
    ASSERT_EQ(ppm_process_stereo(m.get(), &one, &one, 1), CORE_OK);
    EXPECT_EQ(read(m.get()).level_db[0], 0.0);
    feed(m.get(), std::vector<float>(4800, 1.0f));
    EXPECT_EQ(read(m.get()).level_db[0], 0.0);
    feedSilence(m.get(), 48000 * 17 / 10);
    EXPECT_NEAR(read(m.get()).level_db[0], -20.0, 1e-6);
    feedSilence(m.get(), 48000 * 17 / 10);
    EXPECT_NEAR(read(m.get()).level_db[0], -40.0, 1e-6);
}

// A sine at a quarter of the rate sampled at ±45° has samples of ±0.7071
// but a true peak of 1.0: the sample-peak meter misses it, the oversampled
// one reads it (the BS.1770 interpolator gives 1.0052 once past the onset).
TEST(Ppm, TruePeakReadsInterSamplePeaks) {
    const int rate = 48000;
    const std::vector<float> onset = sine(rate, rate / 4.0, 1.0, 0, rate / 10, kPi / 4);
    const std::vector<float> x = sine(rate, rate / 4.0, 1.0, rate / 10, rate / 10, kPi / 4);
    for (Type t : kTypes) {
        SCOPED_TRACE(typeName(t));
        PpmPtr sample = make(configFor(t, rate, false));
        PpmPtr truePeak = make(configFor(t, rate, true));
        feed(sample.get(), onset);
        feed(truePeak.get(), onset);
        const double ps = peakOf(sample.get(), x), pt = peakOf(truePeak.get(), x);
        if (t == Digital) {
            EXPECT_NEAR(ps, std::sqrt(0.5), 1e-6);
            EXPECT_NEAR(pt, 1.0052, 0.001);
        }
        EXPECT_NEAR(db(pt) - db(ps), 3.05, 0.1);
    }
    // The oversampled sample-peak reading never falls below a sample peak:
    // a lone full-scale sample reads 1.0, though no interpolated value does.
    PpmPtr m = make(configFor(Digital, rate, true));
    std::vector<float> impulse(20, 0.0f);
    impulse[3] = -1.0f;
    EXPECT_EQ(peakOf(m.get(), impulse), 1.0);
}

TEST(Ppm, HoldTimes) {
    const int rate = 48000;
    // The digital defaults hold a peak for 2 s, then the hold follows the level.
    {
        ppm_config cfg = configFor(Digital, rate, false);
        EXPECT_EQ(cfg.hold_s, 2.0);
        PpmPtr m = make(cfg);
        const float one = 1.0f;
        ASSERT_EQ(ppm_process_stereo(m.get(), &one, &one, 1), CORE_OK);
        feedSilence(m.get(), 2 * rate - 1);
        ppm_snapshot s = read(m.get());
        EXPECT_EQ(s.hold_db[0], 0.0);
        EXPECT_LT(s.level_db[0], -23.0);
        feedSilence(m.get(), 1);
        s = read(m.get());
        EXPECT_EQ(s.hold_db[0], s.level_db[0]);
        feedSilence(m.get(), rate);
        s = read(m.get());
        EXPECT_EQ(s.hold_db[0], s.level_db[0]);
    }
    // hold_s 0 (the presets): the hold is the level.
    {
        PpmPtr m = make(configFor(Bbc, rate, true));
        feed(m.get(), sine(rate, 1000, 1.0, 0, rate / 10));
        for (int k = 0; k < 20; ++k) {
            feedSilence(m.get(), 100);
            const ppm_snapshot s = read(m.get());
            ASSERT_EQ(s.hold_db[0], s.level_db[0]);
        }
    }
    // hold_forever keeps the peak until a reset request; a read between the
    // request and the next block already shows the hold at the level.
    {
        ppm_config cfg = configFor(Din, rate, true);
        cfg.hold_forever = true;
        cfg.hold_s = 0.0;
        PpmPtr m = make(cfg);
        feed(m.get(), sine(rate, 1000, 0.5, 0, rate / 2));
        const double top = read(m.get()).hold_db[0];
        EXPECT_NEAR(top, db(0.5), 0.01);
        feedSilence(m.get(), rate * 10);
        ppm_snapshot s = read(m.get());
        EXPECT_EQ(s.hold_db[0], top);
        EXPECT_LT(s.level_db[0], -100.0);
        ASSERT_EQ(ppm_request_reset(m.get(), -1), CORE_OK);
        s = read(m.get());
        EXPECT_EQ(s.hold_db[0], s.level_db[0]);
        EXPECT_EQ(s.hold_db[1], s.level_db[1]);
    }
}

// Several requests between two blocks make one reset; requests for one
// channel leave the others alone; a count of 0 does not take a request.
TEST(Ppm, ResetRequests) {
    const int rate = 48000;
    ppm_config cfg = configFor(Digital, rate, false);
    cfg.hold_forever = true;
    PpmPtr m = make(cfg);
    feed(m.get(), sine(rate, 1000, 1.0, 0, rate / 10));
    feedSilence(m.get(), rate / 2);
    ASSERT_EQ(ppm_request_reset(m.get(), 1), CORE_OK);
    ASSERT_EQ(ppm_request_reset(m.get(), 1), CORE_OK);
    ASSERT_EQ(ppm_process_stereo(m.get(), nullptr, nullptr, 0), CORE_OK);
    ppm_snapshot s = read(m.get());
    EXPECT_EQ(s.hold_db[0], 0.0);
    EXPECT_EQ(s.hold_db[1], s.level_db[1]);
    const double levelAtReset = s.level_db[1];
    feedSilence(m.get(), 480);
    s = read(m.get());
    EXPECT_EQ(s.hold_db[0], 0.0);
    EXPECT_NEAR(s.hold_db[1], levelAtReset, 1e-12);  // one reset, at the start of the block
    EXPECT_LT(s.level_db[1], levelAtReset);
    // No second reset was pending: the next blocks keep that hold.
    feedSilence(m.get(), 4800);
    s = read(m.get());
    EXPECT_NEAR(s.hold_db[1], levelAtReset, 1e-12);
    // Refused channels.
    EXPECT_EQ(ppm_request_reset(m.get(), 2), CORE_ERR_ARG);
    EXPECT_EQ(ppm_request_reset(m.get(), -2), CORE_ERR_ARG);
    EXPECT_EQ(ppm_request_reset(nullptr, -1), CORE_ERR_ARG);
}

TEST(Ppm, Overs) {
    struct Case {
        int overSamples;
        double threshold;
        std::vector<int> runs;  // lengths of runs of over samples, separated by quiet samples
        std::int64_t events;
    } cases[] = {
        {1, 1.0, {1}, 1},         {1, 1.0, {100}, 1},         {1, 1.0, {1, 2, 3}, 3},
        {3, 1.0, {2, 2, 2}, 0},   {3, 1.0, {3}, 1},           {3, 1.0, {100, 1, 3}, 2},
        {1, 0.5, {5, 5}, 2},      {1000000, 1.0, {1000}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.overSamples << " " << c.threshold << " " << c.runs.size());
        ppm_config cfg = configFor(Digital, 48000, true);
        cfg.over_samples = c.overSamples;
        cfg.over_threshold = c.threshold;
        PpmPtr m = make(cfg);
        std::vector<float> x;
        bool negative = false;
        for (int run : c.runs) {
            for (int i = 0; i < run; ++i) x.push_back(negative ? -float(c.threshold) : float(c.threshold));
            negative = !negative;
            x.push_back(float(c.threshold) * 0.999f);
            x.push_back(0.0f);
        }
        const std::vector<float> quiet(x.size(), 0.25f);
        ASSERT_EQ(ppm_process_stereo(m.get(), x.data(), quiet.data(), int(x.size())), CORE_OK);
        ppm_snapshot s = read(m.get());
        EXPECT_EQ(s.overs[0], c.events);
        EXPECT_EQ(s.overs[1], 0);
        // A hold reset keeps the over count; a reconfiguration clears it.
        ppm_request_reset(m.get(), -1);
        feedSilence(m.get(), 10);
        EXPECT_EQ(read(m.get()).overs[0], c.events);
        ASSERT_EQ(ppm_configure(m.get(), &cfg), CORE_OK);
        EXPECT_EQ(read(m.get()).overs[0], 0);
    }
}

// The peak since the last take is kept across blocks until the worker takes
// it, and a take empties it.
TEST(Ppm, TakePeak) {
    const int rate = 48000;
    PpmPtr m = make(configFor(Digital, rate, false));
    EXPECT_EQ(ppm_take_peak(m.get(), 0), 0.0);
    std::vector<float> loud(64, 0.0f), soft(64, 0.1f);
    loud[10] = 0.8f;
    ASSERT_EQ(ppm_process_stereo(m.get(), loud.data(), soft.data(), 64), CORE_OK);
    feed(m.get(), soft);
    feed(m.get(), soft);
    EXPECT_FLOAT_EQ(float(ppm_take_peak(m.get(), 0)), 0.8f);
    EXPECT_FLOAT_EQ(float(ppm_take_peak(m.get(), 1)), 0.1f);
    EXPECT_EQ(ppm_take_peak(m.get(), 0), 0.0);
    feed(m.get(), soft);
    EXPECT_GT(ppm_take_peak(m.get(), 0), 0.1);  // the decaying level of the old peak
    // Channel limits: 1- and 2-channel meters take 0 and 1, a 6-channel meter 0..5.
    for (int channels : {1, 2, 6}) {
        ppm_config cfg = configFor(Digital, rate, false);
        cfg.channels = channels;
        PpmPtr k = make(cfg);
        const float x[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        ASSERT_EQ(ppm_process_stereo(k.get(), x, x, 4), CORE_OK);
        const int limit = channels == 6 ? 6 : 2;
        for (int ch = -1; ch <= 7; ++ch) {
            const double p = ppm_take_peak(k.get(), ch);
            const bool fed = ch >= 0 && ch < std::min(channels, 2);
            EXPECT_EQ(p, fed ? 0.5 : 0.0) << channels << " " << ch;
            EXPECT_EQ(ppm_request_reset(k.get(), ch), (ch >= -1 && ch < limit) ? CORE_OK : CORE_ERR_ARG);
        }
    }
    EXPECT_EQ(ppm_take_peak(nullptr, 0), 0.0);
}

// Six channels are independent: each follows its own input, keeps its own
// hold and over count and takes its own resets.
TEST(Ppm, SixChannelsIndependent) {
    const int rate = 48000;
    ppm_config cfg = configFor(Ebu, rate, true);
    cfg.channels = 6;
    cfg.hold_forever = true;
    PpmPtr m = make(cfg);
    const double amp[6] = {0.9, 0.5, 0.25, 0.125, 0.0625, 0.0};
    std::vector<std::vector<float>> x(6);
    for (int c = 0; c < 6; ++c) x[c] = sine(rate, 1000, amp[c], 0, rate / 2);
    x[0][100] = 1.5f;  // one over on L
    const float* ptrs[6] = {x[0].data(), x[1].data(), x[2].data(), x[3].data(), x[4].data(), nullptr};
    ASSERT_EQ(ppm_process_multi(m.get(), ptrs, 6, rate / 2), CORE_OK);
    ppm_snapshot s = read(m.get());
    // A lone sample is mostly integrated away by the quasi-peak detector,
    // though it counts as an over.
    for (int c = 0; c < 5; ++c) EXPECT_NEAR(s.hold_db[c], db(amp[c]), 0.02) << c;
    EXPECT_EQ(s.level_db[5], -200.0);
    EXPECT_EQ(s.overs[0], 1);
    for (int c = 1; c < 6; ++c) EXPECT_EQ(s.overs[c], 0);
    // Only four pointers given: channels 4 and 5 read silence.
    ASSERT_EQ(ppm_process_multi(m.get(), ptrs, 4, rate / 2), CORE_OK);
    s = read(m.get());
    EXPECT_NEAR(s.level_db[3], db(0.125), 0.2);
    EXPECT_NEAR(s.level_db[4], db(0.0625) - 24.0 / 2.8 * 0.5, 0.1);  // released for 0.5 s
    // Reset only Ls (4): its hold drops to the level, the others keep theirs.
    ASSERT_EQ(ppm_request_reset(m.get(), 4), CORE_OK);
    ASSERT_EQ(ppm_process_multi(m.get(), ptrs, 4, 10), CORE_OK);
    s = read(m.get());
    EXPECT_LT(s.hold_db[4], db(0.0625) - 4.0);
    EXPECT_NEAR(s.hold_db[3], db(0.125), 0.02);
    // The stereo feed of a six-channel meter leaves channels 2..5 silent.
    ppm_configure(m.get(), &cfg);
    feed(m.get(), sine(rate, 1000, 0.5, 0, rate / 4));
    s = read(m.get());
    EXPECT_NEAR(s.hold_db[1], db(0.5), 0.02);
    for (int c = 2; c < 6; ++c) EXPECT_EQ(s.hold_db[c], -200.0);
    // A stereo meter publishes nothing for channels 2..5.
    PpmPtr st = make(configFor(Ebu, rate, true));
    ASSERT_EQ(ppm_process_multi(st.get(), ptrs, 6, rate / 4), CORE_OK);
    s = read(st.get());
    EXPECT_GT(s.level_db[1], -10.0);
    for (int c = 2; c < 6; ++c) {
        EXPECT_EQ(s.level_db[c], -200.0);
        EXPECT_EQ(s.overs[c], 0);
    }
}

TEST(Ppm, NonFiniteSamplesCountAsSilence) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (Type t : {Digital, Din}) {
        ppm_config cfg = configFor(t, 48000, true);
        cfg.hold_forever = true;
        PpmPtr a = make(cfg), b = make(cfg);
        std::vector<float> x = sine(48000, 1000, 0.5, 0, 4800), y = x;
        for (size_t i = 3; i < x.size(); i += 7) {
            x[i] = (i % 3 == 0) ? nan : ((i % 3 == 1) ? inf : -inf);
            y[i] = 0.0f;
        }
        feed(a.get(), x);
        feed(b.get(), y);
        const ppm_snapshot sa = read(a.get()), sb = read(b.get());
        EXPECT_EQ(sa.level_db[0], sb.level_db[0]);
        EXPECT_EQ(sa.hold_db[0], sb.hold_db[0]);
        EXPECT_EQ(sa.overs[0], 0);
        EXPECT_TRUE(std::isfinite(sa.level_db[0]));
    }
}

TEST(Ppm, RefusesBadArguments) {
    ppm_config cfg = configFor(Din, 48000, true);
    cfg.hold_forever = true;
    PpmPtr m = make(cfg);
    feed(m.get(), sine(48000, 1000, 0.5, 0, 4800));
    const ppm_snapshot before = read(m.get());
    const float x[4] = {1, 1, 1, 1};
    const float* ptrs[2] = {x, x};
    EXPECT_EQ(ppm_process_stereo(nullptr, x, x, 4), CORE_ERR_ARG);
    EXPECT_EQ(ppm_process_stereo(m.get(), x, x, -1), CORE_ERR_ARG);
    EXPECT_EQ(ppm_process_stereo(m.get(), nullptr, x, 4), CORE_ERR_ARG);
    EXPECT_EQ(ppm_process_multi(nullptr, ptrs, 2, 4), CORE_ERR_ARG);
    EXPECT_EQ(ppm_process_multi(m.get(), ptrs, -1, 4), CORE_ERR_ARG);
    EXPECT_EQ(ppm_process_multi(m.get(), ptrs, 2, -1), CORE_ERR_ARG);
    EXPECT_EQ(ppm_process_multi(m.get(), nullptr, 2, 4), CORE_ERR_ARG);
    // Counts of 0 return at once, whatever the pointers.
    EXPECT_EQ(ppm_process_stereo(m.get(), nullptr, nullptr, 0), CORE_OK);
    EXPECT_EQ(ppm_process_multi(m.get(), nullptr, 2, 0), CORE_OK);
    const ppm_snapshot after = read(m.get());
    EXPECT_EQ(after.level_db[0], before.level_db[0]);
    EXPECT_EQ(after.hold_db[0], before.hold_db[0]);
    EXPECT_EQ(after.overs[0], 0);
    // No channel pointers at all: every channel reads silence.
    EXPECT_EQ(ppm_process_multi(m.get(), nullptr, 0, 480), CORE_OK);
    EXPECT_LT(read(m.get()).level_db[0], before.level_db[0]);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double bad : {nan, 1e300, -1e300, 50.001, -200.001, std::numeric_limits<double>::infinity()})
        EXPECT_EQ(ppm_set_reference(m.get(), bad), CORE_ERR_ARG) << bad;
    EXPECT_EQ(ppm_set_reference(nullptr, -18), CORE_ERR_ARG);
    ppm_snapshot snap;
    ppm_config got;
    EXPECT_EQ(ppm_read(nullptr, &snap), CORE_ERR_ARG);
    EXPECT_EQ(ppm_read(m.get(), nullptr), CORE_ERR_ARG);
    EXPECT_EQ(ppm_get_config(nullptr, &got), CORE_ERR_ARG);
    EXPECT_EQ(ppm_get_config(m.get(), nullptr), CORE_ERR_ARG);
    EXPECT_EQ(ppm_configure(nullptr, &cfg), CORE_ERR_ARG);
    EXPECT_EQ(ppm_configure(m.get(), nullptr), CORE_ERR_ARG);
}

// Each field out of range, 1e300 or NaN is refused with the right code; the
// meter that a refused configure was given keeps its configuration and
// readings.
TEST(Ppm, RefusesBadConfigurations) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        void (*edit)(ppm_config&);
        core_status want;
    } cases[] = {
        {"rate low", [](ppm_config& c) { c.sample_rate = 7999; }, CORE_ERR_RATE},
        {"rate high", [](ppm_config& c) { c.sample_rate = 768001; }, CORE_ERR_RATE},
        {"rate before fields", [](ppm_config& c) { c.sample_rate = 0; c.channels = 3; }, CORE_ERR_RATE},
        {"channels 3", [](ppm_config& c) { c.channels = 3; }, CORE_ERR_ARG},
        {"channels 0", [](ppm_config& c) { c.channels = 0; }, CORE_ERR_ARG},
        {"mode 2", [](ppm_config& c) { c.mode = 2; }, CORE_ERR_ARG},
        {"tau1 small", [](ppm_config& c) { c.attack_tau1 = 1e-7; }, CORE_ERR_ARG},
        {"tau2 big", [](ppm_config& c) { c.attack_tau2 = 1.001; }, CORE_ERR_ARG},
        {"tau2 nan", [](ppm_config& c) { c.attack_tau2 = std::numeric_limits<double>::quiet_NaN(); }, CORE_ERR_ARG},
        {"mix", [](ppm_config& c) { c.mix = 1.01; }, CORE_ERR_ARG},
        {"mix nan", [](ppm_config& c) { c.mix = std::numeric_limits<double>::quiet_NaN(); }, CORE_ERR_ARG},
        {"release_db", [](ppm_config& c) { c.release_db = 0.5; }, CORE_ERR_ARG},
        {"release_db 1e300", [](ppm_config& c) { c.release_db = 1e300; }, CORE_ERR_ARG},
        {"release_s", [](ppm_config& c) { c.release_s = 60.5; }, CORE_ERR_ARG},
        {"release_s nan", [](ppm_config& c) { c.release_s = std::numeric_limits<double>::quiet_NaN(); }, CORE_ERR_ARG},
        {"hold_s", [](ppm_config& c) { c.hold_s = -1; }, CORE_ERR_ARG},
        {"hold_s 1e300", [](ppm_config& c) { c.hold_s = 1e300; }, CORE_ERR_ARG},
        {"threshold 0", [](ppm_config& c) { c.over_threshold = 0.0; }, CORE_ERR_ARG},
        {"threshold 1e300", [](ppm_config& c) { c.over_threshold = 1e300; }, CORE_ERR_ARG},
        {"threshold nan", [](ppm_config& c) { c.over_threshold = std::numeric_limits<double>::quiet_NaN(); }, CORE_ERR_ARG},
        {"over_samples 0", [](ppm_config& c) { c.over_samples = 0; }, CORE_ERR_ARG},
        {"over_samples big", [](ppm_config& c) { c.over_samples = 1000001; }, CORE_ERR_ARG},
        {"reference 1e300", [](ppm_config& c) { c.reference_dbfs = 1e300; }, CORE_ERR_ARG},
        {"reference nan", [](ppm_config& c) { c.reference_dbfs = std::numeric_limits<double>::quiet_NaN(); }, CORE_ERR_ARG},
        {"reference 51", [](ppm_config& c) { c.reference_dbfs = 51; }, CORE_ERR_ARG},
        {"scale 5", [](ppm_config& c) { c.scale = 5; }, CORE_ERR_ARG},
        {"scale -1", [](ppm_config& c) { c.scale = -1; }, CORE_ERR_ARG},
        // Limits that are accepted.
        {"edges", [](ppm_config& c) { c.attack_tau1 = 1e-6; c.attack_tau2 = 1.0; c.mix = 0.0; c.release_db = 120;
                                        c.release_s = 0.001; c.hold_s = 3600; c.over_samples = 1000000;
                                        c.reference_dbfs = -200; c.channels = 6; c.sample_rate = 8000; }, CORE_OK},
        {"768k", [](ppm_config& c) { c.sample_rate = 768000; c.reference_dbfs = 50; c.channels = 1; }, CORE_OK},
    };
    PpmPtr live;
    {
        ppm_config c = configFor(Din, 48000, true);
        c.hold_forever = true;
        live = make(c);
    }
    feed(live.get(), sine(48000, 1000, 0.5, 0, 4800));
    const ppm_snapshot before = read(live.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ppm_config cfg = configFor(Din, 48000, true);
        c.edit(cfg);
        EXPECT_EQ(ppm_config_check(&cfg), c.want);
        core_status s = 99;
        ppm_meter* m = ppm_create(&cfg, &s);
        EXPECT_EQ(s, c.want);
        EXPECT_EQ(m == nullptr, c.want != CORE_OK);
        std::free(m);
        if (c.want != CORE_OK) {
            EXPECT_EQ(ppm_configure(live.get(), &cfg), c.want);
            const ppm_snapshot after = read(live.get());
            EXPECT_EQ(after.hold_db[0], before.hold_db[0]);
            ppm_config kept;
            ASSERT_EQ(ppm_get_config(live.get(), &kept), CORE_OK);
            EXPECT_TRUE(kept.hold_forever);
            EXPECT_EQ(kept.scale, PPM_SCALE_DIN);
        }
    }
    // In sample-peak mode the attack fields are unused and not ranged, but
    // they must still be numbers.
    ppm_config d = configFor(Digital, 48000, false);
    EXPECT_EQ(d.attack_tau1, 0.0);
    EXPECT_EQ(ppm_config_check(&d), CORE_OK);
    d.attack_tau1 = nan;
    EXPECT_EQ(ppm_config_check(&d), CORE_ERR_ARG);

    EXPECT_EQ(ppm_config_check(nullptr), CORE_ERR_ARG);
    core_status s = 99;
    EXPECT_EQ(ppm_create(nullptr, &s), nullptr);
    EXPECT_EQ(s, CORE_ERR_ARG);
    ppm_config ok = configFor(Digital, 48000, false);
    ppm_meter* m = ppm_create(&ok, nullptr);
    EXPECT_NE(m, nullptr);
    std::free(m);
}

TEST(Ppm, PresetsAndConfiguration) {
    struct Row {
        int preset;
        int mode;
        double tau1, tau2, mix, releaseDb, releaseS, hold;
        int scale;
    } rows[] = {
        {PPM_PRESET_DIN, 0, 0.00071, 0.00187, 0.3, 20, 1.7, 0, PPM_SCALE_DIN},
        {PPM_PRESET_NORDIC, 0, 0.00071, 0.00187, 0.3, 20, 1.7, 0, PPM_SCALE_NORDIC},
        {PPM_PRESET_BBC, 0, 0.0014, 0.0053, 0.63, 24, 2.8, 0, PPM_SCALE_BBC},
        {PPM_PRESET_EBU, 0, 0.0014, 0.0053, 0.63, 24, 2.8, 0, PPM_SCALE_EBU},
        {4, 1, 0, 0, 1.0, 20, 1.7, 0, PPM_SCALE_DIGITAL},
        {-1, 1, 0, 0, 1.0, 20, 1.7, 0, PPM_SCALE_DIGITAL},
        {-100, 1, 0, 0, 1.0, 20, 1.7, 2, PPM_SCALE_DIGITAL},  // ppm_config_default
    };
    for (const auto& r : rows) {
        ppm_config c;
        if (r.preset == -100)
            ppm_config_default(&c, 44100);
        else
            ppm_config_preset(&c, r.preset, 44100);
        SCOPED_TRACE(r.preset);
        EXPECT_EQ(c.sample_rate, 44100);
        EXPECT_EQ(c.channels, 2);
        EXPECT_EQ(c.mode, r.mode);
        EXPECT_EQ(c.attack_tau1, r.tau1);
        EXPECT_EQ(c.attack_tau2, r.tau2);
        EXPECT_EQ(c.mix, r.mix);
        EXPECT_EQ(c.release_db, r.releaseDb);
        EXPECT_EQ(c.release_s, r.releaseS);
        EXPECT_TRUE(c.oversample);
        EXPECT_EQ(c.hold_s, r.hold);
        EXPECT_FALSE(c.hold_forever);
        EXPECT_EQ(c.over_threshold, 1.0);
        EXPECT_EQ(c.over_samples, 1);
        EXPECT_EQ(c.reference_dbfs, -18.0);
        EXPECT_EQ(c.scale, r.scale);
        EXPECT_EQ(ppm_config_check(&c), CORE_OK);
    }
    // The alignment changes without a reset and is reported by get_config;
    // a configure takes the configuration's alignment again.
    ppm_config cfg = configFor(Nordic, 48000, true);
    cfg.hold_forever = true;
    PpmPtr m = make(cfg);
    feed(m.get(), sine(48000, 1000, 0.5, 0, 4800));
    const double hold = read(m.get()).hold_db[0];
    ASSERT_EQ(ppm_set_reference(m.get(), -9.0), CORE_OK);
    ppm_config got;
    ASSERT_EQ(ppm_get_config(m.get(), &got), CORE_OK);
    EXPECT_EQ(got.reference_dbfs, -9.0);
    EXPECT_EQ(got.scale, PPM_SCALE_NORDIC);
    feedSilence(m.get(), 480);
    EXPECT_EQ(read(m.get()).hold_db[0], hold);
    ASSERT_EQ(ppm_configure(m.get(), &cfg), CORE_OK);
    ASSERT_EQ(ppm_get_config(m.get(), &got), CORE_OK);
    EXPECT_EQ(got.reference_dbfs, -18.0);
    EXPECT_EQ(read(m.get()).hold_db[0], -200.0);
}

// Random configurations and calls with hostile samples never crash and never
// produce a non-number reading.
TEST(PpmFuzz, HostileInput) {
    std::mt19937 rng(11);
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max(),
                              -std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(), 0.0f, 1.0f};
    std::vector<std::vector<float>> buf(6, std::vector<float>(600));
    for (int round = 0; round < 24; ++round) {
        const Type t = kTypes[round % 5];
        const int rates[] = {8000, 48000, 96000};
        ppm_config cfg = configFor(t, rates[round % 3], round % 2 == 0);
        cfg.channels = (round % 3 == 0) ? 6 : 1 + round % 2;
        cfg.hold_s = (round % 4) * 0.001;
        cfg.hold_forever = round % 7 == 0;
        cfg.over_samples = 1 + round % 3;
        PpmPtr m = make(cfg);
        ASSERT_NE(m, nullptr);
        for (int call = 0; call < 30; ++call) {
            const int n = int(rng() % 600);
            for (auto& ch : buf)
                for (int i = 0; i < n; ++i)
                    ch[i] = (rng() % 6 == 0) ? specials[rng() % 8] : float(double(rng()) / 2147483648.0 - 1.0);
            const float* ptrs[6] = {buf[0].data(), buf[1].data(), (rng() % 2) ? buf[2].data() : nullptr,
                                    buf[3].data(), buf[4].data(), buf[5].data()};
            switch (rng() % 8) {
                case 0: ppm_request_reset(m.get(), int(rng() % 9) - 2); break;
                case 1: ppm_take_peak(m.get(), int(rng() % 9) - 2); break;
                case 2: ppm_set_reference(m.get(), -40.0 + double(rng() % 60)); break;
                default: break;
            }
            if (rng() % 2)
                ASSERT_EQ(ppm_process_multi(m.get(), ptrs, int(rng() % 8), n), CORE_OK);
            else
                ASSERT_EQ(ppm_process_stereo(m.get(), ptrs[0], (rng() % 2) ? ptrs[1] : nullptr, n), CORE_OK);
            const ppm_snapshot s = read(m.get());
            for (int ch = 0; ch < 6; ++ch) {
                ASSERT_FALSE(std::isnan(s.level_db[ch]));
                ASSERT_FALSE(std::isnan(s.hold_db[ch]));
                ASSERT_GE(s.level_db[ch], -200.0);
                ASSERT_GE(s.overs[ch], 0);
                ASSERT_FALSE(std::isnan(ppm_take_peak(m.get(), ch)));
            }
        }
    }
}

// The audio thread feeds six channels whose inputs are the same signal scaled
// by powers of two, so every whole publication has exact 6.02 dB steps
// between channels; the worker reads, takes peaks, requests resets and moves
// the alignment meanwhile. No take may lose a peak: the largest value taken
// on L equals the largest level the feed produced.
TEST(PpmStress, ReaderSeesWholePublicationsAndNoPeakIsLost) {
    ppm_config cfg = configFor(Digital, 48000, false);
    cfg.channels = 6;
    cfg.hold_s = 0.0;
    PpmPtr m = make(cfg);
    std::atomic<bool> stop{false};
    double fedMax = 0.0;
    std::thread audio([&] {
        std::vector<std::vector<float>> x(6, std::vector<float>(64));
        const float* ptrs[6];
        for (int c = 0; c < 6; ++c) ptrs[c] = x[c].data();
        unsigned seed = 1;
        for (int block = 0; block < 20000; ++block) {
            for (int i = 0; i < 64; ++i) {
                seed = seed * 1664525u + 1013904223u;
                const float v = 0.25f + 0.5f * float(seed >> 8) / 16777216.0f;  // never silent
                for (int c = 0; c < 6; ++c) x[c][i] = std::ldexp(v, -c);
                fedMax = std::max(fedMax, double(v));
            }
            ppm_process_multi(m.get(), ptrs, 6, 64);
        }
        stop = true;
    });
    double takenMax = 0.0;
    int k = 0;
    while (!stop.load()) {
        ppm_snapshot s;
        ppm_read(m.get(), &s);
        if (s.level_db[0] > -199.0)
            for (int c = 1; c < 6; ++c) ASSERT_NEAR(s.level_db[c - 1] - s.level_db[c], 6.020599913279624, 1e-9) << c;
        takenMax = std::max(takenMax, ppm_take_peak(m.get(), 0));
        if (++k % 8 == 0) ppm_request_reset(m.get(), k % 16 ? -1 : 3);
        if (k % 32 == 0) ppm_set_reference(m.get(), k % 64 ? -18.0 : -9.0);
    }
    audio.join();
    takenMax = std::max(takenMax, ppm_take_peak(m.get(), 0));
    EXPECT_EQ(takenMax, fedMax);
}

}  // namespace
