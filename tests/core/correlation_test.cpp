#include "core/correlation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

struct MeterDeleter {
    void operator()(corr_meter* m) const { std::free(m); }
};
using MeterPtr = std::unique_ptr<corr_meter, MeterDeleter>;

MeterPtr make_meter(std::int32_t rate, double tc = 0.3, double threshold = 1e-10) {
    corr_config c;
    corr_config_default(&c, rate);
    c.time_constant = tc;
    c.threshold = threshold;
    core_status s = -99;
    MeterPtr m(corr_create(&c, &s));
    EXPECT_EQ(s, CORE_OK);
    return m;
}

corr_snapshot read(const corr_meter* m) {
    corr_snapshot s{};
    EXPECT_EQ(corr_read(m, &s), CORE_OK);
    return s;
}

std::vector<float> sine(int n, double freq, double rate, double amp, double phase = 0.0) {
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i) x[i] = float(amp * std::sin(2 * M_PI * freq * i / rate + phase));
    return x;
}

TEST(Correlation, DefaultsAndEmptyReadingAfterCreate) {
    corr_config c;
    EXPECT_EQ(corr_config_default(&c, 44100), &c);
    EXPECT_EQ(c.sample_rate, 44100);
    EXPECT_EQ(c.time_constant, 0.3);
    EXPECT_EQ(c.threshold, 1e-10);
    MeterPtr m(corr_create(&c, nullptr));  // the status pointer is optional
    ASSERT_TRUE(m);
    const corr_snapshot s = read(m.get());
    EXPECT_FALSE(s.valid);
    EXPECT_EQ(s.correlation, 0.0);
}

// Two sines of the same frequency with a phase difference phi correlate as
// cos(phi); independent noise correlates as about 0.
TEST(Correlation, SinePairsReadCosineOfPhaseDifference) {
    const double rate = 48000;
    const struct { double phi_deg; } cases[] = {{0}, {45}, {60}, {90}, {120}, {180}};
    for (const auto& c : cases) {
        auto m = make_meter(48000);
        const auto l = sine(48000, 997, rate, 0.5);
        const auto r = sine(48000, 997, rate, 0.5, c.phi_deg * M_PI / 180);
        ASSERT_EQ(corr_process(m.get(), l.data(), r.data(), int(l.size())), CORE_OK);
        const corr_snapshot s = read(m.get());
        EXPECT_TRUE(s.valid) << c.phi_deg;
        EXPECT_NEAR(s.correlation, std::cos(c.phi_deg * M_PI / 180), 0.005) << c.phi_deg;
    }
}

TEST(Correlation, IdenticalInvertedAndIndependentNoise) {
    std::mt19937 rng(7);
    std::normal_distribution<float> g(0.f, 0.2f);
    std::vector<float> a(96000), b(96000), neg(96000);
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = g(rng);
        b[i] = g(rng);
        neg[i] = -a[i];
    }
    auto same = make_meter(48000), inv = make_meter(48000), ind = make_meter(48000);
    corr_process(same.get(), a.data(), a.data(), int(a.size()));
    corr_process(inv.get(), a.data(), neg.data(), int(a.size()));
    corr_process(ind.get(), a.data(), b.data(), int(a.size()));
    EXPECT_DOUBLE_EQ(read(same.get()).correlation, 1.0);
    EXPECT_DOUBLE_EQ(read(inv.get()).correlation, -1.0);
    EXPECT_NEAR(read(ind.get()).correlation, 0.0, 0.05);
    EXPECT_TRUE(read(ind.get()).valid);
}

// A steady sine of amplitude A has a mean square of A^2/2 in each running
// sum: the reading is valid only when that exceeds the threshold.
TEST(Correlation, ValidityThreshold) {
    const struct { double amp; bool valid; } cases[] = {{0.1, false}, {0.2, true}};
    for (const auto& c : cases) {
        auto m = make_meter(48000, 0.3, 0.01);  // 0.1 -> 0.005 < 0.01; 0.2 -> 0.02 > 0.01
        const auto x = sine(48000 * 5, 1000, 48000, c.amp);
        corr_process(m.get(), x.data(), x.data(), int(x.size()));
        const corr_snapshot s = read(m.get());
        EXPECT_EQ(s.valid, c.valid) << c.amp;
        EXPECT_EQ(s.correlation, c.valid ? 1.0 : 0.0) << c.amp;
    }
}

TEST(Correlation, MissingChannelIsSilence) {
    const auto x = sine(4800, 1000, 48000, 0.5);
    for (int side = 0; side < 2; ++side) {
        auto m = make_meter(48000);
        ASSERT_EQ(corr_process(m.get(), side ? x.data() : nullptr, side ? nullptr : x.data(), int(x.size())), CORE_OK);
        const corr_snapshot s = read(m.get());
        EXPECT_FALSE(s.valid);
        EXPECT_EQ(s.correlation, 0.0);
        EXPECT_EQ(m->sum_lr, 0.0);
    }
}

TEST(Correlation, NonFiniteSamplesCountAsSilence) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto l = sine(9600, 700, 48000, 0.5);
    auto r = sine(9600, 700, 48000, 0.5, 0.3);
    auto l0 = l, r0 = r;
    l[100] = nan;
    r[2000] = inf;
    l[5000] = -inf;
    l0[100] = 0.f;
    r0[2000] = 0.f;
    l0[5000] = 0.f;
    auto a = make_meter(48000), b = make_meter(48000);
    corr_process(a.get(), l.data(), r.data(), int(l.size()));
    corr_process(b.get(), l0.data(), r0.data(), int(l0.size()));
    EXPECT_EQ(a->sum_ll, b->sum_ll);
    EXPECT_EQ(a->sum_rr, b->sum_rr);
    EXPECT_EQ(a->sum_lr, b->sum_lr);
    EXPECT_TRUE(read(a.get()).valid);
    EXPECT_NEAR(read(a.get()).correlation, std::cos(0.3), 0.01);
}

// With a zero threshold, only the flush at the end of the call turns the
// decayed sums of a long silence into "not valid".
TEST(Correlation, DecayedSumsAreFlushed) {
    auto m = make_meter(48000, 0.001, 0.0);
    const auto x = sine(4800, 1000, 48000, 0.5);
    corr_process(m.get(), x.data(), x.data(), int(x.size()));
    EXPECT_TRUE(read(m.get()).valid);
    const std::vector<float> silence(48 * 80, 0.f);  // 80 time constants: e^-80 * 0.125 < 1e-30
    corr_process(m.get(), silence.data(), silence.data(), int(silence.size()));
    EXPECT_EQ(m->sum_ll, 0.0);
    EXPECT_EQ(m->sum_rr, 0.0);
    EXPECT_EQ(m->sum_lr, 0.0);
    EXPECT_FALSE(read(m.get()).valid);
}

TEST(Correlation, ConfigurationValidation) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct { std::int32_t rate; double tc, th; core_status want; } cases[] = {
        {8000, 0.3, 1e-10, CORE_OK},        {768000, 0.3, 1e-10, CORE_OK},     {7999, 0.3, 1e-10, CORE_ERR_RATE},
        {768001, 0.3, 1e-10, CORE_ERR_RATE}, {48000, 0.001, 0.0, CORE_OK},      {48000, 10.0, 1.0, CORE_OK},
        {48000, 0.0009, 0.5, CORE_ERR_ARG},  {48000, 10.01, 0.5, CORE_ERR_ARG}, {48000, nan, 0.5, CORE_ERR_ARG},
        {48000, inf, 0.5, CORE_ERR_ARG},     {48000, 0.3, -0.1, CORE_ERR_ARG},  {48000, 0.3, 1.1, CORE_ERR_ARG},
        {48000, 0.3, nan, CORE_ERR_ARG},     {0, nan, nan, CORE_ERR_RATE},  // the rate is tested first
    };
    for (const auto& c : cases) {
        const corr_config cfg{c.rate, c.tc, c.th};
        core_status s = -99;
        MeterPtr m(corr_create(&cfg, &s));
        EXPECT_EQ(s, c.want) << c.rate << " " << c.tc << " " << c.th;
        EXPECT_EQ(m != nullptr, c.want == CORE_OK);
        // The same tests in configure, which leaves a refused meter untouched.
        auto live = make_meter(48000);
        const auto x = sine(4800, 1000, 48000, 0.5);
        corr_process(live.get(), x.data(), x.data(), int(x.size()));
        const double before = live->sum_ll;
        EXPECT_EQ(corr_configure(live.get(), &cfg), c.want);
        if (c.want != CORE_OK) {
            EXPECT_EQ(live->config.sample_rate, 48000);
            EXPECT_EQ(live->sum_ll, before);
            EXPECT_TRUE(read(live.get()).valid);
        } else {
            EXPECT_EQ(live->sum_ll, 0.0);
            EXPECT_FALSE(read(live.get()).valid);
        }
    }
    core_status s = -99;
    EXPECT_EQ(corr_create(nullptr, &s), nullptr);
    EXPECT_EQ(s, CORE_ERR_ARG);
}

TEST(Correlation, NullArgumentsAndReset) {
    auto m = make_meter(48000);
    corr_config c;
    corr_config_default(&c, 48000);
    corr_snapshot s;
    const float x[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    EXPECT_EQ(corr_configure(nullptr, &c), CORE_ERR_ARG);
    EXPECT_EQ(corr_configure(m.get(), nullptr), CORE_ERR_ARG);
    EXPECT_EQ(corr_process(nullptr, x, x, 4), CORE_ERR_ARG);
    EXPECT_EQ(corr_process(m.get(), x, x, -1), CORE_ERR_ARG);
    EXPECT_EQ(corr_read(nullptr, &s), CORE_ERR_ARG);
    EXPECT_EQ(corr_read(m.get(), nullptr), CORE_ERR_ARG);
    EXPECT_EQ(corr_reset(nullptr), CORE_ERR_ARG);
    EXPECT_EQ(corr_process(m.get(), x, x, 4), CORE_OK);
    EXPECT_TRUE(read(m.get()).valid);
    EXPECT_EQ(corr_process(m.get(), nullptr, nullptr, 0), CORE_OK);  // republishes only
    EXPECT_TRUE(read(m.get()).valid);
    EXPECT_EQ(corr_reset(m.get()), CORE_OK);
    EXPECT_FALSE(read(m.get()).valid);
    EXPECT_EQ(m->sum_ll, 0.0);
}

TEST(Correlation, MidSide) {
    double d = 9, s = 9;
    mid_side(1, 1, &d, &s);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(s, 1.4142135623730951);
    mid_side(1, -1, &d, &s);
    EXPECT_EQ(d, -1.4142135623730951);
    EXPECT_EQ(s, 0.0);
    mid_side(0.25, 0.75, nullptr, &s);
    EXPECT_DOUBLE_EQ(s, 0.7071067811865476);
    mid_side(0.25, 0.75, &d, nullptr);
    EXPECT_DOUBLE_EQ(d, 0.5 * 0.7071067811865476);
}

// The audio thread feeds while another thread reads: every reading is a
// consistent block (correlation in range, 0 whenever not valid).
TEST(CorrelationStress, FeedAndRead) {
    auto m = make_meter(48000, 0.01);
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        std::mt19937 rng(3);
        std::normal_distribution<float> g(0.f, 0.3f);
        std::vector<float> l(64), r(64);
        for (int block = 0; block < 20000; ++block) {
            const float sign = (block / 50) % 2 ? -1.f : 1.f;
            for (int i = 0; i < 64; ++i) {
                l[i] = g(rng);
                r[i] = block % 7 == 0 ? 0.f : sign * l[i];
            }
            corr_process(m.get(), l.data(), r.data(), 64);
        }
        stop = true;
    });
    long bad = 0, reads = 0;
    while (!stop.load()) {
        const corr_snapshot s = read(m.get());
        ++reads;
        if (!(s.correlation >= -1.0 && s.correlation <= 1.0) || (!s.valid && s.correlation != 0.0)) ++bad;
    }
    feeder.join();
    EXPECT_EQ(bad, 0);
    EXPECT_GT(reads, 0);
}

}  // namespace
