// PPM panel: scales of the five standards, readouts, the ten-tick readout
// maximum, ticks, separators, label thinning and a few pixels of the views.
#include "plugin/Published.h"
#include "ui/Theme.h"
#include "ui/meters/PpmPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vanalume {
namespace {

// Test texts are written with '-'; the panel writes U+2212.
juce::String m(const char* text) {
    return juce::String(text).replace("-", juce::String::charToString((juce::juce_wchar)0x2212));
}

juce::StringArray texts(const std::vector<ScaleLabel>& labels) {
    juce::StringArray out;
    for (const auto& l : labels) out.add(l.text);
    return out;
}

juce::StringArray list(std::initializer_list<const char*> items) {
    juce::StringArray out;
    for (auto* s : items) out.add(m(s));
    return out;
}

void setScale(PpmPanel& panel, int type, int alignmentTenths = -180) {
    panel.readings.scaleType = type;
    panel.readings.subtitleType = type;
    panel.readings.alignmentTenths = alignmentTenths;
    panel.rebuildScale();
}

MeterSnapshot stereoSnapshot(double levelDb) {
    MeterSnapshot s;
    s.channels = 2;
    for (int i = 0; i < 6; ++i) {
        s.ppmLevelDb[i] = levelDb;
        s.ppmHoldDb[i] = levelDb;
        s.peakSinceRead[i] = 0.0;
    }
    s.ppmScaleType = 0;
    s.ppmTypeSetting = 0;
    s.ppmAlignment = -18.0;
    s.ppmMarkerSeconds = 2.0;
    return s;
}

//==============================================================================
struct ScaleCase {
    const char* name;
    int type;
    int bottomOption;
    double bottom, top, zoneStart, redStart;
    std::initializer_list<const char*> labels;
    int alignmentLabel;
    bool ebuTestLabel;
    int tickCount;
    std::initializer_list<const char*> minorLabels;
};

TEST(PpmScaleTest, RebuildAtMinus18ForEachType) {
    const ScaleCase cases[] = {
        {"digital 0", 0, 0, -60, 0, -10, -3, {"-60", "-40", "-20", "-10", "0"}, -1, false, 0, {}},
        {"digital 1", 0, 1, -50, 0, -10, -3, {"-50", "-40", "-20", "-10", "0"}, -1, false, 0, {}},
        {"digital 2", 0, 2, -40, 0, -10, -3, {"-40", "-20", "-10", "0"}, -1, false, 0, {}},
        {"DIN", 1, 0, -59, -4, -18, -9, {"-50", "-40", "-30", "-20", "-10", "-5", "0", "+5"}, -1, false, 0, {}},
        {"Nordic",
         2,
         0,
         -60,
         -6,
         -18,
         -12,
         {"-42", "-36", "-30", "-24", "-18", "-12", "-6", "TEST", "+6", "+9", "+12"},
         7,
         false,
         19,
         {"-39", "-33", "-27", "-21", "-15", "-9", "-3", "+3"}},
        {"BBC", 3, 0, -30, -6, -18, -10, {"1", "2", "3", "4", "5", "6", "7"}, 3, false, 0, {}},
        {"EBU",
         4,
         0,
         -30,
         -6,
         -18,
         -9,
         {"-12", "-8", "-4", "TEST", "+4", "+8", "+12"},
         3,
         true,
         0,
         {"-10", "-6", "-2", "+2", "+6", "+10"}},
    };
    PpmPanel panel;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panel.scaleBottomOption[c.type] = c.bottomOption;
        setScale(panel, c.type);
        const auto& s = panel.scale;
        EXPECT_EQ(s.digitalLaw, c.type == 0);
        EXPECT_NEAR(s.bottom, c.bottom, 1e-9);
        EXPECT_NEAR(s.top, c.top, 1e-9);
        EXPECT_NEAR(s.zoneStart, c.zoneStart, 1e-9);
        EXPECT_NEAR(s.redStart, c.redStart, 1e-9);
        EXPECT_EQ(texts(s.labels), list(c.labels));
        EXPECT_EQ(s.alignmentLabel, c.alignmentLabel);
        EXPECT_EQ(s.ebuTestLabel, c.ebuTestLabel);
        EXPECT_EQ((int)s.ticks.size(), c.tickCount);
        EXPECT_EQ(texts(s.minorLabels), list(c.minorLabels));
        panel.scaleBottomOption[c.type] = 0;
    }
}

TEST(PpmScaleTest, AnalogueLabelPositionsAndNordicTicks) {
    PpmPanel panel;
    setScale(panel, 1);
    // DIN labels sit at their dBFS: "-50" at -59, "+5" at -4.
    EXPECT_NEAR(panel.scale.labels.front().position, -59.0, 1e-9);
    EXPECT_NEAR(panel.scale.labels.back().position, -4.0, 1e-9);

    // DIN with a raised bottom (-40 on the scale): the bottom is labelled.
    panel.scaleBottomOption[1] = 1;
    setScale(panel, 1);
    EXPECT_NEAR(panel.scale.bottom, -49.0, 1e-9);
    EXPECT_EQ(panel.scale.labels[0].text, m("-40"));

    setScale(panel, 2);
    const auto& ticks = panel.scale.ticks;
    ASSERT_EQ(ticks.size(), 19u);
    EXPECT_NEAR(ticks.front().position, -60.0, 1e-9);
    EXPECT_NEAR(ticks.back().position, -6.0, 1e-9);  // the top tick survives the rounding guard
    int alignmentTicks = 0, redTicks = 0;
    for (const auto& t : ticks) {
        alignmentTicks += t.alignment ? 1 : 0;
        redTicks += t.red ? 1 : 0;
    }
    EXPECT_EQ(alignmentTicks, 1);
    EXPECT_EQ(redTicks, 3);  // -12, -9, -6

    // Nordic top +15 and red zone from +9.
    panel.nordicTop = 15.0;
    panel.nordicRedFrom = 9.0;
    setScale(panel, 2);
    EXPECT_NEAR(panel.scale.top, -3.0, 1e-9);
    EXPECT_NEAR(panel.scale.redStart, -9.0, 1e-9);
    EXPECT_EQ(panel.scale.labels.back().text, "+15");

    // A Nordic top the core refuses leaves the default linear range, unlabelled.
    panel.nordicTop = 10.0;
    setScale(panel, 2);
    EXPECT_FALSE(panel.scale.digitalLaw);
    EXPECT_EQ(panel.scale.bottom, -60.0);
    EXPECT_EQ(panel.scale.top, 0.0);
    EXPECT_TRUE(panel.scale.labels.empty());
}

TEST(PpmScaleTest, Position) {
    PpmScale s;  // digital, bottom -60
    EXPECT_FLOAT_EQ(s.position(-60), 0.0f);
    EXPECT_FLOAT_EQ(s.position(-20), 0.5f);
    EXPECT_FLOAT_EQ(s.position(3), 1.0f);

    s.bottom = -50;  // raised bottom rescales the law
    EXPECT_FLOAT_EQ(s.position(-50), 0.0f);
    EXPECT_NEAR(s.position(-20), (0.5 - 0.125) / 0.875, 1e-6);
    EXPECT_FLOAT_EQ(s.position(0), 1.0f);
    EXPECT_FLOAT_EQ(s.position(-70), 0.0f);

    s.digitalLaw = false;  // analogue: linear, clamped, span at least 1 dB
    s.bottom = -30;
    s.top = -6;
    EXPECT_NEAR(s.position(-18), 0.5, 1e-6);
    EXPECT_FLOAT_EQ(s.position(-40), 0.0f);
    EXPECT_FLOAT_EQ(s.position(0), 1.0f);
    s.bottom = -10;
    s.top = -10;
    EXPECT_FLOAT_EQ(s.position(-9.5), 0.5f);
}

TEST(PpmScaleTest, SubtitleAndReadoutTexts) {
    PpmPanel panel;
    const auto dot = " " + juce::String::charToString((juce::juce_wchar)0xB7) + " ";
    panel.readings.subtitleType = 0;
    panel.readings.truePeak = 1;
    panel.readings.markerMode = markerTimed;
    panel.readings.markerSecondsTenths = 20;
    EXPECT_EQ(panel.subtitleText(), "True peak" + dot + "hold 2 s");
    panel.readings.markerSecondsTenths = 15;
    EXPECT_EQ(panel.subtitleText(), "True peak" + dot + "hold 1.5 s");
    panel.readings.truePeak = 0;
    panel.readings.markerMode = markerOff;
    EXPECT_EQ(panel.subtitleText(), "Sample peak" + dot + "no hold");
    panel.readings.subtitleType = 4;
    panel.readings.markerMode = markerHoldUntilReset;
    EXPECT_EQ(panel.subtitleText(), "Type IIb EBU" + dot + "hold");
    panel.readings.subtitleType = 9;
    EXPECT_EQ(panel.subtitleText(), "Type IIb EBU" + dot + "hold");

    struct Case {
        int type;
        double dbfs;
        juce::String text;
    };
    const Case cases[] = {
        {0, -99.0, m("-99.0")}, {0, -99.1, "--.-"},      {0, -12.34, m("-12.3")}, {0, 0.0, "0.0"},
        {0, 1.0, "1.0"},        {1, -18.0, m("-9.0")},   {1, -4.0, "+5.0"},       {2, -12.0, "+6.0"},
        {3, -18.0, "4.0"},      {3, -10.0, "6.0"},       {4, -18.0, "0.0"},       {4, -30.0, m("-12.0")},
        {4, -10.0, "+8.0"},
        // BBC: halves away from zero like every other readout, an ASCII minus
        // and never a negative zero.
        {3, -17.0, "4.3"},      {3, -15.0, "4.8"},       {3, -34.1, "0.0"},       {3, -35.0, "-0.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        SCOPED_TRACE(c.dbfs);
        setScale(panel, c.type);
        EXPECT_EQ(panel.readoutText(c.dbfs), c.text);
    }
}

//==============================================================================
TEST(PpmPanelUpdateTest, ReadoutsHoldTheMaximumOfTenUpdates) {
    PpmPanel panel;
    auto snap = stereoSnapshot(-20.0);

    // First update restarts: the shown value is the current level.
    panel.updateMeters(snap);
    EXPECT_EQ(panel.readings.level[0], -200);
    EXPECT_EQ(panel.readings.shown[0], -200);
    EXPECT_FALSE(panel.dirty);
    EXPECT_EQ(panel.updateCounter, 1);
    EXPECT_EQ(panel.readings.level[2], 0);  // channels beyond the input read 0

    // A louder peak since the last read wins over the level; the readout keeps
    // its value until the tenth call, then shows the maximum of the ten.
    snap.peakSinceRead[0] = std::pow(10.0, -6.0 / 20.0);
    panel.updateMeters(snap);
    EXPECT_EQ(panel.readings.level[0], -60);
    EXPECT_EQ(panel.readings.shown[0], -200);
    snap.peakSinceRead[0] = 0.0;
    for (int i = 0; i < 7; ++i) panel.updateMeters(snap);
    EXPECT_EQ(panel.readings.shown[0], -200);
    EXPECT_EQ(panel.updateCounter, 9);
    panel.updateMeters(snap);  // counter 9 -> 0: still the old value
    EXPECT_EQ(panel.readings.shown[0], -200);
    panel.updateMeters(snap);  // counter was 0: refresh with the maximum
    EXPECT_EQ(panel.readings.shown[0], -60);
    EXPECT_EQ(panel.readings.shown[1], -200);

    // A fall of an over count (a reset in the engine) restarts at once.
    snap.overs[1] = 5;
    panel.updateMeters(snap);
    snap.ppmLevelDb[0] = -30.0;
    snap.overs[1] = 0;
    panel.updateMeters(snap);
    EXPECT_EQ(panel.readings.shown[0], -300);

    // A type change restarts too, and rebuilds the scale.
    snap.ppmLevelDb[0] = -40.0;
    snap.ppmTypeSetting = snap.ppmScaleType = 1;
    panel.updateMeters(snap);
    EXPECT_EQ(panel.readings.shown[0], -400);
    EXPECT_FALSE(panel.scale.digitalLaw);
    EXPECT_NEAR(panel.scale.bottom, -59.0, 1e-9);

    // The Type setting reaching the subtitle first restarts without a rebuild.
    snap.ppmLevelDb[0] = -35.0;
    snap.ppmTypeSetting = 4;
    panel.updateMeters(snap);
    EXPECT_EQ(panel.readings.shown[0], -350);
    EXPECT_NEAR(panel.scale.bottom, -59.0, 1e-9);
}

TEST(PpmPanelUpdateTest, HoldUntilResetFallAndResetKeyRestart) {
    PpmPanel panel;
    auto snap = stereoSnapshot(-20.0);
    snap.ppmHoldUntilReset = true;
    panel.updateMeters(snap);
    EXPECT_EQ(panel.readings.markerMode, 2);
    snap.ppmLevelDb[0] = -10.0;
    panel.updateMeters(snap);  // continues: shown stays
    EXPECT_EQ(panel.readings.shown[0], -200);
    snap.ppmHoldDb[1] = -40.0;  // a hold fell: the meter was reset
    panel.updateMeters(snap);
    EXPECT_EQ(panel.readings.shown[0], -100);

    snap.ppmLevelDb[0] = -5.0;
    panel.updateMeters(snap);
    EXPECT_EQ(panel.readings.shown[0], -100);
    int resets = 0;
    panel.onReset = [&] { ++resets; };
    panel.resetKeyClicked();
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(panel.dirty);
    panel.updateMeters(snap);
    EXPECT_EQ(panel.readings.shown[0], -50);

    // Levels at or below -199 dB and holds there read as none.
    snap.ppmLevelDb[0] = -199.0;
    snap.ppmHoldDb[0] = -250.0;
    panel.updateMeters(snap);
    EXPECT_EQ(panel.readings.level[0], PpmReadings::kNone);
    EXPECT_EQ(panel.readings.hold[0], PpmReadings::kNone);
}

TEST(PpmPanelUpdateTest, SurroundLoudnessOnlyForTheViewsThatShowIt) {
    PpmPanel panel;
    auto snap = stereoSnapshot(-20.0);
    snap.channels = 6;
    snap.momentary = -23.04;
    snap.shortTerm = -250.0;
    snap.integrated = -24.0;
    snap.target = -16.0;
    snap.loudnessRange = 7.0;
    for (int i = 0; i < 6; ++i) snap.channelLoudness[i] = -30.0 - i;
    snap.channelLoudness[3] = -std::numeric_limits<double>::infinity();

    panel.surroundView = PpmPanel::viewBars;
    panel.updateMeters(snap);
    EXPECT_EQ(panel.readings.level[5], -200);
    EXPECT_EQ(panel.readings.momentary, PpmReadings::kNone);
    EXPECT_EQ(panel.readings.target, -230);
    EXPECT_EQ(panel.readings.channelLoudness[0], PpmReadings::kNone);

    panel.surroundView = PpmPanel::viewCombined;
    panel.updateMeters(snap);
    EXPECT_EQ(panel.readings.momentary, -230);
    EXPECT_EQ(panel.readings.shortTerm, PpmReadings::kNone);
    EXPECT_EQ(panel.readings.integrated, -240);
    EXPECT_EQ(panel.readings.target, -160);
    EXPECT_EQ(panel.readings.range, 70);
    EXPECT_EQ(panel.readings.channelLoudness[0], -300);
    EXPECT_EQ(panel.readings.channelLoudness[3], PpmReadings::kNone);

    panel.surroundView = PpmPanel::viewColumns;  // no range, no channel loudness
    snap.target = 0.0;                           // not a target: the stored one stays
    panel.updateMeters(snap);
    EXPECT_EQ(panel.readings.target, -160);
    EXPECT_EQ(panel.readings.range, PpmReadings::kNone);
    EXPECT_EQ(panel.readings.channelLoudness[0], PpmReadings::kNone);

    panel.loudnessShown = false;
    panel.surroundView = PpmPanel::viewBalance;  // channel loudness without the loudness tool
    panel.updateMeters(snap);
    EXPECT_EQ(panel.readings.momentary, PpmReadings::kNone);
    EXPECT_EQ(panel.readings.channelLoudness[1], -310);
}

//==============================================================================
TEST(PpmTicksTest, OnlyNordicAndLabelledEbuCutTheirBars) {
    PpmPanel panel;
    for (int type : {0, 1, 3}) {
        SCOPED_TRACE(type);
        setScale(panel, type);
        EXPECT_LT(panel.tickStep(194.0f), 0.0);
        EXPECT_TRUE(panel.tickPositions(32.0f, 194.0f, false).empty());
    }

    // EBU with its TEST label: the TEST span first, then every 6 px both ways.
    setScale(panel, 4);
    panel.pixelScale = 1.0f;
    const float f = panel.scaleCoordinate(32.0f, 194.0f, false);
    EXPECT_FLOAT_EQ(f, 129.0f);  // 32 + 12/24 * 194
    const auto spans = panel.tickPositions(32.0f, 194.0f, false);
    ASSERT_FALSE(spans.empty());
    EXPECT_TRUE(spans[0].alignment);
    EXPECT_EQ(spans[0].end - spans[0].start, 3.0f);  // 6 px apart leaves room for the thick mark
    int below = 0, above = 0;
    for (std::size_t i = 1; i < spans.size(); ++i) {
        const auto& s = spans[i];
        EXPECT_FALSE(s.alignment);
        EXPECT_EQ(s.end - s.start, 1.0f);
        EXPECT_GE(s.start, 32.0f);
        EXPECT_LE(s.end, 32.0f + 194.0f);
        const float offset = s.start - f;
        EXPECT_FLOAT_EQ(std::fmod(offset + 600.0f, 6.0f), 0.0f);
        (offset < 0 ? below : above) += 1;
    }
    EXPECT_EQ(below, 16);  // 97 px below TEST
    EXPECT_EQ(above, 16);

    // Upright bars count the other way.
    const auto up = panel.tickPositions(200.0f, 120.0f, true);
    EXPECT_FLOAT_EQ(panel.scaleCoordinate(200.0f, 120.0f, true), 140.0f);
    for (const auto& s : up) {
        EXPECT_GE(s.start, 80.0f);
        EXPECT_LE(s.end, 200.0f);
    }
}

TEST(PpmTicksTest, NordicSeparatorsAndThickness) {
    PpmPanel panel;
    setScale(panel, 2);  // -60 .. -6, 54 dB
    panel.pixelScale = 1.0f;

    EXPECT_EQ(panel.tickStep(194.0f), 1.0);  // 3.6 px per dB
    EXPECT_EQ(panel.tickStep(120.0f), 1.5);  // 2.2 px per dB, 3.3 px per 1.5 dB
    EXPECT_EQ(panel.tickStep(60.0f), 3.0);
    EXPECT_EQ(panel.tickStep(50.0f), 0.0);  // 3 dB is under 3 px

    const auto spans = panel.tickPositions(32.0f, 194.0f, false);
    ASSERT_EQ(spans.size(), 53u);
    int aligned = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const auto& s = spans[i];
        const bool three = (i + 1) % 3 == 0;
        EXPECT_EQ(s.onThreeDb, three);
        if (s.alignment) {
            ++aligned;
            EXPECT_EQ(i, 41u);  // 42 dB above the bottom
            EXPECT_EQ(s.end - s.start, 3.0f);  // 3.6 px per dB leaves room for the thick mark
        } else {
            EXPECT_EQ(s.end - s.start, three ? 2.0f : 1.0f);
        }
    }
    EXPECT_EQ(aligned, 1);

    // Short bar: no separator list, thick alignment marks.
    EXPECT_TRUE(panel.tickPositions(18.0f, 50.0f, false).empty());
    EXPECT_EQ(panel.tickThickness(50.0f), 3);

    // At scales 1.5 and 2 the spans of Nordic and EBU bars, both ways, stay
    // on whole device pixels.
    for (int type : {2, 4}) {
        setScale(panel, type);
        for (float scale : {1.5f, 2.0f}) {
            panel.pixelScale = scale;
            for (bool reversed : {false, true}) {
                const auto scaled = panel.tickPositions(reversed ? 163.0f : 32.0f, reversed ? 128.0f : 194.0f, reversed);
                EXPECT_FALSE(scaled.empty());
                for (const auto& s : scaled) {
                    EXPECT_NEAR(s.start * scale, std::round(s.start * scale), 1e-3) << type << " " << scale;
                    EXPECT_NEAR(s.end * scale, std::round(s.end * scale), 1e-3) << type << " " << scale;
                    EXPECT_GT(s.end, s.start);
                }
            }
        }
    }
}

TEST(PpmTicksTest, ThinningChoosesLastFirstAndPreferred) {
    using V = std::vector<float>;
    using B = std::vector<bool>;
    EXPECT_TRUE(thinScaleLabels({}, {}, 0, 4, -1).empty());
    EXPECT_TRUE(thinScaleLabels({1, 2}, {}, 0, 4, -1).empty());

    // Two overlapping labels: the last one wins.
    EXPECT_EQ(thinScaleLabels(V{0, 10}, V{20, 20}, -1, 4, -1), (B{false, true}));

    // Everything fits: all drawn.
    EXPECT_EQ(thinScaleLabels(V{0, 50, 100, 150}, V{10, 10, 10, 10}, -1, 4, -1), (B{true, true, true, true}));

    // Crowded: first, last and the preferred, then every other label counted
    // from the preferred one.
    const V x{0, 20, 40, 60, 80, 100, 120};
    const V w(7, 12.0f);
    EXPECT_EQ(thinScaleLabels(x, w, 3, 4, -1), (B{true, true, false, true, false, true, true}));  // gap 10
    EXPECT_EQ(thinScaleLabels(x, w, 3, 4, 70), (B{true, false, false, true, false, false, true}));
    EXPECT_EQ(thinScaleLabels(x, w, 3, 4, 0), (B{true, true, true, true, true, true, true}));
    // Without a preferred label the stride counts from the last one.
    EXPECT_EQ(thinScaleLabels(x, w, -1, 4, 20), (B{true, false, true, false, true, false, true}));

    // A preferred label that overlaps the last is dropped.
    EXPECT_EQ(thinScaleLabels(V{0, 100, 110}, V{10, 10, 10}, 1, 4, -1), (B{true, false, true}));
    // The first label comes before the preferred one.
    EXPECT_EQ(thinScaleLabels(V{0, 10, 100}, V{12, 12, 12}, 1, 4, -1), (B{true, false, true}));

    // labelFits: overlap with pad against chosen labels only.
    EXPECT_FALSE(labelFits(V{0, 12}, V{10, 10}, B{true, false}, 1, 4));
    EXPECT_TRUE(labelFits(V{0, 14}, V{10, 10}, B{true, false}, 1, 4));
    EXPECT_TRUE(labelFits(V{0, 12}, V{10, 10}, B{false, false}, 1, 4));
}

//==============================================================================
juce::Colour pixel(const juce::Image& image, int x, int y) { return image.getPixelAt(x, y); }

TEST(PpmPanelPaintTest, StereoBarEndsWhereTheLevelSays) {
    PpmPanel panel;
    panel.setSize(288, 142);
    auto snap = stereoSnapshot(-12.0);
    snap.ppmMarkerSeconds = 0.0;  // hold marker off
    panel.updateMeters(snap);
    const auto image = panel.createComponentSnapshot(panel.getLocalBounds(), true, 1.0f);
    const auto& t = *panel.theme;
    EXPECT_EQ(pixel(image, 167, 45), t.meterNormal);
    EXPECT_EQ(pixel(image, 168, 45), t.meterTrack);
    EXPECT_EQ(panel.filledBars.size(), 2u);

    // At or below the bottom only the track shows.
    snap.ppmLevelDb[0] = -60.0;
    snap.ppmLevelDb[1] = -250.0;
    panel.updateMeters(snap);
    const auto quiet = panel.createComponentSnapshot(panel.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE(panel.filledBars.empty());
    for (int x = 34; x < 224; x += 3) {
        EXPECT_EQ(pixel(quiet, x, 45), t.meterTrack) << x;
        EXPECT_EQ(pixel(quiet, x, 73), t.meterTrack) << x;
    }
}

TEST(PpmPanelPaintTest, HoldMarkerAndNarrowBars) {
    PpmPanel panel;
    panel.setSize(288, 142);
    auto snap = stereoSnapshot(-40.0);
    snap.ppmHoldDb[0] = 3.0;  // full scale: 3 px inside the bar end
    panel.updateMeters(snap);
    const auto image = panel.createComponentSnapshot(panel.getLocalBounds(), true, 1.0f);
    const auto& t = *panel.theme;
    EXPECT_EQ(pixel(image, 225, 45), t.indicator);  // bar 32 .. 226
    EXPECT_EQ(pixel(image, 223, 45), t.indicator);
    EXPECT_NE(pixel(image, 222, 45), t.indicator);

    // A bar 2 px long (W 96: 32 .. 34): the hold marker's bounds cross
    // (32 .. 31); the lower bound applies first, then the upper one wins.
    panel.setSize(96, 142);
    snap.ppmHoldDb[0] = -50.0;  // 0.125 of the bar: 32.25 - 1.5 rounds to 31
    panel.updateMeters(snap);
    const auto narrow = panel.createComponentSnapshot(panel.getLocalBounds(), true, 1.0f);
    EXPECT_EQ(pixel(narrow, 31, 45), t.indicator);
    EXPECT_EQ(pixel(narrow, 33, 45), t.indicator);
    EXPECT_NE(pixel(narrow, 34, 45), t.indicator);

    // Bars narrower than a hold marker: the clamps cross and must not trip.
    for (int width : {94, 95, 96, 40}) {
        panel.setSize(width, 142);
        (void)panel.createComponentSnapshot(panel.getLocalBounds(), true, 2.0f);
        panel.compact = true;
        (void)panel.createComponentSnapshot(panel.getLocalBounds(), true, 2.0f);
        panel.compact = false;
    }
}

TEST(PpmPanelPaintTest, VerticalTicksKeepTheirPlacesAtScaleTwo) {
    PpmPanel panel;
    setScale(panel, 2);  // Nordic: 19 ticks
    juce::Image image(juce::Image::ARGB, 40, 400, true);
    {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(2.0f));
        panel.pixelScale = 2.0f;
        panel.filledBars.clear();
        panel.drawTicksVertical(g, 2.0f, 18.0f, 190.0f, 180.0f);
    }
    // Count tick rows along the column at device-pixel resolution.
    int rows = 0;
    bool inTick = false;
    int firstY = -1, lastY = -1;
    for (int y = 0; y < 400; ++y) {
        const bool lit = image.getPixelAt(20, y).getAlpha() > 0;
        if (lit && !inTick) {
            ++rows;
            if (firstY < 0) firstY = y;
        }
        if (lit) lastY = y;
        inTick = lit;
    }
    EXPECT_EQ(rows, 19);
    EXPECT_NEAR(firstY, 20, 3);   // top of the column at 10 logical px
    EXPECT_NEAR(lastY, 380, 3);   // bottom at 190 logical px
}

TEST(PpmPanelPaintTest, HorizontalTicksByType) {
    PpmPanel panel;
    panel.pixelScale = 1.0f;
    // Columns of the image where drawTicksHorizontal drew anything.
    auto tickColumns = [&](int type) {
        setScale(panel, type);
        juce::Image image(juce::Image::ARGB, 260, 40, true);
        {
            juce::Graphics g(image);
            panel.filledBars.clear();
            panel.drawTicksHorizontal(g, 32.0f, 194.0f, 5.0f, 35.0f);
        }
        std::vector<int> xs;
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, 20).getAlpha() > 0) xs.push_back(x);
        return std::make_pair(xs, image);
    };
    for (int type : {0, 1, 3}) EXPECT_TRUE(tickColumns(type).first.empty()) << type;

    // EBU: only the TEST tick, in the alignment colour, centred on the TEST mark.
    const auto [ebu, ebuImage] = tickColumns(4);
    ASSERT_EQ(ebu.size(), 3u);  // 3 px thick at scale 1
    EXPECT_EQ(ebu.front(), 128);
    EXPECT_EQ(ebuImage.getPixelAt(129, 20), panel.theme->scaleTickAlignment);

    // Nordic: a tick per 3 dB (19), the red ones in the red tick colour.
    const auto [nordic, nordicImage] = tickColumns(2);
    int runs = 0;
    for (std::size_t i = 0; i < nordic.size(); ++i) runs += (i == 0 || nordic[i] != nordic[i - 1] + 1) ? 1 : 0;
    EXPECT_EQ(runs, 19);
    EXPECT_EQ(nordicImage.getPixelAt(nordic.back(), 20), panel.theme->scaleTickRed);

    // A Nordic bar too short for 3 dB at 3 px: every second tick (the
    // alignment tick, 42 dB up, is one of them), 2.8 px per 3 dB.
    {
        juce::Image image(juce::Image::ARGB, 100, 40, true);
        {
            juce::Graphics g(image);
            panel.filledBars.clear();
            panel.drawTicksHorizontal(g, 32.0f, 50.0f, 5.0f, 35.0f);
        }
        std::vector<int> starts;
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, 20).getAlpha() > 0 && (x == 0 || image.getPixelAt(x - 1, 20).getAlpha() == 0))
                starts.push_back(x);
        ASSERT_EQ(starts.size(), 10u);
        EXPECT_EQ(starts.front(), 32);                 // the bottom tick, clamped into the bar
        EXPECT_EQ(image.getPixelAt(34, 20).getAlpha(), 0);  // the first 3 dB step is skipped
        EXPECT_EQ(starts.back(), 80);                  // the top tick, clamped to end at 82
    }
}

TEST(PpmPanelPaintTest, TickOverALitBarShowsAsASeparator) {
    PpmPanel panel;
    setScale(panel, 2);
    panel.pixelScale = 1.0f;
    juce::Image image(juce::Image::ARGB, 60, 60, true);
    const auto& t = *panel.theme;
    {
        juce::Graphics g(image);
        panel.filledBars.assign({juce::Rectangle<float>(0, 10, 60, 20)});
        panel.drawTick(g, {20, 0, 2, 50}, ScaleTick{-30, false, false}, true);
        panel.drawTick(g, {40, 0, 2, 50}, ScaleTick{-30, false, false}, false);
    }
    EXPECT_EQ(image.getPixelAt(20, 5), t.scaleTick);
    EXPECT_EQ(image.getPixelAt(20, 20), t.meterTrack);
    EXPECT_EQ(image.getPixelAt(21, 40), t.scaleTick);
    EXPECT_EQ(image.getPixelAt(40, 5), t.scaleTick);
    EXPECT_EQ(image.getPixelAt(40, 20).getAlpha(), 0);  // not drawn on the bar
    EXPECT_EQ(image.getPixelAt(40, 40), t.scaleTick);
}

}  // namespace
}  // namespace vanalume

//==============================================================================
// Text checks: a software renderer that keeps every glyph drawn with its
// font height and colour, so a test can look for a text in the paint.
namespace vanalume {
namespace {

class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer {
public:
    struct Glyph {
        int code;
        float height;
        juce::Colour colour;
    };

    explicit GlyphRecorder(const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer(image) {}

    void setFill(const juce::FillType& fill) override {
        colour = fill.colour;
        juce::LowLevelGraphicsSoftwareRenderer::setFill(fill);
    }
    void drawGlyph(int code, const juce::AffineTransform& t) override {
        glyphs.push_back({code, getFont().getHeight(), colour});
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph(code, t);
    }

    std::vector<Glyph> glyphs;
    juce::Colour colour;
};

struct Painted {
    std::vector<GlyphRecorder::Glyph> glyphs;

    // Positions where the text (drawn in the font) starts; blanks are not drawn.
    std::vector<std::size_t> find(const juce::Font& font, const juce::String& text) const {
        juce::Array<int> codes;
        juce::Array<float> offsets;
        font.getGlyphPositions(text.removeCharacters(" "), codes, offsets);
        std::vector<std::size_t> hits;
        const auto n = static_cast<std::size_t>(codes.size());
        for (std::size_t i = 0; n > 0 && i + n <= glyphs.size(); ++i) {
            bool same = true;
            for (std::size_t k = 0; k < n && same; ++k)
                same = glyphs[i + k].code == codes[(int)k] &&
                       std::abs(glyphs[i + k].height - font.getHeight()) < 0.01f;
            if (same) hits.push_back(i);
        }
        return hits;
    }
    bool has(const juce::Font& font, const juce::String& text) const { return !find(font, text).empty(); }
};

Painted paintRecorded(PpmPanel& panel) {
    juce::Image image(juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    GlyphRecorder recorder(image);
    {
        juce::Graphics g(recorder);
        panel.paint(g);
    }
    return {recorder.glyphs};
}

MeterSnapshot surroundSnapshot() {
    auto s = stereoSnapshot(-20.0);
    s.channels = 6;
    const double levels[6] = {-10.0, -20.0, -30.0, -40.0, -15.0, -25.0};
    for (int i = 0; i < 6; ++i) s.ppmLevelDb[i] = s.ppmHoldDb[i] = levels[i];
    s.target = -23.0;
    return s;
}

TEST(PpmPanelTextTest, OverCountersNormalAndCompact) {
    PpmPanel panel;
    auto snap = stereoSnapshot(-20.0);
    snap.overs[0] = 1000;
    snap.overs[1] = 3;
    panel.updateMeters(snap);
    const auto& t = *panel.theme;
    const auto overFont = t.uiFont(11.0f, 0);

    panel.setSize(288, 142);
    auto painted = paintRecorded(panel);
    EXPECT_TRUE(painted.has(overFont, "Over L 1000"));
    EXPECT_TRUE(painted.has(overFont, "Over R 3"));
    EXPECT_FALSE(painted.has(overFont, "999+"));

    panel.compact = true;
    panel.setSize(206, 83);
    painted = paintRecorded(panel);
    EXPECT_TRUE(painted.has(overFont, "L 999+"));
    EXPECT_TRUE(painted.has(overFont, "R 3"));

    snap.channels = 1;  // mono: "Over " without a channel name
    panel.updateMeters(snap);
    painted = paintRecorded(panel);
    EXPECT_TRUE(painted.has(overFont, "Over 999+"));
    panel.compact = false;
    panel.setSize(288, 114);
    painted = paintRecorded(panel);
    EXPECT_TRUE(painted.has(overFont, "Over 1000"));
    EXPECT_EQ(panel.filledBars.size(), 1u);
}

TEST(PpmSurroundTest, TotalOversAndHeightsByView) {
    PpmPanel panel;
    auto snap = surroundSnapshot();
    snap.overs[2] = 600;
    snap.overs[4] = 500;
    const auto overFont = panel.theme->uiFont(11.0f, 0);

    struct Case {
        int view;
        int height;
        int extra;
    };
    const Case cases[] = {{0, 226, 0}, {1, 272, 40}, {2, 248, 10}, {3, 200, 0}, {4, 260, 0}, {1, 200, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view);
        panel.surroundView = c.view;
        panel.updateMeters(snap);
        panel.setSize(288, c.height);
        const auto painted = paintRecorded(panel);
        EXPECT_EQ(panel.extraHeight, c.extra);
        EXPECT_TRUE(painted.has(overFont, "Over 1100"));
    }

    panel.compact = true;
    panel.surroundView = 0;
    panel.setSize(206, 147);
    EXPECT_TRUE(paintRecorded(panel).has(overFont, "Over 999+"));
}

TEST(PpmSurroundTest, FilmOrderAndBalanceFallback) {
    PpmPanel panel;
    panel.setSize(288, 186);
    auto snap = surroundSnapshot();
    panel.updateMeters(snap);
    (void)paintRecorded(panel);
    ASSERT_EQ(panel.filledBars.size(), 6u);
    auto rightEnds = [&] {
        std::vector<float> r;
        for (const auto& b : panel.filledBars) r.push_back(b.getRight());
        return r;
    };
    const auto fileOrder = rightEnds();
    // Louder channels end further right: L -10, R -20, C -30, LFE -40, Ls -15, Rs -25.
    EXPECT_GT(fileOrder[0], fileOrder[4]);
    EXPECT_GT(fileOrder[4], fileOrder[1]);
    EXPECT_GT(fileOrder[1], fileOrder[5]);
    EXPECT_GT(fileOrder[5], fileOrder[2]);
    EXPECT_GT(fileOrder[2], fileOrder[3]);

    // The names go with their rows: where each name's glyphs start in the paint.
    const auto nameFont = panel.theme->monoFont(11.0f, 2);
    auto nameAt = [&](const Painted& p, const char* name) {
        const auto hits = p.find(nameFont, name);
        return hits.empty() ? std::size_t(-1) : hits.front();
    };
    auto painted = paintRecorded(panel);
    EXPECT_LT(nameAt(painted, "C"), nameAt(painted, "LFE"));
    EXPECT_LT(nameAt(painted, "LFE"), nameAt(painted, "Ls"));

    panel.channelOrder = 1;  // L C R Ls Rs LFE
    painted = paintRecorded(panel);
    EXPECT_LT(nameAt(painted, "C"), nameAt(painted, "Ls"));
    EXPECT_LT(nameAt(painted, "Ls"), nameAt(painted, "Rs"));
    EXPECT_LT(nameAt(painted, "Rs"), nameAt(painted, "LFE"));
    const auto film = rightEnds();
    const int order[6] = {0, 2, 1, 4, 5, 3};
    for (int j = 0; j < 6; ++j) EXPECT_EQ(film[(std::size_t)j], fileOrder[(std::size_t)order[j]]) << j;
    EXPECT_LT(panel.filledBars[1].getY(), panel.filledBars[2].getY());

    // Balance view: six bars 10 high beside the square; not allowed, the Bars
    // view in its 128 px band centred in the 140 px face (rows 12 high from 27 + 6 + 8).
    panel.channelOrder = 0;
    panel.surroundView = PpmPanel::viewBalance;
    panel.setSize(288, 198);
    panel.updateMeters(snap);
    (void)paintRecorded(panel);
    ASSERT_EQ(panel.filledBars.size(), 6u);
    EXPECT_EQ(panel.filledBars[0].getHeight(), 10.0f);
    panel.balanceAllowed = false;
    (void)paintRecorded(panel);
    ASSERT_EQ(panel.filledBars.size(), 6u);
    EXPECT_EQ(panel.filledBars[0].getHeight(), 12.0f);
    EXPECT_EQ(panel.filledBars[0].getY(), 41.0f);
    EXPECT_EQ(panel.filledBars[5].getY(), 41.0f + 5 * 16);
}

TEST(PpmSurroundTest, NumbersViewHeadersHoldColumnAndRedFigures) {
    PpmPanel panel;
    panel.surroundView = PpmPanel::viewNumbers;
    panel.setSize(288, 178);
    auto snap = surroundSnapshot();
    // Digital: red from -3 dBFS. A hold exactly there is red; -99 dBFS never is.
    snap.ppmHoldDb[0] = -3.0;
    snap.ppmHoldDb[1] = -3.1;
    snap.ppmHoldDb[2] = -99.0;
    panel.updateMeters(snap);
    const auto& t = *panel.theme;
    const auto head = t.uiFont(9.0f, 0);
    const auto fig = t.monoFont(12.0f, 1);

    auto painted = paintRecorded(panel);
    EXPECT_TRUE(painted.has(head, "PEAK"));
    EXPECT_TRUE(painted.has(head, "HOLD"));
    EXPECT_FALSE(painted.has(head, "MAX"));
    auto colourOf = [&](const Painted& p, const juce::String& text) {
        const auto hits = p.find(fig, text);
        return hits.empty() ? juce::Colour() : p.glyphs[hits.front()].colour;
    };
    EXPECT_EQ(colourOf(painted, m("-3.0")), t.danger);
    EXPECT_EQ(colourOf(painted, m("-3.1")), t.textScale);
    EXPECT_EQ(colourOf(painted, m("-99.0")), t.textScale);
    EXPECT_EQ(colourOf(painted, m("-40.0")), t.text);  // the LFE peak

    snap.ppmHoldUntilReset = true;
    panel.updateMeters(snap);
    EXPECT_TRUE(paintRecorded(panel).has(head, "MAX"));

    snap.ppmHoldUntilReset = false;
    snap.ppmMarkerSeconds = 0.0;  // marker off: "--.-" in every hold cell
    panel.updateMeters(snap);
    painted = paintRecorded(panel);
    EXPECT_EQ(painted.find(fig, "--.-").size(), 6u);
    EXPECT_TRUE(painted.has(head, "HOLD"));
}

// Finds runs of a colour along a pixel row: (first x, last x) pairs.
std::vector<std::pair<int, int>> runsOf(const juce::Image& image, int y, juce::Colour colour) {
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < image.getWidth(); ++x) {
        if (image.getPixelAt(x, y) != colour) continue;
        if (!runs.empty() && runs.back().second == x - 1)
            runs.back().second = x;
        else
            runs.push_back({x, x});
    }
    return runs;
}

// Top row of a colour above y at column x.
int topOf(const juce::Image& image, int x, int y, juce::Colour colour) {
    while (y > 0 && image.getPixelAt(x, y - 1) == colour) --y;
    return y;
}

TEST(PpmSurroundTest, LoudnessColumnsAndCombinedBars) {
    PpmPanel panel;
    panel.surroundView = PpmPanel::viewColumns;
    panel.setSize(288, 232);
    auto snap = surroundSnapshot();
    snap.momentary = -23.0;  // at the target: two thirds of the column, level with the target line
    snap.shortTerm = -41.0;  // at the bottom of the loudness scale: nothing lit
    snap.integrated = -60.0;
    panel.updateMeters(snap);
    const auto& t = *panel.theme;
    auto image = panel.createComponentSnapshot(panel.getLocalBounds(), true, 1.0f);
    // Columns 128 high from 35: bottom 163; the target line at 163 - 85.33 = 78.
    const auto lit = runsOf(image, 160, t.accent);
    ASSERT_EQ(lit.size(), 1u);  // M only
    const int mx = (lit[0].first + lit[0].second) / 2;
    EXPECT_EQ(image.getPixelAt(mx, 78), t.indicator);
    EXPECT_EQ(topOf(image, mx, 160, t.accent), 79);

    // Without the loudness tool the channel columns take the whole face.
    panel.loudnessShown = false;
    panel.repaint();
    image = panel.createComponentSnapshot(panel.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE(runsOf(image, 160, t.accent).empty());
    EXPECT_GT(panel.filledBars.back().getRight(), 288 - 8 - 3);

    // Combined: a loudness bar beside every full-range column, none for LFE;
    // Ls and Rs stand 1.49 dB higher than the same reading on L.
    panel.loudnessShown = true;
    panel.surroundView = PpmPanel::viewCombined;
    panel.setSize(288, 238);
    for (int i = 0; i < 6; ++i) snap.channelLoudness[i] = -30.0;
    panel.updateMeters(snap);
    image = panel.createComponentSnapshot(panel.getLocalBounds(), true, 1.0f);
    // Columns from 35, 120 high: bottom 155. -30 LUFS: (−30 + 41) / 27 of 120 = 48.9 px.
    const auto bars = runsOf(image, 152, t.accent);
    ASSERT_EQ(bars.size(), 5u);
    std::vector<int> tops;
    for (const auto& run : bars) tops.push_back(topOf(image, (run.first + run.second) / 2, 152, t.accent));
    EXPECT_NEAR(tops[0], 155 - 48.9, 1.0);
    EXPECT_EQ(tops[1], tops[0]);
    EXPECT_EQ(tops[2], tops[0]);
    EXPECT_NEAR(tops[0] - tops[3], 1.49 / 27.0 * 120.0, 1.0);
    EXPECT_EQ(tops[4], tops[3]);
    // The LFE column (fourth) has no bar: between C's and Ls's bars lies a whole pitch.
    EXPECT_GT(bars[3].first - bars[2].first, bars[1].first - bars[0].first + 20);
}

}  // namespace
}  // namespace vanalume
