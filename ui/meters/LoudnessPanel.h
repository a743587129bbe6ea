// The loudness panel. Stands in with its card header and keys until the
// readings themselves are drawn here.
#pragma once

#include "plugin/Published.h"
#include "ui/Widgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vanalume {

struct Theme;

class LoudnessPanel : public juce::Component {
public:
    LoudnessPanel();

    void updateMeters(const MeterSnapshot& block);
    void paint(juce::Graphics& g) override;
    void resized() override;
    void keyClicked(int index);

    std::function<void()> onPause;
    std::function<void()> onReset;
    const Theme* theme;
    bool compact = false;
    juce::String standardLabel{"EBU R128"};
    double truePeakCeiling = -1.0;
    KeyTrack keys;
    double lastPaintMs = 0.0;
};

}  // namespace vanalume
