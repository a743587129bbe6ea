// Plot view painting: the fast paths paint the same pixels as the plain
// ones (translucent bars blended one by one, the whole spectrograph image
// drawn over its base fill), at one, one and a half and two device pixels
// per point, at half a device pixel's offset and under a clip that is no
// rectangle, and where the renderer's pixels cannot be reached at all
// (another JUCE version); the view's own line rasteriser draws what the
// stroke draws.
#include "ui/plots/PlotView.h"

#include "fixtures/PlotFixtures.h"
#include "ui/DevicePixels.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace vanalume {
namespace {

const plotfixture::Fixture& pinkFixture(int bands) {
    plotfixture::Setup s;
    s.bands = bands;
    s.seconds = 1.5;
    return plotfixture::cached(s);
}

// Largest difference of any channel of any pixel.
int largestDifference(const juce::Image& a, const juce::Image& b) {
    EXPECT_EQ(a.getBounds(), b.getBounds());
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x) {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            worst = std::max({worst, std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                              std::abs(p.getBlue() - q.getBlue()), std::abs(p.getAlpha() - q.getAlpha())});
        }
    return worst;
}

// Where the view paints: a plain component snapshot, or a context at a half
// device pixel offset, or one clipped to an ellipse across the plots (both
// places where the view cannot write whole device pixels itself).
enum class Context { snapshot, halfPixel, ellipse };

juce::Image paintIn(PlotView& view, float scale, Context context) {
    if (context == Context::snapshot) return view.createComponentSnapshot(view.getLocalBounds(), true, scale);
    juce::Image image(juce::Image::ARGB, static_cast<int>(std::ceil(static_cast<float>(view.getWidth()) * scale)) + 1,
                      static_cast<int>(std::ceil(static_cast<float>(view.getHeight()) * scale)) + 1, true,
                      juce::SoftwareImageType());
    juce::Graphics g(image);
    if (context == Context::halfPixel) {
        g.addTransform(juce::AffineTransform::scale(scale).translated(0.5f, 0.5f));
    } else {
        g.addTransform(juce::AffineTransform::scale(scale));
        juce::Path ellipse;
        ellipse.addEllipse(view.getLocalBounds().toFloat().reduced(20.0f, 10.0f));
        g.reduceClipRegion(ellipse);
    }
    view.paintEntireComponent(g, true);
    return image;
}

struct Case {
    int bands, style, channelView, width;
    bool daylight;
    double hoverHz;
    bool horizontal = false;
    bool levelZoom = false;  // bars reach above the plot and stop at its floor
};

TEST(PlotPaint, FastPathsPaintTheSamePixels) {
    const Case cases[] = {
        {bandsThird, styleBars, channelStereo, 800, false, 1000.0},
        {bandsThird, styleBarsFft, channelRight, 640, true, 0.0},
        {bandsFortyEighth, styleBarsFft, channelStereo, 724, false, 250.0},  // bars touching each other
        {bandsFortyEighth, styleBars, channelSum, 300, false, 0.0},          // bars widened into their neighbours
        {bandsThird, styleLine, channelStereo, 724, false, 0.0},
        {bandsFortyEighth, styleLine, channelLeft, 724, true, 0.0, true},
        {bandsThird, styleBars, channelStereo, 500, false, 0.0, true},
        {bandsFortyEighth, styleBarsFft, channelStereo, 724, false, 2000.0, false, true},
        {bandsSixth, styleBars, channelLeft, 640, true, 120.0, false, true},
    };
    for (const auto& c : cases) {
        const auto& f = pinkFixture(c.bands);
        auto snap = makeSpectrumSnapshot();
        copySpectrumSnapshot(*snap, *f.snapshot);
        PlotView view;
        view.theme = getTheme(c.daylight, 0);
        view.setSize(c.width, 420);
        view.snapshot = snap.get();
        SpectrumOptions o;
        o.style = c.style;
        o.channelView = c.channelView;
        o.horizontalSpectrograph = c.horizontal;
        view.setOptions(o);
        view.spectrumArrived();
        for (const auto& column : f.columns) view.spectrograph.pushColumn(column);
        if (c.levelZoom) view.setZoomState(ZoomState{100.0, 8000.0, true, -55.0f, -40.0f, 0.6f});
        if (c.hoverHz > 0.0) view.setHoverFrequency(c.hoverHz);
        const std::pair<float, Context> contexts[] = {
            {1.0f, Context::snapshot},  {1.5f, Context::snapshot}, {2.0f, Context::snapshot},
            {1.0f, Context::halfPixel}, {2.0f, Context::halfPixel}, {1.0f, Context::ellipse},
            {2.0f, Context::ellipse}};
        for (const auto& [scale, context] : contexts) {
            view.fastPaths = false;
            const auto reference = paintIn(view, scale, context);
            view.fastPaths = true;
            const auto fast = paintIn(view, scale, context);
            EXPECT_LE(largestDifference(reference, fast), 1) << "bands " << c.bands << " width " << c.width
                                                            << " scale " << scale << " context "
                                                            << static_cast<int>(context);
            if (context != Context::snapshot) continue;

            // Without the device pixels everything goes through the context,
            // the lines stroked: as the fast paths paint with own lines off.
            view.ownLines = false;
            const auto stroked = paintIn(view, scale, context);
            view.ownLines = true;
            const DevicePixels::Unavailable noDevicePixels;
            const auto fallback = paintIn(view, scale, context);
            EXPECT_LE(largestDifference(stroked, fallback), 1) << "without device pixels: bands " << c.bands
                                                               << " width " << c.width << " scale " << scale;
        }
    }
}

// The view's own rasteriser draws the band line and the FFT traces as the
// renderer strokes them, anti-aliased a little differently: against the
// stroked lines (each picture less the same picture without its lines), the
// ink is within 5 % and the pixels differ by a small part of it (a line half
// a pixel off would differ by most of it).
TEST(PlotPaint, OwnLinesMatchTheStrokedLines) {
    struct LineCase {
        int bands, style, channelView;
    };
    const LineCase cases[] = {
        {bandsFortyEighth, styleBarsFft, channelStereo},
        {bandsFortyEighth, styleBarsFft, channelSum},
        {bandsThird, styleLine, channelStereo},
        {bandsFortyEighth, styleLine, channelLeft},
    };
    for (const auto& c : cases) {
        const auto& f = pinkFixture(c.bands);
        auto snap = makeSpectrumSnapshot();
        copySpectrumSnapshot(*snap, *f.snapshot);
        Theme theme = *getTheme(false, 0), hidden = theme;
        if (c.style == styleLine)
            for (auto* colour : {&hidden.accent, &hidden.channel2, &hidden.channelSum, &hidden.channelLfe})
                *colour = colour->withAlpha(0.0f);
        else
            hidden.fftAlpha = 0.0f;
        PlotView view;
        view.setSize(724, 420);
        view.snapshot = snap.get();
        SpectrumOptions o;
        o.style = c.style;
        o.channelView = c.channelView;
        view.setOptions(o);
        view.spectrumArrived();
        for (const float scale : {1.0f, 2.0f}) {
            const auto paint = [&](const Theme& t, bool own) {
                view.theme = &t;
                view.ownLines = own;
                return view.createComponentSnapshot(view.spectrumPlot.expanded(0, 2), true, scale);
            };
            const auto base = paint(hidden, false), stroked = paint(theme, false), own = paint(theme, true);
            double strokedInk = 0.0, ownInk = 0.0, apart = 0.0;
            for (int y = 0; y < base.getHeight(); ++y)
                for (int x = 0; x < base.getWidth(); ++x) {
                    const auto b = base.getPixelAt(x, y), s = stroked.getPixelAt(x, y), m = own.getPixelAt(x, y);
                    const auto distance = [](juce::Colour p, juce::Colour q) {
                        return std::abs(p.getRed() - q.getRed()) + std::abs(p.getGreen() - q.getGreen()) +
                               std::abs(p.getBlue() - q.getBlue());
                    };
                    strokedInk += distance(s, b);
                    ownInk += distance(m, b);
                    apart += distance(m, s);
                }
            ASSERT_GT(strokedInk, 0.0);
            EXPECT_NEAR(ownInk / strokedInk, 1.0, 0.05) << "style " << c.style << " scale " << scale;
            EXPECT_LT(apart / strokedInk, 0.15) << "style " << c.style << " scale " << scale;
        }
    }
}

}  // namespace
}  // namespace vanalume
