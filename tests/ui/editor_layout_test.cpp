// The editor's layout and first-open window fit, as tables of logical pixels.
#include "ui/EditorLayout.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vanalume {
namespace {

using R = juce::Rectangle<int>;

// Spectrum, Spectrograph, VU, PPM, LUFS; Phase hidden.
EditorLayoutInput defaults() {
    EditorLayoutInput in;
    in.topBarWidthFull = 500;
    in.topBarWidthNoStyle = 300;
    in.topBarWidthMinimal = 200;
    return in;
}

EditorLayoutInput onlyTools(std::initializer_list<int> tools) {
    auto in = defaults();
    for (auto& s : in.show) s = false;
    for (int t : tools) in.show[t] = true;
    return in;
}

int nearestScaled(int v, float s) { return juce::roundToInt(static_cast<float>(v) * s); }

struct Case {
    const char* name;
    EditorLayoutInput input;
    int mode;
    R content, topBar, plots, phase, vu, ppm, loudness, message;
    bool resizable;
    bool compact;
};

TEST(EditorLayout, CardsByToolsAndMetersMode) {
    auto withPhase = defaults();
    withPhase.show[5] = true;
    auto compactMeters = onlyTools({2, 3, 4});
    compactMeters.metersMode = metersCompact;
    auto autoShort = defaults();
    autoShort.height = 600;
    auto plotsOnlyInput = onlyTools({0, 1});
    auto phaseOnlyWithMeters = onlyTools({5, 2, 3, 4});
    auto monoPhase = onlyTools({0, 5, 2});
    monoPhase.monoInput = true;

    const Case cases[] = {
        {"defaults", defaults(), plotsAndMeters, {0, 0, 1120, 680}, {2, 2, 1116, 44}, {18, 57, 752, 611}, {},
         {782, 57, 320, 144}, {782, 213, 320, 174}, {782, 399, 320, 269}, {}, true, false},
        {"with phase", withPhase, plotsAndMeters, {0, 0, 1120, 680}, {2, 2, 1116, 44}, {18, 57, 364, 611},
         {394, 57, 376, 611}, {782, 57, 320, 144}, {782, 213, 320, 174}, {782, 399, 320, 269}, {}, true, false},
        {"no tool", onlyTools({}), emptyLayout, {0, 0, 356, 189}, {2, 2, 352, 44}, {}, {}, {}, {}, {},
         {18, 57, 320, 120}, false, false},
        {"meters only", onlyTools({2, 3, 4}), metersOnly, {0, 0, 356, 670}, {2, 2, 352, 44}, {}, {},
         {18, 57, 320, 144}, {18, 213, 320, 174}, {18, 399, 320, 259}, {}, false, false},
        {"compact meters only", compactMeters, metersOnly, {0, 0, 266, 425}, {2, 2, 262, 44}, {}, {},
         {18, 57, 230, 105}, {18, 174, 230, 107}, {18, 293, 230, 120}, {}, false, true},
        {"auto, short stored height", autoShort, plotsAndMeters, {0, 0, 1120, 600}, {2, 2, 1116, 44},
         {18, 57, 842, 531}, {}, {872, 57, 230, 105}, {872, 174, 230, 107}, {872, 293, 230, 120}, {}, true, true},
        {"plots only keeps room for a meter column", plotsOnlyInput, plotsOnly, {0, 0, 788, 680},
         {2, 2, 784, 44}, {18, 57, 752, 611}, {}, {}, {}, {}, {}, true, false},
        {"phase only with meters is centred", phaseOnlyWithMeters, plotsAndMeters, {0, 0, 1120, 680},
         {2, 2, 1116, 44}, {}, {75, 57, 638, 611}, {725, 57, 320, 144}, {725, 213, 320, 174},
         {725, 399, 320, 269}, {}, true, false},
        {"phase hidden on mono input", monoPhase, plotsAndMeters, {0, 0, 1120, 680}, {2, 2, 1116, 44},
         {18, 57, 752, 611}, {}, {782, 57, 320, 144}, {}, {}, {}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto l = computeEditorLayout(c.input);
        EXPECT_EQ(l.mode, c.mode);
        EXPECT_EQ(l.content, c.content);
        EXPECT_EQ(l.topBar, c.topBar);
        EXPECT_EQ(l.plots, c.plots);
        EXPECT_EQ(l.phase, c.phase);
        EXPECT_EQ(l.vu, c.vu);
        EXPECT_EQ(l.ppm, c.ppm);
        EXPECT_EQ(l.loudness, c.loudness);
        EXPECT_EQ(l.message, c.message);
        EXPECT_EQ(l.resizable, c.resizable);
        EXPECT_EQ(l.compact, c.compact);
        // Every card lies inside the content and clear of the top bar and its divider.
        for (const auto& card : {l.plots, l.phase, l.vu, l.ppm, l.loudness, l.message}) {
            if (card.isEmpty()) continue;
            EXPECT_TRUE(l.content.contains(card));
            EXPECT_GE(card.getY(), l.topBar.getBottom() + 1);
        }
    }
}

TEST(EditorLayout, MinimumsAndWindowSizes) {
    const auto l = computeEditorLayout(defaults());
    // Auto: the minimum is the compact layout's.
    EXPECT_EQ(l.minWidth, 300 + 230 + 48);
    EXPECT_EQ(l.minHeight, 356 + 69);
    EXPECT_EQ(l.maxWidth, 6000);
    EXPECT_EQ(l.maxHeight, 4000);
    // The top bar's needs raise the minimum width.
    auto wideBar = defaults();
    wideBar.topBarWidthFull = 900;
    wideBar.metersMode = metersNormal;
    EXPECT_EQ(computeEditorLayout(wideBar).minWidth, 904);

    // Window sizes 75 / 100 / 125 / 150 % of the default content; halves go to even.
    const int expected[4][2] = {{840, 510}, {1120, 680}, {1400, 850}, {1680, 1020}};
    const float scales[4] = {0.75f, 1.0f, 1.25f, 1.5f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(nearestScaled(l.content.getWidth(), scales[i]), expected[i][0]);
        EXPECT_EQ(nearestScaled(l.content.getHeight(), scales[i]), expected[i][1]);
    }
    const auto meters = computeEditorLayout(onlyTools({2, 3, 4}));
    EXPECT_EQ(nearestScaled(meters.content.getWidth(), 0.75f), 267);
    EXPECT_EQ(nearestScaled(meters.content.getHeight(), 0.75f), 502);  // 502.5
}

TEST(EditorLayout, AutoMetersHysteresis) {
    auto in = defaults();
    in.height = 600;
    auto l = computeEditorLayout(in);
    ASSERT_TRUE(l.compact);
    EXPECT_TRUE(l.latchedHeightShort);
    EXPECT_FALSE(l.latchedWidthShort);
    for (int h : {670, 680, 685, 686}) {
        in.height = h;
        in.latchedCompact = l.latchedCompact;
        in.latchedWidthShort = l.latchedWidthShort;
        in.latchedHeightShort = l.latchedHeightShort;
        l = computeEditorLayout(in);
        EXPECT_EQ(l.compact, h < 686) << h;
    }
    EXPECT_FALSE(l.latchedCompact);
    EXPECT_FALSE(l.latchedHeightShort);

    // Too narrow for the normal cards: compact until 16 px beyond the normal minimum width (668).
    in = defaults();
    in.width = 667;
    l = computeEditorLayout(in);
    ASSERT_TRUE(l.compact);
    for (int w : {668, 683, 684}) {
        in.width = w;
        in.latchedCompact = l.latchedCompact;
        in.latchedWidthShort = l.latchedWidthShort;
        in.latchedHeightShort = l.latchedHeightShort;
        l = computeEditorLayout(in);
        EXPECT_EQ(l.compact, w < 684) << w;
    }
    // Normal and Compact ignore the latch.
    in.metersMode = metersNormal;
    in.latchedCompact = true;
    EXPECT_FALSE(computeEditorLayout(in).compact);
}

TEST(EditorLayout, SurroundMetersOnly) {
    auto in = onlyTools({2, 3, 4});
    in.surroundSession = true;
    in.surroundView = 1;  // Columns
    auto l = computeEditorLayout(in);
    EXPECT_TRUE(l.resizable);
    EXPECT_EQ(l.minHeight, 144 + 264 + 259 + 24 + 69);
    EXPECT_EQ(l.maxHeight, 4000);
    EXPECT_EQ(l.minWidth, 356);
    EXPECT_EQ(l.maxWidth, 356);
    // A taller window chosen by the user: the PPM card fills the column above the loudness card.
    in.metersOnlyHeight = 1000;
    l = computeEditorLayout(in);
    EXPECT_EQ(l.content.getHeight(), 1000);
    EXPECT_EQ(l.loudness.getBottom(), 1000 - 12);
    EXPECT_EQ(l.loudness.getHeight(), 259);
    EXPECT_EQ(l.ppm.getBottom() + 12, l.loudness.getY());

    in.surroundView = 0;  // Bars: fixed
    EXPECT_FALSE(computeEditorLayout(in).resizable);
    in.surroundView = 1;
    in.show[3] = false;  // no PPM: fixed
    EXPECT_FALSE(computeEditorLayout(in).resizable);
}

TEST(EditorLayout, HidingEveryMeterNarrowsTheWindowBy332) {
    auto in = onlyTools({0, 1});
    EXPECT_EQ(computeEditorLayout(in).content.getWidth(), 788);
    in.show[2] = true;
    EXPECT_EQ(computeEditorLayout(in).content.getWidth(), 1120);
}

TEST(EditorLayout, TinyContentKeepsRectanglesNonNegative) {
    auto in = defaults();
    in.width = 0;
    in.height = 0;
    in.metersMode = metersNormal;
    const auto l = computeEditorLayout(in);
    EXPECT_GE(l.content.getWidth(), l.minWidth);
    EXPECT_GE(l.content.getHeight(), l.minHeight);
    for (const auto& card : {l.plots, l.vu, l.ppm, l.loudness}) {
        EXPECT_GE(card.getWidth(), 0);
        EXPECT_GE(card.getHeight(), 0);
    }
}

TEST(FitWindowSize, ChoosesTheLargestSizeThatFits) {
    const std::vector<float> scales = {0.75f, 1.0f, 1.25f, 1.5f};
    const R content(0, 0, 1120, 680), minimum(0, 0, 668, 670);
    struct Row {
        int screenW, screenH, index;
        int expectIndex, expectW, expectH;
        bool changed;
    } rows[] = {
        {1338, 760, 1, 1, 1120, 680, false},  // exactly fits at 100 %
        {1338, 759, 1, 0, 1120, 680, true},   // one pixel short: 75 %
        {1600, 1000, 3, 2, 1120, 680, true},  // 150 % does not fit, 125 % does
        {0, 0, 1, 1, 1120, 680, false},       // no display
        {1338, 760, 7, 7, 1120, 680, false},  // index outside the choices
        {700, 600, 1, 0, 896, 680, true},     // too small even at 75 %: shrink the width
        {600, 500, 1, 0, 762, 670, true},     // ... and the height, not below the minimum
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(juce::String(r.screenW) + "x" + juce::String(r.screenH));
        const auto c = fitWindowSize({0, 0, r.screenW, r.screenH}, content, minimum, scales, r.index);
        EXPECT_EQ(c.index, r.expectIndex);
        EXPECT_EQ(c.width, r.expectW);
        EXPECT_EQ(c.height, r.expectH);
        EXPECT_EQ(c.changed, r.changed);
    }
}

TEST(FitWindowOnOpen, ChosenSizesAreLimitedToTheScreen) {
    const std::vector<float> scales = {0.75f, 1.0f, 1.25f, 1.5f};
    const R normalMinimum(0, 0, 668, 670);
    // 5.1 with every tool, Auto meters: 1215 x 794 pixels at 150 %, 1012 x 661
    // at 125 %, 810 x 529 at 100 %, 608 x 397 at 75 %.
    auto everyTool = defaults();
    everyTool.show[5] = true;
    everyTool.surroundSession = true;
    const auto surround = computeEditorLayout(everyTool);
    const R surroundMinimum(0, 0, surround.minWidth, surround.minHeight);
    ASSERT_EQ(surroundMinimum, R(0, 0, 810, 529));
    // Meters only: a fixed 356 x 670, 445 x 838 pixels at 125 %.
    const auto meters = computeEditorLayout(onlyTools({2, 3, 4}));
    const R metersOnly(0, 0, meters.minWidth, meters.minHeight);
    ASSERT_FALSE(meters.resizable);
    ASSERT_EQ(metersOnly, R(0, 0, 356, 670));
    // A 1920 x 1200 main display with a 40 px panel, and a larger one beside it.
    const DisplayArea main{{0, 0, 1920, 1200}, {0, 0, 1920, 1160}, true};
    const DisplayArea side{{1920, 0, 3840, 2160}, {1920, 0, 3840, 2160}, false};
    const std::vector<DisplayArea> desk = {side, main};
    // Small displays, each with a 40 px panel.
    const std::vector<DisplayArea> laptop = {{{0, 0, 1366, 768}, {0, 0, 1366, 728}, true}};
    const std::vector<DisplayArea> hd = {{{0, 0, 1280, 720}, {0, 0, 1280, 720}, true}};
    const std::vector<DisplayArea> svga = {{{0, 0, 800, 600}, {0, 0, 800, 560}, true}};
    const std::vector<DisplayArea> tiny = {{{0, 0, 600, 400}, {0, 0, 600, 360}, true}};
    struct Row {
        const char* what;
        std::vector<DisplayArea> displays;
        bool chosen;
        int w, h, index;
        int expectIndex, expectW, expectH;
        bool changed;
        R minimum;
    } rows[] = {
        {"chosen and fits", desk, true, 1120, 680, 1, 1, 1120, 680, false, normalMinimum},
        {"fills the user area, no room for a frame left: as it is", desk, true, 1280, 773, 3, 3, 1280, 773, false,
         normalMinimum},
        // Beyond the user area: limited to the user area less room for the
        // host's frame (1892 x 1080 pixels here).
        {"far beyond the screen: limited, 150 % kept", desk, true, 6000, 4000, 3, 3, 1261, 720, true,
         normalMinimum},
        {"fills the whole screen, beyond its user area: limited", desk, true, 1280, 800, 3, 3, 1261, 720, true,
         normalMinimum},
        {"only too wide", desk, true, 1300, 700, 3, 3, 1261, 700, true, normalMinimum},
        {"one pixel too tall at 125 %", desk, true, 1536, 929, 2, 2, 1513, 864, true, normalMinimum},
        {"at 75 %: a larger logical size, limited", desk, true, 2560, 1600, 0, 0, 2522, 1440, true, normalMinimum},
        {"5.1 on 1920 x 1200 at 150 %: the minimum fits, 150 % kept", desk, true, 6000, 4000, 3, 3, 1261, 720, true,
         surroundMinimum},
        // The window does not open within the user area at the chosen Window
        // size, even limited: the largest one at which it does, as it is or
        // limited there.
        {"800 x 600 at 150 %: 75 %", svga, true, 6000, 4000, 3, 0, 1029, 670, true, normalMinimum},
        {"meters only on 1280 x 720 at 125 %: 100 %, where it opens as it is", hd, true, 356, 670, 2, 1, 356, 670,
         true, metersOnly},
        {"meters only on 1366 x 768 at 150 %: 100 %", laptop, true, 356, 670, 3, 1, 356, 670, true, metersOnly},
        {"meters only on 1280 x 720 at 100 %: as it is", hd, true, 356, 670, 1, 1, 356, 670, false, metersOnly},
        // The 5.1 minimum is 661 pixels high at 125 %, 13 more than the room
        // left for the host's frame on 1366 x 768, but within the user area:
        // 125 % with the minimum height.
        {"5.1 on 1366 x 768 at 150 %: 125 %", laptop, true, 6000, 4000, 3, 2, 1070, 529, true, surroundMinimum},
        {"5.1 on 1366 x 768 at 125 %: kept, limited", laptop, true, 6000, 4000, 2, 2, 1070, 529, true,
         surroundMinimum},
        {"5.1 on 1366 x 768 at 125 %, the whole screen but beyond its user area: limited", laptop, true, 1092, 614, 2,
         2, 1070, 529, true, surroundMinimum},
        {"5.1 on 1366 x 768 at 100 %, as fitted there: as it is", laptop, true, 1338, 648, 1, 1, 1338, 648, false,
         surroundMinimum},
        {"5.1 on 1366 x 768 at 150 %, a size that fits at 100 %: 125 %, the height limited", laptop, true, 1000, 600,
         3, 2, 1000, 529, true, surroundMinimum},
        {"5.1 on 800 x 600 at 150 %: 75 %", svga, true, 6000, 4000, 3, 0, 1029, 640, true, surroundMinimum},
        {"5.1 on 800 x 600 at 125 %: 75 %", svga, true, 6000, 4000, 2, 0, 1029, 640, true, surroundMinimum},
        {"5.1 on 800 x 600 at 100 %, the minimum: 75 %", svga, true, 810, 529, 1, 0, 810, 529, true,
         surroundMinimum},
        {"the minimum fits at no Window size: the smallest, not below the minimum", tiny, true, 6000, 4000, 3, 0, 810,
         529, true, surroundMinimum},
        {"... chosen at 75 % already", tiny, true, 6000, 4000, 0, 0, 810, 529, true, surroundMinimum},
        {"no main display: as it is", {side}, true, 6000, 4000, 3, 3, 6000, 4000, false, normalMinimum},
        {"no display at all", {}, true, 6000, 4000, 3, 3, 6000, 4000, false, normalMinimum},
        // Not chosen yet: the first-open fit over the main display's user area.
        {"first open, fits the user area", {{{0, 0, 1338, 800}, {0, 0, 1338, 760}, true}}, false, 1120, 680, 1, 1,
         1120, 680, false, normalMinimum},
        {"first open, one pixel short of the user area", {{{0, 0, 1338, 800}, {0, 0, 1338, 759}, true}}, false,
         1120, 680, 1, 0, 1120, 680, true, normalMinimum},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const auto c = fitWindowOnOpen(r.displays, r.chosen, {0, 0, r.w, r.h}, r.minimum, scales, r.index);
        EXPECT_EQ(c.index, r.expectIndex);
        EXPECT_EQ(c.width, r.expectW);
        EXPECT_EQ(c.height, r.expectH);
        EXPECT_EQ(c.changed, r.changed);
        // A chosen size opens within the main display's user area wherever
        // the layout's minimum fits it at some Window size.
        // Opened again on the same displays, the size now chosen and stored
        // stands.
        const auto again = fitWindowOnOpen(r.displays, true, {0, 0, c.width, c.height}, r.minimum, scales, c.index);
        EXPECT_FALSE(again.changed) << "opened again: " << again.index << ", " << again.width << " x " << again.height;
        const auto shownOn =
            std::find_if(r.displays.begin(), r.displays.end(), [](const auto& d) { return d.isMain; });
        if (!r.chosen || shownOn == r.displays.end()) continue;
        const auto screen = shownOn->userArea;
        if (nearestScaled(r.minimum.getWidth(), scales[0]) > screen.getWidth() ||
            nearestScaled(r.minimum.getHeight(), scales[0]) > screen.getHeight())
            continue;
        const float s = scales[static_cast<std::size_t>(c.index)];
        EXPECT_LE(nearestScaled(c.width, s), screen.getWidth());
        EXPECT_LE(nearestScaled(c.height, s), screen.getHeight());
    }
}

}  // namespace
}  // namespace vanalume
