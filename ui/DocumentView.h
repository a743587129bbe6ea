// The viewer for the two texts the plug-in carries: it covers the whole
// settings panel with a header (the document's title and a "Close" button), a
// banner when the text is a draft, and the text's blocks in a scrolling card.
#pragma once

#include "ui/DocumentText.h"
#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vanalume {

// The text of a block as one layout: the whole text in one font and colour,
// 2 px extra line spacing, top-left, wrapped at word boundaries for the width;
// its height is that of its lines' bounding box.
juce::TextLayout makeBlockText(const juce::String& text, const juce::Font& font, juce::Colour colour, float width);

// The banner shown above a draft text.
juce::String documentDraftBannerText();

class DocumentView : public juce::Component {
public:
    class Body : public juce::Component {
    public:
        struct LaidOutBlock {
            int kind = DocumentBlock::paragraph;
            juce::String text;
            juce::TextLayout layout;
            juce::Rectangle<float> bounds;
        };

        explicit Body(DocumentView& owner);

        // Lays the document's blocks out for the body width; returns the body
        // height.
        int layoutBlocks(const DocumentText& doc, int bodyWidth);

        void mouseDown(const juce::MouseEvent& e) override;
        void mouseDrag(const juce::MouseEvent& e) override;
        void mouseUp(const juce::MouseEvent& e) override;
        void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
        void paint(juce::Graphics& g) override;

        DocumentView& view;
        juce::Rectangle<float> cardBounds;
        std::vector<LaidOutBlock> blocks;
    };

    DocumentView();
    ~DocumentView() override;

    // The shown document: getDocument(documentIndex) unless a test hands in
    // its own text.
    const DocumentText& document() const;

    int draftBannerHeight() const;
    juce::Rectangle<int> getCloseBounds() const;
    void layoutDocument();
    void scrollBy(float wheelDeltaY);

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    std::function<void()> onClose;
    const Theme* theme;
    int documentIndex = 1;
    juce::Viewport viewport;
    std::unique_ptr<Body> body;
    float dragStartY = 0.0f;
    int dragStartViewY = 0;
    bool dragging = false;

    // Shown in place of the shipped text when set (tests, pictures).
    const DocumentText* documentOverride = nullptr;

private:
    juce::Font buttonFont() const;
    juce::TextLayout bannerLayout(float width) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DocumentView)
};

}  // namespace vanalume
