// The editor's look-and-feel: popup menus, scroll bars, text editors and the
// corner resizer in the colours of the current palette. Everything else is
// the framework's fourth-generation look.
//
// Popup menus take a look-and-feel only from the menu itself or its parent
// menu, never from the component that opens it: whoever shows a menu sets
// this look-and-feel on it (PopupMenu::setLookAndFeel), and the owner of the
// look-and-feel dismisses open menus (PopupMenu::dismissAllActiveMenus)
// before destroying it.
#pragma once

#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vanalume {

class ThemedLookAndFeel : public juce::LookAndFeel_V4 {
public:
    ThemedLookAndFeel();

    // Points the look-and-feel at a palette and sets the popup-menu colours
    // from it (background, text, section headers, highlighted item).
    void setTheme(const Theme* newTheme);

    juce::Font getPopupMenuFont() override;
    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    void drawScrollbar(juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                       int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    void fillTextEditorBackground(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawCornerResizer(juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    const Theme* theme = nullptr;  // never null after construction; not owned
};

}  // namespace vanalume
