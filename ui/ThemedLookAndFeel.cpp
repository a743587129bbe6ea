/*
 * Draws popup menus, scroll bars, text editors and the corner resizer from the palette pointer set
 * by setTheme. Both the constructor and a null argument fall back to Graphite with accent 0, so
 * every draw method can dereference theme without a check. The popup colours are written into the
 * look-and-feel's colour table when setTheme runs, while the other overrides read the palette only
 * at draw time.
 */
#include "ui/ThemedLookAndFeel.h"

namespace vanalume {

ThemedLookAndFeel::ThemedLookAndFeel() { setTheme(getTheme(false, 0)); }

void ThemedLookAndFeel::setTheme(const Theme* newTheme) {
    theme = newTheme != nullptr ? newTheme : getTheme(false, 0);
    setColour(juce::PopupMenu::backgroundColourId, theme->frameFill);
    setColour(juce::PopupMenu::textColourId, theme->text);
    setColour(juce::PopupMenu::headerTextColourId, theme->textMuted);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, popupHighlight(*theme));
    setColour(juce::PopupMenu::highlightedTextColourId, theme->text);
}

// Menu text uses the palette's UI family at 13 px, weight 0 (Regular), with no tracking.
juce::Font ThemedLookAndFeel::getPopupMenuFont() { return theme->uiFont(13.0f, 0, 0.0f); }

void ThemedLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height) {
    g.setColour(theme->frameFill);
    g.fillRect(0, 0, width, height);
    g.setColour(theme->frameOutline);
    g.drawRect(0, 0, width, height, 1);
}

void ThemedLookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                      bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                      bool isMouseOver, bool isMouseDown) {
    // Builds the thumb in the scroll bar's coordinates, then insets it by 2 px on every side, with
    // width and height floored at 0. Example: a vertical thumb at 30 of size 20, in a 10-wide bar
    // at (0, 0), fills (2, 32, 6, 16).
    const auto thumb = isScrollbarVertical ? juce::Rectangle<int>(x, y + thumbStartPosition, width, thumbSize)
                                           : juce::Rectangle<int>(x + thumbStartPosition, y, thumbSize, height);
    const juce::Rectangle<float> r((float)thumb.getX() + 2.0f, (float)thumb.getY() + 2.0f,
                                   (float)std::max(thumb.getWidth() - 4, 0), (float)std::max(thumb.getHeight() - 4, 0));
    // The thumb is brighter while hovered or pressed: 0.7 alpha instead of 0.4.
    g.setColour(withAlphaOf(theme->textMuted, (isMouseOver || isMouseDown) ? 0.7f : 0.4f));
    g.fillRoundedRectangle(r, 2.0f);
}

void ThemedLookAndFeel::fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor&) {
    g.setColour(theme->controlFill);
    g.fillRoundedRectangle(0.0f, 0.0f, (float)width, (float)height, 4.0f);
}

void ThemedLookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor&) {
    g.setColour(theme->accent);
    // Offsets by half a pixel so the 1 px stroke lands on pixel centres inside the bounds.
    g.drawRoundedRectangle(0.5f, 0.5f, (float)std::max(width - 1, 0), (float)std::max(height - 1, 0), 4.0f, 1.0f);
}

void ThemedLookAndFeel::drawCornerResizer(juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging) {
    g.setColour(withAlphaOf(theme->textMuted, (isMouseOver || isMouseDragging) ? 0.8f : 0.4f));
    // Draws a triangle of six 1.5 px dots on a 4 px grid, with row i holding i + 1 dots. In a 20
    // by 20 corner, row 0 is (14,14), and row 2 runs along the diagonal through (6,14), (10,10)
    // and (14,6).
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j <= i; ++j)
            g.fillRect((float)(w - 6 - 4 * (i - j)), (float)(h - 6 - 4 * j), 1.5f, 1.5f);
}

}  // namespace vanalume
