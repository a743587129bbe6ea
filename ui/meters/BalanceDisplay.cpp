#include "ui/meters/BalanceDisplay.h"

#include "ui/Theme.h"
#include "ui/meters/MeterKit.h"

#include <algorithm>
#include <cmath>

namespace vanalume {

namespace {

struct SizeMetrics {
    float fontSize;
    float labelHeight;
    float gap;
    float distanceFront;     // L and R
    float distanceSurround;  // Ls and Rs
    float dotDiameter;
    float haloWidth;
};

constexpr SizeMetrics kSizes[3] = {
    {9.0f, 10.0f, 2.0f, 8.0f, 11.0f, 6.0f, 1.0f},
    {10.0f, 12.0f, 3.0f, 9.0f, 12.0f, 8.0f, 1.5f},
    {12.0f, 14.0f, 4.0f, 10.0f, 14.0f, 10.0f, 2.0f},
};

const SizeMetrics& metrics(int sizeCode) { return kSizes[std::clamp(sizeCode, 0, 2)]; }

// The five channels with a direction (LFE has none).
struct Speaker {
    int channel;
    const char* name;
    float sinA;
    float cosA;
};

// Directions from straight ahead, positive to the right: L -30, R +30, C 0,
// Ls -110, Rs +110 degrees.
const Speaker kSpeakers[5] = {
    {0, "L", -0.5f, 0.8660254f},
    {1, "R", 0.5f, 0.8660254f},
    {2, "C", 0.0f, 1.0f},
    {4, "Ls", -0.9396926f, -0.34202015f},
    {5, "Rs", 0.9396926f, -0.34202015f},
};

// Point at `length` along a speaker's direction, measured in the diamond's
// metric: a length of half lands on the square's edge.
juce::Point<float> alongSpoke(juce::Point<float> middle, const Speaker& sp, float length) {
    const float k = length / (std::abs(sp.sinA) + std::abs(sp.cosA));
    return {middle.x + sp.sinA * k, middle.y - sp.cosA * k};
}

const Speaker& speakerFor(int channel) {
    for (const auto& sp : kSpeakers)
        if (sp.channel == channel) return sp;
    return kSpeakers[2];
}

juce::Font labelFont(const Theme& theme, int sizeCode) { return theme.monoFont(metrics(sizeCode).fontSize, 2); }

}  // namespace

juce::Path diamondPath(juce::Point<float> middle, float r) {
    juce::Path p;
    p.startNewSubPath(middle.x, middle.y - r);
    p.lineTo(middle.x + r, middle.y);
    p.lineTo(middle.x, middle.y + r);
    p.lineTo(middle.x - r, middle.y);
    p.closeSubPath();
    return p;
}

float channelLabelWidth(const Theme& theme, int sizeCode) {
    const auto font = labelFont(theme, sizeCode);
    float widest = 0.0f;
    for (const auto& sp : kSpeakers)
        widest = std::max(widest, std::ceil(font.getStringWidthFloat(sp.name)) + 1.0f);
    return widest;
}

void drawBalanceSquare(juce::Graphics& g, juce::Point<float> origin, float side, const BalanceLevels& levels,
                       const Theme& theme, int sizeCode) {
    const auto& m = metrics(sizeCode);
    const float lw = channelLabelWidth(theme, sizeCode);
    const float half = side / 2.0f;
    const juce::Point<float> middle{origin.x + lw + m.gap + half, origin.y + m.labelHeight + 2.0f + half};

    // Rings at a third and two thirds, dashed; spokes to the square's edge.
    const auto guide = theme.textMuted.withAlpha((juce::uint8)115);
    g.setColour(guide);
    {
        const float dashes[2] = {2.0f, 3.0f};
        const juce::PathStrokeType stroke(1.0f);
        for (const float r : {half / 3.0f, half * 2.0f / 3.0f}) {
            juce::Path dashed;
            stroke.createDashedStroke(dashed, diamondPath(middle, r), dashes, 2);
            g.fillPath(dashed);
        }
    }
    for (const auto& sp : kSpeakers) {
        const auto end = alongSpoke(middle, sp, half);
        g.drawLine(middle.x, middle.y, end.x, end.y, 1.0f);
    }

    const juce::PathStrokeType edgeStroke(1.5f, juce::PathStrokeType::mitered);
    g.setColour(theme.textMuted.withAlpha((juce::uint8)204));
    g.strokePath(diamondPath(middle, half), edgeStroke);

    // Level polygon C, R, Rs, Ls, L; a channel at the bottom of the scale
    // pulls its corner into the middle.
    static constexpr int kPolygonOrder[5] = {2, 1, 5, 4, 0};
    juce::Path polygon;
    bool anyAboveZero = false;
    for (int i = 0; i < 5; ++i) {
        const int ch = kPolygonOrder[i];
        const float raw = levels.position[ch];
        const float f = std::isnan(raw) ? 0.0f : std::clamp(raw, 0.0f, 1.0f);
        if (f > 0.0f) anyAboveZero = true;
        const auto p = alongSpoke(middle, speakerFor(ch), f * half);
        if (i == 0)
            polygon.startNewSubPath(p);
        else
            polygon.lineTo(p);
    }
    polygon.closeSubPath();
    if (anyAboveZero) {
        g.setColour(theme.accent.withAlpha((juce::uint8)71));
        g.fillPath(polygon);
        g.setColour(theme.accent);
        g.strokePath(polygon, edgeStroke);
    }

    // Loudness dot: in the direction of the balance vector, a vector of
    // length 1 on the square's edge; in the middle when nothing counts.
    const auto b = surroundBalance(levels.loudness);
    juce::Point<float> dot = middle;
    const double manhattan = std::abs(b.x) + std::abs(b.y);
    if (b.valid && manhattan > 1e-9) {
        const double k = std::sqrt(b.x * b.x + b.y * b.y) * half / manhattan;
        dot = {(float)(middle.x + k * b.x), (float)(middle.y - k * b.y)};
    }
    const float halo = m.dotDiameter + 2.0f * m.haloWidth;
    g.setColour(theme.frameFill);
    g.fillEllipse(dot.x - halo / 2.0f, dot.y - halo / 2.0f, halo, halo);
    g.setColour(b.valid ? theme.indicator : theme.textMuted);
    g.fillEllipse(dot.x - m.dotDiameter / 2.0f, dot.y - m.dotDiameter / 2.0f, m.dotDiameter, m.dotDiameter);

    // Channel names outside the square, red after an over.
    g.setFont(labelFont(theme, sizeCode));
    for (const auto& sp : kSpeakers) {
        const float t = sp.channel == 2 ? m.labelHeight / 2.0f + 2.0f
                        : (sp.channel == 0 || sp.channel == 1) ? m.distanceFront
                                                                : m.distanceSurround;
        const auto p = alongSpoke(middle, sp, half + t * (std::abs(sp.sinA) + std::abs(sp.cosA)));
        juce::Colour colour = sp.channel == 0 ? theme.accent : sp.channel == 1 ? theme.channel2 : theme.text;
        if (levels.overs[sp.channel] > 0) colour = theme.danger;
        g.setColour(colour);
        g.drawText(sp.name, juce::Rectangle<float>(p.x - lw / 2.0f - 2.0f, p.y - m.labelHeight / 2.0f, lw + 4.0f,
                                                   m.labelHeight),
                   juce::Justification::centred, false);
    }
}

}  // namespace vanalume
