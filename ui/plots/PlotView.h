// The plot view: spectrum above spectrograph. Stands in with an empty plot
// until the views themselves are drawn here.
#pragma once

#include "plugin/Published.h"
#include "plugin/ViewState.h"
#include "ui/plots/PlotScales.h"
#include "ui/plots/Spectrograph.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vanalume {

struct Theme;

class PlotView : public juce::Component {
public:
    PlotView();

    void paint(juce::Graphics& g) override;
    void setOptions(const SpectrumOptions& newOptions);
    void setZoomState(const ZoomState& zoom);
    void spectrumArrived();

    std::function<void(const ZoomState&)> onZoomChanged;
    const Theme* theme;
    SpectrumOptions options;
    const SpectrumSnapshot* snapshot = nullptr;  // the editor's display copy; never owned
    Spectrograph spectrograph;
    double loHz = 20.0, hiHz = 20000.0;
    bool levelZoomed = false;
    float loDb = -90.0f, hiDb = 0.0f;
    float split = 0.6f;
    double lastPaintMs = 0.0;
    int paintCount = 0;
};

}  // namespace vanalume
