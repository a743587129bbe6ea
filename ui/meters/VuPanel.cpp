/*
 * Draws the VU meter panel. updateMeters takes the meter block, quantises needle and maximum
 * positions, and holds the readouts between refreshes. It repaints only when a shown value
 * changed. paint lays out one or two faces, and drawFace draws each face from the stored fields.
 * Needle and marker angles are linear in amplitude relative to 0 VU, ending at +3 VU.
 */
#include "ui/meters/VuPanel.h"

#include "ui/Drawing.h"
#include "ui/JuceCompat.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace vanalume {

namespace {

// Amplitude of +3 VU relative to 0 VU: the end of the scale.
const float kFullScale = std::pow(10.0f, 0.15f);

// Maps a fraction of full scale to degrees from vertical, linearly over -44 to +44: 0 gives -44,
// 0.5 gives 0 and 1 gives +44.
float degreesFor(float fraction) { return fraction * 88.0f - 44.0f; }

// Angle in radians of an amplitude relative to 0 VU.
float angleOf(float amplitude) { return juce::degreesToRadians(degreesFor(amplitude / kFullScale)); }

// Angles run clockwise from straight up, as drawFace's addCentredArc arcs do. The y term is
// subtracted because screen y grows downward, so angle 0 at distance r lies r above the pivot.
juce::Point<float> polar(juce::Point<float> pivot, float angle, float distance) {
    return {pivot.x + distance * std::sin(angle), pivot.y - distance * std::cos(angle)};
}

// Quantises a level to steps of 1/2000, so changes too small to move the needle don't count as
// changes: 0.70812 becomes round(1416.24) / 2000 = 0.708.
float roundedStep(double v) { return std::round(2000.0f * (float)v) / 2000.0f; }


}  // namespace

VuPanel::VuPanel() : theme(getTheme(false, 0)) {
    // Opaque because paint first fills the whole bounds with the panel colour.
    setOpaque(true);
    setTitle("VU meter");
}

void VuPanel::updateMeters(const MeterSnapshot& block) {
    int count = block.channels;
    int src = -1;
    // A six-channel block is 5.1: vuMeterCount, held to 1 or 2, sets the face count, and vuSource
    // picks the labels. Any other channel count is used as the face count directly, with source
    // -1.
    if (block.channels == 6) {
        count = std::min(std::max(block.vuMeterCount, 1), 2);
        src = block.vuSource;
    }
    float newNeedle[2], newMax[2];
    int now[2];
    for (int i = 0; i < 2; ++i) {
        newNeedle[i] = roundedStep(block.vuNeedle[i]);
        newMax[i] = roundedStep(block.vuMax[i]);
        now[i] = tenthsOfDb(block.vuLevelDb[i]);
    }
    // Kept in tenths so comparisons are exact: -18.0 dBFS becomes -180, and a 2 s marker becomes
    // 20.
    const int ref = (int)std::lround(10.0 * block.vuReference);
    // Hold until reset wins over a timed marker. A timed marker needs a positive time; otherwise
    // the marker is off.
    const MarkerMode mode = block.vuMarkerHold ? markerHoldUntilReset
                            : block.vuMarkerSeconds > 0.0 ? markerTimed
                                                          : markerOff;
    const int secs = (int)std::lround(10.0 * block.vuMarkerSeconds);

    // The counter runs from 0 to 9, so c is 0 on one call in ten, and that call refreshes the
    // shown readouts.
    const int c = updateCounter;
    updateCounter = (c + 1) % 10;

    int shown[2] = {readoutShown[0], readoutShown[1]};
    // Otherwise the readouts keep their last values so the digits stay readable. The first call,
    // and any change of face count, reference or source, updates them at once.
    if (dirty || count != meterCount || ref != referenceTenths || src != source || c == 0) {
        shown[0] = now[0];
        shown[1] = now[1];
    }
    dirty = false;

    // A change of marker mode or marker time repaints the panel but doesn't refresh the readouts.
    bool same = count == meterCount && ref == referenceTenths && mode == markerMode && secs == markerSecondsTenths
                && src == source;
    for (int i = 0; i < 2; ++i)
        same = same && newNeedle[i] == needle[i] && newMax[i] == maxLevel[i] && now[i] == readoutNow[i]
               && shown[i] == readoutShown[i];
    if (same) return;

    for (int i = 0; i < 2; ++i) {
        needle[i] = newNeedle[i];
        maxLevel[i] = newMax[i];
        readoutNow[i] = now[i];
        readoutShown[i] = shown[i];
    }
    meterCount = count;
    referenceTenths = ref;
    markerMode = mode;
    markerSecondsTenths = secs;
    source = src;
    repaint();
}

void VuPanel::mouseDown(const juce::MouseEvent&) {
    if (onClick) onClick();
}

juce::String VuPanel::referenceText() const {
    // One decimal only when the reference isn't a whole dB: -180 gives none, -185 gives one.
    const int decimals = referenceTenths % 10 != 0 ? 1 : 0;
    return formatDb(referenceTenths / 10.0, decimals, -199.0, false) + " dBFS";
}

juce::String VuPanel::readoutText(int tenths) {
    // Values at or below the no-level sentinel, or below -99.0 dB, show dashes: -995 gives "--.-".
    if (tenths <= noTenths || tenths < -990) return "--.-";
    return formatDb(tenths / 10.0, 1, -199.0, true);
}

juce::String VuPanel::subtitleText() const {
    juce::String text = "0 VU = " + referenceText();
    if (markerMode == markerTimed) {
        // Same decimal rule as the reference: 20 tenths reads "max 2 s", and 15 reads "max 1.5 s".
        const int decimals = markerSecondsTenths % 10 != 0 ? 1 : 0;
        text << compat::dotSeparator() << "max " << compat::fixedMagnitude(markerSecondsTenths / 10.0, decimals)
             << " s";
    } else if (markerMode == markerHoldUntilReset) {
        text << compat::dotSeparator() << "max hold";
    }
    return text;
}

void VuPanel::paint(juce::Graphics& g) {
    const auto stamp = paintStamp();
    const Theme& t = *theme;
    g.fillAll(t.panelFill);
    const int w = getWidth();

    float fw, faceY;
    if (compact) {
        const juce::Rectangle<float> head(0.0f, 0.0f, (float)w, 16.0f);
        g.setColour(t.textHeader);
        g.setFont(t.uiFont(12.0f, 2, 0.1f));
        g.drawText("VU", head, juce::Justification::centredLeft, false);
        g.setColour(t.textMuted);
        g.setFont(t.monoFont(10.0f, 0, 0.0f));
        g.drawText(referenceText(), head, juce::Justification::centredRight, false);
        // Two faces with an 8 pixel gap (12 pixels when not compact): a width of 300 gives faces
        // 146 wide.
        fw = std::floor((float)(w - 8) * 0.5f);
        faceY = 20.0f;
    } else {
        const juce::Rectangle<float> head(0.0f, 0.0f, (float)w, 19.0f);
        drawSectionHeader(g, "VU", head, t);
        drawSubtitle(g, head, subtitleText(), t, markerMode != markerOff ? juce::String("max") : juce::String());
        fw = std::floor((float)(w - 12) * 0.5f);
        faceY = 27.0f;
    }
    // Keeps the 140 by 86 proportion that drawFace's geometry assumes: 146 wide gives round(89.69)
    // = 90 high.
    const float fh = std::round(fw * 86.0f / 140.0f);

    // Row 0 is used outside 5.1, and rows 1 to 3 for sources 0, 1 and 2. Columns 0 and 1 label the
    // left and right faces, and column 2 labels a single face.
    static const char* const kLabels[4][3] = {
        {"L", "R", "M"}, {"Lo", "Ro", "Lo"}, {"L", "R", "L"}, {"C", "C", "C"}};
    const int row = source >= 0 && source <= 2 ? source + 1 : 0;
    if (meterCount > 1) {
        drawFace(g, {0.0f, faceY, fw, fh}, 0, kLabels[row][0], t.accent);
        drawFace(g, {(float)w - fw, faceY, fw, fh}, 1, kLabels[row][1], t.channel2);
    } else {
        drawFace(g, {std::round(((float)w - fw) * 0.5f), faceY, fw, fh}, 0, kLabels[row][2], t.accent);
    }
    lastPaintMs = millisecondsSince(stamp);
}

void VuPanel::drawFace(juce::Graphics& g, juce::Rectangle<float> box, int index, const juce::String& label,
                       juce::Colour labelColour) {
    const Theme& t = *theme;
    drawFrame(g, box, t);
    const float x = box.getX(), y = box.getY(), W = box.getWidth(), H = box.getHeight();
    const float u = W / 140.0f;
    // The pivot sits 96 units down, below the face's bottom at about 86 units, so only the upper
    // needle shows; the clip cuts off the rest.
    const juce::Point<float> pivot(x + 70.0f * u, y + 96.0f * u);
    const float r = 74.0f * u;

    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(juce::Rectangle<float>(std::round(x), std::round(y), std::round(W), std::round(H)).toNearestInt());

    const float start = juce::degreesToRadians(-44.0f);
    // Amplitude 1 is 1 / 1.4125 = 0.708 of full scale, about 18.3 degrees right of vertical, where
    // the red arc starts.
    const float zero = angleOf(1.0f);
    const float end = juce::degreesToRadians(44.0f);
    scratch.clear();
    scratch.addCentredArc(pivot.x, pivot.y, r, r, 0.0f, start, zero, true);
    g.setColour(t.scaleLine);
    g.strokePath(scratch, juce::PathStrokeType(u, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    scratch.clear();
    scratch.addCentredArc(pivot.x, pivot.y, r, r, 0.0f, zero, end, true);
    g.setColour(t.danger);
    g.strokePath(scratch, juce::PathStrokeType(3.0f * u, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // -20 VU is amplitude 0.1, a fraction of 0.0708, about -37.8 degrees; +3 gives kFullScale,
    // exactly +44.
    static constexpr int kMarks[] = {-20, -10, -7, -5, -3, -1, 0, 1, 2, 3};
    for (int vu : kMarks) {
        const float a = angleOf(std::pow(10.0f, (float)vu / 20.0f));
        g.setColour(vu <= 0 ? t.scaleLine : t.danger);
        g.drawLine(juce::Line<float>(polar(pivot, a, r), polar(pivot, a, r + 5.0f * u)), u);
    }

    g.setFont(t.monoFont(9.0f, 1, 0.0f));
    for (int vu : {-20, -10, -5, -3, 0, 3}) {
        if (compact && (vu == -10 || vu == -3)) continue;
        const auto p = polar(pivot, angleOf(std::pow(10.0f, (float)vu / 20.0f)), r + 12.0f * u);
        g.setColour(vu <= 0 ? t.textScale : t.dangerText);
        g.drawText(juce::String(std::abs(vu)), juce::Rectangle<float>(p.x - 12.0f, p.y - 6.0f, 24.0f, 12.0f),
                   juce::Justification::centred, false);
    }

    // The needle and marker may overshoot the scale's end by 4%, about 3.5 degrees, before they
    // are pinned.
    const float n = juce::jlimit(0.0f, 1.04f, needle[index] / kFullScale);
    const float m = juce::jlimit(0.0f, 1.04f, maxLevel[index] / kFullScale);
    if (markerMode != markerOff && m > 0.001f) {
        const float a = juce::degreesToRadians(degreesFor(m));
        scratch.clear();
        scratch.startNewSubPath(polar(pivot, a, r - 11.0f * u));
        scratch.lineTo(polar(pivot, a, r - 1.5f * u));
        g.setColour(t.marker);
        g.strokePath(scratch,
                     juce::PathStrokeType(2.5f * u, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    {
        const float a = juce::degreesToRadians(degreesFor(n));
        scratch.clear();
        scratch.startNewSubPath(pivot);
        scratch.lineTo(polar(pivot, a, r - 4.0f * u));
        g.setColour(t.indicator);
        g.strokePath(scratch,
                     juce::PathStrokeType(1.5f * u, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // The label and readout share a baseline 6% of the face height above its bottom.
    const float yb = y + H - 0.06f * H;
    g.setColour(labelColour);
    g.setFont(t.uiFont(11.0f, 2, 0.0f));
    g.drawText(label, juce::Rectangle<float>(x + 0.08f * W, yb - 14.0f, 30.0f, 14.0f),
               juce::Justification::bottomLeft, false);

    g.setColour(t.text);
    g.setFont(t.monoFont(11.0f, 1, 0.0f));
    g.drawText(readoutText(readoutShown[juce::jlimit(0, 1, index)]), juce::Rectangle<float>(x, yb - 14.0f, 0.92f * W, 14.0f), juce::Justification::bottomRight,
               false);
}

}  // namespace vanalume
