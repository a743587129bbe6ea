/*
 * Rasterises thick polylines into an antialiased coverage mask and blends it onto device pixels in
 * one colour. begin sizes the mask for an area, rasterise adds segments, and blendInto draws the
 * covered parts and clears them. Columns are grouped, and each group keeps the row span that
 * segments touched, so blending and clearing visit only those rows. The mask relies on blendInto
 * for zeroing between uses.
 */
#include "ui/plots/LineMask.h"

#include "ui/DevicePixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vanalume {

void LineMask::begin(juce::Rectangle<int> r) {
    area = r.isEmpty() ? juce::Rectangle<int>() : r;
    const int w = area.getWidth(), h = area.getHeight();
    // Rows of whole groups, and spare columns past them for the rasteriser's
    // four-pixel steps.
    const int groupCount = (w + kGroupColumns - 1) / kGroupColumns;
    const int paddedStride = groupCount * kGroupColumns + kGroupColumns;
    const auto size = static_cast<size_t>(paddedStride) * static_cast<size_t>(h);
    // Reallocated and zeroed only when the shape changes; with the same shape, any coverage left
    // since the last blendInto stays.
    if (paddedStride != stride || mask.size() != size) {
        stride = paddedStride;
        mask.assign(size, 0);
    }
    // An empty span has top at the height and bottom at 0, so the first segment's min and max set
    // it.
    groups.assign(static_cast<size_t>(groupCount), Span{h, 0});
}

void LineMask::rasterise(const float* xs, const float* ys, int count, float halfWidth) {
    // The negated test also rejects a NaN halfWidth.
    if (area.isEmpty() || count <= 0 || !(halfWidth > 0.0f)) return;
    // The extra half pixel centres a one-pixel edge ramp on the line's border: coverage falls from
    // 255 at radius - 1 to 0 at radius.
    const float radius = halfWidth + 0.5f;
    const auto x0 = static_cast<float>(area.getX()), y0 = static_cast<float>(area.getY());
    // A single point becomes a zero-length segment, a round dot.
    if (count == 1) coverSegment(xs[0] - x0, ys[0] - y0, xs[0] - x0, ys[0] - y0, radius);
    for (int i = 0; i + 1 < count; ++i) coverSegment(xs[i] - x0, ys[i] - y0, xs[i + 1] - x0, ys[i + 1] - y0, radius);
}

int LineMask::coverageAt(int x, int y) const {
    if (!area.contains(x, y)) return 0;
    return mask[static_cast<size_t>(y - area.getY()) * static_cast<size_t>(stride) +
                static_cast<size_t>(x - area.getX())];
}

// Coverage of the pixels within radius of the segment (radius: half the
// line's width plus half a pixel), kept where it is larger than what an
// earlier segment gave. Every pixel of the segment's box is worked out: an
// FFT trace's segments are one column wide, where narrowing each row to its
// part of the segment costs more than it saves, and the band line's wider
// segments are few.
void LineMask::coverSegment(float ax, float ay, float bx, float by, float radius) {
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by)) return;
    const int width = area.getWidth(), height = area.getHeight();
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // Floor and ceiling of a coordinate kept within the mask's reach.
    const auto down = [](float v, float limit) {
        // Clamping before the int cast keeps huge coordinates from overflowing it, while -1 and
        // limit + 1 still clip correctly below.
        v = std::clamp(v, -1.0f, limit + 1.0f);
        const int i = static_cast<int>(v);
        // The cast truncates toward zero, so negative non-integers step down one: -0.5 gives 0,
        // then -1.
        return i - (v < static_cast<float>(i) ? 1 : 0);
    };
    const auto up = [](float v, float limit) {
        v = std::clamp(v, -1.0f, limit + 1.0f);
        const int i = static_cast<int>(v);
        return i + (v > static_cast<float>(i) ? 1 : 0);
    };
    const int i0 = std::max(0, down(std::min(ax, bx) - radius, w));
    const int i1 = std::min(width, up(std::max(ax, bx) + radius, w));
    const int j0 = std::max(0, down(std::min(ay, by) - radius, h));
    const int j1 = std::min(height, up(std::max(ay, by) + radius, h));
    if (i0 >= i1 || j0 >= j1) return;

    const float dx = bx - ax, dy = by - ay, length2 = dx * dx + dy * dy;
    // A zero-length segment gets inverse 0, so t is 0 and distances are measured to point a.
    const float inverse = length2 > 0.0f ? 1.0f / length2 : 0.0f;
    const float outer2 = radius * radius;
    // When the radius is at most one pixel, inner2 is -1, so no pixel counts as full and every
    // pixel uses the ramp.
    const float inner = radius - 1.0f, inner2 = inner > 0.0f ? inner * inner : -1.0f;
#if defined(__SSE2__)
    const __m128 vdx = _mm_set1_ps(dx), vdy = _mm_set1_ps(dy), vInverse = _mm_set1_ps(inverse);
    const __m128 vRadius = _mm_set1_ps(radius), zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 full = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    const __m128 firstX = _mm_add_ps(_mm_set1_ps(static_cast<float>(i0) + 0.5f - ax), _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f));
    const __m128 four = _mm_set1_ps(4.0f);
#endif
    for (int j = j0; j < j1; ++j) {
        const float wy = static_cast<float>(j) + 0.5f - ay;
        std::uint8_t* row = mask.data() + static_cast<size_t>(j) * static_cast<size_t>(stride);
        const float wyDy = wy * dy;
#if defined(__SSE2__)
        // Four pixels at a time; the row's spare columns take the overrun,
        // where the coverage is zero anyway.
        const __m128 vwy = _mm_set1_ps(wy), vwyDy = _mm_set1_ps(wyDy);
        __m128 wx = firstX;
        for (int i = i0; i < i1; i += 4, wx = _mm_add_ps(wx, four)) {
            // t is the pixel centre's projection onto the segment, clamped to its ends, so d2 is
            // the squared distance to the nearest point.
            const __m128 t = _mm_min_ps(
                _mm_max_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(wx, vdx), vwyDy), vInverse), zero), one);
            const __m128 ex = _mm_sub_ps(wx, _mm_mul_ps(t, vdx)), ey = _mm_sub_ps(vwy, _mm_mul_ps(t, vdy));
            const __m128 d2 = _mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey));
            // Adding a half rounds under the truncating conversion. Pixels beyond the radius clamp
            // to 0, so no outer test is needed.
            const __m128 c = _mm_min_ps(
                _mm_max_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(vRadius, _mm_sqrt_ps(d2)), full), half), zero), full);
            __m128i bytes = _mm_cvttps_epi32(c);
            // A signed pack to 16 bits, then an unsigned saturating pack to 8 bits, leaves the
            // four coverages in the low four bytes.
            bytes = _mm_packus_epi16(_mm_packs_epi32(bytes, bytes), bytes);
            std::uint32_t old, now;
            std::memcpy(&old, row + i, 4);
            // The byte-wise max keeps an earlier segment's coverage where it is larger.
            now = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_max_epu8(_mm_cvtsi32_si128(static_cast<int>(old)), bytes)));
            std::memcpy(row + i, &now, 4);
        }
        (void)outer2;
        (void)inner2;
#else
        for (int i = i0; i < i1; ++i) {
            const float wx = static_cast<float>(i) + 0.5f - ax;
            const float t = std::clamp((wx * dx + wyDy) * inverse, 0.0f, 1.0f);
            const float ex = wx - t * dx, ey = wy - t * dy;
            const float d2 = ex * ex + ey * ey;
            if (d2 >= outer2) continue;
            // With radius 1.5, inner is 0.5: a centre at distance 0.5 gets 255, one at 1.0 gets
            // 0.5 * 255 + 0.5 = 128, and one at 1.5 or more is skipped.
            const int c = d2 <= inner2 ? 255 : static_cast<int>((radius - std::sqrt(d2)) * 255.0f + 0.5f);
            if (c > row[i]) row[i] = static_cast<std::uint8_t>(c);
        }
#endif
    }
    // Each group the box's columns touch widens its row span to [j0, j1), the rows that blendInto
    // later visits and clears.
    for (int k = i0 / kGroupColumns; k <= (i1 - 1) / kGroupColumns; ++k) {
        auto& s = groups[static_cast<size_t>(k)];
        s.top = std::min(s.top, j0);
        s.bottom = std::max(s.bottom, j1);
    }
}

namespace {

// The mask's coverage over a part of the target (target pixels; origin: the
// mask's top left corner there) blended onto it. Runs of four pixels with
// some coverage are blended together where the target is ARGB.
template <typename Pixel>
void blendPart(DevicePixels& target, juce::Rectangle<int> part, juce::Point<int> origin,
               const std::uint8_t* mask, int stride, const CoverageColours& colour) {
    for (int y = part.getY(); y < part.getBottom(); ++y) {
        const std::uint8_t* c = mask + static_cast<size_t>(y - origin.y) * static_cast<size_t>(stride) +
                                static_cast<size_t>(part.getX() - origin.x);
        auto* row = reinterpret_cast<Pixel*>(target.line(y)) + part.getX();
        const int n = part.getWidth();
        int x = 0;
        if constexpr (std::is_same_v<Pixel, juce::PixelARGB>) {
            for (; x + 4 <= n; x += 4) {
                std::uint32_t four;
                std::memcpy(&four, c + x, 4);
                // Four zero coverage bytes are skipped with a single comparison.
                if (four != 0)
                    blendFour(row + x, colour.at[c[x]], colour.at[c[x + 1]], colour.at[c[x + 2]], colour.at[c[x + 3]]);
            }
        }
        // Leftover pixels, and every pixel of a non-ARGB target, blend one at a time, using
        // colour.at indexed by the coverage byte.
        for (; x < n; ++x)
            if (c[x] != 0) row[x].blend(colour.at[c[x]]);
    }
}

}  // namespace

void LineMask::blendInto(DevicePixels& target, juce::Colour colour) {
    if (area.isEmpty()) return;
    const CoverageColours pixel(colour.getPixelARGB());  // premultiplied
    const auto bounds = area.getIntersection(target.bounds());
    for (size_t k = 0; k < groups.size(); ++k) {
        auto& span = groups[k];
        if (span.top >= span.bottom) continue;
        const int x0 = static_cast<int>(k) * kGroupColumns;
        // The last group is narrower when the width isn't a multiple of kGroupColumns.
        const juce::Rectangle<int> group(area.getX() + x0, area.getY() + span.top,
                                         std::min(kGroupColumns, area.getWidth() - x0), span.bottom - span.top);
        for (const auto& r : target.clip()) {
            const auto part = group.getIntersection(r).getIntersection(bounds);
            if (part.isEmpty()) continue;
            if (target.format() == juce::Image::ARGB)
                blendPart<juce::PixelARGB>(target, part, area.getPosition(), mask.data(), stride, pixel);
            else
                blendPart<juce::PixelRGB>(target, part, area.getPosition(), mask.data(), stride, pixel);
        }
        // Clears the group's full width, including the spare columns written by the four-pixel
        // steps, even where the clip drew nothing, so the next begin finds zeros.
        for (int j = span.top; j < span.bottom; ++j)
            std::memset(mask.data() + static_cast<size_t>(j) * static_cast<size_t>(stride) + static_cast<size_t>(x0), 0,
                        kGroupColumns);
        span = {area.getHeight(), 0};
    }
}

}  // namespace vanalume
