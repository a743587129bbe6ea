// Plot view painting: the stage order, the level axis, the frequency strip,
// the spectrum in its three styles with the FFT column map, the messages,
// and the spectrograph's pixel map, grid and labels.
#include "ui/plots/PlotView.h"

#include "core/bands.h"
#include "core/spectrum.h"
#include "ui/DevicePixels.h"
#include "ui/Drawing.h"
#include "ui/JuceCompat.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace vanalume {

namespace {

// Lets a stroke be skipped before any edge table is built when the current clip leaves nothing to
// draw.
bool clipIsEmpty(juce::Graphics& g) { return g.getClipBounds().isEmpty(); }

// The context maps points onto whole device pixels at the given scale and
// clips to rectangles: where the shortcuts that write, or leave out, whole
// device pixels paint what the plain way paints.
bool onDevicePixels(juce::Graphics& g, float scale) {
    // True only when the context offers a device-pixel view and its scale equals the paint scale
    // exactly; any difference sends callers back to the plain Graphics calls.
    const auto device = DevicePixels::of(g);
    return device && static_cast<float>(device->scale()) == scale;
}

// A rectangle whose edges lie on device pixels, in device pixels.
juce::Rectangle<int> deviceRect(juce::Rectangle<float> r, float s) {
    // Each edge is rounded on its own, and width and height come from the rounded far edges. That
    // way two rectangles sharing an edge in points also share it in device pixels. Example: x 10.2
    // to 20.6 at s = 2 gives x0 = 20 and width lround(41.2) - 20 = 21.
    const int x0 = static_cast<int>(std::lround(r.getX() * s)), y0 = static_cast<int>(std::lround(r.getY() * s));
    return {x0, y0, static_cast<int>(std::lround(r.getRight() * s)) - x0,
            static_cast<int>(std::lround(r.getBottom() * s)) - y0};
}

// Fills the area of a histogram in device pixels: column i spans x from
// edges[i] to edges[i + 1] and rises heights[i] from the base. Rows that
// neighbouring columns share go into one rectangle (each rectangle is closed
// when a lower column ends it), so the renderer fills wide spans instead of
// one narrow span per column and row. place(x0, x1, h0, h1) gives the
// rectangle of the columns x0..x1 between heights h0 and h1.
template <typename Place>
void fillHistogram(OpaqueFills& fills, const std::vector<int>& edges, const std::vector<int>& heights,
                   std::vector<std::pair<int, int>>& open, Place place) {
    // Stack of (first x, height) with heights strictly rising. It is reused between calls so its
    // storage stays allocated.
    open.clear();  // (first x, height), heights rising
    const size_t n = heights.size();
    // Runs one step past the last column with height 0, which closes every open rectangle. Because
    // of this step, edges must hold heights.size() + 1 entries.
    for (size_t i = 0; i <= n; ++i) {
        // Negative heights count as 0, so they never open a rectangle.
        const int h = i < n ? std::max(heights[i], 0) : 0, x = edges[i];
        int start = x;
        // Each entry taller than the new column is closed at x. It spans from its own first x up
        // to its top, and down to whichever is higher: the new height or the next open height.
        // Example: heights {3, 5, 2} on edges {0, 10, 20, 30} give x 10..20 at 3..5, then 0..20 at
        // 2..3, then 0..30 at 0..2. That is three fills instead of eight row spans.
        while (!open.empty() && open.back().second > h) {
            const auto [x0, top] = open.back();
            open.pop_back();
            fills.fill(place(x0, x, std::max(h, open.empty() ? 0 : open.back().second), top));
            // The lower level that follows starts at the leftmost popped column, so its span runs
            // back under the taller neighbours.
            start = x0;
        }
        // An equal height just continues the open entry. Only a strictly higher column opens a new
        // one, which keeps the stack rising.
        if (h > 0 && (open.empty() || open.back().second < h)) open.push_back({start, h});
    }
}

// Fills a list of device-aligned rectangles one by one: each goes straight
// to the span filler, where filling the list as one shape would build and
// sort an edge table over the whole plot on every paint.
void fillRects(juce::Graphics& g, const juce::RectangleList<float>& list, juce::Colour colour) {
    // An empty list leaves the context's colour untouched.
    if (list.isEmpty()) return;
    g.setColour(colour);
    for (const auto& r : list) g.fillRect(r);
}

// Strokes a short piece of a trace with the clip narrowed to the piece: the
// renderer builds a path's edge table over the whole clip, so a piece in a
// plot-sized clip would cost the plot's height in scan lines.
// The outline goes into a path kept between pieces (what strokePath would
// build in a fresh one each time), so its storage is reused.
void strokePiece(juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& stroke, bool narrowClip,
                 juce::Path& outline) {
    // Without the narrow-clip path, the whole path goes to strokePath in one call.
    if (!narrowClip) {
        g.strokePath(path, stroke);
        return;
    }
    juce::Graphics::ScopedSaveState saved(g);
    // The clip is widened by the stroke thickness plus 2 points and rounded outward to whole
    // pixels. This keeps the round ends and antialiased edges inside it.
    g.reduceClipRegion(path.getBounds().expanded(stroke.getStrokeThickness() + 2.0f).getSmallestIntegerContainer());
    // The context's physical pixel scale is passed as the extra accuracy, so curve flattening
    // follows the device resolution.
    stroke.createStrokedPath(outline, path, {}, g.getInternalContext().getPhysicalPixelScaleFactor());
    g.fillPath(outline);
}

}  // namespace

// Gives the number of columns that piece holds, and 0 once the pieces run past the end. Example:
// with columns = 2 * kFftPieceColumns + 7, pieces 0 and 1 get kFftPieceColumns, piece 2 gets 7 and
// piece 3 gets 0. That 0 ends the loop in strokeFftTrace.
int fftPieceColumns(int columns, int piece) {
    return std::clamp(columns - piece * kFftPieceColumns, 0, kFftPieceColumns);
}

//==============================================================================
void PlotView::paint(juce::Graphics& g) {
    // The start time feeds lastPaintMs below, which measures the whole paint.
    const double start = juce::Time::getMillisecondCounterHiRes();
    const float scale = deviceScale(g);
    // The bars are laid out first, because barsOpaque and fillAroundBars both need the rectangles
    // before the background is filled.
    const bool bars = layoutBars(scale);
    // Opaque bars are whole device pixels: only where the context maps points
    // onto them exactly and clips to rectangles.
    barsOpaque = bars && fastPaths && !barsOverlap && onDevicePixels(g, scale) && theme->panelFill.isOpaque() &&
                 theme->plotGrid.isOpaque();
    {
        // The spectrograph fills its own plot; opaque bars cover their part
        // of the spectrum plot, which is filled around them.
        juce::Graphics::ScopedSaveState saved(g);
        // The spectrograph plot is cut out here and painted later by paintSpectrograph, so these
        // pixels are not filled twice.
        if (!spectrographPlot.isEmpty()) g.excludeClipRegion(spectrographPlot);
        if (barsOpaque) g.excludeClipRegion(spectrumPlot);
        OpaqueFills fills(g, fastPaths);
        fills.setColour(theme->panelFill);
        fills.fill(getLocalBounds());
    }
    // With opaque bars, the spectrum plot's panel fill goes only where no bar will cover it.
    if (barsOpaque) fillAroundBars(g, scale);

    if (snapshot != nullptr && snapshot->channelCount > 0) {
        // spectrumArrived sets binMapWidth to -1 when the bin count, bin width or weighting
        // changes, so this check also catches those changes as well as a new plot width.
        if (snapshot->hasRaw && binMapWidth != plotRight - plotLeft) buildBinMap();
        // The spectrograph map depends on plot size, device scale, band layout and orientation.
        // spectrumArrived forces a rebuild by setting sgMapWidth to -1.
        if (!spectrographPlot.isEmpty() &&
            (spectrographPlot.getWidth() != sgMapWidth || spectrographPlot.getHeight() != sgMapHeight ||
             !compat::approximatelyEqual(scale, sgMapScale) || snapshot->bandLayoutGeneration != sgMapGeneration ||
             options.horizontalSpectrograph != sgMapHorizontal))
            buildSpectrographMap(scale);
    }
    // The spectrum paints its level grid and labels before the strip and spectrograph. The
    // readout, peak marker and selection come last so they sit on top.
    if (!spectrumArea.isEmpty()) paintSpectrum(g, scale);
    if (!strip.isEmpty()) paintFrequencyStrip(g, scale);
    if (!spectrographArea.isEmpty()) paintSpectrograph(g, scale);
    if (options.spectrumAvailable) {
        // The readout is hidden while any drag is in progress.
        if (dragMode == dragNone) paintReadout(g, scale);
        if (options.peakTracking && !spectrumArea.isEmpty()) paintPeakMarker(g, scale);
        if (dragMode == selectFrequency || dragMode == selectLevel) paintSelection(g, scale);
    }
    lastPaintMs = juce::Time::getMillisecondCounterHiRes() - start;
    ++paintCount;
}

//==============================================================================
void PlotView::paintLevelAxis(juce::Graphics& g, float s) {
    // b is the bottom of the shown range and t the top, both in dB.
    const auto [b, t] = shownLevelRange();
    const auto plot = spectrumPlot.toFloat();
    const float step = levelLabelStep(b, t, plot.getHeight());
    const float grid = levelGridStep(step);

    g.setColour(theme->plotGrid);
    gridRects.clear();
    // Grid lines fall on whole multiples of grid from the first one at or above b. Example: b =
    // -90, t = 0, grid = 10 gives lines at -90 … 0, eleven in all. The 0.001 tolerance keeps the
    // top line when rounding puts it just above t.
    for (auto k = static_cast<long>(std::ceil(b / grid));; ++k) {
        const float v = static_cast<float>(k) * grid;
        if (v > t + 0.001f) break;
        // gridRects is kept as a member, because fillBarsOpaque later redraws the grid inside the
        // opaque bars from these same rectangles.
        gridRects.push_back(snappedSpanBounds(plot.getX(), plot.getRight(), levelToY(v), s, 1.0f));
    }
    // The vertical grid at each frequency label joins the same list, so both directions are
    // redrawn inside the bars.
    for (const auto& label : horizontalLabels)
        gridRects.push_back(snappedLineBounds(frequencyToX(label.frequency), plot.getY(), plot.getBottom(), s, 1.0f));
    for (const auto& r : gridRects) g.fillRect(r);

    g.setColour(theme->textScale);
    g.setFont(theme->monoFont(11.0f, 1));
    // Fills levelLabels with the values to print. These can differ from the grid lines when the
    // level axis is zoomed.
    levelLabelValues(b, t, step, levelZoomed, levelLabels);
    for (const float v : levelLabels) {
        const float y = levelToY(v);
        // Each label sits in a 30-point-wide box at the left edge, 16 points tall and centred on
        // its grid line.
        g.drawText(formatDb(v, 0, -199.0, false), juce::Rectangle<float>(0.0f, y - 8.0f, 30.0f, 16.0f),
                   juce::Justification::centredRight, false);
    }
}

void PlotView::paintFrequencyStrip(juce::Graphics& g, float s) {
    // When the strip is the spectrograph's time strip, it shows time labels instead of
    // frequencies.
    if (strip == timeStrip) {
        drawTimeLabels(g, strip);
        return;
    }
    g.setColour(theme->axisTicks);
    for (double f : gridFrequencies)
        g.fillRect(juce::Rectangle<float>(snapToDevice(frequencyToX(f), s), static_cast<float>(strip.getY()), 1.0f, 3.0f));

    const auto font = theme->monoFont(11.0f, 1);
    const float width = static_cast<float>(getWidth());
    stripBoxes.clear();
    stripIntervals.clear();
    for (const auto& label : horizontalLabels) {
        // Box width is the text width plus 2 points, centred on the label's frequency.
        const float m = compat::textWidth(font, label.text) + 2.0f;
        float x0 = frequencyToX(label.frequency) - m / 2.0f;
        // Boxes are clamped into the view. Example: width 400, m = 30, a label centred at 395
        // gives x0 = 380, which clamps to 370.
        x0 = x0 < 0.0f ? 0.0f : std::min(x0, width - m);
        stripBoxes.push_back({x0, static_cast<float>(strip.getY() + 3), m, 13.0f});
        stripIntervals.push_back({x0, x0 + m});
    }
    // stripKeep is read with the same index as stripBoxes and horizontalLabels, so the three lists
    // must stay the same length and order.
    thinLabels(stripIntervals, 4.0f, findOneKilohertzLabel(horizontalLabels), stripKeep);
    g.setFont(font);
    g.setColour(theme->textScale);
    for (size_t i = 0; i < stripBoxes.size(); ++i)
        if (stripKeep[i])
            g.drawText(horizontalLabels[i].text, stripBoxes[i], juce::Justification::centredTop, false);
}

void PlotView::drawTimeLabels(juce::Graphics& g, juce::Rectangle<int> box) {
    const auto font = theme->monoFont(11.0f, 1);
    g.setFont(font);
    g.setColour(theme->textScale);
    const auto y = static_cast<float>(box.getY()), h = static_cast<float>(box.getHeight());
    // Times are printed as negative whole seconds before now. std::lround rounds halves away from
    // zero, so 7.5 gives -8s.
    const auto seconds = [&](double v) { return minusSign() + juce::String(std::lround(v)) + "s"; };

    const auto left = seconds(options.spectrographSeconds);
    const juce::Rectangle<float> leftBox(static_cast<float>(plotLeft), y, compat::textWidth(font, left) + 2.0f, h);
    const juce::String now("now");
    const float nowWidth = compat::textWidth(font, now) + 2.0f;
    const juce::Rectangle<float> nowBox(static_cast<float>(plotRight) - nowWidth, y, nowWidth, h);
    const auto middle = seconds(options.spectrographSeconds / 2.0);
    const float middleWidth = compat::textWidth(font, middle) + 2.0f;
    const juce::Rectangle<float> middleBox((plotLeft + plotRight) * 0.5f - middleWidth / 2.0f, y, middleWidth, h);

    g.drawText(left, leftBox, juce::Justification::centredLeft, false);
    // The middle label is drawn only when it clears both end labels by at least 4 points. The end
    // labels are always drawn.
    if (middleBox.getX() - leftBox.getRight() >= 4.0f && nowBox.getX() - middleBox.getRight() >= 4.0f)
        g.drawText(middle, middleBox, juce::Justification::centred, false);
    g.drawText(now, nowBox, juce::Justification::centredRight, false);
}

//==============================================================================
float PlotView::bandLevel(int i) const {
    // Requires a snapshot. Callers check snapshot before reaching here.
    const auto& snap = *snapshot;
    // A single trace, or a one-channel snapshot, always reads channel 0, whatever the channel view
    // says.
    if (options.singleTrace || snap.channelCount <= 1) return snap.bandLevel[0][i];
    switch (options.channelView) {
        case channelRight:
            return snap.bandLevel[1][i];
        case channelSum:
            // The sum view combines the two channels with db_power_mean rather than a plain
            // average of the dB values.
            return static_cast<float>(db_power_mean(snap.bandLevel[0][i], snap.bandLevel[1][i]));
        default:
            return snap.bandLevel[0][i];
    }
}

void PlotView::paintSpectrum(juce::Graphics& g, float s) {
    paintLevelAxis(g, s);
    // The level axis is still drawn above, so the message sits on an empty grid.
    if (!options.spectrumAvailable) {
        drawMessage(g, spectrumPlot,
                    "The spectrum works at 44.1 to 192 kHz. This session runs at " +
                        formatFrequency(options.sampleRate) + ". The meters still work.");
        return;
    }
    if (snapshot == nullptr || snapshot->channelCount == 0) return;
    const auto& snap = *snapshot;

    juce::Graphics::ScopedSaveState saved(g);
    // The clip reaches 2 points above the plot, so line ends, bar caps and strokes at the top
    // level are not cut off.
    g.reduceClipRegion(spectrumPlot.getX(), spectrumPlot.getY() - 2, spectrumPlot.getWidth(),
                       std::max(spectrumPlot.getHeight() + 2, 0));

    const auto [twoChannels, lfe, secondTrace] = traces();
    juce::Colour mainColour = theme->accent;
    if (twoChannels && options.channelView == channelRight) mainColour = theme->channel2;
    if (twoChannels && options.channelView == channelSum) mainColour = theme->channelSum;
    const juce::Colour secondColour = lfe ? theme->channelLfe : theme->channel2;
    // Q is the ratio from a band centre to its edges. With 3 bands per octave, Q = 2^(1/6) ≈
    // 1.122, so a 1 kHz band spans about 891 to 1122 Hz.
    const double Q = std::pow(2.0, 0.5 / std::max(snap.bandsPerOctave, 1));
    const int bands = std::clamp(snap.bandCount, 0, kMaxBands);

    if (options.style == styleLine) {
        for (auto& p : tracePaths) p.clear();
        bool started = false;
        for (int i = 0; i < bands; ++i) {
            const double c = snap.bandCentre[i];
            // A band below the view is skipped unless the next band is in view. The one band kept
            // just outside lets the line run on to the plot edge. The next line does the same at
            // the top.
            if (c < loHz / Q && (i + 1 >= bands || snap.bandCentre[i + 1] < loHz / Q)) continue;
            if (c > hiHz * Q && (i == 0 || snap.bandCentre[i - 1] > hiHz * Q)) continue;
            // Bands outside 20 Hz to 20 kHz, widened by Q, are never drawn.
            if (c < 20.0 / Q || c > 20000.0 * Q) continue;
            const float x = frequencyToX(c);
            const juce::Point<float> main(x, levelToY(bandLevel(i)));
            // The second trace always reads channel 1, independent of the channel view.
            const juce::Point<float> second(x, levelToY(snap.bandLevel[1][i]));
            if (!started) {
                tracePaths[0].startNewSubPath(main);
                if (secondTrace) tracePaths[1].startNewSubPath(second);
                started = true;
            } else {
                tracePaths[0].lineTo(main);
                if (secondTrace) tracePaths[1].lineTo(second);
            }
        }
        // The paths are built even when nothing is visible. Only the stroking is skipped.
        if (clipIsEmpty(g)) return;
        if (secondTrace) strokeLine(g, tracePaths[1], secondColour);
        strokeLine(g, tracePaths[0], mainColour);
        return;
    }

    // Bars (styles 0 and 2), laid out by layoutBars.
    if (barsOpaque) {
        // Slots 0, 1 and 2 keep a separate blend cache for plain, hovered and second-channel bars.
        // Each slot then only recomputes when its own colour changes.
        fillBarsOpaque(g, barRects, 0, withAlphaOf(mainColour, theme->barAlpha), s);
        fillBarsOpaque(g, hoveredBarRects, 1, withAlphaOf(mainColour, theme->hoverBarAlpha), s);
        fillBarsOpaque(g, secondBarRects, 2, withAlphaOf(secondColour, theme->secondBarAlpha), s);
    } else {
        fillRects(g, barRects, withAlphaOf(mainColour, theme->barAlpha));
        fillRects(g, hoveredBarRects, withAlphaOf(mainColour, theme->hoverBarAlpha));
        fillRects(g, secondBarRects, withAlphaOf(secondColour, theme->secondBarAlpha));
    }
    // The 2-point caps marking the second channel's level are drawn solid on the usual path in
    // both modes.
    fillRects(g, secondCapRects, secondColour);

    // The FFT trace is drawn only when the bin map was built for the current plot width and holds
    // columns.
    if (options.style == styleBarsFft && snap.hasRaw && binMapWidth == plotRight - plotLeft && !firstBin.empty()) {
        const bool sum = twoChannels && options.channelView == channelSum;
        const int channel = twoChannels && options.channelView == channelRight ? 1 : 0;
        // The second FFT trace follows channel 1 for the stereo view but is left out for an LFE
        // trace.
        if (secondTrace && !lfe) strokeFftTrace(g, tracePaths[1], 1, withAlphaOf(theme->channel2, theme->fftAlpha), false);
        strokeFftTrace(g, tracePaths[0], channel, withAlphaOf(mainColour, theme->fftAlpha), sum);
    }
}

// The bars of the current snapshot in points, snapped to device pixels:
// false when the spectrum shows no bars.
bool PlotView::layoutBars(float s) {
    barRects.clear();
    hoveredBarRects.clear();
    secondBarRects.clear();
    secondCapRects.clear();
    // Set below whenever a bar starts left of the previous bar's right edge. Overlapping bars then
    // fall back to translucent fills in paint.
    barsOverlap = false;  // a bar widened to one device pixel reaches into the next
    if (spectrumArea.isEmpty() || !options.spectrumAvailable || snapshot == nullptr || snapshot->channelCount == 0 ||
        options.style == styleLine)
        return false;
    const auto& snap = *snapshot;
    const auto [twoChannels, lfe, secondTrace] = traces();
    const double Q = std::pow(2.0, 0.5 / std::max(snap.bandsPerOctave, 1));
    const int bands = std::clamp(snap.bandCount, 0, kMaxBands);
    const float plotWidth = static_cast<float>(spectrumPlot.getWidth());
    // Points per band across the plot. Example: 600 points, 20 Hz to 20 kHz (about 9.97 octaves)
    // and 3 bands per octave give about 20 points. That is 6 or more, so each side is inset by 1
    // point.
    const double perBand = plotWidth / (std::log2(hiHz / loHz) * std::max(snap.bandsPerOctave, 1));
    const float inset = perBand >= 6.0 ? 1.0f : (perBand >= 3.0 ? 0.5f : 0.0f);
    const auto plot = spectrumPlot.toFloat();
    const float bottom = plot.getBottom();
    float previousRight = plot.getX();
    for (int i = 0; i < bands; ++i) {
        const double c = snap.bandCentre[i];
        // Bands lying wholly outside loHz to hiHz are skipped. Bands partly inside are clipped to
        // the plot edges.
        if (loHz > c * Q || c / Q > hiHz) continue;
        float x0 = std::max(plot.getX(), frequencyToX(c / Q) + inset);
        float x1 = std::min(plot.getRight(), frequencyToX(c * Q) - inset);
        if (x0 >= x1) continue;
        x0 = snapToDevice(x0, s);
        x1 = snapToDevice(x1, s);
        // A bar that rounds to zero width gets one device pixel, which is how bars can overlap
        // their neighbour.
        if (x0 >= x1) x1 = x0 + 1.0f / s;
        barsOverlap = barsOverlap || x0 < previousRight;
        previousRight = x1;
        const float w = x1 - x0;
        const float y = snapToDevice(levelToY(bandLevel(i)), s);
        // A band at or below the plot bottom adds no bar rectangle. The hovered band goes to its
        // own list for its own alpha.
        if (y < bottom) (i == hoverBand ? hoveredBarRects : barRects).addWithoutMerging({x0, y, w, bottom - y});
        if (secondTrace) {
            const float y2 = snapToDevice(levelToY(snap.bandLevel[1][i]), s);
            // The second channel's extra height is drawn only where it rises above the main bar,
            // from its own top down to the main bar's top.
            if (y2 < y) secondBarRects.addWithoutMerging({x0, y2, w, y - y2});
            // The cap is 2 points tall, centred on the second channel's level, and is drawn even
            // when that level is below the main bar.
            if (y2 < bottom) secondCapRects.addWithoutMerging({x0, y2 - 1.0f, w, 2.0f});
        }
    }
    return true;
}

// The panel fill of the spectrum plot where the opaque bars will not cover
// it: the gaps between the bars at full height and the part above each bar,
// in device pixels.
void PlotView::fillAroundBars(juce::Graphics& g, float s) {
    // Everything below works in whole device pixels of the plot.
    const auto plot = deviceRect(spectrumPlot.toFloat(), s);
    barColumns.clear();
    for (const auto* list : {&barRects, &hoveredBarRects})
        for (const auto& r : *list) barColumns.push_back(deviceRect(r, s));
    // Plain and hovered bars come from two lists, so they are sorted by x before the columns are
    // walked left to right.
    std::sort(barColumns.begin(), barColumns.end(),
              [](const juce::Rectangle<int>& a, const juce::Rectangle<int>& b) { return a.getX() < b.getX(); });
    // Columns across the plot: each bar reaches down from the plot's top to
    // its own top, the gaps between bars the full height.
    columnEdges.clear();
    columnHeights.clear();
    int x = plot.getX();
    // Appends a column from x to right. Widths of zero or less are dropped, so overlapping or
    // touching bars add nothing.
    const auto add = [&](int right, int height) {
        if (right <= x) return;
        columnEdges.push_back(x);
        columnHeights.push_back(height);
        x = right;
    };
    for (const auto& bar : barColumns) {
        // The gap before a bar is filled at full height. The bar's own column is filled from the
        // plot top down to the bar top, clamped into the plot.
        add(std::min(bar.getX(), plot.getRight()), plot.getHeight());
        add(std::min(bar.getRight(), plot.getRight()), std::clamp(bar.getY() - plot.getY(), 0, plot.getHeight()));
    }
    add(plot.getRight(), plot.getHeight());
    // The closing edge makes edges one longer than heights, as fillHistogram needs.
    columnEdges.push_back(x);
    juce::Graphics::ScopedSaveState saved(g);
    // Scaling by 1/s lets the integer rectangles address device pixels directly.
    g.addTransform(juce::AffineTransform::scale(1.0f / s));
    OpaqueFills fills(g, true);
    fills.setColour(theme->panelFill);
    fillHistogram(fills, columnEdges, columnHeights, openColumns, [&](int x0, int x1, int h0, int h1) {
        // Here heights grow downward from the plot's top, so a column of height h covers plot top
        // to plot top + h.
        return juce::Rectangle<int>(x0, plot.getY() + h0, x1 - x0, h1 - h0);
    });
}

// The blends of a bar colour over the panel fill and over the grid, made by
// the renderer itself on two probe pixels, so they match its own arithmetic.
const PlotView::OpaqueBlend& PlotView::opaqueBlend(int slot, juce::Colour colour) {
    // Each slot caches one result keyed by the panel, grid and bar colours. The probe runs again
    // only when one of the three changes.
    auto& b = opaqueBlends[slot];
    const auto panel = theme->panelFill.getARGB(), grid = theme->plotGrid.getARGB(), argb = colour.getARGB();
    if (b.valid && b.panel == panel && b.grid == grid && b.colour == argb) return b;
    // The 2 by 1 software image is made once and reused for every probe.
    if (!blendProbe.isValid()) blendProbe = juce::Image(juce::Image::ARGB, 2, 1, false, juce::SoftwareImageType());
    {
        juce::Graphics probe(blendProbe);
        probe.setColour(theme->panelFill);
        probe.fillRect(0, 0, 1, 1);
        probe.setColour(theme->plotGrid);
        probe.fillRect(1, 0, 1, 1);
        probe.setColour(colour);
        // The bar colour is laid over both pixels in one float rectangle, as the bars themselves
        // are filled.
        probe.fillRect(juce::Rectangle<float>(0.0f, 0.0f, 2.0f, 1.0f));
    }
    // Pixel 0 holds the bar colour over the panel fill, pixel 1 over the grid.
    b = {panel, grid, argb, true, blendProbe.getPixelAt(0, 0), blendProbe.getPixelAt(1, 0)};
    return b;
}

// Bars whose edges all lie on device pixels, over the opaque panel fill and
// grid: each pixel of a translucent bar becomes one of two opaque colours, so
// the bars are filled with the first and the grid inside them redrawn with
// the second, in device pixels, where opaque fills are plain stores.
void PlotView::fillBarsOpaque(juce::Graphics& g, const juce::RectangleList<float>& list, int slot, juce::Colour colour,
                              float s) {
    // An empty list skips the probe and the state save.
    if (list.isEmpty()) return;
    const auto& blend = opaqueBlend(slot, colour);
    const auto device = [s](juce::Rectangle<float> r) { return deviceRect(r, s); };
    juce::Graphics::ScopedSaveState saved(g);
    g.addTransform(juce::AffineTransform::scale(1.0f / s));
    OpaqueFills fills(g, true);
    deviceBarRects.clear();
    fills.setColour(blend.onPanel);
    // Bars standing on one floor, left to right, are filled as a histogram
    // (gaps between them as empty columns); others one by one.
    columnEdges.clear();
    columnHeights.clear();
    bool histogram = true;
    int floor = 0;
    for (const auto& r : list) {
        const auto d = device(r);
        deviceBarRects.addWithoutMerging(d);
        if (columnEdges.empty()) {
            floor = d.getBottom();
            columnEdges.push_back(d.getX());
        } else if (d.getBottom() != floor || d.getX() < columnEdges.back()) {
            histogram = false;
        } else if (d.getX() > columnEdges.back()) {
            columnHeights.push_back(0);
            columnEdges.push_back(d.getX());
        }
        columnHeights.push_back(d.getHeight());
        columnEdges.push_back(d.getRight());
    }
    if (histogram)
        fillHistogram(fills, columnEdges, columnHeights, openColumns, [floor](int x0, int x1, int h0, int h1) {
            // Here heights rise from the shared floor, so a rectangle between h0 and h1 runs from
            // floor - h1 to floor - h0.
            return juce::Rectangle<int>(x0, floor - h1, x1 - x0, h1 - h0);
        });
    else
        for (const auto& d : deviceBarRects) fills.fill(d);
    // The grid inside the bars: each grid rectangle's overlaps with the bars
    // (left to right), neighbours of the same height joined into one fill.
    fills.setColour(blend.onGrid);
    // Every grid rectangle, horizontal or vertical, is cut against every bar. Touching pieces at
    // the same y and height are joined before filling.
    for (const auto& r : gridRects) {
        const auto line = device(r);
        juce::Rectangle<int> run;
        for (const auto& bar : deviceBarRects) {
            const auto part = bar.getIntersection(line);
            if (part.isEmpty()) continue;
            if (!run.isEmpty() && run.getRight() == part.getX() && run.getY() == part.getY() &&
                run.getHeight() == part.getHeight()) {
                run.setRight(part.getRight());
                continue;
            }
            if (!run.isEmpty()) fills.fill(run);
            run = part;
        }
        if (!run.isEmpty()) fills.fill(run);
    }
}

// Returns true when the line was handled by the view's own rasteriser, including when nothing of
// it is visible. False means the caller must stroke it with Graphics.
bool PlotView::drawOwnLine(juce::Graphics& g, float width, juce::Colour colour) {
    if (!ownLines) return false;
    auto target = DevicePixels::of(g);
    if (!target) return false;
    // The plot and the two rows above it, where a line may reach.
    const auto area = target->toDevice({spectrumPlot.getX(), spectrumPlot.getY() - 2, spectrumPlot.getWidth(),
                                        spectrumPlot.getHeight() + 2})
                          .getIntersection(target->clip().getBounds())
                          .getIntersection(target->bounds());
    // No visible device pixels: reported as drawn so the caller does nothing.
    if (area.isEmpty()) return true;
    const auto s = static_cast<float>(target->scale());
    const auto offset = target->offset().toFloat();
    // lineXs and lineYs are converted to device pixels in place, so after this call they no longer
    // hold points.
    for (auto& x : lineXs) x = x * s + offset.x;
    for (auto& y : lineYs) y = y * s + offset.y;
    lineMask.begin(area);
    // The radius is half the width in device pixels. Example: 1.5 points at scale 2 gives 1.5
    // device pixels.
    lineMask.rasterise(lineXs.data(), lineYs.data(), static_cast<int>(std::min(lineXs.size(), lineYs.size())),
                       0.5f * width * s);
    lineMask.blendInto(*target, colour);
    return true;
}

// The band line, 1.5 points wide (or drawn whole by the view), stroked in
// runs of kFftPieceColumns segments: a piece's rounded ends meet where the
// whole line would have a round joint, so the picture is the same, while
// each stroke's edge table stays small.
void PlotView::strokeLine(juce::Graphics& g, const juce::Path& path, juce::Colour colour) {
    constexpr float kWidth = 1.5f;
    if (path.isEmpty()) return;
    // The path's vertices are copied out first for drawOwnLine. strokeLine's paths hold only
    // straight segments, so x1 and y1 are the points.
    lineXs.clear();
    lineYs.clear();
    for (juce::Path::Iterator it(path); it.next();) {
        lineXs.push_back(it.x1);
        lineYs.push_back(it.y1);
    }
    if (drawOwnLine(g, kWidth, colour)) return;
    g.setColour(colour);
    const juce::PathStrokeType stroke(kWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    int count = 0;
    linePiece.clear();
    juce::Point<float> last;
    for (juce::Path::Iterator it(path); it.next();) {
        last = {it.x1, it.y1};
        if (count == 0)
            linePiece.startNewSubPath(last);
        else
            linePiece.lineTo(last);
        // After kFftPieceColumns segments, the piece is stroked and the next one starts at the
        // same point, so neighbouring pieces share their end points.
        if (++count > kFftPieceColumns) {
            strokePiece(g, linePiece, stroke, fastPaths, strokeOutline);
            linePiece.clear();
            linePiece.startNewSubPath(last);
            count = 1;
        }
    }
    // A count of 1 means only the shared start point is left, with no segment to draw.
    if (count > 1) strokePiece(g, linePiece, stroke, fastPaths, strokeOutline);
}

// The trace through each column's level at the column's centre, 1.2 points
// wide, stroked in pieces of kFftPieceColumns columns (or drawn whole by the
// view).
void PlotView::strokeFftTrace(juce::Graphics& g, juce::Path& path, int channel, juce::Colour colour, bool sum) {
    constexpr float kWidth = 1.2f;
    // There is one column per pixel of the bin map, which paintSpectrum only uses when its width
    // matches the plot.
    const int columns = static_cast<int>(firstBin.size());
    lineXs.resize(static_cast<size_t>(columns));
    lineYs.resize(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) {
        const float level = sum ? static_cast<float>(db_power_mean(columnLevel(i, 0), columnLevel(i, 1)))
                                : columnLevel(i, channel);
        // Each point sits at the centre of its pixel column.
        lineXs[static_cast<size_t>(i)] = static_cast<float>(plotLeft) + static_cast<float>(i) + 0.5f;
        lineYs[static_cast<size_t>(i)] = levelToY(level);
    }
    // Both arrays are filled before drawOwnLine, which converts them to device pixels in place.
    // The Graphics path below never reads them after that call.
    if (clipIsEmpty(g) || drawOwnLine(g, kWidth, colour)) return;
    g.setColour(colour);
    // Beveled joints and butt ends: pieces meet at a shared point with no rounded overlap.
    const juce::PathStrokeType stroke(kWidth, juce::PathStrokeType::beveled, juce::PathStrokeType::butt);
    for (int piece = 0; fftPieceColumns(columns, piece) > 0; ++piece) {
        path.clear();
        const int first = piece * kFftPieceColumns, count = fftPieceColumns(columns, piece);
        // Each piece starts where the last one ended.
        const int from = piece > 0 ? first - 1 : first;
        for (int i = from; i < first + count; ++i) {
            const juce::Point<float> p(lineXs[static_cast<size_t>(i)], lineYs[static_cast<size_t>(i)]);
            if (i == from)
                path.startNewSubPath(p);
            else
                path.lineTo(p);
        }
        if (!path.isEmpty()) strokePiece(g, path, stroke, fastPaths, strokeOutline);
    }
}

void PlotView::buildBinMap() {
    // W is the plot width in pixels. A negative width yields empty maps.
    const int W = plotRight - plotLeft;
    const auto n = static_cast<size_t>(std::max(W, 0));
    firstBin.assign(n, 0);
    // lastBin of -1 below firstBin of 0 marks a column holding no whole bin.
    lastBin.assign(n, -1);
    fractionalBin.assign(n, 0.0f);
    weightingOffset.assign(n, 0.0f);
    // These values are kept so spectrumArrived can tell when the FFT layout changes and the map
    // must be rebuilt.
    binMapBinCount = snapshot != nullptr ? snapshot->rawBinCount : 0;
    binMapBinWidth = snapshot != nullptr ? snapshot->binWidth : 0.0;
    binMapWeighting = snapshot != nullptr ? snapshot->weighting : 0;
    binMapWidth = W;
    const int count = std::min(binMapBinCount, kMaxRawBins);
    // With fewer than 2 bins, or a bin width that is not positive (or is NaN), the map is left
    // with no whole bins and zero offsets.
    if (count < 2 || !(binMapBinWidth > 0.0)) return;
    for (size_t i = 0; i < n; ++i) {
        const double f0 = xToFrequency(static_cast<float>(plotLeft + static_cast<int>(i)));
        const double f1 = xToFrequency(static_cast<float>(plotLeft + static_cast<int>(i) + 1));
        // A column takes the bins whose frequencies k × binWidth fall in [f0, f1). Example: bin
        // width 10 with f0 = 100 and f1 = 125 gives bins 10 to 12. With f0 = 101 and f1 = 104,
        // firstBin is 11 and lastBin 10, so the column interpolates instead.
        firstBin[i] = static_cast<int>(std::ceil(f0 / binMapBinWidth));
        lastBin[i] = std::min(static_cast<int>(std::ceil(f1 / binMapBinWidth)), count) - 1;
        const double fc = std::sqrt(f0 * f1);
        // The interpolation point is the column's geometric centre frequency in bins, clamped to 1
        // … count-1.
        fractionalBin[i] = static_cast<float>(std::min(std::max(fc / binMapBinWidth, 1.0), count - 1.0));
        if (binMapWeighting != 0) weightingOffset[i] = weighting_db(binMapWeighting, fc);
    }
    // Room for three entries per column plus 8, so filling the paths later does not grow their
    // storage.
    for (auto& p : tracePaths) p.preallocateSpace(static_cast<int>(n) * 3 + 8);
}

PlotView::Traces PlotView::traces() const {
    const auto& snap = *snapshot;
    Traces t;
    t.twoChannels = !options.singleTrace && snap.channelCount > 1;
    // The LFE trace needs the surround option, the show option, the snapshot's own flag and more
    // than one channel.
    t.lfe = options.surround && options.showLfeTrace && snap.lfeTrace && snap.channelCount > 1;
    t.second = (t.twoChannels && options.channelView == channelStereo) || t.lfe;
    return t;
}

float PlotView::columnLevel(int i, int channel) const {
    const float* raw = snapshot->rawLevel[channel];
    // The bin count is clamped again in case the snapshot changed since the map was built.
    const int count = std::clamp(std::min(snapshot->rawBinCount, binMapBinCount), 1, kMaxRawBins);
    const auto c = static_cast<size_t>(i);
    float level;
    // Columns narrower than a bin interpolate linearly. Example: fb = 12.25 gives raw[12] + 0.25 ×
    // (raw[13] - raw[12]).
    if (lastBin[c] < firstBin[c]) {
        const float fb = std::min(fractionalBin[c], static_cast<float>(count - 1));
        const int k = static_cast<int>(fb);
        level = raw[k] + (raw[std::min(k + 1, count - 1)] - raw[k]) * (fb - static_cast<float>(k));
    } else {
        const int last = std::min(lastBin[c], count - 1);
        level = raw[firstBin[c]];
        // Wider columns take the loudest bin they cover, so narrow peaks survive.
        for (int k = firstBin[c] + 1; k <= last; ++k) level = std::max(level, raw[k]);
    }
    // The stored weighting curve offset for the column's centre frequency is added. It stays 0
    // when weighting is off.
    return level + weightingOffset[c];
}

void PlotView::spectrumArrived() {
    if (snapshot == nullptr) return;
    const auto& snap = *snapshot;
    // Setting binMapWidth to -1 never matches a real width, so the next paint rebuilds the bin
    // map.
    if (snap.hasRaw && (snap.rawBinCount != binMapBinCount || !compat::approximatelyEqual(snap.binWidth, binMapBinWidth) ||
                        snap.weighting != binMapWeighting))
        binMapWidth = -1;
    // The history is resized only when the frame period actually changes.
    if (snap.framePeriod > 0.0 && !compat::approximatelyEqual(snap.framePeriod, spectrograph.secondsPerColumn)) {
        spectrograph.secondsPerColumn = snap.framePeriod;
        spectrograph.resizeHistory();
    }
    if (snap.bandLayoutGeneration != sgMapGeneration) sgMapWidth = -1;
    // Band edges are rebuilt once per layout generation: every positive lower edge in band order,
    // then the top frequency.
    if (snap.bandLayoutGeneration != bandEdgesGeneration) {
        bandEdgesGeneration = snap.bandLayoutGeneration;
        bandEdges.clear();
        const int bands = std::clamp(snap.bandCount, 0, kMaxBands);
        for (int i = 0; i < bands; ++i)
            if (snap.bandLower[i] > 0.0f) bandEdges.push_back(snap.bandLower[i]);
        if (snap.topFrequency > 0.0f) bandEdges.push_back(snap.topFrequency);
    }
}

//==============================================================================
void PlotView::drawMessage(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text) {
    const auto font = theme->uiFont(12.0f, 1);
    const auto R = area.toFloat();
    // 24 points of horizontal padding around the text.
    const float a = compat::textWidth(font, text) + 24.0f;
    g.setFont(font);
    // If the text fits on one line with 4 points to spare on each side, it goes in a 28-point-tall
    // box centred in the area.
    if (R.getWidth() - 8.0f >= a) {
        const juce::Rectangle<float> box(R.getX() + (R.getWidth() - a) / 2.0f, R.getY() + (R.getHeight() - 28.0f) / 2.0f,
                                         a, 28.0f);
        drawMessageBox(g, box);
        g.setColour(theme->textScale);
        g.drawText(text, box, juce::Justification::centred, false);
        return;
    }
    // Otherwise the text wraps to the area width less margins and padding, never narrower than 20
    // points.
    const float wrap = std::max(R.getWidth() - 8.0f - 24.0f, 20.0f);
    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText(font, text, 0.0f, 0.0f, wrap, juce::Justification::horizontallyCentred);
    const auto block = glyphs.getBoundingBox(0, -1, true);
    const float cw = static_cast<float>(getWidth()), ch = static_cast<float>(getHeight());
    // The box is limited by the area and by the component, then clamped so it stays inside the
    // component.
    float w = std::min(std::min(block.getWidth() + 24.0f, R.getWidth() - 8.0f), cw);
    float h = std::min(block.getHeight() + 14.0f, ch);
    w = std::max(w, 0.0f);
    float x = R.getX() + (R.getWidth() - w) / 2.0f, y = R.getY() + (R.getHeight() - h) / 2.0f;
    x = std::min(std::max(x, 0.0f), cw - w);
    y = std::min(std::max(y, 0.0f), ch - h);
    const juce::Rectangle<float> box(x, y, w, h);
    drawMessageBox(g, box);
    g.setColour(theme->textScale);
    // The wrapped glyphs are laid out from the origin, then shifted so their block centres in the
    // box.
    glyphs.moveRangeOfGlyphs(0, -1, box.getCentreX() - block.getCentreX(), box.getCentreY() - block.getCentreY());
    glyphs.draw(g);
}

void PlotView::drawMessageBox(juce::Graphics& g, juce::Rectangle<float> box) {
    drawOutlinedBox(g, box, 4.0f, theme->boxFill, theme->boxOutline);
}

//==============================================================================
void PlotView::buildSpectrographMap(float scale) {
    // These recorded values are what paint compares against to decide on a rebuild.
    sgMapWidth = spectrographPlot.getWidth();
    sgMapHeight = spectrographPlot.getHeight();
    sgMapGeneration = snapshot != nullptr ? snapshot->bandLayoutGeneration : -1;
    sgMapHorizontal = options.horizontalSpectrograph;
    sgMapScale = scale;

    // The map is built in device pixels.
    const int dw = juce::roundToInt(static_cast<float>(sgMapWidth) * scale);
    const int dh = juce::roundToInt(static_cast<float>(sgMapHeight) * scale);
    const bool horizontal = options.horizontalSpectrograph;
    // rows runs along the time axis and P along the frequency axis, whichever way the spectrograph
    // is oriented.
    const int rows = horizontal ? dw : dh;
    const int P = horizontal ? dh : dw;
    std::vector<int> bandMap(static_cast<size_t>(std::max(P, 0)), -1);
    std::vector<float> fractions(static_cast<size_t>(std::max(P, 0)), 0.0f);

    if (snapshot != nullptr && snapshot->bandCount > 0 && snapshot->bandsPerOctave > 0) {
        const auto& snap = *snapshot;
        const int count = std::min(snap.bandCount, kMaxBands);
        const double Q = std::pow(2.0, 0.5 / snap.bandsPerOctave);
        double L = horizontal ? sgMapHeight : sgMapWidth;
        if (L < 1e-6) L = 1.0;
        int i = 0;
        for (int n = 0; n < P; ++n) {
            // l is the centre of device pixel n in points. The frequency then follows the same log
            // scale, from loHz at 0 to hiHz at L.
            const double l = (n + 0.5) / scale;
            const double f = loHz * std::pow(hiHz / loHz, l / L);
            while (i < count - 1 && f >= snap.bandCentre[i] * Q) ++i;
            const double m = snap.bandCentre[i];
            // Pixels outside that band's span keep band -1.
            if (!(f >= m / Q && f < m * Q)) continue;
            int band;
            double fraction = 0.0;
            // Below the centre, the pixel belongs to the lower neighbour, with a log fraction
            // toward the current band. Example: u = 1000, m = 1260 and f = 1122 give
            // log(1.122)/log(1.26) ≈ 0.5.
            if (f < m && i > 0) {
                band = i - 1;
                const double u = snap.bandCentre[i - 1];
                fraction = (u <= 0.0 || m <= u) ? 0.0 : std::log(f / u) / std::log(m / u);
            } else {
                band = i;
                if (f >= m && i < count - 1 && m > 0.0 && m < snap.bandCentre[i + 1])
                    fraction = std::log(f / m) / std::log(snap.bandCentre[i + 1] / m);
            }
            bandMap[static_cast<size_t>(n)] = band;
            fractions[static_cast<size_t>(n)] = static_cast<float>(std::clamp(fraction, 0.0, 1.0));
        }
    }
    // fractions is moved into the spectrograph. bandMap is passed as an lvalue.
    spectrograph.setImageSize(P, rows, bandMap, std::move(fractions));
}

void PlotView::paintSpectrograph(juce::Graphics& g, float s) {
    const auto& P = spectrographPlot;
    const auto R = P.toFloat();
    if (options.spectrumAvailable) {
        // The fast path is offered only when the context maps points onto device pixels exactly.
        spectrograph.draw(g, P, s, options.horizontalSpectrograph, fastPaths && onDevicePixels(g, s));
    } else {
        g.setColour(theme->meterTrack);
        g.fillRect(P);
        // The sample-rate message appears here only when there is no spectrum area to show its
        // own.
        if (spectrumArea.getWidth() < 1 || spectrumArea.getHeight() < 1)
            drawMessage(g, P,
                        "The spectrograph works at 44.1 to 192 kHz. This session runs at " +
                            formatFrequency(options.sampleRate) + ".");
    }

    const auto grid = withAlphaOf(theme->spectrographGrid, theme->spectrographGridAlpha);
    const auto font = theme->monoFont(11.0f, 1);
    const float B = R.getBottom();
    if (options.horizontalSpectrograph) {
        g.setColour(grid);
        for (const auto& label : verticalLabels) {
            // The half-point shift centres the 1-point line on the label's frequency.
            const float y = frequencyToY(label.frequency) - 0.5f;
            fillSnappedSpan(g, R.getX(), R.getRight(), y, s, 1.0f);
        }
        fillSnappedLine(g, R.getCentreX(), R.getY(), B, s, 1.0f);

        stripBoxes.clear();
        stripIntervals.clear();
        for (const auto& label : verticalLabels) {
            float y = frequencyToY(label.frequency);
            // Labels are held 6 points inside the plot, so the end ones are not cut off.
            y = std::min(y, B - 6.0f);
            y = std::max(y, R.getY() + 6.0f);
            stripBoxes.push_back({0.0f, y - 7.0f, 30.0f, 14.0f});
            stripIntervals.push_back({y - 7.0f, y + 7.0f});
        }
        thinLabels(stripIntervals, 2.0f, findOneKilohertzLabel(verticalLabels), stripKeep);
        g.setFont(font);
        g.setColour(theme->textScale);
        for (size_t i = 0; i < stripBoxes.size(); ++i)
            if (stripKeep[i]) g.drawText(verticalLabels[i].text, stripBoxes[i], juce::Justification::centredRight, false);
        // The time labels are drawn here when they have their own strip. Otherwise
        // paintFrequencyStrip draws them.
        if (!timeStrip.isEmpty() && timeStrip != strip) drawTimeLabels(g, timeStrip);
        return;
    }

    g.setColour(grid);
    for (const auto& label : horizontalLabels) fillSnappedLine(g, frequencyToX(label.frequency), R.getY(), B, s, 1.0f);
    fillSnappedSpan(g, R.getX(), R.getRight(), R.getY() + R.getHeight() / 2.0f - 0.5f, s, 1.0f);

    g.setFont(font);
    g.setColour(theme->textScale);
    const juce::Rectangle<float> nowBox(0.0f, B - 14.0f, 30.0f, 14.0f);
    g.drawText("now", nowBox, juce::Justification::bottomRight, false);
    const juce::Rectangle<float> middleBox(0.0f, R.getY() + R.getHeight() / 2.0f - 7.0f, 30.0f, 14.0f);
    // The middle time label needs 2 points of space below the 14-point top label and above "now".
    if (middleBox.getY() >= R.getY() + 14.0f + 2.0f && middleBox.getBottom() + 2.0f <= nowBox.getY())
        g.drawText(minusSign() + juce::String(std::lround(spectrograph.seconds / 2.0)) + "s", middleBox,
                   juce::Justification::centredRight, false);
    // The oldest time label is drawn only when the plot is tall enough that it clears "now".
    if (nowBox.getY() >= R.getY() + 14.0f + 2.0f)
        g.drawText(minusSign() + juce::String(std::lround(spectrograph.seconds)) + "s",
                   juce::Rectangle<float>(0.0f, R.getY(), 30.0f, 14.0f), juce::Justification::topRight, false);
}

}  // namespace vanalume
