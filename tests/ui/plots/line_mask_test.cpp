// The view's own line rasteriser and the device pixels it draws into: the
// coverage is the pixel area a line of the given width covers, the blend is
// the renderer's own, and nothing lands outside the clip.
#include "ui/DevicePixels.h"
#include "ui/plots/LineMask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace vanalume {
namespace {

// Sum of the coverage of a column (0..255 per pixel) over the mask's rows.
int columnCoverage(const LineMask& m, int x, int rows) {
    int sum = 0;
    for (int y = 0; y < rows; ++y) sum += m.coverageAt(x, y);
    return sum;
}

TEST(LineMask, CoverageIsTheAreaTheLineCovers) {
    LineMask m;
    // A horizontal line 1.2 wide along a row's centre covers the row and a
    // tenth of each neighbour; along a row boundary, 0.6 of the two rows.
    m.begin({0, 0, 40, 30});
    const float xs[] = {5.0f, 35.0f}, centre[] = {10.5f, 10.5f}, edge[] = {20.0f, 20.0f};
    m.rasterise(xs, centre, 2, 0.6f);
    EXPECT_EQ(m.coverageAt(20, 10), 255);
    EXPECT_NEAR(m.coverageAt(20, 9), 26, 1);
    EXPECT_NEAR(m.coverageAt(20, 11), 26, 1);
    EXPECT_EQ(m.coverageAt(20, 12), 0);
    m.rasterise(xs, edge, 2, 0.6f);
    EXPECT_NEAR(m.coverageAt(20, 19), 153, 1);
    EXPECT_NEAR(m.coverageAt(20, 20), 153, 1);

    // Sloped lines: a column holds width * sqrt(1 + slope^2) of line area
    // (the distance rule gives a little less at 45 degrees).
    const std::pair<float, double> slopes[] = {{1.0f, 0.06}, {3.0f, 0.03}, {10.0f, 0.03}};
    for (const auto& [slope, tolerance] : slopes) {
        LineMask s;
        s.begin({0, 0, 60, 600});
        const float sx[] = {10.0f, 50.0f}, sy[] = {10.0f, 10.0f + 40.0f * slope};
        s.rasterise(sx, sy, 2, 1.2f);  // 2.4 wide
        const double expected = 2.4 * std::sqrt(1.0 + slope * slope) * 255.0;
        EXPECT_NEAR(columnCoverage(s, 30, 600), expected, expected * tolerance) << "slope " << slope;
    }

    // A lone point is a disc; its area, pi r^2.
    LineMask d;
    d.begin({0, 0, 20, 20});
    const float px[] = {10.3f}, py[] = {9.8f};
    d.rasterise(px, py, 1, 3.0f);
    int total = 0;
    for (int x = 0; x < 20; ++x) total += columnCoverage(d, x, 20);
    EXPECT_NEAR(total, M_PI * 9.0 * 255.0, M_PI * 9.0 * 255.0 * 0.02);

    // A line from far above to far below crosses the area; points that are
    // not finite draw nothing.
    LineMask o;
    o.begin({0, 0, 20, 20});
    const float fx[] = {10.5f, 10.5f, NAN, 5.0f}, fy[] = {-1.0e4f, 1.0e4f, 3.0f, INFINITY};
    o.rasterise(fx, fy, 4, 0.6f);
    EXPECT_EQ(columnCoverage(o, 10, 20), 20 * 255);
    EXPECT_EQ(columnCoverage(o, 5, 20), 0);
}

TEST(LineMask, BlendsAsTheRendererWithinTheClip) {
    for (const auto format : {juce::Image::ARGB, juce::Image::RGB}) {
        juce::Image image(format, 40, 30, false);
        image.clear(image.getBounds(), juce::Colour(0xff203040));
        const auto colour = juce::Colour(0xe64fc3f7);
        juce::Graphics g(image);
        g.reduceClipRegion(0, 0, 20, 30);
        auto target = DevicePixels::of(g);
        ASSERT_TRUE(target.has_value());
        LineMask m;
        m.begin({0, 0, 40, 30});
        const float xs[] = {2.0f, 38.0f}, ys[] = {3.0f, 27.0f};
        m.rasterise(xs, ys, 2, 1.0f);
        juce::Image expected = image.createCopy();
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 20; ++x) {
                // The renderer's fill: a whole pixel takes the colour, a
                // part of one the colour at that coverage.
                juce::PixelARGB p = expected.getPixelAt(x, y).getPixelARGB();
                const int c = m.coverageAt(x, y);
                if (c == 255)
                    p.blend(colour.getPixelARGB());
                else if (c > 0)
                    p.blend(colour.getPixelARGB(), static_cast<juce::uint32>(c));
                expected.setPixelAt(x, y, juce::Colour(p.getUnpremultiplied().getNativeARGB()));
            }
        m.blendInto(*target, colour);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(image.getPixelAt(x, y), expected.getPixelAt(x, y)) << x << "," << y << " format " << format;
        // The mask is clear again for the next line.
        EXPECT_EQ(m.coverageAt(10, 8), 0);
    }
}

TEST(DevicePixels, OnlyWhereTheContextMapsToWholeDevicePixels) {
    juce::Image image(juce::Image::ARGB, 64, 64, true);
    const auto available = [&](auto setUp) {
        juce::Graphics g(image);
        setUp(g);
        return DevicePixels::of(g).has_value();
    };
    EXPECT_TRUE(available([](juce::Graphics&) {}));
    EXPECT_TRUE(available([](juce::Graphics& g) { g.addTransform(juce::AffineTransform::scale(2.0f)); }));
    EXPECT_TRUE(available([](juce::Graphics& g) { g.setOrigin(3, 5); }));
    EXPECT_FALSE(available([](juce::Graphics& g) { g.addTransform(juce::AffineTransform::scale(1.5f)); }));
    EXPECT_FALSE(available([](juce::Graphics& g) { g.addTransform(juce::AffineTransform::translation(0.5f, 0.0f)); }));
    EXPECT_FALSE(available([](juce::Graphics& g) { g.addTransform(juce::AffineTransform::rotation(0.1f)); }));
    EXPECT_FALSE(available([](juce::Graphics& g) {
        juce::Path p;
        p.addEllipse(0.0f, 0.0f, 30.0f, 30.0f);
        g.reduceClipRegion(p);
    }));
    juce::Image mask(juce::Image::SingleChannel, 8, 8, true);
    juce::Graphics g(mask);
    EXPECT_FALSE(DevicePixels::of(g).has_value());
    {
        const DevicePixels::Unavailable unavailable;  // as with another JUCE version
        EXPECT_FALSE(available([](juce::Graphics&) {}));
    }
    EXPECT_TRUE(available([](juce::Graphics&) {}));

    // An opaque fill lands within the clip and nowhere else, straight into
    // the pixels or through the context.
    for (const bool reachable : {true, false}) {
        image.clear(image.getBounds());
        std::optional<DevicePixels::Unavailable> unavailable;
        if (!reachable) unavailable.emplace();
        juce::Graphics h(image);
        h.addTransform(juce::AffineTransform::scale(2.0f));
        h.reduceClipRegion(4, 4, 10, 10);
        EXPECT_EQ(DevicePixels::of(h).has_value(), reachable);
        OpaqueFills fills(h, true);
        fills.setColour(juce::Colours::red);
        fills.fill(juce::Rectangle<int>(0, 0, 32, 32));
        EXPECT_EQ(image.getPixelAt(8, 8), juce::Colours::red) << reachable;
        EXPECT_EQ(image.getPixelAt(27, 27), juce::Colours::red) << reachable;
        EXPECT_EQ(image.getPixelAt(28, 28).getAlpha(), 0) << reachable;
        EXPECT_EQ(image.getPixelAt(7, 7).getAlpha(), 0) << reachable;
    }
}

}  // namespace
}  // namespace vanalume
