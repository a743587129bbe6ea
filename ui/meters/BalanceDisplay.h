// The picture of a 5.1 signal shown by the PPM panel's Balance view and by
// the phase panel in 5.1: a square standing on its corner (centre speaker at
// the top, straight behind at the bottom), spokes to the five full-range
// speakers, a polygon of the five PPM levels along their spokes, a dot where
// the loudness of the mix leans, and the channel names outside the square.
// Stateless; message thread only.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <limits>

namespace vanalume {

struct Theme;

// The values the caller hands over, per channel in the order L R C LFE Ls Rs.
struct BalanceLevels {
    // PPM level as a position 0..1 on the PPM panel's scale (clamped when drawn).
    float position[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    // Momentary loudness in LUFS, -inf when there is none.
    double loudness[6] = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    // PPM over count since the last PPM reset.
    std::int64_t overs[6] = {0, 0, 0, 0, 0, 0};
};

// Size codes of the display: compact PPM panel, normal PPM panel, phase panel.
enum BalanceSize : int { balanceSizeCompact = 0, balanceSizeNormal = 1, balanceSizePhase = 2 };

// Draws the whole display. origin: top left corner of the block that holds
// the square and its labels, lw + gap + side + gap + lw wide and
// labelHeight + 2 + side high (lw = channelLabelWidth; label height 10, 12, 14
// and gap 2, 3, 4 by size code); side: the square's corner-to-corner size.
void drawBalanceSquare(juce::Graphics& g, juce::Point<float> origin, float side, const BalanceLevels& levels,
                       const Theme& theme, int sizeCode);

// Closed path through the four corners at distance r above, right of, below
// and left of the middle.
juce::Path diamondPath(juce::Point<float> middle, float r);

// Width of the channel-name boxes: the largest ceil(text width) + 1 over
// "L", "R", "C", "Ls" and "Rs" in the size code's label font.
float channelLabelWidth(const Theme& theme, int sizeCode);

}  // namespace vanalume
