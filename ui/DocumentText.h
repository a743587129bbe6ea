// The texts the plug-in carries (the licence agreement and the third-party
// notices) and the small line-based format they are written in: "# " titles,
// "## " headings, "- " or "* " bullets, paragraphs of consecutive lines, blank
// lines, rule lines and "<!-- -->" comment lines that end a block, and "**" and
// "`" marks that are simply removed.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vanalume {

struct DocumentBlock {
    enum Kind : int { title = 0, heading = 1, paragraph = 2, bullet = 3 };

    int kind = paragraph;  // Kind
    juce::String text;
};

struct DocumentText {
    bool draft = false;  // the text holds the line "<!-- vanalume-text draft -->"
    std::vector<DocumentBlock> blocks;
};

// The exact line that marks a text as a draft.
extern const char* const documentDraftMarker;

// Removes every "**", then every "`", then trims white space at both ends.
juce::String stripInlineMarkup(const juce::String& text);

// Splits the UTF-8 text into lines (LF or CR LF) and turns them into blocks.
// Never fails: every line is a blank, a rule, a comment, a heading, a bullet
// or text.
DocumentText parseDocumentText(const juce::String& text);

// The shipped texts, parsed once on first use and kept for the life of the
// program: 0 the licence agreement, any other value the third-party notices.
// A text missing from the build gives an empty document.
const DocumentText& getDocument(int which);

// The title of a document as the viewer shows it.
juce::String documentTitle(int which);

}  // namespace vanalume
