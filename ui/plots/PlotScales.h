// The plot view's numbers without drawing: the options record the editor
// hands down, the frequency-axis label tables and builders, label thinning,
// the level-axis steps, the zoom limits, the zoom arithmetic of the mouse
// operations and the frequency text.
#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace vanalume {

// Everything the plot view and the plots panel need to know about the
// settings; the editor derives each field from the view state.
struct SpectrumOptions {
    int style = 2;                  // vanalume::Style
    int channelView = 0;            // vanalume::ChannelView
    bool showSpectrum = true;
    bool showSpectrograph = true;
    bool singleTrace = false;       // mono, dual mono or 5.1: one main trace
    bool surround = false;          // 5.1 input
    bool showLfeTrace = false;      // 5.1 with the LFE trace on
    bool spectrumAvailable = true;  // false: the rate is one the spectrum does not run at
    double sampleRate = 48000.0;
    bool peakTracking = false;
    bool snapZoom = true;
    bool horizontalSpectrograph = false;
    float levelBottom = -90.0f;
    float levelTop = 0.0f;
    float colourBottom = -66.0f;
    float colourTop = -6.0f;
    double spectrographSeconds = 12.0;
};

struct AxisLabel {
    double frequency = 0.0;
    const char* text = "";
    bool gridLine = true;
};

// Labels of the fully zoomed-out axis (10) and of every third octave from
// 20 Hz to 20 kHz (31, at 1000 * 2^(i/3), i = -17..13).
extern const AxisLabel octaveLabels[10];
extern const char* const thirdOctaveLabels[31];
constexpr int kFirstThirdOctave = -17;
constexpr int kLastThirdOctave = 13;

// U+2212, the minus of the time labels.
const juce::String& minusSign();

// True when the range is the whole 20 Hz .. 20 kHz axis.
bool isFullRange(double loHz, double hiHz);

std::vector<AxisLabel> buildFrequencyLabels(double loHz, double hiHz, double pixels);
std::vector<double> buildGridFrequencies(double loHz, double hiHz);

// One flag per label: which labels survive so that neighbours keep `gap`
// apart. The label at keepIndex (when valid) always survives.
std::vector<bool> thinLabels(const std::vector<std::pair<float, float>>& intervals, float gap, int keepIndex);
// The same into a caller's vector (no allocation once it has grown).
void thinLabels(const std::vector<std::pair<float, float>>& intervals, float gap, int keepIndex, std::vector<bool>& keep);
int findOneKilohertzLabel(const std::vector<AxisLabel>& labels);

float widenLevelStep(float step, float pixelsPerDb);
// Level-axis label step for the shown range (bottom, top) on a plot of the
// given height.
float levelLabelStep(float bottom, float top, float plotHeight);
// Values of the level labels from bottom to top: multiples of the step in
// the range; one less than half a step above the bottom is left out unless
// the range is a zoom.
void levelLabelValues(float bottom, float top, float step, bool zoomed, std::vector<float>& values);
// Grid step that goes with a label step.
float levelGridStep(float labelStep);

std::pair<double, double> clampFrequencyRange(double a, double b);
std::pair<float, float> clampLevelRange(float a, float b, std::pair<float, float> limits);

// Zoom arithmetic of the mouse operations.
double positionToValue(double position, std::pair<double, double> values, double positionA, double positionB);
std::pair<double, double> zoomAroundFrequency(std::pair<double, double> range, double anchorHz, double factor);
std::pair<float, float> shiftLevelRange(std::pair<float, float> range, float delta, std::pair<float, float> limits);
int nearestEdgeIndex(const std::vector<double>& edges, double hz);
// Moves a frequency range inside 20 Hz .. 20 kHz keeping its ratio.
std::pair<double, double> moveFrequencyRangeInside(double lo, double hi);

juce::String formatFrequency(double hz);
// The name of the single main trace: the 5.1 channels without LFE joined by
// "+" (L+R+C+Ls+Rs), else "M".
juce::String mainTraceLabel(const SpectrumOptions& o);
juce::String trimTrailingZeros(juce::String text);

}  // namespace vanalume
