// The settings catalogue against its published table, and the option-value
// and scale-bottom helpers.
#include <gtest/gtest.h>

#include "plugin/Settings.h"

#include <set>

using namespace vanalume;

namespace {

juce::String u(const char* s) { return juce::String(juce::CharPointer_UTF8(s)); }

juce::StringArray split(const char* joined) {
    juce::StringArray out;
    if (*joined != '\0') out.addTokens(u(joined), "|", "");
    return out;
}

struct ExpectedRow {
    const char* key;
    int group;
    const char* label;
    const char* choices;  // joined with '|'
    int defaultIndex;
    int kind;
    bool isSwitch;
};

// Written out independently of the implementation, "\u2212" is the minus sign.
const ExpectedRow expectedRows[numRows] = {
    {"fftSize", 0, "FFT size", "2048|4096|8192|16384|32768", 3, 1, false},
    {"plotWeighting", 0, "Plot weighting", "Z|A|C", 0, 1, false},
    {"peakTracking", 0, "Peak tracking", "Off|On", 0, 1, true},
    {"levelRange", 0, "Level range", "\u221260 to 0 dB|\u221290 to 0 dB|\u2212120 to 0 dB", 1, 0, false},
    {"snapZoom", 0, "Snap zoom to bands", "Off|On", 1, 0, true},
    {"lfeTrace", 0, "5.1 LFE trace", "Off|On", 1, 1, true},
    {"spectroSpeed", 1, "Speed", "6 s|12 s|24 s|48 s", 1, 0, false},
    {"spectroDirection", 1, "Direction", "Vertical|Horizontal", 0, 0, false},
    {"colourRange", 1, "Colour range",
     "\u221266 to \u22126 dB|\u221280 to \u221220 dB|\u221290 to \u221220 dB|\u2212100 to \u221230 dB|"
     "\u2212120 to \u221240 dB",
     0, 0, false},
    {"phaseGain", 7, "Goniometer gain", "Auto|Fixed", 0, 0, false},
    {"phasePair", 7, "5.1 correlation pair", "Front L R|Surround Ls Rs", 0, 0, false},
    {"vuReference", 2, "0 VU reference",
     "\u221212 dBFS|\u221214 dBFS|\u221216 dBFS|\u221218 dBFS|\u221220 dBFS|\u221222 dBFS|\u221224 dBFS", 3, 2, false},
    {"vuMaxMarker", 2, "Max marker", "Off|1 s|2 s|5 s|Hold", 2, 2, false},
    {"vuSource", 2, "5.1 VU source", "Fold-down|Front L R|Centre", 0, 2, false},
    {"ppmType", 3, "Type", "Digital|Type I DIN|Type I Nordic|Type IIa BBC|Type IIb EBU", 0, 2, false},
    {"ppmMarker", 3, "Peak marker", "Off|1 s|2 s|5 s|Hold", 2, 2, false},
    {"ppmTruePeak", 3, "True peak", "Off|On", 1, 2, true},
    {"ppmAlignment", 3, "Alignment", "\u221212 dBFS|\u221215 dBFS|\u221218 dBFS|\u221220 dBFS", 2, 2, false},
    {"ppmNordicTop", 3, "Nordic top of scale", "+9|+12|+15", 1, 0, false},
    {"ppmNordicRed", 3, "Nordic red zone from", "+6|+9", 0, 0, false},
    {"ppmBottomRow", 3, "Scale bottom", "Full|Raised|Raised more", 0, 0, false},
    {"surroundView", 3, "5.1 meter view", "Bars|Columns|Combined|Numbers|Balance", 1, 0, false},
    {"surroundOrder", 3, "5.1 channel order", "Broadcast|Film", 0, 0, false},
    {"lufsTarget", 4, "Target", "\u221223 LUFS|\u221224 LUFS|\u221216 LUFS|\u221214 LUFS", 0, 2, false},
    {"monoRule", 4, "Mono rule", "Standard|Dual mono", 0, 2, false},
    {"truePeakCeiling", 4, "True peak ceiling", "0 dBTP|\u22121 dBTP|\u22122 dBTP|\u22123 dBTP", 1, 0, false},
    {"resetOnMove", 5, "Reset when playhead moves", "Off|On", 1, 3, true},
    {"resetOnLoop", 5, "Reset on loop wrap", "Off|On", 1, 3, true},
    {"followTransport", 5, "Follow transport", "Off|On", 1, 3, true},
    {"theme", 6, "Theme", "Graphite|Daylight", 0, 0, false},
    {"accent", 6, "Accent", "Blue|Green|Violet|Amber", 0, 0, false},
    {"meterFaces", 6, "Meter faces", "Modern", 0, 0, false},
    {"windowSize", 6, "Window size", "75 %|100 %|125 %|150 %", 1, 0, false},
    {"meters", 6, "Meters", "Auto|Normal|Compact", 0, 0, false},
};

struct ExpectedDescriptions {
    int row;
    const char* texts;
};

const ExpectedDescriptions expectedDescriptions[] = {
    {9, "Auto \u00b7 fits the signal|Fixed \u00b7 0 dBFS at the edge"},
    {12, "Off|1 s|2 s|5 s|Hold until reset"},
    {13, "Fold-down \u00b7 Lo Ro (ITU-R BS.775)|Front L R|Centre \u00b7 one meter"},
    {14, "Digital (IEC 60268-18)|Type I, DIN scale|Type I, Nordic scale|Type IIa, BBC scale|Type IIb, EBU scale"},
    {15, "Off|1 s|2 s|5 s|Hold until reset"},
    {17, "\u221212 dBFS|\u221215 dBFS|\u221218 dBFS \u00b7 EBU R68|\u221220 dBFS \u00b7 SMPTE RP 155"},
    {21, "Bars \u00b7 six across|Columns \u00b7 with M, S, I|Combined \u00b7 peak and loudness per channel|"
         "Numbers \u00b7 peak and hold|Balance \u00b7 square and bars"},
    {22, "Broadcast \u00b7 L R C LFE Ls Rs|Film \u00b7 L C R Ls Rs LFE"},
    {23, "\u221223 LUFS \u00b7 EBU R128|\u221224 LUFS \u00b7 ATSC A/85|\u221216 LUFS \u00b7 Podcast|"
         "\u221214 LUFS \u00b7 Streaming"},
    {24, "Standard (BS.1770: one channel)|Dual mono (+3 dB)"},
};

}  // namespace

TEST(SettingsCatalogue, EveryRowMatchesTheTable) {
    const auto& rows = settingsRows();
    for (int i = 0; i < numRows; ++i) {
        SCOPED_TRACE(i);
        const SettingsRow& r = rows[static_cast<std::size_t>(i)];
        const ExpectedRow& e = expectedRows[i];
        EXPECT_EQ(r.id, i);
        EXPECT_EQ(settingKey(i).toString(), juce::String(e.key));
        EXPECT_EQ(r.group, e.group);
        EXPECT_EQ(r.label, u(e.label));
        EXPECT_EQ(r.choices, split(e.choices));
        EXPECT_EQ(r.defaultIndex, e.defaultIndex);
        EXPECT_TRUE(r.defaultIndex >= 0 && r.defaultIndex < r.choices.size());
        EXPECT_EQ(r.changeKind, e.kind);
        EXPECT_EQ(r.isSwitch, e.isSwitch);
        EXPECT_EQ(r.editable, i != 31);
        EXPECT_EQ(r.outsideSettingsTree, i == 32 || i == 33);
        EXPECT_EQ(r.legacyDefault, i == 21 ? 0 : -1);

        juce::StringArray descriptions;
        for (const auto& d : expectedDescriptions)
            if (d.row == i) descriptions = split(d.texts);
        EXPECT_EQ(r.choiceDescriptions, descriptions);
    }
}

TEST(SettingsCatalogue, TableIsBuiltOnceAndKeysAreDistinct) {
    EXPECT_EQ(&settingsRows(), &settingsRows());
    std::set<juce::String> keys;
    for (int i = 0; i < numRows; ++i) keys.insert(settingKey(i).toString());
    EXPECT_EQ(keys.size(), static_cast<std::size_t>(numRows));
    EXPECT_EQ(settingKey(40).toString(), "meters");
    EXPECT_EQ(settingKey(-3).toString(), "fftSize");
}

TEST(SettingsCatalogue, Groups) {
    const char* names[] = {"Spectrum", "Spectrograph", "VU", "Peak \u00b7 PPM",
                           "Loudness", "Transport",    "Appearance", "Phase"};
    for (int g = 0; g < numSettingsGroups; ++g) EXPECT_EQ(settingsGroupName(g), u(names[g])) << g;
    EXPECT_EQ(settingsGroupName(-1), juce::String());
    EXPECT_EQ(settingsGroupName(8), juce::String());
    const int order[] = {0, 1, 7, 2, 3, 4, 5, 6};
    for (int i = 0; i < numSettingsGroups; ++i) EXPECT_EQ(settingsGroupOrder[i], order[i]);
}

TEST(SettingsCatalogue, OptionValueTablesMatchTheirRowsAndClamp) {
    // Each table has one value per option of its row.
    const auto& rows = settingsRows();
    auto choices = [&](int row) { return rows[static_cast<std::size_t>(row)].choices.size(); };
    EXPECT_EQ(choices(rowLevelRange), 3);
    EXPECT_EQ(choices(rowSpectroSpeed), 4);
    EXPECT_EQ(choices(rowColourRange), 5);
    EXPECT_EQ(choices(rowVuReference), 7);
    EXPECT_EQ(choices(rowVuMaxMarker), 5);
    EXPECT_EQ(choices(rowPpmMarker), 5);
    EXPECT_EQ(choices(rowPpmType), 5);
    EXPECT_EQ(choices(rowPpmAlignment), 4);
    EXPECT_EQ(choices(rowPpmNordicTop), 3);
    EXPECT_EQ(choices(rowPpmNordicRed), 2);
    EXPECT_EQ(choices(rowLufsTarget), 4);
    EXPECT_EQ(choices(rowTruePeakCeiling), 4);
    EXPECT_EQ(choices(rowWindowSize), 4);

    struct Case {
        double got;
        double want;
    };
    const Case cases[] = {
        {optionValue(levelRangeFloorTable, 0), -60},   {optionValue(levelRangeFloorTable, 2), -120},
        {optionValue(levelRangeFloorTable, 9), -120},  {optionValue(levelRangeFloorTable, -4), -60},
        {optionValue(spectroSecondsTable, 3), 48},     {optionValue(colourRangeBottomTable, 4), -120},
        {optionValue(colourRangeTopTable, 1), -20},    {optionValue(colourRangeTopTable, 3), -30},
        {optionValue(vuReferenceTable, 3), -18},       {optionValue(vuReferenceTable, 6), -24},
        {optionValue(markerSecondsTable, 3), 5},       {optionValue(markerSecondsTable, 4), -1},
        {optionValue(ppmPresetTable, 0), 4},           {optionValue(ppmPresetTable, 4), 3},
        {optionValue(ppmAlignmentTable, 2), -18},      {optionValue(nordicTopTable, 2), 15},
        {optionValue(nordicRedTable, 1), 9},           {optionValue(lufsTargetCodeTable, 3), 3},
        {optionValue(lufsTargetTable, 2), -16},        {optionValue(truePeakCeilingTable, 1), -1},
        {optionValue(windowSizePercentTable, 0), 75},  {optionValue(windowSizePercentTable, 99), 150},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << i;
    EXPECT_STREQ(optionValue(lufsStandardNameTable, 1), "ATSC A/85");
    EXPECT_STREQ(optionValue(lufsStandardNameTable, -1), "EBU R128");
}

TEST(SettingsCatalogue, ScaleBottoms) {
    struct Case {
        int type, option;
        double value;
    };
    const Case values[] = {{0, 0, -60}, {0, 2, -40}, {1, 1, -40}, {2, 0, -42}, {2, 7, -30}, {3, 2, 1},
                           {-1, 1, -50}, {9, 0, -12}, {4, 1, -12}, {1, -3, -50}};
    for (const auto& c : values) EXPECT_EQ(scaleBottomValue(c.type, c.option), c.value) << c.type << "," << c.option;

    const int counts[][2] = {{-1, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 1}, {4, 1}, {9, 1}};
    for (const auto& c : counts) EXPECT_EQ(scaleBottomChoiceCount(c[0]), c[1]) << c[0];

    struct Label {
        int type, option;
        bool suffix;
        const char* text;
    };
    const Label labels[] = {
        {0, 0, true, "\u221260 dBFS \u00b7 full scale"},
        {0, 1, true, "\u221250 dBFS"},
        {1, 2, true, "\u221230"},
        {3, 0, true, "1 \u00b7 full scale"},
        {3, 2, true, "1 \u00b7 full scale"},
        {4, 1, false, "\u221212"},
        {2, -5, true, "\u221242 \u00b7 full scale"},
        {0, 0, false, "\u221260 dBFS"},
        {-2, 2, false, "\u221240 dBFS"},
    };
    for (const auto& l : labels)
        EXPECT_EQ(scaleBottomLabel(l.type, l.option, l.suffix), u(l.text)) << l.type << "," << l.option;
}
