// The 5.1 balance display: dot placement, the level polygon, channel names
// and the LFE's absence from the picture, probed in painted images.
#include "ui/Theme.h"
#include "ui/meters/BalanceDisplay.h"
#include "ui/pixel_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vanalume {
namespace {

using vanalume::pixels::sameImage;

// The constants set the drawing geometry once: every expected point below is measured from
// middle(), so changing kSide or kCode moves all cases together.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kSide = 200.0f;
constexpr float kHalf = kSide / 2.0f;
constexpr int kCode = balanceSizePhase;  // label height 14, gap 4

const Theme& theme() { return *getTheme(false, 0); }

// The painted block is one channel-label column on each side of the square plus 8 px of gaps;
// middle() places the square after the left label and a 4 px gap, so the gaps are taken as 4 px on
// each side.
float blockWidth() { return 2.0f * channelLabelWidth(theme(), kCode) + 8.0f + kSide; }

// Centre of the square in unscaled image coordinates: x skips the left label column and the 4 px
// gap, y skips 14 + 2 px above the square; with kSide 200 the y is 116.
juce::Point<float> middle() { return {channelLabelWidth(theme(), kCode) + 4.0f + kHalf, 14.0f + 2.0f + kHalf}; }

// The image is 4 px wider than the rounded-up block and 24 px taller than the side, multiplied by
// scale, while the transform keeps drawing in unscaled units. The same logical points can then be
// probed at 1x and 2x. The frame fill goes down first, so pixels the square leaves alone read as
// frameFill rather than transparent.
juce::Image paintSquare(const BalanceLevels& levels, int scale = 1) {
    const int w = (int)std::ceil(blockWidth()) + 4, h = (int)kSide + 24;
    juce::Image img(juce::Image::ARGB, w * scale, h * scale, true);
    juce::Graphics g(img);
    g.addTransform(juce::AffineTransform::scale((float)scale));
    g.setColour(theme().frameFill);
    g.fillRect(0, 0, w, h);
    drawBalanceSquare(g, {0.0f, 0.0f}, kSide, levels, theme(), kCode);
    return img;
}

// Maps a logical point to a device pixel by scaling and flooring: at scale 2 the point (100.5,
// 116.0) reads pixel (201, 232).
juce::Colour pixelAt(const juce::Image& img, juce::Point<float> p, int scale = 1) {
    return img.getPixelAt((int)std::floor(p.x * scale), (int)std::floor(p.y * scale));
}

// Compares red, green and blue only, each within the tolerance; alpha is ignored.
bool near(juce::Colour a, juce::Colour b, int tolerance) {
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

// Counts every pixel of the image that is near the colour, which lets a test compare how much of
// one colour two images hold.
int countNear(const juce::Image& img, juce::Colour c, int tolerance) {
    int n = 0;
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x) n += near(img.getPixelAt(x, y), c, tolerance) ? 1 : 0;
    return n;
}

// Sets loudness only for the listed channels; the others keep BalanceLevels' defaults.
BalanceLevels withLoudness(std::initializer_list<std::pair<int, double>> values) {
    BalanceLevels l;
    for (auto [ch, v] : values) l.loudness[ch] = v;
    return l;
}

// The Rs case puts the dot on the line |x| + |y| = kHalf along 110 degrees: sin110 ≈ 0.940 and
// cos110 ≈ -0.342 give rsEdge = 100 / 1.282 ≈ 78.0, so the offset is about (73.3, 26.7), right of
// and below the middle.
TEST(BalanceDisplay, LoudnessDotPlacement) {
    const float sin110 = (float)std::sin(110.0 * M_PI / 180.0), cos110 = (float)std::cos(110.0 * M_PI / 180.0);
    const float rsEdge = kHalf / (std::abs(sin110) + std::abs(cos110));
    const struct {
        const char* what;
        BalanceLevels levels;
        juce::Point<float> offset;  // from the middle, y down
        bool valid;
    } cases[] = {
        {"C alone: top corner", withLoudness({{2, -23.0}}), {0.0f, -kHalf}, true},
        {"L = R: 0.866 of the half size up", withLoudness({{0, -20.0}, {1, -20.0}}), {0.0f, -0.8660254f * kHalf},
         true},
        {"Rs alone: on the edge toward Rs", withLoudness({{5, -30.0}}), {sin110 * rsEdge, -cos110 * rsEdge}, true},
        {"nothing above -70: middle, muted", withLoudness({{0, -71.0}, {2, -kInf}, {3, -10.0}}), {0.0f, 0.0f},
         false},
    };
    // Every case is checked at 1x and at 2x, so the dot's position must not depend on the pixel
    // density.
    for (int scale : {1, 2}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " at scale " << scale);
            const auto img = paintSquare(c.levels, scale);
            // A valid balance draws the dot in the indicator colour; with no channel at or above
            // -70 the dot stays at the middle in the muted text colour.
            const auto expected = c.valid ? theme().indicator : theme().textMuted;
            EXPECT_EQ(pixelAt(img, middle() + c.offset, scale), expected);
            // The dot has a halo in the frame colour around it.
            // (the pixel 6 below the dot's centre, over the spoke when there is one)
            const float below = 6.0f;
            EXPECT_TRUE(near(pixelAt(img, middle() + c.offset + juce::Point<float>(0.0f, below), scale),
                             theme().frameFill, 1));
        }
    }
}

// Negative, NaN and LFE-only positions must paint exactly like all-zero levels, so only a positive
// position on a non-LFE channel draws the polygon.
TEST(BalanceDisplay, PolygonOnlyWhenAPositionIsAboveZero) {
    BalanceLevels zero;
    BalanceLevels negative;
    BalanceLevels lfeOnly;
    BalanceLevels full;
    for (int ch = 0; ch < 6; ++ch) {
        negative.position[ch] = ch == 2 ? std::numeric_limits<float>::quiet_NaN() : -0.5f;
        full.position[ch] = 1.0f;
    }
    lfeOnly.position[3] = 1.0f;
    const auto base = paintSquare(zero);
    EXPECT_TRUE(sameImage(base, paintSquare(negative)));
    EXPECT_TRUE(sameImage(base, paintSquare(lfeOnly)));

    // A point between the rings, clear of the spokes, inside the polygon of
    // five full positions (which reaches the square's edge).
    const auto inside = middle() + juce::Point<float>(0.1f * kHalf, -0.45f * kHalf);
    EXPECT_EQ(pixelAt(base, inside), theme().frameFill);
    // The polygon is expected as the accent at alpha 71 laid over the frame fill, within 1 per
    // channel.
    const auto tinted = theme().frameFill.overlaidWith(theme().accent.withAlpha((juce::uint8)71));
    EXPECT_TRUE(near(pixelAt(paintSquare(full), inside), tinted, 1));
    // Near the top corner: inside with C at 1, outside with C at 0.5.
    const auto nearTop = middle() + juce::Point<float>(0.0f, -0.9f * kHalf) + juce::Point<float>(3.0f, 0.0f);
    // Halving C moves the polygon's top vertex from the corner to half the way up, so the point at
    // 0.9 of the half size falls outside it.
    BalanceLevels halfC = full;
    halfC.position[2] = 0.5f;
    EXPECT_TRUE(near(pixelAt(paintSquare(full), nearTop), tinted, 1));
    EXPECT_EQ(pixelAt(paintSquare(halfC), nearTop), theme().frameFill);
}

// The LFE's position, loudness and over count are all changed at once, and the image must stay
// identical to the base.
TEST(BalanceDisplay, LfeNeverChangesThePicture) {
    BalanceLevels levels = withLoudness({{0, -20.0}, {2, -18.0}, {5, -30.0}});
    levels.position[0] = 0.6f;
    levels.position[4] = 0.3f;
    const auto base = paintSquare(levels);
    levels.position[3] = 1.0f;
    levels.loudness[3] = 0.0f;
    levels.overs[3] = 7;
    EXPECT_TRUE(sameImage(base, paintSquare(levels)));
}

// Painted at 2x with a tolerance of 6: no danger pixels without overs or with LFE overs only, more
// than 5 for one named channel, and more again once a second channel has overs.
TEST(BalanceDisplay, OversTurnTheChannelNameRed) {
    BalanceLevels levels;
    EXPECT_EQ(countNear(paintSquare(levels, 2), theme().danger, 6), 0);
    levels.overs[3] = 1;  // LFE has no label
    EXPECT_EQ(countNear(paintSquare(levels, 2), theme().danger, 6), 0);
    levels.overs[4] = 1;
    const int oneName = countNear(paintSquare(levels, 2), theme().danger, 6);
    EXPECT_GT(oneName, 5);
    levels.overs[0] = 3;
    EXPECT_GT(countNear(paintSquare(levels, 2), theme().danger, 6), oneName);
}

// (43, 33) lies inside the 20 px bounding box but outside the diamond, since its distances from
// the centre add up to 7 + 7 = 14, more than the radius of 10.
TEST(BalanceDisplay, DiamondAndLabelWidth) {
    const auto d = diamondPath({50.0f, 40.0f}, 10.0f);
    EXPECT_EQ(d.getBounds(), juce::Rectangle<float>(40.0f, 30.0f, 20.0f, 20.0f));
    EXPECT_TRUE(d.contains(50.0f, 31.0f));
    EXPECT_TRUE(d.contains(45.0f, 40.0f));
    EXPECT_FALSE(d.contains(43.0f, 33.0f));  // outside the corner cut

    float previous = 0.0f;
    // For label codes 0, 1 and 2 the font sizes are 9, 10 and 12; each width must be the
    // rounded-up width of "Rs" plus 1, narrower than "LFE" would need, and wider than the previous
    // code's.
    for (int code = 0; code < 3; ++code) {
        const float lw = channelLabelWidth(theme(), code);
        const auto font = theme().monoFont(code == 0 ? 9.0f : code == 1 ? 10.0f : 12.0f, 2);
        EXPECT_EQ(lw, std::ceil(font.getStringWidthFloat("Rs")) + 1.0f) << code;
        EXPECT_LT(lw, std::ceil(font.getStringWidthFloat("LFE")) + 1.0f) << code;  // LFE is skipped
        EXPECT_GT(lw, previous);
        previous = lw;
    }
}

}  // namespace
}  // namespace vanalume
