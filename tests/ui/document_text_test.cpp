/*
 * Tests the parser that turns markdown-like text into title, heading, paragraph and bullet blocks.
 * It also covers the draft marker comment, inline markup stripping and the two documents shipped
 * with the program. Cases compare the parsed blocks, kind and text in order, through expectBlocks.
 * The last test checks the licence's GPL section word for word against the system's copy when one
 * is installed.
 */
#include "ui/DocumentText.h"

#include <gtest/gtest.h>

namespace vanalume {
namespace {

using Kind = DocumentBlock::Kind;

struct Expected {
    int kind;
    const char* text;
};

// The ASSERT returns from the helper when the counts differ, so the loop never indexes past
// blocks. The what text labels each failure with its input.
void expectBlocks(const DocumentText& doc, std::initializer_list<Expected> expected, const char* what) {
    ASSERT_EQ(doc.blocks.size(), expected.size()) << what;
    std::size_t i = 0;
    for (const auto& e : expected) {
        EXPECT_EQ(doc.blocks[i].kind, e.kind) << what << ", block " << i;
        EXPECT_EQ(doc.blocks[i].text, juce::String(e.text)) << what << ", block " << i;
        ++i;
    }
}

TEST(DocumentText, LineRules) {
    struct Case {
        const char* text;
        std::initializer_list<Expected> blocks;
    };
    // A single # gives a title and two or three give a heading, but only when a space follows;
    // bare hashes stay paragraphs. Rules of ---, ***, ___ or ==== end a paragraph and vanish,
    // while -- and -*- stay as text. Adjacent lines join with one space. A blank line, comment
    // line or bullet ends a paragraph, a bullet runs on over the following plain lines, and CRLF
    // parses like LF.
    const Case cases[] = {
        {"# A", {{Kind::title, "A"}}},
        {"## B\n### C", {{Kind::heading, "B"}, {Kind::heading, "C"}}},
        {"#A", {{Kind::paragraph, "#A"}}},
        {"#", {{Kind::paragraph, "#"}}},
        {"###", {{Kind::paragraph, "###"}}},
        {"#   Spaced   ", {{Kind::title, "Spaced"}}},
        {"# **", {}},  // a heading that strips to nothing adds no block
        {"one\ntwo\n  three  ", {{Kind::paragraph, "one two three"}}},
        {"one\n\ntwo", {{Kind::paragraph, "one"}, {Kind::paragraph, "two"}}},
        {"a\n---\nb", {{Kind::paragraph, "a"}, {Kind::paragraph, "b"}}},
        {"a\n***\nb\n___\nc\n====\nd", {{Kind::paragraph, "a"}, {Kind::paragraph, "b"}, {Kind::paragraph, "c"}, {Kind::paragraph, "d"}}},
        {"a\n--\nb", {{Kind::paragraph, "a -- b"}}},
        {"a\n-*-\nb", {{Kind::paragraph, "a -*- b"}}},
        {"a\n<!-- note -->\nb", {{Kind::paragraph, "a"}, {Kind::paragraph, "b"}}},
        {"- x\n* y\ncontinued", {{Kind::bullet, "x"}, {Kind::bullet, "y continued"}}},
        {"para\n- item", {{Kind::paragraph, "para"}, {Kind::bullet, "item"}}},
        {"-x", {{Kind::paragraph, "-x"}}},
        {"- **", {}},
        {"**Bold** and `code`", {{Kind::paragraph, "Bold and code"}}},
        {"# Head\r\ntext\r\n\r\n- b\r\n", {{Kind::title, "Head"}, {Kind::paragraph, "text"}, {Kind::bullet, "b"}}},
        {"", {}},
        {"\n\n  \n", {}},
    };
    // fromUTF8 because the case texts are byte strings.
    for (const auto& c : cases) expectBlocks(parseDocumentText(juce::String::fromUTF8(c.text)), c.blocks, c.text);
}

TEST(DocumentText, DraftMarker) {
    // Only a marker naming draft sets the flag; final leaves it false.
    EXPECT_FALSE(parseDocumentText("# A\ntext").draft);
    EXPECT_FALSE(parseDocumentText("<!-- vanalume-text final -->").draft);
    // The marker is found despite surrounding spaces and, like any comment line, yields no block.
    const auto doc = parseDocumentText("# A\ntext\n  <!-- vanalume-text draft -->  \nmore");
    EXPECT_TRUE(doc.draft);
    expectBlocks(doc, {{Kind::title, "A"}, {Kind::paragraph, "text"}, {Kind::paragraph, "more"}}, "draft");
}

TEST(DocumentText, StripInlineMarkup) {
    // Double asterisks and backquotes are removed and the result is trimmed. Single asterisks
    // stay, so ***x*** leaves *x*.
    EXPECT_EQ(stripInlineMarkup("  **a** `b` *c*  "), "a b *c*");
    EXPECT_EQ(stripInlineMarkup("***x***"), "*x*");
    EXPECT_EQ(stripInlineMarkup("``"), "");
}

TEST(DocumentText, ShippedTexts) {
    for (int which : {0, 1}) {
        const auto& doc = getDocument(which);
        EXPECT_FALSE(doc.draft) << which;
        ASSERT_GT(doc.blocks.size(), 10u) << which;
        EXPECT_EQ(doc.blocks.front().kind, Kind::title) << which;
        for (const auto& b : doc.blocks) EXPECT_TRUE(b.text.isNotEmpty());
    }
    // getDocument hands out references to kept documents: the same index gives the same object,
    // and 7 gives document 1.
    EXPECT_EQ(&getDocument(0), &getDocument(0));
    EXPECT_EQ(&getDocument(1), &getDocument(7));
    EXPECT_NE(&getDocument(0), &getDocument(1));

    // The notices name every piece the plug-in is built from, with its licence.
    juce::String notices;
    // Joining all block texts lets each needle be found anywhere in the document.
    for (const auto& b : getDocument(1).blocks) notices << b.text << "\n";
    for (const char* needle : {"JUCE 7.0.5", "GNU General Public License, version 3", "VST3 SDK", "pocketfft",
                               "3-clause BSD", "Open Sans", "Apache License, Version 2.0", "Noto Sans Mono",
                               "SIL Open Font License, Version 1.1", "zlib", "libpng", "Independent JPEG Group", "FreeType",
                               // the BSD terms of the VST3 SDK files the wrapper compiles in
                               "Neither the name of the Steinberg Media Technologies"})
        EXPECT_TRUE(notices.contains(needle)) << needle;

    juce::String licence;
    for (const auto& b : getDocument(0).blocks) licence << b.text << "\n";
    EXPECT_TRUE(licence.contains("GNU General Public License, version 3"));
    EXPECT_TRUE(licence.contains("END OF TERMS AND CONDITIONS"));
}

// The GNU GPL in the licence agreement is the whole licence, word for word as
// the system's copy (Debian's), with its `x' quotes set as typographic ones
// (the document format strips backquotes).
TEST(DocumentText, LicenceCarriesTheWholeGpl) {
    const juce::File systemCopy("/usr/share/common-licenses/GPL-3");
    // A machine without the system copy skips the test instead of failing it.
    if (!systemCopy.existsAsFile()) GTEST_SKIP() << "no system copy of the GPL";
    const auto words = [](const juce::String& text) {
        juce::StringArray w;
        w.addTokens(text, " \t\r\n", "");
        w.removeEmptyStrings();
        return w;
    };
    juce::String carried;
    bool inGpl = false;
    for (const auto& b : getDocument(0).blocks) {
        if (inGpl) carried << b.text << "\n";
        // The flag is set after the append, so the heading itself is left out and every later
        // block is collected.
        inGpl = inGpl || (b.kind == Kind::heading && b.text == "GNU General Public License, version 3");
    }
    // Typographic single quotes go back to a backquote and an apostrophe, so the words match the
    // system text.
    carried = carried.replace(juce::String::charToString(0x2018), "`").replace(juce::String::charToString(0x2019), "'");
    const auto expected = words(systemCopy.loadFileAsString()), actual = words(carried);
    int same = 0;
    while (same < expected.size() && same < actual.size() && expected[same] == actual[same]) ++same;
    const auto from = [same](const juce::StringArray& w) { return w.joinIntoString(" ", same, 12); };
    EXPECT_TRUE(same == expected.size() && same == actual.size())
        << "word " << same << " of " << expected.size() << ": the system's copy has \"" << from(expected)
        << "\", the licence agreement \"" << from(actual) << "\"";
}

}  // namespace
}  // namespace vanalume
