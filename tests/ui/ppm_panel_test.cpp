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
    panel.readings.markerMode = 1;
    panel.readings.markerSecondsTenths = 20;
    EXPECT_EQ(panel.subtitleText(), "True peak" + dot + "hold 2 s");
    panel.readings.markerSecondsTenths = 15;
    EXPECT_EQ(panel.subtitleText(), "True peak" + dot + "hold 1.5 s");
    panel.readings.truePeak = 0;
    panel.readings.markerMode = 0;
    EXPECT_EQ(panel.subtitleText(), "Sample peak" + dot + "no hold");
    panel.readings.subtitleType = 4;
    panel.readings.markerMode = 2;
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
    EXPECT_EQ(spans[0].end - spans[0].start, (float)panel.tickThickness(194.0f));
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
            EXPECT_EQ(s.end - s.start, (float)panel.tickThickness(194.0f));
        } else {
            EXPECT_EQ(s.end - s.start, three ? 2.0f : 1.0f);
        }
    }
    EXPECT_EQ(aligned, 1);

    // Short bar: no separator list, thick alignment marks.
    EXPECT_TRUE(panel.tickPositions(18.0f, 50.0f, false).empty());
    EXPECT_EQ(panel.tickThickness(50.0f), 3);

    // At scale 2 the spans stay on whole device pixels.
    panel.pixelScale = 2.0f;
    for (const auto& s : panel.tickPositions(32.0f, 194.0f, false)) {
        EXPECT_FLOAT_EQ(s.start * 2.0f, std::round(s.start * 2.0f));
        EXPECT_FLOAT_EQ(s.end * 2.0f, std::round(s.end * 2.0f));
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
