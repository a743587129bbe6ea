// Everything the user chooses, shared without locks by the message thread,
// the audio thread, the analysis worker and the host's state calls. Each
// field is an atomic of its own; writers store the fields first and then
// increment the counters that announce them.
#pragma once

#include "plugin/Settings.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

namespace vanalume {

// Index of a tool's shown flag.
enum Tool : int { toolSpectrum = 0, toolSpectrograph = 1, toolVu = 2, toolPpm = 3, toolLufs = 4, toolPhase = 5, numTools = 6 };

// Spectrum drawing style.
enum Style : int { styleBars = 0, styleLine = 1, styleBarsFft = 2 };

// Fractional-octave resolution; the value is the spectrum analyser's band code.
enum Bands : int {
    bandsOctave = 2,
    bandsThird = 3,
    bandsSixth = 4,
    bandsTwelfth = 5,
    bandsTwentyFourth = 6,
    bandsFortyEighth = 7
};

// Spectrum decay: 0..6 display fall times, then peak hold and cumulative average.
enum Decay : int {
    decayFast = 0,
    decayQuarter = 1,
    decayHalf = 2,
    decaySlow = 3,
    decayTwo = 4,
    decayFour = 5,
    decayTen = 6,
    decayPeak = 7,
    decayAverage = 8
};

// Which channels the spectrum shows.
enum ChannelView : int { channelStereo = 0, channelLeft = 1, channelRight = 2, channelSum = 3 };

// Texts of the enums as the interface shows them; empty for values outside the enum.
juce::String toolName(int tool);
juce::String styleName(int style);
juce::String decayName(int decay);
juce::String channelViewName(int channelView);
juce::String bandsName(int bands);

// The plot zoom: frequency range, optional level range and the share of the
// plot height given to the spectrum above the spectrograph.
struct ZoomState {
    double loHz = 20.0;
    double hiHz = 20000.0;
    bool levelZoomed = false;
    float loDb = -90.0f;
    float hiDb = 0.0f;
    float split = 0.6f;
};

struct ViewState {
    // Fills every field with its default; each setting holds its catalogue default.
    ViewState();

    // The one way to change a setting. Clamps the value into the row's options
    // (row 20 goes to the scale bottom of the current PPM type), applies the
    // row's side effect, then moves the counters. Rows outside 0..33 are ignored.
    void setSetting(int row, int value);

    // The current option of a row: row 20 reads the current PPM type's scale
    // bottom. Rows outside 0..33 read 0.
    int getSetting(int row) const;

    void setPresetName(const juce::String& name);
    juce::String getPresetName() const;

    // The plot zoom as one record; storing clamps the split to 0.2..0.85.
    ZoomState zoom() const;
    void storeZoom(const ZoomState& zoom);

    // The saved state: the tree "VanaLumeView" with its "Settings" and "Zoom"
    // children, and the "Settings" tree alone (what presets keep). Reading
    // clamps every value or falls back, and moves the counters (plugin/State.cpp).
    juce::ValueTree toValueTree() const;
    void fromValueTree(const juce::ValueTree& tree);
    juce::ValueTree writeSettingsTree() const;
    void readSettingsTree(const juce::ValueTree& tree);

    std::atomic<int> style{styleBarsFft};
    std::atomic<int> bands{bandsThird};
    std::atomic<int> decay{decaySlow};
    std::atomic<int> channelView{channelStereo};
    std::atomic<bool> show[numTools];
    std::atomic<int> width{1120};
    std::atomic<int> height{680};
    std::atomic<bool> sizeChosen{false};
    std::atomic<int> spectrumConfigCounter{0};
    std::atomic<int> meterConfigCounter{0};
    std::atomic<int> changeCounter{0};
    std::atomic<int> restoreCounter{0};
    std::atomic<int> openGroups{(1 << groupSpectrum) | (1 << groupVu)};
    std::atomic<int> settings[numRows];
    std::atomic<int> ppmBottom[5];
    std::atomic<double> loHz{20.0};
    std::atomic<double> hiHz{20000.0};
    std::atomic<float> loDb{-90.0f};
    std::atomic<float> hiDb{0.0f};
    std::atomic<bool> levelZoomed{false};
    std::atomic<float> split{0.6f};

    juce::CriticalSection presetLock;
    juce::String presetName;  // guarded by presetLock

    JUCE_DECLARE_NON_COPYABLE(ViewState)
};

}  // namespace vanalume
