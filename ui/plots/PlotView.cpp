// Plot view: construction, options, zoom state, layout, coordinate maps and
// axis labels. Painting, interaction and overlays live in the neighbouring
// PlotView*.cpp files.
#include "ui/plots/PlotView.h"

#include "ui/JuceCompat.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace vanalume {

using compat::approximatelyEqual;

// The theme is set before the colour map is built, and the labels are built for the default 20 Hz
// .. 20 kHz range. Band index scratch space is reserved up front.
PlotView::PlotView() : theme(getTheme(false, 0)) {
    setOpaque(true);
    setTitle("Spectrum and spectrograph");
    bandIndexScratch.reserve(static_cast<size_t>(kMaxBands));
    spectrograph.rebuildColourMap(*theme);
    updateAxisLabels();
}

PlotView::~PlotView() = default;

void PlotView::resized() { updateLayout(); }

// No real width equals -1, so both the FFT column map and the spectrograph pixel map miss their
// keys and are rebuilt.
void PlotView::markMapsStale() {
    binMapWidth = -1;
    sgMapWidth = -1;
}

//==============================================================================
void PlotView::setOptions(const SpectrumOptions& o) {
    // Only a part appearing or disappearing, or a change of spectrograph orientation, needs a new
    // layout. Both tests compare against the old options, so they must come before the assignment.
    const bool relayout = o.showSpectrum != options.showSpectrum || o.showSpectrograph != options.showSpectrograph ||
                          o.horizontalSpectrograph != options.horizontalSpectrograph;
    const bool levelRangeChanged = o.levelBottom != options.levelBottom || o.levelTop != options.levelTop;
    options = o;
    // The spectrograph is re-rendered only when its channel view or its single-trace mode actually
    // changes.
    if (o.channelView != spectrograph.channelView || o.singleTrace != spectrograph.singleTrace) {
        spectrograph.channelView = o.channelView;
        spectrograph.singleTrace = o.singleTrace;
        spectrograph.rerender();
    }
    // A non-positive history length is ignored, and the history is resized only when the length
    // differs.
    if (o.spectrographSeconds > 0.0 && !approximatelyEqual(o.spectrographSeconds, spectrograph.seconds)) {
        spectrograph.seconds = o.spectrographSeconds;
        spectrograph.resizeHistory();
    }
    // A new level range from the options drops any level zoom, and the colour range then follows
    // the options.
    if (levelRangeChanged) levelZoomed = false;
    syncColourRange();
    if (relayout) updateLayout();
    repaint();
}

void PlotView::setZoomState(const ZoomState& z) {
    const auto [lo, hi] = clampFrequencyRange(z.loHz, z.hiHz);
    const auto limits = levelLimits();
    bool zoomed = false;
    float newLoDb = loDb, newHiDb = hiDb;
    // A saved level zoom is taken only when it is ordered and within the limits. Otherwise the
    // zoom is dropped and loDb and hiDb stay as they were.
    if (z.levelZoomed && z.loDb < z.hiDb && z.loDb >= limits.first && z.hiDb <= limits.second) {
        const auto r = clampLevelRange(z.loDb, z.hiDb, limits);
        zoomed = true;
        newLoDb = r.first;
        newHiDb = r.second;
    }
    // A non-finite split falls back to 0.6, and any split is held to 0.2 .. 0.85.
    const float s = std::clamp(std::isfinite(z.split) ? z.split : 0.6f, 0.2f, 0.85f);
    const bool splitChanged = !approximatelyEqual(s, split);
    split = s;
    // The dB ends are compared only when zoomed, since an unzoomed view shows the options' range
    // instead.
    const bool sameRange = approximatelyEqual(lo, loHz) && approximatelyEqual(hi, hiHz) && zoomed == levelZoomed &&
                           (!zoomed || (approximatelyEqual(newLoDb, loDb) && approximatelyEqual(newHiDb, hiDb)));
    if (!splitChanged && sameRange) return;
    // The layout uses the new split. Its label update still sees the old range, so
    // updateAxisLabels runs again once the range is stored.
    if (splitChanged) updateLayout();
    loHz = lo;
    hiHz = hi;
    levelZoomed = zoomed;
    loDb = newLoDb;
    hiDb = newHiDb;
    syncColourRange();
    markMapsStale();
    updateAxisLabels();
    repaint();
}

void PlotView::syncColourRange() {
    // The colour map follows a level zoom, or else the options' colour range. The span is at least
    // 1 dB, and the spectrograph is re-rendered only on a change.
    const float bottom = levelZoomed ? loDb : options.colourBottom;
    const float top = levelZoomed ? std::max(hiDb, loDb) : options.colourTop;
    const float range = std::max(top - bottom, 1.0f);
    if (!approximatelyEqual(bottom, spectrograph.colourBottom) || !approximatelyEqual(range, spectrograph.colourSpan)) {
        spectrograph.colourBottom = bottom;
        spectrograph.colourSpan = range;
        spectrograph.rerender();
    }
}

std::pair<float, float> PlotView::shownLevelRange() const {
    return levelZoomed ? std::make_pair(loDb, hiDb) : std::make_pair(options.levelBottom, options.levelTop);
}

std::pair<float, float> PlotView::levelLimits() const {
    // The zoom limits reach at least -150 .. 20 dB, and further if the options' range goes beyond
    // that.
    return {std::min(options.levelBottom, -150.0f), std::max(options.levelTop, 20.0f)};
}

//==============================================================================
void PlotView::updateLayout() {
    const int w = getWidth(), h = getHeight();
    plotLeft = 36;
    // A 36 px left margin and an 8 px right margin, with the right edge at least 46 so the plot is
    // at least 10 px wide.
    plotRight = std::max(w - 8, 46);
    spectrumArea = strip = spectrographArea = spectrumPlot = spectrographPlot = timeStrip = {};

    const bool spectrum = options.showSpectrum, spectro = options.showSpectrograph;
    // Places a gap of up to 2 px and a strip of up to 14 px below top, and returns the rows left
    // under them. Example: h = 300 with split 0.6 gives avail 282 and a 169 px spectrum, the strip
    // at 171, and the spectrograph at 187, 113 px high.
    auto placeStripBelow = [&](int top) {
        const int rest = h - top;
        const int g1 = std::min(rest, 2);
        strip = {0, top + g1, w, std::max(std::min(14, rest - g1), 0)};
        return rest - g1 - strip.getHeight();
    };
    if (spectrum && spectro) {
        // The 18 rows are two 2 px gaps and the 14 px strip.
        const int avail = std::max(h - 18, 0);
        const int sh = std::min(juce::roundToInt(static_cast<float>(avail) * split), h);
        spectrumArea = {0, 0, w, sh};
        int rest = placeStripBelow(sh);
        const int g2 = std::max(std::min(rest, 2), 0);
        spectrographArea = {0, strip.getBottom() + g2, w, std::max(rest - g2, 0)};
    } else if (spectrum || spectro) {
        const juce::Rectangle<int> area{0, 0, w, std::min(std::max(h - 18, 0), h)};
        (spectrum ? spectrumArea : spectrographArea) = area;
        placeStripBelow(area.getHeight());
    }

    const int width = plotRight - plotLeft;
    if (!spectrumArea.isEmpty())
        spectrumPlot = {plotLeft, spectrumArea.getY() + 8, width, std::max(spectrumArea.getHeight() - 9, 0)};
    if (!spectrographArea.isEmpty()) {
        spectrographPlot = {plotLeft, spectrographArea.getY(), width, spectrographArea.getHeight()};
        // A horizontal spectrograph takes a time strip of up to 14 px from its own bottom when the
        // spectrum is shown, and reuses the frequency strip when it is alone.
        if (options.horizontalSpectrograph) {
            if (!spectrumArea.isEmpty()) {
                const int t = std::min(spectrographArea.getHeight(), 14);
                spectrographPlot.setHeight(spectrographPlot.getHeight() - t);
                timeStrip = {plotLeft, spectrographArea.getBottom() - t, width, t};
            } else {
                timeStrip = strip;
            }
        }
    }
    markMapsStale();
    updateAxisLabels();
    repaint();
}

void PlotView::updateAxisLabels() {
    const int width = plotRight - plotLeft;
    // A plot under 2 px counts as 1 px, which forces the sparsest labels. The vertical axis is
    // given 1.6 times its height as its pixel budget.
    horizontalLabels = buildFrequencyLabels(loHz, hiHz, width < 2 ? 1.0 : width);
    const int height = spectrographPlot.getHeight();
    verticalLabels = buildFrequencyLabels(loHz, hiHz, (height < 2 ? 1.0 : height) * 1.6);
    gridFrequencies = buildGridFrequencies(loHz, hiHz);
}

//==============================================================================
float PlotView::frequencyToX(double hz) const {
    const double w = plotRight - plotLeft;
    // Log map from loHz at plotLeft to hiHz at plotRight, for example 632 Hz lands midway on 20 ..
    // 20000 Hz. hz must be positive.
    return static_cast<float>(plotLeft + w * std::log(hz / loHz) / std::log(hiHz / loHz));
}

double PlotView::xToFrequency(float x) const {
    double w = plotRight - plotLeft;
    // A zero width is replaced by 1 so the inverse never divides by zero.
    if (std::abs(w) < 1e-6) w = 1.0;
    return loHz * std::pow(hiHz / loHz, (x - plotLeft) / w);
}

float PlotView::levelToY(float v) const {
    const auto [b, t] = shownLevelRange();
    // Levels outside the shown range are drawn at its edge. The bottom level is at the plot's
    // bottom.
    v = std::max(b, std::min(v, t));
    const auto plot = spectrumPlot.toFloat();
    return plot.getBottom() - (v - b) / (t - b) * plot.getHeight();
}

double PlotView::yToFrequency(float y) const {
    const double top = spectrographPlot.getY(), bottom = top + spectrographPlot.getHeight();
    // Screen y grows downward, so the span is negative: the bottom of the plot maps to loHz and
    // the top to hiHz.
    double span = top - bottom;
    if (std::abs(span) < 1e-6) span = 1.0;
    return loHz * std::pow(hiHz / loHz, (y - bottom) / span);
}

float PlotView::frequencyToY(double hz) const {
    const auto P = spectrographPlot.toFloat();
    return static_cast<float>(P.getBottom() + std::log(hz / loHz) / std::log(hiHz / loHz) * (P.getY() - P.getBottom()));
}

bool PlotView::usesVerticalFrequencyAxis(juce::Point<float> p) const {
    // Only inside a horizontal spectrograph does frequency run vertically. Everywhere else it is
    // read from x.
    return options.horizontalSpectrograph && !spectrographPlot.isEmpty() && p.y >= spectrographPlot.getY() &&
           p.y <= spectrographPlot.getBottom();
}

double PlotView::frequencyAt(juce::Point<float> p) const {
    return usesVerticalFrequencyAxis(p) ? yToFrequency(p.y) : xToFrequency(p.x);
}

}  // namespace vanalume
