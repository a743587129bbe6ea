// Snapped fills, cards, frames and the dB text.
#include "ui/Drawing.h"
#include "ui/JuceCompat.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vanalume {
namespace {

// Negative values in the expected texts begin with this character, not an ASCII hyphen; formatDb
// must produce the same character for the strings to match.
const juce::String minus = juce::String::charToString((juce::juce_wchar)0x2212);

TEST(FormatDb, EdgeCases) {
    // Each case gives the value, the number of decimals, the floor at or below which only dashes
    // appear, whether a positive result gets a leading plus, and the exact expected string.
    struct Case { double value; int decimals; double floor; bool plus; juce::String text; };
    const Case cases[] = {
        {-3.04, 1, -199, false, minus + "3.0"},
        {-0.04, 1, -199, false, "0.0"},        // rounds to zero: no sign
        {2.5, 0, -199, true, "+3"},            // halves away from zero, not to even
        {-2.5, 0, -199, false, minus + "3"},
        {0.5, 0, -199, false, "1"},
        {0.25, 1, -199, true, "+0.3"},
        {-199, 1, -199, false, "--.-"},        // at the floor
        {-250, 0, -199, false, "--"},
        {-250, 2, -199, false, "--.-"},
        {std::nan(""), 1, -199, false, "--.-"},
        {-std::numeric_limits<double>::infinity(), 1, -199, false, "--.-"},
        {0, 1, -199, true, "0.0"},
        {-0.0, 0, -199, true, "0"},
        {12.345, 2, -199, false, "12.35"},
        {-18.0, 1, -199, false, minus + "18.0"},
        {1234567.0, 0, -199, false, "1234567"},  // never exponent notation
        {-198.96, 1, -199, false, minus + "199.0"},
    };
    // The value and decimals are streamed after a failure so the failing row can be found among
    // cases that share an expected text.
    for (const auto& c : cases)
        EXPECT_EQ(formatDb(c.value, c.decimals, c.floor, c.plus), c.text) << c.value << " " << c.decimals;
}

TEST(SnappedFills, BoundsFollowHalvesAwayFromZero) {
    // The inputs are the logical span ends x0..x1, the top y, the device scale and the height; xs,
    // ys and w are the expected logical x, y and width after snapping to device pixels.
    struct Span { float x0, x1, y, scale, height; float xs, ys, w; };
    const Span spans[] = {
        {10.2f, 20.2f, 5.0f, 1.5f, 1.0f, 10.0f, 16.0f / 3.0f, 10.0f},  // 15.3 -> 15, 30.3 -> 30, 7.5 -> 8
        {10.5f, 20.5f, 3.5f, 1.0f, 2.0f, 11.0f, 4.0f, 10.0f},         // halves go up, not to even
        {10.3f, 20.2f, 3.3f, 2.0f, 1.0f, 10.5f, 3.5f, 9.5f},
        {-1.5f, 4.0f, 0.0f, 1.0f, 1.0f, -2.0f, 0.0f, 6.0f},           // negative halves go down
        {10.2f, 20.2f, 5.0f, 0.0f, 1.0f, 10.0f, 5.0f, 10.0f},         // no scale counts as 1
    };
    for (const auto& s : spans) {
        // Each bound is multiplied by scale, rounded, then divided back. In the third row:
        // 10.3*2=20.6 rounds to 21 (10.5), 20.2*2=40.4 rounds to 40 (20.0, so width 9.5), and
        // 3.3*2=6.6 rounds to 7 (3.5).
        const auto r = snappedSpanBounds(s.x0, s.x1, s.y, s.scale, s.height);
        EXPECT_FLOAT_EQ(r.getX(), s.xs) << s.x0;
        EXPECT_FLOAT_EQ(r.getY(), s.ys) << s.y;
        EXPECT_FLOAT_EQ(r.getWidth(), s.w) << s.x0;
        EXPECT_FLOAT_EQ(r.getHeight(), s.height);  // not snapped
    }
    // Width 1 at x = 10, scale 1: 9.5 goes to 10, the line covers 10..11.
    auto line = snappedLineBounds(10.0f, 2.4f, 7.6f, 1.0f, 1.0f);
    // The line's ends snap the same way as a span: 2.4 rounds down to 2 and 7.6 rounds up to 8.
    EXPECT_FLOAT_EQ(line.getX(), 10.0f);
    EXPECT_FLOAT_EQ(line.getWidth(), 1.0f);
    EXPECT_FLOAT_EQ(line.getY(), 2.0f);
    EXPECT_FLOAT_EQ(line.getBottom(), 8.0f);
    line = snappedLineBounds(10.0f, 0.0f, 4.0f, 2.0f, 0.5f);  // 9.75 * 2 = 19.5 -> 20 -> 10
    // A 0.5 wide line at scale 2 is exactly one device pixel. Its left edge 9.75 becomes 19.5
    // device and rounds up to 20, which is 10 logical.
    EXPECT_FLOAT_EQ(line.getX(), 10.0f);
    EXPECT_FLOAT_EQ(line.getWidth(), 0.5f);
}

// Paints with a logical-to-device transform, as a component snapshot does.
juce::Image paintAt(int w, int h, float scale, const std::function<void(juce::Graphics&)>& fn) {
    // The image is sized in device pixels and cleared, so every pixel the drawing does not touch
    // keeps alpha 0.
    juce::Image img(juce::Image::ARGB, (int)std::lround(w * scale), (int)std::lround(h * scale), true);
    juce::Graphics g(img);
    // Drawing calls then take logical coordinates, and deviceScale(g) is expected to read this
    // factor back.
    g.addTransform(juce::AffineTransform::scale(scale));
    fn(g);
    return img;
}

TEST(SnappedFills, CoverWholeDevicePixelsAtScaleOneAndTwo) {
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        const auto img = paintAt(40, 20, scale, [scale](juce::Graphics& g) {
            EXPECT_FLOAT_EQ(deviceScale(g), scale);
            g.setColour(juce::Colours::white);
            // At scale 1 the span 3.3..17.8 snaps to 3..18. At scale 2 it becomes 6.6..35.6
            // device, which snaps to 7..36.
            fillSnappedSpan(g, 3.3f, 17.8f, 5.2f, deviceScale(g), 1.0f);
            // At scale 1 the ends 2.2..15.7 snap to 2..16, giving 14 rows. At scale 2 they become
            // 4.4..31.4 device, snapping to 4..31, giving 27 device rows, each two device pixels
            // wide.
            fillSnappedLine(g, 25.3f, 2.2f, 15.7f, deviceScale(g), 1.0f);
            fillSnappedLine(g, 31.0f, 2.0f, 15.0f, deviceScale(g), 1.0f);
        });
        int covered = 0;
        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x) {
                const int a = img.getPixelAt(x, y).getAlpha();
                // Snapped edges land on whole device pixels, so no anti-aliased partial alpha may
                // appear anywhere.
                EXPECT_TRUE(a == 0 || a == 255) << x << "," << y << " alpha " << a;
                covered += a == 255;
            }
        // Span 3.5 .. 18 (x2: 7 .. 36) one logical pixel high, two lines 1 px wide.
        const int s = (int)scale;
        const int spanPx = scale == 1.0f ? (18 - 3) * 1 : (36 - 7) * 2;
        const int line1 = scale == 1.0f ? (16 - 2) : (31 - 4) * 2;
        const int line2 = (15 - 2) * s * s;
        // The sum counts each shape on its own, which holds only because the span ends at x 18 and
        // the lines lie near x 25 and 31, so no pixel is counted twice.
        EXPECT_EQ(covered, spanPx + line1 + line2);
    }
}

TEST(FaceGradient, RunsAt145DegreesThroughTheCentre) {
    const std::array<juce::Colour, 5> colours = {juce::Colour(0xffff0000), juce::Colour(0xff00ff00),
                                                 juce::Colour(0xff0000ff), juce::Colour(0xff00ffff),
                                                 juce::Colour(0xffffffff)};
    const auto grad = faceGradient({0, 0, 100, 100}, colours, {0.0f, 0.3f, 0.55f, 0.8f, 1.0f});
    // For the 100 x 100 square, half the length is (100*|cos 145°| + 100*sin 145°)/2 ≈ 69.64. The
    // ends lie that far from the centre (50, 50) along (sin a, −cos a), so point1 is at about
    // (50−39.94, 50−57.04).
    EXPECT_NEAR(grad.point1.x, 10.058f, 0.01f);
    EXPECT_NEAR(grad.point1.y, -7.043f, 0.01f);
    EXPECT_NEAR(grad.point2.x, 89.942f, 0.01f);
    EXPECT_NEAR(grad.point2.y, 107.043f, 0.01f);
    EXPECT_FALSE(grad.isRadial);
    ASSERT_EQ(grad.getNumColours(), 5);
    const double positions[] = {0.0, 0.3, 0.55, 0.8, 1.0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(grad.getColourPosition(i), positions[i], 1e-6);
        // The stops are expected in the order and at the positions they were passed.
        EXPECT_EQ(grad.getColour(i), colours[(size_t)i]);
    }
    // A wide strip: the half length follows the rectangle's shape.
    const auto wide = faceGradient({10, 20, 200, 20}, colours, {0.0f, 0.3f, 0.55f, 0.8f, 1.0f});
    // Here a is 145° in radians. For 200 x 20 this gives (20*0.819 + 200*0.574)/2 ≈ 65.5, far
    // shorter than a square's.
    const double a = 2.5307274, halfLength = (20 * std::abs(std::cos(a)) + 200 * std::sin(a)) / 2;
    EXPECT_NEAR(wide.point1.getDistanceFrom(wide.point2), 2 * halfLength, 0.01);
    EXPECT_NEAR((wide.point1.x + wide.point2.x) / 2, 110.0, 0.01);
    EXPECT_NEAR((wide.point1.y + wide.point2.y) / 2, 30.0, 0.01);
}

// Compares each ARGB channel within tol, allowing for rounding in blends and gradients.
bool near(juce::Colour a, juce::Colour b, int tol = 1) {
    return std::abs(a.getRed() - b.getRed()) <= tol && std::abs(a.getGreen() - b.getGreen()) <= tol &&
           std::abs(a.getBlue() - b.getBlue()) <= tol && std::abs(a.getAlpha() - b.getAlpha()) <= tol;
}

TEST(Cards, CardRimAndInside) {
    for (int d = 0; d < 2; ++d) {
        const Theme& t = *getTheme(d == 1, 0);
        for (float scale : {1.0f, 2.0f}) {
            const auto img = paintAt(60, 30, scale, [&](juce::Graphics& g) { drawCard(g, {0, 0, 60, 30}, t); });
            const int s = (int)scale;
            // The centre and logical (2,2) are the inside, painted with the theme background. The
            // rim samples below include (1,1), so the rim reaches that far into the corner.
            EXPECT_EQ(img.getPixelAt(30 * s, 15 * s), t.background);
            EXPECT_EQ(img.getPixelAt(2 * s, 2 * s), t.background);
            for (auto p : {juce::Point<int>(30, 0), juce::Point<int>(0, 15), juce::Point<int>(59, 15),
                           juce::Point<int>(30, 29), juce::Point<int>(1, 1)}) {
                const auto c = img.getPixelAt(p.x * s, p.y * s);
                EXPECT_EQ(c.getAlpha(), 255);
                EXPECT_NE(c, t.background) << p.toString();
            }
            // Top-left rim is near the first gradient colour, bottom-right near the last.
            EXPECT_TRUE(near(img.getPixelAt(0, 0), t.cardGradient[0], 40));
            EXPECT_TRUE(near(img.getPixelAt(img.getWidth() - 1, img.getHeight() - 1), t.cardGradient[4], 40));
        }
    }
    // Lower than 4 px: only the top and bottom rim, no inside.
    const Theme& t = *getTheme(false, 0);
    // With a height of 3 every pixel belongs to the rim, so none may show the background.
    const auto img = paintAt(40, 3, 1.0f, [&](juce::Graphics& g) { drawCard(g, {0, 0, 40, 3}, t); });
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(img.getPixelAt(x, y).getAlpha(), 255);
            EXPECT_NE(img.getPixelAt(x, y), t.background);
        }
}

TEST(Cards, GlassCardRingFillAndHighlight) {
    for (int d = 0; d < 2; ++d) {
        const Theme& t = *getTheme(d == 1, 0);
        for (float scale : {1.0f, 2.0f}) {
            const int s = (int)scale;
            const auto img = paintAt(80, 50, scale, [&](juce::Graphics& g) {
                g.fillAll(t.background);
                drawGlassCard(g, {5, 5, 70, 40}, t);
            });
            EXPECT_EQ(img.getPixelAt(40 * s, 25 * s), t.panelFill);
            // The ring on the straight left edge: opaque gradient, not the fill.
            const auto ring = img.getPixelAt(5 * s + s / 2, 25 * s);
            EXPECT_EQ(ring.getAlpha(), 255);
            EXPECT_NE(ring, t.panelFill);
            // Highlight line over the panel fill at y + 2, from x + 8.
            const auto expected = t.panelFill.overlaidWith(t.glassHighlight);
            // The card's top is at y 5, so logical row 7 carries the highlight blended over the
            // fill. Row 8 must already be plain fill, so the highlight is one logical row high.
            EXPECT_TRUE(near(img.getPixelAt(40 * s, 7 * s), expected)) << img.getPixelAt(40 * s, 7 * s).toString();
            EXPECT_TRUE(near(img.getPixelAt(40 * s, 8 * s), t.panelFill));
            // Shadow below the card: darker than the background.
            const auto below = img.getPixelAt(40 * s, 46 * s);
            EXPECT_LT(below.getBrightness(), t.background.getBrightness());
        }
    }
}

TEST(Cards, FrameFillAndOutline) {
    const Theme& t = *getTheme(true, 0);
    for (float scale : {1.0f, 2.0f}) {
        const int s = (int)scale;
        const auto img = paintAt(60, 40, scale, [&](juce::Graphics& g) {
            g.fillAll(t.background);
            drawFrame(g, {0, 0, 60, 40}, t);
        });
        EXPECT_EQ(img.getPixelAt(30 * s, 20 * s), t.frameFill);
        // At scale 2 the outline covers device columns 0 and 1, so the fill sample is taken at
        // logical column 1, which is device column 2.
        EXPECT_EQ(img.getPixelAt(0, 20 * s), t.frameOutline);   // 1 px outline on the first column
        EXPECT_EQ(img.getPixelAt(30 * s, 0), t.frameOutline);
        EXPECT_EQ(img.getPixelAt(1 * s, 20 * s), t.frameFill);
    }
}

TEST(SectionHeader, DrawsTheTextInCapitals) {
    const Theme& t = *getTheme(false, 0);
    auto draw = [&](const juce::String& text) {
        return paintAt(200, 30, 1.0f, [&](juce::Graphics& g) { drawSectionHeader(g, text, {4, 0, 190, 30}, t); });
    };
    const auto lower = draw("Peak level"), upper = draw("PEAK LEVEL");
    int inked = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 200; ++x) {
            // Identical pixels for mixed case and capitals mean the header upper-cases its text
            // before drawing.
            ASSERT_EQ(lower.getPixelAt(x, y), upper.getPixelAt(x, y));
            inked += upper.getPixelAt(x, y).getAlpha() > 0;
            if (x < 4) {
                EXPECT_EQ(upper.getPixelAt(x, y).getAlpha(), 0);  // left-justified within the area
            }
        }
    // Requiring ink keeps the comparison from passing on two blank images.
    EXPECT_GT(inked, 50);
    // Bold, 16 px, tracking 0.1, the header colour, left and vertically centred:
    // the same pixels as that text drawn by hand, and not those of a regular
    // or untracked face.
    auto byHand = [&](const juce::Font& font) {
        return paintAt(200, 30, 1.0f, [&](juce::Graphics& g) {
            g.setFont(font);
            g.setColour(t.textHeader);
            // In the library's flags, 33 is left (1) plus verticallyCentred (32).
            g.drawText("PEAK LEVEL", juce::Rectangle<float>(4, 0, 190, 30), juce::Justification(33), false);
        });
    };
    // Compares pixel by pixel and assumes both images are the same size, which holds here since
    // every image comes from paintAt(200, 30, 1.0f).
    auto same = [](const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y)) return false;
        return true;
    };
    EXPECT_TRUE(same(upper, byHand(t.uiFont(16, 2, 0.1f))));
    // Changing the second or third font argument alone must change the pixels, so the match above
    // pins both values.
    EXPECT_FALSE(same(upper, byHand(t.uiFont(16, 0, 0.1f))));
    EXPECT_FALSE(same(upper, byHand(t.uiFont(16, 2, 0.0f))));
}

}  // namespace
}  // namespace vanalume
