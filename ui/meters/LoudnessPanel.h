// The loudness panel: the integrated loudness as a large figure with the
// target standard, bars for momentary, short-term and integrated loudness on a
// scale around the target, the integration time, and the statistics (range,
// true-peak maximum, in 5.1 the LFE peak, maximum momentary). A key strip
// offers "Pause" (or "Resume") and "Reset". Normal and compact drawings.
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

    // Takes the loudness fields of the block; repaints only when something
    // shown changed. The M, S and max M readouts follow every tenth call, or
    // at once after a reset, a pause change, a layout change or when a value
    // first becomes valid.
    void updateMeters(const MeterSnapshot& block);

    void paint(juce::Graphics& g) override;
    void resized() override;

    void keyClicked(int index);

    std::function<void()> onPause;
    std::function<void()> onReset;
    const Theme* theme;
    bool compact = false;
    // Loudness values in tenths of a dB (LUFS or dBTP), -99999 for none.
    int liveMomentary = 0, liveShortTerm = 0, liveIntegrated = 0;
    int rangeTenths = 0;  // tenths of an LU; -99999 when the range is not a number
    int truePeakTenths = 0;
    int liveMaxMomentary = 0;
    int elapsedSeconds = 0;
    int shownMomentary = -99999, shownShortTerm = -99999, shownMaxMomentary = -99999;
    bool is51 = false;
    int lfePeakTenths = -99999;
    bool pausedByUser = false;
    bool heldByTransport = false;
    int targetTenths = -230;
    int updateCounter = 0;
    bool dirty = true;
    juce::String standardLabel{"EBU R128"};
    double truePeakCeiling = -1.0;
    KeyTrack keys;
    juce::Rectangle<int> timeBox;
    double lastPaintMs = 0.0;

    // Texts and alarms of the drawing.
    static juce::String tenthsText(int tenths);
    static juce::String timeText(int seconds);
    // The large integrated figure: "--.-" for none or below -99 LUFS.
    static juce::String integratedText(int tenths);
    // Bar scale labels: bottom (target - 18), target - 9, target, top (target + 9).
    static juce::StringArray scaleLabels(int targetTenths);
    juce::String rangeText() const;
    juce::String maxMomentaryText() const;
    bool truePeakOverCeiling() const;
    bool lfePeakOverCeiling() const;
    // Widths the four 5.1 statistics columns need, with or without units; the sum.
    float statColumnWidths(bool withUnits, float widths[4]) const;

private:
    void paintCompact(juce::Graphics& g);
    void drawStatsRow(juce::Graphics& g, float y);
    void drawIntegratedFigure(juce::Graphics& g, const juce::Font& font, float boxHeight, float top,
                              const juce::Font& captionFont, const juce::String& caption, float gap);
    void drawPauseSign(juce::Graphics& g, const juce::Font& timeFont, float inset);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LoudnessPanel)
};

}  // namespace vanalume
