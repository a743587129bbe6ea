// The PPM panel's 5.1 views: Bars, Columns, Combined, Numbers and Balance.
#include "ui/meters/PpmPanel.h"

#include "ui/Drawing.h"
#include "ui/JuceCompat.h"
#include "ui/meters/BalanceDisplay.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vanalume {

namespace {

// Readings at or below this sentinel count as absent: the loudness code tests with <= kNone rather
// than ==, so any lower value is treated the same way.
constexpr int kNone = PpmReadings::kNone;
constexpr int leftCentred = juce::Justification::centredLeft;
constexpr int rightCentred = juce::Justification::centredRight;
constexpr int centred = juce::Justification::centred;

// Indexed by channel number in L R C LFE Ls Rs order; widestName measures all six, so the name
// column keeps one width whatever order the rows are drawn in.
const char* const channelNames[6] = {"L", "R", "C", "LFE", "Ls", "Rs"};
// Display orders chosen by channelOrder clamped to 0..1; entry j is the channel drawn in slot j,
// so the second order puts rows as L, C, R, Ls, Rs, LFE.
const int channelOrders[2][6] = {{0, 1, 2, 3, 4, 5}, {0, 2, 1, 4, 5, 3}};
// BS.1770 channel weights: L R C LFE Ls Rs.
const double channelWeights[6] = {1.0, 1.0, 1.0, 0.0, 1.41, 1.41};

// Nominal panel heights and face heights by view, normal and compact.
const int nominalHeight[2][5] = {{186, 232, 238, 178, 198}, {147, 147, 147, 131, 147}};
// Row 0 is the normal size and row 1 the compact one, with columns by view index; each face is its
// nominal height less a fixed 58 px (normal) or 28 px (compact) for header and footer, e.g. 232 -
// 174 for normal Columns.
const int faceHeight[2][5] = {{128, 174, 180, 120, 140}, {119, 119, 119, 103, 119}};

// Rounds v to the nearest 1/s step, the device pixel grid when s is the display scale; e.g. v =
// 10.3 with s = 2 gives round(20.6) / 2 = 10.5.
float snapped(double v, double s) { return static_cast<float>(std::round(v * s) / s); }

// The measured width is rounded up and given one extra pixel, so boxes sized from it are never
// narrower than the text.
float ceilWidth(const juce::Font& font, const juce::String& text) {
    return std::ceil(compat::textWidth(font, text)) + 1.0f;
}

float widestName(const juce::Font& font) {
    float w = 0.0f;
    for (auto* name : channelNames) w = std::max(w, ceilWidth(font, name));
    return w;
}

// The widest readout text, a minus sign and "00.0", sizes every readout column so that the layout
// does not shift as values change.
juce::String minusZeroes() { return compat::minusSign() + "00.0"; }

// Fraction of a column on the target-relative loudness scale (T - 18 .. T + 9).
double loudnessFraction(double v, double target) {
    // The scale spans 27 dB from T - 18 (fraction 0) to T + 9 (fraction 1), so the target itself
    // always sits at 18/27; e.g. target -23 and v = -32 gives (-32 + 41) / 27 = 0.333.
    const double f = (v - (target - 18.0)) / 27.0;
    if (!(f > 0.0)) return 0.0;  // also NaN and -inf
    return std::min(f, 1.0);
}

}  // namespace

// An over on the channel overrides its colour; L uses accent, R channel2, and the other four
// channels plain text.
juce::Colour PpmPanel::nameColour(int c) const {
    if (readings.overs[c] >= 1) return theme->danger;
    if (c == 0) return theme->accent;
    if (c == 1) return theme->channel2;
    return theme->text;
}

//==============================================================================
void PpmPanel::paintSurround(juce::Graphics& g, float s) {
    const float W = static_cast<float>(getWidth()), H = static_cast<float>(getHeight());
    // Cleared each paint; drawChannelColumn appends the filled part of each column, so the list
    // only describes the latest frame.
    filledBars.clear();

    // Overs are summed over all six channels in 64 bits; the compact header caps the shown count
    // at "999+" while the normal footer shows the full total.
    std::int64_t total = 0;
    for (auto o : readings.overs) total += o;
    const juce::String overText =
        "Over " + ((compact && total > 999) ? juce::String("999+") : juce::String(static_cast<juce::int64>(total)));
    // The dot turns to the danger colour as soon as any channel has counted an over.
    const auto dotColour = total > 0 ? theme->danger : theme->dotIdle;
    const auto overFont = theme->uiFont(11.0f, 0);
    const float overWidth = compat::textWidth(overFont, overText);

    float faceY;
    if (compact) {
        const auto headerFont = theme->uiFont(12.0f, 2, 0.1f);
        drawTextRecorded(g, "PPM", headerFont, theme->textHeader, {0.0f, 0.0f, W, 24.0f}, leftCentred);
        const float w = compat::textWidth(headerFont, "PPM");
        g.setColour(dotColour);
        // Dot and text are placed from the measured header width: dot 12 px after "PPM", text
        // starting 5 px after the 8 px dot, both centred on the 24 px header row (8 + 4 = 12).
        g.fillEllipse(w + 12.0f, 8.0f, 8.0f, 8.0f);
        drawTextRecorded(g, overText, overFont, theme->textMuted, {w + 25.0f, 0.0f, overWidth + 2.0f, 24.0f},
                         leftCentred);
        faceY = 28.0f;
    } else {
        drawSectionHeader(g, "Peak" + compat::dotSeparator() + "PPM", {0.0f, 0.0f, W, 19.0f}, *theme);
        drawSubtitle(g, {0.0f, 0.0f, W, 19.0f}, subtitleText(), *theme, {});
        g.setColour(dotColour);
        // 7.5 px down centres the 8 px dot in the 23 px footer strip along the panel's bottom edge
        // (7.5 + 4 = 11.5).
        g.fillEllipse(0.0f, H - 23.0f + 7.5f, 8.0f, 8.0f);
        drawTextRecorded(g, overText, overFont, theme->textMuted, {16.0f, H - 23.0f, overWidth + 2.0f, 23.0f},
                         leftCentred);
        faceY = 27.0f;
    }

    const int size = compact ? 1 : 0;
    const int view = surroundView;
    // row clamps the view for the height tables, so an unknown view uses the Bars heights while
    // the switch below draws nothing for it.
    const int row = (view >= 0 && view <= 4) ? view : viewBars;
    const bool columnView = view == viewColumns || view == viewCombined;
    // Only the column views grow with the panel: the extra over nominal height is added to the
    // face and read back by paintColumns for column height, so it must be set before the switch;
    // e.g. normal Columns at H = 300 gives 68, face 242.
    extraHeight = columnView ? std::max(static_cast<int>(H) - nominalHeight[size][row], 0) : 0;
    const juce::Rectangle<float> face(0.0f, faceY, W, static_cast<float>(faceHeight[size][row] + extraHeight));
    drawFrame(g, face, *theme);

    switch (view) {
        case viewBars: paintBars(g, face, s); break;
        case viewColumns: paintColumns(g, face, s); break;
        case viewCombined: paintCombined(g, face, s); break;
        case viewNumbers: paintNumbers(g, face, s); break;
        case viewBalance:
            // Without Balance, Bars is drawn in a band of the Bars face height (128 or 119),
            // centred in the taller Balance face, e.g. 6 px down in the normal 140 px face.
            if (balanceAllowed) {
                paintBalance(g, face, s);
            } else {
                const float band = compact ? 119.0f : 128.0f;
                paintBars(g, {face.getX(), face.getY() + (face.getHeight() - band) / 2.0f, face.getWidth(), band}, s);
            }
            break;
        default: break;
    }
}

//==============================================================================
void PpmPanel::paintBars(juce::Graphics& g, juce::Rectangle<float> face, float s) {
    const float fx = face.getX(), fy = face.getY(), fw = face.getWidth(), fh = face.getHeight();
    // d is the gap between name, bar and readout columns, e the margin at each side of the face.
    const float d = compact ? 4.0f : 8.0f, e = compact ? 6.0f : 10.0f;
    const float firstRow = fy + (compact ? 5.0f : 8.0f);
    const auto nameFont = theme->monoFont(11.0f, 2);
    const auto readFont = theme->monoFont(11.0f, 1);
    const float nameW = widestName(nameFont);
    const float readW = ceilWidth(readFont, minusZeroes());

    const float left = fx + e, right = fx + fw - e;
    // Names take the left column and readouts are right-aligned at the right edge; the bar gets
    // whatever width is left between them.
    const float barX = left + nameW + d;
    const float readX = right - readW;
    const float barW = readX - d - barX;
    const auto& order = channelOrders[juce::jlimit(0, 1, channelOrder)];

    for (int j = 0; j < 6; ++j) {
        const int c = order[j];
        // Rows are 16 px apart with 12 px bars, so six rows span 5 * 16 + 12 = 92 px, the tick
        // extent drawn below.
        const float rowY = firstRow + 16.0f * j;
        drawTextRecorded(g, channelNames[c], nameFont, nameColour(c), {left, rowY, nameW, 12.0f}, leftCentred);
        drawChannelRow(g, {barX, rowY, barW, 12.0f}, c, s);
        drawTextRecorded(g, readoutText(dbOfTenths(readings.shown[c])), readFont, theme->text, {readX, rowY, readW, 12.0f},
                         rightCentred);
    }
    drawTicksHorizontal(g, barX, barW, firstRow, firstRow + 92.0f);
    // Compact labels may spread over the whole face with a 10 px gap; normal ones stay within the
    // bar span and pass -1, which asks for the gap of half the widest label plus pad.
    const float labelY = fy + fh - d - 12.0f;
    if (compact)
        drawScaleLabels(g, barX, barW, labelY, left, right, theme->monoFont(9.0f, 0), 10.0f, s);
    else
        drawScaleLabels(g, barX, barW, labelY, barX, barX + barW, theme->monoFont(10.0f, 0), -1.0f, s);
}

//==============================================================================
void PpmPanel::paintNumbers(juce::Graphics& g, juce::Rectangle<float> face, float s) {
    const float fx = face.getX(), fy = face.getY(), fw = face.getWidth();
    const float barH = compact ? 6.0f : 8.0f;
    const float gap = compact ? 4.0f : 8.0f;
    const float margin = compact ? 6.0f : 10.0f;
    const float colGap = compact ? 6.0f : 8.0f;
    const float headerY = fy + (compact ? 4.0f : 6.0f);
    const float headerH = compact ? 11.0f : 12.0f;
    const float rowH = compact ? 12.0f : 14.0f;

    const auto nameFont = theme->monoFont(compact ? 10.0f : 11.0f, 2);
    const auto figFont = theme->monoFont(compact ? 10.0f : 12.0f, 1);
    const auto headFont = theme->uiFont(9.0f, 0);
    const auto endFont = theme->monoFont(9.0f, 0);

    const float nameW = widestName(nameFont);
    // The second column is headed MAX when markers hold until reset and HOLD otherwise; numW is
    // sized from the "HOLD" heading and the widest readout.
    const juce::String second = readings.markerMode == markerHoldUntilReset ? "MAX" : "HOLD";
    const float numW = std::max(ceilWidth(headFont, "HOLD"), ceilWidth(figFont, minusZeroes()));

    // Columns are placed from the right edge: hold, then peak, and the bar takes the rest to the
    // left.
    const float holdX = fx + fw - margin - numW;
    const float peakX = holdX - colGap - numW;
    const float nameX = fx + margin;
    const float barX = nameX + nameW + gap;
    const float barW = peakX - colGap - barX;

    // Only the first and last scale labels are drawn, as end marks above the bar ends, instead of
    // the full scale.
    if (!scale.labels.empty()) {
        const auto& first = scale.labels.front().text;
        const auto& last = scale.labels.back().text;
        const float fw1 = compat::textWidth(endFont, first), lw = compat::textWidth(endFont, last);
        drawTextRecorded(g, first, endFont, theme->textMuted, {barX, headerY, fw1 + 2.0f, headerH}, leftCentred);
        drawTextRecorded(g, last, endFont, theme->textMuted, {barX + barW - lw - 2.0f, headerY, lw + 2.0f, headerH},
                         rightCentred);
    }
    drawTextRecorded(g, "PEAK", headFont, theme->textMuted, {peakX, headerY, numW, headerH}, rightCentred);
    drawTextRecorded(g, second, headFont, theme->textMuted, {holdX, headerY, numW, headerH}, rightCentred);

    const auto& order = channelOrders[juce::jlimit(0, 1, channelOrder)];
    for (int j = 0; j < 6; ++j) {
        const int c = order[j];
        const float rowY = headerY + headerH + 2.0f + j * (rowH + 2.0f);
        drawTextRecorded(g, channelNames[c], nameFont, nameColour(c), {nameX, rowY, nameW, rowH}, leftCentred);
        // The thinner bar is centred in the taller row, e.g. (14 - 8) / 2 = 3 px down in the
        // normal size.
        drawChannelRow(g, {barX, rowY + std::round((rowH - barH) / 2.0f), barW, barH}, c, s);

        // Readings are tenths: compare in dB.
        const double peak = dbOfTenths(readings.shown[c]);
        const double hold = dbOfTenths(readings.hold[c]);
        // A peak goes red from the scale's red start; values at or below -99 dB never do.
        const bool peakRed = peak > -99.0 && peak >= scale.redStart;
        drawTextRecorded(g, readoutText(peak), figFont, peakRed ? theme->danger : theme->text,
                         {peakX, rowY, numW, rowH}, rightCentred);
        // With markers off the hold column shows "--.-" in the scale colour instead of a value.
        const bool holdOn = readings.markerMode != markerOff;
        const bool holdRed = holdOn && hold > -99.0 && hold >= scale.redStart;
        drawTextRecorded(g, holdOn ? readoutText(hold) : juce::String("--.-"), figFont,
                         holdRed ? theme->danger : theme->textScale, {holdX, rowY, numW, rowH}, rightCentred);
    }
}

//==============================================================================
void PpmPanel::paintBalance(juce::Graphics& g, juce::Rectangle<float> face, float s) {
    const float fx = face.getX(), fy = face.getY(), fw = face.getWidth(), fh = face.getHeight();
    const int sizeCode = compact ? balanceSizeCompact : balanceSizeNormal;
    const float margin = compact ? 4.0f : 6.0f;
    const float labelH = compact ? 10.0f : 12.0f;
    const float gap = compact ? 2.0f : 3.0f;

    // Height left for the square after both margins, the label row and 2 px; compact caps it at
    // 80, and side rounds down to even, e.g. normal 140 - 12 - 12 - 2 = 114.
    float t = fh - 2.0f * margin - labelH - 2.0f;
    if (compact) t = std::min(t, 80.0f);
    const float side = 2.0f * std::floor(t / 2.0f);
    const float lw = channelLabelWidth(*theme, sizeCode);
    // The block is the square with a channel label column on each side, labels above it, centred
    // vertically in the face.
    const float blockW = lw + gap + side + gap + lw;
    const float blockH = labelH + 2.0f + side;
    const juce::Point<float> origin(fx + margin, fy + std::round((fh - blockH) / 2.0f));

    BalanceLevels levels;
    for (int c = 0; c < 6; ++c) {
        // Positions use the PPM scale of the current level; absent per-channel loudness becomes
        // negative infinity and other values are converted from tenths to dB.
        levels.position[c] = scale.position(dbOfTenths(readings.level[c]));
        levels.loudness[c] = readings.channelLoudness[c] <= kNone ? -std::numeric_limits<double>::infinity()
                                                                   : readings.channelLoudness[c] / 10.0;
        levels.overs[c] = readings.overs[c];
    }
    drawBalanceSquare(g, origin, side, levels, *theme, sizeCode);

    const float rowH = compact ? 8.0f : 10.0f;
    const float rowGap = compact ? 3.0f : 4.0f;
    const float gapAfterBlock = compact ? 6.0f : 10.0f;
    const float rightMargin = compact ? 6.0f : 8.0f;
    const float gapAfterNames = compact ? 3.0f : 4.0f;
    const auto nameFont = theme->monoFont(compact ? 9.0f : 10.0f, 2);
    const float nameW = widestName(nameFont);
    const float namesX = origin.x + blockW + gapAfterBlock;
    const float barX = namesX + nameW + gapAfterNames;
    const float right = fx + fw - rightMargin;
    const float barW = right - barX;
    const float rowsH = 5.0f * rowGap + 6.0f * rowH;
    // The six rows plus a gap and a 12 px scale label line are centred vertically; normal rows
    // total 5 * 4 + 6 * 10 = 80, so in a 140 px face they start 22 px down.
    const float firstRow = fy + std::round((fh - (rowsH + rowGap + 12.0f)) / 2.0f);

    const auto& order = channelOrders[juce::jlimit(0, 1, channelOrder)];
    for (int j = 0; j < 6; ++j) {
        const int c = order[j];
        const float rowY = firstRow + j * (rowGap + rowH);
        drawTextRecorded(g, channelNames[c], nameFont, nameColour(c), {namesX, rowY, nameW, rowH}, leftCentred);
        drawChannelRow(g, {barX, rowY, barW, rowH}, c, s);
    }
    drawScaleLabels(g, barX, barW, firstRow + rowsH + rowGap, namesX, right, theme->monoFont(9.0f, 0), 10.0f, s);
}

//==============================================================================
void PpmPanel::drawChannelColumn(juce::Graphics& g, juce::Rectangle<float> column, int c, float s) {
    const float x = column.getX(), y = column.getY(), w = column.getWidth(), h = column.getHeight();
    const float bottom = y + h;
    g.setColour(theme->meterTrack);
    g.fillRoundedRectangle(column, 2.0f);

    // levelY is the top of the filled part; nothing is filled or recorded unless it lies above the
    // column bottom.
    const float levelY = snapped(bottom - scale.position(dbOfTenths(readings.level[c])) * h, s);
    if (bottom > levelY) {
        auto& spans = spanScratch;
        // Separator spans are built upward from the bottom into reused storage to avoid allocating
        // each paint.
        fillTickPositions(spans, bottom, h, true);
        // A scale with ticks is taken as Nordic; only Nordic or EBU test-label scales pass spans
        // to the bar, and their zone edges snap to pixelScale instead of s.
        const bool nordic = !scale.ticks.empty();
        const bool passSpans = nordic || scale.ebuTestLabel;
        const double c2 = nordic ? pixelScale : s;
        const float zone2Y = snapped(bottom - scale.position(scale.zoneStart) * h, c2);
        const float redY = snapped(bottom - scale.position(scale.redStart) * h, c2);
        drawVerticalMeterBar(g, column, levelY, zone2Y, redY, *theme, passSpans ? &spans : nullptr);
        filledBars.push_back(filledColumnRect(column, levelY));
    }

    if (readings.markerMode != markerOff) {
        // A hold at the scale bottom or below draws no marker; otherwise a 3 px bar is centred on
        // the hold line, kept inside the column.
        const float q = scale.position(dbOfTenths(readings.hold[c]));
        if (q > 0.0f) {
            float hy = snapped(bottom - q * h, s) - 1.5f;
            hy = std::max(hy, y);  // lower bound first: on a column under 3 px the upper one wins
            hy = std::min(hy, bottom - 3.0f);
            g.setColour(theme->indicator);
            g.fillRect(juce::Rectangle<float>(x, hy, w, 3.0f));
        }
    }
}

void PpmPanel::drawVerticalScale(juce::Graphics& g, float firstX, float gap, float labelW, float bottomY,
                                 float height, juce::Rectangle<float> face, const juce::Font& font, float s) {
    // Label height is the font height rounded up; tops stay at least 2 px inside the face.
    const float labelH = std::ceil(font.getHeight());
    const float minY = face.getY() + 2.0f, maxY = face.getBottom() - 2.0f;
    // Same top rule as thinVerticalLabels uses, applied to minor labels so both sets clamp alike.
    auto topOf = [&](double position) {
        float top = bottomY - scale.position(position) * height - labelH / 2.0f;
        top = std::max(top, minY);
        return std::min(top, maxY - labelH);
    };

    struct Placed {
        float top;
        const juce::String* text;
    };
    std::vector<float> centres, tops;
    std::vector<Placed> majors, all;
    centres.reserve(scale.labels.size());
    majors.reserve(scale.labels.size());
    for (const auto& label : scale.labels) centres.push_back(bottomY - scale.position(label.position) * height);
    // The alignment label is the preferred one, so it stays when the others are thinned.
    const auto chosen = thinVerticalLabels(centres, labelH, minY, maxY, scale.alignmentLabel, tops);
    for (std::size_t i = 0; i < scale.labels.size(); ++i) majors.push_back({tops[i], &scale.labels[i].text});
    const bool everyLabel = std::all_of(chosen.begin(), chosen.end(), [](bool b) { return b; });

    bool withMinors = false;
    // Minor labels are added only when no major label was dropped.
    if (everyLabel && !scale.minorLabels.empty()) {
        all = majors;
        for (const auto& label : scale.minorLabels) all.push_back({topOf(label.position), &label.text});
        // Sorted by top, largest first, i.e. bottom up; any adjacent pair nearer than 2.5 label
        // heights drops every minor label, never just some.
        std::sort(all.begin(), all.end(), [](const Placed& a, const Placed& b) { return a.top > b.top; });
        withMinors = true;
        for (std::size_t i = 1; i < all.size(); ++i) {
            if (all[i - 1].top - all[i].top < 2.5f * labelH) {
                withMinors = false;
                break;
            }
        }
    }

    auto drawLabel = [&](const Placed& p) {
        drawTextRecorded(g, *p.text, font, theme->textMuted, {firstX - gap - labelW, p.top, labelW, labelH},
                         rightCentred);
    };
    if (withMinors) {
        for (const auto& p : all) drawLabel(p);
    } else {
        for (std::size_t i = 0; i < majors.size(); ++i)
            if (chosen[i]) drawLabel(majors[i]);
    }

    // On the digital law a right-pointing 6 px triangle marks the alignment level in the gap left
    // of the first column, its tip 1 px short of it.
    if (scale.digitalLaw) {
        const float ty = snapped(bottomY - scale.position(scale.alignment) * height, s);
        juce::Path triangle;
        triangle.addTriangle(firstX - gap, ty - 3.0f, firstX - gap, ty + 3.0f, firstX - 1.0f, ty);
        g.setColour(theme->textScale);
        g.fillPath(triangle);
    }
}

void PpmPanel::drawLoudnessScale(juce::Graphics& g, float x, float labelW, float bottomY, float height,
                                 juce::Rectangle<float> face, const juce::Font& font) {
    const float labelH = std::ceil(font.getHeight());
    // Target tenths to dB; the four marks are the scale's bottom (T - 18), T - 9, the target and
    // the top (T + 9), with the target preferred in thinning and drawn in text colour.
    const double t = readings.target / 10.0;
    const double marks[4] = {t - 18.0, t - 9.0, t, t + 9.0};
    std::vector<float> centres, tops;
    centres.reserve(4);
    for (double mark : marks) centres.push_back(bottomY - static_cast<float>(loudnessFraction(mark, t)) * height);
    const auto chosen = thinVerticalLabels(centres, labelH, face.getY() + 2.0f, face.getBottom() - 2.0f, 2, tops);
    for (int k = 0; k < 4; ++k) {
        if (!chosen[static_cast<std::size_t>(k)]) continue;
        drawTextRecorded(g, formatDb(marks[k], 0, -199.0, false), font, k == 2 ? theme->text : theme->textMuted,
                         {x, tops[static_cast<std::size_t>(k)], labelW, labelH}, leftCentred);
    }
}

//==============================================================================
void PpmPanel::paintColumns(juce::Graphics& g, juce::Rectangle<float> face, float s) {
    const float fx = face.getX(), fy = face.getY(), fw = face.getWidth();
    const float margin = compact ? 6.0f : 8.0f;
    const float gap = compact ? 3.0f : 4.0f;
    const float colGap = compact ? 4.0f : 6.0f;
    const float loudColW = compact ? 8.0f : 10.0f;
    const float loudColGap = compact ? 2.0f : 3.0f;
    const float gapBeforeLoud = compact ? 6.0f : 10.0f;
    const float top = fy + (compact ? 7.0f : 8.0f);
    // Base column height plus the extra height paintSurround derived from the panel size; names
    // and readouts sit below the column bottom.
    const float colH = static_cast<float>(extraHeight) + (compact ? 94.0f : 128.0f);
    const float bottom = top + colH;
    const float nameY = bottom + (compact ? 3.0f : 4.0f);
    const float nameH = compact ? 11.0f : 12.0f;
    const float readY = nameY + nameH + 2.0f;

    const auto scaleFont = theme->monoFont(compact ? 9.0f : 10.0f, 0);
    const auto nameFont = theme->monoFont(compact ? 9.0f : 11.0f, 2);
    const auto readFont = theme->monoFont(9.0f, 1);

    float labelW = 0.0f;
    for (const auto& label : scale.labels) labelW = std::max(labelW, ceilWidth(scaleFont, label.text));
    const double t = readings.target / 10.0;
    const double marks[4] = {t - 18.0, t - 9.0, t, t + 9.0};
    const float loudW = numberColumnWidth(marks, scaleFont);
    // Room on the right for the three M/S/I columns, their gaps and the loudness label column;
    // none when loudness is hidden.
    const float reserve = loudnessShown ? 3.0f * loudColW + gapBeforeLoud + 2.0f * loudColGap + gap + loudW : 0.0f;

    const float firstX = fx + margin + labelW + gap;
    const float right = fx + fw - margin - reserve;
    // D is the pitch of six columns between firstX and right; colGap is added once because the
    // last column has no gap after it, e.g. firstX 40, right 300, gap 6 gives D = 44.33 and colW
    // 38.
    const float D = (right - firstX + colGap) / 6.0f;
    const float colW = std::floor(D - colGap);
    // Readouts appear only at the normal size and when a column pitch fits the widest readout.
    const bool readouts = !compact && D >= compat::textWidth(readFont, minusZeroes()) + 1.0f;

    const auto& order = channelOrders[juce::jlimit(0, 1, channelOrder)];
    for (int i = 0; i < 6; ++i) {
        const int c = order[i];
        // Columns start on whole pixels; the name cell of width D - 1 is centred on each column.
        const float colX = std::round(firstX + i * D);
        drawChannelColumn(g, {colX, top, colW, colH}, c, s);
        const float cellX = colX + colW / 2.0f - (D - 1.0f) / 2.0f;
        drawTextRecorded(g, channelNames[c], nameFont, nameColour(c), {cellX, nameY, D - 1.0f, nameH}, centred);
        if (readouts) {
            // The readout shows the hold when markers are on and the shown peak otherwise.
            const int value = readings.markerMode != markerOff ? readings.hold[c] : readings.shown[c];
            drawTextRecorded(g, readoutText(dbOfTenths(value)), readFont, theme->text, {cellX, readY, D - 1.0f, nameH},
                             centred);
        }
    }
    // Ticks run from the first column's left edge to the last column's right edge.
    drawTicksVertical(g, std::round(firstX), std::round(firstX + 5.0f * D) + colW, bottom, colH);
    drawVerticalScale(g, firstX, gap, labelW, bottom, colH, face, scaleFont, s);

    if (!loudnessShown) return;
    const float lx = right + gapBeforeLoud;
    const char* const letters[3] = {"M", "S", "I"};
    const int values[3] = {readings.momentary, readings.shortTerm, readings.integrated};
    for (int k = 0; k < 3; ++k) {
        const float x = lx + k * (loudColGap + loudColW);
        g.setColour(theme->meterTrack);
        g.fillRoundedRectangle({x, top, loudColW, colH}, 2.0f);
        const double v = dbOfTenths(values[k]);
        // Columns shorter than half a pixel are not filled; integrated uses the indicator colour,
        // momentary and short-term the accent.
        const float vy = snapped(bottom - loudnessFraction(v, t) * colH, s);
        if (bottom - vy > 0.5f) {
            g.setColour(k == 2 ? theme->indicator : theme->accent);
            g.fillRoundedRectangle({x, vy, loudColW, bottom - vy}, 2.0f);
        }
        drawTextRecorded(g, letters[k], nameFont, theme->textMuted,
                         {x - loudColGap / 2.0f, nameY, loudColGap + loudColW, nameH}, centred);
    }
    // The target line sits at 18/27 of the height whatever the target, matching
    // loudnessFraction(t, t), and overhangs the three columns by 2 px at each side.
    const float targetY = snapped(bottom - (18.0 / 27.0) * colH, s);
    g.setColour(theme->indicator);
    g.fillRect(juce::Rectangle<float>(lx - 2.0f, targetY, 3.0f * loudColW + 2.0f * loudColGap + 4.0f, 1.0f));
    drawLoudnessScale(g, lx + 3.0f * loudColW + 2.0f * loudColGap + gap, loudW, bottom, colH, face, scaleFont);
}

//==============================================================================
void PpmPanel::paintCombined(juce::Graphics& g, juce::Rectangle<float> face, float s) {
    const float fx = face.getX(), fy = face.getY(), fw = face.getWidth(), fh = face.getHeight();
    const float margin = compact ? 6.0f : 8.0f;
    const float gap = compact ? 3.0f : 4.0f;
    const float Y = compact ? 4.0f : 6.0f;
    const float barGap = compact ? 1.0f : 2.0f;
    const float top = fy + (compact ? 7.0f : 8.0f);
    const float bottomMargin = compact ? 4.0f : 8.0f;
    const float gapAboveName = compact ? 3.0f : 4.0f;
    const float nameH = compact ? 11.0f : 12.0f;
    const bool figures = !compact && loudnessShown;

    // Column height is what remains of the face after the top inset, name row, gap, bottom margin
    // and the 28 px figures row when shown; e.g. a normal 180 px face gives 180 - 8 - 28 - 12 - 4
    // - 8 = 120.
    const float colH = fy + fh - bottomMargin - (figures ? 28.0f : 0.0f) - nameH - gapAboveName - top;
    const float bottom = top + colH;
    const float nameY = bottom + gapAboveName;

    const auto scaleFont = theme->monoFont(compact ? 9.0f : 10.0f, 0);
    const auto nameFont = theme->monoFont(compact ? 9.0f : 11.0f, 2);

    float labelW = 0.0f;
    for (const auto& label : scale.labels) labelW = std::max(labelW, ceilWidth(scaleFont, label.text));
    const double t = readings.target / 10.0;
    const double marks[4] = {t - 18.0, t - 9.0, t, t + 9.0};
    const float loudW = loudnessShown ? numberColumnWidth(marks, scaleFont) : 0.0f;
    // A reserves the loudness label column; extra adds room beside each column for its loudness
    // bar of width Y plus barGap.
    const float A = loudnessShown ? loudW + gap : 0.0f;
    const float extra = loudnessShown ? Y + barGap : 0.0f;

    const float firstX = fx + margin + labelW + gap;
    const float right = fx + fw - margin - A;
    // Each slot of pitch E holds the column, the optional loudness bar and a gap of Y, which is
    // why E adds Y back once and colW subtracts Y and extra.
    const float E = (right - firstX + Y) / 6.0f;
    const float colW = std::floor(E - Y - extra);

    const auto& order = channelOrders[juce::jlimit(0, 1, channelOrder)];
    for (int i = 0; i < 6; ++i) {
        const int c = order[i];
        const float colX = std::round(firstX + i * E);
        drawChannelColumn(g, {colX, top, colW, colH}, c, s);
        // LFE gets no loudness bar; its weight is zero.
        if (loudnessShown && c != 3) {
            const float bx = colX + colW + barGap;
            g.setColour(theme->meterTrack);
            g.fillRoundedRectangle({bx, top, Y, colH}, 1.5f);
            const double v = dbOfTenths(readings.channelLoudness[c]);
            const double w = channelWeights[c];
            // The channel weight shifts loudness by 10 log10(w): 1.41 adds about 1.49 dB, so Ls at
            // -25 shows near -23.5, while weight 1 adds nothing.
            const double level = (w > 0.0 && std::isfinite(v)) ? v + 10.0 * std::log10(w)
                                                                : -std::numeric_limits<double>::infinity();
            const float ly = snapped(bottom - loudnessFraction(level, t) * colH, s);
            if (bottom - ly > 0.5f) {
                g.setColour(theme->accent);
                g.fillRoundedRectangle({bx, ly, Y, bottom - ly}, 1.5f);
            }
        }
        // The name is centred under the column and its loudness bar together.
        drawTextRecorded(g, channelNames[c], nameFont, nameColour(c),
                         {colX + (colW + extra) / 2.0f - (E - 1.0f) / 2.0f, nameY, E - 1.0f, nameH}, centred);
    }
    drawVerticalScale(g, firstX, gap, labelW, bottom, colH, face, scaleFont, s);
    if (loudnessShown) drawLoudnessScale(g, right + gap, loudW, bottom, colH, face, scaleFont);

    if (!figures) return;
    const float rowY = nameY + nameH + 4.0f;
    g.setColour(theme->meterTrack);
    // A 24 px strip inset 8 px from the face holds two halves, each a large value followed by its
    // caption 6 px after it.
    g.fillRoundedRectangle({fx + 8.0f, rowY, fw - 16.0f, 24.0f}, 4.0f);
    const double integrated = dbOfTenths(readings.integrated);
    // Integrated below -99 dB and absent range both show "--.-"; the range is otherwise tenths
    // shown with one decimal.
    const juce::String values[2] = {
        integrated < -99.0 ? juce::String("--.-") : formatDb(integrated, 1, -199.0, false),
        readings.range <= kNone ? juce::String("--.-") : juce::String(readings.range / 10.0, 1)};
    const char* const captions[2] = {"LUFS I", "LU range"};
    const auto valueFont = theme->monoFont(18.0f, 2, -0.02f);
    const auto captionFont = theme->uiFont(10.0f, 0);
    const float half = std::floor((fw - 16.0f) / 2.0f);
    for (int k = 0; k < 2; ++k) {
        const float x = fx + 16.0f + k * half;
        const float vw = compat::textWidth(valueFont, values[k]);
        const float cw = compat::textWidth(captionFont, captions[k]);
        drawTextRecorded(g, values[k], valueFont, theme->text, {x, rowY, vw + 2.0f, 24.0f}, leftCentred);
        drawTextRecorded(g, captions[k], captionFont, theme->textMuted, {x + vw + 6.0f, rowY, cw + 2.0f, 24.0f},
                         leftCentred);
    }
}

}  // namespace vanalume
