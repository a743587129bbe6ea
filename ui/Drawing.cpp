/*
 * Stateless drawing helpers shared by the panels, each taking a Graphics context and, for styled
 * parts, a Theme. deviceScale and snapToDevice put edges on the device-pixel grid, and the span
 * and line fills build their rectangles from them. faceGradient gives the angled gradient that the
 * card rims use. drawGlassCard draws a shadow and then the face that drawGlassFace draws on its
 * own. formatDb turns a level into its text.
 */
#include "ui/Drawing.h"

#include "ui/JuceCompat.h"

#include <algorithm>
#include <cmath>

namespace vanalume {

float deviceScale(juce::Graphics& g) {
    // Clamped to 1, so a context reporting less than one device pixel per point never snaps to a
    // coarser grid.
    return std::max(1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
}

float snapToDevice(float v, float scale) {
    // Also replaces NaN, since every comparison with NaN is false.
    if (!(scale > 0.0f)) scale = 1.0f;
    // With v 10.3 and scale 2: round(20.6) is 21, giving 10.5.
    return std::round(v * scale) / scale;
}

juce::Rectangle<float> snappedSpanBounds(float x0, float x1, float y, float scale, float height) {
    const float xs = snapToDevice(x0, scale);
    const float ys = snapToDevice(y, scale);
    const float xe = snapToDevice(x1, scale);
    // Both ends are snapped before the width is taken, so both edges land on the grid: x0 0.2 and
    // x1 5.7 at scale 1 give x 0 and width 6.
    return {xs, ys, xe - xs, height};
}

juce::Rectangle<float> snappedLineBounds(float x, float y0, float y1, float scale, float width) {
    const float ys = snapToDevice(y0, scale);
    // The centre is found before snapping: x 10 with width 2 at scale 1 gives a left edge of 9.
    const float xs = snapToDevice(x - width * 0.5f, scale);
    const float ye = snapToDevice(y1, scale);
    return {xs, ys, width, ye - ys};
}

void fillSnappedSpan(juce::Graphics& g, float x0, float x1, float y, float scale, float height) {
    g.fillRect(snappedSpanBounds(x0, x1, y, scale, height));
}

void fillSnappedLine(juce::Graphics& g, float x, float y0, float y1, float scale, float width) {
    g.fillRect(snappedLineBounds(x, y0, y1, scale, width));
}

juce::ColourGradient faceGradient(juce::Rectangle<float> r, const std::array<juce::Colour, 5>& colours,
                                  const std::array<float, 5>& stops) {
    constexpr double a = 2.5307274153917776;  // 145 degrees
    // The direction of a CSS angle in screen coordinates, where y grows downward.
    const double dx = std::sin(a), dy = -std::cos(a);
    // Half the rectangle's length along that direction, so the end colours fall on opposite
    // corners: a 100 px square gives (81.9 + 57.4) / 2, about 69.7.
    const double halfLength =
        (std::abs((double)r.getHeight() * std::cos(a)) + std::abs((double)r.getWidth() * std::sin(a))) / 2.0;
    const double cx = r.getX() + r.getWidth() / 2.0, cy = r.getY() + r.getHeight() / 2.0;
    juce::ColourGradient grad(colours[0], (float)(cx - halfLength * dx), (float)(cy - halfLength * dy), colours[4],
                              (float)(cx + halfLength * dx), (float)(cy + halfLength * dy), false);
    // Only the three middle stops are added; the ends are fixed by the gradient's two points.
    for (int i = 1; i <= 3; ++i) grad.addColour(stops[(size_t)i], colours[(size_t)i]);
    return grad;
}

void drawCard(juce::Graphics& g, juce::Rectangle<int> bounds, const Theme& theme) {
    const auto r = bounds.toFloat();
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    g.setGradientFill(faceGradient(r, theme.cardGradient, {0.0f, 0.3f, 0.55f, 0.8f, 1.0f}));
    juce::RectangleList<float> rim;
    // The rim is four separate strips, with the sides only between the top and bottom strips, so
    // no area is filled twice.
    if (w > 0) {
        rim.addWithoutMerging({x, y, w, 2.0f});
        rim.addWithoutMerging({x, y + h - 2.0f, w, 2.0f});
    }
    // A card 4 px tall or less gets no side strips.
    if (h - 4 > 0) {
        rim.addWithoutMerging({x, y + 2.0f, 2.0f, h - 4.0f});
        rim.addWithoutMerging({x + w - 2.0f, y + 2.0f, 2.0f, h - 4.0f});
    }
    g.fillRectList(rim);
    g.setColour(theme.background);
    g.fillRect(x + 2.0f, y + 2.0f, std::max(w - 4.0f, 0.0f), std::max(h - 4.0f, 0.0f));
}

void drawGlassFace(juce::Graphics& g, juce::Rectangle<float> r, const Theme& theme) {
    const juce::Rectangle<float> inner(r.getX() + 2.0f, r.getY() + 2.0f, std::max(r.getWidth() - 4.0f, 0.0f),
                                       std::max(r.getHeight() - 4.0f, 0.0f));
    juce::Path ring;
    ring.addRoundedRectangle(r, 8.0f);
    ring.addRoundedRectangle(inner, 6.0f);
    // Even-odd filling makes the inner rounded rectangle cut a hole, which leaves only the ring.
    ring.setUsingNonZeroWinding(false);
    if (!ring.isEmpty()) {
        g.setGradientFill(faceGradient(r, theme.glassGradient, {0.0f, 0.28f, 0.55f, 0.8f, 1.0f}));
        g.fillPath(ring);
    }
    g.setColour(theme.panelFill);
    g.fillRoundedRectangle(inner, 6.0f);
}

void drawGlassCard(juce::Graphics& g, juce::Rectangle<int> bounds, const Theme& theme) {
    const auto r = bounds.toFloat();
    const juce::Rectangle<int> innerInt(bounds.getX() + 2, bounds.getY() + 2, std::max(bounds.getWidth() - 4, 0),
                                        std::max(bounds.getHeight() - 4, 0));
    const auto inner = innerInt.toFloat();

    {
        // The shadow's middle lies under the opaque panel fill: leave it out
        // of the clip (most of the shadow's cost is that fill).
        juce::Graphics::ScopedSaveState save(g);
        if (theme.panelFill.isOpaque() && innerInt.getWidth() > 2 && innerInt.getHeight() > 12)
            g.excludeClipRegion(innerInt.reduced(1, 6));
        juce::DropShadow(theme.glassShadow, 4, {0, 2}).drawForRectangle(g, innerInt);
    }

    // Skips the face when nothing of the context is left to paint.
    if (!g.getClipBounds().isEmpty()) drawGlassFace(g, r, theme);

    if (r.getWidth() - 16.0f > 0.0f) {
        g.setColour(theme.glassHighlight);
        g.fillRect(r.getX() + 8.0f, r.getY() + 2.0f, r.getWidth() - 16.0f, 1.0f);
    }
}

void drawOutlinedBox(juce::Graphics& g, juce::Rectangle<float> r, float radius, juce::Colour fill,
                     juce::Colour outline) {
    g.setColour(fill);
    g.fillRoundedRectangle(r, radius);
    g.setColour(outline);
    // The 1 px stroke is centred half a pixel inside, so it falls within r; its radius shrinks by
    // the same amount to follow the fill's corner.
    g.drawRoundedRectangle(r.getX() + 0.5f, r.getY() + 0.5f, std::max(r.getWidth() - 1.0f, 0.0f),
                           std::max(r.getHeight() - 1.0f, 0.0f), radius - 0.5f, 1.0f);
}

void drawFrame(juce::Graphics& g, juce::Rectangle<float> r, const Theme& theme) {
    drawOutlinedBox(g, r, 6.0f, theme.frameFill, theme.frameOutline);
}

void drawSectionHeader(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                       const Theme& theme) {
    g.setFont(theme.uiFont(16.0f, 2, 0.1f));
    g.setColour(theme.textHeader);
    g.drawText(text.toUpperCase(), area, juce::Justification(juce::Justification::centredLeft), false);
}

juce::String formatDb(double value, int decimals, double floor, bool showPlus) {
    if (value > floor) {  // NaN fails here
        // Decimals are clamped to 0..9.
        decimals = std::max(0, std::min(decimals, 9));
        const double m = std::pow(10.0, decimals);
        // With -3.25 and 1 decimal: m is 10, n is round(-32.5) = -33, giving a minus sign and
        // "3.3".
        const double n = std::round(m * value);  // halves away from zero
        const auto digits = compat::fixedMagnitude(n / m, decimals);
        // The sign comes from the rounded n, so -0.04 at one decimal gives n 0 and "0.0" with no
        // sign.
        if (n < 0) return compat::minusSign() + digits;
        if (showPlus && n > 0) return "+" + digits;
        return digits;
    }
    // This uses the decimals as passed, so any value below 1 gives "--".
    return decimals < 1 ? "--" : "--.-";
}

}  // namespace vanalume
