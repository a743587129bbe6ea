#include "plugin/ViewState.h"

#include <algorithm>

namespace vanalume {

namespace {

template <std::size_t N>
juce::String pick(const char* const (&names)[N], int index, int first = 0) {
    const int i = index - first;
    return (i >= 0 && i < static_cast<int>(N)) ? juce::String(names[i]) : juce::String();
}

// The PPM type that row 20 currently applies to.
int currentPpmType(const ViewState& vs) { return juce::jlimit(0, 4, vs.settings[rowPpmType].load()); }

}  // namespace

juce::String toolName(int tool) {
    static const char* const names[] = {"Spectrum", "Spectrograph", "VU", "PPM", "LUFS", "Phase"};
    return pick(names, tool);
}

juce::String styleName(int style) {
    static const char* const names[] = {"RTA Bars", "RTA Line", "RTA + FFT"};
    return pick(names, style);
}

juce::String decayName(int decay) {
    static const char* const names[] = {"F (Fast)", "0.25 s", "0.5 s", "S (Slow)", "2 s",
                                        "4 s",      "10 s",   "Peak",  "Avg"};
    return pick(names, decay);
}

juce::String channelViewName(int channelView) {
    static const char* const names[] = {"Stereo", "L", "R", "Sum"};
    return pick(names, channelView);
}

juce::String bandsName(int bands) {
    static const char* const names[] = {"Octave", "1/3 oct", "1/6 oct", "1/12 oct", "1/24 oct", "1/48 oct"};
    return pick(names, bands, bandsOctave);
}

ViewState::ViewState() {
    for (auto& s : show) s.store(true);
    show[toolPhase].store(false);
    for (auto& s : settings) s.store(0);
    for (auto& b : ppmBottom) b.store(0);

    const auto& rows = settingsRows();
    for (int i = 0; i < numRows; ++i)
        if (i != rowPpmBottom) settings[i].exchange(rows[static_cast<std::size_t>(i)].defaultIndex);
}

void ViewState::setSetting(int row, int value) {
    if (row < 0 || row >= numRows) return;

    if (row == rowPpmBottom) {
        const int t = currentPpmType(*this);
        ppmBottom[t].exchange(juce::jlimit(0, t <= 2 ? 2 : 0, value));
    } else {
        const SettingsRow& r = settingsRows()[static_cast<std::size_t>(row)];
        settings[row].exchange(juce::jlimit(0, juce::jmax(0, r.choices.size() - 1), value));

        if (row == rowLevelRange) levelZoomed.exchange(false);
        if (row == rowWindowSize) sizeChosen.exchange(true);

        if (r.changeKind == changeSpectrum) spectrumConfigCounter.fetch_add(1);
        if (r.changeKind == changeMeters) meterConfigCounter.fetch_add(1);
    }

    changeCounter.fetch_add(1);
}

int ViewState::getSetting(int row) const {
    if (row < 0 || row >= numRows) return 0;
    if (row == rowPpmBottom) return ppmBottom[currentPpmType(*this)].load();
    return settings[row].load();
}

void ViewState::setPresetName(const juce::String& name) {
    const juce::ScopedLock lock(presetLock);
    presetName = name;
}

juce::String ViewState::getPresetName() const {
    const juce::ScopedLock lock(presetLock);
    return presetName;
}

ZoomState ViewState::zoom() const {
    return ZoomState{loHz.load(), hiHz.load(), levelZoomed.load(), loDb.load(), hiDb.load(), split.load()};
}

void ViewState::storeZoom(const ZoomState& zoom) {
    loHz.exchange(zoom.loHz);
    hiHz.exchange(zoom.hiHz);
    loDb.exchange(zoom.loDb);
    hiDb.exchange(zoom.hiDb);
    levelZoomed.exchange(zoom.levelZoomed);
    split.exchange(std::clamp(zoom.split, 0.2f, 0.85f));
}

}  // namespace vanalume
