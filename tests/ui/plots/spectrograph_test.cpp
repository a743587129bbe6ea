// Spectrograph record: history size, rows falling due by time, the ring
// image, colour indices with interpolation between bands, resets and
// re-rendering from the stored columns.
#include "ui/plots/Spectrograph.h"

#include <gtest/gtest.h>

#include <memory>

namespace vanalume {
namespace {

// Stops whose red channel runs 0, 51, ... 255.
const std::uint32_t kRamp[6] = {0xff000000, 0xff330000, 0xff660000, 0xff990000, 0xffcc0000, 0xffff0000};

struct Rig {
    Rig(int bands, int rows, double seconds = 12.0, double period = 0.0341) {
        column = std::make_unique<SpectrographColumn>();
        *column = {};
        column->bandLayoutGeneration = 1;
        column->bandCount = bands;
        column->channelCount = 2;
        sg.seconds = seconds;
        sg.secondsPerColumn = period;
        sg.rebuildColourMap(kRamp);
        sg.resizeHistory();
        // One pixel per band, at the band's own centre.
        std::vector<int> map;
        for (int b = 0; b < bands; ++b) map.push_back(b);
        sg.setImageSize(bands, rows, map, std::vector<float>(static_cast<size_t>(bands), 0.0f));
    }
    void push(float left, float right) {
        for (int b = 0; b < column->bandCount; ++b) {
            column->level[0][b] = left;
            column->level[1][b] = right;
        }
        sg.pushColumn(*column);
    }
    std::uint32_t argb(int x, int line) const { return sg.image.getPixelAt(x, line).getARGB(); }
    std::uint32_t entry(int i) const { return sg.colourMap[i]; }
    int alpha(int x, int line) const { return sg.image.getPixelAt(x, line).getAlpha(); }

    Spectrograph sg;
    std::unique_ptr<SpectrographColumn> column;
};

TEST(Spectrograph, HistoryCapacity) {
    Spectrograph sg;
    const struct {
        double seconds, period;
        int capacity;
    } cases[] = {{12, 0.0341, 354}, {6, 0.5, 16}, {12, 0, 354}, {48, 0.0341, 1410}, {300, 0.0341, 8192}, {8190 * 0.01, 0.01, 8192}};
    for (const auto& c : cases) {
        sg.seconds = c.seconds;
        sg.secondsPerColumn = c.period;
        sg.resizeHistory();
        EXPECT_EQ(sg.capacity, c.capacity) << c.seconds << " " << c.period;
        EXPECT_EQ(sg.history.size(), static_cast<size_t>(c.capacity) * 2);
    }
}

TEST(Spectrograph, RowsFallDueByTime) {
    // 12 s on 200 rows: 60 ms per row; a column every 34.1 ms fills about every second row.
    Rig r(4, 200);
    EXPECT_EQ(r.sg.capacity, 354);
    for (int i = 0; i < 100; ++i) r.push(-30.0f, -30.0f);
    EXPECT_EQ(r.sg.rowsWritten, 56);  // floor(100 * 34.1 / 60)
    EXPECT_EQ(r.sg.columnsPushed, 100);

    // A slower stream repeats rows: a column every 0.2 s gives 3 or 4 rows.
    // A slower stream repeats rows: 2.5 row times per column give 2, 3, 2, 3 rows.
    Rig slow(4, 32, 8.0, 0.625);
    slow.push(-30.0f, -30.0f);
    EXPECT_EQ(slow.sg.rowsWritten, 2);
    slow.push(-30.0f, -30.0f);
    EXPECT_EQ(slow.sg.rowsWritten, 5);
    slow.push(-30.0f, -30.0f);
    EXPECT_EQ(slow.sg.rowsWritten, 7);
}

TEST(Spectrograph, RingPlacesTheNewestRowAndColours) {
    Rig r(3, 4, 4.0, 1.0);  // one row per column
    r.sg.colourBottom = -80.0f;
    r.sg.colourSpan = 60.0f;
    r.push(-80.0f, -80.0f);  // row 0 -> line 0
    EXPECT_EQ(r.argb(0, 0), r.entry(0));
    EXPECT_EQ(r.alpha(0, 2), 0);  // not yet written: transparent
    r.push(-20.0f, -20.0f);       // row 1 -> line 1
    EXPECT_EQ(r.argb(0, 1), r.entry(255));
    for (int i = 0; i < 3; ++i) r.push(-50.0f, -50.0f);  // rows 2, 3, 4 -> lines 2, 3, 0
    EXPECT_EQ(r.argb(0, 0), r.entry(127));                          // 127.5 truncated
    EXPECT_EQ(r.sg.rowsWritten, 5);
}

TEST(Spectrograph, InterpolatesBetweenBands) {
    // Colour range -80..-20: -50 dB is index 127.5, its neighbour at -20 is 255; halfway gives entry 191.
    Rig r(2, 4, 4.0, 1.0);
    r.sg.colourBottom = -80.0f;
    r.sg.colourSpan = 60.0f;
    r.sg.setImageSize(3, 4, {0, 0, 1}, {0.0f, 0.5f, 0.0f});
    r.column->level[0][0] = r.column->level[1][0] = -50.0f;
    r.column->level[0][1] = r.column->level[1][1] = -20.0f;
    r.sg.pushColumn(*r.column);
    EXPECT_EQ(r.argb(0, 0), r.entry(127));
    EXPECT_EQ(r.argb(1, 0), r.entry(191));
    EXPECT_NE(r.sg.colourMap[190], r.sg.colourMap[191]);
    EXPECT_NE(r.sg.colourMap[192], r.sg.colourMap[191]);
    EXPECT_EQ(r.argb(2, 0), r.entry(255));
    // A pixel outside every band shows the lowest colour.
    r.sg.setImageSize(3, 4, {-1, 0, 5}, {0.0f, 0.0f, 0.0f});
    EXPECT_EQ(r.argb(0, 0), r.entry(0));
    EXPECT_EQ(r.alpha(0, 0), 255);
    EXPECT_EQ(r.argb(2, 0), r.entry(0));
}

TEST(Spectrograph, ChannelViewsAndRerender) {
    Rig r(2, 4, 4.0, 1.0);
    r.sg.colourBottom = -80.0f;
    r.sg.colourSpan = 60.0f;
    r.sg.channelView = 1;  // L
    r.push(-80.0f, -20.0f);
    EXPECT_EQ(r.argb(0, 0), r.entry(0));
    r.sg.channelView = 2;  // R: every stored row again with channel 1
    r.sg.rerender();
    EXPECT_EQ(r.argb(0, 0), r.entry(255));
    EXPECT_EQ(r.sg.rowsWritten, 1);
    r.sg.channelView = 3;  // Sum: the power mean, 3 dB below the louder
    r.sg.rerender();
    EXPECT_EQ(r.argb(0, 0), r.entry(static_cast<int>((-23.0103f + 80.0f) * 4.25f)));
    r.sg.singleTrace = true;  // one trace: channel 0 whatever the view
    r.sg.rerender();
    EXPECT_EQ(r.argb(0, 0), r.entry(0));

    // One-channel columns fill both halves of their slot.
    r.sg.singleTrace = false;
    r.column->channelCount = 1;
    r.push(-20.0f, -80.0f);
    EXPECT_EQ(r.sg.valueAt(0, 1), -20.0f);
}

TEST(Spectrograph, RerenderCoversOnlyTheStoredColumns) {
    // 8 s on 16 rows (0.5 s per row) with 0.25 s columns and capacity 34:
    // 10 columns cover 5 rows; the newest row shows the newest column.
    Rig r(1, 16, 8.0, 0.25);
    r.sg.colourBottom = -80.0f;
    r.sg.colourSpan = 60.0f;
    for (int i = 0; i < 10; ++i) r.push(-80.0f + 6.0f * i, 0.0f);
    r.sg.channelView = 1;
    r.sg.rerender();
    EXPECT_EQ(r.sg.rowsWritten, 5);
    EXPECT_EQ(r.argb(0, 4), r.entry(static_cast<int>(54.0f * 4.25f)));  // newest row: column 9
    EXPECT_EQ(r.argb(0, 3), r.entry(static_cast<int>(42.0f * 4.25f)));  // column 7
    EXPECT_EQ(r.alpha(0, 5), 0);
}

TEST(Spectrograph, NewLayoutClearsAtOnceAndValueAtStaysInside) {
    Rig r(3, 8, 8.0, 1.0);
    for (int i = 0; i < 4; ++i) r.push(-30.0f, -40.0f);
    EXPECT_EQ(r.sg.valueAt(2, 1), -40.0f);
    EXPECT_EQ(r.alpha(0, 2), 255);

    // A column with another band count empties the picture before its own row.
    r.column->bandCount = 2;
    r.push(-30.0f, -40.0f);
    EXPECT_EQ(r.sg.columnsPushed, 1);
    EXPECT_EQ(r.sg.rowsWritten, 1);
    EXPECT_EQ(r.alpha(0, 0), 255);
    EXPECT_EQ(r.alpha(0, 2), 0);
    // The readout may ask for a band of the snapshot's newer layout: no value.
    EXPECT_EQ(r.sg.valueAt(2, 0), Spectrograph::kNoValue);
    EXPECT_EQ(r.sg.valueAt(-1, 0), Spectrograph::kNoValue);
    EXPECT_EQ(r.sg.valueAt(0, 2), Spectrograph::kNoValue);
    EXPECT_EQ(r.sg.valueAt(1, 0), -30.0f);

    // A new generation with the same count also resets; so does a new time span.
    r.column->bandLayoutGeneration = 2;
    r.push(-30.0f, -40.0f);
    EXPECT_EQ(r.sg.columnsPushed, 1);
    r.sg.seconds = 16.0;
    r.sg.resizeHistory();
    EXPECT_EQ(r.sg.columnsPushed, 0);
    EXPECT_EQ(r.sg.valueAt(0, 0), Spectrograph::kNoValue);
    EXPECT_EQ(r.alpha(0, 0), 0);
}

// Draws the ring into a plot: the newest row at the bottom (vertical) or at
// the right edge (horizontal), older rows beyond it, the unwritten part in
// the lowest colour; at scale 1 and 2 (one image pixel per device pixel).
TEST(Spectrograph, DrawPlacesTheRing) {
    for (int scale : {1, 2}) {
        for (bool horizontal : {false, true}) {
            // 4 logical rows of time, 3 of frequency.
            const int rows = 4 * scale, pixels = 3 * scale;
            Rig r(1, 4, 4.0 * scale, 1.0);
            r.sg.colourBottom = -80.0f;
            r.sg.colourSpan = 60.0f;
            std::vector<int> map(static_cast<size_t>(pixels), 0);
            map[0] = -1;  // lowest frequency pixel outside the bands
            r.sg.setImageSize(pixels, rows, map, std::vector<float>(static_cast<size_t>(pixels), 0.0f));
            // rows + 2 pushes wrap the ring: levels rising from -80 to -20 in steps of 60 / (rows + 1).
            for (int i = 0; i < rows + 2; ++i) r.push(-80.0f + 60.0f * i / (rows + 1), -80.0f + 60.0f * i / (rows + 1));
            const auto expected = [&](int age) {  // colour of the row `age` rows before the newest
                return juce::Colour(r.entry(static_cast<int>(r.sg.levelIndex(-80.0f + 60.0f * (rows + 1 - age) / (rows + 1)))));
            };
            const juce::Rectangle<int> plot = horizontal ? juce::Rectangle<int>(2, 1, 4, 3) : juce::Rectangle<int>(2, 1, 3, 4);
            juce::Image image(juce::Image::ARGB, 8 * scale, 6 * scale, true);
            {
                juce::Graphics g(image);
                g.addTransform(juce::AffineTransform::scale(static_cast<float>(scale)));
                r.sg.draw(g, plot, static_cast<float>(scale), horizontal);
            }
            for (int age = 0; age < rows; ++age) {
                // device pixel of the band column (frequency pixel 1) at this age
                const int t = horizontal ? (plot.getRight() * scale - 1 - age) : (plot.getBottom() * scale - 1 - age);
                const int f = horizontal ? (plot.getBottom() * scale - 1 - 1) : (plot.getX() * scale + 1);
                const auto px = horizontal ? image.getPixelAt(t, f) : image.getPixelAt(f, t);
                EXPECT_EQ(px.getARGB(), expected(age).getARGB()) << "scale " << scale << " horizontal " << horizontal << " age " << age;
                const int f0 = horizontal ? plot.getBottom() * scale - 1 : plot.getX() * scale;
                const auto low = horizontal ? image.getPixelAt(t, f0) : image.getPixelAt(f0, t);
                EXPECT_EQ(low.getARGB(), r.entry(0));
            }
            // Nothing outside the plot.
            EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0);
            EXPECT_EQ(image.getPixelAt(plot.getRight() * scale, plot.getY() * scale).getAlpha(), 0);
            EXPECT_EQ(image.getPixelAt(plot.getX() * scale, plot.getBottom() * scale).getAlpha(), 0);
        }
    }
}

}  // namespace
}  // namespace vanalume
