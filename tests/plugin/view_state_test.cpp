// The view state: defaults, setSetting's clamping, side effects and counters,
// the preset name and the enum texts.
#include <gtest/gtest.h>

#include "plugin/ViewState.h"

#include <thread>

using namespace vanalume;

namespace {

// Snapshot of the four ViewState counters, taken before and after a call so that a test compares
// differences rather than absolute values.
struct Counters {
    int spectrum, meter, change, restore;
};

// Loads each counter atomically, one after another, so the four values are not one joint snapshot.
// That is enough here because these single-threaded tests change nothing between the loads.
Counters counters(const ViewState& vs) {
    return {vs.spectrumConfigCounter.load(), vs.meterConfigCounter.load(), vs.changeCounter.load(),
            vs.restoreCounter.load()};
}

}  // namespace

TEST(ViewState, FreshStateHoldsTheDefaults) {
    ViewState vs;
    EXPECT_EQ(vs.style.load(), 2);
    EXPECT_EQ(vs.bands.load(), 3);
    EXPECT_EQ(vs.decay.load(), 3);
    EXPECT_EQ(vs.channelView.load(), 0);
    // Every tool is shown on a fresh state except the last one. The array must cover numTools
    // entries for the loop below to stay in bounds.
    const bool shown[] = {true, true, true, true, true, false};
    for (int t = 0; t < numTools; ++t) EXPECT_EQ(vs.show[t].load(), shown[t]) << t;
    EXPECT_EQ(vs.width.load(), 1120);
    EXPECT_EQ(vs.height.load(), 680);
    EXPECT_FALSE(vs.sizeChosen.load());
    EXPECT_EQ(vs.openGroups.load(), 5);
    EXPECT_EQ(vs.loHz.load(), 20.0);
    EXPECT_EQ(vs.hiHz.load(), 20000.0);
    EXPECT_FALSE(vs.levelZoomed.load());
    EXPECT_EQ(vs.loDb.load(), -90.0f);
    EXPECT_EQ(vs.hiDb.load(), 0.0f);
    EXPECT_EQ(vs.split.load(), 0.6f);
    EXPECT_TRUE(vs.getPresetName().isEmpty());

    // Building a state moves no counter, so a fresh state announces nothing to its readers.
    const Counters c = counters(vs);
    EXPECT_EQ(c.spectrum + c.meter + c.change + c.restore, 0);

    // One expected default per settings row, in row order. Adding a row means extending this
    // table: numRows sizes it, and a short initializer would zero-fill the tail without any error.
    const int defaults[numRows] = {3, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 3, 2, 0, 0, 2, 1,
                                   2, 1, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 0};
    for (int i = 0; i < numRows; ++i) EXPECT_EQ(vs.settings[i].load(), defaults[i]) << i;
    // The five per-type scale bottoms all start at 0.
    for (int k = 0; k < 5; ++k) EXPECT_EQ(vs.ppmBottom[k].load(), 0);

    // A default ZoomState matches the zoom fields of a fresh ViewState.
    const ZoomState z;
    EXPECT_EQ(z.loHz, 20.0);
    EXPECT_EQ(z.hiHz, 20000.0);
    EXPECT_FALSE(z.levelZoomed);
    EXPECT_EQ(z.split, 0.6f);
}

TEST(ViewState, SetSettingClampsAndMovesTheCountersOfItsKind) {
    struct Case {
        int row, value;
        int stored;       // settings[row] afterwards
        int dSpectrum, dMeter;
    };
    // Each row's clamp range and the counter it moves. Row 0 stores 4 for 9 and 0 for -1, so its
    // range is 0..4. Row 28 turns 5 into 1, and row 31 turns 1 into 0. Rows 0, 1, 2 and 5 move the
    // spectrum counter; rows 11 to 17, 23 and 24 move the meter counter; the others move neither.
    const Case cases[] = {
        {0, 9, 4, 1, 0},   {0, -1, 0, 1, 0},  {0, 3, 3, 1, 0},   // unchanged value still counts
        {1, 2, 2, 1, 0},   {2, 1, 1, 1, 0},   {5, 0, 0, 1, 0},
        {3, 7, 2, 0, 0},   {4, 0, 0, 0, 0},   {6, 3, 3, 0, 0},   {8, 5, 4, 0, 0},
        {11, 6, 6, 0, 1},  {12, -9, 0, 0, 1}, {13, 2, 2, 0, 1},  {14, 4, 4, 0, 1},
        {15, 4, 4, 0, 1},  {16, 0, 0, 0, 1},  {17, 3, 3, 0, 1},  {23, 3, 3, 0, 1},  {24, 1, 1, 0, 1},
        {21, 9, 4, 0, 0},  {25, 3, 3, 0, 0},  {26, 0, 0, 0, 0},  {27, 0, 0, 0, 0},  {28, 5, 1, 0, 0},
        {29, 1, 1, 0, 0},  {31, 1, 0, 0, 0},  {32, 3, 3, 0, 0},  {33, 2, 2, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " value " << c.value);
        // A fresh state per case, so the deltas belong to this one call.
        ViewState vs;
        const Counters before = counters(vs);
        vs.setSetting(c.row, c.value);
        const Counters after = counters(vs);
        EXPECT_EQ(vs.settings[c.row].load(), c.stored);
        EXPECT_EQ(vs.getSetting(c.row), c.stored);
        EXPECT_EQ(after.spectrum - before.spectrum, c.dSpectrum);
        EXPECT_EQ(after.meter - before.meter, c.dMeter);
        // Every row in the catalogue moves changeCounter by exactly one, even when the stored
        // value is unchanged, and setSetting leaves restoreCounter alone.
        EXPECT_EQ(after.change - before.change, 1);
        EXPECT_EQ(after.restore, before.restore);
    }
}

TEST(ViewState, ScaleBottomIsKeptPerPpmType) {
    struct Case {
        int ppmType, value;
        int slot, stored;
    };
    // Type 1 turns 9 into 2 and type 2 turns -1 into 0. Types 3 and 4 store 0 for both values
    // tried.
    const Case cases[] = {{0, 2, 0, 2}, {1, 9, 1, 2}, {2, -1, 2, 0}, {3, 2, 3, 0}, {4, 1, 4, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ppmType);
        ViewState vs;
        // The type is chosen first, because the bottom row is routed to the slot of the current
        // type.
        vs.setSetting(rowPpmType, c.ppmType);
        const Counters before = counters(vs);
        vs.setSetting(rowPpmBottom, c.value);
        const Counters after = counters(vs);
        EXPECT_EQ(vs.ppmBottom[c.slot].load(), c.stored);
        EXPECT_EQ(vs.getSetting(rowPpmBottom), c.stored);
        // The bottom never lands in settings[rowPpmBottom], which stays 0; getSetting reads the
        // type's slot instead.
        EXPECT_EQ(vs.settings[rowPpmBottom].load(), 0);
        for (int k = 0; k < 5; ++k) {
            if (k != c.slot) {
                EXPECT_EQ(vs.ppmBottom[k].load(), 0) << k;
            }
        }
        // Changing a bottom moves changeCounter only, neither config counter.
        EXPECT_EQ(after.change - before.change, 1);
        EXPECT_EQ(after.spectrum, before.spectrum);
        EXPECT_EQ(after.meter, before.meter);
    }

    // Each type remembers its own bottom; a negative type reads entry 0.
    ViewState vs;
    // With the default type 0, this writes slot 0.
    vs.setSetting(rowPpmBottom, 2);
    vs.setSetting(rowPpmType, 1);
    vs.setSetting(rowPpmBottom, 1);
    EXPECT_EQ(vs.getSetting(rowPpmBottom), 1);
    vs.setSetting(rowPpmType, 0);
    EXPECT_EQ(vs.getSetting(rowPpmBottom), 2);
    // The direct store skips setSetting's clamp, so the negative-type fallback can be reached.
    vs.settings[rowPpmType].store(-3);
    EXPECT_EQ(vs.getSetting(rowPpmBottom), 2);
    // Writing while the type is negative also goes to slot 0, leaving type 1's bottom of 1 intact.
    vs.setSetting(rowPpmBottom, 0);
    EXPECT_EQ(vs.ppmBottom[0].load(), 0);
    EXPECT_EQ(vs.ppmBottom[1].load(), 1);
}

TEST(ViewState, LevelRangeEndsTheLevelZoomAndWindowSizeMarksTheSizeChosen) {
    ViewState vs;
    vs.levelZoomed.store(true);
    // The row just before rowWindowSize serves as a neighbour without side effects.
    vs.setSetting(rowWindowSize - 1, 0);  // another appearance row: no side effect
    EXPECT_TRUE(vs.levelZoomed.load());
    EXPECT_FALSE(vs.sizeChosen.load());

    // Setting the level range ends a level zoom even though the value does not change.
    vs.setSetting(rowLevelRange, 1);  // same value as before
    EXPECT_FALSE(vs.levelZoomed.load());
    EXPECT_FALSE(vs.sizeChosen.load());

    // Only the window size row sets sizeChosen.
    vs.setSetting(rowWindowSize, 1);
    EXPECT_TRUE(vs.sizeChosen.load());
}

TEST(ViewState, RowsOutsideTheCatalogueChangeNothing) {
    // 34 is one past the last row, since the defaults table holds 34 entries. The int extremes
    // cover both ends of the range.
    for (int row : {-1, 34, 1000, -2147483647 - 1, 2147483647}) {
        SCOPED_TRACE(row);
        ViewState vs;
        vs.levelZoomed.store(true);
        vs.setSetting(row, 1);
        const Counters c = counters(vs);
        EXPECT_EQ(c.spectrum + c.meter + c.change + c.restore, 0);
        ViewState fresh;
        for (int i = 0; i < numRows; ++i) EXPECT_EQ(vs.settings[i].load(), fresh.settings[i].load());
        for (int k = 0; k < 5; ++k) EXPECT_EQ(vs.ppmBottom[k].load(), 0);
        EXPECT_TRUE(vs.levelZoomed.load());
        EXPECT_FALSE(vs.sizeChosen.load());
        // An unknown row reads as 0 and touches no array element.
        EXPECT_EQ(vs.getSetting(row), 0);
    }
}

TEST(ViewState, PresetName) {
    ViewState vs;
    vs.setPresetName("Mix 2");
    EXPECT_EQ(vs.getPresetName(), "Mix 2");
    // Clearing the name with an empty string works. Naming a preset is not a settings change, so
    // changeCounter stays 0.
    vs.setPresetName({});
    EXPECT_TRUE(vs.getPresetName().isEmpty());
    EXPECT_EQ(vs.changeCounter.load(), 0);
}

TEST(ViewState, EnumTexts) {
    // Among -1..8, only options 2 to 7 have band texts; the others give an empty string.
    const char* bands[] = {"", "", "Octave", "1/3 oct", "1/6 oct", "1/12 oct", "1/24 oct", "1/48 oct", ""};
    for (int b = 0; b <= 8; ++b) EXPECT_EQ(bandsName(b), juce::String(bands[b])) << b;
    EXPECT_EQ(bandsName(-1), juce::String());

    const char* tools[] = {"Spectrum", "Spectrograph", "VU", "PPM", "LUFS", "Phase"};
    for (int t = 0; t < numTools; ++t) EXPECT_EQ(toolName(t), juce::String(tools[t]));
    // One past the last tool gives an empty text, as do out-of-range styles, decays and channel
    // views below.
    EXPECT_EQ(toolName(6), juce::String());

    EXPECT_EQ(styleName(0), "RTA Bars");
    EXPECT_EQ(styleName(1), "RTA Line");
    EXPECT_EQ(styleName(2), "RTA + FFT");
    EXPECT_EQ(styleName(3), juce::String());

    const char* decays[] = {"F (Fast)", "0.25 s", "0.5 s", "S (Slow)", "2 s", "4 s", "10 s", "Peak", "Avg"};
    for (int d = 0; d <= 8; ++d) EXPECT_EQ(decayName(d), juce::String(decays[d]));
    EXPECT_EQ(decayName(9), juce::String());

    const char* views[] = {"Stereo", "L", "R", "Sum"};
    for (int v = 0; v < 4; ++v) EXPECT_EQ(channelViewName(v), juce::String(views[v]));
    EXPECT_EQ(channelViewName(-1), juce::String());
}

// A writer announcing settings through changeCounter while a reader follows
// the counter: every value seen after a counter change is one that was
// written before it.
TEST(ViewStateStress, CountersAnnounceEarlierWrites) {
    ViewState vs;
    constexpr int rounds = 5000;
    // The writer cycles the value 0..3 through i & 3 and renames the preset each round. Only
    // setSetting counts, so changeCounter ends at rounds.
    std::thread writer([&] {
        for (int i = 1; i <= rounds; ++i) {
            vs.setSetting(rowSpectroSpeed, i & 3);
            vs.setPresetName(juce::String(i));
        }
    });
    int seen = 0;
    // The reader spins until the counter reaches rounds. After each new count it checks that the
    // setting is in 0..3 and that the name parses as non-negative. Any earlier write passes, and
    // the initial empty name parses as 0.
    while (seen < rounds) {
        const int c = vs.changeCounter.load();
        if (c != seen) {
            const int v = vs.settings[rowSpectroSpeed].load();
            EXPECT_TRUE(v >= 0 && v <= 3);
            EXPECT_GE(vs.getPresetName().getIntValue(), 0);
            seen = c;
        }
    }
    writer.join();
    // After join, each of the 5000 setSetting calls has counted once.
    EXPECT_EQ(vs.changeCounter.load(), rounds);
}
