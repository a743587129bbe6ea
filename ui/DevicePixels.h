// Whole device pixels under a graphics context, for the few drawings whose
// cost in the software renderer lies in its general per-pixel fillers: the
// renderer's target image and clip, and the scale and whole-pixel offset
// from the context's points to the target's pixels. Available only where the
// context maps points to device pixels exactly (scale 1 or 2, whole-pixel
// offset) and clips to rectangles; otherwise callers draw through the
// context. Writes go straight into the target, inside the clip.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace vanalume {

class DevicePixels {
public:
    static std::optional<DevicePixels> of(juce::Graphics& g);

    int scale() const { return factor; }
    juce::Point<int> offset() const { return origin; }
    const juce::RectangleList<int>& clip() const { return *clipList; }
    // A rectangle of the context's points, on whole device pixels, in the
    // target's pixels.
    juce::Rectangle<int> toDevice(juce::Rectangle<int> r) const {
        return {r.getX() * factor + origin.x, r.getY() * factor + origin.y, r.getWidth() * factor,
                r.getHeight() * factor};
    }
    // Fills target pixels (within the clip) with an opaque colour, exactly as
    // the renderer's fill would.
    void fillOpaque(juce::Rectangle<int> targetArea, juce::Colour colour);

    juce::Image::PixelFormat format() const { return pixelFormat; }
    juce::uint8* line(int y) const { return data + (size_t)y * (size_t)lineStride; }
    juce::Rectangle<int> bounds() const { return {0, 0, width, height}; }

private:
    DevicePixels() = default;
    juce::Image image;  // keeps the pixels alive
    const juce::RectangleList<int>* clipList = nullptr;
    juce::uint8* data = nullptr;
    int lineStride = 0, width = 0, height = 0, factor = 1;
    juce::Image::PixelFormat pixelFormat = juce::Image::UnknownFormat;
    juce::Point<int> origin;
};

// Opaque fills of rectangles on whole device pixels: straight into the
// target where DevicePixels is available (and allowed), through the context
// otherwise and for rectangles off the device pixels. The same pixels either
// way.
class OpaqueFills {
public:
    OpaqueFills(juce::Graphics& context, bool allowDirect)
        : g(context), direct(allowDirect ? DevicePixels::of(context) : std::nullopt) {}
    void setColour(juce::Colour c);
    void fill(juce::Rectangle<int> r);
    void fill(juce::Rectangle<float> r);

private:
    juce::Graphics& g;
    std::optional<DevicePixels> direct;
    juce::Colour colour;
};

}  // namespace vanalume
