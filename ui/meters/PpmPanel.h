// The peak programme meter panel. Stands in with its card header and key
// until the meter itself is drawn here.
#pragma once

#include "plugin/Published.h"
#include "ui/Widgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vanalume {

struct Theme;

// Maps dBFS to a fraction of a bar for one PPM standard.
struct PpmScale {
    double bottom = -60.0;
    double top = 0.0;
};

// The values the panel draws.
struct PpmReadings {
    int channels = 2;
    int scaleType = 0;  // the scale the meter runs with
};

class PpmPanel : public juce::Component {
public:
    PpmPanel();

    void paint(juce::Graphics& g) override;
    void resized() override;
    void updateMeters(const MeterSnapshot& m);
    void rebuildScale();

    std::function<void()> onReset;
    const Theme* theme;
    PpmReadings readings;
    double nordicTop = 12.0;
    double nordicRedFrom = 6.0;
    int scaleBottomOption[5] = {};
    int surroundView = 0;
    int channelOrder = 0;
    bool loudnessShown = true;
    bool balanceAllowed = true;
    PpmScale scale;
    KeyTrack resetKey;
    bool compact = false;
    double lastPaintMs = 0.0;
};

}  // namespace vanalume
