// The spectrograph's record: a ring of recent band columns and a
// ring-organised colour image with one image pixel per device pixel. Rows
// fall due by time (seconds shown / rows); row k is image line k mod rows.
// The newest row sits at the bottom of a vertical spectrograph and at the
// right edge of a horizontal one. The image is never scrolled: a paint draws
// it in at most two parts (a horizontal one draws its oldest line once more
// at the far edge), in a vertical spectrograph as plain translated copies
// (the renderer's fast path).
#pragma once

#include "plugin/Published.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace vanalume {

struct Theme;

struct Spectrograph {
    std::uint32_t colourMap[256] = {};
    int channelView = 0;
    bool singleTrace = false;
    float colourBottom = -66.0f;
    float colourSpan = 60.0f;
    double seconds = 12.0;
    int rows = 0;
    int capacity = 0;
    int columnBands = 0;
    int channelCount = 0;
    int bandLayoutGeneration = -1;
    double secondsPerColumn = 0.0;
    double accumulator = 0.0;
    std::int64_t rowsWritten = 0;
    std::int64_t columnsPushed = 0;
    std::vector<float> history;
    std::vector<int> pixelBand;
    std::vector<float> pixelFraction;
    juce::Image image;
    // An opaque (RGB) copy of the written lines: where every drawn line is
    // written, the renderer copies its pixels in place of blending them.
    juce::Image opaqueImage;

    static constexpr float kNoValue = -300.0f;
    static constexpr double kDefaultColumnPeriod = 0.0341;

    void rebuildColourMap(const Theme& theme);
    // The same from six ARGB stops, lowest level first.
    void rebuildColourMap(const std::uint32_t* stops);
    void resizeHistory();
    void pushColumn(const SpectrographColumn& column);
    // Level of a band in the newest stored column; kNoValue when there is
    // none, also for a band or channel the stored columns do not have.
    float valueAt(int band, int channel) const;
    void rerender();
    void setImageSize(int pixels, int rowCount, const std::vector<int>& bandMap, std::vector<float> fractionMap);
    // Writes image line k mod rows from a stored column (null:
    // no values).
    void renderRow(std::int64_t k, const float* values);
    // writtenOnly false: the whole image over a full base fill (the plain
    // way, for comparisons).
    void draw(juce::Graphics& g, juce::Rectangle<int> plot, float scale, bool horizontal, bool writtenOnly = true) const;

    // Colour-map index (0..255, fractional) of a level.
    float levelIndex(float level) const;
    const float* slot(std::int64_t column) const;

private:
    void clearHistory();
    void clearImage();
    std::vector<float> rowIndex = std::vector<float>(static_cast<size_t>(kMaxBands) + 1, 0.0f);
};

}  // namespace vanalume
