// The editor's small controls: key tracks, drop-downs, the Hold button and the
// settings (gear) button. They hold no application state: owners write their
// fields, repaint them and receive presses through the std::function members.
// Everything is drawn with the palette, never with the look-and-feel.
#pragma once

#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vanalume {

// A rounded strip of pill-shaped text items: one-of-many selector, row of
// on/off toggles or row of action buttons.
class KeyTrack : public juce::Component {
public:
    enum Mode : int { select = 0, toggle = 1, action = 2 };

    KeyTrack(Mode mode, bool compact, std::vector<juce::String> labels);

    // The item's rectangle; empty (0, 0, 0, 0) for an index that is no item.
    juce::Rectangle<float> getItemBounds(int index) const;
    // The item under a point (widened hit rectangles), -1 if none.
    int getItemAt(juce::Point<float> p) const;
    // Width the strip needs for all its items.
    int getIdealWidth() const;

    float itemHeight() const { return compact ? 19.0f : 27.0f; }

    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

    std::function<void(int)> onClick;
    const Theme* theme = getTheme(false, 0);
    const Mode mode;
    const bool compact;
    std::vector<juce::String> labels;
    std::vector<bool> itemOn;
    std::vector<bool> itemEnabled;
    int selectedIndex = 0;
    int hoverIndex = -1;
    float padding;
    bool fullHeightHits = false;

private:
    // Item widths, font and laid-out labels, rebuilt when the palette or a
    // label changes; the strip and pill shapes when the size changes too.
    // A steady paint builds nothing.
    void updateLayout() const;
    void updateShapes();
    bool isItemEnabled(int index) const;

    mutable const Theme* layoutTheme = nullptr;
    mutable float layoutPadding = -1.0f;
    mutable std::vector<juce::String> layoutLabels;
    mutable std::vector<float> itemWidths;
    mutable std::vector<juce::GlyphArrangement> labelGlyphs;  // centred in (0, 0, width, height)
    mutable juce::Font itemFont;
    mutable int layoutGeneration = 0;
    int shapesGeneration = -1;
    juce::Rectangle<int> shapesBounds;
    juce::Path stripPath;
    std::vector<juce::Path> pillPaths;
};

// A rounded box with an optional caption, the current value and a chevron; a
// press opens a popup menu of the options.
class DropDown : public juce::Component {
public:
    enum Mode : int { single = 0, multi = 1 };

    DropDown(juce::String label, std::vector<juce::String> options, Mode mode);

    // Stores the value text; repaints only when it changed.
    void setValueText(const juce::String& text);
    int getIdealWidth() const;

    // The menu as it would open now: one item per option (id = index + 1),
    // disabled items greyed, ticks for the selected (single) or ticked
    // (multi) items. It carries this component's look-and-feel.
    juce::PopupMenu buildMenu();

    // The menu's result handler. Does nothing when the drop-down is gone, the
    // menu was dismissed (id <= 0) or the chosen item is no longer enabled;
    // otherwise, in single mode, selects the item, then reports it.
    static void menuResult(juce::Component::SafePointer<DropDown> target, int result);

    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

    std::function<void(int)> onChange;
    const Theme* theme = getTheme(false, 0);
    juce::String label;
    juce::String valueText;
    std::vector<juce::String> options;
    const Mode mode;
    std::vector<bool> itemTicked;
    std::vector<bool> itemEnabled;
    int selectedIndex = 0;

private:
    const juce::Font& boxFont() const;  // rebuilt when the palette changes

    mutable const Theme* fontTheme = nullptr;
    mutable juce::Font cachedFont;
};

// The top bar's "Hold" toggle, drawn with a slow pulse (2.8 s) while active.
// It has no timer: the owner sets animationTime and repaints.
class HoldButton : public juce::Component {
public:
    HoldButton();

    int getIdealWidth() const;

    // Pulse of the active button at a time: s (0..1, smoothstep of a
    // triangle over the 2.8 s period) and the glow's spread (5 s px).
    struct Pulse {
        float s = 0.0f;
        float spread = 0.0f;
    };
    static Pulse pulseAt(double seconds);

    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

    std::function<void()> onClick;
    const Theme* theme = getTheme(false, 0);
    bool active = false;
    double animationTime = 0.0;

private:
    void updateFonts() const;
    void updateShapes();

    mutable const Theme* fontTheme = nullptr;
    mutable juce::Font regularFont, boldFont;
    // Box, inner shape and the two laid-out labels for the current size and
    // palette; the glow path reuses its storage.
    const Theme* shapesTheme = nullptr;
    juce::Rectangle<int> shapesBounds;
    juce::Path boxPath, innerPath, glowPath;
    juce::GlyphArrangement regularLabel, boldLabel;
    juce::Rectangle<float> innerBounds;
};

// The top bar's gear button that opens and closes the settings panel.
class GearButton : public juce::Component {
public:
    GearButton();

    // Eight-toothed gear with a round hole, centred on centre, size across.
    static juce::Path makeGearPath(juce::Point<float> centre, float size);

    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

    std::function<void()> onClick;
    const Theme* theme = getTheme(false, 0);
    bool open = false;

private:
    juce::Path gear;  // rebuilt when the component's size changes
    juce::Rectangle<int> gearBoundsFor;
};

}  // namespace vanalume
