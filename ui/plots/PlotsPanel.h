// The card of the spectrum and the spectrograph: header and the plot view.
// Stands in with its header until the header controls are drawn here.
#pragma once

#include "plugin/ViewState.h"
#include "ui/plots/PlotView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vanalume {

struct Theme;

class PlotsPanel : public juce::Component {
public:
    PlotsPanel();

    void paint(juce::Graphics& g) override;
    void resized() override;
    void setOptions(const SpectrumOptions& newOptions, Bands bands, Decay decay);

    std::function<void(Bands)> onBands;
    std::function<void(Decay)> onDecay;
    std::function<void(ChannelView)> onChannelView;
    const Theme* theme;
    SpectrumOptions options;
    PlotView plotView;
};

}  // namespace vanalume
