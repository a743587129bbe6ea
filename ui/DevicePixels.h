// Whole device pixels under a graphics context, for the few drawings whose
// cost in the software renderer lies in its general per-pixel fillers: the
// renderer's target image and clip, and the scale and whole-pixel offset
// from the context's points to the target's pixels. Available only where the
// context maps points to device pixels exactly (scale 1 or 2, whole-pixel
// offset) and clips to rectangles, and only with JUCE 7's software renderer
// (its internals are read, DevicePixels.cpp); otherwise callers draw through
// the context. Writes go straight into the target, inside the clip, blended
// as the renderer blends (below).
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

    // While one exists, `of` finds no target anywhere, as with a JUCE whose
    // renderer it cannot reach: everything is drawn through the context.
    // For tests, on the message thread.
    struct Unavailable {
        Unavailable();
        ~Unavailable();
        Unavailable(const Unavailable&) = delete;
        Unavailable& operator=(const Unavailable&) = delete;
    };

private:
    DevicePixels() = default;
    juce::Image image;  // keeps the pixels alive
    const juce::RectangleList<int>* clipList = nullptr;
    juce::uint8* data = nullptr;
    int lineStride = 0, width = 0, height = 0, factor = 1;
    juce::Image::PixelFormat pixelFormat = juce::Image::UnknownFormat;
    juce::Point<int> origin;
};

// Source-over blending of a colour at a coverage, for the pixels written
// here rather than by the renderer (the goniometer's point layer, the
// spectrum's lines in the device pixels), so that they are the renderer's
// own: the arithmetic of juce::PixelARGB::blend, four pixels at a time where
// SSE2 is there. It mirrors JUCE 7.0.5 (juce_PixelFormats.h); check it
// against the framework's blend when JUCE changes.

// One colour at every coverage 0..255: exactly what blending it with that
// extra alpha blends, full coverage the colour itself.
struct CoverageColours {
    juce::PixelARGB at[256];
    explicit CoverageColours(juce::PixelARGB colour) {
        const auto even = colour.getEvenBytes(), odd = colour.getOddBytes();
        for (juce::uint32 c = 0; c < 255; ++c) {
            const juce::uint32 rb = ((c * even) >> 8) & 0x00ff00ffu;
            const juce::uint32 ag = ((c * odd) >> 8) & 0x00ff00ffu;
            at[c] = juce::PixelARGB((juce::uint8)(ag >> 16), (juce::uint8)(rb >> 16), (juce::uint8)ag, (juce::uint8)rb);
        }
        at[255] = colour;
    }
};

// Source-over of four premultiplied pixels onto the four pixels of a row
// from row[0], each exactly as PixelARGB::blend: every channel becomes
// min(255, s + (d * (256 - sa) >> 8)).
inline void blendFour(juce::PixelARGB* row, juce::PixelARGB s0, juce::PixelARGB s1, juce::PixelARGB s2,
                      juce::PixelARGB s3) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(256);
    const __m128i source = _mm_setr_epi32((int)s0.getNativeARGB(), (int)s1.getNativeARGB(),
                                          (int)s2.getNativeARGB(), (int)s3.getNativeARGB());
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(static_cast<void*>(row)));
    // Two pixels per register, one channel per 16-bit lane; the alpha lane
    // (the highest of each pixel) spread over its pixel's lanes.
    const auto blendHalf = [&](__m128i d, __m128i s) {
        const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)),
                                                  _MM_SHUFFLE(3, 3, 3, 3));
        return _mm_add_epi16(s, _mm_srli_epi16(_mm_mullo_epi16(d, _mm_sub_epi16(full, alpha)), 8));
    };
    const __m128i lo = blendHalf(_mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi8(source, zero));
    const __m128i hi = blendHalf(_mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi8(source, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(static_cast<void*>(row)), _mm_packus_epi16(lo, hi));  // saturates
#else
    row[0].blend(s0);
    row[1].blend(s1);
    row[2].blend(s2);
    row[3].blend(s3);
#endif
}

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
