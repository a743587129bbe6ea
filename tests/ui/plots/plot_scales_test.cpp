// Plot view numbers: frequency text, zoom limits, axis labels and thinning,
// level steps and the zoom arithmetic of the mouse operations.
#include "ui/plots/PlotScales.h"

#include "core/bands.h"

#include <gtest/gtest.h>

#include <memory>

#include <cmath>

namespace vanalume {
namespace {

TEST(PlotScales, FormatFrequency) {
    const struct {
        double hz;
        const char* text;
    } cases[] = {{48000, "48 kHz"}, {44100, "44.1 kHz"}, {1500, "1.5 kHz"}, {1000, "1 kHz"},   {440, "440 Hz"},
                 {31.5, "31.5 Hz"}, {32000, "32 kHz"},   {50, "50 Hz"},     {192000, "192 kHz"}, {999.6, "1000 Hz"},
                 {12345, "12.3 kHz"}, {176400, "176.4 kHz"}, {100, "100 Hz"}, {20, "20 Hz"}};
    for (const auto& c : cases) EXPECT_EQ(formatFrequency(c.hz), juce::String(c.text)) << c.hz;
    EXPECT_EQ(trimTrailingZeros("100"), "100");  // no point: nothing to trim
    EXPECT_EQ(trimTrailingZeros("10.50"), "10.5");
    EXPECT_EQ(trimTrailingZeros(""), "");
}

TEST(PlotScales, ClampFrequencyRange) {
    auto r = clampFrequencyRange(1000, 1100);
    EXPECT_NEAR(std::sqrt(r.first * r.second), std::sqrt(1000.0 * 1100.0), 1e-9);
    EXPECT_NEAR(r.second / r.first, std::pow(2.0, 1.0 / 3.0), 1e-12);
    EXPECT_NEAR(r.first, 934.4, 0.05);
    EXPECT_NEAR(r.second, 1177.2, 0.05);

    r = clampFrequencyRange(100, 10);  // ordered, then scaled up, not cut
    EXPECT_DOUBLE_EQ(r.first, 20.0);
    EXPECT_DOUBLE_EQ(r.second, 200.0);
    r = clampFrequencyRange(5000, 40000);
    EXPECT_DOUBLE_EQ(r.first, 2500.0);
    EXPECT_DOUBLE_EQ(r.second, 20000.0);
    r = clampFrequencyRange(1, 1e9);  // wider than the axis: the axis
    EXPECT_DOUBLE_EQ(r.first, 20.0);
    EXPECT_DOUBLE_EQ(r.second, 20000.0);
    for (auto bad : {std::make_pair(0.0, 100.0), std::make_pair(-5.0, 100.0), std::make_pair(100.0, std::nan("")),
                     std::make_pair(100.0, HUGE_VAL)}) {
        r = clampFrequencyRange(bad.first, bad.second);
        EXPECT_EQ(r.first, 20.0);
        EXPECT_EQ(r.second, 20000.0);
    }
}

TEST(PlotScales, ClampLevelRange) {
    const std::pair<float, float> limits{-150.0f, 20.0f};
    const struct {
        float a, b, lo, hi;
    } cases[] = {
        {-10, -8, -12, -6},    {-160, 30, -150, 20},  {10, 40, -10, 20},  {-40, -60, -60, -40},
        // A narrow selection at either limit is widened and then moved back inside.
        {-150, -148, -150, -144}, {19, 20, 14, 20}, {-200, -199, -150, -144},
    };
    for (const auto& c : cases) {
        const auto r = clampLevelRange(c.a, c.b, limits);
        EXPECT_FLOAT_EQ(r.first, c.lo) << c.a << " " << c.b;
        EXPECT_FLOAT_EQ(r.second, c.hi) << c.a << " " << c.b;
    }
}

std::vector<juce::String> texts(const std::vector<AxisLabel>& labels) {
    std::vector<juce::String> out;
    for (const auto& l : labels) out.emplace_back(l.text);
    return out;
}

TEST(PlotScales, FrequencyLabels) {
    const std::vector<juce::String> octaves{"32", "64", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"};
    for (double px : {1.0, 100.0, 3000.0}) EXPECT_EQ(texts(buildFrequencyLabels(20, 20000, px)), octaves);
    EXPECT_EQ(texts(buildFrequencyLabels(20.002, 19998.00019998, 800)), octaves);

    // 100 Hz .. 10 kHz: every third octave at 800 px, every octave at 300, every sixth at 100.
    auto labels = buildFrequencyLabels(100, 10000, 800);
    // (the "100" and "10k" labels sit at 99.2 Hz and 10.08 kHz, just outside)
    ASSERT_EQ(labels.size(), 19u);
    EXPECT_STREQ(labels.front().text, "125");
    EXPECT_STREQ(labels.back().text, "8k");
    EXPECT_EQ(texts(buildFrequencyLabels(100, 10000, 300)),
              (std::vector<juce::String>{"125", "250", "500", "1k", "2k", "4k", "8k"}));
    EXPECT_EQ(texts(buildFrequencyLabels(100, 10000, 100)), (std::vector<juce::String>{"250", "1k", "4k"}));
    // Labels sit at exact base-2 frequencies, not at their nominal values.
    labels = buildFrequencyLabels(24, 41, 800);
    ASSERT_EQ(texts(labels), (std::vector<juce::String>{"25", "31.5", "40"}));
    EXPECT_DOUBLE_EQ(labels[1].frequency, 31.25);
    EXPECT_NEAR(labels[0].frequency, 24.803, 0.001);
    // ... the centres of the analyser's third-octave bands, so each label
    // and its grid line stand on the middle of its band's bar.
    auto table = std::make_unique<band_table>();
    const int count = bands_iso(table.get(), 8192, 3);
    auto every = buildFrequencyLabels(20, 19000, 4000);
    ASSERT_EQ(every.size(), 29u);
    for (const auto& octave : octaveLabels) every.push_back(octave);
    for (const auto& label : every) {
        bool onACentre = false;
        for (int i = 0; i < count; ++i) onACentre = onACentre || std::abs(table->centre[i] / label.frequency - 1.0) < 1e-6;
        EXPECT_TRUE(onACentre) << label.text;
    }
    // A plot under 2 px wide builds its labels as 1 px: stride 6.
    EXPECT_EQ(texts(buildFrequencyLabels(900, 1200, 1)), (std::vector<juce::String>{"1k"}));
    EXPECT_TRUE(buildFrequencyLabels(1050, 1150, 1).empty());

    const auto grid = buildGridFrequencies(20, 20000);
    ASSERT_EQ(grid.size(), 29u);  // 19.7 Hz and 20.16 kHz lie outside
    EXPECT_NEAR(grid.front(), 24.803, 0.001);
    EXPECT_DOUBLE_EQ(grid.back(), 16000.0);
    EXPECT_EQ(buildGridFrequencies(900, 1300).size(), 2u);
}

TEST(PlotScales, ThinLabels) {
    // 30 labels that all overlap: only the kept index survives, or the first.
    std::vector<std::pair<float, float>> overlapping(30, {100.0f, 140.0f});
    for (int keep : {0, 7, 29}) {
        const auto flags = thinLabels(overlapping, 4.0f, keep);
        for (size_t i = 0; i < 30; ++i) EXPECT_EQ(flags[i], static_cast<int>(i) == keep) << keep << " " << i;
    }
    const auto first = thinLabels(overlapping, 4.0f, -1);
    EXPECT_TRUE(first[0]);
    EXPECT_EQ(std::count(first.begin(), first.end(), true), 1);
    EXPECT_TRUE(thinLabels({}, 4.0f, -1).empty());

    // Labels 10 px apart, 8 px wide, gap 4: every second one, in phase with the kept one.
    std::vector<std::pair<float, float>> row;
    for (int i = 0; i < 9; ++i) row.push_back({i * 10.0f, i * 10.0f + 8.0f});
    auto flags = thinLabels(row, 4.0f, 3);
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(flags[i], i % 2 == 1) << i;
    flags = thinLabels(row, 2.0f, 3);
    EXPECT_EQ(std::count(flags.begin(), flags.end(), true), 9);

    // The 1 kHz label is found among the labels of a zoomed axis.
    const auto labels = buildFrequencyLabels(100, 10000, 800);
    const int k = findOneKilohertzLabel(labels);
    ASSERT_GE(k, 0);
    EXPECT_STREQ(labels[static_cast<size_t>(k)].text, "1k");
    EXPECT_EQ(findOneKilohertzLabel(buildFrequencyLabels(100, 500, 800)), -1);
}

TEST(PlotScales, LevelSteps) {
    // -90..0 dB on 220 px: labels every 20 dB, grid every 10.
    EXPECT_EQ(levelLabelStep(-90, 0, 220), 20.0f);
    EXPECT_EQ(levelGridStep(20.0f), 10.0f);
    std::vector<float> values;
    levelLabelValues(-90, 0, 20, false, values);
    EXPECT_EQ(values, (std::vector<float>{-80, -60, -40, -20, 0}));
    // Less than half a step above the bottom: left out, unless zoomed.
    levelLabelValues(-61, -9, 20, false, values);
    EXPECT_EQ(values, (std::vector<float>{-40, -20}));
    levelLabelValues(-61, -9, 20, true, values);
    EXPECT_EQ(values, (std::vector<float>{-60, -40, -20}));
    // A short plot widens the 20 dB step to 40, 60, ...
    EXPECT_EQ(levelLabelStep(-90, 0, 60), 40.0f);
    EXPECT_EQ(levelLabelStep(-120, 0, 20), 100.0f);
    EXPECT_EQ(levelGridStep(40.0f), 20.0f);
    // 50 dB takes the 20 dB path, 49 dB the 10/5/2/1 choice.
    EXPECT_EQ(levelLabelStep(-50, 0, 200), 20.0f);
    EXPECT_EQ(levelLabelStep(-49, 0, 200), 10.0f);
    EXPECT_EQ(levelLabelStep(-12, -6, 200), 1.0f);
    EXPECT_EQ(levelLabelStep(-12, -6, 40), 5.0f);
    EXPECT_EQ(levelLabelStep(-12, -6, 10), 20.0f);  // no step reaches 32 px: 20
    EXPECT_EQ(widenLevelStep(5.0f, 1.0f), 40.0f);
    EXPECT_EQ(widenLevelStep(5.0f, 0.1f), 200.0f);
    EXPECT_EQ(widenLevelStep(5.0f, 4.0f), 5.0f);
}

TEST(PlotScales, ZoomArithmetic) {
    EXPECT_DOUBLE_EQ(positionToValue(150, {-90, 0}, 200, 100), -45.0);
    EXPECT_DOUBLE_EQ(positionToValue(7, {1, 2}, 5, 5), 3.0);  // zero span taken as 1

    auto r = zoomAroundFrequency({20, 20000}, 1000, std::exp(-1.5));  // zooming out at the full range
    EXPECT_DOUBLE_EQ(r.first, 20.0);
    EXPECT_DOUBLE_EQ(r.second, 20000.0);
    r = zoomAroundFrequency({100, 10000}, 1000, 2.0);
    EXPECT_NEAR(r.first, 316.23, 0.01);
    EXPECT_NEAR(r.second, 3162.3, 0.1);
    // A zoom that would end below a third of an octave keeps the anchor's relative place.
    r = zoomAroundFrequency({800, 1600}, 1000, 100.0);
    EXPECT_NEAR(r.second / r.first, std::pow(2.0, 1.0 / 3.0), 1e-9);
    EXPECT_NEAR(std::log(1000 / r.first) / std::log(r.second / r.first), std::log(1000.0 / 800) / std::log(2.0), 1e-9);
    EXPECT_EQ(zoomAroundFrequency({100, 200}, 150, 0.0), std::make_pair(100.0, 200.0));

    auto l = shiftLevelRange({-90, 0}, 30, {-150, 20});
    EXPECT_FLOAT_EQ(l.first, -70);
    EXPECT_FLOAT_EQ(l.second, 20);
    l = shiftLevelRange({-90, 0}, -100, {-150, 20});
    EXPECT_FLOAT_EQ(l.first, -150);
    EXPECT_FLOAT_EQ(l.second, -60);

    const std::vector<double> edges{100, 200, 400, 800};
    EXPECT_EQ(nearestEdgeIndex(edges, 282), 1);
    EXPECT_EQ(nearestEdgeIndex(edges, 286), 2);
    EXPECT_EQ(nearestEdgeIndex(edges, 1), 0);
    EXPECT_EQ(nearestEdgeIndex({}, 100), -1);

    auto m = moveFrequencyRangeInside(10, 40);
    EXPECT_DOUBLE_EQ(m.first, 20);
    EXPECT_DOUBLE_EQ(m.second, 80);
}

}  // namespace
}  // namespace vanalume
