// The strip across the top of the editor: product and maker names, the Style
// selector, the tool (Show) selector, Hold and the gear. It narrows in four
// levels: first the maker's name goes, then the style selector and then the
// tool selector turn from key tracks into drop-downs. It keeps no view state:
// the editor hands it what to show (setState) and receives its clicks.
#pragma once

#include "plugin/ViewState.h"
#include "ui/Widgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vanalume {

struct Theme;

class TopBar : public juce::Component {
public:
    // Tools in the order the bar lists them, by display position.
    static constexpr int displayOrder[numTools] = {toolSpectrum, toolSpectrograph, toolPhase,
                                                   toolVu,       toolPpm,          toolLufs};
    static std::vector<juce::String> styleNames();
    static std::vector<juce::String> toolNamesInDisplayOrder();

    TopBar();

    void setState(int style, const bool show[numTools], bool held);
    int getBrandWidth() const;
    int getRequiredWidth(int level, bool hideStyle, bool showBrand) const;

    void forwardStyle(int index);
    void forwardShow(int index);
    void forwardHold();
    void forwardSettings();

    void resized() override;
    void paint(juce::Graphics& g) override;

    std::function<void(Style)> onStyle;
    std::function<void(Tool)> onTool;
    std::function<void()> onHold;
    std::function<void()> onSettings;
    const Theme* theme;
    KeyTrack styleTrack;
    KeyTrack showTrack;
    DropDown styleDropDown;
    DropDown showDropDown;
    HoldButton holdButton;
    GearButton gearButton;
    bool hideStyle = false;
    bool showBrand = true;
    bool showMaker = true;
    int level = 0;
    juce::Rectangle<int> brandBounds, makerBounds;

private:
    int makerWidth() const;
    juce::Font brandFont() const;
    juce::Font makerFont() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TopBar)
};

}  // namespace vanalume
