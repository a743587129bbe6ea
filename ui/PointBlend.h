// Source-over blending of a colour at a coverage, for the goniometer's point
// layer and the spectrum's lines: the same arithmetic as
// juce::PixelARGB::blend, four pixels at a time where SSE2 is there.
#pragma once

#include <juce_graphics/juce_graphics.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vanalume {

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

}  // namespace vanalume
