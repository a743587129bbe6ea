// Loudness meter: configuration, the measuring path, settings and requests,
// the reader, and gating edge cases.
#include "loudness_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace loudtest;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<float> sine(double rate, double freq, double dbfs, double seconds) {
    std::vector<float> x(size_t(std::lround(rate * seconds)));
    const double a = std::pow(10, dbfs / 20);
    for (size_t i = 0; i < x.size(); ++i) x[i] = float(a * std::sin(2 * M_PI * freq * double(i) / rate));
    return x;
}

// Feeds a stereo pair in blocks of `block` samples.
void feed2(loud_meter* m, const std::vector<float>& l, const std::vector<float>* r, int block = 480) {
    for (size_t pos = 0; pos < l.size(); pos += size_t(block)) {
        const int n = int(std::min<size_t>(size_t(block), l.size() - pos));
        ASSERT_EQ(loud_process_stereo(m, l.data() + pos, r ? r->data() + pos : nullptr, n), CORE_OK);
    }
}

TEST(Loudness, DefaultsAndEmptyReadingAfterCreate) {
    loud_config c;
    EXPECT_EQ(loud_config_default(&c), &c);
    EXPECT_EQ(c.sample_rate, 48000.0);
    EXPECT_EQ(c.subblocks, 10);
    EXPECT_EQ(c.max_subblocks, 10);
    EXPECT_EQ(c.dual_mono, 0);
    EXPECT_TRUE(c.true_peak);
    EXPECT_EQ(c.integrated_capacity, 144000);
    MeterPtr m(loud_create(&c, nullptr));  // the status pointer is optional
    ASSERT_TRUE(m);
    loud_peaks p{1, 1};
    const loud_snapshot r = read(m.get(), &p);
    EXPECT_EQ(r.momentary, -kInf);
    EXPECT_EQ(r.short_term, -kInf);
    EXPECT_EQ(r.integrated, -kInf);
    EXPECT_EQ(r.lra, 0.0);
    EXPECT_EQ(r.tp_max, -kInf);
    EXPECT_EQ(r.target, -23.0);
    EXPECT_EQ(r.duration_s, 0.0);
    EXPECT_EQ(r.max_momentary, -kInf);
    EXPECT_EQ(p.tp_lfe, -kInf);
    EXPECT_EQ(p.tp_max_no_lfe, -kInf);
    loud_config got{};
    EXPECT_EQ(loud_get_config(m.get(), &got), CORE_OK);
    EXPECT_EQ(got.integrated_capacity, 144000);
    EXPECT_EQ(got.sample_rate, 48000.0);
}

// The K-weighting stages at 48 kHz against the coefficients BS.1770 lists.
TEST(Loudness, KWeightingCoefficientsAt48k) {
    auto m = make(config(48000));
    EXPECT_NEAR(m->shelf.b0, 1.53512485958697, 1e-14);
    EXPECT_NEAR(m->shelf.b1, -2.69169618940638, 1e-14);
    EXPECT_NEAR(m->shelf.b2, 1.19839281085285, 1e-14);
    EXPECT_NEAR(m->shelf.a1, -1.69065929318241, 1e-14);
    EXPECT_NEAR(m->shelf.a2, 0.73248077421585, 1e-14);
    EXPECT_EQ(m->highpass.b0, 1.0);
    EXPECT_EQ(m->highpass.b1, -2.0);
    EXPECT_EQ(m->highpass.b2, 1.0);
    EXPECT_NEAR(m->highpass.a1, -1.99004745483398, 1e-14);
    EXPECT_NEAR(m->highpass.a2, 0.99007225036621, 1e-14);
}

// Validation order: null, rate (not a number, outside 8..768 kHz), the other
// fields, then the divisibility of the 100 ms block by the sub-block counts.
TEST(Loudness, ConfigurationValidation) {
    struct Case {
        double rate;
        int sub, max_sub, dual, cap;
        core_status want;
    };
    const Case cases[] = {
        {48000, 10, 10, 0, 144000, CORE_OK},     {8000, 10, 10, 0, 1, CORE_OK},
        {768000, 10, 10, 1, 100000000, CORE_OK}, {7999.9, 10, 10, 0, 144000, CORE_ERR_RATE},
        {768000.5, 1, 1, 0, 144000, CORE_ERR_RATE}, {kNaN, 10, 10, 0, 144000, CORE_ERR_RATE},
        {kInf, 10, 10, 0, 144000, CORE_ERR_RATE}, {-kInf, 10, 10, 0, 144000, CORE_ERR_RATE},
        {48000, 10, 10, 2, 144000, CORE_ERR_ARG}, {48000, 10, 10, -1, 144000, CORE_ERR_ARG},
        {48000, 10, 10, 0, 0, CORE_ERR_ARG},      {48000, 10, 10, 0, 100000001, CORE_ERR_ARG},
        {48000, 0, 10, 0, 144000, CORE_ERR_ARG},  {48000, 11, 10, 0, 144000, CORE_ERR_ARG},
        {48000, 10, 0, 0, 144000, CORE_ERR_ARG},  {48000, 10, 11, 0, 144000, CORE_ERR_ARG},
        {22050, 10, 10, 0, 144000, CORE_ERR_RATE}, {22050, 1, 1, 0, 144000, CORE_OK},
        {22050, 1, 10, 0, 144000, CORE_ERR_RATE}, {44100, 10, 10, 0, 144000, CORE_OK},
        {48000, 7, 10, 0, 144000, CORE_ERR_RATE}, {48000, 10, 7, 0, 144000, CORE_ERR_RATE},
        {48000, 3, 6, 0, 144000, CORE_OK},
        {kNaN, 0, 0, 5, 0, CORE_ERR_RATE},  // the rate is tested first
        {4.0e4, 0, 0, 5, 0, CORE_ERR_ARG},  // then the fields, before divisibility
    };
    for (const auto& c : cases) {
        loud_config cfg = config(c.rate);
        cfg.subblocks = c.sub;
        cfg.max_subblocks = c.max_sub;
        cfg.dual_mono = c.dual;
        cfg.integrated_capacity = c.cap;
        EXPECT_EQ(loud_config_check(&cfg), c.want) << c.rate << " " << c.sub << " " << c.max_sub;
        if (c.cap <= 1000000) {
            core_status s = -99;
            MeterPtr m(loud_create(&cfg, &s));
            EXPECT_EQ(s, c.want);
            EXPECT_EQ(m != nullptr, c.want == CORE_OK);
        }
    }
    EXPECT_EQ(loud_config_check(nullptr), CORE_ERR_ARG);
    core_status s = -99;
    EXPECT_EQ(loud_create(nullptr, &s), nullptr);
    EXPECT_EQ(s, CORE_ERR_ARG);
}

// Every common rate from 8 to 768 kHz: those whose 100 ms block divides into
// ten sub-blocks are accepted as they are, the others (11.025 and 22.05 kHz)
// only with one sub-block. At each rate a 997 Hz sine at -20 dBFS in both
// channels reads -20 LUFS within the 0.1 LU of Tech 3341 (the K-weighting's
// gain at 997 Hz moves a little with the rate), and within 0.005 LU of
// libebur128's momentary loudness of the same signal.
TEST(Loudness, RatesAndReferenceSine) {
    const double rates[] = {8000,  11025, 16000,  22050,  24000,  32000,  44100,  48000,
                            64000, 88200, 96000, 176400, 192000, 352800, 384000, 705600, 768000};
    for (double rate : rates) {
        const bool tenths = long(rate / 10) % 10 == 0;
        loud_config c10 = config(rate, 10);
        EXPECT_EQ(loud_config_check(&c10), tenths ? CORE_OK : CORE_ERR_RATE) << rate;
        const loud_config c = config(rate, tenths ? 10 : 1);
        auto m = make(c);
        ASSERT_TRUE(m) << rate;
        EXPECT_EQ(m->block_len, long(rate / 10));
        const auto x = sine(rate, 997, -20, 3.2);
        feed2(m.get(), x, &x, 4096);
        const loud_snapshot r = read(m.get());
        EXPECT_NEAR(r.momentary, -20.0, 0.1) << rate;
        EXPECT_NEAR(r.short_term, -20.0, 0.1) << rate;

        ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(rate), EBUR128_MODE_M);
        std::vector<float> inter(2 * x.size());
        for (size_t i = 0; i < x.size(); ++i) inter[2 * i] = inter[2 * i + 1] = x[i];
        ebur128_add_frames_float(st, inter.data(), x.size());
        double ref = 0;
        ebur128_loudness_momentary(st, &ref);
        ebur128_destroy(&st);
        EXPECT_NEAR(r.momentary, ref, 0.005) << rate;
    }
}

TEST(Loudness, ReferenceSineAt48kReadsMinus20Exactly) {
    auto m = make(config(48000));
    const auto x = sine(48000, 997, -20, 4);
    feed2(m.get(), x, &x);
    const loud_snapshot r = read(m.get());
    EXPECT_NEAR(r.momentary, -20.0, 0.005);
    EXPECT_NEAR(r.short_term, -20.0, 0.005);
}

// Momentary needs 400 ms (4 x subblocks sub-blocks), short-term 3 s.
TEST(Loudness, WindowsFillBeforeAValue) {
    for (int sub : {10, 1}) {
        auto m = make(config(48000, sub));
        const auto x = sine(48000, 997, -20, 3.0);
        const int sublen = 4800 / sub;
        long fed = 0;
        for (size_t pos = 0; pos < x.size(); pos += size_t(sublen)) {
            loud_process_stereo(m.get(), x.data() + pos, x.data() + pos, sublen);
            fed += sublen;
            const loud_snapshot r = read(m.get());
            EXPECT_EQ(std::isfinite(r.momentary), fed >= 19200) << sub << " " << fed;
            EXPECT_EQ(std::isfinite(r.short_term), fed >= 144000) << sub << " " << fed;
        }
    }
}

// At 22.05 kHz with one sub-block the momentary value moves once per 100 ms
// block (2205 samples) and not in between.
TEST(Loudness, OneSubblockUpdatesPerBlock) {
    auto m = make(config(22050, 1));
    const auto x = sine(22050, 997, -20, 0.5);
    loud_process_stereo(m.get(), x.data(), x.data(), 2205 * 4);
    const double first = read(m.get()).momentary;
    EXPECT_NEAR(first, -20, 0.05);
    const auto quiet = sine(22050, 997, -30, 0.2);
    loud_process_stereo(m.get(), quiet.data(), quiet.data(), 2204);
    EXPECT_EQ(read(m.get()).momentary, first);
    loud_process_stereo(m.get(), quiet.data(), quiet.data(), 1);
    EXPECT_LT(read(m.get()).momentary, first - 0.5);
}

// A mono input reads 3.01 dB louder counted in both channels; missing or
// extra channels follow the channel mode.
TEST(Loudness, DualMonoAndChannelModes) {
    const auto x = sine(48000, 997, -20, 1.0);
    double single = 0, dual = 0;
    for (int d : {0, 1}) {
        loud_config c = config(48000);
        c.dual_mono = d;
        auto m = make(c);
        feed2(m.get(), x, nullptr);
        (d ? dual : single) = read(m.get()).momentary;
    }
    EXPECT_NEAR(single, -23.0103, 0.01);
    EXPECT_NEAR(dual - single, 10 * std::log10(2.0), 1e-6);

    // Multi-channel entry: mode 0 follows the dual-mono rule, mode 1 does not.
    struct Case {
        int dual, mode, count;
        bool first_null;
        double expect;
    };
    const Case cases[] = {
        {1, 0, 1, false, -20.0}, {0, 0, 1, false, -23.0103}, {1, 1, 1, false, -23.0103},
        {0, 1, 2, false, -20.0}, {1, 0, 1, true, -kInf},      {0, 1, 5, false, -20.0},
    };
    for (const auto& c : cases) {
        loud_config cfg = config(48000);
        cfg.dual_mono = c.dual;
        auto m = make(cfg);
        ASSERT_EQ(loud_set_channel_mode(m.get(), c.mode), CORE_OK);
        const float* p[5] = {c.first_null ? nullptr : x.data(), x.data(), nullptr, nullptr, nullptr};
        for (size_t pos = 0; pos < x.size(); pos += 480) {
            const float* q[5];
            for (int k = 0; k < 5; ++k) q[k] = p[k] ? p[k] + pos : nullptr;
            ASSERT_EQ(loud_process_multi(m.get(), q, c.count, 480), CORE_OK);
        }
        const double got = read(m.get()).momentary;
        if (std::isinf(c.expect))
            EXPECT_EQ(got, c.expect);
        else
            EXPECT_NEAR(got, c.expect, 0.01) << c.dual << " " << c.mode << " " << c.count;
    }
}

// Six channels: the surrounds weigh 1.41, LFE adds no loudness but shows its
// true peak; channels beyond the given count are silence.
TEST(Loudness, SixChannels) {
    const auto x = sine(48000, 997, -20, 1.0);
    const std::vector<float> z(x.size(), 0.f);
    struct Case {
        int present;  // bit per channel L R C LFE Ls Rs
        double expect;
    };
    const double w = 10 * std::log10(1.41);
    const Case cases[] = {
        {0b000011, -20.0},                                     // L R
        {0b000100, -23.0103},                                  // C alone
        {0b010000, -23.0103 + w},                              // Ls alone, weighted 1.41
        {0b110111, -20.0 + 10 * std::log10(1.5 + 1.41)},       // all but LFE
        {0b001000, -kInf},                                     // LFE alone
    };
    for (const auto& c : cases) {
        auto m = make(config(48000));
        loud_set_channel_mode(m.get(), 2);
        const float* p[6];
        for (int k = 0; k < 6; ++k) p[k] = (c.present >> k) & 1 ? x.data() : z.data();
        for (size_t pos = 0; pos < x.size(); pos += 480) {
            const float* q[6];
            for (int k = 0; k < 6; ++k) q[k] = p[k] + pos;
            ASSERT_EQ(loud_process_multi(m.get(), q, 6, 480), CORE_OK);
        }
        loud_peaks pk{};
        const loud_snapshot r = read(m.get(), &pk);
        if (std::isinf(c.expect))
            EXPECT_EQ(r.momentary, c.expect);
        else
            EXPECT_NEAR(r.momentary, c.expect, 0.01) << c.present;
        // A 997 Hz sine's true peak is its amplitude, -20 dBFS, within the interpolator's ripple.
        EXPECT_NEAR(r.tp_max, -20.0, 0.05) << c.present;
        const bool lfe = c.present & 0b001000;
        EXPECT_EQ(std::isfinite(pk.tp_lfe), lfe);
        EXPECT_EQ(std::isfinite(pk.tp_max_no_lfe), !lfe || c.present != 0b001000);
    }
    // Only the first three channels given: C, LFE, Ls, Rs beyond the count are silence.
    auto m = make(config(48000));
    loud_set_channel_mode(m.get(), 2);
    for (size_t pos = 0; pos < x.size(); pos += 480) {
        const float* q[3] = {x.data() + pos, x.data() + pos, x.data() + pos};
        ASSERT_EQ(loud_process_multi(m.get(), q, 3, 480), CORE_OK);
    }
    EXPECT_NEAR(read(m.get()).momentary, -20.0 + 10 * std::log10(1.5), 0.01);
}

// A change of channel mode restarts the channels outside L and R.
TEST(Loudness, ChannelModeChangeClearsSurroundState) {
    auto m = make(config(48000));
    const auto x = sine(48000, 997, -10, 0.5);
    loud_set_channel_mode(m.get(), 2);
    const float* p[6] = {x.data(), x.data(), x.data(), x.data(), x.data(), x.data()};
    loud_process_multi(m.get(), p, 6, 1000);
    EXPECT_NE(m->filter_state[2][0], 0.0);
    EXPECT_NE(m->tp_history[3][0], 0.0);
    ASSERT_EQ(loud_set_channel_mode(m.get(), 1), CORE_OK);
    EXPECT_EQ(m->latched_mode, 2);  // taken by the next process call
    loud_process_multi(m.get(), p, 6, 0);
    EXPECT_EQ(m->latched_mode, 1);
    for (int c : {2, 3, 4})
        for (double s : m->filter_state[c]) EXPECT_EQ(s, 0.0);
    for (int c : {2, 3, 4, 5})
        for (double h : m->tp_history[c]) EXPECT_EQ(h, 0.0);
    EXPECT_EQ(m->block_s, 0.0);
    EXPECT_NE(m->filter_state[0][0], 0.0);
    // The stereo entry never consults the mode.
    loud_set_channel_mode(m.get(), 0);
    loud_process_stereo(m.get(), x.data(), x.data(), 100);
    EXPECT_EQ(m->latched_mode, 1);
}

// Non-finite input samples count as silence in the loudness and true-peak
// paths: integration goes on, and the readings equal those of the same
// signal with zeros in their place.
TEST(Loudness, NonFiniteSamplesAreSilence) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto x = sine(48000, 997, -20, 6.0);
    auto clean = x;
    for (size_t k : {1000u, 48000u, 48001u, 100000u, 200000u}) {
        x[k] = (k % 2) ? nan : (k % 3 ? inf : -inf);
        clean[k] = 0.f;
    }
    auto a = make(config(48000)), b = make(config(48000));
    loud_start(a.get());
    loud_start(b.get());
    feed2(a.get(), x, &x, 512);
    feed2(b.get(), clean, &clean, 512);
    loud_stop(a.get());
    loud_stop(b.get());
    const loud_snapshot ra = read(a.get()), rb = read(b.get());
    EXPECT_NEAR(ra.momentary, -20.0, 0.01);
    EXPECT_NEAR(ra.integrated, -20.0, 0.01);
    // A sample zeroed in a sine is a small impulse: the true peak shows it.
    EXPECT_LT(ra.tp_max, -18.0);
    EXPECT_EQ(ra.momentary, rb.momentary);
    EXPECT_EQ(ra.short_term, rb.short_term);
    EXPECT_EQ(ra.integrated, rb.integrated);
    EXPECT_EQ(ra.tp_max, rb.tp_max);
    EXPECT_EQ(ra.max_momentary, rb.max_momentary);
    // In six-channel mode too.
    auto c = make(config(48000));
    loud_set_channel_mode(c.get(), 2);
    const float* p[6] = {x.data(), x.data(), x.data(), x.data(), x.data(), x.data()};
    loud_process_multi(c.get(), p, 6, 48000);
    loud_process_multi(c.get(), p, 6, 48000);
    EXPECT_TRUE(std::isfinite(read(c.get()).momentary));
    EXPECT_TRUE(std::isfinite(read(c.get()).tp_max));
}

TEST(Loudness, ArgumentsAndSetters) {
    auto m = make(config(48000));
    loud_config c = config(48000);
    loud_snapshot r;
    const float x[4] = {0, 0, 0, 0};
    const float* p[1] = {x};
    EXPECT_EQ(loud_configure(nullptr, &c), CORE_ERR_ARG);
    EXPECT_EQ(loud_configure(m.get(), nullptr), CORE_ERR_ARG);
    EXPECT_EQ(loud_get_config(nullptr, &c), CORE_ERR_ARG);
    EXPECT_EQ(loud_get_config(m.get(), nullptr), CORE_ERR_ARG);
    EXPECT_EQ(loud_process_stereo(nullptr, x, x, 4), CORE_ERR_ARG);
    EXPECT_EQ(loud_process_stereo(m.get(), x, x, -1), CORE_ERR_ARG);
    EXPECT_EQ(loud_process_stereo(m.get(), nullptr, x, 4), CORE_ERR_ARG);
    EXPECT_EQ(loud_process_stereo(m.get(), nullptr, nullptr, 0), CORE_OK);
    EXPECT_EQ(loud_process_multi(nullptr, p, 1, 4), CORE_ERR_ARG);
    EXPECT_EQ(loud_process_multi(m.get(), p, -1, 4), CORE_ERR_ARG);
    EXPECT_EQ(loud_process_multi(m.get(), p, 1, -1), CORE_ERR_ARG);
    EXPECT_EQ(loud_process_multi(m.get(), nullptr, 1, 0), CORE_ERR_ARG);
    EXPECT_EQ(loud_process_multi(m.get(), nullptr, 0, 4), CORE_OK);
    EXPECT_EQ(loud_set_channel_mode(nullptr, 1), CORE_ERR_ARG);
    EXPECT_EQ(loud_set_channel_mode(m.get(), -1), CORE_ERR_ARG);
    EXPECT_EQ(loud_set_channel_mode(m.get(), 3), CORE_ERR_ARG);
    EXPECT_EQ(loud_set_target(nullptr, 0, 0), CORE_ERR_ARG);
    EXPECT_EQ(loud_set_target(m.get(), 4, 0), CORE_ERR_ARG);
    EXPECT_EQ(loud_set_target(m.get(), -1, 0), CORE_ERR_ARG);
    EXPECT_EQ(loud_start(nullptr), CORE_ERR_ARG);
    EXPECT_EQ(loud_stop(nullptr), CORE_ERR_ARG);
    EXPECT_EQ(loud_request_full_reset(nullptr), CORE_ERR_ARG);
    EXPECT_EQ(loud_request_programme_reset(nullptr), CORE_ERR_ARG);
    EXPECT_EQ(loud_read(nullptr, &r), CORE_ERR_ARG);
    EXPECT_EQ(loud_read(m.get(), nullptr), CORE_ERR_ARG);
    EXPECT_EQ(loud_read_ex(m.get(), nullptr, nullptr), CORE_ERR_ARG);
    loud_destroy(nullptr);

    const struct { int kind; double value, target; } targets[] = {
        {0, 5, -23}, {1, 5, -24}, {2, 5, -16}, {3, -18.5, -18.5}};
    for (const auto& t : targets) {
        ASSERT_EQ(loud_set_target(m.get(), t.kind, t.value), CORE_OK);
        EXPECT_EQ(read(m.get()).target, t.target);
    }
}

// A refused configuration changes nothing; an accepted one ends in a full
// reset with integration stopped, keeping target and channel mode.
TEST(Loudness, ConfigureKeepsOrResets) {
    auto m = make(config(48000, 10, 1000));
    loud_set_target(m.get(), 3, -20);
    loud_set_channel_mode(m.get(), 0);
    loud_start(m.get());
    const auto x = sine(48000, 997, -20, 2.0);
    feed2(m.get(), x, &x);
    const loud_snapshot before = read(m.get());
    loud_config bad = config(48000, 10, 1000);
    bad.subblocks = 7;
    EXPECT_EQ(loud_configure(m.get(), &bad), CORE_ERR_RATE);
    bad = config(kNaN);
    EXPECT_EQ(loud_configure(m.get(), &bad), CORE_ERR_RATE);
    const loud_snapshot same = read(m.get());
    EXPECT_EQ(same.momentary, before.momentary);
    EXPECT_EQ(same.duration_s, before.duration_s);
    EXPECT_EQ(m->config.integrated_capacity, 1000);
    EXPECT_TRUE(m->integrating.load());

    loud_config good = config(96000, 10, 2000);
    good.true_peak = false;
    ASSERT_EQ(loud_configure(m.get(), &good), CORE_OK);
    const loud_snapshot after = read(m.get());
    EXPECT_EQ(after.momentary, -kInf);
    EXPECT_EQ(after.duration_s, 0.0);
    EXPECT_EQ(after.target, -20.0);
    EXPECT_EQ(m->channel_mode.load(), 0);
    EXPECT_FALSE(m->integrating.load());
    EXPECT_FALSE(m->tp_enabled.load());
    EXPECT_EQ(m->block_len, 9600);
    EXPECT_EQ(m->config.integrated_capacity, 2000);
    // True peak off: every true-peak field reads minus infinity.
    const auto y = sine(96000, 997, -6, 0.5);
    feed2(m.get(), y, &y);
    loud_peaks pk{};
    const loud_snapshot off = read(m.get(), &pk);
    EXPECT_TRUE(std::isfinite(off.momentary));
    EXPECT_EQ(off.tp_max, -kInf);
    EXPECT_EQ(pk.tp_lfe, -kInf);
    EXPECT_EQ(pk.tp_max_no_lfe, -kInf);
}

// Requests: a programme reset restarts the maximum, the duration and the
// true peaks while momentary keeps running; several requests before a feed
// call collapse into one clear; a read before that call already shows it.
TEST(Loudness, ProgrammeAndFullResetRequests) {
    auto m = make(config(48000));
    loud_start(m.get());
    const auto loud = sine(48000, 997, -10, 3.0);
    const auto soft = sine(48000, 997, -20, 1.0);
    feed2(m.get(), loud, &loud);
    feed2(m.get(), soft, &soft);
    loud_snapshot r = read(m.get());
    EXPECT_NEAR(r.max_momentary, -10, 0.01);
    EXPECT_NEAR(r.duration_s, 4.0, 1e-9);
    const double momentary = r.momentary;
    const std::int32_t generation = m->programme_generation.load();

    loud_request_programme_reset(m.get());
    loud_request_programme_reset(m.get());
    r = read(m.get());  // before the next feed call
    EXPECT_EQ(r.momentary, momentary);
    EXPECT_EQ(r.integrated, -kInf);
    EXPECT_EQ(r.lra, 0.0);
    EXPECT_EQ(r.duration_s, 0.0);
    EXPECT_EQ(r.max_momentary, -kInf);
    EXPECT_EQ(r.tp_max, -kInf);
    EXPECT_FALSE(m->integrating.load());

    loud_process_stereo(m.get(), soft.data(), soft.data(), 0);
    EXPECT_EQ(m->programme_generation.load(), generation + 1);  // one clear for two requests
    EXPECT_EQ(m->honoured_programme, 2);
    loud_start(m.get());
    feed2(m.get(), soft, &soft);
    r = read(m.get());
    EXPECT_NEAR(r.momentary, -20, 0.01);
    EXPECT_NEAR(r.max_momentary, -20, 0.01);  // the earlier -10 is gone
    EXPECT_NEAR(r.duration_s, 1.0, 1e-9);
    EXPECT_NEAR(r.tp_max, -20, 0.05);

    loud_request_full_reset(m.get());
    r = read(m.get());
    EXPECT_EQ(r.momentary, -kInf);
    EXPECT_EQ(r.short_term, -kInf);
    EXPECT_EQ(r.duration_s, 0.0);
    loud_process_stereo(m.get(), soft.data(), soft.data(), 480);
    r = read(m.get());
    EXPECT_EQ(r.momentary, -kInf);  // the windows restart empty
    EXPECT_EQ(m->stream_a.fill, 1);
    EXPECT_EQ(r.duration_s, 0.0);  // integration stays stopped until started
}

// Resets may be requested on the feeding thread while the reader is in the
// middle of a recomputation: a result of the old programme that the reader
// stores just after the request must not outlive the reset.
TEST(Loudness, ResultStoredAfterAResetRequestIsRecomputed) {
    auto m = make(config(48000));
    loud_start(m.get());
    const auto loud = sine(48000, 997, -10, 2.0);
    feed2(m.get(), loud, &loud);
    loud_snapshot r = read(m.get());
    const double old = r.integrated;
    ASSERT_NEAR(old, -10, 0.05);

    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full reset" : "programme reset");
        full ? loud_request_full_reset(m.get()) : loud_request_programme_reset(m.get());
        m->integrated.store(old);  // the reader's late store
        m->lra.store(3.0);
        loud_start(m.get());
        loud_process_stereo(m.get(), loud.data(), loud.data(), 480);  // honours the request
        r = read(m.get());
        EXPECT_EQ(r.integrated, -kInf);
        EXPECT_EQ(r.lra, 0.0);
        EXPECT_NEAR(r.duration_s, 0.0, 1e-9);
    }
}

TEST(Loudness, BoundedReadGivesUp) {
    auto m = make(config(48000));
    loud_snapshot r{};
    r.momentary = 123;
    m->pub.generation.fetch_add(1);  // a writer that never finishes
    EXPECT_EQ(loud_read(m.get(), &r), CORE_NOTHING);
    EXPECT_EQ(r.momentary, 123);
    m->pub.generation.fetch_add(1);
    EXPECT_EQ(loud_read(m.get(), &r), CORE_OK);
    EXPECT_EQ(r.momentary, -kInf);
}

// A full integrated history keeps counting the duration; with a capacity
// that is a multiple of 10 a recomputation is due after every further block.
TEST(Loudness, FullHistory) {
    auto m = make(config(48000, 10, 20));
    loud_start(m.get());
    const auto x = sine(48000, 997, -20, 2.5);
    feed2(m.get(), x, &x, 4800);
    EXPECT_EQ(m->history_len, 20);
    EXPECT_NEAR(read(m.get()).duration_s, 2.5, 1e-9);
    EXPECT_NEAR(read(m.get()).integrated, -20, 0.01);
    for (int b = 0; b < 3; ++b) {
        EXPECT_FALSE(m->recompute_flag.load());
        loud_process_stereo(m.get(), x.data(), x.data(), 4800);
        EXPECT_TRUE(m->recompute_flag.load()) << b;
        read(m.get());
    }
}

// --- gating, on block values written straight into the history ---

double ms_of(double lufs) { return std::pow(10, (lufs + 0.691) / 10); }

loud_snapshot gate(const std::vector<double>& v) {
    auto m = make(config(48000, 10, int(std::max<size_t>(v.size(), 1))));
    for (size_t k = 0; k < v.size(); ++k) m->history[k].store(v[k]);
    m->published_history_len.store(std::int32_t(v.size()));
    m->recompute_flag.store(true);
    return read(m.get());
}

TEST(LoudnessGating, EdgeCases) {
    struct Case {
        const char* name;
        std::vector<double> v;
        double integrated, lra;
    };
    // 31 blocks make two 3 s windows: the first holds the -10 block, the
    // second the -40 block; with two kept values lo = 0 and hi = 1.
    std::vector<double> two(31, ms_of(-25));
    two[0] = ms_of(-10);
    two[30] = ms_of(-40);
    const double l0 = 10 * std::log10((two[0] + 29 * ms_of(-25)) / 30) - 0.691;
    const double l1 = 10 * std::log10((two[30] + 29 * ms_of(-25)) / 30) - 0.691;
    const Case cases[] = {
        {"3 blocks", std::vector<double>(3, ms_of(-20)), -kInf, 0},
        {"4 equal blocks", std::vector<double>(4, ms_of(-20)), -20, 0},
        {"silence at -75", std::vector<double>(50, ms_of(-75)), -kInf, 0},
        {"29 blocks", std::vector<double>(29, ms_of(-30)), -30, 0},
        {"30 blocks: one 3 s window", std::vector<double>(30, ms_of(-20)), -20, 0},
        {"31 constant blocks", std::vector<double>(31, ms_of(-20)), -20, 0},
        {"two kept windows", two, kNaN, l0 - l1},
    };
    for (const auto& c : cases) {
        const loud_snapshot r = gate(c.v);
        if (std::isinf(c.integrated))
            EXPECT_EQ(r.integrated, c.integrated) << c.name;
        else if (!std::isnan(c.integrated))
            EXPECT_NEAR(r.integrated, c.integrated, 1e-9) << c.name;
        EXPECT_NEAR(r.lra, c.lra, 1e-9) << c.name;
    }
}

// A window exactly at the absolute gate counts for the range (at or above)
// but not for integrated loudness (strictly above).
TEST(LoudnessGating, AbsoluteGateIsStrictOnlyForIntegrated) {
    const double ga = std::pow(10, -6.9309);
    // Four blocks at the gate: their one 400 ms window equals the gate.
    ASSERT_EQ((ga + ga + ga + ga) * 0.25, ga);
    EXPECT_EQ(gate(std::vector<double>(4, ga)).integrated, -kInf);
    EXPECT_GT(gate(std::vector<double>(4, std::nextafter(ga, 1.0))).integrated, -70.001);

    // 31 blocks: x, 29 silent blocks, y. The first 3 s window is x / 30,
    // exactly the gate; the second y / 30, at -60 LUFS. Both are kept, so the
    // range is their difference (with a strict gate it would be 0).
    double x = 30 * ga;
    while (x / 30 > ga) x = std::nextafter(x, 0.0);
    while (x / 30 < ga) x = std::nextafter(x, 1.0);
    ASSERT_EQ(x / 30, ga);
    std::vector<double> v(31, 0.0);
    v[0] = x;
    v[30] = 30 * ms_of(-60);
    const loud_snapshot r = gate(v);
    EXPECT_NEAR(r.lra, (10 * std::log10(v[30] / 30) - 0.691) - (10 * std::log10(ga) - 0.691), 1e-9);
    EXPECT_NEAR(r.lra, 10.0, 1e-3);
}

// 100 blocks at -20 LUFS then 100 at -45: the -45 windows fall under the
// relative gate (-10 LU from the absolute-gated mean of about -23); the
// three straddling windows pass. For the range the soft windows fall under
// its -20 LU gate; of the 100 kept 3 s windows (71 loud, 29 straddling) the
// 10th percentile is the one holding 11 loud blocks, the 95th a loud one.
TEST(LoudnessGating, RelativeGatesAndPercentiles) {
    const double a = ms_of(-20), b = ms_of(-45);
    std::vector<double> v(200, a);
    for (int k = 100; k < 200; ++k) v[k] = b;
    const loud_snapshot r = gate(v);
    const double kept = 97 * a + (3 * a + b) / 4 + (2 * a + 2 * b) / 4 + (a + 3 * b) / 4;
    EXPECT_NEAR(r.integrated, 10 * std::log10(kept / 100) - 0.691, 1e-9);
    EXPECT_NEAR(r.lra, -20.0 - (10 * std::log10((11 * a + 19 * b) / 30) - 0.691), 1e-9);
}

}  // namespace
