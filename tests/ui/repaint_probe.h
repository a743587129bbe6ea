// Counts the repaints a component asks for, without a window: the framework
// hands every repaint request of a visible component to its cached image.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vanalume::testing {

class RepaintProbe : public juce::CachedComponentImage {
public:
    // The component owns the probe from here on (and shows itself).
    static RepaintProbe& attach(juce::Component& c) {
        auto* probe = new RepaintProbe();
        c.setVisible(true);
        c.setCachedComponentImage(probe);
        probe->count = 0;
        return *probe;
    }

    // Repaints since the last call.
    int take() {
        const int n = count;
        count = 0;
        return n;
    }

    void paint(juce::Graphics&) override {}
    bool invalidateAll() override {
        ++count;
        return false;
    }
    bool invalidate(const juce::Rectangle<int>&) override {
        ++count;
        return false;
    }
    void releaseResources() override {}

private:
    RepaintProbe() = default;
    int count = 0;
};

}  // namespace vanalume::testing
