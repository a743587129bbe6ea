#include "ui/meters/MeterKit.h"

#include <cmath>

namespace vanalume {

SurroundBalance surroundBalance(const double loudness[6]) {
    // Directions from straight ahead, positive to the right: L, R, C, (LFE), Ls, Rs.
    static constexpr double kDegrees[6] = {-30.0, 30.0, 0.0, 0.0, -110.0, 110.0};
    double sx = 0.0, sy = 0.0, total = 0.0;
    for (int ch = 0; ch < 6; ++ch) {
        if (ch == 3) continue;  // LFE has no direction
        const double v = loudness[ch];
        if (!std::isfinite(v) || v < -70.0) continue;
        const double p = std::pow(10.0, (v + 0.691) / 10.0);
        const double a = kDegrees[ch] * (M_PI / 180.0);
        sx += p * std::sin(a);
        sy += p * std::cos(a);
        total += p;
    }
    SurroundBalance b;
    if (total > 0.0) {
        b.x = sx / total;
        b.y = sy / total;
        b.valid = true;
    }
    return b;
}

float digitalPpmLaw(double v) {
    static constexpr double kPoints[5] = {-60.0, -40.0, -20.0, -10.0, 0.0};
    if (std::isnan(v) || v <= kPoints[0]) return 0.0f;
    for (int i = 1; i < 5; ++i) {
        if (v <= kPoints[i])
            return (float)(((v - kPoints[i - 1]) / (kPoints[i] - kPoints[i - 1]) + (i - 1)) * 0.25);
    }
    return 1.0f;
}

std::int64_t paintStamp() { return juce::Time::getHighResolutionTicks(); }

double millisecondsSince(std::int64_t stamp) {
    const auto now = juce::Time::getHighResolutionTicks();
    return (double)(now - stamp) / (double)juce::Time::getHighResolutionTicksPerSecond() * 1000.0;
}

juce::Rectangle<float> textBounds(const juce::Font& font, const juce::String& text, juce::Rectangle<float> box,
                                  int flags) {
    const float width = font.getStringWidthFloat(text);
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
    const float left = std::max(bar.getX(), std::round(bar.getX()));
    const float right = std::min(bar.getRight(), std::round(x));
    const float top = std::max(bar.getY(), std::round(bar.getY()));
    const float bottom = std::min(bar.getBottom(), std::round(bar.getBottom()));
    if (right < left || bottom < top) return {};
    return {left, top, right - left, bottom - top};
}

}  // namespace vanalume
