/*
 * Builds the editor's palettes. Two factories fill a base palette field by field. buildThemes
 * copies each base into four entries that differ only in accent, taken from the per-base accent
 * tables. getTheme builds that table once, in a function-local static, and hands out pointers into
 * it, so every caller shares the same eight entries. The font helpers turn a weight into a style
 * name and build fonts through the fonts module, while alphaByte and popupHighlight derive drawing
 * colours from a palette.
 */
#include "ui/Theme.h"

#include "ui/Fonts.h"

#include <algorithm>

namespace vanalume {
namespace {

// Wraps an ARGB literal, with alpha in the top byte, as a Colour so that the palette lines below
// stay short.
juce::Colour c(juce::uint32 argb) { return juce::Colour(argb); }

// Accent colours for each base, indexed by the Accent setting. Entry 0 is also what the base
// factory assigns, so the accent-0 copy in buildThemes equals the factory's palette.
constexpr juce::uint32 graphiteAccents[accentCount] = {0xff4cc9f0, 0xff7be495, 0xffb69cff, 0xffffb547};
constexpr juce::uint32 daylightAccents[accentCount] = {0xff0b84c6, 0xff2fa85a, 0xffb69cff, 0xffc97f00};

}  // namespace

// Both factories call this last, so every palette, and every copy of one, carries the same two
// font families.
void Theme::setDefaultFonts() {
    uiFontName = "Segoe UI";
    monoFontName = "Consolas";
}

// The style name comes from fontStyleName for this family. Weight 1 therefore yields Medium only
// for the one family that has it, and Regular otherwise.
juce::Font Theme::uiFont(float height, int weight, float tracking) const {
    return fonts::makeFont(uiFontName, fontStyleName(uiFontName, weight), height, tracking);
}

juce::Font Theme::monoFont(float height, int weight, float tracking) const {
    return fonts::makeFont(monoFontName, fontStyleName(monoFontName, weight), height, tracking);
}

// Weight 2 gives Bold for every family. Any weight other than 1 or 2, including negative ones,
// gives Regular.
juce::String fontStyleName(const juce::String& family, int weight) {
    if (weight == 2) return "Bold";
    if (family == "Helvetica Neue" && weight == 1) return "Medium";
    return "Regular";
}

// The negated comparison sends NaN, as well as zero and negatives, to 0, because every comparison
// with NaN is false. Example: barAlpha 0.34 gives 86.7, which rounds to 87.
juce::uint8 alphaByte(float a) noexcept {
    if (!(a > 0.0f)) return 0;
    if (a >= 1.0f) return 255;
    return (juce::uint8)juce::roundToInt(a * 255.0f);  // halves to even
}

// Depends on the accent, so each of the eight palettes yields a different highlight.
// ThemedLookAndFeel::setTheme reads it for the highlighted menu item.
juce::Colour popupHighlight(const Theme& theme) { return theme.controlFill.interpolatedWith(theme.accent, 0.25f); }

// Sets every colour field explicitly. The alpha fields get the same values as the struct's
// defaults, so the result does not depend on those defaults.
Theme makeGraphiteTheme() {
    Theme t;
    t.id = 0;
    t.background = c(0xff15171a);
    t.text = c(0xffe6e8eb);
    t.textMuted = c(0xff8b929b);
    t.textScale = c(0xffa9b0b8);
    t.textBody = c(0xffc3c8cf);
    t.textHeader = c(0xff9aa1aa);
    t.divider = c(0xff2a2e34);
    t.cardGradient = {c(0xff8a929d), c(0xff3a4047), c(0xff626973), c(0xff2a2e34), c(0xff565d67)};
    t.glassGradient = {c(0xff7a828d), c(0xff343940), c(0xff5a616b), c(0xff24282d), c(0xff4a5059)};
    t.panelFill = c(0xff1c1f23);
    t.glassHighlight = c(0x0dffffff);
    t.glassShadow = c(0x8c000000);
    t.frameFill = c(0xff262a30);
    t.frameOutline = c(0xff596069);
    t.meterTrack = c(0xff15171a);
    t.controlBackground = c(0xff1c1f23);
    t.controlWell = c(0xff15171a);
    t.controlFill = c(0xff2a2e34);
    t.controlTextActive = c(0xffe6e8eb);
    t.controlText = c(0xff8b929b);
    t.holdActive = c(0xffffb547);
    t.holdText = c(0xff15171a);
    t.dotIdle = c(0xff2a2e34);
    t.accent = c(graphiteAccents[0]);
    t.channel2 = c(0xffff8a4c);
    t.channelSum = c(0xffc3c8cf);
    t.channelLfe = c(0xfff26bd0);
    t.marker = c(0xffffb547);
    t.danger = c(0xffff5d5d);
    t.dangerText = c(0xffff8a8a);
    t.meterNormal = c(0xff7be495);
    t.meterCaution = c(0xffffb547);
    t.indicator = c(0xffe6e8eb);
    t.scaleLine = c(0xff8b929b);
    t.scaleTick = c(0xff3d434b);
    t.scaleTickRed = c(0xff7a4246);
    t.scaleTickAlignment = c(0xff989ea6);
    t.plotGrid = c(0xff3d434b);
    t.axisTicks = c(0xff6b727c);
    t.spectrographGrid = c(0xffe6e8eb);
    t.spectrographGridAlpha = 0.3f;
    t.readoutLine = c(0xffc3c8cf);
    t.readoutLineAlpha = 0.75f;
    t.boxFill = c(0xdb15171a);
    t.boxOutline = c(0xff4a5059);
    t.barAlpha = 0.34f;
    t.hoverBarAlpha = 0.7f;
    t.secondBarAlpha = 0.6f;
    t.fftAlpha = 0.9f;
    // Six stops fill the six-element array. A shorter braced list would leave the trailing stops
    // as default Colours, which are transparent black.
    t.spectrographStops = {c(0xff0a0c18), c(0xff341660), c(0xff8c246e), c(0xffde543c), c(0xfffcaa3c), c(0xfffcf4b4)};
    t.selectionAlpha = 0.16f;
    t.disabledAlpha = 0.45f;
    t.setDefaultFonts();
    return t;
}

// Same field set and alphas as Graphite, with id 1 and the accent from entry 0 of the daylight
// table.
Theme makeDaylightTheme() {
    Theme t;
    t.id = 1;
    t.background = c(0xffdce1e6);
    t.text = c(0xff1b1f24);
    t.textMuted = c(0xff5c6670);
    t.textScale = c(0xff4a535d);
    t.textBody = c(0xff3a424b);
    t.textHeader = c(0xff4a535d);
    t.divider = c(0xffb9c1c9);
    t.cardGradient = {c(0xffffffff), c(0xff98a1ab), c(0xffdde2e7), c(0xff848e99), c(0xffb9c1c9)};
    t.glassGradient = {c(0xffffffff), c(0xffa3acb6), c(0xffe3e7eb), c(0xff8f99a3), c(0xffc3cad1)};
    t.panelFill = c(0xfff3f5f7);
    t.glassHighlight = c(0xe6ffffff);
    t.glassShadow = c(0x4028323c);
    t.frameFill = c(0xffffffff);
    t.frameOutline = c(0xffaeb6bf);
    t.meterTrack = c(0xffdce1e6);
    t.controlBackground = c(0xfff3f5f7);
    t.controlWell = c(0xffdce1e6);
    t.controlFill = c(0xffffffff);
    t.controlTextActive = c(0xff1b1f24);
    t.controlText = c(0xff5c6670);
    t.holdActive = c(0xffb36b00);
    t.holdText = c(0xffffffff);
    t.dotIdle = c(0xffb8c0c9);
    t.accent = c(daylightAccents[0]);
    t.channel2 = c(0xffe0621a);
    t.channelSum = c(0xff3a424b);
    t.channelLfe = c(0xffc0278f);
    t.marker = c(0xffc97f00);
    t.danger = c(0xffd63a3a);
    t.dangerText = c(0xffd63a3a);
    t.meterNormal = c(0xff2fa85a);
    t.meterCaution = c(0xffc97f00);
    t.indicator = c(0xff1b1f24);
    t.scaleLine = c(0xff5c6670);
    t.scaleTick = c(0xff9aa3ad);
    t.scaleTickRed = c(0xffc08c8f);
    t.scaleTickAlignment = c(0xff111418);
    t.plotGrid = c(0xffc5cbd2);
    t.axisTicks = c(0xff7c8691);
    t.spectrographGrid = c(0xff1b1f24);
    t.spectrographGridAlpha = 0.3f;
    t.readoutLine = c(0xff3a424b);
    t.readoutLineAlpha = 0.75f;
    t.boxFill = c(0xebffffff);
    t.boxOutline = c(0xffaeb6bf);
    t.barAlpha = 0.34f;
    t.hoverBarAlpha = 0.7f;
    t.secondBarAlpha = 0.6f;
    t.fftAlpha = 0.9f;
    t.spectrographStops = {c(0xfff6f8fa), c(0xfffde9b2), c(0xfffab058), c(0xffe05c3e), c(0xff922870), c(0xff3a1864)};
    t.selectionAlpha = 0.16f;
    t.disabledAlpha = 0.45f;
    t.setDefaultFonts();
    return t;
}

// An entry's index is base * accentCount + accent: Graphite with accent 2 lands at 2, and Daylight
// with accent 2 at 4 + 2 = 6. Each factory runs once here, and its result is copied four times.
std::array<Theme, themeCount> buildThemes() {
    std::array<Theme, themeCount> table;
    const Theme bases[2] = {makeGraphiteTheme(), makeDaylightTheme()};
    for (int b = 0; b < 2; ++b) {
        for (int a = 0; a < accentCount; ++a) {
            // Each entry is a full copy of its base: every palette keeps both
            // font names.
            Theme& t = table[(size_t)(b * accentCount + a)];
            t = bases[b];
            // Only the accent is replaced. Everything derived from it, such as popupHighlight,
            // differs between the four copies of a base.
            t.accent = c(b == 0 ? graphiteAccents[a] : daylightAccents[a]);
        }
    }
    return table;
}

const Theme* getTheme(bool daylight, int accent) {
    // Initialised on the first call and kept until static destruction, so the returned pointers
    // stay valid for the rest of the program.
    static const std::array<Theme, themeCount> table = buildThemes();
    // The accent is clamped: -1 becomes 0 and 9 becomes 3. The daylight flag then selects the
    // upper half, so (true, 9) returns entry 4 + 3 = 7.
    const int a = std::max(0, std::min(accent, accentCount - 1));
    return &table[(size_t)((daylight ? accentCount : 0) + a)];
}

}  // namespace vanalume
