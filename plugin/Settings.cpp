#include "plugin/Settings.h"

#include <cmath>

namespace vanalume {

// UTF-8 pieces, kept as separate literals so that the hex escapes end where
// they should when the compiler joins them to the following text.
#define VL_MINUS "\xe2\x88\x92" /* U+2212 MINUS SIGN */
#define VL_DOT "\xc2\xb7"       /* U+00B7 MIDDLE DOT */

namespace {

juce::String utf8(const char* text) { return juce::String(juce::CharPointer_UTF8(text)); }

juce::StringArray texts(std::initializer_list<const char*> list) {
    juce::StringArray out;
    for (const char* t : list) out.add(utf8(t));
    return out;
}

struct RowSpec {
    int group;
    const char* label;
    std::initializer_list<const char*> choices;
    std::initializer_list<const char*> descriptions;
    int defaultIndex;
    int changeKind;
    bool isSwitch;
};

std::array<SettingsRow, numRows> buildRows() {
    const RowSpec specs[numRows] = {
        {groupSpectrum, "FFT size", {"2048", "4096", "8192", "16384", "32768"}, {}, 3, changeSpectrum, false},
        {groupSpectrum, "Plot weighting", {"Z", "A", "C"}, {}, 0, changeSpectrum, false},
        {groupSpectrum, "Peak tracking", {"Off", "On"}, {}, 0, changeSpectrum, true},
        {groupSpectrum, "Level range",
         {VL_MINUS "60 to 0 dB", VL_MINUS "90 to 0 dB", VL_MINUS "120 to 0 dB"}, {}, 1, changeViewOnly, false},
        {groupSpectrum, "Snap zoom to bands", {"Off", "On"}, {}, 1, changeViewOnly, true},
        {groupSpectrum, "5.1 LFE trace", {"Off", "On"}, {}, 1, changeSpectrum, true},
        {groupSpectrograph, "Speed", {"6 s", "12 s", "24 s", "48 s"}, {}, 1, changeViewOnly, false},
        {groupSpectrograph, "Direction", {"Vertical", "Horizontal"}, {}, 0, changeViewOnly, false},
        {groupSpectrograph, "Colour range",
         {VL_MINUS "66 to " VL_MINUS "6 dB", VL_MINUS "80 to " VL_MINUS "20 dB", VL_MINUS "90 to " VL_MINUS "20 dB",
          VL_MINUS "100 to " VL_MINUS "30 dB", VL_MINUS "120 to " VL_MINUS "40 dB"},
         {}, 0, changeViewOnly, false},
        {groupPhase, "Goniometer gain", {"Auto", "Fixed"},
         {"Auto " VL_DOT " fits the signal", "Fixed " VL_DOT " 0 dBFS at the edge"}, 0, changeViewOnly, false},
        {groupPhase, "5.1 correlation pair", {"Front L R", "Surround Ls Rs"}, {}, 0, changeViewOnly, false},
        {groupVu, "0 VU reference",
         {VL_MINUS "12 dBFS", VL_MINUS "14 dBFS", VL_MINUS "16 dBFS", VL_MINUS "18 dBFS", VL_MINUS "20 dBFS",
          VL_MINUS "22 dBFS", VL_MINUS "24 dBFS"},
         {}, 3, changeMeters, false},
        {groupVu, "Max marker", {"Off", "1 s", "2 s", "5 s", "Hold"},
         {"Off", "1 s", "2 s", "5 s", "Hold until reset"}, 2, changeMeters, false},
        {groupVu, "5.1 VU source", {"Fold-down", "Front L R", "Centre"},
         {"Fold-down " VL_DOT " Lo Ro (ITU-R BS.775)", "Front L R", "Centre " VL_DOT " one meter"}, 0, changeMeters,
         false},
        {groupPpm, "Type", {"Digital", "Type I DIN", "Type I Nordic", "Type IIa BBC", "Type IIb EBU"},
         {"Digital (IEC 60268-18)", "Type I, DIN scale", "Type I, Nordic scale", "Type IIa, BBC scale",
          "Type IIb, EBU scale"},
         0, changeMeters, false},
        {groupPpm, "Peak marker", {"Off", "1 s", "2 s", "5 s", "Hold"},
         {"Off", "1 s", "2 s", "5 s", "Hold until reset"}, 2, changeMeters, false},
        {groupPpm, "True peak", {"Off", "On"}, {}, 1, changeMeters, true},
        {groupPpm, "Alignment", {VL_MINUS "12 dBFS", VL_MINUS "15 dBFS", VL_MINUS "18 dBFS", VL_MINUS "20 dBFS"},
         {VL_MINUS "12 dBFS", VL_MINUS "15 dBFS", VL_MINUS "18 dBFS " VL_DOT " EBU R68",
          VL_MINUS "20 dBFS " VL_DOT " SMPTE RP 155"},
         2, changeMeters, false},
        {groupPpm, "Nordic top of scale", {"+9", "+12", "+15"}, {}, 1, changeViewOnly, false},
        {groupPpm, "Nordic red zone from", {"+6", "+9"}, {}, 0, changeViewOnly, false},
        {groupPpm, "Scale bottom", {"Full", "Raised", "Raised more"}, {}, 0, changeViewOnly, false},
        {groupPpm, "5.1 meter view", {"Bars", "Columns", "Combined", "Numbers", "Balance"},
         {"Bars " VL_DOT " six across", "Columns " VL_DOT " with M, S, I",
          "Combined " VL_DOT " peak and loudness per channel", "Numbers " VL_DOT " peak and hold",
          "Balance " VL_DOT " square and bars"},
         1, changeViewOnly, false},
        {groupPpm, "5.1 channel order", {"Broadcast", "Film"},
         {"Broadcast " VL_DOT " L R C LFE Ls Rs", "Film " VL_DOT " L C R Ls Rs LFE"}, 0, changeViewOnly, false},
        {groupLoudness, "Target", {VL_MINUS "23 LUFS", VL_MINUS "24 LUFS", VL_MINUS "16 LUFS", VL_MINUS "14 LUFS"},
         {VL_MINUS "23 LUFS " VL_DOT " EBU R128", VL_MINUS "24 LUFS " VL_DOT " ATSC A/85",
          VL_MINUS "16 LUFS " VL_DOT " Podcast", VL_MINUS "14 LUFS " VL_DOT " Streaming"},
         0, changeMeters, false},
        {groupLoudness, "Mono rule", {"Standard", "Dual mono"},
         {"Standard (BS.1770: one channel)", "Dual mono (+3 dB)"}, 0, changeMeters, false},
        {groupLoudness, "True peak ceiling", {"0 dBTP", VL_MINUS "1 dBTP", VL_MINUS "2 dBTP", VL_MINUS "3 dBTP"}, {}, 1,
         changeViewOnly, false},
        {groupTransport, "Reset when playhead moves", {"Off", "On"}, {}, 1, changeTransport, true},
        {groupTransport, "Reset on loop wrap", {"Off", "On"}, {}, 1, changeTransport, true},
        {groupTransport, "Follow transport", {"Off", "On"}, {}, 1, changeTransport, true},
        {groupAppearance, "Theme", {"Graphite", "Daylight"}, {}, 0, changeViewOnly, false},
        {groupAppearance, "Accent", {"Blue", "Green", "Violet", "Amber"}, {}, 0, changeViewOnly, false},
        {groupAppearance, "Meter faces", {"Modern"}, {}, 0, changeViewOnly, false},
        {groupAppearance, "Window size", {"75 %", "100 %", "125 %", "150 %"}, {}, 1, changeViewOnly, false},
        {groupAppearance, "Meters", {"Auto", "Normal", "Compact"}, {}, 0, changeViewOnly, false},
    };

    std::array<SettingsRow, numRows> rows;
    for (int i = 0; i < numRows; ++i) {
        const RowSpec& s = specs[i];
        SettingsRow& r = rows[static_cast<std::size_t>(i)];
        r.id = i;
        r.group = s.group;
        r.label = utf8(s.label);
        r.choices = texts(s.choices);
        r.choiceDescriptions = texts(s.descriptions);
        r.defaultIndex = s.defaultIndex;
        r.editable = (i != rowMeterFaces);
        r.changeKind = s.changeKind;
        r.isSwitch = s.isSwitch;
        r.outsideSettingsTree = (i == rowWindowSize || i == rowMeters);
        r.legacyDefault = (i == rowSurroundView) ? 0 : -1;
    }
    return rows;
}

int clampRow(int row) { return juce::jlimit(0, numRows - 1, row); }

int clampPpmType(int ppmType) { return juce::jlimit(0, 4, ppmType); }

int limitScaleBottomOption(int type, int option) {
    if (option < 0) return 0;
    return juce::jmin(option, type <= 2 ? 2 : 0);
}

}  // namespace

juce::String settingsGroupName(int group) {
    switch (group) {
        case groupSpectrum: return "Spectrum";
        case groupSpectrograph: return "Spectrograph";
        case groupVu: return "VU";
        case groupPpm: return utf8("Peak " VL_DOT " PPM");
        case groupLoudness: return "Loudness";
        case groupTransport: return "Transport";
        case groupAppearance: return "Appearance";
        case groupPhase: return "Phase";
        default: return {};
    }
}

const std::array<SettingsRow, numRows>& settingsRows() {
    static const std::array<SettingsRow, numRows> rows = buildRows();
    return rows;
}

juce::Identifier settingKey(int row) {
    static const std::array<juce::Identifier, numRows> keys = [] {
        const char* names[numRows] = {
            "fftSize",      "plotWeighting",   "peakTracking",   "levelRange",   "snapZoom",        "lfeTrace",
            "spectroSpeed", "spectroDirection", "colourRange",   "phaseGain",    "phasePair",       "vuReference",
            "vuMaxMarker",  "vuSource",        "ppmType",        "ppmMarker",    "ppmTruePeak",     "ppmAlignment",
            "ppmNordicTop", "ppmNordicRed",    "ppmBottomRow",   "surroundView", "surroundOrder",   "lufsTarget",
            "monoRule",     "truePeakCeiling", "resetOnMove",    "resetOnLoop",  "followTransport", "theme",
            "accent",       "meterFaces",      "windowSize",     "meters"};
        std::array<juce::Identifier, numRows> ids;
        for (int i = 0; i < numRows; ++i) ids[static_cast<std::size_t>(i)] = juce::Identifier(names[i]);
        return ids;
    }();
    return keys[static_cast<std::size_t>(clampRow(row))];
}

double scaleBottomValue(int ppmType, int option) {
    const int t = clampPpmType(ppmType);
    return scaleBottomTable[t][limitScaleBottomOption(t, option)];
}

int scaleBottomChoiceCount(int ppmType) { return clampPpmType(ppmType) <= 2 ? 3 : 1; }

juce::String scaleBottomLabel(int ppmType, int option, bool fullScaleSuffix) {
    const int t = clampPpmType(ppmType);
    const auto v = static_cast<long long>(std::llround(scaleBottomValue(t, option)));
    juce::String text = v < 0 ? utf8(VL_MINUS) + juce::String(-v) : juce::String(v);
    if (t == 0) text << " dBFS";
    if (fullScaleSuffix && limitScaleBottomOption(t, option) == 0) text << utf8(" " VL_DOT " full scale");
    return text;
}

#undef VL_MINUS
#undef VL_DOT

}  // namespace vanalume
