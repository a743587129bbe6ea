/*
 * Lays out and draws the document viewer: a header with the title and a Close button, an optional
 * draft banner, and a Viewport whose Body holds the document's blocks as prebuilt text layouts.
 * layoutDocument places the viewport under the header and banner, then has Body lay the blocks
 * out, picking the width by whether a scroll bar will be needed. Body::paint draws only the blocks
 * near the clip. Wheel and drag scrolling on Body go through its back reference to the owning
 * view, which holds the drag state, the theme and the document.
 */
#include "ui/DocumentView.h"

#include "ui/Drawing.h"
#include "ui/JuceCompat.h"
#include "ui/SettingsPanel.h"

#include <cmath>

namespace vanalume {

namespace {

constexpr int scrollBarThickness = 8;

// Per-kind font size and weight, colour choice, left edge within the body, and how much narrower
// than the text width the block is. A bullet starts 14 px further right (40 against 26) and loses
// 14 px of width, so its right edge lines up with the other blocks.
struct BlockStyle {
    float size;
    int weight;
    bool body;  // Theme::textBody, else Theme::text
    float x;
    float widthReduction;
};

BlockStyle blockStyle(int kind) {
    switch (kind) {
        case DocumentBlock::title: return {15.0f, 2, false, 26.0f, 0.0f};
        case DocumentBlock::heading: return {13.0f, 2, false, 26.0f, 0.0f};
        case DocumentBlock::bullet: return {12.0f, 0, true, 40.0f, 14.0f};
        default: return {12.0f, 0, true, 26.0f, 0.0f};
    }
}

// The space above a block depends on the block before it. layoutBlocks skips it for the first
// block.
int gapBefore(int kind, int previousKind) {
    switch (kind) {
        case DocumentBlock::title: return 18;
        case DocumentBlock::heading: return 16;
        case DocumentBlock::paragraph:
            return (previousKind == DocumentBlock::title || previousKind == DocumentBlock::heading) ? 6 : 8;
        case DocumentBlock::bullet: return previousKind == DocumentBlock::bullet ? 5 : 8;
        default: return 8;
    }
}

}  // namespace

juce::TextLayout makeBlockText(const juce::String& text, const juce::Font& font, juce::Colour colour, float width) {
    juce::AttributedString s;
    s.append(text, font, colour);
    s.setLineSpacing(2.0f);
    s.setJustification(juce::Justification::topLeft);
    s.setWordWrap(juce::AttributedString::byWord);
    juce::TextLayout layout;
    // The height limit is large enough that every line is laid out; only the width wraps.
    layout.createLayout(s, width, 10000000.0f);
    layout.recalculateSize();
    return layout;
}

juce::String documentDraftBannerText() {
    return "Draft " + compat::middleDot() + " this text is not final and may still change.";
}

//==============================================================================
DocumentView::Body::Body(DocumentView& owner) : view(owner) {
    setOpaque(true);
    setName("Document text");
}

int DocumentView::Body::layoutBlocks(const DocumentText& doc, int bodyWidth) {
    const auto& theme = *view.theme;
    // Leaves 26 px at each side: a 400 px body gives 348 px of text, and a very narrow body still
    // gives 40.
    const float tw = (float)juce::jmax(bodyWidth - 52, 40);
    // The card starts 12 px down and the text starts 12 px inside it.
    float y = 24.0f;

    blocks.clear();
    blocks.reserve(doc.blocks.size());
    int previousKind = -1;
    for (const auto& block : doc.blocks) {
        const auto style = blockStyle(block.kind);
        const float width = tw - style.widthReduction;
        LaidOutBlock laid;
        laid.kind = block.kind;
        laid.text = block.text;
        laid.layout = makeBlockText(block.text, theme.uiFont(style.size, style.weight, 0.0f),
                                    style.body ? theme.textBody : theme.text, width);
        if (previousKind >= 0) y += (float)gapBefore(block.kind, previousKind);
        // Rounded up, so y stays a whole number, since the start and every gap are whole too.
        const float height = std::ceil(laid.layout.getHeight());
        laid.bounds = {style.x, y, width, height};
        y += height;
        previousKind = block.kind;
        blocks.push_back(std::move(laid));
    }

    // The card is inset 12 px from the body's sides and starts at y 12 with a height of the last
    // y, so it ends 12 px below the last block.
    cardBounds = {12.0f, 12.0f, (float)(bodyWidth - 24), y};
    // Adds another 12 px below the card: for a last block ending at y 300, the card ends at 312
    // and the body is 324 tall.
    return (int)std::ceil(y + 24.0f);
}

void DocumentView::Body::mouseDown(const juce::MouseEvent& e) {
    // Positions are measured in the owning view, because Body itself moves as the viewport scrolls
    // and its own coordinates would shift under the pointer.
    view.dragStartY = e.getEventRelativeTo(&view).position.y;
    view.dragStartViewY = view.viewport.getViewPositionY();
    view.dragging = true;
}

void DocumentView::Body::mouseDrag(const juce::MouseEvent& e) {
    if (!view.dragging) return;
    const float y = e.getEventRelativeTo(&view).position.y;
    // Dragging down 30 px moves the view position 30 px up, so the text follows the pointer.
    view.viewport.setViewPosition(0, view.dragStartViewY - (int)std::lround(y - view.dragStartY));
}

void DocumentView::Body::mouseUp(const juce::MouseEvent&) { view.dragging = false; }

void DocumentView::Body::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel) {
    view.scrollBy(wheel.deltaY);
}

void DocumentView::Body::paint(juce::Graphics& g) {
    const auto& theme = *view.theme;
    g.fillAll(theme.background);
    drawSettingsCard(g, cardBounds, theme);

    const auto clip = g.getClipBounds().toFloat();
    // The clip is widened 4 px above and below, so blocks whose edge lies just outside it are
    // still drawn.
    const juce::Rectangle<float> area(clip.getX(), clip.getY() - 4.0f, clip.getWidth(), clip.getHeight() + 8.0f);
    for (const auto& block : blocks) {
        // Empty blocks and blocks far from the clip are skipped.
        if (block.bounds.getWidth() <= 0.0f || block.bounds.getHeight() <= 0.0f || !block.bounds.intersects(area))
            continue;
        block.layout.draw(g, block.bounds);
        if (block.kind == DocumentBlock::bullet) {
            // Used for the dot's height when the layout has no lines.
            float lineHeight = 14.0f;
            if (block.layout.getNumLines() > 0) {
                const auto& line = block.layout.getLine(0);
                lineHeight = line.ascent + line.descent;
            }
            g.setColour(theme.textScale);
            // A 4 px dot, centred 9 px left of the bullet's text at the middle of its first line.
            g.fillEllipse(juce::Rectangle<float>(4.0f, 4.0f).withCentre(
                {block.bounds.getX() - 9.0f, block.bounds.getY() + lineHeight / 2.0f}));
        }
    }
}

//==============================================================================
DocumentView::DocumentView() : theme(getTheme(false, 0)), body(std::make_unique<Body>(*this)) {
    setOpaque(true);
    setName("Document");
    // The viewport does not take ownership; body is owned by the unique_ptr.
    viewport.setViewedComponent(body.get(), false);
    // Only a vertical scroll bar is shown, and only vertical scrolling is allowed.
    viewport.setScrollBarsShown(true, false, true, false);
    viewport.setScrollBarThickness(scrollBarThickness);
    viewport.setSingleStepSizes(16, 16);
    // Drag scrolling is done by Body's mouse handlers instead.
    viewport.setScrollOnDragMode(juce::Viewport::ScrollOnDragMode::never);
    viewport.setVisible(true);
    addAndMakeVisible(viewport);
}

// Body is destroyed before the viewport because it is declared after it, so the viewport lets go
// of it first.
DocumentView::~DocumentView() { viewport.setViewedComponent(nullptr, false); }

const DocumentText& DocumentView::document() const {
    return documentOverride != nullptr ? *documentOverride : getDocument(documentIndex);
}

juce::Font DocumentView::buttonFont() const { return theme->uiFont(11.0f, 1, 0.0f); }

juce::TextLayout DocumentView::bannerLayout(float width) const {
    return makeBlockText(documentDraftBannerText(), theme->uiFont(11.0f, 1, 0.0f), theme->marker, width);
}

int DocumentView::draftBannerHeight() const {
    if (!document().draft) return 0;
    // The banner wraps 16 px inside each side; the extra 15 px hold its margins and the divider
    // below it.
    const auto layout = bannerLayout((float)juce::jmax(getWidth() - 32, 40));
    return (int)std::ceil(layout.getHeight()) + 15;
}

juce::Rectangle<int> DocumentView::getCloseBounds() const {
    const int bw = (int)std::ceil(compat::textWidth(buttonFont(), "Close") + 24.0f);
    return {getWidth() - 14 - bw, 11, bw, 24};
}

void DocumentView::layoutDocument() {
    const int w = getWidth();
    const int h = getHeight();
    // The header is 44 px tall with a 1 px divider, and the viewport starts below it and below any
    // banner.
    const int top = draftBannerHeight() + 45;
    const int width = juce::jmax(w - 4, 0);
    // 2 px inset all round: with h 500 and no banner, top is 45 and height 453, so the viewport
    // ends at 498.
    const int height = juce::jmax(juce::jmax(h - 4, 0) - top + 2, 0);

    viewport.setBounds(2, top, width, height);
    // A hidden view is laid out when it is opened: a long text takes
    // milliseconds, and every theme change asks for a layout.
    if (w <= 4 || !isVisible()) return;

    const auto& doc = document();
    int bodyWidth = width;
    int bodyHeight = body->layoutBlocks(doc, width);
    // When the full-width text is taller than the viewport, a scroll bar will take 8 px, so the
    // text is laid out again that much narrower. The body itself narrows only when that layout is
    // still too tall; otherwise it keeps the full width with the narrower text.
    if (bodyHeight > height) {
        bodyHeight = body->layoutBlocks(doc, width - scrollBarThickness);
        if (bodyHeight > height) bodyWidth = width - scrollBarThickness;
    }
    body->setSize(bodyWidth, bodyHeight);
    body->repaint();
}

void DocumentView::scrollBy(float wheelDeltaY) {
    if (compat::approximatelyEqual(wheelDeltaY, 0.0f)) return;
    // One wheel unit scrolls 224 px (14 times 16); a delta of 0.1 scrolls about 22 px.
    double px = (double)wheelDeltaY * 14.0 * 16.0;
    // Very small deltas still move the view by one pixel.
    if (std::abs(px) < 1.0) px = px < 0.0 ? -1.0 : 1.0;
    // A positive delta moves the view toward the top of the text.
    viewport.setViewPosition(0, viewport.getViewPositionY() - (int)std::lround(px));
}

void DocumentView::mouseMove(const juce::MouseEvent& e) {
    setMouseCursor(getCloseBounds().contains(e.getPosition()) ? juce::MouseCursor::PointingHandCursor
                                                              : juce::MouseCursor::NormalCursor);
}

void DocumentView::mouseDown(const juce::MouseEvent& e) {
    if (!getCloseBounds().contains(e.getPosition())) return;
    // Clears the drag state so a press on Close does not continue a drag.
    dragging = false;
    if (onClose) onClose();
}

void DocumentView::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel) {
    scrollBy(wheel.deltaY);
}

void DocumentView::paint(juce::Graphics& g) {
    const auto& t = *theme;
    const int w = getWidth();
    const int h = getHeight();
    drawCard(g, {0, 0, w, h}, t);

    const auto close = getCloseBounds();
    // The title runs from x 16 to 24 px left of the Close button.
    drawSectionHeader(g, documentTitle(documentIndex), juce::Rectangle<float>(16.0f, 1.0f, (float)(close.getX() - 24), 44.0f), t);
    drawPanelButton(g, close.toFloat(), "Close", buttonFont(), true, t);

    g.setColour(t.divider);
    g.fillRect(2, 44, w - 4, 1);

    const int banner = draftBannerHeight();
    if (banner > 0) {
        // The banner text sits 8 px under the header divider, 16 px inside each side, with its own
        // divider at banner + 44.
        bannerLayout((float)(w - 32)).draw(g, juce::Rectangle<float>(16.0f, 52.0f, (float)(w - 32), (float)(banner - 15)));
        g.setColour(t.divider);
        g.fillRect(2, banner + 44, w - 4, 1);
    }
}

void DocumentView::resized() { layoutDocument(); }

}  // namespace vanalume
