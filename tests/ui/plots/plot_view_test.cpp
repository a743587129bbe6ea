// Plot view: layout, zoom state, hit zones, the mouse operations driven
// through their methods, the FFT column map and the overlays' geometry.
#include "ui/plots/PlotView.h"

#include "core/bands.h"
#include "fixtures/PlotFixtures.h"
#include "plugin/State.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vanalume {
namespace {

using R = juce::Rectangle<int>;

// A view with the default options on 800 x 400.
struct View {
    View(int w = 800, int h = 400) {
        view.setSize(w, h);
        view.onZoomChanged = [this](const ZoomState& z) {
            ++calls;
            last = z;
        };
    }
    PlotView view;
    int calls = 0;
    ZoomState last;
};

// A snapshot with the third-octave band table and every band at `level`.
std::unique_ptr<SpectrumSnapshot> bandSnapshot(int bandsPerOctave = 3, float level = -40.0f) {
    auto snap = makeSpectrumSnapshot();
    auto table = std::make_unique<band_table>();
    const int n = bands_iso(table.get(), 8192, bandsPerOctave);
    snap->bandCount = n;
    snap->bandsPerOctave = bandsPerOctave;
    snap->bands = bandsPerOctave == 3 ? bandsThird : bandsOctave;
    snap->channelCount = 2;
    snap->bandLayoutGeneration = 1;
    for (int i = 0; i < n; ++i) {
        snap->bandCentre[i] = table->centre[i];
        snap->bandLower[i] = table->lower[i];
        snap->bandLabel[i] = table->nominal[i];
        snap->bandLevel[0][i] = snap->bandLevel[1][i] = level;
    }
    snap->topFrequency = table->upper[n - 1];
    return snap;
}

TEST(PlotView, Layout) {
    View v;
    EXPECT_EQ(v.view.spectrumArea, R(0, 0, 800, 229));
    EXPECT_EQ(v.view.spectrumPlot, R(36, 8, 756, 220));
    EXPECT_EQ(v.view.strip, R(0, 231, 800, 14));
    EXPECT_EQ(v.view.spectrographArea, R(0, 247, 800, 153));
    EXPECT_EQ(v.view.spectrographPlot, R(36, 247, 756, 153));
    EXPECT_TRUE(v.view.timeStrip.isEmpty());

    // Height 20: one pixel of spectrum, the strip, one pixel of spectrograph.
    v.view.setSize(800, 20);
    EXPECT_EQ(v.view.spectrumArea, R(0, 0, 800, 1));
    EXPECT_EQ(v.view.strip, R(0, 3, 800, 14));
    EXPECT_EQ(v.view.spectrographArea, R(0, 19, 800, 1));
    EXPECT_TRUE(v.view.spectrumPlot.isEmpty());

    v.view.setSize(800, 0);
    for (const auto& r : {v.view.spectrumArea, v.view.strip, v.view.spectrographArea, v.view.spectrumPlot,
                          v.view.spectrographPlot})
        EXPECT_TRUE(r.isEmpty());

    // Spectrum only: the strip below it, the last 2 px empty.
    v.view.setSize(800, 400);
    auto o = v.view.options;
    o.showSpectrograph = false;
    v.view.setOptions(o);
    EXPECT_EQ(v.view.spectrumArea, R(0, 0, 800, 382));
    EXPECT_EQ(v.view.strip, R(0, 384, 800, 14));
    EXPECT_TRUE(v.view.spectrographArea.isEmpty());

    // Horizontal spectrograph under a spectrum: its own time strip.
    o.showSpectrograph = true;
    o.horizontalSpectrograph = true;
    v.view.setOptions(o);
    EXPECT_EQ(v.view.spectrographPlot, R(36, 247, 756, 139));
    EXPECT_EQ(v.view.timeStrip, R(36, 386, 756, 14));
    // Alone, the strip carries the time labels.
    o.showSpectrum = false;
    v.view.setOptions(o);
    EXPECT_EQ(v.view.spectrographPlot, R(36, 0, 756, 382));
    EXPECT_EQ(v.view.timeStrip, v.view.strip);
    EXPECT_EQ(v.calls, 0);
}

TEST(PlotView, CoordinateMaps) {
    View v;
    EXPECT_FLOAT_EQ(v.view.frequencyToX(20.0), 36.0f);
    EXPECT_FLOAT_EQ(v.view.frequencyToX(20000.0), 792.0f);
    EXPECT_NEAR(v.view.xToFrequency(v.view.frequencyToX(1234.5)), 1234.5, 0.01);
    EXPECT_FLOAT_EQ(v.view.levelToY(0.0f), 8.0f);
    EXPECT_FLOAT_EQ(v.view.levelToY(-90.0f), 228.0f);
    EXPECT_FLOAT_EQ(v.view.levelToY(-500.0f), 228.0f);  // clamped into the shown range
    EXPECT_FLOAT_EQ(v.view.levelToY(12.0f), 8.0f);

    auto o = v.view.options;
    o.horizontalSpectrograph = true;
    v.view.setOptions(o);
    const auto& P = v.view.spectrographPlot;
    EXPECT_NEAR(v.view.yToFrequency(static_cast<float>(P.getBottom())), 20.0, 1e-9);
    EXPECT_NEAR(v.view.yToFrequency(static_cast<float>(P.getY())), 20000.0, 1e-6);
    EXPECT_TRUE(v.view.usesVerticalFrequencyAxis({400.0f, 300.0f}));
    EXPECT_FALSE(v.view.usesVerticalFrequencyAxis({400.0f, 100.0f}));
    EXPECT_NEAR(v.view.frequencyAt({400.0f, static_cast<float>(P.getBottom())}), 20.0, 1e-9);
}

TEST(PlotView, ZoomStateIsSilentAndLimited) {
    View v;
    ZoomState z;
    z.loHz = 1000;
    z.hiHz = 1100;
    v.view.setZoomState(z);
    EXPECT_NEAR(v.view.loHz, 934.4, 0.05);
    EXPECT_NEAR(v.view.hiHz, 1177.2, 0.05);
    z.loHz = 10;
    z.hiHz = 100;
    v.view.setZoomState(z);
    EXPECT_DOUBLE_EQ(v.view.loHz, 20.0);
    EXPECT_DOUBLE_EQ(v.view.hiHz, 200.0);

    z.levelZoomed = true;
    z.loDb = -40;
    z.hiDb = -10;
    v.view.setZoomState(z);
    EXPECT_TRUE(v.view.levelZoomed);
    EXPECT_EQ(v.view.spectrograph.colourBottom, -40.0f);  // the colours follow the level zoom
    EXPECT_EQ(v.view.spectrograph.colourSpan, 30.0f);
    // Outside the limits (-150..20 with the default -90 bottom): refused, old levels kept.
    z.loDb = -200;
    z.hiDb = -100;
    v.view.setZoomState(z);
    EXPECT_FALSE(v.view.levelZoomed);
    EXPECT_EQ(v.view.loDb, -40.0f);
    EXPECT_EQ(v.view.hiDb, -10.0f);
    EXPECT_EQ(v.view.spectrograph.colourBottom, -66.0f);

    // The split moves the layout.
    z.split = 0.3f;
    v.view.setZoomState(z);
    EXPECT_EQ(v.view.spectrumArea.getHeight(), 115);  // 382 * 0.3 = 114.6
    z.split = 5.0f;
    v.view.setZoomState(z);
    EXPECT_FLOAT_EQ(v.view.split, 0.85f);

    // A change of the level range option drops a level zoom.
    z.levelZoomed = true;
    z.loDb = -40;
    z.hiDb = -10;
    v.view.setZoomState(z);
    ASSERT_TRUE(v.view.levelZoomed);
    auto o = v.view.options;
    o.levelBottom = -60.0f;
    v.view.setOptions(o);
    EXPECT_FALSE(v.view.levelZoomed);
    EXPECT_EQ(v.calls, 0);
}

TEST(PlotView, HitZones) {
    View v;
    EXPECT_EQ(v.view.getHitZone({33, 230}), frequencyAxis);  // the strip rule comes first
    EXPECT_EQ(v.view.getHitZone({20, 230}), levelAxis);
    EXPECT_EQ(v.view.getHitZone({400, 100}), plotArea);
    EXPECT_EQ(v.view.getHitZone({20, 300}), plotArea);  // left of a vertical spectrograph
    EXPECT_TRUE(v.view.isInPlot({36, 8}));
    EXPECT_TRUE(v.view.isInPlot({791.9f, 227.9f}));
    EXPECT_FALSE(v.view.isInPlot({792, 100}));
    EXPECT_FALSE(v.view.isInPlot({400, 228}));
    EXPECT_FALSE(v.view.isInPlot({400, 235}));  // the strip
    EXPECT_TRUE(v.view.isInPlot({400, 300}));

    auto o = v.view.options;
    o.horizontalSpectrograph = true;
    v.view.setOptions(o);
    EXPECT_EQ(v.view.getHitZone({20, 300}), frequencyAxis);
}

TEST(PlotView, SelectionDragsSnapAndThreshold) {
    View v;
    auto snap = bandSnapshot();
    v.view.snapshot = snap.get();
    v.view.spectrumArrived();
    ASSERT_GE(v.view.bandEdges.size(), 30u);

    const float y = 238.0f;  // on the strip
    const float x1000 = v.view.frequencyToX(1000.0), x1100 = v.view.frequencyToX(1100.0);
    // A 3 px drag changes nothing; 4 px zooms.
    v.view.pressAt({x1000, y}, false);
    EXPECT_EQ(v.view.dragMode, selectFrequency);
    v.view.releaseAt({x1000 + 3.0f, y});
    EXPECT_EQ(v.calls, 0);
    EXPECT_EQ(v.view.dragMode, dragNone);
    v.view.pressAt({x1000, y}, false);
    v.view.releaseAt({x1000 + 4.0f, y});
    EXPECT_EQ(v.calls, 1);

    // 1000..1100 Hz snaps to whole third-octave bands spanning at least 0.999 * 2^(1/3).
    v.view.zoomToFrequencies({20, 20000}, false);
    v.view.pressAt({x1000, y}, false);
    v.view.updateDrag({x1100, y});
    v.view.releaseAt({x1100, y});
    EXPECT_GE(v.view.hiHz / v.view.loHz, 1.2586611288449783);
    bool loOnEdge = false, hiOnEdge = false;
    for (double e : v.view.bandEdges) {
        loOnEdge |= std::abs(e - v.view.loHz) < 1e-3;
        hiOnEdge |= std::abs(e - v.view.hiHz) < 1e-3;
    }
    EXPECT_TRUE(loOnEdge);
    EXPECT_TRUE(hiOnEdge);
    EXPECT_EQ(v.last.loHz, v.view.loHz);

    // Without snapping: exactly a third of an octave around 1048.8 Hz.
    auto o = v.view.options;
    o.snapZoom = false;
    v.view.setOptions(o);
    v.view.zoomToFrequencies({1000, 1100}, true);
    EXPECT_NEAR(v.view.hiHz / v.view.loHz, std::pow(2.0, 1.0 / 3.0), 1e-12);
    EXPECT_NEAR(std::sqrt(v.view.loHz * v.view.hiHz), std::sqrt(1.1e6), 1e-9);

    // A level selection on the level axis.
    v.view.pressAt({20, v.view.levelToY(-20.0f)}, false);
    EXPECT_EQ(v.view.dragMode, selectLevel);
    v.view.releaseAt({20, v.view.levelToY(-50.0f)});
    EXPECT_TRUE(v.view.levelZoomed);
    EXPECT_NEAR(v.view.loDb, -50.0f, 0.01f);
    EXPECT_NEAR(v.view.hiDb, -20.0f, 0.01f);
}

juce::MouseEvent mouseAt(juce::Component& c, juce::Point<float> p) {
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, {},
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &c, &c, now, p, now, 1, false);
}

// The strip's hit zone reaches 6 px left of the plot: a drag from there
// selects along the frequency axis as one from the plot's left edge does,
// with the strip's cursor, whichever views share the strip and however the
// spectrograph runs.
TEST(PlotView, StripDragFromLeftOfThePlot) {
    auto snap = bandSnapshot();
    struct Layout {
        bool spectrograph, horizontal;
    };
    for (const auto layout : {Layout{true, false}, Layout{true, true}, Layout{false, false}}) {
        SCOPED_TRACE(juce::String("spectrograph ") + (layout.spectrograph ? "shown" : "hidden") +
                     (layout.horizontal ? ", horizontal" : ""));
        const auto drag = [&](float offset) {
            auto v = std::make_unique<View>();
            auto o = v->view.options;
            o.showSpectrograph = layout.spectrograph;
            o.horizontalSpectrograph = layout.horizontal;
            v->view.setOptions(o);
            v->view.snapshot = snap.get();
            v->view.spectrumArrived();
            auto& view = v->view;
            const float y = static_cast<float>(view.strip.getCentreY());
            const juce::Point<float> from(static_cast<float>(view.plotLeft) + offset, y),
                to(view.frequencyToX(2000.0), y);
            view.mouseMove(mouseAt(view, from));
            EXPECT_EQ(view.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::LeftRightResizeCursor));
            view.mouseDown(mouseAt(view, from));
            view.mouseDrag(mouseAt(view, {from.x + 40.0f, y}));
            EXPECT_EQ(view.dragMode, selectFrequency);
            EXPECT_DOUBLE_EQ(view.anchorHz, 20.0);
            view.mouseDrag(mouseAt(view, to));
            view.mouseUp(mouseAt(view, to));
            return v;
        };
        const auto fromEdge = drag(0.0f), fromZone = drag(-3.0f);
        ASSERT_EQ(fromEdge->calls, 1);
        EXPECT_EQ(fromZone->calls, 1);
        EXPECT_DOUBLE_EQ(fromZone->view.loHz, fromEdge->view.loHz);
        EXPECT_DOUBLE_EQ(fromZone->view.hiHz, fromEdge->view.hiHz);
        EXPECT_LT(fromZone->view.hiHz, 2500.0);
    }
}

TEST(PlotView, SplitDrag) {
    View v;
    // Down 4 px and across 2: the strip drag becomes a split move.
    v.view.pressAt({400, 238}, false);
    EXPECT_TRUE(v.view.splitPending);
    v.view.updateDrag({402, 242});
    EXPECT_EQ(v.view.dragMode, moveSplit);
    EXPECT_NEAR(v.view.split, 0.6f + 4.0f / 382.0f, 1e-6f);
    EXPECT_EQ(v.calls, 1);
    v.view.updateDrag({402, 2000});  // clamped at 0.85
    EXPECT_FLOAT_EQ(v.view.split, 0.85f);
    EXPECT_EQ(v.calls, 2);
    v.view.updateDrag({402, 2100});  // same split: no callback
    EXPECT_EQ(v.calls, 2);
    v.view.updateDrag({402, -2000});
    EXPECT_FLOAT_EQ(v.view.split, 0.2f);
    v.view.releaseAt({402, -2000});
    EXPECT_EQ(v.view.dragMode, dragNone);
    EXPECT_EQ(v.calls, 3);
    EXPECT_FLOAT_EQ(v.last.split, 0.2f);

    // Across first: a selection for good.
    View w;
    w.view.pressAt({400, 238}, false);
    w.view.updateDrag({404, 239});
    EXPECT_EQ(w.view.dragMode, selectFrequency);
    w.view.updateDrag({404, 300});
    EXPECT_EQ(w.view.dragMode, selectFrequency);
}

TEST(PlotView, PanWheelAndPinch) {
    View v;
    // A vertical wheel zooming out at the full range stays there.
    v.view.applyWheel({400, 100}, 0.0f, -1.0f, false);
    EXPECT_DOUBLE_EQ(v.view.loHz, 20.0);
    EXPECT_DOUBLE_EQ(v.view.hiHz, 20000.0);
    // A horizontal wheel does nothing at the full range.
    const int calls = v.calls;
    v.view.applyWheel({400, 100}, 1.0f, 0.0f, false);
    EXPECT_EQ(v.calls, calls);

    // Shift-wheel one unit up around -30 dB on -90..0.
    v.view.applyWheel({400, v.view.levelToY(-30.0f)}, 0.0f, 1.0f, true);
    EXPECT_TRUE(v.view.levelZoomed);
    EXPECT_NEAR(v.view.loDb, -43.39f, 0.01f);
    EXPECT_NEAR(v.view.hiDb, -23.31f, 0.01f);

    // Pinch by 4 around 1 kHz: a quarter of the log range, anchored at 1 kHz.
    v.view.applyMagnify({v.view.frequencyToX(1000.0), 100}, 4.0f);
    EXPECT_NEAR(v.view.hiHz / v.view.loHz, std::pow(1000.0, 0.25), 1e-9);
    EXPECT_NEAR(v.view.loHz, 1000.0 * std::pow(0.02, 0.25), 1e-4);
    // Pan: the content follows the pointer.
    const double lo = v.view.loHz, hi = v.view.hiHz;
    const double under400 = v.view.xToFrequency(400.0f);
    v.view.pressAt({400, 100}, false);
    EXPECT_EQ(v.view.dragMode, pan);
    v.view.updateDrag({500, 102});  // mostly across: frequency pan
    EXPECT_NEAR(v.view.xToFrequency(500.0f), under400, 1e-4);
    EXPECT_NEAR(v.view.hiHz / v.view.loHz, hi / lo, 1e-9);
    const auto [b, t] = std::make_pair(v.view.loDb, v.view.hiDb);
    v.view.updateDrag({402, 150});  // now mostly down: level pan, frequencies back
    EXPECT_DOUBLE_EQ(v.view.loHz, lo);
    EXPECT_GT(v.view.hiDb, t);
    EXPECT_NEAR(v.view.hiDb - v.view.loDb, t - b, 1e-3);
    v.view.releaseAt({402, 150});
}

TEST(PlotView, DoubleClickFitsLevels) {
    View v;
    auto snap = bandSnapshot(3, -200.0f);
    snap->bandLevel[0][10] = -71.6f;
    snap->bandLevel[1][20] = -12.3f;
    v.view.snapshot = snap.get();
    v.view.zoomToFrequencies({100, 200}, false);
    v.view.doubleClickAt({400, 100});
    EXPECT_DOUBLE_EQ(v.view.loHz, 20.0);
    EXPECT_DOUBLE_EQ(v.view.hiHz, 20000.0);
    EXPECT_TRUE(v.view.levelZoomed);
    EXPECT_EQ(v.view.loDb, -72.0f);
    EXPECT_EQ(v.view.hiDb, -2.0f);
    // On the level axis: back to the option's range.
    v.view.doubleClickAt({20, 100});
    EXPECT_FALSE(v.view.levelZoomed);
    EXPECT_FALSE(v.last.levelZoomed);
}

TEST(PlotView, ZoomSurvivesTheSavedState) {
    View v;
    ViewState saved;
    v.view.onZoomChanged = [&](const ZoomState& z) { saved.storeZoom(z); };  // what the editor does
    v.view.zoomToFrequencies({300, 3000}, false);
    v.view.setLevelZoom({-66.5f, -20.25f});
    v.view.pressAt({400, 238}, false);
    v.view.updateDrag({400, 250});
    v.view.releaseAt({400, 250});

    juce::MemoryBlock block;
    saveViewState(saved, block);
    ViewState restored;
    restoreViewState(restored, block.getData(), static_cast<int>(block.getSize()));
    View w;
    w.view.setZoomState(restored.zoom());  // what the editor does on a restore
    EXPECT_DOUBLE_EQ(w.view.loHz, v.view.loHz);
    EXPECT_DOUBLE_EQ(w.view.hiHz, v.view.hiHz);
    EXPECT_TRUE(w.view.levelZoomed);
    EXPECT_FLOAT_EQ(w.view.loDb, -66.5f);
    EXPECT_FLOAT_EQ(w.view.hiDb, -20.25f);
    EXPECT_FLOAT_EQ(w.view.split, v.view.split);
    EXPECT_EQ(w.view.spectrumPlot, v.view.spectrumPlot);
    EXPECT_EQ(w.calls, 0);
}

std::vector<juce::Point<float>> vertices(const juce::Path& path, int& subPaths);

TEST(PlotView, FftColumnMap) {
    View v(144, 400);  // a plot of 100 columns
    ASSERT_EQ(v.view.plotRight - v.view.plotLeft, 100);
    EXPECT_EQ(fftPieceColumns(100, 0), 48);
    EXPECT_EQ(fftPieceColumns(100, 1), 48);
    EXPECT_EQ(fftPieceColumns(100, 2), 4);
    EXPECT_EQ(fftPieceColumns(100, 3), 0);

    auto snap = bandSnapshot();
    snap->hasRaw = true;
    snap->rawBinCount = 1024;
    snap->binWidth = 48000.0 / 4096;  // 11.7 Hz: the top bins end at 12 kHz, below the 20 kHz axis
    for (int k = 0; k < 1024; ++k) snap->rawLevel[0][k] = snap->rawLevel[1][k] = -100.0f + 0.05f * k;
    v.view.snapshot = snap.get();
    v.view.buildBinMap();
    ASSERT_EQ(v.view.firstBin.size(), 100u);
    // A column beyond the last bin interpolates at the last bin.
    EXPECT_GT(v.view.firstBin[99], v.view.lastBin[99]);
    EXPECT_FLOAT_EQ(v.view.fractionalBin[99], 1023.0f);
    EXPECT_FLOAT_EQ(v.view.columnLevel(99, 0), snap->rawLevel[0][1023]);
    // A low column narrower than a bin interpolates between its neighbours.
    EXPECT_LT(v.view.lastBin[0], v.view.firstBin[0]);
    // A wide column takes the largest of its bins.
    const int c = 90;
    ASSERT_GT(v.view.lastBin[c], v.view.firstBin[c]);
    EXPECT_FLOAT_EQ(v.view.columnLevel(c, 0), snap->rawLevel[0][v.view.lastBin[c]]);
    // A weighting adds its gain at the column's geometric centre.
    snap->weighting = 1;
    v.view.spectrumArrived();
    EXPECT_EQ(v.view.binMapWidth, -1);
    v.view.buildBinMap();
    EXPECT_NE(v.view.weightingOffset[10], 0.0f);

    // The FFT trace is stroked in three pieces; the last one starts at the second's last point.
    auto o = v.view.options;
    o.style = styleBarsFft;
    v.view.setOptions(o);
    v.view.ownLines = false;  // stroked, not rasterised whole by the view
    juce::Image image(juce::Image::ARGB, 144, 400, true);
    juce::Graphics g(image);
    v.view.paint(g);
    EXPECT_FALSE(v.view.tracePaths[0].isEmpty());  // lines, not lone points
    EXPECT_FALSE(v.view.tracePaths[1].isEmpty());
    const auto bounds = v.view.tracePaths[0].getBounds();
    EXPECT_FLOAT_EQ(bounds.getX(), 36.0f + 95.5f);
    EXPECT_FLOAT_EQ(bounds.getRight(), 36.0f + 99.5f);
    int subPaths = 0;
    EXPECT_EQ(vertices(v.view.tracePaths[0], subPaths).size(), 5u);  // the join point and 4 columns
    EXPECT_EQ(subPaths, 1);
}

// Points of a path: (x, y) of every vertex; the count of sub-paths.
std::vector<juce::Point<float>> vertices(const juce::Path& path, int& subPaths) {
    std::vector<juce::Point<float>> out;
    subPaths = 0;
    for (juce::Path::Iterator it(path); it.next();) {
        if (it.elementType == juce::Path::Iterator::startNewSubPath) ++subPaths;
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            out.push_back({it.x1, it.y1});
    }
    return out;
}

TEST(PlotView, LineStyleKeepsOneBandBeyondEachEnd) {
    View v;
    auto snap = bandSnapshot();
    v.view.snapshot = snap.get();
    auto o = v.view.options;
    o.style = styleLine;
    v.view.setOptions(o);
    v.view.zoomToFrequencies({1000, 2000}, false);
    juce::Image image(juce::Image::ARGB, 800, 400, true);
    juce::Graphics g(image);
    v.view.paint(g);
    const double Q = std::pow(2.0, 0.5 / 3.0);
    int inside = 0;
    for (int i = 0; i < snap->bandCount; ++i)
        if (snap->bandCentre[i] >= 1000.0 / Q && snap->bandCentre[i] <= 2000.0 * Q) ++inside;
    int subPaths = 0;
    const auto main = vertices(v.view.tracePaths[0], subPaths);
    EXPECT_EQ(subPaths, 1);
    EXPECT_EQ(static_cast<int>(main.size()), inside + 2);
    EXPECT_LT(main.front().x, v.view.frequencyToX(1000.0 / Q));
    EXPECT_GT(main.back().x, v.view.frequencyToX(2000.0 * Q));
    // Stereo: the second trace runs through the same bands.
    EXPECT_EQ(vertices(v.view.tracePaths[1], subPaths).size(), main.size());
}

TEST(PlotView, SpectrographImageSize) {
    View v(336, 400);
    auto snap = bandSnapshot();
    v.view.snapshot = snap.get();
    auto o = v.view.options;
    o.showSpectrum = false;
    o.horizontalSpectrograph = true;
    v.view.setOptions(o);
    v.view.setSize(344, 118);  // a plot of 300 x 100
    ASSERT_EQ(v.view.spectrographPlot.getWidth(), 300);
    ASSERT_EQ(v.view.spectrographPlot.getHeight(), 100);
    v.view.buildSpectrographMap(2.0f);
    EXPECT_EQ(v.view.spectrograph.image.getWidth(), 200);   // frequency pixels
    EXPECT_EQ(v.view.spectrograph.image.getHeight(), 600);  // rows
    EXPECT_EQ(v.view.spectrograph.rows, 600);
    // Low frequencies first: the top pixel lies between the last two band centres.
    EXPECT_EQ(v.view.spectrograph.pixelBand.front(), 0);
    EXPECT_EQ(v.view.spectrograph.pixelBand.back(), snap->bandCount - 2);
    EXPECT_GT(v.view.spectrograph.pixelFraction.back(), 0.8f);
}

// The spectrograph's far edge (the top of a vertical one, the left of a
// horizontal one) shows its oldest row however the image meets the device
// pixels: with the plot view placed in a content component scaled by the
// window size, as the editor places it, after 14 s of silence and 1.5 s of
// noise on a 12 s picture, the older part of the plot and everything beyond
// it is painted exactly as after silence alone, while the newest rows show
// the noise. The view's top at 58 or 59 points puts the plot's edges into
// device pixels at most of these scales.
TEST(PlotView, SpectrographFarEdgeShowsTheOldestRow) {
    auto snap = bandSnapshot();
    snap->framePeriod = 0.0341;
    auto column = std::make_unique<SpectrographColumn>();
    column->bandLayoutGeneration = snap->bandLayoutGeneration;
    column->bandCount = snap->bandCount;
    column->channelCount = 2;
    struct Case {
        int viewTop;
        bool horizontal;
        float windowSize, display;
    };
    std::vector<Case> cases;
    for (const int viewTop : {58, 59})
        for (const bool horizontal : {false, true})
            for (const auto& [windowSize, display] : {std::pair{0.75f, 1.0f}, {1.0f, 1.0f}, {1.25f, 1.0f}, {1.5f, 1.0f},
                                                     {0.75f, 2.0f}, {1.0f, 2.0f}, {1.25f, 2.0f}})
                cases.push_back({viewTop, horizontal, windowSize, display});
    for (const auto& c : cases) {
        const float k = c.windowSize * c.display;
        SCOPED_TRACE("scale " + juce::String(k) + (c.horizontal ? " horizontal" : " vertical") + ", view top " +
                     juce::String(c.viewTop));
        const auto paint = [&](double noiseSeconds) {
            juce::Component window, content;
            PlotView view;
            auto o = view.options;
            o.horizontalSpectrograph = c.horizontal;
            view.setOptions(o);
            view.snapshot = snap.get();
            view.spectrumArrived();
            content.setBounds(0, 0, 1120, 680);
            content.addAndMakeVisible(view);
            view.setBounds(13, c.viewTop, 761, 407);
            content.setTransform(juce::AffineTransform::scale(c.windowSize));
            window.setSize(juce::roundToInt(1120.0f * c.windowSize), juce::roundToInt(680.0f * c.windowSize));
            window.addAndMakeVisible(content);
            // The first paint sizes the image; the rows then fall due one by one.
            window.createComponentSnapshot(window.getLocalBounds(), true, c.display);
            for (int i = 0; i * 0.0341 < 14.0 + noiseSeconds; ++i) {
                const float level = i * 0.0341 < 14.0 ? -150.0f : -10.0f;
                for (int b = 0; b < column->bandCount; ++b) column->level[0][b] = column->level[1][b] = level;
                view.spectrograph.pushColumn(*column);
            }
            EXPECT_NE(view.spectrograph.rowsWritten % view.spectrograph.rows, 0);  // the ring has wrapped
            auto image = window.createComponentSnapshot(window.getLocalBounds(), true, c.display);
            return std::make_pair(image, (view.spectrographPlot + view.getPosition()).toFloat() * k);
        };
        const auto [noise, plot] = paint(1.5);
        const auto silence = paint(0.0).first;
        const juce::Image::BitmapData a(noise, juce::Image::BitmapData::readOnly),
            b(silence, juce::Image::BitmapData::readOnly);
        int far = 0, near = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                if (a.getPixelColour(x, y) == b.getPixelColour(x, y)) continue;
                const bool older = c.horizontal ? y >= plot.getY() - 1.0f && x < plot.getX() + plot.getWidth() / 3.0f
                                                : y < plot.getY() + plot.getHeight() / 3.0f;
                far += older;
                near += c.horizontal ? x == static_cast<int>(plot.getRight()) - 2
                                     : y == static_cast<int>(plot.getBottom()) - 2;
            }
        EXPECT_EQ(far, 0);
        EXPECT_GT(near, static_cast<int>((c.horizontal ? plot.getHeight() : plot.getWidth()) / 2.0f));
    }
}

TEST(PlotView, ReadoutBox) {
    View v;
    auto snap = bandSnapshot();
    v.view.snapshot = snap.get();
    v.view.setHoverFrequency(1000.0);
    ASSERT_GE(v.view.hoverBand, 0);
    EXPECT_NEAR(snap->bandCentre[v.view.hoverBand], 1000.0f, 1.0f);

    ReadoutCell cells[3][3];
    // Stereo: three rows, " dBFS" only after R.
    EXPECT_EQ(v.view.readoutRows(cells), 3);
    EXPECT_EQ(cells[0][0].text, "1 kHz");
    EXPECT_EQ(cells[0][1].text, " 1/3 oct");
    EXPECT_EQ(cells[1][0].text, "L");
    EXPECT_TRUE(cells[1][2].text.isEmpty());
    EXPECT_EQ(cells[2][0].text, "R");
    EXPECT_EQ(cells[2][2].text, " dBFS");
    EXPECT_EQ(cells[2][1].text, " " + juce::String::charToString(0x2212) + "40.0");
    EXPECT_EQ(v.view.readoutBox(1.0f).getHeight(), 53.0f);

    auto o = v.view.options;
    o.channelView = channelLeft;
    v.view.setOptions(o);
    EXPECT_EQ(v.view.readoutRows(cells), 2);
    EXPECT_EQ(cells[1][2].text, " dBFS");
    EXPECT_EQ(v.view.readoutBox(1.0f).getHeight(), 38.0f);
    // 5.1 with the LFE trace: the main trace's name and an LFE row.
    o.singleTrace = o.surround = o.showLfeTrace = true;
    snap->lfeTrace = true;
    v.view.setOptions(o);
    EXPECT_EQ(v.view.readoutRows(cells), 3);
    EXPECT_EQ(cells[1][0].text, "L+R+C+Ls+Rs");
    EXPECT_EQ(cells[2][0].text, "LFE");

    // The box opens to the right of the line, and flips left near the right edge.
    bool flipped = true;
    auto box = v.view.readoutBox(1.0f, &flipped);
    EXPECT_FALSE(flipped);
    EXPECT_FLOAT_EQ(box.getX(), std::round(v.view.frequencyToX(snap->bandCentre[v.view.hoverBand])));
    v.view.setHoverFrequency(16000.0);
    const float x = v.view.frequencyToX(snap->bandCentre[v.view.hoverBand]);
    box = v.view.readoutBox(1.0f, &flipped);
    ASSERT_GT(x + box.getWidth(), 800.0f - 2.0f);
    EXPECT_TRUE(flipped);
    EXPECT_NEAR(box.getRight(), x, 0.5f);
}

TEST(PlotView, TagsStayInside) {
    View v(300, 200);
    juce::Image image(juce::Image::ARGB, 300, 200, true);
    juce::Graphics g(image);
    const auto left = v.view.drawTag(g, {5, 50}, "1.25 kHz", true, false, 1.0f);
    EXPECT_EQ(left.getX(), 0.0f);
    const auto right = v.view.drawTag(g, {295, 50}, "1.25 kHz", false, true, 1.0f);
    EXPECT_EQ(right.getRight(), 300.0f);
    EXPECT_EQ(right.getY(), 31.0f);
    // Narrower than the tag: the right edge wins and nothing asserts.
    View narrow(20, 200);
    const auto tight = narrow.view.drawTag(g, {5, 50}, "1.25 kHz", false, false, 1.0f);
    EXPECT_EQ(tight.getRight(), 20.0f);
}

TEST(PlotView, PeakMarkerInterpolatesRawBins) {
    View v;
    auto snap = bandSnapshot(3, -60.0f);
    snap->hasRaw = true;
    snap->rawBinCount = 4096;
    snap->binWidth = 48000.0 / 8192;
    for (int k = 0; k < 4096; ++k) snap->rawLevel[0][k] = snap->rawLevel[1][k] = -120.0f;
    // A parabola peaking a quarter of a bin above bin 171.
    const int k0 = 171;
    for (int d = -1; d <= 1; ++d) snap->rawLevel[0][k0 + d] = -20.0f - 4.0f * (d - 0.25f) * (d - 0.25f);
    v.view.snapshot = snap.get();
    const auto peak = v.view.findPeak();
    ASSERT_GE(peak.band, 0);
    EXPECT_NEAR(peak.frequency, (k0 + 0.25) * snap->binWidth, 1e-6);
    EXPECT_NEAR(snap->bandCentre[peak.band], 1000.0f, 1.0f);
    EXPECT_EQ(peak.level, -60.0f);  // the band's level in the channel of the peak

    // Equal peaks: the first wins.
    for (int d = -1; d <= 1; ++d) snap->rawLevel[0][k0 + 50 + d] = snap->rawLevel[0][k0 + d];
    EXPECT_NEAR(v.view.findPeak().frequency, (k0 + 0.25) * snap->binWidth, 1e-6);
    // A flat top (no curvature) keeps the bin's own frequency.
    snap->rawLevel[0][k0 - 1] = snap->rawLevel[0][k0] = snap->rawLevel[0][k0 + 1] = -10.0f;
    v.view.zoomToFrequencies({(k0 - 0.5) * snap->binWidth, (k0 - 0.5) * snap->binWidth * 2.0}, false);
    EXPECT_NEAR(v.view.findPeak().frequency, k0 * snap->binWidth, 1e-6);
}

}  // namespace
}  // namespace vanalume
