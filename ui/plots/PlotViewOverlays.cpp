// Plot view overlays: the hover readout, the peak marker and the selection
// band with their tags. They read the hovered band, the drag state and the
// display snapshot and change nothing.
#include "ui/plots/PlotView.h"

#include "core/spectrum.h"
#include "ui/Drawing.h"
#include "ui/JuceCompat.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace vanalume {

namespace {
// One row height sizes the readout box and places its rows, so both stay aligned.
constexpr float kRowHeight = 14.85f;

// The leading space sets the value off from the label cell drawn before it.
juce::String valueText(float v) { return " " + formatDb(v, 1, -199.0, false); }
}  // namespace

// The box is the text width plus 12 px by 19 px. right puts its right edge at anchor.x; raised
// puts its bottom at anchor.y. It is then kept inside the component's width, snapped to device
// pixels, drawn and returned.
juce::Rectangle<float> PlotView::drawTag(juce::Graphics& g, juce::Point<float> anchor, const juce::String& text,
                                         bool right, bool raised, float s) {
    const auto font = theme->monoFont(11.0f, 1);
    const float w = std::ceil(compat::textWidth(font, text)) + 12.0f;
    float x0 = right ? anchor.x - w : anchor.x;
    float y0 = raised ? anchor.y - 19.0f : anchor.y;
    x0 = std::max(x0, 0.0f);
    x0 = std::min(x0, static_cast<float>(getWidth()) - w);
    x0 = snapToDevice(x0, s);
    y0 = snapToDevice(y0, s);
    const juce::Rectangle<float> box(x0, y0, w, 19.0f);
    drawOutlinedBox(g, box, 3.0f, theme->boxFill, theme->boxOutline);
    g.setFont(font);
    g.setColour(theme->text);
    g.drawText(text, box, juce::Justification::centred, false);
    return box;
}

void PlotView::drawReadoutDot(juce::Graphics& g, float level, juce::Colour colour) {
    // Relies on paintReadout having checked hoverBand against the snapshot.
    const float x = frequencyToX(snapshot->bandCentre[hoverBand]);
    const juce::Rectangle<float> dot(x - 3.5f, levelToY(level) - 3.5f, 7.0f, 7.0f);
    g.setColour(theme->meterTrack);
    g.fillEllipse(dot);
    g.setColour(colour);
    g.drawEllipse(dot, 1.5f);
}

// Fills up to three rows of label, value and unit cells and returns the row count: row 0 holds
// frequency and band set name, then one or two channel rows, with dBFS on the last.
int PlotView::readoutRows(ReadoutCell cells[3][3]) const {
    // Cleared first, so unused cells are empty and are skipped when measuring and drawing.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) cells[r][c] = {};
    const auto& snap = *snapshot;
    const int band = hoverBand;
    const auto shown = traces();
    const bool twoChannels = shown.twoChannels, lfeRow = !spectrumArea.isEmpty() && shown.lfe;
    float K, L;
    // Levels come from the snapshot when the spectrum is shown, otherwise from the spectrograph at
    // the hover band; K is channel 0, L is channel 1.
    if (!spectrumArea.isEmpty()) {
        K = snap.bandLevel[0][band];
        L = snap.bandLevel[1][band];
    } else {
        K = spectrograph.valueAt(band, 0);
        L = spectrograph.valueAt(band, 1);
    }
    const auto argb = [](juce::Colour c) { return c.getARGB(); };
    // A positive bandLabel is shown in place of the computed centre.
    const double f = snap.bandLabel[band] > 0.0f ? snap.bandLabel[band] : snap.bandCentre[band];
    cells[0][0] = {formatFrequency(f), argb(theme->textScale)};
    cells[0][1] = {" " + bandsName(snap.bands), argb(theme->textMuted)};
    const ReadoutCell dbfs{" dBFS", argb(theme->textMuted)};
    // The stereo view is the only two-channel case with two value rows.
    if (twoChannels && options.channelView == channelStereo) {
        cells[1][0] = {"L", argb(theme->accent)};
        cells[1][1] = {valueText(K), argb(theme->text)};
        cells[2][0] = {"R", argb(theme->channel2)};
        cells[2][1] = {valueText(L), argb(theme->text)};
        cells[2][2] = dbfs;
        return 3;
    }
    if (twoChannels && options.channelView == channelRight) {
        cells[1][0] = {"R", argb(theme->channel2)};
        cells[1][1] = {valueText(L), argb(theme->text)};
    } else if (twoChannels && options.channelView == channelSum) {
        cells[1][0] = {"L+R", argb(theme->channelSum)};
        // The sum view shows db_power_mean of both channels.
        cells[1][1] = {valueText(static_cast<float>(db_power_mean(K, L))), argb(theme->text)};
    } else if (lfeRow) {
        cells[1][0] = {mainTraceLabel(options), argb(theme->accent)};
        cells[1][1] = {valueText(K), argb(theme->text)};
        cells[2][0] = {"LFE", argb(theme->channelLfe)};
        cells[2][1] = {valueText(L), argb(theme->text)};
        cells[2][2] = dbfs;
        return 3;
    } else {
        cells[1][0] = {twoChannels ? juce::String("L") : mainTraceLabel(options), argb(theme->accent)};
        cells[1][1] = {valueText(K), argb(theme->text)};
    }
    cells[1][2] = dbfs;
    return 2;
}

juce::Rectangle<float> PlotView::readoutBox(float s, bool* flipped) const {
    ReadoutCell cells[3][3];
    const int n = readoutRows(cells);
    return readoutBox(cells, n, s, flipped);
}

// Width is the widest row's summed cell widths plus 17 px; height is n rows plus 8 px, so two rows
// give ceil(29.7) + 8 = 38 px. The box starts at the hover band's x, 2.2% of the area height below
// its top.
juce::Rectangle<float> PlotView::readoutBox(const ReadoutCell (&cells)[3][3], int n, float s, bool* flipped) const {
    const auto font = theme->monoFont(11.0f, 1);
    float widest = 0.0f;
    for (int r = 0; r < n; ++r) {
        float sum = 0.0f;
        for (const auto& cell : cells[r])
            if (cell.text.isNotEmpty()) sum += compat::textWidth(font, cell.text);
        widest = std::max(widest, sum);
    }
    const float w = std::ceil(widest) + 17.0f;
    const float h = std::ceil(static_cast<float>(n) * kRowHeight) + 8.0f;

    const double c = snapshot->bandCentre[hoverBand];
    const bool spectrumShown = !spectrumArea.isEmpty();
    const auto area = (spectrumShown ? spectrumArea : spectrographArea).toFloat();
    float y = area.getY() + std::round(area.getHeight() * 0.022f);
    float x = frequencyToX(c);
    // With only a horizontal spectrograph, the box is right-aligned to plotRight and sits just
    // above the band's row, held inside the plot vertically.
    if (!spectrumShown && options.horizontalSpectrograph) {
        const auto P = spectrographPlot.toFloat();
        const float bandY = frequencyToY(c);
        x = static_cast<float>(plotRight) - w;
        y = bandY - h - 2.0f;
        if (y < P.getY())
            y = P.getY();
        else
            y = std::min(y, P.getBottom() - h);
    }
    // Within 2 px of the right edge the box flips to the left of the line; flipped tells the
    // caller.
    const bool flip = x + w > static_cast<float>(getWidth()) - 2.0f;
    if (flip) x -= w;
    if (flipped != nullptr) *flipped = flip;
    return {snapToDevice(x, s), snapToDevice(y, s), w, h};
}

void PlotView::paintReadout(juce::Graphics& g, float s) {
    // The guard keeps hoverBand inside both the snapshot's band count and the array size.
    if (hoverBand < 0 || snapshot == nullptr || hoverBand >= snapshot->bandCount || hoverBand >= kMaxBands) return;
    const auto& snap = *snapshot;
    const double c = snap.bandCentre[hoverBand];
    const float x = frequencyToX(c);
    // The band centre can be off-screen, since hover accepts centres up to 3% beyond the shown
    // range.
    const bool inX = x >= plotLeft && x <= plotRight;
    const bool horizontal = options.horizontalSpectrograph && !spectrographArea.isEmpty();

    g.setColour(withAlphaOf(theme->readoutLine, theme->readoutLineAlpha));
    if (!spectrumArea.isEmpty() && inX)
        fillSnappedLine(g, x, static_cast<float>(spectrumPlot.getY()), static_cast<float>(spectrumPlot.getBottom()), s, 1.0f);
    if (!spectrographArea.isEmpty()) {
        const auto P = spectrographPlot.toFloat();
        if (!options.horizontalSpectrograph) {
            if (inX) fillSnappedLine(g, x, P.getY(), P.getBottom(), s, 1.0f);
        } else {
            // A horizontal spectrograph gets a horizontal line at the band's row.
            const float y = frequencyToY(c);
            if (y >= P.getY() && y <= P.getBottom()) fillSnappedSpan(g, P.getX(), P.getRight(), y - 0.5f, s, 1.0f);
        }
    }
    // An off-screen band has no line to anchor the box, except in horizontal mode where the box
    // follows the row.
    if (!inX && !horizontal) return;

    const auto shown = traces();
    const bool twoChannels = shown.twoChannels, lfeRow = !spectrumArea.isEmpty() && shown.lfe;
    if (!spectrumArea.isEmpty() && inX) {
        const float K = snap.bandLevel[0][hoverBand], L = snap.bandLevel[1][hoverBand];
        if (twoChannels) {
            switch (options.channelView) {
                case channelStereo:
                    // R is drawn before L, so the L dot sits on top where they overlap.
                    drawReadoutDot(g, L, theme->channel2);
                    drawReadoutDot(g, K, theme->accent);
                    break;
                case channelRight:
                    drawReadoutDot(g, L, theme->channel2);
                    break;
                case channelSum:
                    drawReadoutDot(g, static_cast<float>(db_power_mean(K, L)), theme->channelSum);
                    break;
                default:
                    drawReadoutDot(g, K, theme->accent);
            }
        } else {
            // The LFE dot goes first, leaving the main trace's dot on top.
            if (lfeRow) drawReadoutDot(g, L, theme->channelLfe);
            drawReadoutDot(g, K, theme->accent);
        }
    }

    ReadoutCell cells[3][3];
    const int n = readoutRows(cells);
    bool flipped = false;
    const auto box = readoutBox(cells, n, s, &flipped);

    // Square corners on the side that touches the line, open toward it.
    readoutShape.clear();
    // Corner flags run top-left, top-right, bottom-left, bottom-right: unflipped rounds only the
    // right corners, flipped only the left.
    readoutShape.addRoundedRectangle(box.getX(), box.getY(), box.getWidth(), box.getHeight(), 4.0f, 4.0f, flipped,
                                     !flipped, flipped, !flipped);
    g.setColour(theme->boxFill);
    g.fillPath(readoutShape);

    // The outline is traced half a pixel inside, so the 1 px stroke lands on the box, and it is
    // open on the side touching the line.
    const auto r = box.reduced(0.5f);
    // Control offset that makes each cubic approximate a quarter circle of radius 3.5.
    const float k = 3.5f * 0.552f;
    readoutOutline.clear();
    if (!flipped) {
        readoutOutline.startNewSubPath(r.getX(), r.getY());
        readoutOutline.lineTo(r.getRight() - 3.5f, r.getY());
        readoutOutline.cubicTo(r.getRight() - 3.5f + k, r.getY(), r.getRight(), r.getY() + 3.5f - k, r.getRight(), r.getY() + 3.5f);
        readoutOutline.lineTo(r.getRight(), r.getBottom() - 3.5f);
        readoutOutline.cubicTo(r.getRight(), r.getBottom() - 3.5f + k, r.getRight() - 3.5f + k, r.getBottom(),
                               r.getRight() - 3.5f, r.getBottom());
        readoutOutline.lineTo(r.getX(), r.getBottom());
    } else {
        readoutOutline.startNewSubPath(r.getRight(), r.getY());
        readoutOutline.lineTo(r.getX() + 3.5f, r.getY());
        readoutOutline.cubicTo(r.getX() + 3.5f - k, r.getY(), r.getX(), r.getY() + 3.5f - k, r.getX(), r.getY() + 3.5f);
        readoutOutline.lineTo(r.getX(), r.getBottom() - 3.5f);
        readoutOutline.cubicTo(r.getX(), r.getBottom() - 3.5f + k, r.getX() + 3.5f - k, r.getBottom(), r.getX() + 3.5f,
                               r.getBottom());
        readoutOutline.lineTo(r.getRight(), r.getBottom());
    }
    g.setColour(theme->boxOutline);
    g.strokePath(readoutOutline, juce::PathStrokeType(1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));

    const auto font = theme->monoFont(11.0f, 1);
    g.setFont(font);
    // Cells are laid left to right from 8.5 px in, each advanced by its measured width, matching
    // the sums in readoutBox.
    for (int row = 0; row < n; ++row) {
        float cx = box.getX() + 8.5f;
        const float cy = box.getY() + 5.0f + static_cast<float>(row) * kRowHeight;
        for (const auto& cell : cells[row]) {
            if (cell.text.isEmpty()) continue;
            const float tw = compat::textWidth(font, cell.text);
            g.setColour(juce::Colour(cell.colour));
            g.drawText(cell.text, juce::Rectangle<float>(cx, cy, tw + 2.0f, kRowHeight), juce::Justification::centredLeft, false);
            cx += tw;
        }
    }
}

//==============================================================================
PlotView::Peak PlotView::findPeak() const {
    if (snapshot == nullptr || snapshot->channelCount <= 0 || snapshot->bandCount <= 0) return {};
    const auto& snap = *snapshot;
    const bool twoChannels = traces().twoChannels;
    // Both channels are searched for stereo and sum views, channel 1 alone for the right view,
    // otherwise channel 0.
    const bool both = twoChannels && (options.channelView == channelStereo || options.channelView == channelSum);
    const bool right = twoChannels && options.channelView == channelRight;
    const int firstChannel = right ? 1 : 0, lastChannel = both ? 1 : firstChannel;

    double fp = 0.0;
    int peakChannel = 0;
    // With raw bins, the loudest bin in the shown range is refined by fitting a parabola through
    // it and its neighbours. Example: a = -12, v = -6, b = -10 gives q = -10 and offset 0.1 bin,
    // so bin 100 at 10 Hz gives 1001 Hz.
    if (snap.hasRaw && snap.rawBinCount >= 3 && snap.binWidth > 0.0) {
        const int count = std::min(snap.rawBinCount, kMaxRawBins);
        const auto limitBin = [&](double v) {
            // Bins stay in 1..count-2 so both neighbours exist; non-positive values map to bin 1.
            const int b = v > 0.0 ? static_cast<int>(v) : 1;
            return std::clamp(b, 1, count - 2);
        };
        const int from = limitBin(std::ceil(loHz / snap.binWidth)), to = limitBin(std::floor(hiHz / snap.binWidth));
        float best = -1e9f;
        for (int ch = firstChannel; ch <= lastChannel; ++ch) {
            const float* raw = snap.rawLevel[ch];
            for (int k = from; k <= to; ++k) {
                const float v = raw[k];
                // Strict > lets the earlier bin and channel win ties.
                if (!std::isfinite(v) || !(v > best)) continue;
                best = v;
                const float a = raw[k - 1], b = raw[k + 1];
                double offset = 0.0;
                if (std::isfinite(a) && std::isfinite(b)) {
                    const double q = static_cast<double>(a) - 2.0 * v + b;
                    // Refinement needs a downward curve and moves at most half a bin.
                    if (q < -1e-9) offset = std::clamp(0.5 * (a - b) / q, -0.5, 0.5);
                }
                fp = (k + offset) * snap.binWidth;
                peakChannel = ch;
            }
        }
    }

    const int bands = std::min(snap.bandCount, kMaxBands);
    int band = -1;
    // The raw peak maps to the nearest band on a log scale, over all bands, not only the shown
    // ones.
    if (fp > 0.0) {
        double bestDistance = 0.0;
        for (int i = 0; i < bands; ++i) {
            const double d = std::abs(std::log2(snap.bandCentre[i] / fp));
            if (band < 0 || d < bestDistance) {
                band = i;
                bestDistance = d;
            }
        }
    } else {
        // Without raw data the loudest shown band wins, combining channel 1 when both channels are
        // searched; the first finite band seeds best, and fp becomes its centre.
        float best = 0.0f;
        for (int i = 0; i < bands; ++i) {
            const double c = snap.bandCentre[i];
            if (c < loHz || c > hiHz) continue;
            const float v = both ? std::max(snap.bandLevel[1][i], bandLevel(i)) : bandLevel(i);
            if (!std::isfinite(v) || (band >= 0 && !(v > best))) continue;
            band = i;
            best = v;
        }
        if (band >= 0) fp = snap.bandCentre[band];
    }
    if (band < 0) return {};
    // The stereo view reports the peak channel's level; sum and single views use bandLevel. NaN or
    // below -150 dB gives no peak.
    const bool stereoView = both && options.channelView != channelSum;
    const float level = stereoView ? snap.bandLevel[peakChannel][band] : bandLevel(band);
    if (!(level >= -150.0f)) return {};
    return {band, fp, level};
}

void PlotView::paintPeakMarker(juce::Graphics& g, float s) {
    const auto peak = findPeak();
    if (peak.band < 0) return;
    const double fp = peak.frequency;
    const float level = peak.level;
    const int bands = std::min(snapshot->bandCount, kMaxBands);
    const float x = snapToDevice(frequencyToX(fp), s);
    const float t = static_cast<float>(spectrumPlot.getY());
    markerShape.clear();
    // The triangle points down from just above the spectrum plot's top edge.
    markerShape.addTriangle(x - 4.0f, t - 1.0f, x + 4.0f, t - 1.0f, x, t + 5.0f);
    g.setColour(theme->marker);
    g.fillPath(markerShape);

    const auto text = formatFrequency(fp) + "  " + formatDb(level, 1, -199.0, false);
    // The tag goes left of the marker within 120 px of plotRight.
    const bool tagLeft = x > static_cast<float>(plotRight) - 120.0f;
    bool nearHover = false;
    if (hoverBand >= 0 && hoverBand < bands)
        nearHover = std::abs(frequencyToX(snapshot->bandCentre[hoverBand]) - x) <= 240.0f;
    drawTag(g, {tagLeft ? x - 7.0f : x + 7.0f, t + (nearHover ? 64.0f : 4.0f)}, text, tagLeft, false, s);
}

//==============================================================================
void PlotView::paintSelection(juce::Graphics& g, float s) {
    const auto fill = withAlphaOf(theme->accent, theme->selectionAlpha);
    const float left = static_cast<float>(plotLeft), width = static_cast<float>(plotRight - plotLeft);
    // A level selection is a band across the plot width between two levels, the upper tag raised
    // above its line and the lower below.
    if (dragMode == selectLevel) {
        const float hi = std::max(anchorDb, endDb), lo = std::min(anchorDb, endDb);
        const float yHi = snapToDevice(levelToY(hi), s), yLo = snapToDevice(levelToY(lo), s);
        g.setColour(fill);
        // At least 1 px tall even when both ends meet.
        g.fillRect(juce::Rectangle<float>(left, yHi, width, std::max(yLo, yHi + 1.0f) - yHi));
        g.setColour(theme->accent);
        fillSnappedSpan(g, left, left + width, yHi, s, 1.0f);
        fillSnappedSpan(g, left, left + width, yLo - 1.0f, s, 1.0f);
        drawTag(g, {left + 4.0f, yHi - 2.0f}, formatDb(hi, 1, -199.0, false) + " dB", false, true, s);
        drawTag(g, {left + 4.0f, yLo + 2.0f}, formatDb(lo, 1, -199.0, false) + " dB", false, false, s);
        return;
    }
    const double lo = std::min(anchorHz, endHz), hi = std::max(anchorHz, endHz);
    // A frequency selection along y is a horizontal band, tagged at its high and low rows.
    if (dragOnVerticalAxis) {
        const auto yOf = [&](double f) { return snapToDevice(frequencyToY(f), s); };
        const float yHi = yOf(hi), yLo = yOf(lo);
        g.setColour(fill);
        g.fillRect(juce::Rectangle<float>(left, yHi, width, yLo - yHi));
        g.setColour(theme->accent);
        fillSnappedSpan(g, left, left + width, yHi, s, 1.0f);
        fillSnappedSpan(g, left, left + width, yLo - 1.0f, s, 1.0f);
        drawTag(g, {left + 4.0f, yHi}, formatFrequency(hi), false, true, s);
        drawTag(g, {left + 4.0f, yLo}, formatFrequency(lo), false, false, s);
        return;
    }
    const float x0 = snapToDevice(frequencyToX(lo), s), x1 = snapToDevice(frequencyToX(hi), s);
    const bool spectrumShown = !spectrumArea.isEmpty();
    const float top = static_cast<float>(spectrumShown ? spectrumPlot.getY() : spectrographPlot.getY());
    // With a vertical spectrograph the band runs down to its bottom; otherwise to the strip's
    // bottom.
    const float bottom = static_cast<float>(!spectrographArea.isEmpty() && !options.horizontalSpectrograph
                                                ? spectrographPlot.getBottom()
                                                : strip.getBottom());
    g.setColour(fill);
    g.fillRect(juce::Rectangle<float>(x0, top, std::max(x1, x0 + 1.0f) - x0, bottom - top));
    g.setColour(theme->accent);
    // Edge lines are inset half a pixel to sit inside the band.
    fillSnappedLine(g, x0 + 0.5f, top, bottom, s, 1.0f);
    fillSnappedLine(g, x1 - 0.5f, top, bottom, s, 1.0f);
    // Tags sit near the spectrum plot's bottom, raised, or just inside the spectrograph's top; the
    // low tag hangs left of x0, the high tag right of x1.
    const float y = spectrumShown ? static_cast<float>(spectrumPlot.getBottom()) - 4.0f
                                  : static_cast<float>(spectrographPlot.getY()) + 4.0f;
    drawTag(g, {x0 - 2.0f, y}, formatFrequency(lo), true, spectrumShown, s);
    drawTag(g, {x1 + 2.0f, y}, formatFrequency(hi), false, spectrumShown, s);
}

}  // namespace vanalume
