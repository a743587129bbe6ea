// Palettes, fonts and the look-and-feel.
#include "ui/Fonts.h"
#include "ui/JuceCompat.h"
#include "ui/Theme.h"
#include "ui/ThemedLookAndFeel.h"

#include <gtest/gtest.h>

namespace vanalume {
namespace {

// Compares colours as packed ARGB words, so the alpha byte is checked as well.
juce::uint32 argb(juce::Colour c) { return c.getARGB(); }

// The table holds 2 bases × 4 accents. A theme's id is its base, and only the accent differs among
// a base's four entries.
TEST(Theme, PaletteTableCarriesBaseAndAccentColours) {
    const juce::uint32 graphiteAccents[] = {0xff4cc9f0, 0xff7be495, 0xffb69cff, 0xffffb547};
    const juce::uint32 daylightAccents[] = {0xff0b84c6, 0xff2fa85a, 0xffb69cff, 0xffc97f00};
    for (int d = 0; d < 2; ++d) {
        for (int a = 0; a < 4; ++a) {
            SCOPED_TRACE(testing::Message() << "daylight " << d << " accent " << a);
            const Theme* t = getTheme(d == 1, a);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->id, d);
            EXPECT_EQ(argb(t->background), d ? 0xffdce1e6u : 0xff15171au);
            EXPECT_EQ(argb(t->text), d ? 0xff1b1f24u : 0xffe6e8ebu);
            EXPECT_EQ(argb(t->glassShadow), d ? 0x4028323cu : 0x8c000000u);
            EXPECT_EQ(argb(t->glassHighlight), d ? 0xe6ffffffu : 0x0dffffffu);
            EXPECT_EQ(argb(t->boxFill), d ? 0xebffffffu : 0xdb15171au);
            EXPECT_EQ(argb(t->cardGradient[4]), d ? 0xffb9c1c9u : 0xff565d67u);
            EXPECT_EQ(argb(t->spectrographStops[5]), d ? 0xff3a1864u : 0xfffcf4b4u);
            EXPECT_EQ(argb(t->accent), d ? daylightAccents[a] : graphiteAccents[a]);
            // Every entry carries both font names, not only the first of a base.
            EXPECT_EQ(t->uiFontName, "Segoe UI");
            EXPECT_EQ(t->monoFontName, "Consolas");
            EXPECT_FLOAT_EQ(t->disabledAlpha, 0.45f);
            EXPECT_FLOAT_EQ(t->spectrographGridAlpha, 0.3f);
        }
    }
    // Accent index 2 has the same value in both bases.
    EXPECT_EQ(argb(getTheme(false, 2)->accent), 0xffb69cffu);
    EXPECT_EQ(argb(getTheme(true, 2)->accent), 0xffb69cffu);
}

// Every colour of both base palettes, as listed for the editor's design, in
// all four accent entries of each base (only the accent differs among them).
TEST(Theme, EveryEntryCarriesEveryListedColourAndAlpha) {
    // Pairs a pointer-to-member with the expected word for each base, so one loop reads every
    // listed colour through t.*(row.member). On failure it reports the row's index and the value
    // in hex.
    struct Row { juce::Colour Theme::*member; juce::uint32 graphite, daylight; };
    const Row rows[] = {
        {&Theme::background, 0xff15171au, 0xffdce1e6u},
        {&Theme::text, 0xffe6e8ebu, 0xff1b1f24u},
        {&Theme::textMuted, 0xff8b929bu, 0xff5c6670u},
        {&Theme::textScale, 0xffa9b0b8u, 0xff4a535du},
        {&Theme::textBody, 0xffc3c8cfu, 0xff3a424bu},
        {&Theme::textHeader, 0xff9aa1aau, 0xff4a535du},
        {&Theme::divider, 0xff2a2e34u, 0xffb9c1c9u},
        {&Theme::panelFill, 0xff1c1f23u, 0xfff3f5f7u},
        {&Theme::glassHighlight, 0x0dffffffu, 0xe6ffffffu},
        {&Theme::glassShadow, 0x8c000000u, 0x4028323cu},
        {&Theme::frameFill, 0xff262a30u, 0xffffffffu},
        {&Theme::frameOutline, 0xff596069u, 0xffaeb6bfu},
        {&Theme::meterTrack, 0xff15171au, 0xffdce1e6u},
        {&Theme::controlBackground, 0xff1c1f23u, 0xfff3f5f7u},
        {&Theme::controlWell, 0xff15171au, 0xffdce1e6u},
        {&Theme::controlFill, 0xff2a2e34u, 0xffffffffu},
        {&Theme::controlTextActive, 0xffe6e8ebu, 0xff1b1f24u},
        {&Theme::controlText, 0xff8b929bu, 0xff5c6670u},
        {&Theme::holdActive, 0xffffb547u, 0xffb36b00u},
        {&Theme::holdText, 0xff15171au, 0xffffffffu},
        {&Theme::dotIdle, 0xff2a2e34u, 0xffb8c0c9u},
        {&Theme::channel2, 0xffff8a4cu, 0xffe0621au},
        {&Theme::channelSum, 0xffc3c8cfu, 0xff3a424bu},
        {&Theme::channelLfe, 0xfff26bd0u, 0xffc0278fu},
        {&Theme::marker, 0xffffb547u, 0xffc97f00u},
        {&Theme::danger, 0xffff5d5du, 0xffd63a3au},
        {&Theme::dangerText, 0xffff8a8au, 0xffd63a3au},
        {&Theme::meterNormal, 0xff7be495u, 0xff2fa85au},
        {&Theme::meterCaution, 0xffffb547u, 0xffc97f00u},
        {&Theme::indicator, 0xffe6e8ebu, 0xff1b1f24u},
        {&Theme::scaleLine, 0xff8b929bu, 0xff5c6670u},
        {&Theme::scaleTick, 0xff3d434bu, 0xff9aa3adu},
        {&Theme::scaleTickRed, 0xff7a4246u, 0xffc08c8fu},
        {&Theme::scaleTickAlignment, 0xff989ea6u, 0xff111418u},
        {&Theme::plotGrid, 0xff3d434bu, 0xffc5cbd2u},
        {&Theme::axisTicks, 0xff6b727cu, 0xff7c8691u},
        {&Theme::spectrographGrid, 0xffe6e8ebu, 0xff1b1f24u},
        {&Theme::readoutLine, 0xffc3c8cfu, 0xff3a424bu},
        {&Theme::boxFill, 0xdb15171au, 0xebffffffu},
        {&Theme::boxOutline, 0xff4a5059u, 0xffaeb6bfu},
    };
    // Per base: five card and five glass gradient stops, then six spectrograph stops below.
    const juce::uint32 card[2][5] = {{0xff8a929du, 0xff3a4047u, 0xff626973u, 0xff2a2e34u, 0xff565d67u},
                                     {0xffffffffu, 0xff98a1abu, 0xffdde2e7u, 0xff848e99u, 0xffb9c1c9u}};
    const juce::uint32 glass[2][5] = {{0xff7a828du, 0xff343940u, 0xff5a616bu, 0xff24282du, 0xff4a5059u},
                                      {0xffffffffu, 0xffa3acb6u, 0xffe3e7ebu, 0xff8f99a3u, 0xffc3cad1u}};
    const juce::uint32 stops[2][6] = {
        {0xff0a0c18u, 0xff341660u, 0xff8c246eu, 0xffde543cu, 0xfffcaa3cu, 0xfffcf4b4u},
        {0xfff6f8fau, 0xfffde9b2u, 0xfffab058u, 0xffe05c3eu, 0xff922870u, 0xff3a1864u}};
    // Same order as got[] below. Every entry carries these values, the same as a fresh Theme's
    // defaults.
    const float alphas[] = {0.3f, 0.75f, 0.34f, 0.7f, 0.6f, 0.9f, 0.16f, 0.45f};
    for (int d = 0; d < 2; ++d) {
        for (int a = 0; a < 4; ++a) {
            SCOPED_TRACE(testing::Message() << "daylight " << d << " accent " << a);
            const Theme& t = *getTheme(d == 1, a);
            EXPECT_EQ(t.id, d);
            for (const auto& row : rows) {
                const auto& c = t.*(row.member);
                EXPECT_EQ(argb(c), d ? row.daylight : row.graphite)
                    << "row " << (&row - rows) << " " << juce::String::toHexString((int)argb(c));
            }
            for (size_t i = 0; i < 5; ++i) {
                EXPECT_EQ(argb(t.cardGradient[i]), card[d][i]) << i;
                EXPECT_EQ(argb(t.glassGradient[i]), glass[d][i]) << i;
            }
            for (size_t i = 0; i < 6; ++i) EXPECT_EQ(argb(t.spectrographStops[i]), stops[d][i]) << i;
            const float got[] = {t.spectrographGridAlpha, t.readoutLineAlpha, t.barAlpha, t.hoverBarAlpha,
                                 t.secondBarAlpha, t.fftAlpha, t.selectionAlpha, t.disabledAlpha};
            for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], alphas[i]) << i;
        }
    }
}

// An accent index out of range clamps to 0..3 (−1 gives 0, 9 gives 3). A theme setting of 2
// compares unequal to 1, so it gets base 0.
TEST(Theme, SelectionClampsAccentAndOnlyThemeOneIsDaylight) {
    EXPECT_EQ(getTheme(false, -1), getTheme(false, 0));
    EXPECT_EQ(getTheme(false, 9), getTheme(false, 3));
    EXPECT_EQ(getTheme(true, -5), getTheme(true, 0));
    EXPECT_EQ(getTheme(true, 4), getTheme(true, 3));
    // Callers pass (Theme setting == 1): the setting 2 gives Graphite.
    const int themeSetting = 2;
    EXPECT_EQ(getTheme(themeSetting == 1, 0)->id, 0);
    // Repeated calls return the same address, which is why other tests compare themes by pointer.
    EXPECT_EQ(getTheme(false, 1), getTheme(false, 1));  // one table, stable pointers
}

TEST(Theme, BuiltTableEntriesAreFullCopiesOfTheirBase) {
    // The first four entries are base 0 and the next four base 1. Every copy keeps the font names.
    const auto table = buildThemes();
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table[i].uiFontName, "Segoe UI");
        EXPECT_EQ(table[i].monoFontName, "Consolas");
        EXPECT_EQ(table[i].id, i < 4 ? 0 : 1);
    }
}

// A default Theme has all-zero colours and empty font names, but its alphas already carry the
// palette values. setDefaultFonts fills in the names.
TEST(Theme, FreshThemeHasZeroColoursDefaultAlphasAndNoFonts) {
    Theme t;
    EXPECT_EQ(argb(t.background), 0u);
    EXPECT_EQ(argb(t.cardGradient[2]), 0u);
    const float alphas[] = {t.spectrographGridAlpha, t.readoutLineAlpha, t.barAlpha, t.hoverBarAlpha,
                            t.secondBarAlpha, t.fftAlpha, t.selectionAlpha, t.disabledAlpha};
    const float expected[] = {0.3f, 0.75f, 0.34f, 0.7f, 0.6f, 0.9f, 0.16f, 0.45f};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(alphas[i], expected[i]);
    EXPECT_TRUE(t.uiFontName.isEmpty());
    t.setDefaultFonts();
    EXPECT_EQ(t.uiFontName, "Segoe UI");
    EXPECT_EQ(t.monoFontName, "Consolas");
}

TEST(Theme, FontStyleNames) {
    struct Case { const char* family; int weight; const char* style; };
    // Weight 2 gives Bold. Weight 1 gives Medium for one family and Regular for the others.
    // Weights 0 and 3 give Regular.
    const Case cases[] = {
        {"Segoe UI", 2, "Bold"},       {"Segoe UI", 1, "Regular"},       {"Segoe UI", 0, "Regular"},
        {"Consolas", 2, "Bold"},       {"Consolas", 1, "Regular"},       {"Helvetica Neue", 1, "Medium"},
        {"Helvetica Neue", 2, "Bold"}, {"Helvetica Neue", 0, "Regular"}, {"Segoe UI", 3, "Regular"},
    };
    for (const auto& c : cases) EXPECT_EQ(fontStyleName(c.family, c.weight), c.style) << c.family << " " << c.weight;
}

TEST(Theme, EveryPaletteFontResolvesToANamedEmbeddedFaceWithRealBold) {
    // Maps i to base i >= 4 and accent i % 4, the table's layout.
    for (int i = 0; i < themeCount; ++i) {
        const Theme* t = getTheme(i >= 4, i % 4);
        SCOPED_TRACE(i);
        // Arguments are height, weight and extra kerning: weight 2 gives a bold font and weight 0
        // a regular one, and only the first font has kerning 0.02.
        const juce::Font fonts[] = {t->uiFont(15, 2, 0.02f), t->uiFont(15, 0, 0), t->monoFont(15, 2, 0),
                                    t->monoFont(15, 0, 0)};
        // The requested families resolve to differently named embedded faces, and the same faces
        // for every palette.
        const char* families[] = {"Open Sans", "Open Sans", "Noto Sans Mono", "Noto Sans Mono"};
        const char* styles[] = {"Bold", "Regular", "Bold", "Regular"};
        for (int f = 0; f < 4; ++f) {
            auto face = fonts[f].getTypefacePtr();
            ASSERT_NE(face, nullptr);
            EXPECT_EQ(face->getName(), families[f]);
            EXPECT_EQ(face->getStyle(), styles[f]);
            // The face comes from the binary, not from the fonts installed here.
            EXPECT_EQ(face.get(), fonts::embeddedTypeface(f < 2 ? "Segoe UI" : "Consolas", f % 2 == 0).get());
            EXPECT_EQ(fonts[f].isBold(), f % 2 == 0);
            EXPECT_FLOAT_EQ(fonts[f].getHeight(), 15.0f);
            // For a 15 px font the ascent must fall strictly between 10 and 15.
            EXPECT_GT(fonts[f].getAscent(), 10.0f);
            EXPECT_LT(fonts[f].getAscent(), 15.0f);
        }
        EXPECT_FLOAT_EQ(fonts[0].getExtraKerningFactor(), 0.02f);
        // Bold is a real face: wider than the regular one, not the same outlines.
        EXPECT_GT(compat::textWidth(fonts[0], "Hold"), compat::textWidth(fonts[1], "Hold"));
    }
}

TEST(Theme, EmbeddedFacesHaveTheSymbolsTheEditorShows) {
    const Theme* t = getTheme(false, 0);
    for (const auto& font : {t->uiFont(12), t->monoFont(12)}) {
        auto face = font.getTypefacePtr();
        // Each code point must map to exactly one glyph. offsets[1] is where that glyph ends, so
        // it must be positive, and its outline must be non-empty.
        for (juce::juce_wchar ch : {0x2212, 0x00B7, 0x2018, 0x2019, 0x201C, 0x201D, 0x2026}) {
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            face->getGlyphPositions(juce::String::charToString(ch), glyphs, offsets);
            ASSERT_EQ(glyphs.size(), 1);
            EXPECT_GT(offsets[1], 0.0f) << std::hex << (int)ch;
            juce::Path outline;
            EXPECT_TRUE(face->getOutlineForGlyph(glyphs[0], outline)) << std::hex << (int)ch;
            EXPECT_FALSE(outline.isEmpty()) << std::hex << (int)ch;
        }
    }
}

TEST(Theme, AlphaBytesRoundHalvesToEvenAndClamp) {
    struct Case { float a; int byte; };
    // Values are clamped to 0..1 and scaled by 255. 0.5 gives 127.5, which rounds to the even 128,
    // and 0.35 gives 89.25, which becomes 89.
    const Case cases[] = {{-1.0f, 0}, {0.0f, 0}, {0.35f, 89}, {0.9f, 230}, {0.4f, 102},
                          {0.55f, 140}, {1.0f, 255}, {2.0f, 255}, {0.5f, 128}};
    for (const auto& c : cases) EXPECT_EQ((int)alphaByte(c.a), c.byte) << c.a;
    // The framework's float alpha gives the same bytes.
    for (const auto& c : cases) {
        // Only in-range alphas are passed to the framework's withAlpha.
        if (c.a >= 0.0f && c.a <= 1.0f) {
            EXPECT_EQ((int)juce::Colour(0xff000000).withAlpha(c.a).getAlpha(), c.byte);
        }
    }
}

TEST(ThemedLookAndFeel, PopupColoursFollowThePalette) {
    ThemedLookAndFeel lf;
    // A new look-and-feel starts on base 0 with accent 0; setTheme swaps the palette.
    EXPECT_EQ(lf.theme, getTheme(false, 0));
    const Theme* t = getTheme(true, 1);
    lf.setTheme(t);
    EXPECT_EQ(lf.theme, t);
    EXPECT_EQ(lf.findColour(juce::PopupMenu::backgroundColourId), t->frameFill);
    EXPECT_EQ(lf.findColour(juce::PopupMenu::textColourId), t->text);
    EXPECT_EQ(lf.findColour(juce::PopupMenu::headerTextColourId), t->textMuted);
    EXPECT_EQ(lf.findColour(juce::PopupMenu::highlightedTextColourId), t->text);
    // controlFill (white) a quarter of the way toward the green accent.
    const auto h = lf.findColour(juce::PopupMenu::highlightedBackgroundColourId);
    const auto fill = t->controlFill, acc = t->accent;
    EXPECT_NEAR(h.getRed(), fill.getRed() + (acc.getRed() - fill.getRed()) * 0.25, 1.0);
    EXPECT_NEAR(h.getGreen(), fill.getGreen() + (acc.getGreen() - fill.getGreen()) * 0.25, 1.0);
    EXPECT_NEAR(h.getBlue(), fill.getBlue() + (acc.getBlue() - fill.getBlue()) * 0.25, 1.0);
    EXPECT_EQ(h.getAlpha(), 255);
    // The popup font is the embedded UI face at 13 px.
    EXPECT_EQ(lf.getPopupMenuFont().getTypefacePtr()->getName(), "Open Sans");
    EXPECT_FLOAT_EQ(lf.getPopupMenuFont().getHeight(), 13.0f);
}

}  // namespace
}  // namespace vanalume
