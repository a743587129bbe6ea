// Drawing helpers shared by every panel: fills snapped to device pixels (one-
// pixel details stay crisp at every window scale), the editor's background
// card, panel cards, meter frames, section headers and the text of a level.
// They keep no state.
#pragma once

#include "ui/Theme.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace vanalume {

// Device pixels per logical pixel of a graphics context, at least 1.
float deviceScale(juce::Graphics& g);

// v snapped to the device-pixel grid: round(v * scale) / scale, halves away
// from zero. A scale that is not positive counts as 1.
float snapToDevice(float v, float scale);

// The rectangles the snapped fills cover. Span: horizontal, from x0 to x1 at
// y, the height not snapped. Line: vertical, width wide and centred on x
// before its left edge is snapped, from y0 to y1; the width not snapped.
juce::Rectangle<float> snappedSpanBounds(float x0, float x1, float y, float scale, float height);
juce::Rectangle<float> snappedLineBounds(float x, float y0, float y1, float scale, float width);

// Fill those rectangles with the current fill.
void fillSnappedSpan(juce::Graphics& g, float x0, float x1, float y, float scale, float height);
void fillSnappedLine(juce::Graphics& g, float x, float y0, float y1, float scale, float width);

// Linear gradient at 145 degrees (CSS angles: 0 up, clockwise) through the
// rectangle's centre, from colours[0] at the top left to colours[4] at the
// bottom right, with colours[1..3] at stops[1..3].
juce::ColourGradient faceGradient(juce::Rectangle<float> r, const std::array<juce::Colour, 5>& colours,
                                  const std::array<float, 5>& stops);

// The editor's background card: 2 px gradient rim, background inside.
void drawCard(juce::Graphics& g, juce::Rectangle<int> r, const Theme& theme);

// A panel card: drop shadow, 2 px gradient ring with rounded corners, panel
// fill and a 1 px highlight line along the top.
void drawGlassCard(juce::Graphics& g, juce::Rectangle<int> r, const Theme& theme);
// The glass card's face without its shadow and highlight: the gradient rim
// (2 px, radius 8 outside, 6 inside) around the rounded panel fill.
void drawGlassFace(juce::Graphics& g, juce::Rectangle<float> r, const Theme& theme);

// A rounded box: filled, then outlined 1 px wide just inside its edge.
void drawOutlinedBox(juce::Graphics& g, juce::Rectangle<float> r, float radius, juce::Colour fill,
                     juce::Colour outline);

// The box behind a meter face: rounded fill and a 1 px outline.
void drawFrame(juce::Graphics& g, juce::Rectangle<float> r, const Theme& theme);

// A panel's section header: the text in capitals, bold with tracking,
// left-justified and vertically centred, no ellipsis.
void drawSectionHeader(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                       const Theme& theme);

// A level in dB with a number of decimals (halves away from zero), U+2212 for
// negative values, "+" for positive ones when showPlus; "--" (no decimals) or
// "--.-" at or below the floor and for NaN.
juce::String formatDb(double value, int decimals, double floor, bool showPlus);

}  // namespace vanalume
