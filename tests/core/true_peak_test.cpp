#include "core/true_peak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// The 48-tap interpolation filter as the standard defines it: phase p holds
// taps p, p+4, p+8, ... of one FIR applied to the input stuffed with three
// zeros after every sample.
std::vector<double> interleaved_filter() {
    const auto& t = *true_peak_fir(1);
    std::vector<double> h(48);
    for (int p = 0; p < 4; ++p)
        for (int j = 0; j < 12; ++j) h[4 * j + p] = t[p][j];
    return h;
}

// Reference: zero-stuff by 4 and convolve with the 48 taps. Returns the
// oversampled output, 4 values per input sample.
std::vector<double> direct_oversample(const std::vector<double>& x) {
    const auto h = interleaved_filter();
    std::vector<double> u(4 * x.size(), 0.0), y(u.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n) u[4 * n] = x[n];
    for (size_t m = 0; m < u.size(); ++m)
        for (size_t k = 0; k < h.size() && k <= m; ++k) y[m] += h[k] * u[m - k];
    return y;
}

double step_max(const std::vector<double>& x) {
    const auto* t = true_peak_fir(1);
    double h[12] = {};
    std::int32_t idx = 0;
    double m = 0;
    for (double v : x) true_peak_step(t, v, h, &idx, &m);
    return m;
}

double run_max(const std::vector<double>& x) {
    double h[12] = {};
    std::int32_t idx = 0;
    double m = 0;
    true_peak_run(true_peak_fir(1), x.data(), int(x.size()), h, &idx, &m);
    return m;
}

double db(double v) { return 20 * std::log10(v); }

// A sine switched on and off with 10 ms raised-cosine ramps, as a measuring
// signal must be: an abrupt start is not band-limited and overshoots.
std::vector<double> faded_sine(double rate, double freq, double phase_deg, double amp, double seconds) {
    const int n = int(rate * seconds), ramp = int(rate * 0.01);
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) {
        double g = 1.0;
        if (i < ramp) g = 0.5 - 0.5 * std::cos(M_PI * i / ramp);
        if (n - 1 - i < ramp) g = 0.5 - 0.5 * std::cos(M_PI * (n - 1 - i) / ramp);
        x[i] = g * amp * std::sin(2 * M_PI * freq * i / rate + phase_deg * M_PI / 180);
    }
    return x;
}

TEST(TruePeak, OnlyIndexOneHasATable) {
    EXPECT_EQ(true_peak_fir(0), nullptr);
    EXPECT_EQ(true_peak_fir(2), nullptr);
    EXPECT_EQ(true_peak_fir(-1), nullptr);
    ASSERT_NE(true_peak_fir(1), nullptr);
}

// Taking the phases of every sample in the order 3, 2, 1, 0 must reproduce
// the standard's upsample-and-filter output value for value: this pins both
// the table and the tap order. An impulse then walks through the 48 taps.
TEST(TruePeak, PhasesInTimeOrderEqualUpsampleAndFilter) {
    const auto* t = true_peak_fir(1);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> x(200);
    for (auto& v : x) v = u(rng);
    x[0] = 1.0;  // the first samples are interpolated against a zero history
    const auto ref = direct_oversample(x);
    double h[12] = {};
    std::int32_t idx = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        true_peak_push(x[n], h, &idx);
        for (int q = 0; q < 4; ++q)
            ASSERT_NEAR(true_peak_phase(*t, 3 - q, h, idx), ref[4 * n + q], 1e-12) << n << " " << q;
    }

    std::vector<double> imp(12, 0.0);
    imp[0] = 1.0;
    const auto taps = interleaved_filter();
    double hh[12] = {};
    std::int32_t ii = 0;
    for (int n = 0; n < 12; ++n) {
        true_peak_push(imp[n], hh, &ii);
        for (int q = 0; q < 4; ++q) EXPECT_EQ(true_peak_phase(*t, 3 - q, hh, ii), taps[4 * n + q]);
    }
}

TEST(TruePeak, ImpulseReachesLargestCoefficient) {
    std::vector<double> x(12, 0.0);
    x[0] = 1.0;
    EXPECT_EQ(step_max(x), 0.97216796875);
    EXPECT_EQ(run_max(x), 0.97216796875);
}

// A full-scale sine at a quarter of the rate sampled at +-45 degrees: the
// samples sit at +-0.7071 (-3.01 dBFS) while the waveform's crest is 1.0.
// In steady state the table reads 1.00516 (+0.045 dBTP). Switched on
// abruptly at the first sample it reads about 1.0096 instead: that is the
// interpolator's response to the step at the start, not to the sine.
TEST(TruePeak, QuarterRateSineAt45Degrees) {
    const auto faded = faded_sine(48000, 12000, 45, 1.0, 0.1);
    double sample_peak = 0;
    for (double v : faded) sample_peak = std::max(sample_peak, std::fabs(v));
    EXPECT_NEAR(db(sample_peak), -3.0103, 1e-3);
    const double steady = step_max(faded);
    EXPECT_NEAR(steady, 1.00516, 5e-5);
    EXPECT_NEAR(db(steady), 0.04, 0.01);

    std::vector<double> abrupt(480);
    for (int i = 0; i < 480; ++i) abrupt[i] = std::sin(M_PI / 2 * i + M_PI / 4);
    EXPECT_NEAR(step_max(abrupt), 1.00956, 5e-5);
    // Only the outputs whose 12-sample history lies wholly inside the sine
    // read the steady value.
    double h[12];
    for (int k = 0; k < 12; ++k) h[k] = abrupt[k];
    std::int32_t idx = 0;
    double m = 0;
    for (size_t i = 12; i < abrupt.size(); ++i) true_peak_step(true_peak_fir(1), abrupt[i], h, &idx, &m);
    EXPECT_NEAR(m, 1.00516, 5e-5);
}

// EBU Tech 3341 true-peak cases: maximum true peak within +0.2 / -0.4 dB of
// the expected value, at 48 kHz and, the signals scaled with the rate, at
// 44.1 and 96 kHz.
TEST(TruePeak, Tech3341Cases15To19) {
    const struct { int id; double freq_div, phase_deg, amp, expect_dbtp; } cases[] = {
        {15, 4, 0.0, 0.5, -6.0},  {16, 4, 45.0, 0.5, -6.0}, {17, 6, 60.0, 0.5, -6.0},
        {18, 8, 67.5, 0.5, -6.0}, {19, 4, 45.0, 1.41, 3.0},
    };
    for (double rate : {48000.0, 44100.0, 96000.0}) {
        for (const auto& c : cases) {
            const auto x = faded_sine(rate, rate / c.freq_div, c.phase_deg, c.amp, 1.0);
            for (double m : {step_max(x), run_max(x)}) {
                EXPECT_LE(db(m), c.expect_dbtp + 0.2) << c.id << " at " << rate;
                EXPECT_GE(db(m), c.expect_dbtp - 0.4) << c.id << " at " << rate;
            }
        }
    }
}

// Cases 20-23: a tone at a sixth of the rate at -6 dBFS interrupted by four
// samples of a full-scale tone at a quarter of the rate, the whole signal
// shifted by 0, 1/4, 1/2 and 3/4 of a sample so that the 0 dBFS crest falls
// between the samples in four ways; expected 0.0 dBTP +0.2 / -0.4.
TEST(TruePeak, Tech3341Cases20To23) {
    const double rate = 48000;
    for (int shift = 0; shift < 4; ++shift) {
        std::vector<double> x;
        double phase = shift * 0.25 / 6.0;  // in cycles
        const struct { double amp; int n; double f; } segs[] = {{0.5, 48000, 1.0 / 6}, {1.0, 4, 0.25}, {0.5, 48000, 1.0 / 6}};
        for (const auto& s : segs)
            for (int i = 0; i < s.n; ++i) {
                x.push_back(s.amp * std::sin(2 * M_PI * phase));
                phase += s.f;
                if (phase > 1) phase -= 1;
            }
        const int ramp = int(rate * 0.01);
        for (int i = 0; i < ramp; ++i) {
            const double g = 0.5 - 0.5 * std::cos(M_PI * i / ramp);
            x[i] *= g;
            x[x.size() - 1 - i] *= g;
        }
        for (double m : {step_max(x), run_max(x)}) {
            EXPECT_LE(db(m), 0.2) << 20 + shift;
            EXPECT_GE(db(m), -0.4) << 20 + shift;
        }
    }
}

// The run form leaves the same maximum (to within rounding: it folds the
// symmetric phases together) and the same history as sample steps, for runs
// shorter and longer than the history and than its internal run.
TEST(TruePeak, RunEqualsSteps) {
    const auto* t = true_peak_fir(1);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int len : {0, 1, 5, 11, 12, 13, 255, 256, 257, 1000}) {
        std::vector<double> warm(7), x(len), tail(20);
        for (auto& v : warm) v = u(rng);
        for (auto& v : x) v = u(rng) * 1.5;
        for (auto& v : tail) v = u(rng) * 0.1;
        double ha[12] = {}, hb[12] = {};
        std::int32_t ia = 0, ib = 0;
        double ma = 0, mb = 0;
        for (double v : warm) {
            true_peak_step(t, v, ha, &ia, &ma);
            true_peak_step(t, v, hb, &ib, &mb);
        }
        for (double v : x) true_peak_step(t, v, ha, &ia, &ma);
        true_peak_run(t, x.data(), len, hb, &ib, &mb);
        EXPECT_NEAR(ma, mb, 1e-14 * ma) << len;
        for (int k = 0; k < 12; ++k) EXPECT_EQ(ha[(ia + k) % 12], hb[(ib + k) % 12]) << len << " " << k;
        for (double v : tail) {
            true_peak_step(t, v, ha, &ia, &ma);
            true_peak_step(t, v, hb, &ib, &mb);
            double ya = 0, yb = 0;
            for (int p = 0; p < 4; ++p) {
                ya += true_peak_phase(*t, p, ha, ia);
                yb += true_peak_phase(*t, p, hb, ib);
            }
            EXPECT_EQ(ya, yb) << len;
        }
    }
}

}  // namespace
