/*
 * Implements the shared meter drawing helpers: pure level conversions (tenths of a dB, the digital
 * PPM law, the 5.1 balance vector), a tick-based paint stopwatch, text placement and drawing, and
 * the two bar painters. The bar painters fill all three colour zones across the whole bar and let
 * a clip rectangle ending at the level decide how much shows, then cut gaps into the lit part in
 * the track colour. Nothing is kept between calls.
 */
#include "ui/meters/MeterKit.h"

#include "ui/JuceCompat.h"
#include "ui/Theme.h"

#include <cmath>

namespace vanalume {

SurroundBalance surroundBalance(const double loudness[6]) {
    // Directions from straight ahead, positive to the right: L, R, C, (LFE), Ls, Rs.
    static constexpr double kDegrees[6] = {-30.0, 30.0, 0.0, 0.0, -110.0, 110.0};
    double sx = 0.0, sy = 0.0, total = 0.0;
    for (int ch = 0; ch < 6; ++ch) {
        if (ch == 3) continue;  // LFE has no direction
        const double v = loudness[ch];
        // Exactly -70 still counts; NaN and infinities are dropped.
        if (!std::isfinite(v) || v < -70.0) continue;
        // Each channel's loudness becomes a power and weights its direction; the +0.691 factor is
        // the same for every channel, so it cancels in the division by total. Example: only L at
        // -23 LUFS gives x = sin(-30°) = -0.5, y = cos(-30°) ≈ 0.87.
        const double p = std::pow(10.0, (v + 0.691) / 10.0);
        const double a = kDegrees[ch] * (M_PI / 180.0);
        sx += p * std::sin(a);
        sy += p * std::cos(a);
        total += p;
    }
    SurroundBalance b;
    // With no counted channel the result stays (0, 0) and invalid.
    if (total > 0.0) {
        b.x = sx / total;
        b.y = sy / total;
        b.valid = true;
    }
    return b;
}

int tenthsOfDb(double db) {
    // Written as !(db > -199) so NaN also returns noTenths; lround rounds halves away from zero,
    // and -23.06 dB gives -231.
    if (!(db > -199.0) || !std::isfinite(db)) return noTenths;
    return static_cast<int>(std::lround(10.0 * db));
}

// Any value at or below noTenths, not only noTenths itself, maps to -300.
double dbOfTenths(int tenths) { return tenths <= noTenths ? -300.0 : tenths / 10.0; }

float digitalPpmLaw(double v) {
    static constexpr double kPoints[5] = {-60.0, -40.0, -20.0, -10.0, 0.0};
    if (std::isnan(v) || v <= kPoints[0]) return 0.0f;
    // Segment i covers [(i-1)/4, i/4]. Example: -30 dB falls in -40..-20 (i = 2): ((-30 + 40) / 20
    // + 1) * 0.25 = 0.375. Levels above 0, and +infinity, fall through to 1.
    for (int i = 1; i < 5; ++i) {
        if (v <= kPoints[i])
            return (float)(((v - kPoints[i - 1]) / (kPoints[i] - kPoints[i - 1]) + (i - 1)) * 0.25);
    }
    return 1.0f;
}

std::int64_t paintStamp() { return juce::Time::getHighResolutionTicks(); }

double millisecondsSince(std::int64_t stamp) {
    const auto now = juce::Time::getHighResolutionTicks();
    // Tick difference divided by the tick rate, then scaled to milliseconds.
    return (double)(now - stamp) / (double)juce::Time::getHighResolutionTicksPerSecond() * 1000.0;
}

juce::Rectangle<float> textBounds(const juce::Font& font, const juce::String& text, juce::Rectangle<float> box,
                                  int flags) {
    const float width = compat::textWidth(font, text);
    // Height is capped at the box but width is not, so text wider than the box gets an x left of a
    // centred or right-aligned box.
    const float height = std::min(font.getHeight(), box.getHeight());
    float x = box.getX();
    if ((flags & juce::Justification::horizontallyCentred) != 0)
        x += (box.getWidth() - width) * 0.5f;
    else if ((flags & juce::Justification::right) != 0)
        x += box.getWidth() - width;
    float y = box.getY();
    if ((flags & juce::Justification::verticallyCentred) != 0)
        y += (box.getHeight() - height) * 0.5f;
    else if ((flags & juce::Justification::bottom) != 0)
        y += box.getHeight() - height;
    return {x, y, width, height};
}

void drawTextRecorded(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                      juce::Rectangle<float> box, int flags) {
    g.setColour(colour);
    g.setFont(font);
    g.drawText(text, box, juce::Justification(flags), false);
}

juce::Rectangle<float> filledBarRect(juce::Rectangle<float> bar, float x) {
    // Each edge moves to its rounded pixel only when that moves it inward, so the result never
    // leaves the bar: a bar at x 10.4..110.6 lit to 50.7 gives 10.4..51; one starting at 10.6
    // starts at 11.
    const float left = std::max(bar.getX(), std::round(bar.getX()));
    const float right = std::min(bar.getRight(), std::round(x));
    const float top = std::max(bar.getY(), std::round(bar.getY()));
    const float bottom = std::min(bar.getBottom(), std::round(bar.getBottom()));
    // Also returns empty when x lies left of the bar's left edge.
    if (right < left || bottom < top) return {};
    return {left, top, right - left, bottom - top};
}

juce::Rectangle<float> filledColumnRect(juce::Rectangle<float> column, float y) {
    const float left = std::max(column.getX(), std::round(column.getX()));
    const float right = std::min(column.getRight(), std::round(column.getRight()));
    // Only the top edge follows the level; the column is lit from y down to its bottom.
    const float top = std::max(column.getY(), std::round(y));
    const float bottom = std::min(column.getBottom(), std::round(column.getBottom()));
    if (right < left || bottom < top) return {};
    return {left, top, right - left, bottom - top};
}

void drawSubtitle(juce::Graphics& g, juce::Rectangle<float> box, const juce::String& text, const Theme& theme,
                  const juce::String& word) {
    const auto font = theme.monoFont(11.0f, 0, 0.0f);
    g.setFont(font);
    // indexOf finds the first occurrence; an empty word skips the search and the line is drawn in
    // one colour.
    const int at = word.isEmpty() ? -1 : text.indexOf(word);
    if (at < 0) {
        g.setColour(theme.textMuted);
        g.drawText(text, box, juce::Justification::centredRight, false);
        return;
    }
    const auto before = text.substring(0, at);
    const auto after = text.substring(at + word.length());
    const float wb = compat::textWidth(font, before);
    const float ww = compat::textWidth(font, word);
    const float wa = compat::textWidth(font, after);
    // The three parts are measured separately and laid end to end so the whole line ends at the
    // box's right edge; each part's box is 1 px wider than its text.
    const float x = box.getRight() - (wb + ww + wa);
    const float y = box.getY();
    const float h = box.getHeight();
    g.setColour(theme.textMuted);
    g.drawText(before, juce::Rectangle<float>(x, y, wb + 1.0f, h), juce::Justification::centredLeft, false);
    g.setColour(theme.marker);
    g.drawText(word, juce::Rectangle<float>(x + wb, y, ww + 1.0f, h), juce::Justification::centredLeft, false);
    g.setColour(theme.textMuted);
    g.drawText(after, juce::Rectangle<float>(x + wb + ww, y, wa + 1.0f, h), juce::Justification::centredLeft, false);
}

namespace {

int nearest(float v) { return (int)std::lround(v); }

void fillIfAny(juce::Graphics& g, float x, float y, float w, float h) {
    if (w > 0.0f && h > 0.0f) g.fillRect(x, y, w, h);
}

}  // namespace

void drawMeterBar(juce::Graphics& g, juce::Rectangle<float> bar, float level, float zone2, float red,
                  const Theme& theme, const SeparatorList* separators) {
    const float x0 = bar.getX(), y0 = bar.getY(), w = bar.getWidth(), h = bar.getHeight();
    // The clip runs from the bar's left edge to the level, rounded to whole pixels; a bar lit no
    // further than x0 returns before any drawing.
    const auto clip = juce::Rectangle<int>::leftTopRightBottom(nearest(x0), nearest(y0), nearest(level),
                                                               nearest(y0 + h));
    if (clip.getWidth() <= 0 || clip.getHeight() <= 0) return;
    // ScopedSaveState restores the clip and colour on return.
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(clip);

    // All three zones are filled over the whole bar; the clip alone limits them to the part up to
    // the level.
    g.setColour(theme.meterNormal);
    fillIfAny(g, x0, y0, zone2 - x0, h);
    g.setColour(theme.meterCaution);
    fillIfAny(g, zone2, y0, red - zone2, h);
    g.setColour(theme.danger);
    fillIfAny(g, red, y0, x0 + w - red, h);

    g.setColour(theme.meterTrack);
    // Separator spans become gaps in the track colour once the level passes their start; the clip
    // trims a span the level only partly reaches.
    if (separators != nullptr) {
        for (const auto& s : *separators)
            if (level > s.start) fillIfAny(g, s.start, y0, s.end - s.start, h);
    } else {
        const float end = std::min(level, x0 + w);
        // Default gaps are 1 px wide at x0 + 5, x0 + 11, ..., leaving 5 px segments, drawn only as
        // far as the level.
        for (float x = x0 + 5.0f; x < end; x += 6.0f) g.fillRect(x, y0, 1.0f, h);
    }
}

void drawVerticalMeterBar(juce::Graphics& g, juce::Rectangle<float> bar, float level, float zone2, float red,
                          const Theme& theme, const SeparatorList* separators) {
    const float x0 = bar.getX(), y0 = bar.getY(), w = bar.getWidth(), h = bar.getHeight();
    // Clip from the level down to the bar's bottom; y grows downward, so the lit part lies below
    // the level.
    const auto clip = juce::Rectangle<int>::leftTopRightBottom(nearest(x0), nearest(level), nearest(x0 + w),
                                                               nearest(y0 + h));
    if (clip.getWidth() <= 0 || clip.getHeight() <= 0) return;
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(clip);

    g.setColour(theme.meterNormal);
    // Normal fills from zone2 to the bottom, caution from red to zone2, danger from the top down
    // to red.
    fillIfAny(g, x0, zone2, w, y0 + h - zone2);
    g.setColour(theme.meterCaution);
    fillIfAny(g, x0, red, w, zone2 - red);
    g.setColour(theme.danger);
    fillIfAny(g, x0, y0, w, red - y0);

    g.setColour(theme.meterTrack);
    if (separators != nullptr) {
        // A span is cut once the level rises above its bottom end (a smaller y).
        for (const auto& s : *separators)
            if (level < s.end) fillIfAny(g, x0, s.start, w, s.end - s.start);
    } else {
        const float top = std::max(level, y0);
        // Gaps start 6 px above the bottom and step upward while they are still below the level.
        for (float y = y0 + h - 6.0f; y > top; y -= 6.0f) g.fillRect(x0, y, w, 1.0f);
    }
}

}  // namespace vanalume
