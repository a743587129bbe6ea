// Phase panel: the sample rings, the automatic gain, when it repaints, the
// correlation text and the pictures its parts draw.
#include "plugin/Published.h"
#include "ui/DevicePixels.h"
#include "ui/JuceCompat.h"
#include "ui/Theme.h"
#include "ui/meters/PhasePanel.h"
#include "ui/meters/PpmPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace vanalume {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

const Theme& theme() { return *getTheme(false, 0); }

// Counts the panel's repaint requests: a cached image is told about every
// repaint of a visible component, with or without a window.
struct RepaintCounter : juce::CachedComponentImage {
    int count = 0;
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override { return ++count, false; }
    bool invalidate(const juce::Rectangle<int>&) override { return ++count, false; }
    void releaseResources() override {}
};

struct CountedPanel {
    PhasePanel panel;
    RepaintCounter* counter = new RepaintCounter;
    CountedPanel() {
        panel.setSize(320, 200);
        panel.setVisible(true);
        panel.setCachedComponentImage(counter);  // the panel owns it
        take();
    }
    int take() { return std::exchange(counter->count, 0); }
};

MeterSnapshot block(double correlation, bool valid = true) {
    MeterSnapshot b;
    b.channels = 2;
    b.correlation = correlation;
    b.correlationValid = valid;
    return b;
}

MeterSnapshot surroundBlock() {
    MeterSnapshot b;
    b.channels = 6;
    for (int i = 0; i < 6; ++i) {
        b.ppmLevelDb[i] = -20.0;
        b.peakSinceRead[i] = 0.0;
        b.overs[i] = 0;
        b.channelLoudness[i] = -kInf;
    }
    b.correlationValid = true;
    return b;
}

void push(PhasePanel& p, int count, float left = 0.5f, float right = 0.25f) {
    std::vector<float> l((size_t)std::max(count, 1), left), r((size_t)std::max(count, 1), right);
    p.pushGoniometerSamples(l.data(), r.data(), count);
}

TEST(PhasePanel, FormatSignedTwoDecimals) {
    const auto minus = compat::minusSign();
    const struct { float u; juce::String text; } cases[] = {
        {0.456f, "+0.46"}, {-1.0f, minus + "1.00"}, {-0.004f, "0.00"}, {-0.006f, minus + "0.01"},
        {0.0f, "0.00"},    {-0.0f, "0.00"},         {1.0f, "+1.00"},   {0.999f, "+1.00"},
        {0.05f, "+0.05"},  {-0.5f, minus + "0.50"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatSignedTwoDecimals(c.u), c.text) << c.u;
}

TEST(PhasePanel, RingsKeepTheNewest4096Pairs) {
    PhasePanel p;
    std::vector<float> l(5000), r(5000);
    for (int i = 0; i < 5000; ++i) l[(size_t)i] = (float)i, r[(size_t)i] = -(float)i;
    p.pushGoniometerSamples(l.data(), r.data(), 5000);
    EXPECT_EQ(p.fill, 4096);
    EXPECT_EQ(p.newest, 4096);
    EXPECT_EQ(p.writeIndex, 0);
    // Oldest kept pair is 904, the newest 4999, just before the write index.
    EXPECT_EQ(p.ringLeft[0], 904.0f);
    EXPECT_EQ(p.ringLeft[4095], 4999.0f);
    EXPECT_EQ(p.ringRight[4095], -4999.0f);

    PhasePanel q;
    for (int i = 0; i < 100; ++i) push(q, 50);
    EXPECT_EQ(q.fill, 4096);
    EXPECT_EQ(q.newest, 50);
    EXPECT_EQ(q.writeIndex, 5000 % 4096);

    // Non-finite samples are stored as 0.
    const float badL[3] = {kNaNf, 0.25f, std::numeric_limits<float>::infinity()};
    const float badR[3] = {0.5f, -std::numeric_limits<float>::infinity(), kNaNf};
    PhasePanel s;
    s.pushGoniometerSamples(badL, badR, 3);
    EXPECT_EQ(s.ringLeft[0], 0.0f);
    EXPECT_EQ(s.ringRight[0], 0.5f);
    EXPECT_EQ(s.ringLeft[1], 0.25f);
    EXPECT_EQ(s.ringRight[1], 0.0f);
    EXPECT_EQ(s.ringLeft[2], 0.0f);
    EXPECT_EQ(s.ringRight[2], 0.0f);
    EXPECT_EQ(s.newest, 3);
}

TEST(PhasePanel, FifteenEmptyPushesEmptyTheRings) {
    CountedPanel c;
    auto& p = c.panel;
    p.pushGoniometerSamples(nullptr, nullptr, 0);  // nothing to empty: ignored
    EXPECT_EQ(p.emptyTicks, 0);
    EXPECT_EQ(c.take(), 0);

    push(p, 300);
    EXPECT_EQ(c.take(), 1);
    for (int i = 0; i < 14; ++i) push(p, 0);
    EXPECT_EQ(p.fill, 300);
    EXPECT_EQ(c.take(), 0);
    push(p, 10);  // a pair in between restarts the count
    for (int i = 0; i < 14; ++i) p.pushGoniometerSamples(nullptr, nullptr, 5);  // null counts as empty
    EXPECT_EQ(p.fill, 310);
    c.take();
    push(p, 0);
    EXPECT_EQ(p.fill, 0);
    EXPECT_EQ(p.newest, 0);
    EXPECT_EQ(p.writeIndex, 0);
    EXPECT_EQ(p.emptyTicks, 0);
    EXPECT_EQ(c.take(), 1);
}

TEST(PhasePanel, AutomaticGain) {
    const auto pushSine = [](PhasePanel& p, float amplitude, bool oneChannel) {
        std::vector<float> l(800), r(800);
        for (int i = 0; i < 800; ++i) {
            l[(size_t)i] = amplitude * (float)std::sin(2.0 * M_PI * i / 48.0);
            r[(size_t)i] = oneChannel ? 0.0f : l[(size_t)i];
        }
        p.pushGoniometerSamples(l.data(), r.data(), 800);
    };
    PhasePanel full;
    for (int i = 0; i < 20; ++i) pushSine(full, 1.0f, true);
    EXPECT_FLOAT_EQ(full.envelope, 1.0f);
    EXPECT_EQ(full.gain, 1.0f);  // 0.85 raised to 1

    PhasePanel quiet;
    for (int i = 0; i < 20; ++i) pushSine(quiet, 0.01f, true);
    EXPECT_FLOAT_EQ(quiet.gain, 31.622776f);

    PhasePanel mid;
    pushSine(mid, 0.25f, false);  // pair length 0.25 * sqrt 2
    EXPECT_NEAR(mid.gain, 0.85f / (0.25f * std::sqrt(2.0f)), 1e-4f);
    pushSine(mid, 0.01f, false);  // the envelope falls by 0.94 per push
    EXPECT_NEAR(mid.envelope, 0.94f * 0.25f * std::sqrt(2.0f), 1e-5f);

    PhasePanel silent;
    push(silent, 100, 0.0f, 0.0f);
    EXPECT_EQ(silent.gain, PhasePanel::maxGain);

    // A pair whose length overflows does not raise the envelope.
    PhasePanel huge;
    push(huge, 10, 0.5f, 0.0f);
    push(huge, 10, 3.0e38f, 3.0e38f);
    EXPECT_NEAR(huge.envelope, 0.94f * 0.5f, 1e-6f);

    PhasePanel fixed;
    fixed.fixedGain = true;
    push(fixed, 100, 0.01f, 0.0f);
    EXPECT_EQ(fixed.gain, 1.0f);
    EXPECT_EQ(fixed.envelope, 0.0f);
}

TEST(PhasePanel, CorrelationRepaintsAndTextCadence) {
    CountedPanel c;
    auto& p = c.panel;
    const PpmScale scale;
    p.updateMeters(block(0.5), scale);  // first call: text follows
    EXPECT_EQ(c.take(), 1);
    EXPECT_EQ(p.shownCorrelation, 0.5f);
    EXPECT_FALSE(p.dirty);

    p.updateMeters(block(0.5005), scale);  // a move of 0.0005 repaints at once
    EXPECT_EQ(c.take(), 1);
    EXPECT_EQ(p.shownCorrelation, 0.5f);  // the text waits for its tick

    // NaN: no immediate repaint, stored as 0.
    p.updateMeters(block(std::numeric_limits<double>::quiet_NaN()), scale);
    EXPECT_EQ(c.take(), 0);
    EXPECT_EQ(p.correlation, 0.0f);
    EXPECT_TRUE(p.correlationValid);

    p.updateMeters(block(0.0, false), scale);  // validity flips: repaint
    EXPECT_EQ(c.take(), 1);

    // Creep of 0.0004 per tick never repaints through the bar rule; the text
    // tick repaints only when the value rounded to hundredths changes.
    PhasePanel& q = p;
    q.dirty = true;  // as after a mode change: the text follows at once
    q.refreshCounter = 1;
    q.updateMeters(block(0.2), scale);
    EXPECT_EQ(q.shownCorrelation, 0.2f);
    c.take();
    std::vector<int> repaintsAt;
    double r = 0.2;
    for (int tick = 2; tick <= 40; ++tick) {
        r += 0.0004;
        q.updateMeters(block(r), scale);
        if (c.take() > 0) repaintsAt.push_back(tick);
    }
    // Text ticks come at 10, 20, 30, 40 with values 0.2036, 0.2076, 0.2116,
    // 0.2156 against the shown 0.2 / 0.2036 / 0.2076 / 0.2116: hundredths
    // 20 -> 20, 20 -> 21, 21 -> 21, 21 -> 22.
    EXPECT_EQ(repaintsAt, (std::vector<int>{20, 40}));

    // Mono: correlation 1, valid, whatever the block says.
    q.mode = phaseModeMono;
    q.dirty = true;
    q.updateMeters(block(-0.7, false), scale);
    EXPECT_EQ(q.correlation, 1.0f);
    EXPECT_TRUE(q.correlationValid);
    EXPECT_EQ(q.shownCorrelation, 1.0f);
}

TEST(PhasePanel, SurroundValuesRepaintOnlyWhenTheyChange) {
    CountedPanel c;
    auto& p = c.panel;
    p.mode = phaseModeSurround;
    const PpmScale scale;
    auto b = surroundBlock();
    p.updateMeters(b, scale);
    c.take();
    p.updateMeters(b, scale);
    EXPECT_EQ(c.take(), 0);  // loudness -inf stays -inf: no change

    b.channelLoudness[4] = -30.0;
    p.updateMeters(b, scale);
    EXPECT_EQ(c.take(), 1);
    EXPECT_EQ(p.levels.loudness[4], -30.0);
    b.channelLoudness[4] = -30.04;  // below 0.05: equal
    p.updateMeters(b, scale);
    EXPECT_EQ(c.take(), 0);

    b.overs[2] = 1;
    p.updateMeters(b, scale);
    EXPECT_EQ(c.take(), 1);
    EXPECT_EQ(p.levels.overs[2], 1);

    // The level maximum since the previous read raises the position.
    b.peakSinceRead[0] = 1.0;  // 0 dBFS
    p.updateMeters(b, scale);
    EXPECT_EQ(c.take(), 1);
    EXPECT_EQ(p.levels.position[0], scale.position(0.0));
    EXPECT_EQ(p.levels.position[1], scale.position(-20.0));
    b.peakSinceRead[0] = 0.0;
    b.ppmLevelDb[1] = -20.0 + 1e-4;  // moves the position by far less than 0.001
    p.updateMeters(b, scale);
    EXPECT_EQ(c.take(), 1);  // channel 0 fell back to -20 dB
    p.updateMeters(b, scale);
    EXPECT_EQ(c.take(), 0);
}

// Paints the goniometer alone into a 200 x 200 area: its middle is (100, 100).
juce::Image paintGoniometer(PhasePanel& p) {
    juce::Image img(juce::Image::ARGB, 200, 200, true);
    juce::Graphics g(img);
    p.paintGoniometer(g, {0.0f, 0.0f, 200.0f, 200.0f}, 1.0f);
    return img;
}

// The "L" label at the top left is drawn in the accent colour too.
constexpr int kLabelRows = 18;

// Pixels that the bright points painted: the accent over the track.
int countPoints(const juce::Image& img, std::function<bool(int, int)> where) {
    const auto bright = theme().meterTrack.overlaidWith(theme().accent.withAlpha((juce::uint8)230));
    int n = 0;
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x) {
            const auto c = img.getPixelAt(x, y);
            const bool isPoint = std::abs(c.getRed() - bright.getRed()) <= 40 &&
                                 std::abs(c.getGreen() - bright.getGreen()) <= 40 &&
                                 std::abs(c.getBlue() - bright.getBlue()) <= 40;
            if (isPoint && where(x, y)) ++n;
        }
    return n;
}

TEST(PhasePanel, GoniometerPointsAndTheirBrightness) {
    std::vector<float> l(4096), r(4096);
    const auto fillSignal = [&](float rightSign) {
        for (int i = 0; i < 4096; ++i) {
            l[(size_t)i] = 0.5f * (float)std::sin(2.0 * M_PI * i / 97.0);
            r[(size_t)i] = rightSign * l[(size_t)i];
        }
    };
    // In phase: a vertical line through the middle.
    PhasePanel mono;
    fillSignal(1.0f);
    mono.pushGoniometerSamples(l.data(), r.data(), 4096);
    auto img = paintGoniometer(mono);
    EXPECT_GT(countPoints(img, [](int x, int y) { return std::abs(x - 100) <= 1 && std::abs(y - 100) > 20; }), 40);
    EXPECT_EQ(countPoints(img, [](int x, int y) { return std::abs(x - 100) > 2 && y > kLabelRows; }), 0);

    // Opposite polarity: a horizontal line.
    PhasePanel anti;
    fillSignal(-1.0f);
    anti.pushGoniometerSamples(l.data(), r.data(), 4096);
    img = paintGoniometer(anti);
    EXPECT_GT(countPoints(img, [](int x, int y) { return std::abs(y - 100) <= 1 && std::abs(x - 100) > 20; }), 40);
    EXPECT_EQ(countPoints(img, [](int, int y) { return std::abs(y - 100) > 2 && y > kLabelRows; }), 0);

    // Left only: the upper-left to lower-right diagonal, upper left for
    // positive samples.
    PhasePanel leftOnly;
    const float pos[2] = {0.5f, 0.5f}, zero[2] = {0.0f, 0.0f};
    leftOnly.pushGoniometerSamples(pos, zero, 2);
    img = paintGoniometer(leftOnly);
    EXPECT_GT(countPoints(img, [](int x, int y) { return x < 95 && y < 95 && y > kLabelRows; }), 0);
    EXPECT_EQ(countPoints(img, [](int x, int y) { return !(x < 95 && y < 95) && y > kLabelRows; }), 0);

    // A push of 5000: all 4096 points bright. 100 pushes of 50: the newest
    // half bright, the older half dim.
    PhasePanel big;
    push(big, 5000);
    paintGoniometer(big);
    EXPECT_EQ(big.newestPoints.getNumRectangles(), 4096);
    EXPECT_EQ(big.olderPoints.getNumRectangles(), 0);
    PhasePanel many;
    for (int i = 0; i < 100; ++i) push(many, 50);
    paintGoniometer(many);
    EXPECT_EQ(many.newestPoints.getNumRectangles(), 2048);
    EXPECT_EQ(many.olderPoints.getNumRectangles(), 2048);
    // Very loud pairs stay inside the square.
    PhasePanel loud;
    loud.fixedGain = true;
    push(loud, 10, 40.0f, -40.0f);
    paintGoniometer(loud);
    for (const auto& rect : loud.newestPoints) {
        EXPECT_GE(rect.getX(), 0.0f);
        EXPECT_LE(rect.getRight(), 200.0f);
    }

    // An emptied ring draws no points; the rest of the goniometer stays.
    for (int i = 0; i < 15; ++i) many.pushGoniometerSamples(nullptr, nullptr, 0);
    img = paintGoniometer(many);
    EXPECT_EQ(countPoints(img, [](int, int y) { return y > kLabelRows; }), 0);
    EXPECT_EQ(img.getPixelAt(60, 120), theme().meterTrack);
    EXPECT_EQ(img.getPixelAt(100, 150), theme().plotGrid);  // vertical axis
}

// Each dashed diagonal ends at the circle: nothing joins the right-hand ends
// of the two (each diagonal is as long as the side: sides of 6k + 2, such as
// 332 and 290, end the first one with a dash that is on; 286 ends it off).
// The column through those ends, between them and clear of the circle, the
// horizontal axis and the labels, shows the bare track.
TEST(PhasePanel, DiagonalsAreDashedApart) {
    for (const int side : {332, 290, 286}) {
        PhasePanel panel;
        juce::Image img(juce::Image::ARGB, side, side, true);
        {
            juce::Graphics g(img);
            panel.paintGoniometer(g, {0.0f, 0.0f, (float)side, (float)side}, 1.0f);
        }
        const float half = (float)side / 2.0f, d = half * 0.70710677f;
        const int x = (int)std::lround(half + d);
        int marked = 0;
        for (int y = (int)(half - d) + 6; y <= (int)(half + d) - 6; ++y)
            for (int dx = -1; dx <= 1; ++dx)
                if (std::abs((float)y - half) > 2.0f && img.getPixelAt(x + dx, y) != theme().meterTrack) ++marked;
        EXPECT_EQ(marked, 0) << "side " << side;
        // The diagonals themselves are there: dashes near their ends.
        int dashes = 0;
        for (int k = 4; k < 20; ++k) dashes += img.getPixelAt(x - k, (int)std::lround(half + d) - k) != theme().meterTrack;
        EXPECT_GT(dashes, 4) << "side " << side;
    }
}

// The points' blending gives exactly what JUCE's own pixel blend gives, over
// every kind of destination (empty, translucent, opaque) and coverage.
TEST(PhasePanel, PointBlendMatchesJuceBlend) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> byte(0, 255);
    const auto premultiplied = [&](int alpha) {
        return juce::Colour((juce::uint8)byte(rng), (juce::uint8)byte(rng), (juce::uint8)byte(rng),
                            (juce::uint8)alpha)
            .getPixelARGB();
    };
    for (const int alpha : {0, 1, 89, 128, 230, 254, 255}) {
        const auto colour = premultiplied(alpha);
        const CoverageColours table(colour);
        for (int round = 0; round < 200; ++round) {
            juce::PixelARGB row[4], expected[4];
            int coverage[4];
            for (int k = 0; k < 4; ++k) {
                const int destAlpha = round % 3 == 0 ? 0 : round % 3 == 1 ? byte(rng) : 255;
                row[k] = expected[k] = premultiplied(destAlpha);
                coverage[k] = k == 0 ? 255 : k == 1 ? round % 256 : byte(rng);
                if (coverage[k] == 255)
                    expected[k].blend(colour);
                else
                    expected[k].blend(colour, (juce::uint32)coverage[k]);
            }
            blendFour(row, table.at[coverage[0]], table.at[coverage[1]], table.at[coverage[2]],
                      table.at[coverage[3]]);
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(row[k].getNativeARGB(), expected[k].getNativeARGB())
                    << "alpha " << alpha << " coverage " << coverage[k];
        }
    }
}

// Mono mode writes "Mono" in the goniometer's lower left corner and nothing
// else changes in the goniometer.
TEST(PhasePanel, MonoLabelInTheLowerLeftCorner) {
    PhasePanel stereo, mono;
    mono.mode = phaseModeMono;
    const auto a = paintGoniometer(stereo), b = paintGoniometer(mono);
    // The square is 200 x 200 at (0, 0): the label box starts at (6, 180), 14 high.
    int inside = 0, outside = 0;
    juce::Colour brightest = theme().meterTrack;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            if (a.getPixelAt(x, y) == b.getPixelAt(x, y)) continue;
            const bool inBox = x >= 6 && x < 60 && y >= 180 && y < 194;
            (inBox ? inside : outside) += 1;
            if (b.getPixelAt(x, y).getPerceivedBrightness() > brightest.getPerceivedBrightness())
                brightest = b.getPixelAt(x, y);
        }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
    // The glyph cores come close to the scale colour (brighter than the muted
    // text colour, darker than the main one).
    EXPECT_GT(brightest.getPerceivedBrightness(), theme().textMuted.getPerceivedBrightness());
    EXPECT_LT(brightest.getPerceivedBrightness(), theme().text.getPerceivedBrightness());
    EXPECT_NEAR(brightest.getRed(), theme().textScale.getRed(), 12) << brightest.toDisplayString(false);
}

// The points of earlier paints leave nothing behind.
TEST(PhasePanel, RepaintShowsOnlyTheCurrentPoints) {
    const auto paintAt = [](PhasePanel& p, float scale) {
        juce::Image img(juce::Image::ARGB, (int)(320 * scale), (int)(260 * scale), true);
        juce::Graphics g(img);
        g.addTransform(juce::AffineTransform::scale(scale));
        p.paintEntireComponent(g, true);
        return img;
    };
    for (const float scale : {1.0f, 1.25f, 2.0f}) {
        PhasePanel reused, fresh;
        for (auto* p : {&reused, &fresh}) {
            p->fixedGain = true;
            p->setSize(320, 260);
        }
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> wide(-0.7f, 0.7f), narrow(-0.13f, 0.17f);
        std::vector<float> l(4096), r(4096);
        for (size_t i = 0; i < l.size(); ++i) l[i] = wide(rng), r[i] = wide(rng);
        reused.pushGoniometerSamples(l.data(), r.data(), 4096);  // all over the square
        paintAt(reused, scale);
        for (size_t i = 0; i < l.size(); ++i) l[i] = narrow(rng), r[i] = narrow(rng);
        reused.pushGoniometerSamples(l.data(), r.data(), 4096);  // a small cloud
        fresh.pushGoniometerSamples(l.data(), r.data(), 4096);
        const auto a = paintAt(reused, scale), b = paintAt(fresh, scale);
        int differing = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x) differing += a.getPixelAt(x, y) != b.getPixelAt(x, y);
        EXPECT_EQ(differing, 0) << scale;
    }
}

// A palette change paints exactly as a panel built with that palette.
TEST(PhasePanel, PaletteChangeTakesEffect) {
    const auto paintPanel = [](PhasePanel& p) {
        juce::Image img(juce::Image::ARGB, 300, 240, true);
        juce::Graphics g(img);
        p.paintEntireComponent(g, true);
        return img;
    };
    for (int mode = 0; mode < 3; ++mode) {
        PhasePanel switched, fresh;
        fresh.theme = getTheme(true, 2);
        for (auto* p : {&switched, &fresh}) {
            p->mode = mode;
            p->setSize(300, 240);
            push(*p, 500, 0.3f, 0.2f);
        }
        paintPanel(switched);
        switched.theme = getTheme(true, 2);
        const auto a = paintPanel(switched), b = paintPanel(fresh);
        int differing = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x) differing += a.getPixelAt(x, y) != b.getPixelAt(x, y);
        EXPECT_EQ(differing, 0) << mode;
    }
}

// The correlation column painted alone: 60 wide, height h, bar at x 46..60.
juce::Image paintColumn(PhasePanel& p, float h, int scale = 1) {
    juce::Image img(juce::Image::ARGB, 60 * scale, (int)h * scale, true);
    juce::Graphics g(img);
    g.addTransform(juce::AffineTransform::scale((float)scale));
    g.fillAll(theme().frameFill);
    p.paintCorrelation(g, {0.0f, 0.0f, 60.0f, h}, (float)scale);
    return img;
}

// Pixels close to a colour in rows y0..y1 (logical) of an image at scale 2.
int countNear(const juce::Image& img, juce::Colour c, int y0, int y1) {
    y0 *= 2;
    y1 *= 2;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < img.getWidth(); ++x) {
            const auto p = img.getPixelAt(x, y);
            n += std::abs(p.getRed() - c.getRed()) <= 6 && std::abs(p.getGreen() - c.getGreen()) <= 6 &&
                 std::abs(p.getBlue() - c.getBlue()) <= 6;
        }
    return n;
}

TEST(PhasePanel, CorrelationColumn) {
    // Height 160: bar from y 18 to 18 + 122 = 140, zero at 79, text rows 144..160.
    const float h = 160.0f;
    const float barX = 46.0f, barTop = 18.0f, zeroY = 79.0f;
    const auto text = [&](PhasePanel& p, juce::Colour c) { return countNear(paintColumn(p, h, 2), c, 142, 160); };
    const auto probe = [&](const juce::Image& img, float y) { return img.getPixelAt((int)barX + 7, (int)y); };

    PhasePanel mono;
    mono.mode = phaseModeMono;
    auto img = paintColumn(mono, h);
    EXPECT_EQ(probe(img, barTop + 10), theme().meterNormal);  // full from the centre to the top
    EXPECT_EQ(probe(img, zeroY - 2), theme().meterNormal);
    EXPECT_EQ(probe(img, barTop + 1), theme().indicator);  // pointer at the top
    EXPECT_EQ(probe(img, zeroY + 10), theme().meterTrack);
    EXPECT_GT(text(mono, theme().text), 5);  // "+1.00" in the text colour

    PhasePanel negative;
    negative.correlation = negative.shownCorrelation = -0.5f;
    negative.correlationValid = negative.shownValid = true;
    img = paintColumn(negative, h);
    EXPECT_EQ(probe(img, zeroY + 10), theme().danger);
    EXPECT_EQ(probe(img, zeroY - 10), theme().meterTrack);
    EXPECT_GT(text(negative, theme().danger), 5);

    // -0.006 reads in the danger colour, -0.004 as "0.00" in the text colour.
    PhasePanel small;
    small.correlation = small.shownCorrelation = -0.006f;
    small.correlationValid = small.shownValid = true;
    EXPECT_GT(text(small, theme().danger), 5);
    small.correlation = small.shownCorrelation = -0.004f;
    EXPECT_EQ(text(small, theme().danger), 0);
    EXPECT_GT(text(small, theme().text), 5);

    // Invalid: "0.00" muted, the pointer muted at the centre, no bar.
    PhasePanel invalid;
    invalid.correlation = invalid.shownCorrelation = 0.8f;
    img = paintColumn(invalid, h);
    EXPECT_EQ(probe(img, zeroY), theme().textMuted);
    EXPECT_EQ(probe(img, zeroY - 20), theme().meterTrack);
    EXPECT_EQ(text(invalid, theme().text), 0);
    EXPECT_GT(text(invalid, theme().textMuted), 5);

    // A 40 px column is too short for the bar: nothing is drawn.
    img = paintColumn(mono, 40.0f, 2);
    EXPECT_EQ(countNear(img, theme().frameFill, 0, 40), 120 * 80);
}

// Every size paints without fault, and the panel, which says it is opaque,
// covers every pixel at every scale.
TEST(PhasePanel, AnySizePaintsOpaque) {
    for (const auto& [w, h] : {std::pair{0, 0}, {10, 10}, {40, 40}, {60, 80}, {120, 60}, {349, 583}}) {
        for (int mode = 0; mode < 3; ++mode) {
            PhasePanel p;
            p.mode = mode;
            p.setSize(w, h);
            push(p, 100);
            if (w == 0 || h == 0) continue;
            for (const float scale : {1.0f, 1.25f, 2.0f}) {
                SCOPED_TRACE(testing::Message() << w << " x " << h << " mode " << mode << " scale " << scale);
                // (a snapshot of an opaque component has no alpha channel; a
                // device pixel cut by the component's edge is left out)
                juce::Image img(juce::Image::ARGB, (int)((float)w * scale), (int)((float)h * scale), true);
                {
                    juce::Graphics g(img);
                    g.addTransform(juce::AffineTransform::scale(scale));
                    p.paintEntireComponent(g, true);
                }
                int transparent = 0;
                for (int y = 0; y < img.getHeight(); ++y)
                    for (int x = 0; x < img.getWidth(); ++x) transparent += img.getPixelAt(x, y).getAlpha() != 255;
                EXPECT_EQ(transparent, 0);
            }
        }
    }
}

}  // namespace
}  // namespace vanalume
