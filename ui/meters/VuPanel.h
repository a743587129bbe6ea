// The VU meter panel: one or two needle faces (-20 to +3 VU, red above 0 VU),
// a maximum marker, a channel label and a readout per face, under the header
// "VU" and a subtitle with the dBFS level of 0 VU. The editor hands it its
// copy of the meter block on every refresh tick; a press anywhere asks for a
// reset of the maxima.
#pragma once

#include "plugin/Published.h"
#include "ui/meters/MeterKit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vanalume {

struct Theme;

class VuPanel : public juce::Component {
public:
    VuPanel();

    // Takes the VU fields of the block; repaints only when something shown
    // changed. Readouts follow every tenth call, or at once after a change of
    // face count, reference or 5.1 source.
    void updateMeters(const MeterSnapshot& block);

    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics& g) override;

    // "0 VU = −18 dBFS · max 2 s"
    juce::String subtitleText() const;
    // A face's readout: "--.-" for none or below -99 dB, else signed, one decimal.
    static juce::String readoutText(int tenths);

    std::function<void()> onClick;
    const Theme* theme;
    float needle[2] = {0.0f, 0.0f};    // linear re 0 VU, in steps of 1/2000
    float maxLevel[2] = {0.0f, 0.0f};  // max marker, same unit
    int readoutNow[2] = {0, 0};        // tenths of a dB, -99999 for none
    int readoutShown[2] = {-99999, -99999};
    int meterCount = 2;
    int source = -1;  // 5.1 source: 0 Lo/Ro, 1 front L/R, 2 C; -1 outside 5.1
    int referenceTenths = -180;
    MarkerMode markerMode = markerHoldUntilReset;
    int markerSecondsTenths = 20;
    int updateCounter = 0;
    bool dirty = true;
    bool compact = false;
    double lastPaintMs = 0.0;

private:
    void drawFace(juce::Graphics& g, juce::Rectangle<float> box, int index, const juce::String& label,
                  juce::Colour labelColour);
    juce::String referenceText() const;

    juce::Path scratch;  // reused by every stroke of a paint

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VuPanel)
};

}  // namespace vanalume
