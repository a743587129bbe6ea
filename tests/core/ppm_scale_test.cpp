#include "core/ppm_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

struct Expected {
    double value;
    double dbfs;
    const char* label;
    bool alignment;
    bool top;
};

void expectMarks(const std::vector<Expected>& want, const ppm_mark* got, int n, const std::string& what) {
    ASSERT_EQ(n, int(want.size())) << what;
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(what + " mark " + std::to_string(i));
        EXPECT_DOUBLE_EQ(got[i].scale_value, want[i].value);
        EXPECT_NEAR(got[i].dbfs, want[i].dbfs, 1e-12);
        EXPECT_STREQ(got[i].label, want[i].label);
        EXPECT_EQ(got[i].is_alignment, want[i].alignment);
        EXPECT_EQ(got[i].is_top, want[i].top);
    }
}

// The mark lists of the four analogue scales at an alignment level of
// -18 dBFS, written out from the scale definitions (DIN: alignment at -9 and
// top at 0, i.e. 9 dB above alignment; Nordic and EBU: alignment "TEST" at 0,
// top at +9; BBC: 4 dB per division, alignment at 4, top at 6).
TEST(PpmScaleMarks, AnalogueScalesAtMinus18) {
    struct Case {
        int scale;
        std::vector<Expected> marks;
    } cases[] = {
        {PPM_SCALE_DIN,
         {{-50, -59, "-50", false, false}, {-40, -49, "-40", false, false}, {-30, -39, "-30", false, false},
          {-20, -29, "-20", false, false}, {-10, -19, "-10", false, false}, {-9, -18, "", true, false},
          {-5, -14, "-5", false, false}, {0, -9, "0", false, true}, {5, -4, "+5", false, false}}},
        {PPM_SCALE_NORDIC,
         {{-42, -60, "-42", false, false}, {-36, -54, "-36", false, false}, {-30, -48, "-30", false, false},
          {-24, -42, "-24", false, false}, {-18, -36, "-18", false, false}, {-12, -30, "-12", false, false},
          {-6, -24, "-6", false, false}, {0, -18, "TEST", true, false}, {6, -12, "+6", false, false},
          {9, -9, "+9", false, true}, {12, -6, "+12", false, false}}},
        {PPM_SCALE_BBC,
         {{1, -30, "1", false, false}, {2, -26, "2", false, false}, {3, -22, "3", false, false},
          {4, -18, "4", true, false}, {5, -14, "5", false, false}, {6, -10, "6", false, true},
          {7, -6, "7", false, false}}},
        {PPM_SCALE_EBU,
         {{-12, -30, "-12", false, false}, {-10, -28, "", false, false}, {-8, -26, "-8", false, false},
          {-6, -24, "", false, false}, {-4, -22, "-4", false, false}, {-2, -20, "", false, false},
          {0, -18, "TEST", true, false}, {2, -16, "", false, false}, {4, -14, "+4", false, false},
          {6, -12, "", false, false}, {8, -10, "+8", false, false}, {9, -9, "", false, true},
          {10, -8, "", false, false}, {12, -6, "+12", false, false}}},
    };
    for (const auto& c : cases) {
        const std::string what = "scale " + std::to_string(c.scale);
        EXPECT_EQ(ppm_scale_marks(c.scale, -18.0, nullptr, 0), int(c.marks.size())) << what;
        ppm_mark marks[32];
        std::memset(marks, 0x5a, sizeof marks);
        const int n = ppm_scale_marks(c.scale, -18.0, marks, 32);
        expectMarks(c.marks, marks, n, what);
    }
}

TEST(PpmScaleMarks, NordicTopChoosesEntries) {
    struct Case {
        double top;
        int count;
        double last;
    } cases[] = {{9, 10, 9}, {12, 11, 12}, {15, 12, 15}};
    for (const auto& c : cases) {
        ppm_mark marks[32];
        const int n = nordic_scale_marks(-20.0, c.top, marks, 32);
        ASSERT_EQ(n, c.count) << c.top;
        EXPECT_EQ(marks[n - 1].scale_value, c.last);
        int tops = 0;
        for (int i = 0; i < n; ++i) {
            if (marks[i].is_top) {
                ++tops;
                EXPECT_EQ(marks[i].scale_value, 9.0);  // the top mark stays at +9
                EXPECT_NEAR(marks[i].dbfs, -11.0, 1e-12);
            }
            EXPECT_EQ(marks[i].is_alignment, marks[i].scale_value == 0.0);
        }
        EXPECT_EQ(tops, 1);
    }
    for (double bad : {10.0, 0.0, -9.0, 12.5, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(nordic_scale_marks(-18.0, bad, nullptr, 0), -1) << bad;
}

// An alignment level far from -18 moves every mark; the DIN list still gets
// its inserted alignment mark and BBC's flags follow the dBFS values.
TEST(PpmScaleMarks, OtherAlignmentLevels) {
    ppm_mark marks[32];
    ASSERT_EQ(ppm_scale_marks(PPM_SCALE_DIN, -9.0, marks, 32), 9);
    EXPECT_EQ(marks[5].scale_value, -9.0);
    EXPECT_NEAR(marks[5].dbfs, -9.0, 1e-12);
    EXPECT_TRUE(marks[5].is_alignment);
    EXPECT_NEAR(marks[7].dbfs, 0.0, 1e-12);
    EXPECT_TRUE(marks[7].is_top);

    ASSERT_EQ(ppm_scale_marks(PPM_SCALE_BBC, 0.0, marks, 32), 7);
    EXPECT_NEAR(marks[0].dbfs, -12.0, 1e-12);
    EXPECT_NEAR(marks[6].dbfs, 12.0, 1e-12);
    EXPECT_TRUE(marks[3].is_alignment);
    EXPECT_TRUE(marks[5].is_top);
}

// The count is the full list even when the caller's array is smaller; marks
// past the capacity are never written.
TEST(PpmScaleMarks, CapacitySmallerThanList) {
    ppm_mark marks[6];
    std::memset(marks, 0x5a, sizeof marks);
    EXPECT_EQ(ppm_scale_marks(PPM_SCALE_EBU, -18.0, marks, 4), 14);
    EXPECT_EQ(marks[3].scale_value, -6.0);
    unsigned char untouched[2 * sizeof(ppm_mark)];
    std::memset(untouched, 0x5a, sizeof untouched);
    EXPECT_EQ(std::memcmp(&marks[4], untouched, sizeof untouched), 0);

    EXPECT_EQ(nordic_scale_marks(-18.0, 15.0, marks, 1), 12);
    EXPECT_STREQ(marks[0].label, "-42");
}

TEST(PpmScaleMarks, RefusesBadArguments) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    ppm_mark marks[32];
    struct Case {
        int scale;
        double reference;
        bool nullMarks;
        int capacity;
    } cases[] = {
        {PPM_SCALE_DIN, -18, false, -1}, {PPM_SCALE_DIN, -18, true, 3},  {PPM_SCALE_DIN, nan, false, 32},
        {PPM_SCALE_EBU, inf, false, 32}, {PPM_SCALE_BBC, 1e300, false, 32}, {PPM_SCALE_BBC, -1e300, false, 32},
        {PPM_SCALE_DIGITAL, -18, false, 32}, {5, -18, false, 32},        {-1, -18, true, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ppm_scale_marks(c.scale, c.reference, c.nullMarks ? nullptr : marks, c.capacity), -1)
            << c.scale << " " << c.reference << " " << c.capacity;
        if (c.scale == PPM_SCALE_NORDIC || c.scale == PPM_SCALE_DIN)
            EXPECT_EQ(nordic_scale_marks(c.reference, 12.0, c.nullMarks ? nullptr : marks, c.capacity), -1);
    }
    // Just inside the accepted range the builders still work.
    EXPECT_EQ(ppm_scale_marks(PPM_SCALE_NORDIC, -1e299, nullptr, 0), 11);
}

TEST(PpmScaleConversions, RoundTripAndFixedPoints) {
    const double r = -18.0;
    // Fixed points of each scale's law.
    EXPECT_NEAR(ppm_scale_to_db(PPM_SCALE_BBC, r, 4), r, 1e-12);
    EXPECT_NEAR(ppm_scale_to_db(PPM_SCALE_BBC, r, 6), r + 8, 1e-12);
    EXPECT_NEAR(ppm_scale_to_db(PPM_SCALE_BBC, r, 1), r - 12, 1e-12);
    EXPECT_NEAR(ppm_db_to_scale(PPM_SCALE_BBC, r, r + 8), 6, 1e-12);
    EXPECT_NEAR(ppm_scale_to_db(PPM_SCALE_DIN, r, -9), r, 1e-12);
    EXPECT_NEAR(ppm_db_to_scale(PPM_SCALE_DIN, r, r + 9), 0, 1e-12);
    EXPECT_NEAR(ppm_scale_to_db(PPM_SCALE_NORDIC, r, 9), r + 9, 1e-12);
    EXPECT_NEAR(ppm_scale_to_db(PPM_SCALE_EBU, r, -12), r - 12, 1e-12);
    // Digital and unknown scales pass the value through.
    for (int s : {0, -1, 5, 99}) {
        EXPECT_EQ(ppm_scale_to_db(s, r, -7.25), -7.25);
        EXPECT_EQ(ppm_db_to_scale(s, r, -7.25), -7.25);
    }
    // Inverse in both directions for every scale and several alignments.
    for (int s = -1; s <= 5; ++s)
        for (double ref : {-24.0, -18.0, -9.0, 0.0, 12.5})
            for (double v = -60; v <= 20; v += 2.5) {
                EXPECT_NEAR(ppm_db_to_scale(s, ref, ppm_scale_to_db(s, ref, v)), v, 1e-12) << s << " " << v;
                EXPECT_NEAR(ppm_scale_to_db(s, ref, ppm_db_to_scale(s, ref, v)), v, 1e-12) << s << " " << v;
            }
}

TEST(PpmScaleConversions, AmplitudeToDb) {
    struct Case {
        double amplitude;
        double db;
    } cases[] = {
        {1.0, 0.0},         {0.5, -6.020599913279624}, {2.0, 6.020599913279624}, {0.1, -20.0},
        {1e-10, -200.0},    {1e-11, -200.0},            {1e-20, -200.0},          {0.0, -200.0},
        {-0.5, -200.0},     {-1.0, -200.0},             {std::numeric_limits<double>::quiet_NaN(), -200.0},
        {std::numeric_limits<double>::denorm_min(), -200.0},
    };
    for (const auto& c : cases) EXPECT_NEAR(amp_to_db(c.amplitude), c.db, 1e-9) << c.amplitude;
}

}  // namespace
