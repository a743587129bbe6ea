// The phase panel: a goniometer of the newest 4096 sample pairs with its own
// automatic gain beside a vertical correlation meter; on a 5.1 bus the
// goniometer gives way to the surround balance display. No timer: the
// editor's refresh tick hands it the meter block and the new sample pairs,
// and it repaints only when something visible changed. Message thread only.
#pragma once

#include "ui/meters/BalanceDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vanalume {

struct Theme;
struct MeterSnapshot;
struct PpmScale;

enum PhaseMode : int { phaseModeStereo = 0, phaseModeMono = 1, phaseModeSurround = 2 };

// Correlation text: two decimals with "+" or U+2212, exactly "0.00" for a
// value that rounds to zero (halves away from zero).
juce::String formatSignedTwoDecimals(float u);

class PhasePanel : public juce::Component {
public:
    static constexpr int ringSize = 4096;
    static constexpr int emptyTicksToClear = 15;
    static constexpr float maxGain = 31.622776f;  // +30 dB

    PhasePanel();
    ~PhasePanel() override;

    // Every refresh tick while shown: the editor's copy of the meter block and
    // the PPM panel's scale (used in 5.1 to place the channel levels).
    void updateMeters(const MeterSnapshot& block, const PpmScale& scale);

    // Right after updateMeters: the new sample pairs, oldest first; a count of
    // 0 (or a null pointer) when none arrived.
    void pushGoniometerSamples(const float* left, const float* right, int count);

    void paint(juce::Graphics& g) override;
    void paintGoniometer(juce::Graphics& g, juce::Rectangle<float> area, float s);
    void paintCorrelation(juce::Graphics& g, juce::Rectangle<float> column, float s);

    // Written by the editor; see the setters' rules in the editor.
    const Theme* theme;
    int mode = phaseModeStereo;
    int correlationPair = 0;  // 0 front L R, 1 surround Ls Rs (5.1 only)
    bool fixedGain = false;

    float envelope = 0.0f;
    float correlation = 0.0f;
    float shownCorrelation = 0.0f;
    bool correlationValid = false;
    bool shownValid = false;
    int refreshCounter = 0;
    bool dirty = true;
    BalanceLevels levels;
    std::vector<float> ringLeft;
    std::vector<float> ringRight;
    int writeIndex = 0;
    int fill = 0;
    int newest = 0;
    int emptyTicks = 0;
    float gain = 1.0f;
    juce::RectangleList<float> newestPoints;
    juce::RectangleList<float> olderPoints;

private:
    // The goniometer's square in the area, its corners on device pixels; empty
    // when too small to draw.
    static juce::Rectangle<float> goniometerSquare(juce::Rectangle<float> area, float s);

    // Fills the two point lists through an image layer at device resolution:
    // JUCE 7's rectangle-list fill builds an edge table with room for every
    // rectangle on every line (tens of megabytes for 4096 points), and one
    // rectangle fill per point costs more than the whole panel may.
    void fillPoints(juce::Graphics& g, juce::Rectangle<float> square, float s);
    juce::Image pointLayer;
    std::vector<int> rowFirst, rowEnd;  // per layer row: the columns the points touched
    juce::Path dashedDiagonals;
    juce::Rectangle<float> dashedFor;  // centre x, y and half diagonal of the cached path

    // Fonts and text widths of the current palette, rebuilt when it changes.
    struct Metrics {
        const Theme* theme = nullptr;
        juce::Font subtitle, scaleLabel, value, axisLabel, mono, pair;
        float headerWidth = 0.0f;  // "PHASE" in the header font, + 2
        float scaleWidth = 0.0f;   // the wider of "−1" and "+1", + 1
        float valueWidth = 0.0f;   // "−0.00", + 2
        float monoWidth = 0.0f;    // "Mono", + 2
        float balanceLabelWidth = 0.0f;
    };
    const Metrics& metrics();
    Metrics cached;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PhasePanel)
};

}  // namespace vanalume
