// The editor's card for the spectrum and the spectrograph: a header (one row
// or two) with the title, a colour legend, the Bands and Decay drop-downs and
// the channel keys, above the plot view. Its handlers only forward choices;
// the selections come back with the next setOptions.
#pragma once

#include "plugin/ViewState.h"
#include "ui/Widgets.h"
#include "ui/plots/PlotView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vanalume {

struct LegendEntry {
    juce::uint32 colour = 0;
    juce::String label;
};

// Menu texts of the Bands values 2..7 and the Decay values 0..8, and the
// Decay value shown in the closed drop-down.
extern const char* const bandsChoices[6];
extern const char* const decayChoices[9];
extern const char* const decayShortLabels[9];

class PlotsPanel : public juce::Component {
public:
    PlotsPanel();
    ~PlotsPanel() override;

    std::function<void(Bands)> onBands;
    std::function<void(Decay)> onDecay;
    std::function<void(ChannelView)> onChannelView;
    const Theme* theme;
    SpectrumOptions options;
    DropDown bandsDropDown;
    DropDown decayDropDown;
    KeyTrack channelTrack;
    PlotView plotView;
    juce::Rectangle<int> legendBounds, titleBounds;
    bool twoRows = false;

    void setOptions(const SpectrumOptions& o, Bands bands, Decay decay);
    // Hands a palette to the panel, its widgets and the plot view.
    void setTheme(const Theme* palette);
    std::vector<LegendEntry> legendEntries() const;

    // The change handlers the widgets call (menu index or key index).
    void bandsChosen(int index);
    void decayChosen(int index);
    void channelChosen(int index);

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    int legendWidth() const;
    int titleWidth() const;
};

}  // namespace vanalume
