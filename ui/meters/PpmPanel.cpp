/*
 * Turns each meter block into readings held as whole tenths of a dB, repaints only when those
 * readings change, and draws level bars, hold markers, tick marks, thinned scale labels and over
 * counters in a normal, compact or surround layout. updateMeters builds a PpmReadings from the
 * MeterSnapshot, decides whether the block continues the current display, and calls rebuildScale
 * when the scale type or alignment changes. paint stores pixelScale, which the tick geometry
 * reads, and then picks a layout. Within a layout, every drawChannelRow must run before the ticks
 * are drawn, because drawTick cuts each tick around the bar rectangles that the rows collected in
 * filledBars.
 */
#include "ui/meters/PpmPanel.h"

#include "core/ppm_scale.h"
#include "plugin/Settings.h"
#include "ui/Drawing.h"
#include "ui/JuceCompat.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace vanalume {

namespace {

constexpr int kNone = PpmReadings::kNone;

// Built on the first call and then reused by every later call.
const juce::String& minusSign() {
    static const juce::String s = compat::minusSign();
    return s;
}

// Device-pixel rounding: halves away from zero.
float snapTo(double v, double s) { return static_cast<float>(std::round(v * s) / s); }

}  // namespace

//==============================================================================
bool PpmReadings::operator==(const PpmReadings& o) const {
    // Compares all six slots of each per-channel array. updateMeters zeroes or clears the slots a
    // stereo block doesn't use, so stale values there never make two readings differ.
    for (int i = 0; i < 6; ++i) {
        if (level[i] != o.level[i] || hold[i] != o.hold[i] || shown[i] != o.shown[i] || overs[i] != o.overs[i] ||
            channelLoudness[i] != o.channelLoudness[i])
            return false;
    }
    // Together with the loop above, this lets updateMeters skip the repaint when no visible field
    // changed.
    return channels == o.channels && subtitleType == o.subtitleType && scaleType == o.scaleType &&
           alignmentTenths == o.alignmentTenths && markerMode == o.markerMode &&
           markerSecondsTenths == o.markerSecondsTenths && truePeak == o.truePeak && momentary == o.momentary &&
           shortTerm == o.shortTerm && integrated == o.integrated && target == o.target && range == o.range;
}

// Maps a dB value to a 0..1 fraction of the bar. In the linear case, bottom -20 and top +10 put v
// = -5 at 15 / 30 = 0.5. The max with 1.0 keeps the divisor at least 1 dB, even for a zero or
// inverted range.
float PpmScale::position(double v) const {
    if (digitalLaw) {
        // At the full -60 floor the law's value is returned directly, with no renormalising or
        // clamping.
        if (bottom <= -60.0) return digitalPpmLaw(v);
        // With a raised bottom, the law is stretched so the bottom maps to 0 and a law value of 1
        // stays at 1. For example, law(bottom) = 0.2 and law(v) = 0.6 give 0.4 / 0.8 = 0.5.
        const double b = digitalPpmLaw(bottom);
        const double f = (digitalPpmLaw(v) - b) / (1.0 - b);
        return static_cast<float>(std::min(std::max(f, 0.0), 1.0));
    }
    const double f = (v - bottom) / std::max(top - bottom, 1.0);
    return static_cast<float>(std::min(std::max(f, 0.0), 1.0));
}

//==============================================================================
bool labelFits(const std::vector<float>& x, const std::vector<float>& w, const std::vector<bool>& chosen, int j,
               float pad) {
    // Label j fits when its interval, widened by pad, overlaps no other chosen label. With xi = 0,
    // wi = 20 and pad 4, a label at xj = 22 fails because 22 < 24. j must be a valid index into x
    // and w.
    const int n = static_cast<int>(std::min({x.size(), w.size(), chosen.size()}));
    for (int i = 0; i < n; ++i) {
        if (!chosen[static_cast<std::size_t>(i)] || i == j) continue;
        const auto xi = x[static_cast<std::size_t>(i)], wi = w[static_cast<std::size_t>(i)];
        const auto xj = x[static_cast<std::size_t>(j)], wj = w[static_cast<std::size_t>(j)];
        if (xj < xi + wi + pad && xj + wj + pad > xi) return false;
    }
    return true;
}

// Picks which scale labels to draw. The mandatory last, first and preferred labels come first,
// each only if it fits. Then evenly strided subsets of the remaining labels are tried, from every
// label (k = 1) to sparser strides. Empty input gives an empty result.
std::vector<bool> thinScaleLabels(const std::vector<float>& x, const std::vector<float>& w, int preferred, float pad,
                                  float minGap) {
    const int n = static_cast<int>(std::min(x.size(), w.size()));
    std::vector<bool> chosen(static_cast<std::size_t>(std::max(n, 0)), false);
    if (n == 0) return chosen;

    // A mandatory label never joins the stride candidates, even when it failed to fit above.
    auto isMandatory = [&](int j) { return j == n - 1 || j == 0 || j == preferred; };
    // The order sets priority. The last label is placed before the first, and the preferred label
    // only joins if it clears both.
    for (int j : {n - 1, 0, preferred}) {
        if (j < 0 || j >= n || chosen[static_cast<std::size_t>(j)]) continue;
        if (labelFits(x, w, chosen, j, pad)) chosen[static_cast<std::size_t>(j)] = true;
    }

    // The stride is anchored on the preferred label, or on the last label when preferred is out of
    // range.
    const int p = (preferred >= 0 && preferred < n) ? preferred : n - 1;
    float gap = minGap;
    // A negative minGap asks for an automatic gap of half the widest label plus pad. Widest 30
    // with pad 4 gives 19.
    if (minGap < 0.0f) {
        float widest = 0.0f;
        for (int j = 0; j < n; ++j) widest = std::max(widest, w[static_cast<std::size_t>(j)]);
        gap = widest / 2.0f + pad;
    }

    std::vector<int> candidates;
    candidates.reserve(static_cast<std::size_t>(n));
    // The loop always ends with an accepted stride. At k = n the only index on the stride is p,
    // which is mandatory, so the candidate list is empty and passes.
    for (int k = 1; k <= n; ++k) {
        candidates.clear();
        // The stride passes through p. With n = 9, p = 4 and k = 3, the candidates are 1, 4 and 7.
        for (int j = p % k; j < n; j += k) {
            if (isMandatory(j) || !labelFits(x, w, chosen, j, pad)) continue;
            candidates.push_back(j);
        }
        bool accepted = true;
        for (std::size_t c = 1; c < candidates.size(); ++c) {
            const auto prev = static_cast<std::size_t>(candidates[c - 1]);
            const auto next = static_cast<std::size_t>(candidates[c]);
            // Spacing is checked only between consecutive candidates, from the end of one to the
            // start of the next, so positions must rise with index. Clearance against the
            // mandatory labels comes from labelFits.
            if (x[next] < x[prev] + w[prev] + gap) {
                accepted = false;
                break;
            }
        }
        if (accepted) {
            for (int j : candidates) chosen[static_cast<std::size_t>(j)] = true;
            break;
        }
    }
    return chosen;
}

// Reuses the horizontal thinning for a vertical scale. Each label top is clamped into [minY, maxY
// - labelH], and the later upper clamp wins when the area is shorter than a label. The top is then
// turned into its bottom edge's distance above maxY. For example, maxY 100, labelH 10 and centre
// 50 give top 45 and distance 45.
std::vector<bool> thinVerticalLabels(const std::vector<float>& centres, float labelH, float minY, float maxY,
                                     int preferred, std::vector<float>& tops) {
    tops.clear();
    std::vector<float> distances, sizes;
    distances.reserve(centres.size());
    sizes.reserve(centres.size());
    for (float c : centres) {
        float top = c - labelH / 2.0f;
        top = std::max(top, minY);
        top = std::min(top, maxY - labelH);
        tops.push_back(top);
        distances.push_back(maxY - (top + labelH));
        sizes.push_back(labelH);
    }
    // Uses a fixed pad of 2 and a minimum gap of 4 between chosen labels.
    return thinScaleLabels(distances, sizes, preferred, 2.0f, 4.0f);
}

// Returns the widest of the four values as whole-dB text, rounded up to a whole pixel plus 1.
float numberColumnWidth(const double (&values)[4], const juce::Font& font) {
    float widest = 0.0f;
    for (double v : values) {
        const auto text = formatDb(v, 0, -199.0, false);
        widest = std::max(widest, std::ceil(compat::textWidth(font, text)) + 1.0f);
    }
    return widest;
}

//==============================================================================
PpmPanel::PpmPanel()
    : theme(getTheme(false, 0)), resetKey(KeyTrack::Mode::action, true, std::vector<juce::String>{"Reset"}) {
    // The panel can be opaque because paint fills the whole area with panelFill first.
    setOpaque(true);
    setTitle("Peak programme meter");
    resetKey.onClick = [this](int) { resetKeyClicked(); };
    addAndMakeVisible(resetKey);
    // Reserving capacity lets the clears and push_backs repeated on every paint usually reuse
    // storage.
    filledBars.reserve(16);
    extentScratch.reserve(32);
    spanScratch.reserve(128);
    labelXScratch.reserve(32);
    labelWScratch.reserve(32);
    // Builds a scale from the default readings, so paint has one before the first updateMeters.
    rebuildScale();
}

PpmPanel::~PpmPanel() = default;

void PpmPanel::resetKeyClicked() {
    // dirty makes the next updateMeters take the non-continuing path, so the readouts jump to the
    // current level and the peak accumulation restarts.
    dirty = true;
    if (onReset) onReset();
}

void PpmPanel::resized() {
    // In compact mode the key sits in the 24 px header row. Otherwise it sits in the bottom 23 px
    // strip that paintNormal shares with the over counters.
    const int keyWidth = resetKey.getIdealWidth();
    if (compact)
        resetKey.setBounds(getWidth() - keyWidth, 0, keyWidth, 24);
    else
        resetKey.setBounds(getWidth() - keyWidth, getHeight() - 23, keyWidth, 23);
}

//==============================================================================
void PpmPanel::updateMeters(const MeterSnapshot& m) {
    // Starts as a copy so that, on a continuing tick, the shown readouts carry over unchanged.
    PpmReadings next = readings;
    // A 5.1 block fills six slots. Any other channel count fills two.
    const int n = m.channels == 6 ? 6 : 2;
    for (int i = 0; i < 6; ++i) {
        if (i < n) {
            const double p = m.peakSinceRead[i];
            // The level is the higher of the ballistic PPM level and the sample peak since the
            // last read, so a short peak between ticks still reaches the bar. A non-positive peak
            // falls back to the PPM level.
            const double d = p > 0.0 ? amp_to_db(p) : m.ppmLevelDb[i];
            const double lvl = std::max(m.ppmLevelDb[i], d);
            next.level[i] = tenthsOfDb(lvl);
            next.hold[i] = tenthsOfDb(m.ppmHoldDb[i]);
            next.overs[i] = m.overs[i];
        } else {
            // Unused slots are zeroed so they match between ticks and never trigger a repaint.
            next.level[i] = 0;
            next.hold[i] = 0;
            next.overs[i] = 0;
        }
    }
    next.channels = m.channels;
    next.subtitleType = m.ppmTypeSetting;
    next.scaleType = m.ppmScaleType;
    // A non-finite alignment keeps the previous value. Otherwise it is rounded to tenths, so 4.25
    // becomes 43.
    next.alignmentTenths = std::isfinite(m.ppmAlignment) ? static_cast<int>(std::lround(10.0 * m.ppmAlignment))
                                                         : readings.alignmentTenths;
    // Hold-until-reset wins. Otherwise the marker is timed when the seconds are positive, and off
    // when they are not.
    next.markerMode = m.ppmHoldUntilReset ? markerHoldUntilReset : (m.ppmMarkerSeconds > 0.0 ? markerTimed : markerOff);
    next.markerSecondsTenths =
        std::isfinite(m.ppmMarkerSeconds) ? static_cast<int>(std::lround(10.0 * m.ppmMarkerSeconds)) : 0;
    next.truePeak = m.ppmTruePeak ? 1 : 0;

    // The loudness fields are only filled for 5.1 in the columns or combined view with loudness
    // shown. Otherwise they stay kNone, with the target at -230 tenths.
    next.momentary = next.shortTerm = next.integrated = next.range = kNone;
    next.target = -230;
    if (m.channels == 6 && (surroundView == viewColumns || surroundView == viewCombined) && loudnessShown) {
        next.momentary = tenthsOfDb(m.momentary);
        next.shortTerm = tenthsOfDb(m.shortTerm);
        next.integrated = tenthsOfDb(m.integrated);
        // Only a finite, negative target replaces the previous one.
        next.target = (std::isfinite(m.target) && m.target < 0.0) ? static_cast<int>(std::lround(10.0 * m.target))
                                                                   : readings.target;
        if (surroundView == viewCombined && std::isfinite(m.loudnessRange))
            next.range = static_cast<int>(std::lround(10.0 * m.loudnessRange));
    }
    for (int i = 0; i < 6; ++i) next.channelLoudness[i] = kNone;
    // Per-channel loudness is needed by the balance view, and by the combined view when loudness
    // is shown.
    if (m.channels == 6 && (surroundView == viewBalance || (surroundView == viewCombined && loudnessShown))) {
        for (int i = 0; i < 6; ++i) next.channelLoudness[i] = tenthsOfDb(m.channelLoudness[i]);
    }

    // The block continues the current display only when no reset was asked for and the
    // layout-defining fields are unchanged. A falling over count, or a falling hold while
    // hold-until-reset stays on, also means a reset happened.
    bool continues = !dirty && next.channels == readings.channels && next.subtitleType == readings.subtitleType &&
                     next.scaleType == readings.scaleType && next.alignmentTenths == readings.alignmentTenths &&
                     next.truePeak == readings.truePeak;
    for (int i = 0; i < 6 && continues; ++i) {
        if (next.overs[i] < readings.overs[i]) continues = false;
        if (next.markerMode == markerHoldUntilReset && readings.markerMode == markerHoldUntilReset && next.hold[i] < readings.hold[i]) continues = false;
    }

    // While continuing, the readouts refresh once every ten ticks, showing the highest level seen
    // since the last refresh. Ticks where the old counter is 1 to 9 only accumulate into maxShown.
    // The tick where it is 0 publishes the maximum and restarts the accumulation at kNone.
    if (continues) {
        const int c = updateCounter;
        updateCounter = (c + 1) % 10;
        for (int j = 0; j < 6; ++j) maxShown[j] = std::max(maxShown[j], next.level[j]);
        dirty = false;
        if (c == 0) {
            for (int j = 0; j < 6; ++j) {
                next.shown[j] = maxShown[j];
                maxShown[j] = kNone;
            }
        }
        // otherwise the shown values stay as they are (next started as a copy)
    } else {
        // Otherwise the readouts show the current level at once, and the counter still advances.
        updateCounter = (updateCounter + 1) % 10;
        for (int j = 0; j < 6; ++j) {
            next.shown[j] = next.level[j];
            maxShown[j] = kNone;
        }
        dirty = false;
    }

    // With nothing visible changed, there is neither a scale rebuild nor a repaint.
    if (next == readings) return;
    const bool scaleChanged =
        next.scaleType != readings.scaleType || next.alignmentTenths != readings.alignmentTenths;
    // Assigned first, because rebuildScale reads the new readings.
    readings = next;
    if (scaleChanged) rebuildScale();
    repaint();
}

//==============================================================================
void PpmPanel::rebuildScale() {
    // Starts from a default scale, so labels, minor labels and ticks all begin empty.
    scale = PpmScale();
    scale.alignment = readings.alignmentTenths / 10.0;
    const int type = readings.scaleType;
    scale.digitalLaw = (type == typeDigital);

    // On the digital scale the bottom comes from option 0, clamped to 0..2. A raised bottom gets
    // its own label, and the fixed labels skip any value below it or equal to it. Bottom -50 gives
    // labels -50, -40, -20, -10 and 0. Ticks stay empty.
    if (type == typeDigital) {
        const int option = juce::jlimit(0, 2, scaleBottomOption[0]);
        static const double bottoms[3] = {-60.0, -50.0, -40.0};
        scale.bottom = bottoms[option];
        if (scale.bottom > -60.0) scale.labels.push_back({scale.bottom, formatDb(scale.bottom, 0, -199.0, false)});
        for (double v : {-60.0, -40.0, -20.0, -10.0, 0.0}) {
            if (v < scale.bottom || (scale.bottom > -60.0 && v == scale.bottom)) continue;
            scale.labels.push_back({v, formatDb(v, 0, -199.0, false)});
        }
        return;
    }

    ppm_mark marks[32] = {};
    // The mark functions may report more than 32 marks, so the count is capped at the array size.
    // With zero or fewer marks, the scale keeps its defaults apart from alignment and law.
    const int result = type == typeNordic ? nordic_scale_marks(scale.alignment, nordicTop, marks, 32)
                                          : ppm_scale_marks(type, scale.alignment, marks, 32);
    const int n = std::min(result, 32);
    if (n <= 0) return;

    const double r = scale.alignment;
    // The bottom option is looked up per type (index clamped to 0..4). The bottom is never placed
    // below the first mark.
    const int option = scaleBottomOption[juce::jlimit(0, 4, type)];
    scale.bottom = std::max(ppm_scale_to_db(type, r, scaleBottomValue(type, option)), marks[0].dbfs);
    scale.top = marks[n - 1].dbfs;
    // Zone and red start default to the alignment and 9 dB above it, unless a mark is flagged for
    // either.
    scale.zoneStart = r;
    scale.redStart = r + 9.0;

    for (int i = 0; i < n; ++i) {
        const ppm_mark& mk = marks[i];
        // The flags are read before the bottom filter, so a flagged mark below the bottom still
        // sets the zone or red start.
        if (mk.is_alignment) scale.zoneStart = mk.dbfs;
        if (mk.is_top) scale.redStart = mk.dbfs;
        if (mk.dbfs < scale.bottom - 1e-6) continue;
        // For labelled marks, the index of the alignment label is recorded and ASCII hyphens
        // become the typographic minus.
        if (mk.label[0] != '\0') {
            if (mk.is_alignment) scale.alignmentLabel = static_cast<int>(scale.labels.size());
            const auto text = juce::String::fromUTF8(mk.label).replace("-", minusSign());
            scale.labels.push_back({mk.dbfs, text});
        } else if (type == typeEbu && !mk.is_alignment && !mk.is_top &&
                   std::fabs(std::remainder(mk.scale_value, 2.0)) < 1e-9 && mk.dbfs > scale.bottom + 1e-9 &&
                   mk.dbfs < scale.top - 1e-9) {
            // An EBU mark without a label gets a signed minor label when its scale value is even,
            // it lies strictly between bottom and top, and it is neither the alignment nor the top
            // mark.
            scale.minorLabels.push_back({mk.dbfs, formatDb(mk.scale_value, 0, -199.0, true)});
        }
    }

    // Guarantees a label exactly at the bottom. Inserting at the front shifts the alignment
    // label's index by one.
    if (scale.labels.empty() || std::fabs(scale.labels.front().position - scale.bottom) > 1e-6) {
        scale.labels.insert(scale.labels.begin(),
                            {scale.bottom, formatDb(ppm_db_to_scale(type, r, scale.bottom), 0, -199.0, false)});
        if (scale.alignmentLabel >= 0) ++scale.alignmentLabel;
    }

    // This flag switches tick drawing to ticks spaced round the alignment, and drawChannelRow
    // passes tick spans to the bar when it is set.
    scale.ebuTestLabel = (type == typeEbu && scale.alignmentLabel >= 0);

    // On a Nordic scale, ticks run every 3 dB from the bottom. The epsilon keeps an exact multiple
    // from being lost to rounding, so a 36 dB range gives k = 12 and 13 ticks. A tick is red at or
    // above redStart, and a tick without a major label gets a signed minor label relative to the
    // alignment.
    if (type == typeNordic) {
        scale.redStart = r + nordicRedFrom;
        const int k = static_cast<int>(std::floor((scale.top - scale.bottom) / 3.0 + 1e-9));
        for (int i = 0; i <= k; ++i) {
            const double pos = scale.bottom + 3.0 * i;
            scale.ticks.push_back({pos, pos >= scale.redStart - 1e-9, std::fabs(pos - r) < 1e-6});
        }
        for (const auto& t : scale.ticks) {
            const bool labelled = std::any_of(scale.labels.begin(), scale.labels.end(), [&](const ScaleLabel& l) {
                return std::fabs(l.position - t.position) < 1e-6;
            });
            if (!labelled) scale.minorLabels.push_back({t.position, formatDb(t.position - r, 0, -199.0, true)});
        }
    }
}

//==============================================================================
juce::String PpmPanel::subtitleText() const {
    static const char* const names[5] = {"Digital", "Type I DIN", "Type I Nordic", "Type IIa BBC", "Type IIb EBU"};
    // The subtitle is the scale type name, or for digital the true or sample peak mode, followed
    // by the hold state. Tenths 15 give "hold 1.5 s" and 20 give "hold 2 s".
    juce::String text;
    if (readings.subtitleType == typeDigital)
        text = readings.truePeak ? "True peak" : "Sample peak";
    else
        text = names[juce::jlimit(0, 4, readings.subtitleType)];
    text << compat::dotSeparator();
    if (readings.markerMode == markerOff) {
        text << "no hold";
    } else if (readings.markerMode == markerHoldUntilReset) {
        text << "hold";
    } else {
        const int t = readings.markerSecondsTenths;
        text << "hold ";
        if (t % 10 != 0)
            text << juce::String(t / 10.0, 1);
        else
            text << juce::String(t / 10);
        text << " s";
    }
    return text;
}

juce::String PpmPanel::readoutText(double v) const {
    // The negated comparison also catches NaN, so NaN and anything below -99 dB show the
    // placeholder.
    if (!(v >= -99.0)) return "--.-";
    // Digital readouts are in dBFS. The analogue types convert to their own scale units, shown
    // with a sign.
    if (scale.digitalLaw) return formatDb(v, 1, -199.0, false);
    const double u = ppm_db_to_scale(readings.scaleType, scale.alignment, v);
    // BBC: the plain number (ASCII minus, no plus), rounded like every other
    // readout; a stream's round-half-even would give 4.2 for 4.25 and "-0.0".
    if (readings.scaleType == typeBbc) return formatDb(u, 1, -199.0, false).replace(minusSign(), "-");
    return formatDb(u, 1, -199.0, true);
}

//==============================================================================
double PpmPanel::tickStep(float length) const {
    // Only Nordic scales have ticks, so every other scale returns -1. Otherwise the result is the
    // finest of 1, 1.5 and 3 dB that keeps ticks at least 3 px apart. Length 300 over 36 dB gives
    // 8.3 px per dB, so step 1. Length 30 gives only 2.5 px even at 3 dB, so 0 (too dense).
    if (scale.ticks.empty()) return -1.0;
    const double range = scale.top - scale.bottom;
    for (double step : {1.0, 1.5, 3.0}) {
        if (length / range * step >= 3.0) return step;
    }
    return 0.0;
}

float PpmPanel::scaleCoordinate(float start, float length, bool reversed) const {
    // Returns the alignment's coordinate along a bar of the given length, snapped to device
    // pixels. When reversed, the bar runs towards smaller coordinates.
    const double s = pixelScale;
    const double f = (scale.alignment - scale.bottom) / (scale.top - scale.bottom) * length;
    return snapTo(reversed ? start - f : start + f, s);
}

// Returns the alignment tick width in device pixels. The thick width (base + 2) is kept only if
// the gap to a neighbouring tick stays at least 1.5 device pixels. With pixelScale 1, step 1, 36
// dB and length 300, spacing is 8.3, neighbour 1 and thick 3, so the gap is 6.3 and the tick stays
// thick.
int PpmPanel::tickThickness(float length) const {
    const double s = pixelScale;
    const int base = std::max(static_cast<int>(std::round(s)), 1);
    const int thin = base + 1, thick = base + 2;
    if (scale.ebuTestLabel) {
        // For the EBU test layout, the spacing is taken as 6 × pixelScale and the neighbours have
        // the base width.
        const double spacing = 6.0 * s;
        const double gap = spacing - (base + thick) / 2.0;
        return gap >= 1.5 ? thick : thin;
    }
    const double step = tickStep(length);
    if (step <= 0.0) return thick;
    const double spacing = s * step / (scale.top - scale.bottom) * length;
    // At a 3 dB step every neighbour is a 3 dB tick, one pixel wider than the base.
    const int neighbour = step >= 2.999999999 ? thin : base;
    const double gap = spacing - (neighbour + thick) / 2.0;
    return gap >= 1.5 ? thick : thin;
}

SeparatorList PpmPanel::tickPositions(float a, float b, bool reversed) const {
    SeparatorList spans;
    fillTickPositions(spans, a, b, reversed);
    return spans;
}

// Computes tick spans in logical coordinates from device-pixel-rounded edges. makeSpan turns a
// device start and width back into logical units, and its end never falls before its start.
void PpmPanel::fillTickPositions(SeparatorList& spans, float a, float b, bool reversed) const {
    spans.clear();
    const double s = pixelScale;
    const int e = std::max(static_cast<int>(std::round(s)), 1);
    auto makeSpan = [s](double t, int w, bool onThreeDb, bool alignment) {
        SeparatorSpan span;
        span.start = static_cast<float>(t / s);
        span.end = static_cast<float>(std::max((t + w) / s, t / s));
        span.onThreeDb = onThreeDb;
        span.alignment = alignment;
        return span;
    };

    // EBU test layout: the alignment span comes first, followed by base-width spans every 6
    // logical pixels out from it in both directions. Each direction stops at the first span that
    // leaves the bar.
    if (scale.ebuTestLabel) {
        const double f = scaleCoordinate(a, b, reversed);
        const int w = tickThickness(b);
        if (b > 0.0f) spans.reserve(static_cast<std::size_t>(b / 6.0f) + 4);
        spans.push_back(makeSpan(std::round(f * s - w / 2.0), w, false, true));
        const double low = reversed ? a - b : a;
        const double high = reversed ? a : a + b;
        for (double d : {-6.0, 6.0}) {
            for (int k = 1;; ++k) {
                const auto span = makeSpan(std::round((f + k * d) * s - e / 2.0), e, false, false);
                if (span.start < low || span.end > high) break;
                spans.push_back(span);
            }
        }
        return;
    }

    // No spans are made when there are no ticks, when they are too dense, or when there is at most
    // one step. Only interior positions are made: with 36 dB and step 1.5, count is 24 and i = 2
    // lands on a 3 dB mark one pixel wider.
    const double step = tickStep(b);
    if (step <= 0.0) return;
    const double range = scale.top - scale.bottom;
    const int count = static_cast<int>(std::round(range / step));
    if (count <= 1) return;
    spans.reserve(static_cast<std::size_t>(count));
    const int alignmentWidth = tickThickness(b);
    for (int i = 1; i < count; ++i) {
        const double l = i * step;
        const bool onThreeDb = std::fabs(l / 3.0 - std::round(l / 3.0)) < 1e-6;
        const bool alignment = std::fabs(scale.bottom + l - scale.alignment) < 1e-6;
        const int w = alignment ? alignmentWidth : (onThreeDb ? e + 1 : e);
        const double along = l / range * b;
        const double t = std::round((reversed ? a - along : a + along) * s - w / 2.0);
        spans.push_back(makeSpan(t, w, onThreeDb, alignment));
    }
    return;
}

void PpmPanel::drawTicksHorizontal(juce::Graphics& g, float x, float length, float top, float bottom) {
    drawTicks(g, x, length, false, top, bottom);
}

void PpmPanel::drawTicksVertical(juce::Graphics& g, float left, float right, float bottomY, float length) {
    drawTicks(g, bottomY, length, true, left, right);
}

// Draws the Nordic 3 dB ticks across [crossFrom, crossTo]; when upwards is set, the scale runs up
// from start. When tickStep reports dense, every other tick is dropped except the alignment. Each
// rounded edge is clamped so the end ticks stay inside the bar, and only interior ticks paint over
// the bars.
void PpmPanel::drawTicks(juce::Graphics& g, float start, float length, bool upwards, float crossFrom, float crossTo) {
    const double s = pixelScale;
    const double range = scale.top - scale.bottom;
    const bool dense = tickStep(length) == 0.0;
    const int plainWidth = std::max(static_cast<int>(std::round(s)), 1) + 1;
    const int count = static_cast<int>(scale.ticks.size());
    const double lowest = upwards ? static_cast<double>(start - length) : static_cast<double>(start);
    const float end = upwards ? start : start + length;
    const auto place = [&](double edge, double extent) {
        return upwards ? juce::Rectangle<float>(crossFrom, static_cast<float>(edge), crossTo - crossFrom,
                                                static_cast<float>(extent))
                       : juce::Rectangle<float>(static_cast<float>(edge), crossFrom, static_cast<float>(extent),
                                                crossTo - crossFrom);
    };
    const auto at = [&](double along) { return upwards ? start - along : along + start; };
    for (int i = 0; i < count; ++i) {
        const auto& tick = scale.ticks[static_cast<std::size_t>(i)];
        if (dense && (i % 2) != 0 && !tick.alignment) continue;
        const int w = tick.alignment ? tickThickness(length) : plainWidth;
        const double t = std::round(at(i * 3.0 / range * length) * s - w / 2.0);
        // The clamp works on the logical leading edge (t is in device pixels).
        double edge = t / s;
        const double extent = std::max((t + w) / s, edge) - edge;
        edge = std::max(edge, lowest);
        edge = std::min(edge, end - extent);
        drawTick(g, place(edge, extent), tick, i != 0 && i != count - 1);
    }
    // On EBU scales the tick list is empty, so only this unclamped alignment tick is drawn.
    if (scale.ebuTestLabel) {
        const double m = std::round(at((scale.alignment - scale.bottom) / range * length) * s);
        const int w = tickThickness(length);
        const double t = std::round(m - w / 2.0);
        const double extent = std::max((t + w) / s, t / s) - t / s;
        drawTick(g, place(t / s, extent), {scale.alignment, false, true}, true);
    }
}

// Splits a tick around the filled bars collected in this paint. The parts over a bar are
// optionally repainted in the track or alignment colour, so the tick reads as cut into the bar,
// and the rest gets the tick colour. The rectangle's longer side sets the axis along which pieces
// are measured.
void PpmPanel::drawTick(juce::Graphics& g, juce::Rectangle<float> r, const ScaleTick& tick, bool drawOnBars) {
    const bool horizontal = r.getWidth() >= r.getHeight();
    auto& extents = extentScratch;  // start, end pairs along the tick
    extents.clear();
    for (const auto& bar : filledBars) {
        const auto hit = r.getIntersection(bar);
        if (!(hit.getWidth() > 0.0f && hit.getHeight() > 0.0f)) continue;
        if (horizontal) {
            extents.push_back(hit.getX());
            extents.push_back(hit.getRight());
        } else {
            extents.push_back(hit.getY());
            extents.push_back(hit.getBottom());
        }
        if (drawOnBars) {
            g.setColour(juce::Colour(tick.alignment ? theme->scaleTickAlignment : theme->meterTrack));
            g.fillRect(hit);
        }
    }
    // Sort the (start, end) pairs by start.
    const std::size_t pairs = extents.size() / 2;
    // An insertion sort over the pairs, enough for the few bars per row.
    for (std::size_t i = 1; i < pairs; ++i) {
        for (std::size_t j = i; j > 0 && extents[2 * j] < extents[2 * (j - 1)]; --j) {
            std::swap(extents[2 * j], extents[2 * (j - 1)]);
            std::swap(extents[2 * j + 1], extents[2 * (j - 1) + 1]);
        }
    }
    g.setColour(juce::Colour(tick.alignment ? theme->scaleTickAlignment
                                            : (tick.red ? theme->scaleTickRed : theme->scaleTick)));
    const float start = horizontal ? r.getX() : r.getY();
    const float end = horizontal ? r.getRight() : r.getBottom();
    float pos = start;
    auto fillPart = [&](float from, float to) {
        if (to <= from) return;
        if (horizontal)
            g.fillRect(juce::Rectangle<float>(from, r.getY(), to - from, r.getHeight()));
        else
            g.fillRect(juce::Rectangle<float>(r.getX(), from, r.getWidth(), to - from));
    };
    // Fills the gaps between covered intervals, and the max handles overlaps. Covered spans [5, 8]
    // and [7, 12] on a 0..20 tick fill 0..5 and then 12..20.
    for (std::size_t i = 0; i < pairs; ++i) {
        fillPart(pos, extents[2 * i]);
        pos = std::max(pos, extents[2 * i + 1]);
    }
    fillPart(pos, end);
}

}  // namespace vanalume

//==============================================================================
namespace vanalume {

namespace {

constexpr int leftCentred = juce::Justification::centredLeft;
constexpr int rightCentred = juce::Justification::centredRight;

juce::String countText(std::int64_t count, bool capped) {
    // The capped form shows "999+" for any count above 999.
    if (capped && count > 999) return "999+";
    return juce::String(static_cast<juce::int64>(count));
}

}  // namespace

void PpmPanel::paint(juce::Graphics& g) {
    const auto stamp = paintStamp();
    // An unusable scale factor falls back to 1. Bars and labels snap at no less than 1, while tick
    // geometry uses pixelScale, which is never below 0.25.
    float f = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (!std::isfinite(f) || f <= 0.0f) f = 1.0f;
    const float snap = std::max(f, 1.0f);
    pixelScale = std::max(f, 0.25f);
    g.fillAll(theme->panelFill);
    // A 6-channel reading always takes the surround layout, whatever the compact setting.
    if (readings.channels == 6)
        paintSurround(g, snap);
    else if (compact)
        paintCompact(g, snap);
    else
        paintNormal(g, snap);
    lastPaintMs = millisecondsSince(stamp);
}

// Draws the track, then the filled bar up to the snapped level, and records the filled rectangle
// for drawTick. Tick spans go to drawMeterBar only on Nordic or EBU test scales. On Nordic, the
// zone edges snap with pixelScale so they match the spans.
void PpmPanel::drawChannelRow(juce::Graphics& g, juce::Rectangle<float> bar, int c, float s) {
    const float x = bar.getX(), w = bar.getWidth();
    g.setColour(theme->meterTrack);
    g.fillRoundedRectangle(bar, 2.0f);

    const float levelX = snapTo(scale.position(dbOfTenths(readings.level[c])) * w + x, s);
    // At or below the bar start, nothing is filled or recorded.
    if (levelX > x) {
        auto& spans = spanScratch;
        fillTickPositions(spans, x, w, false);
        const bool nordic = !scale.ticks.empty();
        const bool passSpans = nordic || scale.ebuTestLabel;
        const double c2 = nordic ? pixelScale : s;
        const float zone2X = snapTo(scale.position(scale.zoneStart) * w + x, c2);
        const float redX = snapTo(scale.position(scale.redStart) * w + x, c2);
        drawMeterBar(g, bar, levelX, zone2X, redX, *theme, passSpans ? &spans : nullptr);
        filledBars.push_back(filledBarRect(bar, levelX));
    }

    if (readings.markerMode != markerOff) {
        const float q = scale.position(dbOfTenths(readings.hold[c]));
        if (q > 0.0f) {
            // The hold marker is a 3 px strip centred on the hold level and kept inside the bar.
            float hx = snapTo(q * w + x - 1.5f, s);
            hx = std::max(hx, x);  // lower bound first: on a bar under 3 px the upper one wins
            hx = std::min(hx, x + w - 3.0f);
            g.setColour(theme->indicator);
            g.fillRect(juce::Rectangle<float>(hx, bar.getY(), 3.0f, bar.getHeight()));
        }
    }
}

void PpmPanel::drawScaleLabels(juce::Graphics& g, float barX, float barW, float y, float minX, float maxX,
                               const juce::Font& font, float minGap, float s) {
    const std::size_t n = scale.labels.size();
    auto& xs = labelXScratch;
    auto& ws = labelWScratch;
    xs.clear();
    ws.clear();
    // Each label is centred on its position, then pushed right to minX or left to end by maxX.
    for (const auto& label : scale.labels) {
        const float tw = compat::textWidth(font, label.text);
        float lx = scale.position(label.position) * barW + barX - tw / 2.0f;
        lx = minX > lx ? minX : std::min(maxX - tw, lx);
        xs.push_back(lx);
        ws.push_back(tw);
    }
    // Thinning prefers the alignment label, with 4 px of padding.
    const auto chosen = thinScaleLabels(xs, ws, scale.alignmentLabel, 4.0f, minGap);
    for (std::size_t i = 0; i < n; ++i) {
        if (!chosen[i]) continue;
        drawTextRecorded(g, scale.labels[i].text, font, theme->textMuted, {xs[i], y, ws[i] + 2.0f, 12.0f},
                         leftCentred);
    }
    // Digital scales mark the alignment with a small upward triangle just above the label row.
    if (scale.digitalLaw) {
        const float ax = snapTo(scale.position(scale.alignment) * barW + barX, s);
        juce::Path triangle;
        triangle.addTriangle(ax - 3.0f, y - 1.0f, ax + 3.0f, y - 1.0f, ax, y - 5.0f);
        g.setColour(theme->textScale);
        g.fillPath(triangle);
    }
}

// Normal layout: the header and subtitle come first. Below them is a frame with one or two 20 px
// rows 28 px apart, each holding a name, a bar and a readout, and under it the scale labels with
// an automatic gap. The over counters run along the bottom 23 px. filledBars is cleared first and
// the ticks drawn after the rows.
void PpmPanel::paintNormal(juce::Graphics& g, float snap) {
    const float W = static_cast<float>(getWidth()), H = static_cast<float>(getHeight());
    const int n = readings.channels >= 2 ? 2 : 1;
    filledBars.clear();

    drawSectionHeader(g, "Peak " + compat::middleDot() + " PPM", {0.0f, 0.0f, W, 19.0f}, *theme);
    drawSubtitle(g, {0.0f, 0.0f, W, 19.0f}, subtitleText(), *theme, {});

    const float Hb = n == 2 ? 84.0f : 56.0f;
    drawFrame(g, {0.0f, 27.0f, W, Hb}, *theme);

    const float L = W - 94.0f, E = W - 62.0f;
    const auto nameFont = theme->monoFont(12.0f, 2);
    const auto readFont = theme->monoFont(12.0f, 1);
    for (int i = 0; i < n; ++i) {
        const float y = 35.0f + 28.0f * i;
        drawTextRecorded(g, n == 2 ? (i == 0 ? "L" : "R") : "M", nameFont, i == 0 ? theme->accent : theme->channel2,
                         {10.0f, y, 14.0f, 20.0f}, leftCentred);
        drawChannelRow(g, {32.0f, y, L, 20.0f}, i, snap);
        drawTextRecorded(g, readoutText(dbOfTenths(readings.shown[i])), readFont, theme->text,
                         {W - 54.0f, y, 44.0f, 20.0f}, rightCentred);
    }
    // The ticks span every row: 20 + 8 + 20 = 48 px for two rows.
    drawTicksHorizontal(g, 32.0f, L, 35.0f, 35.0f + (n == 2 ? 48.0f : 20.0f));
    drawScaleLabels(g, 32.0f, L, Hb + 7.0f, 32.0f, E, theme->monoFont(10.0f, 0), -1.0f, snap);

    const float yo = H - 23.0f;
    const auto overFont = theme->uiFont(11.0f, 0);
    float x = 0.0f;
    for (int j = 0; j < n; ++j) {
        if (j > 0) x += 12.0f;
        g.setColour(readings.overs[j] >= 1 ? theme->danger : theme->dotIdle);
        g.fillEllipse(x, yo + 7.5f, 8.0f, 8.0f);
        x += 16.0f;
        const auto text = "Over " + juce::String(n == 2 ? (j == 0 ? "L " : "R ") : "") +
                          countText(readings.overs[j], false);
        const float tw = compat::textWidth(overFont, text);
        drawTextRecorded(g, text, overFont, theme->textMuted, {x, yo, tw + 2.0f, 23.0f}, leftCentred);
        x += tw;
    }
}

// Compact layout: the header line carries the over counters, capped at "999+". The readout column
// is as wide as "−00.0". Bars end 18 px before it, and labels sit inside the frame's bottom with a
// fixed 10 px gap.
void PpmPanel::paintCompact(juce::Graphics& g, float snap) {
    const float W = static_cast<float>(getWidth());
    const int n = readings.channels >= 2 ? 2 : 1;
    filledBars.clear();

    const auto headerFont = theme->uiFont(12.0f, 2, 0.1f);
    drawTextRecorded(g, "PPM", headerFont, theme->textHeader, {0.0f, 0.0f, W, 24.0f}, leftCentred);

    const auto overFont = theme->uiFont(11.0f, 0);
    float x = compat::textWidth(headerFont, "PPM") + 12.0f;
    for (int j = 0; j < n; ++j) {
        g.setColour(readings.overs[j] > 0 ? theme->danger : theme->dotIdle);
        g.fillEllipse(x, 8.0f, 8.0f, 8.0f);
        x += 13.0f;
        const auto text =
            juce::String(n == 1 ? "Over " : (j == 0 ? "L " : "R ")) + countText(readings.overs[j], true);
        const float tw = compat::textWidth(overFont, text);
        drawTextRecorded(g, text, overFont, theme->textMuted, {x, 0.0f, tw + 2.0f, 24.0f}, leftCentred);
        x += tw + 10.0f;
    }

    const float Hb = n == 2 ? 55.0f : 39.0f;
    drawFrame(g, {0.0f, 28.0f, W, Hb}, *theme);

    const auto readFont = theme->monoFont(11.0f, 1);
    // Readouts sit right-aligned in a column R wide that starts 4 px after G, and the bar ends at
    // G.
    const float R = std::ceil(compat::textWidth(readFont, minusSign() + "00.0")) + 1.0f;
    const float G = W - 6.0f - R - 4.0f;
    const float L = G - 18.0f;
    const auto nameFont = theme->monoFont(11.0f, 2);
    for (int i = 0; i < n; ++i) {
        const float y = 33.0f + 16.0f * i;
        drawTextRecorded(g, n == 2 ? (i == 0 ? "L" : "R") : "M", nameFont, i == 0 ? theme->accent : theme->channel2,
                         {6.0f, y, 8.0f, 12.0f}, leftCentred);
        drawChannelRow(g, {18.0f, y, L, 12.0f}, i, snap);
        drawTextRecorded(g, readoutText(dbOfTenths(readings.shown[i])), readFont, theme->text,
                         {G + 4.0f, y, R, 12.0f}, rightCentred);
    }
    drawTicksHorizontal(g, 18.0f, L, 33.0f, 33.0f + (n == 2 ? 28.0f : 12.0f));
    drawScaleLabels(g, 18.0f, L, 28.0f + Hb - 16.0f, 6.0f, W - 6.0f, theme->monoFont(9.0f, 0), 10.0f, snap);
}

}  // namespace vanalume
