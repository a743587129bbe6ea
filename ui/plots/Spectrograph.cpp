#include "ui/plots/Spectrograph.h"

#include "core/spectrum.h"
#include "ui/DevicePixels.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace vanalume {

void Spectrograph::rebuildColourMap(const Theme& theme) {
    std::uint32_t stops[6];
    for (size_t i = 0; i < 6; ++i) stops[i] = theme.spectrographStops[i].getARGB();
    rebuildColourMap(stops);
}

void Spectrograph::rebuildColourMap(const std::uint32_t* stops) {
    for (int i = 0; i < 256; ++i) {
        const float x = static_cast<float>(i) / 255.0f * 5.0f;
        const int s = std::min(static_cast<int>(x), 4);
        const auto colour = juce::Colour(stops[s]).interpolatedWith(juce::Colour(stops[s + 1]), x - static_cast<float>(s));
        colourMap[i] = colour.getARGB() | 0xff000000u;
    }
    rerender();
}

void Spectrograph::clearImage() {
    if (image.isValid() && rows > 0) image.clear(image.getBounds());
    if (opaqueImage.isValid() && rows > 0) opaqueImage.clear(opaqueImage.getBounds(), juce::Colour(colourMap[0]));
}

void Spectrograph::clearHistory() {
    const size_t size = static_cast<size_t>(std::max(columnBands, 1)) * static_cast<size_t>(capacity) * 2;
    history.assign(size, kNoValue);
    columnsPushed = 0;
    rowsWritten = 0;
    accumulator = 0.0;
    clearImage();
}

void Spectrograph::resizeHistory() {
    const double period = secondsPerColumn > 0.0 ? secondsPerColumn : kDefaultColumnPeriod;
    const double wanted = std::ceil(seconds / period) + 2.0;
    capacity = wanted >= 16.0 ? (wanted <= 8192.0 ? static_cast<int>(wanted) : 8192) : 16;
    clearHistory();
}

const float* Spectrograph::slot(std::int64_t column) const {
    if (capacity < 1 || column < 0) return nullptr;
    const size_t width = static_cast<size_t>(std::max(columnBands, 1)) * 2;
    const size_t index = static_cast<size_t>(column % capacity) * width;
    return index + width <= history.size() ? history.data() + index : nullptr;
}

void Spectrograph::pushColumn(const SpectrographColumn& c) {
    if (capacity < 1) resizeHistory();
    const int bands = std::clamp(c.bandCount, 0, kMaxBands);
    if (c.bandLayoutGeneration != bandLayoutGeneration || bands != columnBands) {
        bandLayoutGeneration = c.bandLayoutGeneration;
        columnBands = bands;
        clearHistory();
    }
    channelCount = c.channelCount;
    const std::int64_t written = columnsPushed;
    auto* out = const_cast<float*>(slot(written));
    if (out != nullptr && columnBands > 0) {
        std::copy(c.level[0], c.level[0] + columnBands, out);
        const float* second = c.channelCount < 2 ? c.level[0] : c.level[1];
        std::copy(second, second + columnBands, out + columnBands);
    }
    ++columnsPushed;
    if (rows < 1) return;
    const double rowTime = seconds / rows;
    accumulator += secondsPerColumn > 0.0 ? secondsPerColumn : rowTime;
    for (int rendered = 0; accumulator >= rowTime && rendered < rows; ++rendered) {
        accumulator -= rowTime;
        renderRow(rowsWritten % rows, slot(written));
        ++rowsWritten;
    }
}

float Spectrograph::valueAt(int band, int channel) const {
    if (columnsPushed < 1 || band < 0 || band >= columnBands || channel < 0 || channel > 1) return kNoValue;
    const float* values = slot(columnsPushed - 1);
    return values != nullptr ? values[channel * columnBands + band] : kNoValue;
}

float Spectrograph::levelIndex(float level) const {
    float x = (level - colourBottom) * (255.0f / colourSpan);
    x = x > 0.0f ? x : 0.0f;  // also catches NaN
    return x < 255.0f ? x : 255.0f;
}

void Spectrograph::renderRow(std::int64_t k, const float* values) {
    if (!image.isValid() || pixelBand.empty() || columnBands <= 0 || rows <= 0) return;
    const bool mixed = !singleTrace && channelCount >= 2;
    for (int b = 0; b < columnBands; ++b) {
        float level = values != nullptr ? values[b] : kNoValue;
        if (mixed && values != nullptr) {
            const float right = values[columnBands + b];
            if (channelView == 2)
                level = right;
            else if (channelView != 1)
                level = static_cast<float>(db_power_mean(level, right));
        }
        rowIndex[static_cast<size_t>(b)] = levelIndex(level);
    }
    const int line = static_cast<int>(k % rows);
    if (line < 0 || line >= image.getHeight()) return;
    juce::Image::BitmapData data(image, 0, line, image.getWidth(), 1, juce::Image::BitmapData::writeOnly);
    auto* pixels = reinterpret_cast<std::uint32_t*>(data.getLinePointer(0));
    const int count = std::min(static_cast<int>(pixelBand.size()), image.getWidth());
    const bool fractions = pixelFraction.size() == pixelBand.size();
    for (int p = 0; p < count; ++p) {
        const int j = pixelBand[static_cast<size_t>(p)];
        if (j < 0 || j >= columnBands) {
            pixels[p] = colourMap[0];
            continue;
        }
        float v = rowIndex[static_cast<size_t>(j)];
        if (j + 1 < columnBands && fractions) v += (rowIndex[static_cast<size_t>(j) + 1] - v) * pixelFraction[static_cast<size_t>(p)];
        pixels[p] = colourMap[std::clamp(static_cast<int>(v), 0, 255)];
    }
    if (!opaqueImage.isValid() || line >= opaqueImage.getHeight()) return;
    juce::Image::BitmapData copy(opaqueImage, 0, line, opaqueImage.getWidth(), 1, juce::Image::BitmapData::writeOnly);
    const int copied = std::min(image.getWidth(), opaqueImage.getWidth());
    for (int p = 0; p < copied; ++p) {
        const auto argb = pixels[p];
        reinterpret_cast<juce::PixelRGB*>(copy.getPixelPointer(p, 0))
            ->setARGB(0xff, static_cast<juce::uint8>(argb >> 16), static_cast<juce::uint8>(argb >> 8),
                      static_cast<juce::uint8>(argb));
    }
}

void Spectrograph::rerender() {
    if (!image.isValid() || rows <= 0) return;
    image.clear(image.getBounds());
    if (opaqueImage.isValid()) opaqueImage.clear(opaqueImage.getBounds(), juce::Colour(colourMap[0]));
    accumulator = 0.0;
    if (columnsPushed == 0) {
        rowsWritten = 0;
        return;
    }
    const double rowTime = seconds / rows;
    const double period = secondsPerColumn > 0.0 ? secondsPerColumn : rowTime;
    const double stored = static_cast<double>(std::min<std::int64_t>(columnsPushed, capacity));
    const auto n = static_cast<std::int64_t>(std::clamp(std::floor(stored * period / rowTime), 1.0, static_cast<double>(rows)));
    rowsWritten = n;
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t c = columnsPushed - 1 - std::llround(static_cast<double>(i) * rowTime / period);
        const bool held = c >= 0 && c < columnsPushed && c >= columnsPushed - capacity;
        renderRow(n - 1 - i, held ? slot(c) : nullptr);
    }
}

void Spectrograph::setImageSize(int pixels, int rowCount, const std::vector<int>& bandMap, std::vector<float> fractionMap) {
    pixelBand = bandMap;
    pixelFraction = std::move(fractionMap);
    const int width = image.isValid() ? image.getWidth() : 0;
    if (rows != rowCount || width != pixels) {
        rows = std::max(rowCount, 0);
        image = (pixels > 0 && rows > 0) ? juce::Image(juce::Image::ARGB, pixels, rows, true, juce::SoftwareImageType())
                                         : juce::Image();
        opaqueImage = image.isValid() ? juce::Image(juce::Image::RGB, pixels, rows, false, juce::SoftwareImageType())
                                      : juce::Image();
    }
    rerender();
}

void Spectrograph::draw(juce::Graphics& g, juce::Rectangle<int> plot, float scale, bool horizontal,
                       bool writtenOnly) const {
    // The lowest colour shows where no row is written yet (once the ring is
    // full, the image covers the plot). Unwritten image lines are
    // transparent: with whole device pixels per point only the written
    // lines are drawn, and the lowest colour fills only the rest.
    const bool hasRows = image.isValid() && rows > 0 && rowsWritten >= 1;
    const bool full = rowsWritten >= rows;
    const float along = static_cast<float>(horizontal ? plot.getHeight() : plot.getWidth());
    const float across = static_cast<float>(horizontal ? plot.getWidth() : plot.getHeight());
    const bool wide = hasRows && static_cast<float>(image.getWidth()) >= along * scale;
    const bool covered = wide && full && static_cast<float>(rows) >= across * scale;
    const bool trim = writtenOnly && wide && !full && scale == std::round(scale);
    if (!covered) {
        OpaqueFills fills(g, writtenOnly);
        fills.setColour(juce::Colour(colourMap[0]));
        if (trim) {
            const float written = static_cast<float>(rowsWritten) / scale;
            const auto R = plot.toFloat();
            if (horizontal)
                fills.fill(R.withWidth(std::max(R.getWidth() - written, 0.0f)));
            else
                fills.fill(R.withHeight(std::max(R.getHeight() - written, 0.0f)));
        } else {
            fills.fill(plot);
        }
    }
    if (!hasRows) return;
    const int newest = static_cast<int>((rowsWritten - 1) % rows);  // image line of the newest row
    const float u = 1.0f / scale;
    const auto R = plot.toFloat();
    const bool wrapped = newest < rows - 1 && !trim;  // lines newest+1..rows-1: the older part
    // Every line drawn is written (the ring is full, or only the written
    // lines are drawn): the opaque copy gives the same pixels.
    const auto& source = writtenOnly && (full || trim) && opaqueImage.isValid() ? opaqueImage : image;
    // Where a part of the ring starts, from the newest edge: `lines` image
    // lines before it (worked out in image lines, so the oldest line's edge
    // is the same whichever line is the newest).
    const auto before = [&](float edge, int lines) { return (edge * scale - static_cast<float>(lines)) / scale; };
    const int olderLines = wrapped ? rows - 1 - newest : 0;
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(plot);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    g.setOpacity(1.0f);
    if (!horizontal) {
        // Time runs upward: line newest ends at the bottom edge, older lines
        // above it, the wrapped part above those. Translations only. The
        // wrapped part is an image of its own: a device pixel that the plot's
        // top edge cuts is sampled above that edge, where an image fill takes
        // the image's own edge line (the oldest row), and the whole ring
        // would give the line above it, the newest row.
        const float top = before(R.getBottom(), newest + 1);
        g.drawImageTransformed(source, juce::AffineTransform(u, 0.0f, R.getX(), 0.0f, u, top));
        if (olderLines > 0)
            g.drawImageTransformed(source.getClippedImage({0, newest + 1, source.getWidth(), olderLines}),
                                   juce::AffineTransform(u, 0.0f, R.getX(), 0.0f, u, before(R.getBottom(), rows)));
        return;
    }
    // Time runs to the right and frequency upward: image x becomes a mirrored
    // y. The low-quality image fill samples each device pixel at its top-left
    // corner, which along a mirrored axis is the boundary to the next image
    // pixel, so the mirrored translation is one image pixel (u) earlier, and
    // each draw fills exactly the device pixels its part of the ring covers.
    // Such a fill repeats the image: a device pixel that the plot's left
    // edge cuts is sampled left of that edge, where the ring goes on with
    // the newest row. So the oldest line's part (and as many lines as one
    // device pixel spans), with whatever lies left of it, is drawn from the
    // oldest line alone, an image of one line that every sample finds.
    const float height = std::min(static_cast<float>(image.getWidth()) * u, R.getHeight());
    const float physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int edgeLines = physical > 0.0f ? std::max(1, static_cast<int>(std::ceil(scale / physical - 0.001f))) : 1;
    const float left = before(R.getRight(), newest + 1);
    const auto fill = [&](const juce::Image& lines, float x0, float x1, float end) {
        const auto area = juce::Rectangle<float>(x1, R.getBottom() - height, end - x1, height).getIntersection(R);
        if (area.isEmpty()) return;
        g.setFillType(juce::FillType(lines, juce::AffineTransform(0.0f, u, x0, -u, 0.0f, R.getBottom() - u)));
        g.fillRect(area);
    };
    fill(source, left, left, R.getRight());
    if (olderLines > 0) {
        const float oldest = before(R.getRight(), rows), edge = before(R.getRight(), rows - edgeLines);
        fill(source, before(R.getRight(), rows + newest + 1), edge, left);
        fill(source.getClippedImage({0, newest + 1, source.getWidth(), 1}), oldest, R.getX(), edge);
    }
}

}  // namespace vanalume
