/*
 * Tests the scrolling document view: its block layout on a card (gaps, indents, widths,
 * whole-pixel heights), its behaviour when empty or very narrow, the draft banner that pushes the
 * text down, wheel scrolling, and opening and closing from the settings panel. documentOverride
 * points the view at a test document before sizing, because layout happens when the visible view
 * is resized or layoutDocument is called.
 */
#include "plugin/ViewState.h"
#include "ui/DocumentView.h"
#include "ui/SettingsPanel.h"

#include <gtest/gtest.h>

namespace vanalume {
namespace {

DocumentText longText() {
    juce::String text = "# Title\n";
    // Sixty paragraphs make the body far taller than the view, so a scroll bar appears.
    for (int i = 0; i < 60; ++i) text << "Paragraph " << i << " with a few words that wrap on a narrow body.\n\n";
    return parseDocumentText(text);
}

TEST(DocumentView, BlockGaps) {
    const auto doc = parseDocumentText("# T\npara\n## H\npara\n- a\n- b\n\npara\n- c\n### H2\n- d");
    DocumentView view;
    view.documentOverride = &doc;
    view.setVisible(true);
    view.setSize(340, 2000);
    const auto& blocks = view.body->blocks;
    // Title, para, heading, para, two bullets, para, bullet, heading, bullet.
    ASSERT_EQ(blocks.size(), 10u);
    // Hidden, the view keeps its blocks until it is shown with a fresh layout.
    view.setVisible(false);
    // While hidden, a resize does not lay out again. The body keeps 336, the earlier 340 minus 2
    // px on each side.
    view.setSize(200, 2000);
    EXPECT_EQ(view.body->getWidth(), 336);
    view.setVisible(true);
    view.setSize(340, 2000);
    // Gaps above each block: 6 from a title or heading to a paragraph, 16 before a heading, 8 from
    // a heading to a bullet and around paragraphs, and 5 between two bullets. The title sits at y
    // 24.
    const int gaps[] = {0, 6, 16, 6, 8, 5, 8, 8, 16, 8};
    EXPECT_EQ(blocks[0].bounds.getY(), 24.0f);
    for (std::size_t i = 1; i < blocks.size(); ++i)
        EXPECT_EQ(blocks[i].bounds.getY() - blocks[i - 1].bounds.getBottom(), (float)gaps[i]) << i;

    // Text width: body width - 52; bullets indented 14 px.
    const float tw = (float)view.body->getWidth() - 52.0f;
    EXPECT_EQ(blocks[0].bounds.getX(), 26.0f);
    EXPECT_EQ(blocks[0].bounds.getWidth(), tw);
    EXPECT_EQ(blocks[4].bounds.getX(), 40.0f);
    EXPECT_EQ(blocks[4].bounds.getWidth(), tw - 14.0f);
    for (const auto& b : blocks) EXPECT_EQ(b.bounds.getHeight(), std::ceil(b.bounds.getHeight()));

    // The card ends 12 px below the last block; the body 24 px below the card.
    EXPECT_EQ(view.body->cardBounds.getBottom(), blocks.back().bounds.getBottom() + 12.0f);
    EXPECT_EQ(view.body->getHeight(), (int)std::ceil(blocks.back().bounds.getBottom() + 24.0f));
}

TEST(DocumentView, EmptyDocumentAndNarrowView) {
    const DocumentText empty;
    DocumentView view;
    view.documentOverride = &empty;
    view.setVisible(true);
    view.setSize(300, 400);
    // Empty: the card is inset 12 px in the 296 px body and is 24 tall, so the body is 48. The
    // viewport starts at x 2, y 45 and is 400 - 4 - 45 + 2 = 353 tall.
    EXPECT_EQ(view.body->cardBounds, juce::Rectangle<float>(12.0f, 12.0f, 296.0f - 24.0f, 24.0f));
    EXPECT_EQ(view.body->getHeight(), 48);
    EXPECT_EQ(view.viewport.getBounds(), juce::Rectangle<int>(2, 45, 296, 400 - 4 - 45 + 2));

    // At width 4 the viewport shrinks to 0 and a snapshot still paints.
    view.setSize(4, 400);  // nothing laid out, nothing breaks
    EXPECT_EQ(view.viewport.getWidth(), 0);
    EXPECT_NO_THROW(view.createComponentSnapshot({0, 0, 4, 400}, true, 1.0f));
}

TEST(DocumentView, DraftBannerMovesTheText) {
    const auto draft = parseDocumentText("# A\n<!-- vanalume-text draft -->\ntext");
    DocumentView view;
    view.documentOverride = &draft;
    view.setVisible(true);
    view.setSize(340, 500);
    const int banner = view.draftBannerHeight();
    EXPECT_GT(banner, 15);
    EXPECT_EQ(view.viewport.getY(), banner + 45);

    const auto plain = parseDocumentText("# A\ntext");
    view.documentOverride = &plain;
    // layoutDocument rereads the override, so the banner disappears and the viewport returns to y
    // 45.
    view.layoutDocument();
    EXPECT_EQ(view.draftBannerHeight(), 0);
    EXPECT_EQ(view.viewport.getY(), 45);
}

TEST(DocumentView, WheelAndDragScrolling) {
    const auto doc = longText();
    DocumentView view;
    view.documentOverride = &doc;
    view.setVisible(true);
    view.setSize(340, 400);
    ASSERT_GT(view.body->getHeight(), 1000);
    // 336 minus 8 px for the scroll bar gives 328.
    EXPECT_EQ(view.body->getWidth(), 336 - 8);  // beside the scroll bar

    // A positive delta scrolls up, 0.1 giving 22 px, and clamps at 0. Tiny deltas still move 1 px,
    // zero moves nothing, and a huge negative delta stops at body height minus viewport height.
    view.scrollBy(0.1f);
    EXPECT_EQ(view.viewport.getViewPositionY(), 0);  // already at the top
    view.viewport.setViewPosition(0, 500);
    view.scrollBy(0.1f);
    EXPECT_EQ(view.viewport.getViewPositionY(), 500 - 22);
    view.scrollBy(-0.1f);
    EXPECT_EQ(view.viewport.getViewPositionY(), 500);
    view.scrollBy(-0.001f);
    EXPECT_EQ(view.viewport.getViewPositionY(), 501);
    view.scrollBy(0.001f);
    EXPECT_EQ(view.viewport.getViewPositionY(), 500);
    view.scrollBy(0.0f);
    EXPECT_EQ(view.viewport.getViewPositionY(), 500);
    view.scrollBy(-1000.0f);
    EXPECT_EQ(view.viewport.getViewPositionY(), view.body->getHeight() - view.viewport.getHeight());
}

TEST(DocumentView, OpenedFromTheAboutCard) {
    ViewState state;
    const juce::String folder;
    SettingsPanel panel(state, folder);
    panel.setSize(340, 680);
    EXPECT_FALSE(panel.documentView.isVisible());

    panel.openDocument(0);
    EXPECT_TRUE(panel.documentView.isVisible());
    // The document view covers the whole panel.
    EXPECT_EQ(panel.documentView.getBounds(), panel.getLocalBounds());
    EXPECT_EQ(panel.documentView.getName(), "Licence agreement");
    EXPECT_EQ(panel.documentView.viewport.getViewPositionY(), 0);
    EXPECT_EQ(panel.documentView.body->blocks.size(), getDocument(0).blocks.size());

    panel.documentView.viewport.setViewPosition(0, 300);
    // Opening another document renames the view and resets the scroll to the top.
    panel.openDocument(1);
    EXPECT_EQ(panel.documentView.getName(), "Third-party notices");
    EXPECT_EQ(panel.documentView.viewport.getViewPositionY(), 0);

    // "Close" hides the view again.
    const auto close = panel.documentView.getCloseBounds();
    // The close button's right edge is 14 px in from the panel's right, and its top is at 11.
    EXPECT_EQ(close.getRight(), 340 - 14);
    EXPECT_EQ(close.getY(), 11);
    // Calls onClose directly, as the button would.
    panel.documentView.onClose();
    EXPECT_FALSE(panel.documentView.isVisible());
}

}  // namespace
}  // namespace vanalume
