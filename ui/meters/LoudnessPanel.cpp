#include "ui/meters/LoudnessPanel.h"

#include "ui/Drawing.h"
#include "ui/Theme.h"

namespace vanalume {

LoudnessPanel::LoudnessPanel()
    : theme(getTheme(false, 0)), keys(KeyTrack::Mode::action, true, std::vector<juce::String>{"Pause", "Reset"}) {
    keys.onClick = [this](int index) { keyClicked(index); };
    addAndMakeVisible(keys);
}

void LoudnessPanel::updateMeters(const MeterSnapshot&) {}

void LoudnessPanel::keyClicked(int index) {
    if (index == 0 && onPause) onPause();
    if (index == 1 && onReset) onReset();
}

void LoudnessPanel::resized() {
    const int w = keys.getIdealWidth();
    keys.setBounds(getWidth() - w, 0, w, 23);
}

void LoudnessPanel::paint(juce::Graphics& g) {
    drawSectionHeader(g, "Loudness", getLocalBounds().toFloat().withHeight(23.0f), *theme);
}

}  // namespace vanalume
