/*
 * Draws the phase panel: a goniometer, or in surround mode a 5.1 balance square, on the left and a
 * vertical correlation bar with its numeric value on the right. updateMeters takes the correlation
 * and per-channel levels from each meter snapshot and repaints only on a visible change,
 * refreshing the numeric text on every tenth call. pushGoniometerSamples writes stereo pairs into
 * the ringLeft/ringRight ring and adjusts an automatic gain. paint lays out the areas;
 * paintGoniometer turns the ring into small dots that fillPoints blends into a reusable
 * device-resolution image, draws, and then clears back to transparent.
 */
#include "ui/meters/PhasePanel.h"

#include "core/correlation.h"
#include "core/ppm_scale.h"
#include "plugin/Published.h"
#include "ui/DevicePixels.h"
#include "ui/Drawing.h"
#include "ui/JuceCompat.h"
#include "ui/Theme.h"
#include "ui/meters/MeterKit.h"
#include "ui/meters/PpmPanel.h"

#include <algorithm>
#include <cmath>

namespace vanalume {

namespace {

// Lower bound first, then the upper one: on a panel too small for both the
// upper bound wins instead of asserting.
float clampLowThenHigh(float v, float low, float high) { return std::min(std::max(v, low), high); }

// Two non-finite values count as equal; one finite and one not, or any NaN, fail the 0.05 test and
// count as a change.
bool sameLoudness(double a, double b) {
    if (!std::isfinite(a) && !std::isfinite(b)) return true;
    return std::abs(a - b) < 0.05;
}

}  // namespace

juce::String formatSignedTwoDecimals(float u) {
    // Rounded to hundredths first so the sign matches the digits: -0.004 becomes -0.00, which
    // compares equal to 0 and prints as 0.00 without a sign; 0.456 prints as +0.46.
    const float q = std::round(100.0f * u) / 100.0f;
    if (q == 0.0f || !std::isfinite(q)) return "0.00";
    return (q > 0.0f ? juce::String("+") : compat::minusSign()) + compat::fixedMagnitude(q, 2);
}

// Both ring channels start as ringSize zeros; each point list reserves ringSize entries, the most
// one paint can add, so repaints do not grow them.
PhasePanel::PhasePanel() : theme(getTheme(false, 0)), ringLeft(ringSize, 0.0f), ringRight(ringSize, 0.0f) {
    newestPoints.ensureStorageAllocated(ringSize);
    olderPoints.ensureStorageAllocated(ringSize);
    setOpaque(true);
}

PhasePanel::~PhasePanel() = default;

// Fonts and measured widths are rebuilt only when the theme pointer differs from the one they were
// built for; edits to the same Theme object are not noticed.
const PhasePanel::Metrics& PhasePanel::metrics() {
    if (cached.theme == theme) return cached;
    const auto& th = *theme;
    cached.theme = theme;
    cached.subtitle = th.uiFont(11, 0);
    cached.scaleLabel = th.monoFont(10, 0);
    cached.value = th.monoFont(12, 1);
    cached.axisLabel = th.monoFont(11, 2);
    cached.mono = th.uiFont(11, 1);
    cached.pair = th.monoFont(10, 2);
    // Measured widths are rounded up and given 1 or 2 px of margin so the text fits its box.
    cached.headerWidth = std::max(std::ceil(th.uiFont(16, 2, 0.1f).getStringWidthFloat("PHASE")) + 2.0f, 0.0f);
    // The scale column is as wide as the wider of the -1 and +1 labels.
    cached.scaleWidth = std::ceil(std::max(cached.scaleLabel.getStringWidthFloat(compat::minusSign() + "1"),
                                           cached.scaleLabel.getStringWidthFloat("+1"))) +
                        1.0f;
    cached.valueWidth = std::ceil(cached.value.getStringWidthFloat(compat::minusSign() + "0.00")) + 2.0f;
    cached.monoWidth = std::ceil(cached.mono.getStringWidthFloat("Mono")) + 2.0f;
    cached.balanceLabelWidth = channelLabelWidth(th, balanceSizePhase);
    return cached;
}

void PhasePanel::updateMeters(const MeterSnapshot& block, const PpmScale& scale) {
    float r = 1.0f;
    bool valid = true;
    // Mono shows a fixed correlation of +1 that is always valid.
    if (mode != phaseModeMono) {
        r = (float)block.correlation;
        valid = block.correlationValid;
    }
    // A NaN never passes the comparison, so it counts as no change.
    bool changed = std::abs(r - correlation) >= 0.0005f || valid != correlationValid;
    // Non-finite input is stored as 0, so the bar and the text never see NaN.
    if (!std::isfinite(r)) r = 0.0f;
    correlation = r;
    correlationValid = valid;

    // The text follows on the first call, every 10th after it and at once
    // after a mode or pair change.
    const int n = refreshCounter;
    refreshCounter = (n + 1) % 10;
    if (n == 0 || dirty) {
        // Besides the live test, a repaint is due when the text, rounded to hundredths, would
        // change: shown 0.454 and new 0.456 round to 45 and 46.
        if (!changed)
            changed = std::lround(100.0f * r) != std::lround(100.0f * shownCorrelation) || valid != shownValid;
        shownCorrelation = r;
        shownValid = valid;
        dirty = false;
    }

    // The balance levels are only refreshed in surround mode; in other modes they keep their last
    // values.
    if (mode == phaseModeSurround) {
        BalanceLevels next;
        for (int i = 0; i < 6; ++i) {
            double level = block.ppmLevelDb[i];
            // peakSinceRead is a linear amplitude; above 0 it can raise the level, so peaks
            // between snapshots still show.
            const double m = block.peakSinceRead[i];
            if (m > 0.0) level = std::max(level, amp_to_db(m));
            next.position[i] = scale.position(level);
            next.loudness[i] = block.channelLoudness[i];
            next.overs[i] = block.overs[i];
            // Position moves of at most 0.001, unchanged overs and loudness within 0.05 do not
            // count as changes.
            if (!changed)
                changed = std::abs(next.position[i] - levels.position[i]) > 0.001f ||
                          next.overs[i] != levels.overs[i] || !sameLoudness(next.loudness[i], levels.loudness[i]);
        }
        // Stored on every call, so each tolerance applies between consecutive calls, not against
        // the last repaint.
        levels = next;
    }

    if (changed) repaint();
}

void PhasePanel::pushGoniometerSamples(const float* left, const float* right, int count) {
    // An empty push leaves the dots on screen; only after emptyTicksToClear empty pushes in a row
    // is the ring emptied and one repaint asked for. An already empty ring returns at once.
    if (count <= 0 || left == nullptr || right == nullptr) {
        if (fill <= 0) return;
        if (++emptyTicks >= emptyTicksToClear) {
            fill = newest = writeIndex = emptyTicks = 0;
            repaint();
        }
        return;
    }

    emptyTicks = 0;
    // Only the last ringSize samples of a long block are kept: with count = ringSize + 100 the
    // loop starts at index 100.
    const int start = count > ringSize ? count - ringSize : 0;
    const int n = count - start;
    float peak = 0.0f;
    for (int i = start; i < count; ++i) {
        // Non-finite samples are stored as 0, which lands at the centre of the display.
        const float l = std::isfinite(left[i]) ? left[i] : 0.0f;
        const float r = std::isfinite(right[i]) ? right[i] : 0.0f;
        ringLeft[(size_t)writeIndex] = l;
        ringRight[(size_t)writeIndex] = r;
        writeIndex = (writeIndex + 1) % ringSize;
        // Peak is the largest length of an (l, r) pair in this block.
        peak = std::max(peak, std::sqrt(l * l + r * r));
    }
    // fill counts stored pairs up to ringSize; newest says how many of them came from this push.
    fill = std::min(fill + n, ringSize);
    newest = std::min(n, fill);

    // The loudest recent pair lands at 0.85 of the radius, within +0 .. +30 dB.
    if (fixedGain) {
        gain = 1.0f;
    } else {
        // The envelope decays by 6% per push (to about 0.54 after ten quiet pushes) and jumps up
        // to any louder peak; gain is 0.85 / envelope clamped to 1 .. maxGain, so a peak of 0.5
        // gives 1.7 and silence gives maxGain.
        envelope *= 0.94f;
        if (std::isfinite(peak) && peak >= envelope) envelope = peak;
        gain = envelope > 0.0f ? std::clamp(0.85f / envelope, 1.0f, maxGain) : maxGain;
    }
    repaint();
}

void PhasePanel::paint(juce::Graphics& g) {
    const auto& th = *theme;
    const float s = deviceScale(g);
    const float width = (float)getWidth();
    const float height = (float)getHeight();

    // The panel colour shows only above the frame and in its rounded corners:
    // fill those bands, not the whole panel (the frame's fill is opaque).
    g.setColour(th.panelFill);
    // On a panel too small for the frame everything is filled; otherwise the 29 px header plus 6
    // px below it, and the last 6 px at the bottom.
    if (height - 29.0f < 24.0f || width < 24.0f) {
        g.fillAll();
    } else {
        g.fillRect(0.0f, 0.0f, width, 29.0f + 6.0f);
        g.fillRect(0.0f, height - 6.0f, width, 6.0f);
    }

    const auto& m = metrics();
    const float headerW = m.headerWidth;
    drawSectionHeader(g, "Phase", {0.0f, 0.0f, headerW, 23.0f}, th);

    juce::String subtitle;
    if (mode == phaseModeSurround)
        subtitle = "Surround balance" + compat::dotSeparator() + (correlationPair == 1 ? "Ls Rs" : "L R");
    else
        subtitle = "Goniometer" + compat::dotSeparator() + (mode == phaseModeMono ? "Mono" : "L R");
    const auto& subtitleFont = m.subtitle;
    const float subtitleW = std::ceil(subtitleFont.getStringWidthFloat(subtitle)) + 2.0f;
    // The subtitle is left out rather than overlapping the header when less than its width plus 12
    // px remains.
    if (width - headerW - 12.0f >= subtitleW) {
        g.setColour(th.textMuted);
        g.setFont(subtitleFont);
        g.drawText(subtitle, juce::Rectangle<float>(width - subtitleW, 0.0f, subtitleW, 23.0f),
                   juce::Justification::centredRight, false);
    }

    // Everything below the 29 px header is the frame; its content is inset 10 px on each side.
    const juce::Rectangle<float> area(0.0f, 29.0f, width, std::max(height - 29.0f, 0.0f));
    const float innerX = area.getX() + 10.0f;
    const float innerY = area.getY() + 10.0f;
    const float innerW = std::max(area.getWidth() - 20.0f, 0.0f);
    const float innerH = std::max(area.getHeight() - 20.0f, 0.0f);

    const float a = m.scaleWidth;
    const float b = m.valueWidth;
    // The column takes the larger of the value text and scale label + 4 px gap + 14 px bar, never
    // more than the inner width; the gap shrinks to what is left, so leftW never goes negative.
    const float columnW = std::min(innerW, std::max(b, a + 4.0f + 14.0f));
    const float gap = std::min(innerW - columnW, 12.0f);
    const float leftW = innerW - columnW - gap;

    // The goniometer's square is opaque and pixel-aligned: the frame's face
    // is not filled under the whole logical pixels it covers.
    const auto square = mode == phaseModeSurround ? juce::Rectangle<float>()
                                                  : goniometerSquare({innerX, innerY, leftW, innerH}, s);
    if (!square.isEmpty()) {
        // Edges are rounded inward, so only whole logical pixels that the square fully covers are
        // excluded and the frame still paints the partly covered edge pixels.
        const int x0 = (int)std::ceil(square.getX()), y0 = (int)std::ceil(square.getY());
        const int x1 = (int)std::floor(square.getRight()), y1 = (int)std::floor(square.getBottom());
        // The saved state limits the exclusion to this drawFrame call.
        juce::Graphics::ScopedSaveState saved(g);
        if (x1 > x0 && y1 > y0) g.excludeClipRegion({x0, y0, x1 - x0, y1 - y0});
        drawFrame(g, area, th);
    } else {
        drawFrame(g, area, th);
    }

    if (mode == phaseModeSurround) {
        const float lw = m.balanceLabelWidth;
        // The balance block needs a label column on each side with 4 px gaps, and 16 px more
        // height than the square; t is the largest side that fits both ways.
        const float t = std::min(innerH - 16.0f, leftW - (lw + 4.0f + 4.0f + lw));
        if (t > 0.0f) {
            // The side is made even and must reach 16; the block is centred in the left area at
            // whole pixels.
            const float side = 2.0f * std::floor(t / 2.0f);
            if (side >= 16.0f) {
                const float blockW = lw + 4.0f + side + 4.0f + lw;
                const float blockH = side + 16.0f;
                const juce::Point<float> origin(std::round(innerX + leftW / 2.0f - blockW / 2.0f),
                                                std::round(innerY + innerH / 2.0f - blockH / 2.0f));
                drawBalanceSquare(g, origin, side, levels, th, balanceSizePhase);
            }
        }
    } else {
        paintGoniometer(g, {innerX, innerY, leftW, innerH}, s);
    }

    paintCorrelation(g, {innerX + innerW - columnW, innerY, columnW, innerH}, s);
}

juce::Rectangle<float> PhasePanel::goniometerSquare(juce::Rectangle<float> area, float s) {
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // An even side keeps half a whole number: an area of 101.3 × 81 gives side 80.
    const float side = 2.0f * std::floor(std::min(w, h) / 2.0f);
    if (side < 16.0f) return {};
    const float half = side / 2.0f;
    // The corner is snapped to device pixels at scale s; below 16 px the empty rectangle tells
    // callers to draw nothing.
    return {snapToDevice(x + w / 2.0f - half, s), snapToDevice(y + h / 2.0f - half, s), side, side};
}

void PhasePanel::paintGoniometer(juce::Graphics& g, juce::Rectangle<float> area, float s) {
    const auto& th = *theme;
    const auto square = goniometerSquare(area, s);
    if (square.isEmpty()) return;
    const float side = square.getWidth();
    const float half = side / 2.0f;
    const float left = square.getX();
    const float top = square.getY();
    const float cx = left + half;
    const float cy = top + half;

    g.setColour(th.meterTrack);
    g.fillRect(left, top, side, side);

    g.setColour(th.plotGrid);
    // Inset by 0.5 so the 1 px outline lies inside the square.
    g.drawEllipse(left + 0.5f, top + 0.5f, std::max(side - 1.0f, 0.0f), std::max(side - 1.0f, 0.0f), 1.0f);
    // Vertical and horizontal axes through the centre, snapped to device pixels.
    fillSnappedLine(g, snapToDevice(cx, s), top, top + side, s, 1.0f);
    fillSnappedSpan(g, left, left + side, snapToDevice(cy, s), s, 1.0f);

    {
        // d is half · √2/2, so each diagonal ends on the circle.
        const float d = half * 0.70710677f;
        const float dashes[2] = {3.0f, 3.0f};
        // Both dashed diagonals in one path: one fill instead of one per dash;
        // kept while the square stays where it is. Each diagonal is dashed on
        // its own: JUCE's dasher carries a dash that is on at the end of one
        // sub-path over the jump to the next one, as a solid line.
        if (dashedFor != juce::Rectangle<float>(cx, cy, d, 0.0f) || dashedDiagonals.isEmpty()) {
            // The cache key packs the centre and d into a rectangle; any move or resize of the
            // square rebuilds the path.
            const juce::PathStrokeType stroke(1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
            dashedDiagonals.clear();
            // Sign 1 runs top-left to bottom-right, sign -1 top-right to bottom-left.
            for (const float sign : {1.0f, -1.0f}) {
                juce::Path diagonal, dashed;
                diagonal.startNewSubPath(cx - sign * d, cy - d);
                diagonal.lineTo(cx + sign * d, cy + d);
                stroke.createDashedStroke(dashed, diagonal, dashes, 2);
                dashedDiagonals.addPath(dashed);
            }
            dashedFor = {cx, cy, d, 0.0f};
        }
        // Alpha 204 of 255, about 80%.
        g.setColour(th.plotGrid.withAlpha((juce::uint8)204));
        g.fillPath(dashedDiagonals);
    }

    const auto& m = metrics();
    const auto& labelFont = m.axisLabel;
    // L and R mark the top corners, M the top of the vertical axis, S the right end of the
    // horizontal axis.
    drawTextRecorded(g, "L", labelFont, th.accent, {left + 4.0f, top + 3.0f, 14.0f, 13.0f},
                     juce::Justification::centredLeft);
    drawTextRecorded(g, "R", labelFont, th.channel2, {left + side - 18.0f, top + 3.0f, 14.0f, 13.0f},
                     juce::Justification::centredRight);
    drawTextRecorded(g, "M", labelFont, th.textMuted, {cx + 4.0f, top + 3.0f, 14.0f, 13.0f},
                     juce::Justification::centredLeft);
    drawTextRecorded(g, "S", labelFont, th.textMuted, {left + side - 18.0f, cy + 3.0f, 14.0f, 13.0f},
                     juce::Justification::centredRight);

    if (mode == phaseModeMono) {
        const float tw = m.monoWidth;
        drawTextRecorded(g, "Mono", m.mono, th.textScale, {left + 6.0f, top + side - 20.0f, tw, 14.0f},
                         juce::Justification::centredLeft);
    }

    // Nothing more is drawn while the ring is empty.
    if (fill <= 0) return;

    // Points oldest to newest; the newer half (or more, when the last push
    // brought more) drawn bright.
    newestPoints.clear();
    olderPoints.clear();
    // k turns a mid/side value into pixels: a value of 1 reaches gain times the radius.
    const float k = gain * half;
    // Example: fill 4096 and newest 512 give threshold 2048, so the newer half is bright; newest
    // 3000 gives 1096.
    const int threshold = fill - std::max(newest, fill / 2);
    const float maxX = left + side - 1.5f;
    const float maxY = top + side - 1.5f;
    for (int j = 0; j < fill; ++j) {
        // Slot of the j-th oldest pair; the double modulo keeps a negative index in range:
        // writeIndex 3, fill 10, ringSize 16 gives slot 9 for j = 0.
        const int slot = ((writeIndex - fill + j) % ringSize + ringSize) % ringSize;
        double difference = 0.0, sum = 0.0;
        mid_side(ringLeft[(size_t)slot], ringRight[(size_t)slot], &difference, &sum);
        // Each dot is 1.5 px, so 0.75 centres it on its point; the clamp keeps the whole dot
        // inside the square.
        const float px = clampLowThenHigh((float)difference * k + cx - 0.75f, left, maxX);
        const float py = clampLowThenHigh(cy - (float)sum * k - 0.75f, top, maxY);
        (j >= threshold ? newestPoints : olderPoints).addWithoutMerging({px, py, 1.5f, 1.5f});
    }
    fillPoints(g, {left, top, side, side}, s);
}

namespace {

// Source-over of one colour onto the layer over the rectangle (device pixels,
// relative to the layer), with the partly covered edge pixels weighted by
// their coverage.
void blendRect(juce::Image::BitmapData& layer, const CoverageColours& colour, float x0, float y0, float x1,
               float y1, int* rowFirst, int* rowEnd) {
    // Clamped to the layer; a rectangle fully outside returns without touching the row extents.
    x0 = std::max(x0, 0.0f);
    y0 = std::max(y0, 0.0f);
    x1 = std::min(x1, (float)layer.width);
    y1 = std::min(y1, (float)layer.height);
    if (x1 <= x0 || y1 <= y0) return;
    const int i0 = (int)x0, i1 = (int)std::ceil(x1);
    const int j0 = (int)y0, j1 = (int)std::ceil(y1);
    // Coverage of each column and row; a point spans a few pixels each way.
    constexpr int kMaxSpan = 8;
    // Anything wider or taller than 8 device pixels is skipped, which also bounds the cx array.
    if (i1 - i0 > kMaxSpan || j1 - j0 > kMaxSpan) return;
    // Row extents grow to cover this rectangle, for the later band drawing and clearing.
    for (int j = j0; j < j1; ++j) {
        rowFirst[j] = std::min(rowFirst[j], i0);
        rowEnd[j] = std::max(rowEnd[j], i1);
    }
    float cx[kMaxSpan];
    // Coverage per column: x0 = 2.25, x1 = 5.25 gives columns 2..5 covered 0.75, 1, 1, 0.25.
    for (int i = i0; i < i1; ++i) cx[i - i0] = std::min(x1, (float)(i + 1)) - std::max(x0, (float)i);
    for (int j = j0; j < j1; ++j) {
        // Row coverage times column coverage, scaled to 0..255, picks a colour from the table;
        // rounding and the cap keep the index at most 255.
        const float cy = (std::min(y1, (float)(j + 1)) - std::max(y0, (float)j)) * 255.0f;
        const auto at = [&](int k) -> const juce::PixelARGB& {
            return colour.at[std::min((int)(cx[k] * cy + 0.5f), 255)];
        };
        auto* row = reinterpret_cast<juce::PixelARGB*>(layer.getLinePointer(j)) + i0;
        if (i1 - i0 == 4) {  // a point at scale 2
            blendFour(row, at(0), at(1), at(2), at(3));
            continue;
        }
        for (int k = 0; k < i1 - i0; ++k) row[k].blend(at(k));
    }
}

}  // namespace

void PhasePanel::fillPoints(juce::Graphics& g, juce::Rectangle<float> square, float s) {
    const auto& th = *theme;
    if (olderPoints.isEmpty() && newestPoints.isEmpty()) return;

    // The layer covers the square at device resolution and is left fully
    // transparent between paints: only the part under the points (widened to
    // whole logical pixels, the unit of the clip) is filled, drawn and then
    // cleared again.
    const int layerSide = (int)std::ceil(square.getWidth() * s);
    // The layer only grows; a smaller square reuses the top-left part of a larger layer, and the
    // row arrays are resized with it.
    if (!pointLayer.isValid() || pointLayer.getWidth() < layerSide || pointLayer.getHeight() < layerSide) {
        pointLayer = juce::Image(juce::Image::ARGB, layerSide, layerSide, true);
        rowFirst.assign((size_t)layerSide, 0);
        rowEnd.assign((size_t)layerSide, 0);
    }
    juce::Rectangle<float> used;
    if (olderPoints.isEmpty())
        used = newestPoints.getBounds();
    else if (newestPoints.isEmpty())
        used = olderPoints.getBounds();
    else
        used = olderPoints.getBounds().getUnion(newestPoints.getBounds());
    // The logical pixel box around all dots, turned into device rows and columns within the layer.
    const auto clip = used.getSmallestIntegerContainer();
    const int dx0 = std::max((int)std::floor(((float)clip.getX() - square.getX()) * s), 0);
    const int dy0 = std::max((int)std::floor(((float)clip.getY() - square.getY()) * s), 0);
    const int dx1 = std::min((int)std::ceil(((float)clip.getRight() - square.getX()) * s), layerSide);
    const int dy1 = std::min((int)std::ceil(((float)clip.getBottom() - square.getY()) * s), layerSide);
    if (dx1 <= dx0 || dy1 <= dy0) return;

    // The touched pixels of each row lie within [rowFirst, rowEnd).
    std::fill(rowFirst.begin() + dy0, rowFirst.begin() + dy1, layerSide);
    std::fill(rowEnd.begin() + dy0, rowEnd.begin() + dy1, 0);
    {
        // The BitmapData lives in its own scope so it is released before the layer is drawn.
        juce::Image::BitmapData layer(pointLayer, 0, 0, layerSide, layerSide, juce::Image::BitmapData::readWrite);
        const auto paintList = [&](const juce::RectangleList<float>& list, juce::Colour colour) {
            const CoverageColours pixel(colour.getPixelARGB());  // premultiplied
            for (const auto& r : list)
                blendRect(layer, pixel, (r.getX() - square.getX()) * s, (r.getY() - square.getY()) * s,
                          (r.getRight() - square.getX()) * s, (r.getBottom() - square.getY()) * s, rowFirst.data(),
                          rowEnd.data());
        };
        // Older dots at alpha 89, newer at 230; the newer list is blended last so it lies on top.
        paintList(olderPoints, th.accent.withAlpha((juce::uint8)89));
        paintList(newestPoints, th.accent.withAlpha((juce::uint8)230));
    }

    if (s == 1.0f || s == 2.0f || s == 4.0f) {
        // Bands of rows, each drawn over the columns its points touched; at
        // these scales the pieces land exactly on device pixels.
        constexpr int kBandRows = 32;
        juce::Graphics::ScopedSaveState saved(g);
        // Opacity 1 so the dots show with their own alpha only.
        g.setOpacity(1.0f);
        for (int b0 = dy0; b0 < dy1; b0 += kBandRows) {
            const int b1 = std::min(b0 + kBandRows, dy1);
            // Each band spans from the smallest first to the largest end of its rows; an untouched
            // band is skipped.
            const int x0 = *std::min_element(rowFirst.begin() + b0, rowFirst.begin() + b1);
            const int x1 = *std::max_element(rowEnd.begin() + b0, rowEnd.begin() + b1);
            if (x1 <= x0) continue;
            // Each piece is scaled by 1/s and placed at its logical position: at s = 2, device
            // column 40 lies 20 logical pixels right of the square.
            g.drawImageTransformed(pointLayer.getClippedImage({x0, b0, x1 - x0, b1 - b0}),
                                   juce::AffineTransform::scale(1.0f / s).translated(
                                       square.getX() + (float)x0 / s, square.getY() + (float)b0 / s));
        }
    } else {
        // At other scales the whole layer is drawn, clipped to the dots' logical box.
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(clip);
        g.setOpacity(1.0f);
        g.drawImageTransformed(pointLayer,
                               juce::AffineTransform::scale(1.0f / s).translated(square.getX(), square.getY()));
    }

    // Only the spans recorded in rowFirst/rowEnd are reset to transparent, which keeps the layer
    // clear for the next paint without wiping all of it.
    juce::Image::BitmapData layer(pointLayer, 0, 0, layerSide, layerSide, juce::Image::BitmapData::writeOnly);
    for (int j = dy0; j < dy1; ++j)
        if (rowEnd[(size_t)j] > rowFirst[(size_t)j])
            std::fill_n(reinterpret_cast<juce::PixelARGB*>(layer.getLinePointer(j)) + rowFirst[(size_t)j],
                        rowEnd[(size_t)j] - rowFirst[(size_t)j], juce::PixelARGB(0, 0, 0, 0));
}

void PhasePanel::paintCorrelation(juce::Graphics& g, juce::Rectangle<float> column, float s) {
    const auto& th = *theme;
    const float x = column.getX(), y = column.getY(), w = column.getWidth(), h = column.getHeight();
    const auto& m = metrics();
    const float a = m.scaleWidth;

    // Heights come in turn from what is left: the 14 px pair label, a 4 px gap, the 16 px value,
    // another 4 px gap, and the bar gets the rest; with under 24 px of bar nothing is drawn.
    const float labelH = std::min(h, 14.0f);
    float rest = h - labelH;
    const float g1 = std::min(rest, 4.0f);
    float barTop = y + labelH + g1;
    rest -= g1;
    const float valueH = std::min(rest, 16.0f);
    // textY puts the value text at the bottom of the column.
    const float textY = barTop + rest - valueH;
    rest -= valueH;
    const float g2 = std::min(rest, 4.0f);
    float barH = rest - g2;
    if (barH < 24.0f) return;
    barH = std::round(barH);
    barTop = std::round(barTop);
    const float barBottom = barTop + barH;

    // The 14 px bar sits at the column's right edge, snapped to device pixels.
    const float barX = snapToDevice(x + w - 14.0f, s);
    g.setColour(th.meterTrack);
    g.fillRoundedRectangle(barX, barTop, 14.0f, barH, 2.0f);

    const juce::String pair = mode == phaseModeMono ? "M"
                              : (mode == phaseModeSurround && correlationPair == 1) ? "Ls Rs"
                                                                                     : "L R";
    const auto& pairFont = m.pair;
    const float pairW = std::ceil(pairFont.getStringWidthFloat(pair)) + 2.0f;
    // The pair label is centred over the bar (7 px is its half width) but kept inside the column.
    float lx = std::max(barX + 7.0f - pairW / 2.0f, x);
    if (lx + pairW > x + w) lx = x + w - pairW;
    drawTextRecorded(g, pair, pairFont, th.textScale, {lx, y, pairW, labelH}, juce::Justification::centred);

    const bool mono = mode == phaseModeMono;
    const bool valueValid = mono || correlationValid;
    // An invalid correlation draws the bar at 0.
    const float v = mono ? 1.0f : (correlationValid ? correlation : 0.0f);
    // Maps -1 .. +1 to bottom .. top: 0.5 lands at barBottom - 0.75 · barH; values outside are
    // clamped.
    const auto positionOf = [&](float u) { return barBottom - barH * std::clamp((u + 1.0f) / 2.0f, 0.0f, 1.0f); };
    const float zeroY = snapToDevice(barBottom - barH / 2.0f, s);
    const float valueY = snapToDevice(positionOf(v), s);
    // The fill spans from the zero line to the value, in the normal colour when positive and
    // danger when negative; under half a pixel it is skipped.
    if (std::abs(valueY - zeroY) >= 0.5f) {
        g.setColour(v >= 0.0f ? th.meterNormal : th.danger);
        g.fillRect(barX + 2.0f, std::min(zeroY, valueY), 10.0f, std::abs(valueY - zeroY));
    }

    for (const float tick : {1.0f, 0.5f, 0.0f, -0.5f, -1.0f}) {
        // Ticks at ±1, ±0.5 and 0, each 1 px and kept inside the bar; the zero tick is longer,
        // starting 3 px left of the bar.
        const float ty = clampLowThenHigh(snapToDevice(positionOf(tick) - 0.5f, s), barTop, barBottom - 1.0f);
        if (tick == 0.0f) {
            g.setColour(th.textScale);
            g.fillRect(barX - 3.0f, ty, 17.0f, 1.0f);
        } else {
            g.setColour(th.plotGrid);
            g.fillRect(barX, ty, 14.0f, 1.0f);
        }
    }

    const auto& scaleFont = m.scaleLabel;
    const std::pair<float, juce::String> scaleLabels[3] = {
        {1.0f, "+1"}, {0.0f, "0"}, {-1.0f, compat::minusSign() + "1"}};
    for (const auto& [value, text] : scaleLabels) {
        // Each label is centred on its tick (12 px box, 6 px up) and kept within the bar's height.
        const float ly = clampLowThenHigh(positionOf(value) - 6.0f, barTop, barBottom - 12.0f);
        drawTextRecorded(g, text, scaleFont, th.textMuted, {barX - 4.0f - a, ly, a, 12.0f},
                         juce::Justification::centredRight);
    }

    g.setColour(valueValid ? th.indicator : th.textMuted);
    // The 3 px indicator follows the live value, while the number below follows shownCorrelation.
    g.fillRect(barX, clampLowThenHigh(valueY - 1.5f, barTop, barBottom - 3.0f), 14.0f, 3.0f);

    // The number uses the throttled shown value; the negative colour is tested on the rounded
    // hundredths so it agrees with the printed digits: -0.004 shows as 0.00 in the normal colour.
    const float u = mono ? 1.0f : shownCorrelation;
    const auto text = formatSignedTwoDecimals(u);
    const auto& valueFont = m.value;
    const float tw = std::ceil(valueFont.getStringWidthFloat(text)) + 2.0f;
    const float tx = std::max(std::min(barX + 7.0f - tw / 2.0f, x + w - tw), x);
    juce::Colour colour = th.text;
    if (!mono && !shownValid)
        colour = th.textMuted;
    else if (!mono && std::lround(100.0f * shownCorrelation) < 0)
        colour = th.danger;
    drawTextRecorded(g, text, valueFont, colour, {tx, textY, tw, valueH}, juce::Justification::centred);
}

}  // namespace vanalume
