/*
 * Turns the shipped licence and notices texts into blocks for the viewer. parseDocumentText reads
 * the text line by line and feeds a BlockBuilder. The builder holds at most one open paragraph or
 * bullet, and later text lines join it until a blank, rule, comment, heading or new bullet closes
 * it. Each closed block passes through stripInlineMarkup and is dropped when nothing is left.
 * getDocument parses each shipped resource once, on its first call, into a function-local static.
 */
#include "ui/DocumentText.h"

#if __has_include("VanaLumeTexts.h")
#include "VanaLumeTexts.h"
#define VANALUME_HAS_TEXTS 1
#else
#define VANALUME_HAS_TEXTS 0
#endif

namespace vanalume {

const char* const documentDraftMarker = "<!-- vanalume-text draft -->";

namespace {

// A line of three or more copies of one of the rule characters.
bool isRuleLine(const juce::String& line) {
    if (line.length() < 3) return false;
    const juce::juce_wchar c = line[0];
    if (c != '-' && c != '*' && c != '_' && c != '=') return false;
    for (auto p = line.getCharPointer(); !p.isEmpty(); ++p)
        if (*p != c) return false;
    return true;
}

// The number of leading '#' of a heading line ("## Text"), or 0 when the line
// is not one: the marks must be followed by a blank.
int headingLevel(const juce::String& line) {
    int n = 0;
    while (n < line.length() && line[n] == '#') ++n;
    // A line made only of '#' marks, such as "###", has no text after them, so it is not a heading
    // and is read as text.
    if (n == 0 || n >= line.length()) return 0;
    const auto next = line[n];
    return (next == ' ' || next == '\t') ? n : 0;
}

class BlockBuilder {
public:
    explicit BlockBuilder(DocumentText& out) : doc(out) {}

    // Flushes the open block, if there is one; every line that must not join the block before it
    // calls this first.
    void end() {
        if (!isOpen) return;
        add(openKind, openText);
        isOpen = false;
        openText.clear();
    }

    void open(int kind, const juce::String& text) {
        end();
        isOpen = true;
        openKind = kind;
        openText = text;
    }

    void text(const juce::String& line) {
        // Continuation lines join with one blank, so the lines "a" and "b" give the paragraph "a
        // b".
        if (isOpen)
            openText << ' ' << line;
        else
            open(DocumentBlock::paragraph, line);
    }

    void add(int kind, const juce::String& raw) {
        auto stripped = stripInlineMarkup(raw);
        // A block that markup stripping leaves empty, such as a line of "**", adds nothing.
        if (stripped.isNotEmpty()) doc.blocks.push_back({kind, std::move(stripped)});
    }

private:
    DocumentText& doc;
    bool isOpen = false;
    int openKind = DocumentBlock::paragraph;
    juce::String openText;
};

juce::String shippedText(int which) {
#if VANALUME_HAS_TEXTS
    int size = 0;
    // 0 selects the licence resource and any other value selects the notices, which matches
    // getDocument.
    const char* data = VanaLumeTexts::getNamedResource(which == 0 ? "licence_txt" : "notices_txt", size);
    if (data != nullptr && size > 0) return juce::String::fromUTF8(data, size);
#else
    juce::ignoreUnused(which);
#endif
    return {};
}

}  // namespace

juce::String stripInlineMarkup(const juce::String& text) {
    return text.replace("**", "").replace("`", "").trim();
}

DocumentText parseDocumentText(const juce::String& text) {
    DocumentText doc;
    BlockBuilder builder(doc);

    juce::StringArray lines;
    lines.addTokens(text, "\n", "");
    for (const auto& rawLine : lines) {
        const auto line = rawLine.trim();  // also drops the CR of a CR LF

        // A blank or rule line only closes the open block and adds no block of its own.
        if (line.isEmpty() || isRuleLine(line)) {
            builder.end();
        } else if (line.startsWith("<!--")) {
            builder.end();
            // Every comment line closes the block. The line is compared after trimming, so the
            // marker with blanks around it still sets draft.
            if (line == documentDraftMarker) doc.draft = true;
        } else if (const int level = headingLevel(line); level > 0) {
            builder.end();
            // "# A" gives the title "A" and "### A" a heading. The blank kept by substring is
            // trimmed in add.
            builder.add(level == 1 ? DocumentBlock::title : DocumentBlock::heading, line.substring(level));
        } else if (line.startsWith("- ") || line.startsWith("* ")) {
            // A bullet always closes the block before it. Plain lines that follow it continue the
            // bullet's text.
            builder.open(DocumentBlock::bullet, line.substring(2));
        } else {
            builder.text(line);
        }
    }
    // Closes the last block when the text does not end with a blank line.
    builder.end();
    return doc;
}

const DocumentText& getDocument(int which) {
    // Each static is built on the first call only, and C++ makes that initialisation thread-safe.
    static const DocumentText licence = parseDocumentText(shippedText(0));
    static const DocumentText notices = parseDocumentText(shippedText(1));
    return which == 0 ? licence : notices;
}

juce::String documentTitle(int which) { return which == 0 ? "Licence agreement" : "Third-party notices"; }

}  // namespace vanalume
