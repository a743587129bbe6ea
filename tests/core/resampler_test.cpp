#include "resampler.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

struct Rate {
    int rate, up, down;
    int half_width, taps, taps_per_phase;
    double cutoff_hz;
};

// The filter each accepted rate is designed with.
const Rate kRates[] = {
    {44100, 160, 147, 12348, 24697, 155, 21025},
    {48000, 1, 1, 0, 0, 0, 0},
    {88200, 80, 147, 6321, 12643, 159, 22000},
    {96000, 1, 2, 86, 173, 173, 22000},
    {176400, 40, 147, 6321, 12643, 317, 22000},
    {192000, 1, 4, 172, 345, 345, 22000},
};

struct Resampler {
    rs_resampler* rs;
    explicit Resampler(int rate) : rs(rs_create(rate, nullptr)) {}
    ~Resampler() { rs_destroy(rs); }
};

// Outputs from the reset state after n inputs: output k sits at k * M on the
// L * fs grid and is produced by input floor(k * M / L).
std::int64_t outputs_after(const Rate& r, std::int64_t n) {
    if (n <= 0) return 0;
    return (std::int64_t(r.up) * n - 1) / r.down + 1;
}

// Feeds x in blocks of varying size and returns every output.
std::vector<double> run(rs_resampler* rs, const std::vector<double>& x, std::mt19937& rng, int max_block) {
    std::vector<double> y;
    std::uniform_int_distribution<int> block(1, max_block);
    std::vector<double> out(size_t(rs_max_output(rs, max_block)));
    size_t pos = 0;
    while (pos < x.size()) {
        const int n = int(std::min<size_t>(size_t(block(rng)), x.size() - pos));
        const std::int64_t expect = rs_output_count(rs, n);
        const int got = rs_process(rs, x.data() + pos, n, out.data(), int(out.size()));
        EXPECT_EQ(got, expect);
        if (got < 0) break;
        y.insert(y.end(), out.begin(), out.begin() + got);
        pos += size_t(n);
    }
    return y;
}

TEST(Resampler, FilterDesignPerRate) {
    for (const auto& r : kRates) {
        core_status st = 99;
        rs_resampler* rs = rs_create(r.rate, &st);
        ASSERT_NE(rs, nullptr) << r.rate;
        EXPECT_EQ(st, CORE_OK);
        EXPECT_TRUE(rs_rate_supported(r.rate));
        EXPECT_EQ(rs->in_rate, r.rate);
        EXPECT_EQ(rs->up, r.up);
        EXPECT_EQ(rs->down, r.down);
        EXPECT_EQ(rs->countdown, 1);
        EXPECT_EQ(rs->phase, 0);
        EXPECT_EQ(rs->write_pos, 0);
        if (r.up != 1 || r.down != 1) {
            EXPECT_EQ(rs->half_width, r.half_width) << r.rate;
            EXPECT_EQ(rs->taps, r.taps) << r.rate;
            EXPECT_EQ(rs->taps_per_phase, r.taps_per_phase) << r.rate;
            EXPECT_DOUBLE_EQ((rs->transition_end_hz + 20000.0) / 2, r.cutoff_hz) << r.rate;
            EXPECT_DOUBLE_EQ(rs->beta, 11.16326);
            // The delay is a whole number of 48 kHz samples.
            EXPECT_EQ(rs->half_width % r.down, 0);
        } else {
            EXPECT_EQ(rs->coefs, nullptr);
        }
        rs_destroy(rs);
    }
}

TEST(Resampler, RefusedRates) {
    for (int rate : {32000, 8000, 22050, 44099, 48001, 352800, 384000, 768000, 0, -48000}) {
        EXPECT_FALSE(rs_rate_supported(rate)) << rate;
        core_status st = 99;
        EXPECT_EQ(rs_create(rate, &st), nullptr) << rate;
        EXPECT_EQ(st, CORE_ERR_RATE) << rate;
        EXPECT_EQ(rs_create(rate, nullptr), nullptr);
    }
}

// A sine at the input rate comes out as the same sine at 48 kHz, delayed by
// the filter's half width (half_width / down samples at 48 kHz).
TEST(Resampler, SinesMatchTheAnalyticSignal) {
    std::mt19937 rng(7);
    for (const auto& r : kRates) {
        for (double f : {1000.0, 15000.0}) {
            Resampler R(r.rate);
            ASSERT_NE(R.rs, nullptr);
            const double amp = 0.9, phase0 = 0.3;
            const int seconds_tenths = 2;  // 0.2 s of input
            std::vector<double> x(size_t(r.rate / 10 * seconds_tenths));
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = amp * std::sin(2 * kPi * f * double(i) / r.rate + phase0);
            const std::vector<double> y = run(R.rs, x, rng, 1500);
            ASSERT_EQ(std::int64_t(y.size()), outputs_after(r, std::int64_t(x.size())));

            const double delay = r.down > 0 && r.half_width > 0 ? double(r.half_width / r.down) : 0.0;
            // Skip the outputs whose filter window still reaches before the
            // first input sample.
            const size_t start = size_t(std::ceil(double(r.taps_per_phase) * r.up / r.down)) + 1;
            double worst = 0;
            for (size_t k = start; k < y.size(); ++k) {
                const double t = (double(k) - delay) / 48000.0;
                const double ref = amp * std::sin(2 * kPi * f * t + phase0);
                worst = std::fmax(worst, std::fabs(y[k] - ref));
            }
            EXPECT_LT(worst, 1e-4) << r.rate << " Hz input, " << f << " Hz sine";
        }
    }
}

// Every output is the polyphase sum of the processing steps (the newest P
// samples against the row of the current phase), whatever order the sum is
// taken in: within rounding of the plain sum, over random blocks.
TEST(Resampler, OutputsAreThePolyphaseSums) {
    std::mt19937 rng(19);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (const auto& r : kRates) {
        if (r.up == 1 && r.down == 1) continue;
        Resampler R(r.rate);
        const int P = R.rs->taps_per_phase;
        std::vector<double> x(size_t(4 * P + 3000));
        for (double& v : x) v = noise(rng);
        const std::vector<double> y = run(R.rs, x, rng, 900);

        std::vector<double> history(size_t(P), 0.0);  // newest last
        int phase = 0, countdown = 1;
        size_t k = 0;
        double worst = 0.0;
        for (double v : x) {
            history.erase(history.begin());
            history.push_back(v);
            for (--countdown; countdown == 0; ++k) {
                const double* row = R.rs->coefs + size_t(phase) * size_t(P);
                double sum = 0.0;
                for (int i = 0; i < P; ++i) sum += history[size_t(i)] * row[i];
                ASSERT_LT(k, y.size());
                worst = std::fmax(worst, std::fabs(y[k] - sum));
                countdown = (r.down + phase) / r.up;
                phase = (r.down + phase) % r.up;
            }
        }
        EXPECT_EQ(k, y.size()) << r.rate;
        EXPECT_LT(worst, 1e-13) << r.rate;
    }
}

// The outputs do not depend on how the input is split into blocks: sample
// by sample and in random blocks they agree to the bit.
TEST(Resampler, BlockSizesDoNotChangeTheOutputs) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (const auto& r : kRates) {
        Resampler a(r.rate), b(r.rate);
        std::vector<double> x(6000);
        for (double& v : x) v = noise(rng);
        const std::vector<double> ya = run(a.rs, x, rng, 1), yb = run(b.rs, x, rng, 3000);
        ASSERT_EQ(ya.size(), yb.size()) << r.rate;
        for (size_t k = 0; k < ya.size(); ++k) ASSERT_EQ(ya[k], yb[k]) << r.rate << " output " << k;
    }
}

TEST(Resampler, UnityGainAtDc) {
    std::mt19937 rng(3);
    for (const auto& r : kRates) {
        Resampler R(r.rate);
        std::vector<double> x(size_t(r.rate / 50), 1.0);
        const std::vector<double> y = run(R.rs, x, rng, 700);
        const size_t start = size_t(std::ceil(double(r.taps_per_phase) * r.up / r.down)) + 1;
        ASSERT_GT(y.size(), start + 100);
        for (size_t k = start; k < y.size(); ++k) ASSERT_NEAR(y[k], 1.0, 1e-12) << r.rate << " output " << k;
    }
}

TEST(Resampler, OutputCountsOverManyBlockSizes) {
    std::mt19937 rng(11);
    for (const auto& r : kRates) {
        Resampler R(r.rate);
        std::vector<double> in(5000, 0.25), out(size_t(rs_max_output(R.rs, 5000)));
        std::int64_t total_in = 0, total_out = 0;
        const int sizes[] = {1, 2, 3, 146, 147, 148, 160, 441, 512, 1000, 4096, 5000};
        for (int round = 0; round < 60; ++round) {
            const int n = round < 12 ? sizes[round] : std::uniform_int_distribution<int>(0, 5000)(rng);
            const std::int64_t count = rs_output_count(R.rs, n);
            EXPECT_LE(count, rs_max_output(R.rs, n));
            EXPECT_GE(count, std::int64_t(n) * r.up / r.down - 1);
            const int got = rs_process(R.rs, in.data(), n, out.data(), int(out.size()));
            ASSERT_EQ(got, count) << r.rate << " block " << n;
            total_in += n;
            total_out += got;
            ASSERT_EQ(total_out, outputs_after(r, total_in)) << r.rate << " after " << total_in;
        }
    }
}

TEST(Resampler, KnownCounts) {
    {
        Resampler R(44100);
        EXPECT_EQ(rs_output_count(R.rs, 147), 160);
        EXPECT_EQ(rs_output_count(R.rs, 441), 480);
        EXPECT_EQ(rs_max_output(R.rs, 147), 160);
        EXPECT_EQ(rs_max_output(R.rs, 1), 2);
        std::vector<double> in(147, 0.0), out(160);
        EXPECT_EQ(rs_process(R.rs, in.data(), 147, out.data(), 160), 160);
        // Back at the starting phase: the next 147 give 160 again.
        EXPECT_EQ(rs_output_count(R.rs, 147), 160);
    }
    {
        // 96 kHz: one output per two inputs, the first after input sample 1.
        Resampler R(96000);
        double in = 0.5, out[2];
        EXPECT_EQ(rs_process(R.rs, &in, 1, out, 2), 1);
        EXPECT_EQ(rs_process(R.rs, &in, 1, out, 2), 0);
        EXPECT_EQ(rs_process(R.rs, &in, 1, out, 2), 1);
        EXPECT_EQ(rs_output_count(R.rs, 1), 0);
        EXPECT_EQ(rs_output_count(R.rs, 2), 1);
        rs_reset(R.rs);
        EXPECT_EQ(rs_output_count(R.rs, 1), 1);
    }
    {
        // 48 kHz copies sample for sample.
        Resampler R(48000);
        std::vector<double> in(777), out(777);
        for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.37 * double(i)) * 1e3;
        EXPECT_EQ(rs_output_count(R.rs, 777), 777);
        EXPECT_EQ(rs_max_output(R.rs, 777), 777);
        EXPECT_EQ(rs_process(R.rs, in.data(), 777, out.data(), 777), 777);
        EXPECT_EQ(in, out);
    }
}

TEST(Resampler, ResetRestartsTheStream) {
    Resampler a(88200), b(88200);
    std::vector<double> x(3000);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.05 * double(i));
    std::vector<double> ya(4000), yb(4000);
    ASSERT_GT(rs_process(a.rs, x.data(), 1234, ya.data(), 4000), 0);
    rs_reset(a.rs);
    const int na = rs_process(a.rs, x.data(), 3000, ya.data(), 4000);
    const int nb = rs_process(b.rs, x.data(), 3000, yb.data(), 4000);
    ASSERT_EQ(na, nb);
    for (int i = 0; i < na; ++i) ASSERT_EQ(ya[size_t(i)], yb[size_t(i)]);
    rs_reset(nullptr);
    rs_destroy(nullptr);
}

TEST(Resampler, ArgumentErrors) {
    Resampler R(44100);
    double in[4] = {1, 2, 3, 4}, out[8];
    EXPECT_EQ(rs_process(nullptr, in, 4, out, 8), CORE_ERR_ARG);
    EXPECT_EQ(rs_process(R.rs, in, -1, out, 8), CORE_ERR_ARG);
    EXPECT_EQ(rs_process(R.rs, nullptr, 4, out, 8), CORE_ERR_ARG);
    EXPECT_EQ(rs_process(R.rs, nullptr, 0, out, 8), 0);
    EXPECT_EQ(rs_process(R.rs, in, 0, nullptr, 0), 0);
    EXPECT_EQ(rs_max_output(nullptr, 4), -1);
    EXPECT_EQ(rs_max_output(R.rs, -1), -1);
    EXPECT_EQ(rs_output_count(nullptr, 4), -1);
    EXPECT_EQ(rs_output_count(R.rs, -1), -1);
}

// A refused call changes nothing: the stream continues as if it never
// happened.
TEST(ResamplerFuzz, TooSmallOutputIsRefusedWithoutChange) {
    for (int rate : {44100, 48000, 96000, 176400}) {
        Resampler a(rate), b(rate);
        std::vector<double> x(2000);
        for (size_t i = 0; i < x.size(); ++i) x[i] = std::cos(0.01 * double(i));
        std::vector<double> ya(4000), yb(4000);
        ASSERT_GE(rs_process(a.rs, x.data(), 300, ya.data(), 4000), 0);
        ASSERT_GE(rs_process(b.rs, x.data(), 300, yb.data(), 4000), 0);
        const std::int64_t need = rs_output_count(a.rs, 700);
        ASSERT_GT(need, 0);
        EXPECT_EQ(rs_process(a.rs, x.data() + 300, 700, ya.data(), int(need - 1)), CORE_ERR_SPACE);
        EXPECT_EQ(rs_process(a.rs, x.data() + 300, 700, nullptr, 4000), CORE_ERR_SPACE);
        const int na = rs_process(a.rs, x.data() + 300, 1700, ya.data(), 4000);
        const int nb = rs_process(b.rs, x.data() + 300, 1700, yb.data(), 4000);
        ASSERT_EQ(na, nb);
        for (int i = 0; i < na; ++i) ASSERT_EQ(ya[size_t(i)], yb[size_t(i)]) << rate;
    }
}

// Counts for huge blocks are computed in 64 bits: a block whose output would
// exceed any int capacity is refused before a single input sample is read
// (the input here is far shorter than the count claims).
TEST(ResamplerFuzz, HugeBlocksNeverOverflowTheCapacityCheck) {
    for (const auto& r : kRates) {
        Resampler R(r.rate);
        double tiny[1] = {0.0}, out[1] = {0.0};
        const std::int64_t expect = (std::int64_t(r.up) * INT_MAX - 1) / r.down + 1;
        EXPECT_EQ(rs_output_count(R.rs, INT_MAX), r.up == r.down ? INT_MAX : expect) << r.rate;
        const std::int64_t max_expect = (std::int64_t(r.up) * INT_MAX + r.down - 1) / r.down;
        EXPECT_EQ(rs_max_output(R.rs, INT_MAX), max_expect >= (std::int64_t(1) << 31) ? -1 : max_expect);
        EXPECT_EQ(rs_process(R.rs, tiny, INT_MAX, out, 1), CORE_ERR_SPACE) << r.rate;
        if (r.up > r.down) {
            // More outputs than an int can count: no capacity is ever enough.
            EXPECT_GT(rs_output_count(R.rs, INT_MAX), std::int64_t(INT_MAX));
            EXPECT_EQ(rs_process(R.rs, tiny, INT_MAX, out, INT_MAX), CORE_ERR_SPACE) << r.rate;
            EXPECT_EQ(rs_process(R.rs, tiny, 2000000000, out, INT_MAX), CORE_ERR_SPACE) << r.rate;
        }
        EXPECT_EQ(rs_output_count(R.rs, 1), outputs_after(r, 1));  // untouched: still the reset state
    }
}

}  // namespace
