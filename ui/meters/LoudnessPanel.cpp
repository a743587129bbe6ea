/*
 * Turns each MeterSnapshot into whole tenths of a dB, stores them and repaints only when something
 * on screen would change, so paint just reads the stored integers. M and S drive bars on every
 * update, but their numeric readouts and max M refresh only every tenth update unless something
 * forces a refresh. The full layout draws a header with elapsed time, a large integrated figure,
 * M/S/I bars on a 27 dB scale around the target and a row of stat frames; the compact layout draws
 * a smaller figure over a grid of cells. resized places the Pause/Reset strip and timeBox, and
 * both paint paths read timeBox, so resized must run before painting.
 */
#include "ui/meters/LoudnessPanel.h"

#include "ui/Drawing.h"
#include "ui/JuceCompat.h"
#include "ui/Theme.h"
#include "ui/meters/MeterKit.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace vanalume {

namespace {

// Marker for a missing reading: the shown* checks in updateMeters and the bar code, which maps
// anything at or below it to -300 dB, treat it as no value.
constexpr int kNone = noTenths;

// One stat frame: caption, formatted value, unit (empty for none) and whether the value is drawn
// in the danger colour.
struct StatColumn {
    const char* label;
    juce::String value;
    const char* unit;
    bool alarmed;
};

}  // namespace

LoudnessPanel::LoudnessPanel()
    : theme(getTheme(false, 0)), keys(KeyTrack::Mode::action, true, {"Pause", "Reset"}) {
    setOpaque(true);
    setName("Loudness");
    keys.padding = 7.0f;
    addAndMakeVisible(keys);
    // Clicks go through keyClicked so the next update refreshes the readouts at once.
    keys.onClick = [this](int index) { keyClicked(index); };
}

void LoudnessPanel::updateMeters(const MeterSnapshot& block) {
    const bool five = block.channels == 6;
    const int m = tenthsOfDb(block.momentary);
    const int s = tenthsOfDb(block.shortTerm);
    const int i = tenthsOfDb(block.integrated);
    const int mm = tenthsOfDb(block.maxMomentary);
    const int tp = tenthsOfDb(five ? block.truePeakMax51 : block.truePeakMax);
    const int lfe = five ? tenthsOfDb(block.lfeTruePeak) : kNone;
    const int range = std::isfinite(block.loudnessRange) ? (int)std::lround(10.0 * block.loudnessRange) : kNone;
    // The 1e-6 lets a time a hair below a whole second count as that second; a negative time shows
    // as 0, and a huge one is capped at INT_MAX.
    const double seconds = std::floor(block.loudnessSeconds + 1e-6);
    const int secs = seconds >= 0.0 ? (int)std::min(seconds, (double)INT_MAX) : 0;
    const bool pu = block.loudnessPausedByUser;
    const bool ht = block.loudnessHeldByTransport;
    // Only a finite, negative target replaces the stored one, e.g. -23.0 becomes -230; anything
    // else keeps the previous target.
    const int tgt = std::isfinite(block.target) && block.target < 0.0 ? (int)std::lround(10.0 * block.target)
                                                                      : targetTenths;

    // Counter cycling 0..9: readouts throttled by it take new values on one update in ten.
    const int c = updateCounter;
    updateCounter = (c + 1) % 10;

    // Readouts refresh at once after a key press, when the time goes backwards (a reset), on a
    // pause, hold or layout change, or when a readout that showed no value now has one.
    const bool fresh = dirty || secs < elapsedSeconds || pu != pausedByUser || ht != heldByTransport
                       || five != is51 || (shownMomentary == kNone && m != kNone)
                       || (shownShortTerm == kNone && s != kNone) || (shownMaxMomentary == kNone && mm != kNone);
    dirty = false;

    int newShownM = shownMomentary, newShownS = shownShortTerm, newShownMax = shownMaxMomentary;
    if (fresh || c == 0) {
        newShownM = m;
        newShownS = s;
        newShownMax = mm;
    }

    // Nothing visible changed, so the repaint is skipped; live values and the throttled readouts
    // are compared separately.
    if (m == liveMomentary && s == liveShortTerm && i == liveIntegrated && newShownM == shownMomentary
        && newShownS == shownShortTerm && newShownMax == shownMaxMomentary && range == rangeTenths
        && tp == truePeakTenths && mm == liveMaxMomentary && secs == elapsedSeconds && pu == pausedByUser
        && ht == heldByTransport && tgt == targetTenths && five == is51 && lfe == lfePeakTenths)
        return;

    // Taken before pausedByUser is overwritten below.
    const bool pauseChanged = pu != pausedByUser;

    liveMomentary = m;
    liveShortTerm = s;
    liveIntegrated = i;
    rangeTenths = range;
    truePeakTenths = tp;
    liveMaxMomentary = mm;
    elapsedSeconds = secs;
    shownMomentary = newShownM;
    shownShortTerm = newShownS;
    shownMaxMomentary = newShownMax;
    is51 = five;
    lfePeakTenths = lfe;
    pausedByUser = pu;
    heldByTransport = ht;
    targetTenths = tgt;

    if (pauseChanged) {
        const juce::String text = pu ? "Resume" : "Pause";
        if (!keys.labels.empty() && keys.labels[0] != text) {
            keys.labels[0] = text;
            keys.repaint();
        }
        // Resume is wider than Pause, so the strip and the time box must be placed again.
        resized();  // the strip's ideal width changed
    }
    repaint();
}

void LoudnessPanel::keyClicked(int index) {
    // Set before the callbacks so the refresh happens even if a callback triggers an update.
    dirty = true;
    if (index == 0) {
        if (onPause) onPause();
    } else if (index == 1) {
        if (onReset) onReset();
    }
}

// Keys sit flush right at their ideal width; the time box fits the width of 00:00:00 in the time
// font plus 2 px, below the keys when compact and 8 px to their left otherwise.
void LoudnessPanel::resized() {
    const int w = getWidth();
    const int a = keys.getIdealWidth();
    const juce::String widest("00:00:00");
    if (compact) {
        keys.setBounds(w - a, 0, a, 24);
        const int tw = (int)std::ceil(compat::textWidth(theme->monoFont(10.0f), widest)) + 2;
        timeBox = {w - tw, 28, tw, 28};
    } else {
        keys.setBounds(w - a, 0, a, 23);
        const int tw = (int)std::ceil(compat::textWidth(theme->monoFont(11.0f), widest)) + 2;
        timeBox = {keys.getX() - tw - 8, 0, tw, 23};
    }
}

juce::String LoudnessPanel::tenthsText(int tenths) {
    // Values below -9999.8 dB count as no reading.
    if (tenths < -99998) return "--.-";
    return formatDb(tenths / 10.0, 1, -199.0, false);
}

// Hours do not wrap, e.g. 3725 s gives 01:02:05 and 360000 s gives 100:00:00; the buffer has room
// for far longer text.
juce::String LoudnessPanel::timeText(int seconds) {
    const int hours = seconds / 3600;
    const int minutes = seconds / 60 - hours * 60;
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, seconds % 60);
    return text;
}

juce::String LoudnessPanel::rangeText() const {
    // The sign is added separately, so the digits come from the magnitude and a negative range
    // still reads as, say, -1.5.
    if (rangeTenths <= kNone) return "--.-";
    const juce::String digits = compat::fixedMagnitude(rangeTenths / 10.0, 1);
    return rangeTenths < 0 ? "-" + digits : digits;
}

bool LoudnessPanel::truePeakOverCeiling() const {
    // The 1e-9 stops a value equal to the ceiling from counting as over: with a ceiling of -1.0,
    // -10 tenths is not over and -9 is.
    return truePeakTenths >= -99998 && truePeakTenths / 10.0 > truePeakCeiling + 1e-9;
}

bool LoudnessPanel::lfePeakOverCeiling() const {
    // The LFE peak only counts in 5.1; in stereo lfePeakTenths holds the no-value marker.
    return is51 && lfePeakTenths >= -99998 && lfePeakTenths / 10.0 > truePeakCeiling + 1e-9;
}

juce::String LoudnessPanel::maxMomentaryText() const { return tenthsText(shownMaxMomentary); }

juce::String LoudnessPanel::integratedText(int tenths) {
    // Also dashes for anything under -99 dB, e.g. the very low integrated value before enough
    // audio has been measured.
    if (tenths < -99998 || tenths / 10.0 < -99.0) return "--.-";
    return formatDb(tenths / 10.0, 1, -199.0, false);
}

// Four ticks at target -18, -9, 0 and +9 dB, e.g. -230 tenths gives -41, -32, -23 and -14.
juce::StringArray LoudnessPanel::scaleLabels(int targetTenths) {
    const double t = targetTenths / 10.0;
    juce::StringArray labels;
    for (double v : {t - 18.0, t - 9.0, t, t + 9.0}) labels.add(formatDb(v, 0, -199.0, false));
    return labels;
}

void LoudnessPanel::drawIntegratedFigure(juce::Graphics& g, const juce::Font& font, float boxHeight, float top,
                                         const juce::Font& captionFont, const juce::String& caption, float gap) {
    const Theme& t = *theme;
    const auto figure = integratedText(liveIntegrated);
    // Baseline that centres the font's height in a box boxHeight tall starting at top; the caption
    // shares it so both sit on one line.
    const int baseline = (int)std::lround(font.getAscent() + (boxHeight - font.getHeight()) * 0.5f) + (int)top;
    g.setColour(t.text);
    g.setFont(font);
    g.drawSingleLineText(figure, 0, baseline);
    g.setColour(t.textMuted);
    g.setFont(captionFont);
    g.drawSingleLineText(caption, (int)std::lround(compat::textWidth(font, figure) + gap), baseline);
}

void LoudnessPanel::drawPauseSign(juce::Graphics& g, const juce::Font& timeFont, float inset) {
    // The sign sits left of the right-aligned time text, inset px from its first character, and is
    // centred vertically in timeBox.
    const float tw = compat::textWidth(timeFont, timeText(elapsedSeconds));
    const float x0 = (float)timeBox.getX() + (float)timeBox.getWidth() - tw - inset;
    const float y0 = (float)(timeBox.getY() + timeBox.getHeight() / 2 - 4);
    g.setColour(theme->textMuted);
    g.fillRect(x0, y0, 2.0f, 8.0f);
    g.fillRect(x0 + 4.0f, y0, 2.0f, 8.0f);
}

void LoudnessPanel::paint(juce::Graphics& g) {
    const auto stamp = paintStamp();
    const Theme& t = *theme;
    g.fillAll(t.panelFill);
    if (compact) {
        paintCompact(g);
        // lastPaintMs is set on both paths, so it covers the compact paint as well.
        lastPaintMs = millisecondsSince(stamp);
        return;
    }
    const int w = getWidth();
    const float wf = (float)w;

    drawSectionHeader(g, "Loudness", {0.0f, 0.0f, (float)timeBox.getX(), 23.0f}, t);

    const auto timeFont = t.monoFont(11.0f);
    g.setColour(t.textMuted);
    g.setFont(timeFont);
    g.drawText(timeText(elapsedSeconds), timeBox.toFloat(), juce::Justification::centredRight, false);
    if (heldByTransport) drawPauseSign(g, timeFont, 10.0f);

    // Caption is LUFS integrated, the separator and the standard's name.
    drawIntegratedFigure(g, t.monoFont(34.0f, 2, -0.02f), 41.0f, 31.0f, t.uiFont(12.0f),
                         "LUFS integrated" + compat::dotSeparator() + standardLabel, 8.0f);

    drawFrame(g, {0.0f, 80.0f, wf, 97.0f}, t);

    const float target = (float)targetTenths / 10.0f;
    // The bars span 27 dB, from 18 below the target to 9 above it.
    const float bottom = target - 18.0f, top = target + 9.0f;
    // 32 px on the left for the row letters and 62 on the right for the readout, e.g. a 300 px
    // panel gives L = 206.
    const float L = wf - 94.0f;
    const auto fraction = [&](float v) { return juce::jlimit(0.0f, 1.0f, (v - bottom) / 27.0f); };
    static const char* const kRows[3] = {"M", "S", "I"};
    const int live[3] = {liveMomentary, liveShortTerm, liveIntegrated};
    const int shown[3] = {shownMomentary, shownShortTerm, liveIntegrated};
    const auto rowFont = t.monoFont(12.0f, 1);
    g.setFont(rowFont);
    // Target marker at 18/27 of the bar, e.g. L = 206 gives x = round(137.3 + 32) = 169.
    const float markX = std::round(18.0f / 27.0f * L + 32.0f);
    for (int k = 0; k < 3; ++k) {
        const float y = 88.0f + 23.0f * (float)k;
        g.setColour(t.textMuted);
        g.drawText(kRows[k], juce::Rectangle<float>(10.0f, y, 14.0f, 15.0f), juce::Justification::centredLeft, false);
        g.setColour(t.meterTrack);
        g.fillRoundedRectangle(32.0f, y + 2.5f, L, 10.0f, 2.0f);
        // Missing values map far below the scale, so fraction gives 0 and no bar is drawn.
        const float v = live[k] <= kNone ? -300.0f : (float)live[k] / 10.0f;
        const float len = std::round(fraction(v) * L);
        // A bar shorter than half a pixel is skipped rather than drawn as a sliver.
        if (len > 0.5f) {
            g.setColour(k == 2 ? t.indicator : t.accent);
            g.fillRoundedRectangle(32.0f, y + 2.5f, len, 10.0f, 2.0f);
        }
        g.setColour(t.indicator);
        g.fillRect(markX, y - 0.5f, 1.0f, 16.0f);
        g.setColour(t.text);
        g.drawText(integratedText(shown[k]), juce::Rectangle<float>(wf - 54.0f, y, 44.0f, 15.0f),
                   juce::Justification::centredRight, false);
    }

    const auto labelFont = t.monoFont(10.0f);
    g.setFont(labelFont);
    g.setColour(t.textMuted);
    const auto labels = scaleLabels(targetTenths);
    const float values[4] = {bottom, target - 9.0f, target, top};
    for (int k = 0; k < 4; ++k) {
        const float value = values[k];
        const auto& text = labels[k];
        const float tw = compat::textWidth(labelFont, text);
        // Each label is centred on its tick, then kept between the bar's start and 62 px from the
        // right edge.
        float x = fraction(value) * L + 32.0f - tw / 2.0f;
        if (x < 32.0f)
            x = 32.0f;
        else if (x > (wf - 62.0f) - tw)
            x = (wf - 62.0f) - tw;
        g.drawText(text, juce::Rectangle<float>(x, 157.0f, tw + 2.0f, 12.0f), juce::Justification::centredLeft, false);
    }

    if (is51) {
        drawStatsRow(g, 185.0f);
    } else {
        // Three equal frames with two 8 px gaps across the width.
        const float q = (wf - 16.0f) / 3.0f;
        const auto statLabelFont = t.uiFont(10.0f, 0, 0.06f);
        const auto valueFont = t.monoFont(15.0f, 1);
        const auto unitFont = t.uiFont(10.0f);
        const StatColumn columns[3] = {{"RANGE", rangeText(), "LU", false},
                                       {"TRUE PEAK", tenthsText(truePeakTenths), "dBTP", truePeakOverCeiling()},
                                       {"MAX M", maxMomentaryText(), "", false}};
        for (int k = 0; k < 3; ++k) {
            const float x = std::round((float)k * (q + 8.0f));
            const auto& col = columns[k];
            drawFrame(g, {x, 185.0f, std::round(q), 42.0f}, t);
            g.setColour(t.textMuted);
            g.setFont(statLabelFont);
            g.drawText(col.label, juce::Rectangle<float>(x + 8.0f, 191.0f, std::round(q) - 16.0f, 12.0f),
                       juce::Justification::centredLeft, false);
            const float vw = compat::textWidth(valueFont, col.value);
            g.setColour(col.alarmed ? t.danger : t.text);
            g.setFont(valueFont);
            g.drawText(col.value, juce::Rectangle<float>(x + 8.0f, 203.0f, vw + 2.0f, 18.0f),
                       juce::Justification::centredLeft, false);
            if (col.unit[0] != '\0') {
                // Places the unit on the same baseline as the value, which is vertically centred
                // in its 18 px box.
                const int baseline =
                    (int)std::lround((18.0f - valueFont.getHeight()) * 0.5f + 203.0f + valueFont.getAscent());
                g.setColour(t.textMuted);
                g.setFont(unitFont);
                g.drawSingleLineText(col.unit, (int)std::lround(x + 8.0f + vw + 4.0f), baseline);
            }
        }
    }
    lastPaintMs = millisecondsSince(stamp);
}

// Each column must fit -00.0 in the value font, plus the unit and a 4 px gap when asked, or its
// caption if that is wider, plus 16 px padding; returns the total.
float LoudnessPanel::statColumnWidths(bool withUnits, float widths[4]) const {
    const Theme& t = *theme;
    const auto labelFont = t.uiFont(9.0f, 0, 0.06f);
    const auto valueFont = t.monoFont(15.0f, 1);
    const auto unitFont = t.uiFont(10.0f);
    const float r = compat::textWidth(valueFont, compat::minusSign() + "00.0");
    static const char* const kLabels[4] = {"RANGE", "TRUE PEAK", "LFE PEAK", "MAX M"};
    static const char* const kUnits[4] = {"LU", "dBTP", "dBTP", ""};
    float sum = 0.0f;
    for (int i = 0; i < 4; ++i) {
        float need = r;
        if (withUnits && kUnits[i][0] != '\0') need += compat::textWidth(unitFont, kUnits[i]) + 4.0f;
        widths[i] = std::ceil(std::max(need, compat::textWidth(labelFont, kLabels[i]))) + 16.0f;
        sum += widths[i];
    }
    return sum;
}

void LoudnessPanel::drawStatsRow(juce::Graphics& g, float y) {
    const Theme& t = *theme;
    const auto labelFont = t.uiFont(9.0f, 0, 0.06f);
    const auto valueFont = t.monoFont(15.0f, 1);
    const auto unitFont = t.uiFont(10.0f);
    const float w = (float)getWidth();
    // Room for four columns after three 8 px gaps.
    const float room = w - 24.0f;
    float widths[4];
    bool units = true;
    float sum = statColumnWidths(true, widths);
    // If the units do not fit, the columns are measured again without them and no units are drawn.
    if (sum > room) {
        units = false;
        sum = statColumnWidths(false, widths);
    }
    // Spare room is split equally; when even the unitless widths are too wide, the columns fall
    // back to equal quarters.
    const float extra = (room - sum) / 4.0f;
    const StatColumn columns[4] = {{"RANGE", rangeText(), "LU", false},
                                   {"TRUE PEAK", tenthsText(truePeakTenths), "dBTP", truePeakOverCeiling()},
                                   {"LFE PEAK", tenthsText(lfePeakTenths), "dBTP", lfePeakOverCeiling()},
                                   {"MAX M", maxMomentaryText(), "", false}};
    const int baseline = (int)std::lround((18.0f - valueFont.getHeight()) * 0.5f + y + 18.0f + valueFont.getAscent());
    float x = 0.0f;
    for (int i = 0; i < 4; ++i) {
        // The last column runs to the right edge so rounding never leaves a gap there.
        const float width = i == 3 ? w - x : extra >= 0.0f ? std::round(widths[i] + extra) : std::round(room / 4.0f);
        const auto& col = columns[i];
        drawFrame(g, {x, y, width, 42.0f}, t);
        g.setColour(t.textMuted);
        g.setFont(labelFont);
        g.drawText(col.label, juce::Rectangle<float>(x + 8.0f, y + 6.0f, width - 16.0f, 12.0f),
                   juce::Justification::centredLeft, false);
        const float vw = compat::textWidth(valueFont, col.value);
        g.setColour(col.alarmed ? t.danger : t.text);
        g.setFont(valueFont);
        g.drawText(col.value, juce::Rectangle<float>(x + 8.0f, y + 18.0f, vw + 2.0f, 18.0f),
                   juce::Justification::centredLeft, false);
        if (units && col.unit[0] != '\0') {
            g.setColour(t.textMuted);
            g.setFont(unitFont);
            g.drawSingleLineText(col.unit, (int)std::lround(x + 8.0f + vw + 4.0f), baseline);
        }
        x = std::round(x + width + 8.0f);
    }
}

void LoudnessPanel::paintCompact(juce::Graphics& g) {
    const Theme& t = *theme;
    const int w = getWidth();
    const float wf = (float)w;

    g.setColour(t.textHeader);
    g.setFont(t.uiFont(12.0f, 2, 0.1f));
    // The header ends 8 px before the key strip so the two never overlap.
    g.drawText("LOUDNESS", juce::Rectangle<float>(0.0f, 0.0f, (float)(keys.getX() - 8), 24.0f),
               juce::Justification::centredLeft, false);

    drawIntegratedFigure(g, t.monoFont(24.0f, 2, -0.02f), 28.0f, 28.0f, t.uiFont(11.0f), "LUFS", 6.0f);

    const auto timeFont = t.monoFont(10.0f);
    g.setColour(t.textMuted);
    g.setFont(timeFont);
    g.drawText(timeText(elapsedSeconds), timeBox.toFloat(), juce::Justification::centredRight, false);
    if (heldByTransport) drawPauseSign(g, timeFont, 9.0f);

    const auto labelFont = t.uiFont(9.0f);
    const auto valueFont = t.monoFont(13.0f, 1);
    const auto cell = [&](float x, float y, float p, const char* label, const juce::String& value, bool alarmed) {
        drawFrame(g, {x, y, p, 36.0f}, t);
        g.setColour(t.textMuted);
        g.setFont(labelFont);
        g.drawText(label, juce::Rectangle<float>(x + 5.0f, y + 5.0f, p - 9.0f, 11.0f),
                   juce::Justification::centredLeft, false);
        g.setColour(alarmed ? t.danger : t.text);
        g.setFont(valueFont);
        g.drawText(value, juce::Rectangle<float>(x + 6.0f, y + 17.0f, p - 12.0f, 15.0f),
                   juce::Justification::centredLeft, false);
    };
    if (is51) {
        // Two columns with a 6 px gap: left cells at x 0 and right cells flush right, in rows at y
        // 60 and 100.
        const float p = std::floor((wf - 6.0f) * 0.5f);
        const StatColumn cells[4] = {{"RANGE", rangeText(), "", false},
                                     {"MAX M", maxMomentaryText(), "", false},
                                     {"TRUE PEAK", tenthsText(truePeakTenths), "", truePeakOverCeiling()},
                                     {"LFE PEAK", tenthsText(lfePeakTenths), "", lfePeakOverCeiling()}};
        for (int i = 0; i < 4; ++i)
            cell(i % 2 == 0 ? 0.0f : wf - p, 60.0f + 40.0f * (float)(i / 2), p, cells[i].label, cells[i].value,
                 cells[i].alarmed);
    } else {
        // Three cells with 6 px gaps; the last is placed flush right so rounding leaves no gap at
        // the edge.
        const float p = std::floor((wf - 12.0f) / 3.0f);
        const StatColumn cells[3] = {{"RANGE", rangeText(), "", false},
                                     {"TRUE PEAK", tenthsText(truePeakTenths), "", truePeakOverCeiling()},
                                     {"MAX M", maxMomentaryText(), "", false}};
        for (int i = 0; i < 3; ++i)
            cell(i == 2 ? wf - p : std::round((float)i * (p + 6.0f)), 60.0f, p, cells[i].label, cells[i].value,
                 cells[i].alarmed);
    }
}

}  // namespace vanalume
