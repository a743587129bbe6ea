// The editor's window layout as pure functions of a small input record: which
// tools are shown, the stored logical size, the input's channel situation, the
// top bar's width needs, the settings panel and the Meters setting. All sizes
// are logical pixels (before the Window size scale).
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace vanalume {

enum LayoutMode : int { plotsAndMeters = 0, plotsOnly = 1, metersOnly = 2, emptyLayout = 3 };

// The Meters setting (row 33).
enum MetersMode : int { metersAuto = 0, metersNormal = 1, metersCompact = 2 };

struct EditorLayoutInput {
    bool show[6] = {true, true, true, true, true, false};  // by Tool
    int width = 1120;
    int height = 680;
    bool monoInput = false;
    bool surroundSession = false;
    int surroundView = 0;  // row 21, 0..4
    int topBarWidthFull = 0;     // the top bar's width need at level 3 with the style control and the name
    int topBarWidthNoStyle = 0;  // ... without the style control
    int topBarWidthMinimal = 0;  // ... without the style control and the name
    int settingsWidth = 0;       // 340 while the settings panel is open
    int metersMode = metersAuto;
    bool latchedCompact = false;
    bool latchedWidthShort = false;
    bool latchedHeightShort = false;
    int metersOnlyHeight = 0;
};

struct EditorLayout {
    int mode = plotsAndMeters;
    juce::Rectangle<int> content;
    juce::Rectangle<int> topBar;
    bool hideStyle = false;
    bool showBrand = true;
    juce::Rectangle<int> plots, phase, vu, ppm, loudness, message;
    bool resizable = true;
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    bool compact = false;
    bool latchedCompact = false;
    bool latchedWidthShort = false;
    bool latchedHeightShort = false;
};

namespace layout {
constexpr int settingsPanelWidth = 340;
constexpr int meterColumnSpare = 332;  // a meter column and its gap: plots-only windows keep it in the stored width
constexpr int plotsCardInset = 14;
constexpr int meterCardInset = 16;
constexpr int meterCardInsetCompact = 12;
}  // namespace layout

// PPM card heights by channel count (1, 2 or 6) and 5.1 view.
int ppmCardHeight(int channels, int surroundView);
int ppmCardHeightCompact(int channels, int surroundView);

// One layout pass with normal or compact meter cards.
EditorLayout layoutEditor(const EditorLayoutInput& input, bool compact);

// The pass or passes the Meters setting asks for; Auto goes compact as soon as
// the normal layout does not fit and back only with 16 px to spare in each
// dimension that was short.
EditorLayout computeEditorLayout(const EditorLayoutInput& input);

struct WindowSizeChoice {
    int index = 0;   // Window size choice
    int width = 0;   // logical size
    int height = 0;
    bool changed = false;
};

// The largest Window size at or below `index` at which the content fits the
// screen (less room for the host's frame); when even the smallest does not
// fit, that one with the logical size shrunk to the screen, not below the
// minimum.
WindowSizeChoice fitWindowSize(juce::Rectangle<int> screen, juce::Rectangle<int> content,
                               juce::Rectangle<int> minimum, const std::vector<float>& scales, int index);

// A display as the window system reports it: its whole area and the part of
// it left to windows (without task bars and docks).
struct DisplayArea {
    juce::Rectangle<int> totalArea;
    juce::Rectangle<int> userArea;
    bool isMain = false;
};

// The window size on opening, on the main display (the first one marked main;
// none: nothing changes). A size the user has not chosen yet gets the first-
// open fit over the display's user area (fitWindowSize). A chosen one stands
// wherever the window fits the user area; beyond it, a logical size beyond the
// user area less room for the host's frame is limited to that room, not below
// the minimum. The Window size is kept when the window then opens within the
// user area; otherwise it is the largest smaller one at which the window opens
// there, as it is or so limited (opening again changes nothing), the smallest
// when none does.
WindowSizeChoice fitWindowOnOpen(const std::vector<DisplayArea>& displays, bool sizeChosen,
                                 juce::Rectangle<int> content, juce::Rectangle<int> minimum,
                                 const std::vector<float>& scales, int index);

}  // namespace vanalume
