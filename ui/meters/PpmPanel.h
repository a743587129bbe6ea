// The peak programme meter panel: the readings it draws, the scale model of
// the five PPM standards, the mono and stereo views and the 5.1 views.
#pragma once

#include "plugin/Published.h"
#include "ui/Widgets.h"
#include "ui/meters/MeterKit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace vanalume {

struct Theme;

// A text on the scale at a level in dBFS.
struct ScaleLabel {
    double position = 0.0;
    juce::String text;
};

// A tick across the bars (the Nordic scale has one every 3 dB).
struct ScaleTick {
    double position = 0.0;
    bool red = false;
    bool alignment = false;
};

// Maps dBFS to a fraction of a bar for one PPM standard and holds its labels
// and ticks.
struct PpmScale {
    bool digitalLaw = true;
    double bottom = -60.0;
    double top = 0.0;
    double zoneStart = -10.0;
    double redStart = -3.0;
    double alignment = -18.0;
    std::vector<ScaleLabel> labels;
    int alignmentLabel = -1;  // index into labels, -1 none
    std::vector<ScaleTick> ticks;
    bool ebuTestLabel = false;
    std::vector<ScaleLabel> minorLabels;

    // Fraction 0..1 of the bar for a level in dBFS.
    float position(double dbfs) const;
};

// The values the panel draws; levels in tenths of a dB, kNone for none.
struct PpmReadings {
    static constexpr int kNone = noTenths;

    int level[6] = {};
    int hold[6] = {};
    int shown[6] = {};
    std::int64_t overs[6] = {};
    int channels = 2;
    int subtitleType = 0;  // the Type setting (0 Digital .. 4 EBU)
    int scaleType = 0;     // the scale the meter runs with
    int alignmentTenths = -180;
    MarkerMode markerMode = markerTimed;
    int markerSecondsTenths = 20;
    int truePeak = 1;
    int momentary = kNone;
    int shortTerm = kNone;
    int integrated = kNone;
    int target = -230;
    int range = kNone;
    int channelLoudness[6] = {kNone, kNone, kNone, kNone, kNone, kNone};

    bool operator==(const PpmReadings& other) const;
    bool operator!=(const PpmReadings& other) const { return !(*this == other); }
};

// Which scale labels to draw when they do not all fit: the last, the first and
// the preferred one where they fit, then the evenly spaced others of the first
// stride around the preferred label whose neighbours keep the gap (a negative
// minGap: half the widest label plus pad). One flag per label.
std::vector<bool> thinScaleLabels(const std::vector<float>& x, const std::vector<float>& w, int preferred, float pad,
                                  float minGap);

// Whether label j stays clear (by pad) of every chosen label.
bool labelFits(const std::vector<float>& x, const std::vector<float>& w, const std::vector<bool>& chosen, int j,
               float pad);

// Thinning of labels stacked upward: each label's top (centre less half the
// height, kept inside minY .. maxY) goes to tops; the choice works from the
// bottom up with pad 2 and gap 4.
std::vector<bool> thinVerticalLabels(const std::vector<float>& centres, float labelH, float minY, float maxY,
                                     int preferred, std::vector<float>& tops);

// Width of the widest whole-dB text of the four values in the font.
float numberColumnWidth(const double (&values)[4], const juce::Font& font);

class PpmPanel : public juce::Component {
public:
    // Values of surroundView.
    enum { viewBars = 0, viewColumns = 1, viewCombined = 2, viewNumbers = 3, viewBalance = 4 };
    // PPM types (the Type setting and the scale of the meter).
    enum { typeDigital = 0, typeDin = 1, typeNordic = 2, typeBbc = 3, typeEbu = 4 };

    PpmPanel();
    ~PpmPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Takes the meter block of one refresh tick.
    void updateMeters(const MeterSnapshot& m);
    // Builds the scale for the readings' scale type and alignment.
    void rebuildScale();

    juce::String subtitleText() const;
    juce::String readoutText(double dbfs) const;

    // Views (called from paint).
    void paintCompact(juce::Graphics& g, float snap);
    void paintSurround(juce::Graphics& g, float s);
    void paintBars(juce::Graphics& g, juce::Rectangle<float> face, float s);
    void paintNumbers(juce::Graphics& g, juce::Rectangle<float> face, float s);
    void paintBalance(juce::Graphics& g, juce::Rectangle<float> face, float s);
    void paintColumns(juce::Graphics& g, juce::Rectangle<float> face, float s);
    void paintCombined(juce::Graphics& g, juce::Rectangle<float> face, float s);
    void drawChannelRow(juce::Graphics& g, juce::Rectangle<float> bar, int channel, float s);
    void drawScaleLabels(juce::Graphics& g, float barX, float barW, float y, float minX, float maxX,
                         const juce::Font& font, float minGap, float s);
    void drawChannelColumn(juce::Graphics& g, juce::Rectangle<float> column, int channel, float s);
    void drawVerticalScale(juce::Graphics& g, float firstX, float gap, float labelW, float bottomY, float height,
                           juce::Rectangle<float> face, const juce::Font& font, float s);
    void drawLoudnessScale(juce::Graphics& g, float x, float labelW, float bottomY, float height,
                           juce::Rectangle<float> face, const juce::Font& font);

    // Ticks and separators.
    double tickStep(float length) const;
    float scaleCoordinate(float start, float length, bool reversed) const;
    int tickThickness(float length) const;
    SeparatorList tickPositions(float start, float length, bool reversed) const;
    void drawTicksHorizontal(juce::Graphics& g, float x, float length, float top, float bottom);
    void drawTicksVertical(juce::Graphics& g, float left, float right, float bottomY, float length);
    // Both: the ticks along a bar from start over length (rightwards, or
    // upwards from a bottom edge), across it from crossFrom to crossTo.
    void drawTicks(juce::Graphics& g, float start, float length, bool upwards, float crossFrom, float crossTo);
    void drawTick(juce::Graphics& g, juce::Rectangle<float> r, const ScaleTick& tick, bool drawOnBars);

    void resetKeyClicked();

    std::function<void()> onReset;
    const Theme* theme;
    PpmReadings readings;
    int updateCounter = 0;
    int maxShown[6] = {PpmReadings::kNone, PpmReadings::kNone, PpmReadings::kNone,
                       PpmReadings::kNone, PpmReadings::kNone, PpmReadings::kNone};
    bool dirty = true;
    double nordicTop = 12.0;
    double nordicRedFrom = 6.0;
    int scaleBottomOption[5] = {};
    int surroundView = 0;
    int channelOrder = 0;
    bool loudnessShown = true;
    bool balanceAllowed = true;
    int extraHeight = 0;
    float pixelScale = 1.0f;
    PpmScale scale;
    KeyTrack resetKey;
    bool compact = false;
    std::vector<juce::Rectangle<float>> filledBars;
    double lastPaintMs = 0.0;

private:
    void paintNormal(juce::Graphics& g, float snap);
    // Colour of a 5.1 channel name: red after an over, else the channel's own.
    juce::Colour nameColour(int channel) const;
    // Fills out with the separator spans (tickPositions without allocating).
    void fillTickPositions(SeparatorList& out, float start, float length, bool reversed) const;

    // Storage reused from paint to paint.
    std::vector<float> extentScratch;
    SeparatorList spanScratch;
    std::vector<float> labelXScratch, labelWScratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PpmPanel)
};

}  // namespace vanalume
