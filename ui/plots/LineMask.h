// The spectrum's lines (the band line, the FFT traces) at one or two device
// pixels per point, rasterised by the view itself and blended straight into
// the renderer's target: the renderer's path filler builds and sorts an edge
// table over every scan-line crossing of a stroke's outline, which for a
// jagged trace of hundreds of segments costs more than the rest of the plot
// together, and every other way into the target goes through its per-pixel
// fillers.
//
// A line is a polyline of round-jointed, round-capped segments. A pixel is
// covered by w/2 + 1/2 - d, clamped to 0..1, for a line of width w whose
// centre passes d from the pixel's centre (the pixel's area on the line's
// side of a straight edge); where segments meet the larger coverage counts.
// The coverage goes into a one-channel mask over an area of device pixels
// and is blended onto the target as the renderer blends a fill at that
// coverage (the same arithmetic), within the clip, and the mask cleared.
#pragma once

#include "ui/DevicePixels.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace vanalume {

class LineMask {
public:
    static constexpr int kGroupColumns = 16;  // columns per group whose touched rows are kept

    // Starts a line over the area (device pixels of the target).
    void begin(juce::Rectangle<int> area);
    // Rasterises the polyline through (xs[i], ys[i]) in the target's device
    // pixels, halfWidth each side of it.
    void rasterise(const float* xs, const float* ys, int count, float halfWidth);
    // Blends the line in the colour onto the target's pixels inside its clip
    // and clears the mask.
    void blendInto(DevicePixels& target, juce::Colour colour);

    // The coverage of a pixel of the area (tests; 0 outside it).
    int coverageAt(int x, int y) const;

private:
    struct Span {
        int top = 0, bottom = 0;  // rows [top, bottom) of the area; empty when top >= bottom
    };
    void coverSegment(float ax, float ay, float bx, float by, float radius);

    juce::Rectangle<int> area;
    std::vector<std::uint8_t> mask;  // stride columns per row
    std::vector<Span> groups;        // per group of columns: the rows touched
    int stride = 0;
};

}  // namespace vanalume
