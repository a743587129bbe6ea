// The JUCE 7 bridges: tolerance compare, number texts, code points.
#include "ui/JuceCompat.h"

#include <gtest/gtest.h>

#include <limits>

namespace vanalume {
namespace {

TEST(JuceCompat, ApproximatelyEqualUsesRelativeAndSmallestNormalTolerance) {
    // eps is the gap from 1.0 to the next double. One eps apart counts as equal and four does not,
    // both at 48000 and at -1, so the tolerance scales with magnitude.
    const double eps = std::numeric_limits<double>::epsilon();
    EXPECT_TRUE(compat::approximatelyEqual(48000.0, 48000.0 * (1 + eps)));
    EXPECT_FALSE(compat::approximatelyEqual(48000.0, 48000.0 * (1 + 4 * eps)));
    // Negative values get the same relative tolerance.
    EXPECT_TRUE(compat::approximatelyEqual(-1.0, -1.0 - eps));
    EXPECT_FALSE(compat::approximatelyEqual(-1.0, -1.0 - 4 * eps));
    // Near zero the smallest normal value is the tolerance.
    EXPECT_TRUE(compat::approximatelyEqual(0.0, std::numeric_limits<double>::denorm_min()));
    EXPECT_FALSE(compat::approximatelyEqual(0.0, 1e-300));
    EXPECT_TRUE(compat::approximatelyEqual(-6.0f, -6.0f));
    EXPECT_FALSE(compat::approximatelyEqual(-6.0f, -6.001f));
    const double inf = std::numeric_limits<double>::infinity();
    // Equal infinities match and opposite ones do not; NaN equals nothing, not even another NaN.
    EXPECT_TRUE(compat::approximatelyEqual(inf, inf));
    EXPECT_FALSE(compat::approximatelyEqual(inf, -inf));
    EXPECT_FALSE(compat::approximatelyEqual(std::nan(""), std::nan("")));
}

TEST(JuceCompat, NumbersAsTextWithoutExponents) {
    EXPECT_EQ(compat::wholeNumber(1234567.0), "1234567");
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    EXPECT_EQ(compat::wholeNumber(2.5), "3");
    EXPECT_EQ(compat::wholeNumber(-2.5), "-3");
    EXPECT_EQ(compat::wholeNumber(48000.0), "48000");
    struct Case { double v; int decimals; const char* text; };
    // fixedMagnitude prints the absolute value, so -0.25 becomes 0.3. The double nearest 9.995
    // lies just below it and gives 9.99, while 9.9951 rounds up to 10.00.
    const Case cases[] = {{3.04, 1, "3.0"}, {0.25, 1, "0.3"}, {-0.25, 1, "0.3"}, {1234567.0, 0, "1234567"},
                          {0.05, 2, "0.05"}, {9.9951, 2, "10.00"}, {9.995, 2, "9.99"}, {12.0, 3, "12.000"}, {0.0, 0, "0"}};
    for (const auto& c : cases) EXPECT_EQ(compat::fixedMagnitude(c.v, c.decimals), c.text) << c.v;
}

TEST(JuceCompat, CodePointTexts) {
    EXPECT_EQ(compat::minusSign().length(), 1);
    // A single Unicode minus code point, not the ASCII hyphen.
    EXPECT_EQ((int)compat::minusSign()[0], 0x2212);
    EXPECT_EQ((int)compat::middleDot()[0], 0x00B7);
    EXPECT_EQ(compat::dotSeparator(), " " + compat::middleDot() + " ");
    const auto quoted = compat::fromCodePoints({0x201C, 'a', 0x201D});
    EXPECT_EQ(quoted.length(), 3);
    // One character per code point; in UTF-8 each curly quote takes three bytes.
    EXPECT_EQ(quoted.toStdString(), "\xE2\x80\x9C" "a" "\xE2\x80\x9D");
}

}  // namespace
}  // namespace vanalume
