// Drawing kit shared by the meter panels: the loudness balance of a 5.1
// signal, the digital PPM scale law, a paint stopwatch, the subtitle with a
// highlighted word, text placement, pixel-snapped bar fills and the segmented
// meter bar (horizontal and upright). Stateless; message thread only.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace vanalume {

struct Theme;

// Maximum marker of the VU panel and peak hold of the PPM panel.
using MarkerMode = int;
enum : int { markerOff = 0, markerTimed = 1, markerHoldUntilReset = 2 };

// Levels as the panels keep them: tenths of a dB, noTenths for none.
constexpr int noTenths = -99999;

// A level in dB as tenths; none when not finite or at or below -199 dB.
int tenthsOfDb(double db);

// Tenths back to dB; none becomes -300.
double dbOfTenths(int tenths);

// Loudness balance vector of a 5.1 signal: x left (-) to right (+), y back (-)
// to front (+). x and y are 0 when no channel counts.
struct SurroundBalance {
    double x = 0.0;
    double y = 0.0;
    bool valid = false;
};

// A gap cut into a meter bar, in pixel coordinates along the bar. The two
// flags belong to the PPM scale that builds the list; the bars do not read them.
struct SeparatorSpan {
    float start = 0.0f;
    float end = 0.0f;
    bool onThreeDb = false;
    bool alignment = false;
};

using SeparatorList = std::vector<SeparatorSpan>;

// Per-channel loudness (LUFS) in the order L, R, C, LFE, Ls, Rs. A channel
// counts when it is finite and at or above -70 LUFS; the LFE is never read.
SurroundBalance surroundBalance(const double loudness[6]);

// Digital PPM scale: -60, -40, -20, -10 and 0 dBFS at 0, 1/4, 1/2, 3/4 and 1,
// linear in dB between them; 0 at or below -60, 1 above 0. NaN gives 0.
float digitalPpmLaw(double levelDb);

// Paint stopwatch on the monotonic high-resolution clock: take paintStamp() at
// the start of a paint, millisecondsSince(stamp) at its end.
std::int64_t paintStamp();
double millisecondsSince(std::int64_t stamp);

// The subtitle right-aligned in the box (monospaced 11, muted), with the first
// occurrence of `word` in the marker colour when the word is not empty.
void drawSubtitle(juce::Graphics& g, juce::Rectangle<float> box, const juce::String& text, const Theme& theme,
                  const juce::String& word);

// Where a single line of text lands in the box for the justification flags
// (horizontally centred, right, vertically centred, bottom; left/top otherwise).
juce::Rectangle<float> textBounds(const juce::Font& font, const juce::String& text, juce::Rectangle<float> box,
                                  int justificationFlags);

// Draws one line of text in the box with the justification, without ellipsis.
void drawTextRecorded(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                      juce::Rectangle<float> box, int justificationFlags);

// The part of the bar left of x, snapped to whole pixels; the empty rectangle
// (0, 0, 0, 0) when nothing is lit.
juce::Rectangle<float> filledBarRect(juce::Rectangle<float> bar, float x);

// The same for an upright bar filled from its bottom up to y.
juce::Rectangle<float> filledColumnRect(juce::Rectangle<float> column, float y);

// Horizontal segmented bar lit from its left edge up to `level` (x): normal
// colour up to zone2, caution up to red, danger beyond. Without separators the
// fill is cut into 5 px segments with 1 px gaps.
void drawMeterBar(juce::Graphics& g, juce::Rectangle<float> bar, float level, float zone2, float red,
                  const Theme& theme, const SeparatorList* separators = nullptr);

// The same bar standing upright, lit from its bottom up to `level` (y); zone2
// and red are y coordinates (red above zone2).
void drawVerticalMeterBar(juce::Graphics& g, juce::Rectangle<float> bar, float level, float zone2, float red,
                          const Theme& theme, const SeparatorList* separators = nullptr);

}  // namespace vanalume
