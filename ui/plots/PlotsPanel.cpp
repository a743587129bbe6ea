#include "ui/plots/PlotsPanel.h"

#include "ui/Drawing.h"
#include "ui/Theme.h"

namespace vanalume {

PlotsPanel::PlotsPanel() : theme(getTheme(false, 0)) {
    setOpaque(false);
    addAndMakeVisible(plotView);
}

void PlotsPanel::setOptions(const SpectrumOptions& newOptions, Bands, Decay) {
    options = newOptions;
    plotView.setOptions(newOptions);
}

void PlotsPanel::resized() { plotView.setBounds(getLocalBounds().withTrimmedTop(31)); }

void PlotsPanel::paint(juce::Graphics& g) {
    const juce::String title = options.showSpectrum && options.showSpectrograph ? "Spectrum " + juce::String("/ Spectrograph")
                               : options.showSpectrograph                       ? "Spectrograph"
                                                                                : "Spectrum";
    drawSectionHeader(g, title, getLocalBounds().toFloat().withHeight(23.0f), *theme);
}

}  // namespace vanalume
