// The settings catalogue: the constant description of the plug-in's 34
// settings (section, label, options, default, who reacts to a change, how it
// is saved) and the tables that turn an option index into the number the
// rest of the system works with.
#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace vanalume {

// The id of a settings row; it indexes the catalogue and the view state's
// option indices alike.
enum Row : int {
    rowFftSize = 0,
    rowPlotWeighting = 1,
    rowPeakTracking = 2,
    rowLevelRange = 3,
    rowSnapZoom = 4,
    rowLfeTrace = 5,
    rowSpectroSpeed = 6,
    rowSpectroDirection = 7,
    rowColourRange = 8,
    rowPhaseGain = 9,
    rowPhasePair = 10,
    rowVuReference = 11,
    rowVuMaxMarker = 12,
    rowVuSource = 13,
    rowPpmType = 14,
    rowPpmMarker = 15,
    rowPpmTruePeak = 16,
    rowPpmAlignment = 17,
    rowPpmNordicTop = 18,
    rowPpmNordicRed = 19,
    rowPpmBottom = 20,
    rowSurroundView = 21,
    rowSurroundOrder = 22,
    rowLufsTarget = 23,
    rowMonoRule = 24,
    rowTruePeakCeiling = 25,
    rowResetOnMove = 26,
    rowResetOnLoop = 27,
    rowFollowTransport = 28,
    rowTheme = 29,
    rowAccent = 30,
    rowMeterFaces = 31,
    rowWindowSize = 32,
    rowMeters = 33,
    numRows = 34
};

// The sections of the settings panel.
enum SettingsGroup : int {
    groupSpectrum = 0,
    groupSpectrograph = 1,
    groupVu = 2,
    groupPpm = 3,
    groupLoudness = 4,
    groupTransport = 5,
    groupAppearance = 6,
    groupPhase = 7,
    numSettingsGroups = 8
};

// Who must react when a setting changes.
enum ChangeKind : int {
    changeViewOnly = 0,   // the editor alone
    changeSpectrum = 1,   // the worker rebuilds the spectrum configuration
    changeMeters = 2,     // the worker reconfigures the VU, PPM and loudness meters
    changeTransport = 3   // read by the audio thread and the worker as they run
};

// The name of a section ("Spectrum", ..., "Peak · PPM", ...); empty outside 0..7.
juce::String settingsGroupName(int group);

// The order in which the settings panel shows the sections.
inline constexpr int settingsGroupOrder[numSettingsGroups] = {
    groupSpectrum, groupSpectrograph, groupPhase, groupVu, groupPpm, groupLoudness, groupTransport, groupAppearance};

struct SettingsRow {
    int id = 0;                          // Row
    int group = 0;                       // SettingsGroup
    juce::String label;
    juce::StringArray choices;             // option names in index order
    juce::StringArray choiceDescriptions;  // empty, or longer texts for the row's menu
    int defaultIndex = 0;
    bool editable = true;
    int changeKind = changeViewOnly;     // ChangeKind
    bool isSwitch = false;               // an Off/On setting shown as a switch
    bool outsideSettingsTree = false;    // saved as a top-level state property, not in presets
    int legacyDefault = -1;              // option for a restored "Settings" tree lacking the key, -1 for none
};

// The 34 rows, indexed by Row. Built once on first use; never changes.
const std::array<SettingsRow, numRows>& settingsRows();

// The state key of a row (the row is clamped to 0..33).
juce::Identifier settingKey(int row);

// Option-value tables. Look values up with optionValue, which clamps the index
// into the table.
template <typename T, std::size_t N>
constexpr T optionValue(const T (&table)[N], int index) {
    return table[index < 0 ? 0 : (index >= static_cast<int>(N) ? static_cast<int>(N) - 1 : index)];
}

inline constexpr float levelRangeFloorTable[3] = {-60.0f, -90.0f, -120.0f};            // row 3, dB (top 0 dB)
inline constexpr double spectroSecondsTable[4] = {6.0, 12.0, 24.0, 48.0};               // row 6
inline constexpr float colourRangeBottomTable[5] = {-66.0f, -80.0f, -90.0f, -100.0f, -120.0f};  // row 8, dB
inline constexpr float colourRangeTopTable[5] = {-6.0f, -20.0f, -20.0f, -30.0f, -40.0f};        // row 8, dB
inline constexpr double vuReferenceTable[7] = {-12.0, -14.0, -16.0, -18.0, -20.0, -22.0, -24.0};  // row 11, dBFS
inline constexpr double markerSecondsTable[5] = {0.0, 1.0, 2.0, 5.0, -1.0};  // rows 12, 15; -1 holds until reset
inline constexpr int ppmPresetTable[5] = {4, 0, 1, 2, 3};  // row 14: core PPM preset, 4 = digital sample peak
inline constexpr double ppmAlignmentTable[4] = {-12.0, -15.0, -18.0, -20.0};  // row 17, dBFS
inline constexpr double nordicTopTable[3] = {9.0, 12.0, 15.0};                // row 18, dB
inline constexpr double nordicRedTable[2] = {6.0, 9.0};                       // row 19, dB
inline constexpr int lufsTargetCodeTable[4] = {0, 1, 2, 3};                   // row 23: core loudness target
inline constexpr double lufsTargetTable[4] = {-23.0, -24.0, -16.0, -14.0};    // row 23, LUFS
inline constexpr const char* lufsStandardNameTable[4] = {"EBU R128", "ATSC A/85", "Podcast", "Streaming"};  // row 23
inline constexpr double truePeakCeilingTable[4] = {0.0, -1.0, -2.0, -3.0};    // row 25, dBTP
inline constexpr int windowSizePercentTable[4] = {75, 100, 125, 150};         // row 32

// PPM scale bottoms (row 20) by PPM type (Digital dBFS, DIN dB, Nordic dB,
// BBC scale mark, EBU dB) and option.
inline constexpr double scaleBottomTable[5][3] = {
    {-60.0, -50.0, -40.0}, {-50.0, -40.0, -30.0}, {-42.0, -36.0, -30.0}, {1.0, 1.0, 1.0}, {-12.0, -12.0, -12.0}};

// The scale bottom of a PPM type for an option; BBC and EBU have one option.
double scaleBottomValue(int ppmType, int option);

// Number of scale-bottom options of a PPM type: 3 for Digital, DIN, Nordic, else 1.
int scaleBottomChoiceCount(int ppmType);

// The text of a scale-bottom option, e.g. "−60 dBFS · full scale" or "−30".
juce::String scaleBottomLabel(int ppmType, int option, bool fullScaleSuffix);

}  // namespace vanalume
