#include "ui/meters/PpmPanel.h"

#include "ui/Drawing.h"
#include "ui/JuceCompat.h"
#include "ui/Theme.h"

namespace vanalume {

PpmPanel::PpmPanel()
    : theme(getTheme(false, 0)), resetKey(KeyTrack::Mode::action, true, std::vector<juce::String>{"Reset"}) {
    resetKey.onClick = [this](int) {
        if (onReset) onReset();
    };
    addAndMakeVisible(resetKey);
}

void PpmPanel::updateMeters(const MeterSnapshot& m) {
    readings.channels = m.channels;
    readings.scaleType = m.ppmScaleType;
}

void PpmPanel::rebuildScale() {}

void PpmPanel::resized() {
    const int w = resetKey.getIdealWidth();
    resetKey.setBounds(getWidth() - w, 0, w, 23);
}

void PpmPanel::paint(juce::Graphics& g) {
    drawSectionHeader(g, "Peak " + compat::middleDot() + " PPM", getLocalBounds().toFloat().withHeight(23.0f), *theme);
}

}  // namespace vanalume
