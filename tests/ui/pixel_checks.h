// Pixel checks shared by the editor tests.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace vanalume::pixels {

// Same size and every pixel the same.
inline bool sameImage(const juce::Image& a, const juce::Image& b) {
    if (a.getBounds() != b.getBounds()) return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y)) return false;
    return true;
}

// Pixels of an area whose red, green and blue differ from a colour by at most
// `tolerance` in sum.
inline int countNear(const juce::Image& image, juce::Colour c, juce::Rectangle<int> area, int tolerance) {
    int n = 0;
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x) {
            const auto p = image.getPixelAt(x, y);
            if (std::abs(p.getRed() - c.getRed()) + std::abs(p.getGreen() - c.getGreen()) +
                    std::abs(p.getBlue() - c.getBlue()) <=
                tolerance)
                ++n;
        }
    return n;
}

}  // namespace vanalume::pixels
