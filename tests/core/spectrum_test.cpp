#include "resampler.h"
#include "spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;
const double kOffset = 2.6970005;  // the engine's readout offset

struct Analyser {
    spec_analyzer* a = nullptr;
    explicit Analyser(int size_code = 4, int band_code = 3, int averaging = SPEC_AVG_NONE, int weighting = 0,
                      bool instant = false) {
        spec_config c;
        spec_config_default(&c);
        c.size_code = size_code;
        c.band_code = band_code;
        c.averaging = averaging;
        c.weighting = weighting;
        c.instant_bands = instant;
        core_status st = 99;
        a = spec_create(&c, &st);
        EXPECT_EQ(st, CORE_OK);
        if (a != nullptr) spec_set_enabled(a, true);
    }
    ~Analyser() { spec_destroy(a); }
    Analyser(const Analyser&) = delete;
    Analyser& operator=(const Analyser&) = delete;
    operator spec_analyzer*() const { return a; }
    spec_analyzer* operator->() const { return a; }
};

// Pushes count samples of amp * sin(2 pi f t + phase) in blocks of 1000,
// continuing from sample index *t.
void push_sine(spec_analyzer* a, double f, double amp, int count, long* t, double phase = 0.2) {
    std::vector<double> buf(1000);
    while (count > 0) {
        const int k = count < 1000 ? count : 1000;
        for (int i = 0; i < k; ++i) buf[size_t(i)] = amp * std::sin(2 * kPi * f * double(*t + i) / 48000.0 + phase);
        ASSERT_EQ(spec_push(a, buf.data(), k), CORE_OK);
        *t += k;
        count -= k;
    }
}

bool same_config(const spec_config& x, const spec_config& y) {
    return x.sample_rate == y.sample_rate && x.size_code == y.size_code && x.averaging == y.averaging &&
           x.band_code == y.band_code && x.weighting == y.weighting && x.average_curve == y.average_curve &&
           x.average_for_peaks == y.average_for_peaks && x.instant_bands == y.instant_bands;
}

int band_containing(const spec_analyzer* a, double f) {
    for (int b = 0; b < a->band_count; ++b)
        if (a->bands.lower[b] <= f && f < a->bands.upper[b]) return b;
    return -1;
}

// IEC 61672-1 closed forms normalised at 1 kHz (exact pole frequencies).
double iec_weighting(int code, double f) {
    const double f1 = 20.598997, f2 = 107.65265, f3 = 737.86223, f4 = 12194.217;
    auto ra = [&](double x) {
        const double x2 = x * x;
        return f4 * f4 * x2 * x2 / ((x2 + f1 * f1) * std::sqrt((x2 + f2 * f2) * (x2 + f3 * f3)) * (x2 + f4 * f4));
    };
    auto rc = [&](double x) {
        const double x2 = x * x;
        return f4 * f4 * x2 / ((x2 + f1 * f1) * (x2 + f4 * f4));
    };
    if (code == WEIGHTING_A) return 20 * std::log10(ra(f) / ra(1000));
    if (code == WEIGHTING_C) return 20 * std::log10(rc(f) / rc(1000));
    return 0;
}

TEST(SpectrumConfig, DefaultsAndValidation) {
    spec_config c;
    ASSERT_EQ(spec_config_default(&c), &c);
    EXPECT_EQ(c.sample_rate, 48000);
    EXPECT_EQ(c.size_code, 4);
    EXPECT_EQ(c.averaging, 0);
    EXPECT_EQ(c.band_code, 2);
    EXPECT_EQ(c.weighting, 0);
    EXPECT_TRUE(c.average_curve);
    EXPECT_FALSE(c.average_for_peaks);
    EXPECT_FALSE(c.instant_bands);
    EXPECT_EQ(spec_config_check(&c), CORE_OK);
    EXPECT_EQ(spec_config_check(nullptr), CORE_ERR_ARG);

    struct Case { int field, value; core_status expect; } cases[] = {
        {0, 44100, CORE_ERR_RATE}, {0, 0, CORE_ERR_RATE}, {1, 0, CORE_ERR_ARG}, {1, 6, CORE_ERR_ARG},
        {1, 1, CORE_OK},          {1, 5, CORE_OK},      {2, 1, CORE_ERR_ARG}, {2, 11, CORE_ERR_ARG},
        {2, 12, CORE_OK},         {3, 1, CORE_ERR_ARG}, {3, 8, CORE_ERR_ARG}, {3, 7, CORE_OK},
        {4, -1, CORE_ERR_ARG},    {4, 3, CORE_ERR_ARG}, {4, 2, CORE_OK},
    };
    for (const auto& k : cases) {
        spec_config d;
        spec_config_default(&d);
        std::int32_t* fields[] = {&d.sample_rate, &d.size_code, &d.averaging, &d.band_code, &d.weighting};
        *fields[k.field] = k.value;
        EXPECT_EQ(spec_config_check(&d), k.expect) << k.field << " = " << k.value;
        core_status st = 99;
        spec_analyzer* a = spec_create(&d, &st);
        EXPECT_EQ(st, k.expect);
        EXPECT_EQ(a == nullptr, k.expect != CORE_OK);
        spec_destroy(a);
        if (k.expect != CORE_OK) EXPECT_EQ(spec_create(&d, nullptr), nullptr);
    }
    EXPECT_EQ(spec_create(nullptr, nullptr), nullptr);
    spec_destroy(nullptr);
}

TEST(SpectrumConfig, CreateStartsDisabledAndConfigureRefusesWithoutChange) {
    spec_config c;
    spec_config_default(&c);
    spec_analyzer* a = spec_create(&c, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->enabled.load());
    EXPECT_EQ(a->n, 16384);
    EXPECT_EQ(a->band_count, 10);

    spec_config bad = c;
    bad.band_code = 9;
    bad.size_code = 2;
    EXPECT_EQ(spec_configure(a, &bad), CORE_ERR_ARG);
    bad = c;
    bad.sample_rate = 96000;
    EXPECT_EQ(spec_configure(a, &bad), CORE_ERR_RATE);
    EXPECT_EQ(spec_configure(a, nullptr), CORE_ERR_ARG);
    EXPECT_EQ(spec_configure(nullptr, &c), CORE_ERR_ARG);
    spec_config now;
    EXPECT_EQ(spec_get_config(a, &now), CORE_OK);
    EXPECT_TRUE(same_config(now, c));
    EXPECT_EQ(a->n, 16384);
    EXPECT_EQ(a->band_count, 10);
    EXPECT_EQ(spec_get_config(a, nullptr), CORE_ERR_ARG);
    EXPECT_EQ(spec_get_config(nullptr, &now), CORE_ERR_ARG);
    spec_destroy(a);
}

TEST(SpectrumFrames, HopAndInfoPerSize) {
    struct Case { int code, n, hop; } cases[] = {
        {1, 2048, 204}, {2, 4096, 409}, {3, 8192, 819}, {4, 16384, 1638}, {5, 32768, 3276},
    };
    for (const auto& c : cases) {
        Analyser a(c.code);
        spec_info info;
        ASSERT_EQ(spec_get_info(a, &info), CORE_OK);
        EXPECT_EQ(info.bins, c.n / 2);
        EXPECT_DOUBLE_EQ(info.bin_hz, 48000.0 / c.n);
        EXPECT_EQ(info.hop, c.hop);
        EXPECT_DOUBLE_EQ(a->power_norm, 4096.0 / (double(c.n) * c.n));

        // A frame is signalled every hop samples, the first one hop after a
        // reset, however the samples are split into calls.
        std::vector<double> x(size_t(c.hop), 0.1);
        ASSERT_EQ(spec_push(a, x.data(), c.hop - 1), CORE_OK);
        EXPECT_EQ(spec_take_frame(a), CORE_NOTHING);
        ASSERT_EQ(spec_push(a, x.data(), 1), CORE_OK);
        EXPECT_EQ(spec_take_frame(a), CORE_OK);
        EXPECT_EQ(spec_take_frame(a), CORE_NOTHING);
        for (int i = 0; i < c.hop - 1; ++i) ASSERT_EQ(spec_push(a, x.data(), 1), CORE_OK);
        EXPECT_EQ(spec_take_frame(a), CORE_NOTHING);
        ASSERT_EQ(spec_push(a, x.data(), 1), CORE_OK);
        EXPECT_EQ(spec_take_frame(a), CORE_OK);
    }
    EXPECT_EQ(spec_get_info(nullptr, nullptr), CORE_ERR_ARG);
}

TEST(SpectrumFrames, FrameHoldsTheNewestSamplesWindowed) {
    Analyser a(4);
    const int n = 16384;
    auto value = [](long i) { return 0.001 * double(i % 977) - 0.3 + 1e-9; };
    auto hann = [&](int i) { return 0.5 - 0.5 * std::cos(2 * kPi * i / n); };

    // 1638 samples after a reset: 14746 zeros, then those samples.
    std::vector<double> x(60000);
    for (size_t i = 0; i < x.size(); ++i) x[i] = value(long(i));
    ASSERT_EQ(spec_push(a, x.data(), 1638), CORE_OK);
    ASSERT_EQ(spec_take_frame(a), CORE_OK);
    for (int i = 0; i < 14746; ++i) ASSERT_EQ(a->fft_in[i], 0.0) << i;
    for (int i = 14746; i < n; ++i)
        ASSERT_DOUBLE_EQ(a->fft_in[i], double(float(x[size_t(i - 14746)])) * hann(i)) << i;
    EXPECT_EQ(a->frame_samples, 1638);

    // Across the ring's wrap (40960 samples): still the newest n, oldest first.
    ASSERT_EQ(spec_push(a, x.data() + 1638, 50000 - 1638), CORE_OK);
    ASSERT_EQ(spec_take_frame(a), CORE_OK);
    for (int i = 0; i < n; ++i)
        ASSERT_DOUBLE_EQ(a->fft_in[i], double(float(x[size_t(50000 - n + i)])) * hann(i)) << i;
    EXPECT_EQ(a->frame_samples, 50000);
    EXPECT_TRUE(a->frame_taken);
}

TEST(SpectrumFrames, NoFrameSignalledWhileTheWorkerCopies) {
    Analyser a(1);
    std::vector<double> x(1000, 0.5);
    // The worker is copying: this call and the next signal nothing even
    // though the hop is reached.
    a->busy.store(true);
    ASSERT_EQ(spec_push(a, x.data(), 300), CORE_OK);
    EXPECT_FALSE(a->frame_ready.load());
    a->busy.store(false);
    ASSERT_EQ(spec_push(a, x.data(), 1), CORE_OK);
    EXPECT_FALSE(a->frame_ready.load());
    // The countdown has run out: the first hop test of this call signals.
    ASSERT_EQ(spec_push(a, x.data(), 1), CORE_OK);
    EXPECT_TRUE(a->frame_ready.load());
    EXPECT_EQ(a->hop_count, 0);
}

TEST(SpectrumFrames, NothingToTakeOrCompute) {
    Analyser a(2);
    const spec_config before = a->config;
    EXPECT_EQ(spec_take_frame(a), CORE_NOTHING);
    EXPECT_FALSE(a->frame_taken);
    EXPECT_EQ(spec_compute(a), CORE_NOTHING);
    EXPECT_EQ(spec_process(a), CORE_NOTHING);
    EXPECT_EQ(a->avg_frames, 0);
    EXPECT_TRUE(same_config(before, a->config));
    EXPECT_EQ(spec_take_frame(nullptr), CORE_ERR_ARG);
    EXPECT_EQ(spec_compute(nullptr), CORE_ERR_ARG);
    EXPECT_EQ(spec_process(nullptr), CORE_ERR_ARG);
    double v = 1;
    EXPECT_EQ(spec_push(nullptr, &v, 1), CORE_ERR_ARG);
    EXPECT_EQ(spec_push(a, &v, -1), CORE_ERR_ARG);
    EXPECT_EQ(spec_push(a, nullptr, 1), CORE_ERR_ARG);
    EXPECT_EQ(spec_push(a, nullptr, 0), CORE_OK);
    EXPECT_EQ(a->samples_pushed.load(), 0);
    EXPECT_EQ(spec_reset(nullptr), CORE_ERR_ARG);
    EXPECT_EQ(spec_set_enabled(nullptr, true), CORE_ERR_ARG);
    EXPECT_EQ(spec_set_averaging(nullptr, 0), CORE_ERR_ARG);
    EXPECT_EQ(spec_set_averaging(a, 5), CORE_ERR_ARG);
}

// A full-scale sine reads 0.00 dB in its band once the readout offset is
// added, at every FFT size and in octave and third-octave bands, whether or
// not it sits on a bin centre.
TEST(SpectrumLevels, FullScaleSineReadsZeroDbAtEverySize) {
    for (int code = 1; code <= 5; ++code) {
        for (int bands : {2, 3}) {
            for (double f : {1000.0, 997.3, 4000.0 * 1.01}) {
                Analyser a(code, bands);
                long t = 0;
                push_sine(a, f, 1.0, a->n + 500, &t);
                ASSERT_EQ(spec_process(a), CORE_OK);
                const int b = band_containing(a, f);
                ASSERT_GE(b, 0);
                EXPECT_NEAR(spec_band_level(a, b, kOffset), 0.0, 0.05)
                    << "n=" << a->n << " bands " << bands << " f=" << f;
                // Two bands away the sine has gone (Hann leakage only).
                EXPECT_LT(spec_band_level(a, b + 2, kOffset), -40.0) << "n=" << a->n;
                EXPECT_LT(spec_band_level(a, b - 2, kOffset), -40.0) << "n=" << a->n;
            }
        }
    }
}

TEST(SpectrumLevels, LevelFollowsAmplitudeAndSilenceIsTheFloor) {
    Analyser a(3, 3);
    long t = 0;
    push_sine(a, 250.0, 0.01, a->n, &t);
    ASSERT_EQ(spec_process(a), CORE_OK);
    EXPECT_NEAR(spec_band_level(a, band_containing(a, 250.0), kOffset), -40.0, 0.05);

    Analyser s(3, 3);
    std::vector<double> zeros(size_t(s->n), 0.0);
    ASSERT_EQ(spec_push(s, zeros.data(), s->n), CORE_OK);
    ASSERT_EQ(spec_process(s), CORE_OK);
    EXPECT_NEAR(spec_band_level(s, 5, kOffset), -300.0 - 32.8 + kOffset, 1e-3);
}

TEST(SpectrumLevels, PeakFrequencyWithinOneBin) {
    for (int code = 1; code <= 5; ++code) {
        for (double f : {1000.0, 1234.5, 7777.7}) {
            Analyser a(code);
            const double df = 48000.0 / a->n;
            long t = 0;
            push_sine(a, f, 0.5, a->n, &t);
            ASSERT_EQ(spec_process(a), CORE_OK);
            // First frame: 90 % of the way from 0 to the strongest bin.
            const double k = std::round(f / df);
            EXPECT_NEAR(spec_peak_frequency(a), 0.9 * k * double(float(df)), 0.01 * df + 1e-3);
            for (int frame = 0; frame < 8; ++frame) {
                push_sine(a, f, 0.5, a->hop, &t);
                ASSERT_EQ(spec_process(a), CORE_OK);
            }
            EXPECT_NEAR(spec_peak_frequency(a), f, df) << "n=" << a->n << " f=" << f;
        }
    }
    EXPECT_EQ(spec_peak_frequency(nullptr), 0.0f);
}

// Frames of amplitude a_k: the cumulative average reads 10 log10(mean a_k^2),
// no averaging reads the last frame.
TEST(SpectrumLevels, AveragingOfFrames) {
    const double amps[] = {0.5, 0.5 * std::sqrt(2.0), 0.5 * std::sqrt(3.0)};
    for (int mode : {SPEC_AVG_CUMULATIVE, SPEC_AVG_NONE}) {
        Analyser a(2, 3, mode);
        const int b = band_containing(a, 1000.0);
        long t = 0;
        for (double amp : amps) {
            push_sine(a, 1000.0, amp, a->n, &t);
            ASSERT_EQ(spec_process(a), CORE_OK);
        }
        EXPECT_EQ(a->avg_frames, 3);
        const double expect = mode == SPEC_AVG_CUMULATIVE ? 10 * std::log10(0.25 * 2.0) : 20 * std::log10(amps[2]);
        EXPECT_NEAR(spec_band_level(a, b, kOffset), expect, 0.05) << mode;

        // Restarting the average forgets the earlier frames.
        ASSERT_EQ(spec_set_averaging(a, mode), CORE_OK);
        EXPECT_EQ(a->avg_frames, 0);
        push_sine(a, 1000.0, 0.1, a->n, &t);
        ASSERT_EQ(spec_process(a), CORE_OK);
        EXPECT_NEAR(spec_band_level(a, b, kOffset), -20.0, 0.05) << mode;
    }
}

// The frame count of the mean keeps counting past 2^31 frames (about 106 days
// of frames at the 2048-point rate): it never wraps into a negative divisor.
TEST(SpectrumLevels, AverageCountGoesPastTwoToThe31) {
    Analyser a(1, 3, SPEC_AVG_CUMULATIVE);
    const int b = band_containing(a, 1000.0);
    long t = 0;
    push_sine(a, 1000.0, 0.5, a->n, &t);
    ASSERT_EQ(spec_process(a), CORE_OK);
    a->avg_frames = 2147483647;
    push_sine(a, 1000.0, 0.5, a->n, &t);
    ASSERT_EQ(spec_process(a), CORE_OK);
    EXPECT_EQ(a->avg_frames, std::int64_t{1} << 31);
    EXPECT_NEAR(spec_band_level(a, b, kOffset), 20 * std::log10(0.5), 0.05);
}

TEST(SpectrumLevels, AveragedPowerOfOneBin) {
    // Powers 1, 2 and 3 in the strongest bin average to 2.
    Analyser a(1, 3, SPEC_AVG_CUMULATIVE);
    const int n = a->n;
    const int k = 40;
    const double f = k * 48000.0 / n;
    std::vector<double> p;
    long t = 0;
    for (double s : {1.0, 2.0, 3.0}) {
        push_sine(a, f, 0.01 * std::sqrt(s), n, &t, 0.0);
        ASSERT_EQ(spec_process(a), CORE_OK);
    }
    // A bin-centred sine of amplitude A under a Hann window has |X| = A n / 4.
    const double unit = std::pow(0.01 * n / 4, 2) * 4096.0 / (double(n) * n) * n / (3.0 * n / 8);
    EXPECT_NEAR(a->avg_power[k] / unit, 2.0, 1e-5);
}

TEST(SpectrumLevels, WeightedBandsFollowTheIecCurves) {
    for (int w : {WEIGHTING_A, WEIGHTING_C}) {
        // At 32768 points even the 50 Hz third-octave band spans 8 bins, so
        // the sine's window leakage stays inside it.
        Analyser a(5, 3, SPEC_AVG_NONE, w);
        for (double f : {31.5, 50.0, 100.0, 1000.0, 8000.0, 16000.0, 20000.0}) {
            long t = 0;
            ASSERT_EQ(spec_reset(a), CORE_OK);
            push_sine(a, f, 1.0, a->n, &t);
            ASSERT_EQ(spec_process(a), CORE_OK);
            const int b = band_containing(a, f);
            ASSERT_GE(b, 0);
            // The weighting applies at the band's exact centre.
            const double expect = iec_weighting(w, a->band_centre[b]);
            EXPECT_NEAR(spec_band_level(a, b, kOffset), expect, 0.03) << w << " " << f;
        }
    }
    // Changing the weighting rebuilds only the per-band table.
    Analyser a(4, 3);
    spec_config c = a->config;
    c.weighting = WEIGHTING_A;
    long t = 0;
    push_sine(a, 100.0, 1.0, a->n, &t);
    ASSERT_EQ(spec_process(a), CORE_OK);
    ASSERT_EQ(spec_configure(a, &c), CORE_OK);
    EXPECT_EQ(a->avg_frames, 1);
    const int b = band_containing(a, 100.0);
    EXPECT_NEAR(spec_band_level(a, b, kOffset), iec_weighting(WEIGHTING_A, a->band_centre[b]), 0.06);
}

TEST(SpectrumLevels, ResampledInputReadsAsAt48kHz) {
    for (int rate : {44100, 88200, 96000, 176400, 192000}) {
        for (double f : {1000.0, 10000.0}) {
            Analyser ref(4, 3), res(4, 3);
            rs_resampler* rs = rs_create(rate, nullptr);
            ASSERT_NE(rs, nullptr);
            long t = 0;
            push_sine(ref, f, 0.9, ref->n + 3000, &t);
            ASSERT_EQ(spec_process(ref), CORE_OK);

            // 0.5 s at the input rate, in blocks of 1024.
            std::vector<double> in(1024), out(size_t(rs_max_output(rs, 1024)));
            long i0 = 0;
            while (i0 < rate / 2) {
                for (int i = 0; i < 1024; ++i) in[size_t(i)] = 0.9 * std::sin(2 * kPi * f * double(i0 + i) / rate);
                const int m = rs_process(rs, in.data(), 1024, out.data(), int(out.size()));
                ASSERT_GE(m, 0);
                ASSERT_EQ(spec_push(res, out.data(), m), CORE_OK);
                i0 += 1024;
            }
            ASSERT_EQ(spec_process(res), CORE_OK);
            const int b = band_containing(ref, f);
            EXPECT_NEAR(spec_band_level(res, b, kOffset), spec_band_level(ref, b, kOffset), 0.05)
                << rate << " Hz, " << f << " Hz sine";
            EXPECT_NEAR(spec_band_level(res, b, kOffset), 20 * std::log10(0.9), 0.05);
            rs_destroy(rs);
        }
    }
}

TEST(SpectrumLevels, InstantaneousBands) {
    Analyser a(3, 3, SPEC_AVG_CUMULATIVE, WEIGHTING_A, true);
    const double f = 8000.0;  // where A weighting is -1.1 dB
    const int b = band_containing(a, f);
    // Before any frame: -100 dB in every band, the slots above the count read
    // as 0 dB, indices outside the table -200.
    EXPECT_NEAR(spec_band_level_instant(a, b, kOffset), -100 - 32.8 + kOffset, 1e-4);
    EXPECT_NEAR(spec_band_level_instant(a, a->band_count, kOffset), -32.8 + kOffset, 1e-4);
    EXPECT_NEAR(spec_band_level_instant(a, BAND_MAX - 1, kOffset), -32.8 + kOffset, 1e-4);
    EXPECT_EQ(spec_band_level_instant(a, BAND_MAX, kOffset), -200.0f);
    EXPECT_EQ(spec_band_level_instant(a, -1, kOffset), -200.0f);
    EXPECT_EQ(spec_band_level_instant(nullptr, 0, kOffset), -200.0f);
    EXPECT_FALSE(spec_take_instant_ready(a));

    long t = 0;
    push_sine(a, f, 1.0, a->n, &t);
    ASSERT_EQ(spec_process(a), CORE_OK);
    EXPECT_TRUE(spec_take_instant_ready(a));
    EXPECT_FALSE(spec_take_instant_ready(a));
    EXPECT_FALSE(spec_take_instant_ready(nullptr));
    EXPECT_NEAR(spec_band_level_instant(a, b, kOffset), 0.0, 0.05);  // unweighted

    // The instantaneous level follows each frame; the average does not.
    EXPECT_NEAR(spec_band_level(a, b, kOffset), iec_weighting(WEIGHTING_A, a->band_centre[b]), 0.06);
    push_sine(a, f, 0.1, a->n, &t);
    ASSERT_EQ(spec_process(a), CORE_OK);
    EXPECT_NEAR(spec_band_level_instant(a, b, kOffset), -20.0, 0.05);
    EXPECT_NEAR(spec_band_level(a, b, kOffset) - a->band_weight[b], 10 * std::log10((1 + 0.01) / 2), 0.05);
}

TEST(SpectrumLevels, BandLevelIndexClampingAndNull) {
    Analyser a(3, 2);
    long t = 0;
    push_sine(a, 16000.0, 1.0, a->n, &t);
    ASSERT_EQ(spec_process(a), CORE_OK);
    EXPECT_EQ(spec_band_level(a, 99, kOffset), spec_band_level(a, 9, kOffset));
    EXPECT_EQ(spec_band_level(a, -5, kOffset), spec_band_level(a, 0, kOffset));
    EXPECT_NEAR(spec_band_level(a, 99, kOffset), 0.0, 0.05);
    EXPECT_EQ(spec_band_level(nullptr, 0, kOffset), -200.0f);
}

TEST(SpectrumLevels, BinLevels) {
    for (int code = 1; code <= 5; ++code) {
        Analyser a(code);
        const int n = a->n;
        const int k = n / 64;  // 750 Hz, on a bin centre
        long t = 0;
        push_sine(a, k * 48000.0 / n, 1.0, n, &t, 0.0);
        ASSERT_EQ(spec_process(a), CORE_OK);
        const double cal = double(a->calibration_db) - 4.0;
        const float table[] = {-22.0103f, -24.5f, -25.6f, -24.4f, -27.5f};
        EXPECT_EQ(a->calibration_db, table[code - 1]);
        // Hann: the centre bin holds 2/3 of the sine's power, which is 1024
        // in power units for a full-scale sine; each neighbour holds 1/6.
        EXPECT_NEAR(spec_bin_level(a, k, k, kOffset), cal + 10 * std::log10(1024.0 * 2 / 3) + kOffset, 1e-3);
        EXPECT_NEAR(spec_bin_level(a, k - 1, k + 1, kOffset), cal + 10 * std::log10(1024.0) + kOffset, 1e-3);
        EXPECT_NEAR(spec_bin_level(a, -7, k + 1, kOffset), spec_bin_level(a, 0, k + 1, kOffset), 1e-6);
        // Bins with no power: -999.9 without the offset.
        Analyser silent(code);
        std::vector<double> zeros(size_t(n), 0.0);
        ASSERT_EQ(spec_push(silent, zeros.data(), n), CORE_OK);
        ASSERT_EQ(spec_process(silent), CORE_OK);
        EXPECT_NEAR(spec_bin_level(silent, k - 1, k + 1, kOffset), cal - 999.9, 1e-3);
        // Beyond n: 0.
        EXPECT_EQ(spec_bin_level(a, n + 1, n + 1, kOffset), 0.0f);
        EXPECT_EQ(spec_bin_level(a, 0, n + 1, kOffset), 0.0f);
    }
    EXPECT_EQ(spec_bin_level(nullptr, 0, 0, kOffset), -200.0f);
}

TEST(SpectrumBands, ConstantPowerGivesBandwidthOverBinWidth) {
    // With the same power p in every bin, each band integrates to
    // p * (upper - lower) / df, whatever its position against the bins; a
    // band narrower than a bin included.
    for (int code = 1; code <= 5; code += 2) {
        for (int bands = 2; bands <= 7; ++bands) {
            Analyser a(code, bands);
            spec_set_enabled(a, false);
            const double df = 48000.0 / a->n;
            for (int i = 0; i < a->n / 2; ++i) a->avg_power[i] = 3.0;
            std::vector<double> x(size_t(a->hop), 0.0);
            ASSERT_EQ(spec_push(a, x.data(), a->hop), CORE_OK);
            ASSERT_EQ(spec_process(a), CORE_OK);  // disabled: bands from the last power
            for (int b = 0; b < a->band_count; ++b) {
                const double width = double(a->bands.upper[b]) - a->bands.lower[b];
                ASSERT_NEAR(a->band_level[b], 10 * std::log10(3.0 * width / df), 1e-9)
                    << "n=" << a->n << " bands " << bands << " band " << b;
            }
        }
    }
}

TEST(SpectrumBands, BandInsideOneSegmentTakesThePowerAtItsUpperEdge) {
    Analyser a(1, 7);  // n = 2048, df = 23.4 Hz; 1/48-octave bands near 20 Hz are 0.29 Hz wide
    spec_set_enabled(a, false);
    const double df = 48000.0 / a->n;
    for (int i = 0; i < a->n / 2; ++i) a->avg_power[i] = 1.0 + i;  // a ramp
    std::vector<double> x(size_t(a->hop), 0.0);
    ASSERT_EQ(spec_push(a, x.data(), a->hop), CORE_OK);
    ASSERT_EQ(spec_process(a), CORE_OK);
    const int b = 0;
    const double lo = a->bands.lower[b], hi = a->bands.upper[b];
    ASSERT_LT(hi, df);
    const double p_at_hi = 1.0 + hi / df;  // interpolated from P[0] = 1 to P[1] = 2
    EXPECT_NEAR(a->band_level[b], 10 * std::log10((hi - lo) / df * p_at_hi), 1e-9);
}

TEST(SpectrumBands, CopyBandsAndBuildWeighting) {
    Analyser a(4, 3);
    float lo[31], ce[31], no[31];
    EXPECT_EQ(spec_copy_bands(a, lo, ce, no, 30), -1);
    EXPECT_EQ(spec_copy_bands(nullptr, lo, ce, no, 31), -1);
    EXPECT_EQ(spec_copy_bands(a, lo, ce, no, 31), 31);
    EXPECT_EQ(spec_copy_bands(a, nullptr, ce, nullptr, 1636), 31);
    EXPECT_FLOAT_EQ(no[0], 20.0f);
    EXPECT_FLOAT_EQ(no[30], 20000.0f);
    EXPECT_FLOAT_EQ(ce[17], 1000.0f);
    EXPECT_FLOAT_EQ(lo[17], float(1000.0 * std::pow(2.0, -1.0 / 6)));
    for (int b = 0; b < 31; ++b) EXPECT_EQ(a->band_weight[b], 0.0f);

    spec_config c = a->config;
    c.weighting = WEIGHTING_C;
    c.band_code = 2;
    ASSERT_EQ(spec_configure(a, &c), CORE_OK);
    ASSERT_EQ(a->band_count, 10);
    for (int b = 0; b < 10; ++b) EXPECT_EQ(a->band_weight[b], weighting_db(WEIGHTING_C, a->band_centre[b]));
}

TEST(SpectrumConfig, ConfigureAppliesOnlyWhatChanged) {
    Analyser a(4, 3, SPEC_AVG_CUMULATIVE);
    long t = 0;
    push_sine(a, 1000.0, 1.0, a->n, &t);
    ASSERT_EQ(spec_process(a), CORE_OK);
    push_sine(a, 1000.0, 1.0, a->hop, &t);
    ASSERT_EQ(spec_process(a), CORE_OK);
    ASSERT_EQ(a->avg_frames, 2);
    const int k = int(std::round(1000.0 / (48000.0 / a->n)));
    ASSERT_GT(a->avg_power[k], 0.0);

    // A band change restarts the count but keeps the averaged power.
    spec_config c = a->config;
    c.band_code = 5;
    ASSERT_EQ(spec_configure(a, &c), CORE_OK);
    EXPECT_EQ(a->avg_frames, 0);
    EXPECT_GT(a->avg_power[k], 0.0);
    EXPECT_EQ(a->band_count, 121);
    EXPECT_EQ(a->hop, 1638);

    // Flags alone change nothing else.
    c.instant_bands = true;
    c.average_for_peaks = true;
    ASSERT_EQ(spec_configure(a, &c), CORE_OK);
    EXPECT_GT(a->avg_power[k], 0.0);
    EXPECT_TRUE(a->config.instant_bands);

    // An averaging change clears the averaged power and the hop count.
    push_sine(a, 1000.0, 1.0, 100, &t);
    EXPECT_GE(a->hop_count, 100);
    c.averaging = SPEC_AVG_NONE;
    ASSERT_EQ(spec_configure(a, &c), CORE_OK);
    EXPECT_EQ(a->avg_power[k], 0.0);
    EXPECT_EQ(a->hop_count, 0);

    // A size change from 16384 to 4096: hop 409, cleared average, new bands.
    push_sine(a, 1000.0, 1.0, a->n, &t);
    ASSERT_EQ(spec_process(a), CORE_OK);
    c.size_code = 2;
    ASSERT_EQ(spec_configure(a, &c), CORE_OK);
    EXPECT_EQ(a->n, 4096);
    EXPECT_EQ(a->hop, 409);
    EXPECT_EQ(a->avg_frames, 0);
    for (int i = 0; i < SPEC_MAX_FFT; ++i) ASSERT_EQ(a->avg_power[i], 0.0) << i;
    EXPECT_EQ(a->bands.fft_size, 4096);
    EXPECT_EQ(a->band_count, 121);
    EXPECT_EQ(a->plan->n, 4096);
}

TEST(SpectrumConfig, ResetKeepsEnabledAndDisabledAnalyserKeepsItsBands) {
    Analyser a(2, 3);
    const int b = band_containing(a, 1000.0);
    long t = 0;
    push_sine(a, 1000.0, 0.5, a->n, &t);
    ASSERT_EQ(spec_process(a), CORE_OK);
    const float level = spec_band_level(a, b, kOffset);
    EXPECT_NEAR(level, 20 * std::log10(0.5), 0.05);

    // Disabled: frames are still signalled and taken, nothing is transformed
    // and the bands are re-integrated from the last power.
    ASSERT_EQ(spec_set_enabled(a, false), CORE_OK);
    std::vector<double> zeros(size_t(a->n), 0.0);
    ASSERT_EQ(spec_push(a, zeros.data(), a->n), CORE_OK);
    ASSERT_EQ(spec_process(a), CORE_OK);
    EXPECT_EQ(spec_band_level(a, b, kOffset), level);
    EXPECT_EQ(a->avg_frames, 1);

    ASSERT_EQ(spec_reset(a), CORE_OK);
    EXPECT_FALSE(a->enabled.load());
    EXPECT_EQ(a->samples_pushed.load(), 0);
    EXPECT_EQ(a->ring_pos.load(), 0);
    EXPECT_EQ(a->avg_frames, 0);
    EXPECT_EQ(a->peak_hz, 0.0f);
    EXPECT_EQ(spec_take_frame(a), CORE_NOTHING);
    spec_set_enabled(a, true);
    push_sine(a, 1000.0, 0.5, a->hop, &t);
    EXPECT_EQ(spec_process(a), CORE_OK);
}

TEST(SpectrumLevels, DbPowerMean) {
    EXPECT_NEAR(db_power_mean(-6, -6), -6.0, 1e-12);
    EXPECT_NEAR(db_power_mean(0, -100), -3.0103, 5e-5);
    EXPECT_NEAR(db_power_mean(-100, 0), -3.0103, 5e-5);
    for (double a : {-80.0, -20.0, -3.0, 0.0, 6.0})
        for (double b : {-90.0, -20.0, -1.0, 3.0}) {
            const double expect = 10 * std::log10((std::pow(10, a / 10) + std::pow(10, b / 10)) / 2);
            EXPECT_NEAR(db_power_mean(a, b), expect, 1e-9);
            EXPECT_EQ(db_power_mean(a, b), db_power_mean(b, a));
        }
}

// The bin-level range accepts last = n; at the largest size the power array
// holds exactly n entries, so bin n must never be read.
TEST(SpectrumFuzz, BinLevelAtTheTopOfTheRangeStaysInsideThePowerArray) {
    for (int code = 1; code <= 5; ++code) {
        Analyser a(code);
        const int n = a->n;
        long t = 0;
        push_sine(a, 20000.0, 1.0, n, &t);
        ASSERT_EQ(spec_process(a), CORE_OK);
        const float below = spec_bin_level(a, 0, n - 1, kOffset);
        EXPECT_TRUE(std::isfinite(below));
        EXPECT_EQ(spec_bin_level(a, 0, n, kOffset), below);
        EXPECT_EQ(spec_bin_level(a, n, n, kOffset), spec_bin_level(a, n - 1, n - 1, kOffset));
        EXPECT_EQ(spec_bin_level(a, n - 5, n, kOffset), spec_bin_level(a, n - 5, n - 1, kOffset));
    }
}

// The audio thread pushes while the worker takes and computes frames, with
// no lock between them: every frame the worker sees is a consistent piece of
// the stream.
TEST(SpectrumStress, PushWhileTheWorkerTakesFrames) {
    Analyser a(1, 3);
    const int b = band_containing(a, 1000.0);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<double> buf(256);
        long t = 0;
        for (int block = 0; block < 1500; ++block) {
            for (size_t i = 0; i < buf.size(); ++i)
                buf[i] = 0.5 * std::sin(2 * kPi * 1000.0 * double(t + long(i)) / 48000.0);
            t += long(buf.size());
            spec_push(a, buf.data(), int(buf.size()));
            std::this_thread::yield();
        }
        done.store(true);
    });
    int frames = 0;
    double worst = 0;
    while (!done.load()) {
        if (spec_process(a) == CORE_OK && a->frame_samples >= a->n) {
            ++frames;
            worst = std::fmax(worst, std::fabs(spec_band_level(a, b, kOffset) - 20 * std::log10(0.5)));
        }
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_GT(frames, 0);
    EXPECT_LT(worst, 0.1);
}

}  // namespace
