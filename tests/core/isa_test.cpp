// The processor level of the core's kernels, and each module's kernels of
// every level the processor supports against the baseline kernel on the same
// input. The process functions run the kernels of the one level in force, so
// CI runs the core tests once per level (VANALUME_CORE_ISA); these tests run
// every level in each of those runs.
#include "core/isa.h"
#include "core/loudness.h"
#include "core/ppm.h"
#include "core/resampler.h"
#include "core/true_peak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(CoreIsa, RequestedLevelOnlyWhenTheProcessorHasIt) {
    struct Case {
        const char* request;
        int best, expected;
    };
    const Case cases[] = {
        {nullptr, CORE_ISA_AVX512, CORE_ISA_AVX512},  {nullptr, CORE_ISA_BASELINE, CORE_ISA_BASELINE},
        {"baseline", CORE_ISA_AVX512, CORE_ISA_BASELINE}, {"avx2", CORE_ISA_AVX512, CORE_ISA_AVX2},
        {"avx512", CORE_ISA_AVX512, CORE_ISA_AVX512},   {"avx2", CORE_ISA_AVX2, CORE_ISA_AVX2},
        // A level the processor lacks: the best it has.
        {"avx512", CORE_ISA_AVX2, CORE_ISA_AVX2},       {"avx2", CORE_ISA_BASELINE, CORE_ISA_BASELINE},
        // Unknown values: ignored.
        {"", CORE_ISA_AVX2, CORE_ISA_AVX2},             {"AVX2", CORE_ISA_AVX512, CORE_ISA_AVX512},
        {"avx2 ", CORE_ISA_AVX512, CORE_ISA_AVX512},    {"sse2", CORE_ISA_AVX2, CORE_ISA_AVX2},
        {"avx", CORE_ISA_AVX512, CORE_ISA_AVX512},      {"1", CORE_ISA_AVX512, CORE_ISA_AVX512},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core_isa_choose(c.request, c.best), c.expected)
            << (c.request != nullptr ? c.request : "(unset)") << " on " << core_isa_name(c.best);
}

// Says which level this run tests, and checks that the environment's request
// took effect where the processor allows it.
TEST(CoreIsa, LevelInForce) {
    int best = CORE_ISA_BASELINE;
    while (core_isa_supported(best + 1)) ++best;
    EXPECT_FALSE(core_isa_supported(-1));
    EXPECT_FALSE(core_isa_supported(CORE_ISA_LEVELS));
    const char* request = std::getenv("VANALUME_CORE_ISA");
    std::printf("kernel level in force: %s (processor: up to %s; VANALUME_CORE_ISA %s)\n",
                core_isa_name(core_isa_level()), core_isa_name(best), request != nullptr ? request : "unset");
    EXPECT_EQ(core_isa_level(), core_isa_choose(request, best));
}

std::vector<int> supported_levels() {
    std::vector<int> levels;
    for (int level = 0; level < CORE_ISA_LEVELS; ++level)
        if (core_isa_supported(level)) levels.push_back(level);
    return levels;
}

// Block sizes that put every remainder of the 2-, 4- and 8-lane groups at
// the start and end of calls, and runs longer than the kernels' stack
// windows.
const int kBlocks[] = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64, 255, 256, 257, 511, 1000, 1023, 1025, 4099};

// Noise with loud stretches (overs up to +6 dBFS), near-silent stretches,
// and a few non-finite samples, which every path takes as silence.
std::vector<float> test_signal(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i) {
        const int part = (i / 4000) % 4;
        const float gain = part == 0 ? 0.5f : part == 1 ? 2.0f : part == 2 ? 1e-4f : 1.0f;
        x[i] = gain * u(rng);
    }
    for (int i = 777; i < n; i += 9001) x[i] = std::numeric_limits<float>::quiet_NaN();
    for (int i = 1234; i < n; i += 15013) x[i] = std::numeric_limits<float>::infinity();
    return x;
}

// |a - b| within tol times the larger magnitude, or than floor when both are
// smaller.
::testing::AssertionResult Close(double a, double b, double tol, double floor = 0.0) {
    const double scale = std::max({std::fabs(a), std::fabs(b), floor});
    if (a == b || std::fabs(a - b) <= tol * scale) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " vs " << b << " (relative difference "
                                         << std::fabs(a - b) / scale << ", allowed " << tol << ")";
}

// --- loudness: the two-channel feeding kernel ---

struct MeterDeleter {
    void operator()(loud_meter* m) const { loud_destroy(m); }
};
using MeterPtr = std::unique_ptr<loud_meter, MeterDeleter>;

enum RightInput { kRight, kRightNull, kCopyLeft };

struct LoudCase {
    double rate;
    bool true_peak;
    RightInput right;
};

// A meter integrating from the start, fed through the kernel in the blocks
// above; returns it after a final publication.
MeterPtr feed_loudness(const LoudCase& c, loud_feed_pairs_fn kernel, const std::vector<float>& l,
                       const std::vector<float>& r) {
    loud_config cfg;
    loud_config_default(&cfg);
    cfg.sample_rate = c.rate;
    cfg.true_peak = c.true_peak;
    cfg.subblocks = 5;  // two streams of sub-blocks
    MeterPtr m(loud_create(&cfg, nullptr));
    if (m == nullptr) return m;
    loud_start(m.get());
    loud_process_stereo(m.get(), nullptr, nullptr, 0);  // takes the start
    const int n = int(l.size());
    for (int done = 0, b = 0; done < n; ++b) {
        const int len = std::min(kBlocks[b % (sizeof(kBlocks) / sizeof(kBlocks[0]))], n - done);
        kernel(m.get(), l.data() + done, c.right == kRight ? r.data() + done : nullptr, c.right == kCopyLeft, len);
        done += len;
    }
    loud_process_stereo(m.get(), nullptr, nullptr, 0);
    return m;
}

// Every sum and filter state the kernel leaves, and the readings. The
// kernels of the vector levels let products and sums fuse into one rounding
// (and the true-peak sums run over wider vectors), so they differ from the
// baseline in the last bits. The K-weighting high-pass (its pole within
// 2 pi 38 Hz / rate of 1) carries such differences of a loud passage into
// the quiet one after it (the test signal drops by 80 dB), where they come
// to a relative 2e-9 of the mean squares: 1e-8 (4e-8 dB) is allowed.
// Counters and the true-peak history (copies of the input) agree exactly.
void expect_same_loudness(loud_meter& a, loud_meter& b) {
    const double tol = 1e-8;
    for (int ch = 0; ch < 2; ++ch) {
        // The states are about the size of the signal (up to 2).
        for (int k = 0; k < 4; ++k) EXPECT_TRUE(Close(a.filter_state[ch][k], b.filter_state[ch][k], tol, 1.0));
        EXPECT_TRUE(Close(a.tp_maximum[ch], b.tp_maximum[ch], tol));
        for (int k = 0; k < TRUE_PEAK_TAPS; ++k) EXPECT_EQ(a.tp_history[ch][k], b.tp_history[ch][k]);
        EXPECT_EQ(a.tp_index[ch], b.tp_index[ch]);
    }
    EXPECT_EQ(a.block_count, b.block_count);
    EXPECT_TRUE(Close(a.block_l, b.block_l, tol));
    EXPECT_TRUE(Close(a.block_r, b.block_r, tol));
    for (const loud_stream* s : {&a.stream_a, &a.stream_b}) {
        const loud_stream& t = s == &a.stream_a ? b.stream_a : b.stream_b;
        EXPECT_EQ(s->count, t.count);
        EXPECT_EQ(s->fill, t.fill);
        EXPECT_EQ(s->write, t.write);
        EXPECT_TRUE(Close(s->sum_l, t.sum_l, tol));
        EXPECT_TRUE(Close(s->sum_r, t.sum_r, tol));
        for (int i = 0; i < s->fill; ++i) EXPECT_TRUE(Close(s->ring[i], t.ring[i], tol)) << "ring " << i;
    }
    ASSERT_EQ(a.history_len, b.history_len);
    for (int i = 0; i < a.history_len; ++i) EXPECT_TRUE(Close(a.history[i], b.history[i], tol)) << "block " << i;

    loud_snapshot ra, rb;
    ASSERT_EQ(loud_read(&a, &ra), CORE_OK);
    ASSERT_EQ(loud_read(&b, &rb), CORE_OK);
    EXPECT_TRUE(Close(ra.momentary, rb.momentary, tol));
    EXPECT_TRUE(Close(ra.short_term, rb.short_term, tol));
    EXPECT_TRUE(Close(ra.max_momentary, rb.max_momentary, tol));
    EXPECT_TRUE(Close(ra.integrated, rb.integrated, tol));
    EXPECT_TRUE(Close(ra.lra, rb.lra, tol, 1.0));
    EXPECT_TRUE(Close(ra.tp_max, rb.tp_max, tol));
}

const LoudCase kLoudCases[] = {
    {48000.0, true, kRight},   {48000.0, false, kRight},    {44100.0, true, kRightNull},
    {8000.0, true, kCopyLeft}, {192000.0, true, kRight},    {768000.0, false, kCopyLeft},
};

// --- the test table: every level the processor has against the baseline ---

class KernelLevel : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (!core_isa_supported(GetParam()))
            GTEST_SKIP() << "the processor lacks " << core_isa_name(GetParam()) << ": its kernels are not run";
    }
};

std::string level_name(const ::testing::TestParamInfo<int>& info) { return core_isa_name(info.param); }

INSTANTIATE_TEST_SUITE_P(Levels, KernelLevel, ::testing::Values(CORE_ISA_AVX2, CORE_ISA_AVX512), level_name);

TEST_P(KernelLevel, LoudnessFeedPairsMatchesBaseline) {
    const std::vector<float> l = test_signal(96000, 1), r = test_signal(96000, 2);
    for (const LoudCase& c : kLoudCases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, true peak " << c.true_peak << ", right " << c.right);
        const loud_feed_pairs_fn base = loud_feed_pairs_kernel(CORE_ISA_BASELINE, c.true_peak);
        const loud_feed_pairs_fn level = loud_feed_pairs_kernel(GetParam(), c.true_peak);
        ASSERT_NE(base, nullptr);
        ASSERT_NE(level, nullptr);
        const MeterPtr a = feed_loudness(c, base, l, r), b = feed_loudness(c, level, l, r);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        expect_same_loudness(*a, *b);
    }
}

// The true-peak maximum over runs of every length from 0 to 40 and a long
// one, each from a few starting maxima (below, inside and above the run's
// own peak). The vector kernels fuse products and sums into one rounding:
// their phase sums differ from the baseline's by a few units in the last
// place of the terms (at most 12 terms, each at most 1.75 times the largest
// sample), so the maxima agree to 1e-14 of the run's largest sample.
TEST_P(KernelLevel, TruePeakRunMaxMatchesBaseline) {
    const true_peak_run_max_fn base = true_peak_run_max_kernel(CORE_ISA_BASELINE);
    const true_peak_run_max_fn level = true_peak_run_max_kernel(GetParam());
    ASSERT_NE(base, nullptr);
    ASSERT_NE(level, nullptr);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<int> lengths;
    for (int n = 0; n <= 40; ++n) lengths.push_back(n);
    lengths.push_back(256);
    for (int n : lengths)
        for (double scale : {1.0, 3.5, 1e-6}) {
            std::vector<double> buf(TRUE_PEAK_TAPS - 1 + n);
            double largest = 0.0;
            for (double& v : buf) {
                v = scale * u(rng);
                largest = std::max(largest, std::fabs(v));
            }
            const double own = base(buf.data(), n, 0.0);
            for (double start : {0.0, 0.5 * own, 2.0 * own + scale}) {
                SCOPED_TRACE(testing::Message() << "n " << n << ", scale " << scale << ", start " << start);
                const double a = base(buf.data(), n, start), b = level(buf.data(), n, start);
                EXPECT_GE(b, start);
                EXPECT_LE(std::fabs(a - b), 1e-14 * largest) << a << " vs " << b;
            }
        }
}

// The PPM's kernels do the same arithmetic in the same order at every level
// (no fused products): every channel's state agrees to the last bit.
struct PpmDeleter {
    void operator()(ppm_meter* m) const { std::free(m); }
};
using PpmPtr = std::unique_ptr<ppm_meter, PpmDeleter>;

TEST_P(KernelLevel, PpmProcessMatchesBaselineExactly) {
    struct Case {
        int preset;  // a ppm_preset, or -1 for sample peak
        int rate, channels;
        bool oversample, hold_forever;
    };
    // Every mode, with and without oversampling, in one-pair and three-pair
    // (six-channel) groups.
    const Case cases[] = {
        {PPM_PRESET_DIN, 48000, 2, true, false},  {PPM_PRESET_BBC, 44100, 1, false, false},
        {PPM_PRESET_EBU, 96000, 6, true, true},   {PPM_PRESET_NORDIC, 8000, 6, false, false},
        {-1, 48000, 2, false, false},             {-1, 22050, 6, false, true},
        {-1, 192000, 6, true, false},             {-1, 768000, 1, true, true},
    };
    std::vector<std::vector<float>> x;
    for (unsigned c = 0; c < PPM_MAX_CHANNELS; ++c) x.push_back(test_signal(60000, 10 + c));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "preset " << c.preset << ", " << c.rate << " Hz, " << c.channels
                                        << " channels, oversample " << c.oversample);
        ppm_config cfg;
        ppm_config_preset(&cfg, c.preset, c.rate);
        cfg.channels = c.channels;
        cfg.oversample = c.oversample;
        cfg.hold_s = 0.05;
        cfg.hold_forever = c.hold_forever;
        cfg.over_samples = 3;
        PpmPtr a(ppm_create(&cfg, nullptr)), b(ppm_create(&cfg, nullptr));
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        const ppm_process_fn base = ppm_process_kernel(a.get(), CORE_ISA_BASELINE);
        const ppm_process_fn level = ppm_process_kernel(b.get(), GetParam());
        ASSERT_NE(base, nullptr);
        ASSERT_NE(level, nullptr);
        const int n = int(x[0].size());
        for (int done = 0, k = 0; done < n; ++k) {
            const int len = std::min(kBlocks[k % (sizeof(kBlocks) / sizeof(kBlocks[0]))], n - done);
            // Channel 1 silent (null) in every fifth block.
            const float* src[PPM_MAX_CHANNELS];
            for (int ch = 0; ch < PPM_MAX_CHANNELS; ++ch)
                src[ch] = ch == 1 && k % 5 == 4 ? nullptr : x[ch].data() + done;
            base(a.get(), src, len);
            level(b.get(), src, len);
            done += len;
            for (int ch = 0; ch < c.channels; ++ch) {
                const ppm_channel &p = a->ch[ch], &q = b->ch[ch];
                EXPECT_EQ(p.level, q.level);
                EXPECT_EQ(p.hold, q.hold);
                EXPECT_EQ(p.hold_age, q.hold_age);
                EXPECT_EQ(p.state1, q.state1);
                EXPECT_EQ(p.state2, q.state2);
                EXPECT_EQ(p.block_peak, q.block_peak);
                EXPECT_EQ(p.over_run, q.over_run);
                EXPECT_EQ(p.over_events, q.over_events);
                EXPECT_EQ(p.index, q.index);
                for (int j = 0; j < TRUE_PEAK_TAPS; ++j) EXPECT_EQ(p.history[j], q.history[j]);
            }
            if (HasFailure()) return;  // one report, not one per block
        }
    }
}

// The resampler's kernels also do the same arithmetic at every level: the
// outputs and the state agree to the last bit at every converting rate.
TEST_P(KernelLevel, ResamplerProcessMatchesBaselineExactly) {
    const rs_process_fn base = rs_process_kernel(CORE_ISA_BASELINE);
    const rs_process_fn level = rs_process_kernel(GetParam());
    ASSERT_NE(base, nullptr);
    ASSERT_NE(level, nullptr);
    const std::vector<float> xf = test_signal(50000, 20);
    std::vector<double> x(xf.size());
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::isfinite(xf[i]) ? xf[i] : 0.0;
    for (int rate : {44100, 88200, 96000, 176400, 192000}) {
        SCOPED_TRACE(rate);
        struct Deleter {
            void operator()(rs_resampler* r) const { rs_destroy(r); }
        };
        std::unique_ptr<rs_resampler, Deleter> a(rs_create(rate, nullptr)), b(rs_create(rate, nullptr));
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        std::vector<double> ya(8192), yb(8192);
        const int n = int(x.size());
        for (int done = 0, k = 0; done < n; ++k) {
            const int len = std::min(kBlocks[k % (sizeof(kBlocks) / sizeof(kBlocks[0]))], n - done);
            const int na = base(a.get(), x.data() + done, len, ya.data());
            const int nb = level(b.get(), x.data() + done, len, yb.data());
            done += len;
            ASSERT_EQ(na, nb);
            for (int i = 0; i < na; ++i) ASSERT_EQ(ya[i], yb[i]) << "output " << i << " of block " << k;
            ASSERT_EQ(a->write_pos, b->write_pos);
            ASSERT_EQ(a->phase, b->phase);
            ASSERT_EQ(a->countdown, b->countdown);
            for (int i = 0; i < 2 * a->taps_per_phase; ++i) ASSERT_EQ(a->history[i], b->history[i]);
        }
    }
}

// The process functions run the kernels of the level in force. Loudness and
// true peak show it: their levels round differently, so a module that picked
// its kernel by itself would differ from the level's kernel in the last bits
// (the PPM's and the resampler's levels agree exactly, so cannot show it).
TEST(KernelDispatch, ProcessFunctionsRunTheLevelInForce) {
    std::printf("levels run: ");
    for (int level : supported_levels()) std::printf("%s ", core_isa_name(level));
    std::printf("(in force: %s)\n", core_isa_name(core_isa_level()));

    const std::vector<float> l = test_signal(20000, 30), r = test_signal(20000, 31);
    loud_config cfg;
    loud_config_default(&cfg);
    MeterPtr a(loud_create(&cfg, nullptr)), b(loud_create(&cfg, nullptr));
    const loud_feed_pairs_fn kernel = loud_feed_pairs_kernel(core_isa_level(), true);
    for (int done = 0; done < int(l.size()); done += 1000) {
        loud_process_stereo(a.get(), l.data() + done, r.data() + done, 1000);
        kernel(b.get(), l.data() + done, r.data() + done, false, 1000);
    }
    for (int ch = 0; ch < 2; ++ch) {
        for (int k = 0; k < 4; ++k) EXPECT_EQ(a->filter_state[ch][k], b->filter_state[ch][k]);
        EXPECT_EQ(a->tp_maximum[ch], b->tp_maximum[ch]);
    }

    // true_peak_run hands runs of up to 256 samples to the kernel, after the
    // 11 samples of history (silence here).
    std::vector<double> buf(TRUE_PEAK_TAPS - 1 + 256, 0.0);
    for (int i = 0; i < 256; ++i) buf[TRUE_PEAK_TAPS - 1 + i] = l[i];
    double history[TRUE_PEAK_TAPS] = {}, maximum = 0.0;
    std::int32_t index = 0;
    true_peak_run(true_peak_fir(1), buf.data() + TRUE_PEAK_TAPS - 1, 256, history, &index, &maximum);
    EXPECT_EQ(maximum, true_peak_run_max_kernel(core_isa_level())(buf.data(), 256, 0.0));
}

}  // namespace
