// The editor's palettes: every colour, alpha and font family the editor draws
// with. Eight palettes (Graphite and Daylight, each with four accents) are
// built once into a static table; components keep a pointer to a const entry.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace vanalume {

struct Theme {
    Theme() = default;

    // "Segoe UI" for text, "Consolas" for figures.
    void setDefaultFonts();

    // Fonts by weight (2 bold, anything else regular), height in pixels and
    // tracking (extra kerning as a proportion of the height).
    juce::Font uiFont(float height, int weight = 0, float tracking = 0.0f) const;
    juce::Font monoFont(float height, int weight = 0, float tracking = 0.0f) const;

    int id = 0;  // 0 Graphite, 1 Daylight
    juce::Colour background;
    juce::Colour text;
    juce::Colour textMuted;
    juce::Colour textScale;
    juce::Colour textBody;
    juce::Colour textHeader;
    juce::Colour divider;
    std::array<juce::Colour, 5> cardGradient{};
    std::array<juce::Colour, 5> glassGradient{};
    juce::Colour panelFill;
    juce::Colour glassHighlight;
    juce::Colour glassShadow;
    juce::Colour frameFill;
    juce::Colour frameOutline;
    juce::Colour meterTrack;
    juce::Colour controlBackground;
    juce::Colour controlWell;
    juce::Colour controlFill;
    juce::Colour controlTextActive;
    juce::Colour controlText;
    juce::Colour holdActive;
    juce::Colour holdText;
    juce::Colour dotIdle;
    juce::Colour accent;
    juce::Colour channel2;
    juce::Colour channelSum;
    juce::Colour channelLfe;
    juce::Colour marker;
    juce::Colour danger;
    juce::Colour dangerText;
    juce::Colour meterNormal;
    juce::Colour meterCaution;
    juce::Colour indicator;
    juce::Colour scaleLine;
    juce::Colour scaleTick;
    juce::Colour scaleTickRed;
    juce::Colour scaleTickAlignment;
    juce::Colour plotGrid;
    juce::Colour axisTicks;
    juce::Colour spectrographGrid;
    float spectrographGridAlpha = 0.3f;
    juce::Colour readoutLine;
    float readoutLineAlpha = 0.75f;
    juce::Colour boxFill;
    juce::Colour boxOutline;
    float barAlpha = 0.34f;
    float hoverBarAlpha = 0.7f;
    float secondBarAlpha = 0.6f;
    float fftAlpha = 0.9f;
    std::array<juce::Colour, 6> spectrographStops{};
    float selectionAlpha = 0.16f;
    float disabledAlpha = 0.45f;
    juce::String uiFontName;
    juce::String monoFontName;
};

constexpr int themeCount = 8;
constexpr int accentCount = 4;  // 0 Blue, 1 Green, 2 Violet, 3 Amber

// The two base palettes (first accent, Blue).
Theme makeGraphiteTheme();
Theme makeDaylightTheme();

// The palette table: entries 0..3 Graphite with accents 0..3, 4..7 Daylight.
std::array<Theme, themeCount> buildThemes();

// Palette for the Theme (daylight when the setting is 1) and Accent settings;
// the accent is clamped to 0..3. The table is built once, on the first call.
const Theme* getTheme(bool daylight, int accent);

// Style name for a family and weight: "Bold" for weight 2, "Medium" for
// weight 1 in "Helvetica Neue" only, otherwise "Regular".
juce::String fontStyleName(const juce::String& family, int weight);

// Alpha byte of a float alpha: 0 at or below 0, 255 at or above 1, else the
// nearest integer to a * 255, halves to even.
juce::uint8 alphaByte(float a) noexcept;

// Colour with its alpha replaced by alphaByte(a).
inline juce::Colour withAlphaOf(juce::Colour c, float a) noexcept { return c.withAlpha(alphaByte(a)); }

// The highlighted popup-menu item: controlFill moved 25 % toward the accent.
juce::Colour popupHighlight(const Theme& theme);

}  // namespace vanalume
