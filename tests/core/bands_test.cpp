#include "bands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// IEC 61672-1 closed forms, normalised to 0 dB at 1 kHz, with the exact pole
// frequencies of the standard (not the rounded ones the meter uses).
double iec_a(double f) {
    const double f1 = 20.598997, f2 = 107.65265, f3 = 737.86223, f4 = 12194.217;
    auto r = [&](double x) {
        const double x2 = x * x;
        return f4 * f4 * x2 * x2 / ((x2 + f1 * f1) * std::sqrt((x2 + f2 * f2) * (x2 + f3 * f3)) * (x2 + f4 * f4));
    };
    return 20.0 * std::log10(r(f) / r(1000.0));
}

double iec_c(double f) {
    const double f1 = 20.598997, f4 = 12194.217;
    auto r = [&](double x) {
        const double x2 = x * x;
        return f4 * f4 * x2 / ((x2 + f1 * f1) * (x2 + f4 * f4));
    };
    return 20.0 * std::log10(r(f) / r(1000.0));
}

std::unique_ptr<band_table> table_for(int code) {
    auto t = std::make_unique<band_table>();
    bands_iso(t.get(), 16384, bands_per_octave(code));
    return t;
}

TEST(Bands, BandsPerOctaveAndCounts) {
    struct Case { int code, per_octave, count; } cases[] = {
        {2, 1, 10}, {3, 3, 31}, {4, 6, 61}, {5, 12, 121}, {6, 24, 240}, {7, 48, 479},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bands_per_octave(c.code), c.per_octave) << c.code;
        auto t = std::make_unique<band_table>();
        EXPECT_EQ(bands_iso(t.get(), 16384, c.per_octave), c.count) << c.code;
        EXPECT_EQ(t->count, c.count);
        EXPECT_EQ(t->sample_rate, 48000);
        EXPECT_EQ(t->fft_size, 16384);
        EXPECT_EQ(t->bands_per_octave, c.per_octave);
        // Contiguous, ascending, each centre the geometric mean of its edges,
        // the first and last centres within half a band of 20 Hz and 20 kHz.
        const double half_band = std::pow(2.0, 1.0 / (2.0 * c.per_octave));
        for (int i = 0; i < t->count; ++i) {
            EXPECT_LT(t->lower[i], t->centre[i]);
            EXPECT_LT(t->centre[i], t->upper[i]);
            EXPECT_NEAR(std::sqrt(double(t->lower[i]) * t->upper[i]), t->centre[i], 1e-5 * t->centre[i]);
            EXPECT_NEAR(t->upper[i] / t->lower[i], half_band * half_band, 1e-5);
            if (i > 0) EXPECT_FLOAT_EQ(t->lower[i], t->upper[i - 1]);
        }
        EXPECT_GE(t->centre[0] * std::fmax(half_band, std::pow(2.0, 1.0 / 6)), 20.0 * (1 - 1e-6));
        EXPECT_LE(t->centre[t->count - 1] / std::fmax(half_band, std::pow(2.0, 1.0 / 6)), 20000.0 * (1 + 1e-6));
    }
    for (int code : {-1, 0, 1, 8, 100}) EXPECT_EQ(bands_per_octave(code), code <= 1 && code >= 0 ? 48 : 1);
}

TEST(Bands, OctaveAndThirdOctaveLabels) {
    auto oct = table_for(2);
    const float oct_labels[10] = {31.5f, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    ASSERT_EQ(oct->count, 10);
    for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(oct->nominal[i], oct_labels[i]) << i;
    EXPECT_FLOAT_EQ(oct->centre[0], 31.25f);
    EXPECT_NEAR(oct->lower[0], 22.097, 1e-3);
    EXPECT_NEAR(oct->upper[0], 44.194, 1e-3);
    EXPECT_FLOAT_EQ(oct->centre[9], 16000.0f);
    EXPECT_NEAR(oct->upper[9], 22627.4, 0.05);

    auto third = table_for(3);
    const float third_labels[31] = {20,   25,   31.5, 40,   50,   63,   80,   100,  125,   160,   200,
                                    250,  315,  400,  500,  630,  800,  1000, 1250, 1600,  2000,  2500,
                                    3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
    ASSERT_EQ(third->count, 31);
    for (int i = 0; i < 31; ++i) EXPECT_FLOAT_EQ(third->nominal[i], third_labels[i]) << i;
    // Whole-octave centres are exact powers of two times 1 kHz.
    EXPECT_FLOAT_EQ(third->centre[17], 1000.0f);
    EXPECT_FLOAT_EQ(third->centre[20], 2000.0f);
    EXPECT_FLOAT_EQ(third->centre[2], 31.25f);
}

TEST(Bands, FineBandLabels) {
    // Off the tenth-decade steps labels are the centre to three significant
    // digits; on them, the preferred number.
    struct Case { int code; double centre; float label; } cases[] = {
        {4, 1122.46, 1120}, {4, 1414.21, 1410}, {4, 1000, 1000}, {4, 1259.92, 1250}, {7, 19.9726, 20.0},
        {5, 22.097, 22.1},   {5, 27.841, 27.8}, {5, 1059.46, 1060}, {6, 20158.74, 20000},
        {6, 16000, 16000},   {7, 19869.72, 19900}, {5, 31.25, 31.5}, {6, 5039.68, 5000}, {6, 5187.36, 5190},
    };
    for (const auto& c : cases) {
        auto t = table_for(c.code);
        int found = -1;
        for (int i = 0; i < t->count; ++i)
            if (std::fabs(t->centre[i] - c.centre) < 0.01 * c.centre / 100) found = i;
        ASSERT_GE(found, 0) << "code " << c.code << " centre " << c.centre;
        EXPECT_FLOAT_EQ(t->nominal[found], c.label) << "code " << c.code << " centre " << c.centre;
    }
    auto t = table_for(4);
    int k = 0;
    while (t->centre[k] <= 1000.0f) ++k;
    EXPECT_NEAR(t->centre[k], 1122.46, 0.01);
    EXPECT_FLOAT_EQ(t->nominal[k], 1120.0f);
}

TEST(Bands, RefusedTables) {
    auto t = std::make_unique<band_table>();
    EXPECT_EQ(bands_iso(t.get(), 16384, 0), 0);
    EXPECT_EQ(bands_iso(t.get(), 0, 3), 0);
    EXPECT_EQ(bands_iso(nullptr, 16384, 3), 0);
    // 100 bands per octave would need about 1000 bands: within the limit.
    EXPECT_EQ(bands_iso(t.get(), 16384, 100), t->count);
    EXPECT_LE(t->count, BAND_MAX);
    // 200 per octave exceeds the table's capacity: not built.
    EXPECT_EQ(bands_iso(t.get(), 16384, 200), 0);
    EXPECT_EQ(t->count, 0);
}

TEST(Bands, TableCopy) {
    auto t = table_for(3);
    std::vector<float> lo(31), up(31), ce(31), no(31);
    EXPECT_FALSE(band_table_copy(t.get(), 30, lo.data(), up.data(), ce.data(), no.data()));
    EXPECT_FALSE(band_table_copy(nullptr, 31, lo.data(), nullptr, nullptr, nullptr));
    EXPECT_TRUE(band_table_copy(t.get(), 31, lo.data(), nullptr, ce.data(), nullptr));
    EXPECT_TRUE(band_table_copy(t.get(), 31, nullptr, up.data(), nullptr, no.data()));
    for (int i = 0; i < 31; ++i) {
        EXPECT_EQ(lo[size_t(i)], t->lower[i]);
        EXPECT_EQ(up[size_t(i)], t->upper[i]);
        EXPECT_EQ(ce[size_t(i)], t->centre[i]);
        EXPECT_EQ(no[size_t(i)], t->nominal[i]);
    }
}

TEST(Bands, Pow10i) {
    EXPECT_EQ(pow10i(-3), 1.0);
    EXPECT_EQ(pow10i(0), 1.0);
    EXPECT_EQ(pow10i(1), 10.0);
    EXPECT_EQ(pow10i(8), 1e8);
    EXPECT_EQ(pow10i(11), 1e11);
    EXPECT_EQ(pow10i(16), 1e16);
}

TEST(Weighting, MatchesIecClosedFormFrom20HzTo20kHz) {
    double worst_a = 0, worst_c = 0;
    for (int i = 0; i <= 3000; ++i) {
        const double f = 20.0 * std::pow(1000.0, i / 3000.0);
        worst_a = std::fmax(worst_a, std::fabs(weighting_db(WEIGHTING_A, f) - iec_a(f)));
        worst_c = std::fmax(worst_c, std::fabs(weighting_db(WEIGHTING_C, f) - iec_c(f)));
    }
    EXPECT_LT(worst_a, 0.01);
    EXPECT_LT(worst_c, 0.01);
    // Spot values of IEC 61672-1 table 3 (rounded to 0.1 dB there).
    struct Case { double f, a, c; } table[] = {
        {31.5, -39.4, -3.0}, {63, -26.2, -0.8}, {125, -16.1, -0.2}, {250, -8.6, 0.0},
        {1000, 0.0, 0.0},    {4000, 1.0, -0.8}, {8000, -1.1, -3.0}, {16000, -6.6, -8.5},
    };
    for (const auto& c : table) {
        EXPECT_NEAR(weighting_db(WEIGHTING_A, c.f), c.a, 0.15) << c.f;
        EXPECT_NEAR(weighting_db(WEIGHTING_C, c.f), c.c, 0.15) << c.f;
    }
}

TEST(Weighting, OutsideRangeAndOtherCodes) {
    EXPECT_NEAR(weighting_db(WEIGHTING_A, 1000), 0.0, 0.01);
    EXPECT_NEAR(weighting_db(WEIGHTING_C, 1000), 0.0, 0.01);
    EXPECT_EQ(weighting_db(WEIGHTING_A, 1.9), 0.0f);
    EXPECT_EQ(weighting_db(WEIGHTING_C, 22001), 0.0f);
    EXPECT_NE(weighting_db(WEIGHTING_A, 2.0), 0.0f);
    EXPECT_NE(weighting_db(WEIGHTING_C, 22000), 0.0f);
    EXPECT_EQ(weighting_db(WEIGHTING_Z, 100), 0.0f);
    EXPECT_EQ(weighting_db(3, 100), 0.0f);
    EXPECT_EQ(weighting_db(-1, 100), 0.0f);
    EXPECT_EQ(weighting_db(WEIGHTING_A, std::nan("")), 0.0f);
}

}  // namespace
