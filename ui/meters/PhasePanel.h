// The phase panel: goniometer, correlation meter and 5.1 balance. Stands in
// with its card header until the views themselves are drawn here.
#pragma once

#include "plugin/Published.h"
#include "ui/meters/PpmPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vanalume {

struct Theme;

class PhasePanel : public juce::Component {
public:
    PhasePanel();

    void paint(juce::Graphics& g) override;
    void updateMeters(const MeterSnapshot& block, const PpmScale& scale);
    void pushGoniometerSamples(const float* left, const float* right, int count);

    const Theme* theme;
    int mode = 0;  // 0 stereo, 1 mono, 2 surround 5.1
    int correlationPair = 0;
    bool fixedGain = false;
    int writeIndex = 0;
    int fill = 0;
    int newest = 0;
    int emptyTicks = 0;
    float envelope = 0.0f;
    bool dirty = true;
};

}  // namespace vanalume
