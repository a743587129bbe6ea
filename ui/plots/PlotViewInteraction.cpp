// Plot view interaction: hit zones, hover, drags (selection, pan, level pan,
// split), double-click fits, wheel and pinch zoom. Every user change ends in
// zoomChanged, which reports the zoom to the editor.
#include "ui/plots/PlotView.h"

#include "ui/JuceCompat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vanalume {

namespace {
// Minimum hi/lo ratio a snapped selection must reach in zoomToFrequencies; the 0.999 factor gives
// slack so a pair of band edges exactly a third of an octave apart still passes the >= test
// despite rounding.
constexpr double kSnapRatio = 1.2586611288449783;  // 0.999 * 2^(1/3)

// Each bound may be within 0.01 dB of the options' default; the result sets levelZoomed, so a pan
// or zoom that lands back on the defaults counts as unzoomed.
bool atDefaultLevels(float lo, float hi, const SpectrumOptions& o) {
    return std::abs(lo - o.levelBottom) <= 0.01f && std::abs(hi - o.levelTop) <= 0.01f;
}

// The frequency strip's hit zone (its first rule).
bool onFrequencyStrip(const PlotView& v, juce::Point<float> p) {
    // Needs a non-empty strip that is not timeStrip; the zone reaches 6 px past each side of the
    // plot and 3 px above and below the strip, so a press just outside still grabs it.
    return !v.strip.isEmpty() && v.strip != v.timeStrip && p.x >= v.plotLeft - 6 && p.x <= v.plotRight + 6 &&
           p.y >= v.strip.getY() - 3 && p.y <= v.strip.getBottom() + 3;
}
}  // namespace

// Zones are tested in order: the frequency strip, then the margin left of the spectrum plot (with
// 4 px vertical slack), then the margin left of a horizontal spectrograph's rows. Anything else is
// plotArea, including points outside every plot.
HitZone PlotView::getHitZone(juce::Point<float> p) const {
    if (onFrequencyStrip(*this, p)) return frequencyAxis;
    if (!spectrumPlot.isEmpty() && p.x < plotLeft && p.y >= spectrumPlot.getY() - 4 && p.y <= spectrumPlot.getBottom() + 4)
        return levelAxis;
    // In horizontal mode the spectrograph's y axis carries frequency, so its left margin acts as a
    // frequency axis.
    if (options.horizontalSpectrograph && !spectrographPlot.isEmpty() && p.x < plotLeft &&
        p.y >= spectrographPlot.getY() && p.y <= spectrographPlot.getBottom())
        return frequencyAxis;
    return plotArea;
}

// A point counts only if it lies between plotLeft and plotRight and inside one of the two plot
// rectangles.
bool PlotView::isInPlot(juce::Point<float> p) const {
    if (p.x < plotLeft || p.x > plotRight) return false;
    return spectrumPlot.toFloat().contains(p) || spectrographPlot.toFloat().contains(p);
}

//==============================================================================
void PlotView::updateCursor(juce::Point<float> p) {
    switch (getHitZone(p)) {
        case frequencyAxis:
            // The strip and the spectrograph margin both report frequencyAxis, so the strip test
            // is repeated to choose a left-right or an up-down cursor.
            setMouseCursor(onFrequencyStrip(*this, p) ? juce::MouseCursor::LeftRightResizeCursor
                                                      : juce::MouseCursor::UpDownResizeCursor);
            break;
        case levelAxis:
            setMouseCursor(juce::MouseCursor::UpDownResizeCursor);
            break;
        case plotArea:
        default:
            setMouseCursor(juce::MouseCursor::NormalCursor);
    }
}

void PlotView::pointerMoved(juce::Point<float> p) {
    updateCursor(p);
    // Hover follows the pointer only inside a plot; elsewhere it is cleared.
    if (isInPlot(p))
        setHoverFrequency(frequencyAt(p));
    else
        clearHover();
}

// Picks the band whose centre is nearest on a log scale, the smallest |log2(c/f)|. Example: f =
// 1000 Hz with centres 900 and 1250 gives 0.152 and 0.322, so 900 wins.
void PlotView::setHoverFrequency(double f) {
    hoverHz = f;
    hoverBand = -1;
    // With no snapshot, no bands, or f zero, negative or NaN, hoverBand stays -1 and no repaint is
    // requested.
    if (snapshot == nullptr || snapshot->bandCount <= 0 || !(f > 0.0)) return;
    double best = std::numeric_limits<double>::max();
    const int bands = std::min(snapshot->bandCount, kMaxBands);
    for (int i = 0; i < bands; ++i) {
        const double c = snapshot->bandCentre[i];
        // Centres outside the shown range widened by 3% on each side are skipped.
        if (c < loHz * 0.97 || c > hiHz * 1.03) continue;
        const double d = std::abs(std::log2(c / f));
        if (d < best) {
            best = d;
            hoverBand = i;
        }
    }
    repaint();
}

void PlotView::clearHover() {
    // Repaints only if a hover was shown, so repeated exits cost nothing.
    if (hoverBand != -1 || hoverHz != 0.0) {
        hoverBand = -1;
        hoverHz = 0.0;
        repaint();
    }
}

//==============================================================================
void PlotView::pressAt(juce::Point<float> p, bool alt) {
    const HitZone zone = getHitZone(p);
    // Axis presses start a selection or a level pan; only plot-area presses can pan freely.
    if (zone != plotArea) {
        beginAxisDrag(zone, p, alt);
        return;
    }
    // At full frequency range there is nothing to pan sideways, so only presses in the spectrum
    // plot, where vertical drags pan levels, go on.
    if (isFullRange(loHz, hiHz) && !spectrumPlot.toFloat().contains(p)) return;
    if (!isInPlot(p)) return;
    // The press-time frequencies and levels are kept; updateDrag rebuilds the view from them on
    // each move, so changes do not accumulate.
    pressPoint = currentPoint = p;
    startLevelZoomed = levelZoomed;
    startLoHz = loHz;
    startHiHz = hiHz;
    std::tie(startLoDb, startHiDb) = shownLevelRange();
    // Chooses whether this pan moves frequency along y or along x.
    dragOnVerticalAxis = usesVerticalFrequencyAxis(p);
    dragMode = pan;
}

void PlotView::beginAxisDrag(HitZone zone, juce::Point<float> p, bool alt) {
    pressPoint = currentPoint = p;
    if (zone == frequencyAxis) {
        // The strip (its hit zone reaches a little beyond the plot) selects
        // along x from the nearest point of the plot; left of a horizontal
        // spectrograph's rows, the selection runs along y.
        const bool onStrip = onFrequencyStrip(*this, p);
        // anchorHz and endHz start equal, so a release with no motion selects nothing.
        dragMode = selectFrequency;
        dragOnVerticalAxis = !onStrip;
        startSplit = split;
        // With both spectrum and spectrograph shown, a strip press may become a split move;
        // updateDrag decides after the first 4 px of motion.
        splitPending = onStrip && !spectrumArea.isEmpty() && !spectrographArea.isEmpty();
        anchorHz = endHz = onStrip ? xToFrequency(std::clamp(p.x, static_cast<float>(plotLeft), static_cast<float>(plotRight)))
                                   : yToFrequency(p.y);
    } else if (zone == levelAxis && alt) {
        dragMode = panLevel;
        std::tie(startLoDb, startHiDb) = shownLevelRange();
    } else if (zone == levelAxis) {
        dragMode = selectLevel;
        const auto [b, t] = shownLevelRange();
        const auto plot = spectrumPlot.toFloat();
        // positionToValue maps the plot bottom to b and its top to t, so anchorDb is the level
        // under the pointer.
        anchorDb = endDb = static_cast<float>(positionToValue(p.y, {b, t}, plot.getBottom(), plot.getY()));
    } else {
        dragMode = dragNone;
    }
    repaint();
}

void PlotView::updateDrag(juce::Point<float> p) {
    currentPoint = p;
    // Offsets are measured from pressPoint, not from the previous event.
    const float dx = p.x - pressPoint.x, dy = p.y - pressPoint.y;
    const auto limits = levelLimits();
    switch (dragMode) {
        case selectFrequency:
            // Once the pointer has moved 4 px on either axis, mostly vertical motion turns the
            // drag into moveSplit and reruns it with the same point; otherwise it stays a
            // frequency selection.
            if (splitPending && (std::abs(dx) >= 4.0f || std::abs(dy) >= 4.0f)) {
                splitPending = false;
                if (std::abs(dy) > std::abs(dx)) {
                    dragMode = moveSplit;
                    updateDrag(p);
                    return;
                }
            }
            // endHz is clamped to the plot, so a selection dragged past an edge stops at the
            // outermost shown frequency.
            if (dragOnVerticalAxis) {
                const float y = std::min(std::max(p.y, static_cast<float>(spectrographPlot.getY())),
                                         static_cast<float>(spectrographPlot.getBottom()));
                endHz = yToFrequency(y);
            } else {
                endHz = xToFrequency(std::min(std::max(p.x, static_cast<float>(plotLeft)), static_cast<float>(plotRight)));
            }
            repaint();
            break;
        case selectLevel: {
            const auto [b, t] = shownLevelRange();
            const auto plot = spectrumPlot.toFloat();
            const float y = std::min(std::max(p.y, plot.getY()), plot.getBottom());
            endDb = static_cast<float>(positionToValue(y, {b, t}, plot.getBottom(), plot.getY()));
            repaint();
            break;
        }
        case pan:
            if (dragOnVerticalAxis) {
                // Frequency pan is multiplicative: the fraction of plot height dragged times the
                // press-time span in octaves. Example: 100–1600 Hz is 4 octaves; dragging down a
                // quarter of the height gives k = 2^(0.25·4) = 2, so 200–3200 Hz before
                // moveFrequencyRangeInside.
                const double k =
                    std::pow(2.0, (dy / std::max(spectrographPlot.getHeight(), 1)) * std::log2(startHiHz / startLoHz));
                std::tie(loHz, hiHz) = moveFrequencyRangeInside(startLoHz * k, startHiHz * k);
                zoomChanged();
            } else if (spectrumPlot.toFloat().contains(pressPoint) && std::abs(dy) > std::abs(dx)) {
                loHz = startLoHz;
                hiHz = startHiHz;
                const float delta = (dy / static_cast<float>(std::max(spectrumPlot.getHeight(), 1))) * (startHiDb - startLoDb);
                std::tie(loDb, hiDb) = shiftLevelRange({startLoDb, startHiDb}, delta, limits);
                levelZoomed = !atDefaultLevels(loDb, hiDb, options);
                zoomChanged();
            } else {
                // Levels return to their press-time state, so changing direction mid-drag undoes
                // the other axis; the minus sign makes a rightward drag show lower frequencies.
                loDb = startLoDb;
                hiDb = startHiDb;
                levelZoomed = startLevelZoomed;
                const double k = std::pow(2.0, -(dx / std::max(plotRight - plotLeft, 1)) * std::log2(startHiHz / startLoHz));
                std::tie(loHz, hiHz) = moveFrequencyRangeInside(startLoHz * k, startHiHz * k);
                zoomChanged();
            }
            break;
        case panLevel: {
            const float delta = (dy / static_cast<float>(std::max(spectrumPlot.getHeight(), 1))) * (startHiDb - startLoDb);
            setLevelZoom(shiftLevelRange({startLoDb, startHiDb}, delta, limits));
            break;
        }
        case moveSplit: {
            // dy is taken as a fraction of the height less 18 px and added to the press-time
            // split, clamped to 0.2–0.85; an unchanged value skips relayout.
            const float s = std::clamp(startSplit + dy / static_cast<float>(std::max(getHeight() - 18, 1)), 0.2f, 0.85f);
            if (compat::approximatelyEqual(s, split)) break;
            split = s;
            updateLayout();
            zoomChanged();
            break;
        }
        case dragNone:
        default:
            break;
    }
}

void PlotView::releaseAt(juce::Point<float> p) {
    if (dragMode == dragNone) return;
    // Selections take the release point as their final end; pan, panLevel and moveSplit applied
    // their changes during the drag.
    if (dragMode == selectFrequency || dragMode == selectLevel) updateDrag(p);
    const DragMode mode = dragMode;
    // A drag counts as moved after 4 px along its own axis; shorter drags only end the mode.
    const bool moved = (dragOnVerticalAxis || mode == selectLevel) ? std::abs(currentPoint.y - pressPoint.y) >= 4.0f
                                                                   : std::abs(currentPoint.x - pressPoint.x) >= 4.0f;
    dragMode = dragNone;
    if (mode == selectFrequency && moved) zoomToFrequencies({std::min(anchorHz, endHz), std::max(anchorHz, endHz)}, true);
    if (mode == selectLevel && moved) setLevelZoom({std::min(anchorDb, endDb), std::max(anchorDb, endDb)});
    repaint();
}

void PlotView::doubleClickAt(juce::Point<float> p) {
    dragMode = dragNone;
    repaint();
    // Axis double-clicks reset that axis: frequency to 20 Hz–20 kHz through clampFrequencyRange,
    // levels by clearing levelZoomed.
    switch (getHitZone(p)) {
        case frequencyAxis:
            std::tie(loHz, hiHz) = clampFrequencyRange(20.0, 20000.0);
            zoomChanged();
            break;
        case levelAxis:
            levelZoomed = false;
            zoomChanged();
            break;
        case plotArea:
        default: {
            // In the spectrum plot, frequency is reset and levels fit the band levels of up to two
            // channels in the new range, skipping non-finite values and those below -150 dB.
            // Example: -72.4 to -18.6 gives -73 to -8 (ceil plus 10 dB headroom).
            if (!spectrumPlot.toFloat().contains(p)) break;
            std::tie(loHz, hiHz) = clampFrequencyRange(20.0, 20000.0);
            zoomChanged();
            if (snapshot == nullptr) break;
            float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
            const int channels = std::min(snapshot->channelCount, 2);
            const int bands = std::min(snapshot->bandCount, kMaxBands);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < bands; ++i) {
                    const double centre = snapshot->bandCentre[i];
                    const float v = snapshot->bandLevel[c][i];
                    if (centre < loHz || centre > hiHz || !std::isfinite(v) || v < -150.0f) continue;
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
            // lo <= hi holds only if some level qualified.
            if (lo <= hi) setLevelZoom({std::floor(lo), std::ceil(hi) + 10.0f});
        }
    }
}

//==============================================================================
void PlotView::applyWheel(juce::Point<float> p, float dx, float dy, bool shift) {
    if (shift) {
        // Vertical delta is preferred, falling back to horizontal.
        const float d = dy != 0.0f ? dy : dx;
        if (spectrumPlot.isEmpty() || d == 0.0f) return;
        const auto [b, t] = shownLevelRange();
        const auto plot = spectrumPlot.toFloat();
        const float y = std::min(std::max(p.y, plot.getY()), plot.getBottom());
        const float a = std::clamp(static_cast<float>(positionToValue(y, {b, t}, plot.getBottom(), plot.getY())), b, t);
        // Distances from the anchor level to each bound are divided by e^(1.5d), so positive d
        // narrows. Example: -90..0 dB, anchor -30, d = 0.2 gives k ≈ 1.35 and about -74.4..-7.8.
        const float k = std::exp(1.5f * d);
        float top = a + (t - a) / k, bottom = a - (a - b) / k;
        // Zooming in below 6 dB gives exactly 6 dB, keeping the anchor's relative position.
        if (top - bottom < 6.0f && k > 1.0f) {
            const float r = (a - b) / (t - b);
            bottom = a - 6.0f * r;
            top = a + 6.0f * (1.0f - r);
        }
        setLevelZoom(clampLevelRange(bottom, top, levelLimits()));
        return;
    }
    // Mostly horizontal wheel motion pans by half the shown octave span per unit of dx; at full
    // range nothing happens.
    if (std::abs(dy) < std::abs(dx)) {
        if (isFullRange(loHz, hiHz)) return;
        const double k = std::pow(2.0, -std::log2(hiHz / loHz) * dx * 0.5);
        std::tie(loHz, hiHz) = moveFrequencyRangeInside(loHz * k, hiHz * k);
        zoomChanged();
        return;
    }
    if (dy == 0.0f) return;
    // Vertical wheel motion zooms frequency about the frequency under the pointer.
    const auto r = zoomAroundFrequency({loHz, hiHz}, frequencyAt(p), std::exp(1.5 * dy));
    std::tie(loHz, hiHz) = clampFrequencyRange(r.first, r.second);
    zoomChanged();
}

void PlotView::applyMagnify(juce::Point<float> p, float factor) {
    // Ignores zero, negative, NaN and near-unit factors.
    if (!(factor > 0.0f) || compat::approximatelyEqual(factor, 1.0f)) return;
    const auto r = zoomAroundFrequency({loHz, hiHz}, frequencyAt(p), factor);
    std::tie(loHz, hiHz) = clampFrequencyRange(r.first, r.second);
    zoomChanged();
}

//==============================================================================
void PlotView::zoomToFrequencies(std::pair<double, double> range, bool snapToBands) {
    auto [lo, hi] = range;
    // Each bound snaps to its nearest band edge, then the upper edge steps up, or at the last edge
    // the lower steps down, until j > i and the ratio reaches kSnapRatio. Example: edges 100 and
    // 125 give 1.25, too small, so j moves to 160.
    if (snapToBands && options.snapZoom && bandEdges.size() >= 2) {
        int i = nearestEdgeIndex(bandEdges, lo), j = nearestEdgeIndex(bandEdges, hi);
        const int count = static_cast<int>(bandEdges.size());
        for (;;) {
            if (j > i && bandEdges[static_cast<size_t>(j)] / bandEdges[static_cast<size_t>(i)] >= kSnapRatio) break;
            if (j + 1 < count)
                ++j;
            else if (i > 0)
                --i;
            else
                break;
        }
        // Edges are cut to 20 Hz–20 kHz, which can shrink the ratio again.
        hi = std::min(bandEdges[static_cast<size_t>(j)], 20000.0);
        lo = std::max(bandEdges[static_cast<size_t>(i)], 20.0);
        if (hi / lo < kSnapRatio) std::tie(lo, hi) = clampFrequencyRange(lo, hi);
    }
    std::tie(loHz, hiHz) = clampFrequencyRange(lo, hi);
    zoomChanged();
}

void PlotView::setLevelZoom(std::pair<float, float> range) {
    // The flag is recomputed, so a range equal to the defaults counts as unzoomed.
    std::tie(loDb, hiDb) = clampLevelRange(range.first, range.second, levelLimits());
    levelZoomed = !atDefaultLevels(loDb, hiDb, options);
    zoomChanged();
}

// Shared tail of every zoom, pan and split change: refreshes colour range, maps and labels, then
// reports the whole state to onZoomChanged when set.
void PlotView::zoomChanged() {
    syncColourRange();
    markMapsStale();
    updateAxisLabels();
    // The hover band is chosen again, since the shown range limits which bands setHoverFrequency
    // accepts.
    if (hoverHz > 0.0) setHoverFrequency(hoverHz);
    repaint();
    if (onZoomChanged) onZoomChanged(ZoomState{loHz, hiHz, levelZoomed, loDb, hiDb, split});
}

//==============================================================================
void PlotView::mouseMove(const juce::MouseEvent& e) { pointerMoved(e.position); }

void PlotView::mouseExit(const juce::MouseEvent&) { clearHover(); }

void PlotView::mouseDown(const juce::MouseEvent& e) { pressAt(e.position, e.mods.isAltDown()); }

void PlotView::mouseDrag(const juce::MouseEvent& e) {
    // With no active drag, a drag only updates hover as a move would.
    if (dragMode == dragNone)
        pointerMoved(e.position);
    else
        updateDrag(e.position);
}

void PlotView::mouseUp(const juce::MouseEvent& e) { releaseAt(e.position); }

void PlotView::mouseDoubleClick(const juce::MouseEvent& e) { doubleClickAt(e.position); }

void PlotView::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) {
    applyWheel(e.position, wheel.deltaX, wheel.deltaY, e.mods.isShiftDown());
}

void PlotView::mouseMagnify(const juce::MouseEvent& e, float scaleFactor) { applyMagnify(e.position, scaleFactor); }

}  // namespace vanalume
