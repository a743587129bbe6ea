/*
 * Tests the shared meter helpers: the digital PPM scale law, the surround balance vector, pixel
 * snapping of bar fills, text placement in a box, a paint stopwatch, subtitle highlighting and the
 * segmented horizontal and vertical bars. The pure functions are checked by value, including NaN
 * and infinite levels. The drawing functions paint into small transparent images and are read back
 * pixel by pixel against the colours of the theme from getTheme(false, 0). Pixels a draw call
 * leaves alone keep alpha 0.
 */
#include "ui/meters/MeterKit.h"

#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using vanalume::digitalPpmLaw;
using vanalume::filledBarRect;
using vanalume::surroundBalance;
using vanalume::textBounds;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The law is piecewise linear with quarter marks at -40, -20, -10 and 0 dB: -50 gives 0.125,
// halfway from 0 at -60 to 0.25 at -40. -12 gives 0.5 + 0.25 × 8 / 10 = 0.7. Levels at or below
// -60 give 0, and levels above 0 stay at 1.
TEST(MeterKit, DigitalPpmLawQuarters) {
    const struct { double db; float fraction; } cases[] = {
        {-80.0, 0.0f}, {-60.0, 0.0f}, {-50.0, 0.125f}, {-40.0, 0.25f}, {-20.0, 0.5f}, {-12.0, 0.7f},
        {-10.0, 0.75f}, {-5.0, 0.875f}, {0.0, 1.0f},  {3.0, 1.0f},    {kInf, 1.0f},  {-kInf, 0.0f},
    };
    for (const auto& c : cases) EXPECT_NEAR(digitalPpmLaw(c.db), c.fraction, 1e-6f) << c.db;
    EXPECT_EQ(digitalPpmLaw(kNaN), 0.0f);  // an invalid level lights nothing
}

// Only finite levels of at least -70 count: -70.01, -200, NaN and both infinities are dropped, and
// the -10 at index 3 is the LFE. An invalid balance reports x and y as 0.
TEST(MeterKit, SurroundBalanceCountsChannelsAtOrAboveMinus70) {
    const double silent[6] = {-kInf, kNaN, -70.01, -10.0, -200.0, kInf};
    EXPECT_FALSE(surroundBalance(silent).valid);
    EXPECT_EQ(surroundBalance(silent).x, 0.0);
    EXPECT_EQ(surroundBalance(silent).y, 0.0);

    // C alone gives the unit vector (0, 1), so y points forward. L and R at equal levels cancel in
    // x and leave cos 30 ≈ 0.866 in y.
    const double centre[6] = {-kInf, -kInf, -23.0, -kInf, -kInf, -kInf};
    auto b = surroundBalance(centre);
    ASSERT_TRUE(b.valid);
    EXPECT_NEAR(b.x, 0.0, 1e-12);
    EXPECT_NEAR(b.y, 1.0, 1e-12);

    const double exactlyFloor[6] = {-kInf, -kInf, -70.0, -kInf, -kInf, -kInf};
    EXPECT_TRUE(surroundBalance(exactlyFloor).valid);

    const double frontPair[6] = {-20.0, -20.0, -kInf, -kInf, -kInf, -kInf};
    b = surroundBalance(frontPair);
    ASSERT_TRUE(b.valid);
    EXPECT_NEAR(b.x, 0.0, 1e-12);
    EXPECT_NEAR(b.y, std::cos(30.0 * M_PI / 180.0), 1e-9);  // 0.866

    // Right surround alone points right and back.
    const double rs[6] = {-kInf, -kInf, -kInf, -kInf, -kInf, -30.0};
    b = surroundBalance(rs);
    // Rs alone gives (sin 110, cos 110) ≈ (0.940, -0.342): right and behind.
    EXPECT_NEAR(b.x, std::sin(110.0 * M_PI / 180.0), 1e-9);
    EXPECT_NEAR(b.y, std::cos(110.0 * M_PI / 180.0), 1e-9);

    // Equal L and Ls at different levels: the louder one pulls harder.
    const double mixed[6] = {-20.0, -kInf, -kInf, -kInf, -30.0, -kInf};
    b = surroundBalance(mixed);
    EXPECT_LT(b.x, 0.0);
    EXPECT_GT(b.y, 0.0);
}

// Index 3 is varied through loud, quiet, NaN and infinite values, and the result must stay
// identical; the LFE alone never makes the balance valid.
TEST(MeterKit, SurroundBalanceIgnoresLfe) {
    double values[6] = {-18.0, -25.0, -30.0, -kInf, -40.0, -35.0};
    const auto reference = surroundBalance(values);
    for (double lfe : {-10.0, 0.0, -69.0, kNaN, kInf}) {
        values[3] = lfe;
        const auto b = surroundBalance(values);
        EXPECT_EQ(b.valid, reference.valid);
        EXPECT_EQ(b.x, reference.x);
        EXPECT_EQ(b.y, reference.y);
    }
    const double lfeOnly[6] = {-kInf, -kInf, -kInf, 0.0, -kInf, -kInf};
    EXPECT_FALSE(surroundBalance(lfeOnly).valid);
}

// The fill runs from the bar's left edge to the level rounded to a whole pixel: 100.4 rounds to
// 100 (width 68 from x 32), 100.5 to 101 (width 69). A level left of the bar gives an empty
// rectangle, and a level right of it gives the whole bar.
TEST(MeterKit, FilledBarRectSnapsToWholePixels) {
    const juce::Rectangle<float> bar(32.0f, 10.0f, 200.0f, 20.0f);
    EXPECT_TRUE(filledBarRect(bar, 10.0f) == juce::Rectangle<float>());  // left of the bar
    EXPECT_TRUE(filledBarRect(bar, 500.0f) == bar);                       // right of it: all
    EXPECT_TRUE(filledBarRect(bar, 100.4f) == juce::Rectangle<float>(32.0f, 10.0f, 68.0f, 20.0f));
    EXPECT_TRUE(filledBarRect(bar, 100.5f) == juce::Rectangle<float>(32.0f, 10.0f, 69.0f, 20.0f));
    // A level exactly at the left edge gives an empty, zero-width rectangle.
    EXPECT_EQ(filledBarRect(bar, 32.0f).getWidth(), 0.0f);

    // Fractional bar edges stay inside the bar.
    const juce::Rectangle<float> odd(10.4f, 5.6f, 50.0f, 10.0f);
    // With fractional edges the top snaps from 5.6 to 6, while the left, the bottom and the
    // clamped right end keep the bar's own values.
    const auto r = filledBarRect(odd, 200.0f);
    EXPECT_FLOAT_EQ(r.getX(), 10.4f);
    EXPECT_FLOAT_EQ(r.getY(), 6.0f);
    EXPECT_FLOAT_EQ(r.getRight(), 60.4f);  // the level beyond: the bar's own end
    EXPECT_FLOAT_EQ(r.getBottom(), 15.6f);
}

// The result is the text's own width and the font height, placed in the box by the justification.
// Centred in a 100 × 30 box at (10, 20), x is 10 + (100 - width) / 2.
TEST(MeterKit, TextBoundsFollowsJustification) {
    const juce::Font font(juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain);
    const juce::String text("-12.5");
    const float tw = font.getStringWidthFloat(text);
    const float th = font.getHeight();
    const juce::Rectangle<float> box(10.0f, 20.0f, 100.0f, 30.0f);

    auto r = textBounds(font, text, box, juce::Justification::topLeft);
    EXPECT_FLOAT_EQ(r.getX(), 10.0f);
    EXPECT_FLOAT_EQ(r.getY(), 20.0f);
    EXPECT_FLOAT_EQ(r.getWidth(), tw);
    EXPECT_FLOAT_EQ(r.getHeight(), th);

    r = textBounds(font, text, box, juce::Justification::centred);
    EXPECT_FLOAT_EQ(r.getX(), 10.0f + (100.0f - tw) * 0.5f);
    EXPECT_FLOAT_EQ(r.getY(), 20.0f + (30.0f - th) * 0.5f);

    r = textBounds(font, text, box, juce::Justification::bottomRight);
    EXPECT_FLOAT_EQ(r.getRight(), 110.0f);
    EXPECT_FLOAT_EQ(r.getBottom(), 50.0f);

    // A box lower than the font: the height is the box's.
    r = textBounds(font, text, {0.0f, 0.0f, 50.0f, 5.0f}, juce::Justification::centredLeft);
    EXPECT_FLOAT_EQ(r.getHeight(), 5.0f);
    EXPECT_FLOAT_EQ(r.getY(), 0.0f);
}

// After a 2 ms sleep the stopwatch must report at least 1.5 ms and less than a second, so it
// measures milliseconds forward in time.
TEST(MeterKit, StopwatchRunsForward) {
    const auto stamp = vanalume::paintStamp();
    juce::Thread::sleep(2);
    const double ms = vanalume::millisecondsSince(stamp);
    EXPECT_GE(ms, 1.5);
    EXPECT_LT(ms, 1000.0);
}

}  // namespace

namespace {

using vanalume::drawMeterBar;
using vanalume::drawVerticalMeterBar;

const vanalume::Theme& palette() { return *vanalume::getTheme(false, 0); }

// Each image is an 80 × 80 transparent ARGB image, so untouched pixels keep alpha 0.
juce::Image barImage(const std::function<void(juce::Graphics&)>& draw) {
    juce::Image image(juce::Image::ARGB, 80, 80, true);
    juce::Graphics g(image);
    draw(g);
    return image;
}

// True only when no pixel of the image has any alpha.
bool isClear(const juce::Image& image) {
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() != 0) return false;
    return true;
}

// The subtitle is painted twice, plain and with "max" highlighted. The word's expected span is
// measured from the box's right end, using the 11 px mono font, and assumes right alignment.
// Changed colours must stay within that span ±1 px, at most 4 pixels may gain or lose ink, and
// more than 20 must change colour.
TEST(MeterKit, SubtitleHighlightKeepsTheRightAlignedText) {
    const auto& t = palette();
    const juce::String text = juce::String("0 VU = ") + juce::String::charToString((juce::juce_wchar)0x2212)
                              + "18 dBFS " + juce::String::charToString((juce::juce_wchar)0x00B7) + " max 2 s";
    const juce::Rectangle<float> box(0.0f, 0.0f, 240.0f, 19.0f);
    const auto draw = [&](const juce::String& word) {
        juce::Image image(juce::Image::ARGB, 240, 19, true);
        juce::Graphics g(image);
        g.fillAll(t.panelFill);
        vanalume::drawSubtitle(g, box, text, t, word);
        return image;
    };
    const auto plain = draw({});
    const auto lit = draw("max");
    // The same glyphs in the same places (give or take a faint edge pixel where
    // a part starts at a slightly different sub-pixel offset); only "max"
    // changes colour.
    const float wordLeft = 240.0f - t.monoFont(11.0f).getStringWidthFloat(text.fromFirstOccurrenceOf("max", true, false));
    const float wordRight = wordLeft + t.monoFont(11.0f).getStringWidthFloat("max");
    int inked = 0, marked = 0, moved = 0;
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 240; ++x) {
            const bool inkPlain = plain.getPixelAt(x, y) != t.panelFill;
            const bool inkLit = lit.getPixelAt(x, y) != t.panelFill;
            moved += inkPlain != inkLit ? 1 : 0;
            inked += inkPlain ? 1 : 0;
            if (inkLit && lit.getPixelAt(x, y) != plain.getPixelAt(x, y)) {
                ++marked;
                EXPECT_GE((float)x, wordLeft - 1.0f) << x;
                EXPECT_LE((float)x, wordRight + 1.0f) << x;
            }
        }
    EXPECT_GT(inked, 100);
    EXPECT_LE(moved, 4);
    EXPECT_GT(marked, 20);
    // Right-aligned: ink reaches the box's right end but not the left part.
    int rightmost = -1;
    // The rightmost inked column must fall within 6 px of the box's right end.
    for (int x = 0; x < 240; ++x)
        for (int y = 0; y < 19; ++y)
            if (plain.getPixelAt(x, y) != t.panelFill) rightmost = x;
    EXPECT_GE(rightmost, 234);
}

// The level and the two zone bounds are x positions: a level at or left of the bar's start (10)
// draws nothing. The grid lights 5 px and leaves a 1 px track gap, so gaps fall at 15, 21, … 45.
// Pixels left of 40 are normal, 40 to 55 caution, and from 55 danger.
TEST(MeterKit, HorizontalBarZonesAndSegments) {
    const auto& t = palette();
    const juce::Rectangle<float> bar(10.0f, 2.0f, 60.0f, 6.0f);
    EXPECT_TRUE(isClear(barImage([&](juce::Graphics& g) { drawMeterBar(g, bar, 10.0f, 40.0f, 55.0f, t); })));
    EXPECT_TRUE(isClear(barImage([&](juce::Graphics& g) { drawMeterBar(g, bar, -5.0f, 40.0f, 55.0f, t); })));

    auto full = barImage([&](juce::Graphics& g) { drawMeterBar(g, bar, 70.0f, 40.0f, 55.0f, t); });
    EXPECT_EQ(full.getPixelAt(12, 4), t.meterNormal);
    EXPECT_EQ(full.getPixelAt(15, 4), t.meterTrack);  // 1 px gap after each 5 px segment
    EXPECT_EQ(full.getPixelAt(16, 4), t.meterNormal);
    EXPECT_EQ(full.getPixelAt(43, 4), t.meterCaution);
    EXPECT_EQ(full.getPixelAt(45, 4), t.meterTrack);
    EXPECT_EQ(full.getPixelAt(60, 4), t.danger);
    EXPECT_EQ(full.getPixelAt(69, 7), t.meterTrack);
    EXPECT_EQ(full.getPixelAt(70, 4).getAlpha(), 0);  // nothing beyond the bar
    EXPECT_EQ(full.getPixelAt(12, 8).getAlpha(), 0);

    // Lit up to 30: nothing right of the level, no gap drawn beyond it.
    auto part = barImage([&](juce::Graphics& g) { drawMeterBar(g, bar, 30.0f, 40.0f, 55.0f, t); });
    EXPECT_EQ(part.getPixelAt(29, 4), t.meterNormal);
    EXPECT_EQ(part.getPixelAt(30, 4).getAlpha(), 0);
    EXPECT_EQ(part.getPixelAt(33, 4).getAlpha(), 0);

    // A separator list replaces the 6 px grid; spans past the level stay unlit.
    const vanalume::SeparatorList spans = {{20.0f, 22.0f, true, false}, {50.0f, 51.0f, false, true}};
    auto listed = barImage([&](juce::Graphics& g) { drawMeterBar(g, bar, 45.0f, 40.0f, 55.0f, t, &spans); });
    EXPECT_EQ(listed.getPixelAt(15, 4), t.meterNormal);
    EXPECT_EQ(listed.getPixelAt(20, 4), t.meterTrack);
    EXPECT_EQ(listed.getPixelAt(21, 4), t.meterTrack);
    EXPECT_EQ(listed.getPixelAt(22, 4), t.meterNormal);
    EXPECT_EQ(listed.getPixelAt(44, 4), t.meterCaution);
    EXPECT_EQ(listed.getPixelAt(50, 4).getAlpha(), 0);
}

// The level and zone bounds are y positions measured from the top, and the fill grows up from the
// bar's bottom at 70. A level of 70 draws nothing and 10 fills the bar, with gaps every 6 px above
// the bottom: 64, 58 and so on. Caution starts at y 40 and danger at y 25.
TEST(MeterKit, VerticalBarGrowsUpward) {
    const auto& t = palette();
    const juce::Rectangle<float> bar(4.0f, 10.0f, 8.0f, 60.0f);  // bottom at 70
    EXPECT_TRUE(isClear(barImage([&](juce::Graphics& g) { drawVerticalMeterBar(g, bar, 70.0f, 40.0f, 25.0f, t); })));

    auto full = barImage([&](juce::Graphics& g) { drawVerticalMeterBar(g, bar, 10.0f, 40.0f, 25.0f, t); });
    EXPECT_EQ(full.getPixelAt(6, 68), t.meterNormal);
    EXPECT_EQ(full.getPixelAt(6, 64), t.meterTrack);  // gaps at bottom - 6, - 12, ...
    EXPECT_EQ(full.getPixelAt(6, 58), t.meterTrack);
    EXPECT_EQ(full.getPixelAt(6, 37), t.meterCaution);
    EXPECT_EQ(full.getPixelAt(6, 20), t.danger);
    EXPECT_EQ(full.getPixelAt(6, 9).getAlpha(), 0);

    auto part = barImage([&](juce::Graphics& g) { drawVerticalMeterBar(g, bar, 50.0f, 40.0f, 25.0f, t); });
    EXPECT_EQ(part.getPixelAt(6, 51), t.meterNormal);
    EXPECT_EQ(part.getPixelAt(6, 49).getAlpha(), 0);
    EXPECT_EQ(part.getPixelAt(6, 46).getAlpha(), 0);  // the gap at 46 lies above the level

    // With spans the gaps at 64 and 58 are gone: only the span from 60 to 62 shows track. The span
    // at 20 lies above the level 30 and stays unlit.
    const vanalume::SeparatorList spans = {{60.0f, 62.0f, false, false}, {20.0f, 21.0f, false, false}};
    auto listed = barImage([&](juce::Graphics& g) { drawVerticalMeterBar(g, bar, 30.0f, 40.0f, 25.0f, t, &spans); });
    EXPECT_EQ(listed.getPixelAt(6, 64), t.meterNormal);
    EXPECT_EQ(listed.getPixelAt(6, 61), t.meterTrack);
    EXPECT_EQ(listed.getPixelAt(6, 31), t.meterCaution);
    EXPECT_EQ(listed.getPixelAt(6, 20).getAlpha(), 0);
}

}  // namespace
