// Outside XML (saved states, preset files): what the screen lets through to
// the framework's parser, the state block framing, and the safe conversions
// of restored property text to numbers.
#include "plugin/State.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace vanalume {
namespace {

std::unique_ptr<juce::XmlElement> parse(const std::string& text) { return parseUntrustedXml(text.data(), text.size()); }

TEST(StateXml, ScreenRefusesWhatTheParserCannotHandle) {
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?> <A b=\"1\"><C/></A>", true},
        {"<?xml version=\"1.0\"?><?style x?><!-- note --><A><![CDATA[<x>]]></A>", true},
        {"<A b=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x42;&#x10FFFF;\"/>", true},
        {"<A>x<!-- c -->y</A>", true},
        // A processing instruction inside an element: the parser never returns.
        {"<A>x<?p?>y</A>", false},
        {"<A> <?p?> y</A>", false},
        {"<A><B/><?p?></A>", false},
        // Document types bring recursive entity expansion.
        {"<!DOCTYPE A [<!ENTITY e \"&e;\">]><A>&e;</A>", false},
        {"<A><!ELEMENT x></A>", false},
        // References the parser mishandles or that need a document type.
        {"<A b=\"&#x", false},
        {"<A b=\"&#x\"/>", false},
        {"<A b=\"&#;\"/>", false},
        {"<A b=\"&#0;\"/>", false},
        {"<A b=\"&#xD800;\"/>", false},
        {"<A b=\"&#x110000;\"/>", false},
        {"<A b=\"&#12345678;\"/>", false},
        {"<A b=\"&e;\"/>", false},
        {"<A b=\"&<B>;\"/>", false},
        {"<A>&amp</A>", false},
        // Text that is not UTF-8.
        {"<A b=\"\xff\"/>", false},
        {"<A b=\"\xc0\xaf\"/>", false},          // overlong
        {"<A b=\"\xed\xa0\x80\"/>", false},      // surrogate
        {"<A b=\"\xf4\x90\x80\x80\"/>", false},  // above U+10FFFF
        {"<A b=\"\xe2\x88\"/>", false},          // truncated sequence
        {"<A b=\"\xe2\x88\x92\"/>", true},       // U+2212
        {"", false},
    };
    for (const auto& c : cases) {
        const std::string text(c.text);
        EXPECT_EQ(isSafeXmlText(text.data(), text.size()), c.accepted) << text;
    }
}

TEST(StateXml, NestingAndSizeAreBounded) {
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += "<A>";
        for (int i = 0; i < depth; ++i) s += "</A>";
        return s;
    };
    EXPECT_NE(parse(nested(maxUntrustedXmlMarkup / 2)), nullptr);
    EXPECT_EQ(parse(nested(maxUntrustedXmlMarkup / 2 + 1)), nullptr);
    EXPECT_EQ(parse(nested(100000)), nullptr);

    std::string big = "<A b=\"" + std::string(maxUntrustedXmlBytes, 'x') + "\"/>";
    EXPECT_EQ(parse(big), nullptr);
}

TEST(StateXml, ParsesUpToTheFirstZeroByte) {
    const std::string text("<A b=\"1\"/>\0<?garbage", 21);
    const auto xml = parse(text);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("b"), "1");
    EXPECT_EQ(parseUntrustedXml(nullptr, 10), nullptr);
    EXPECT_EQ(parse("not xml"), nullptr);
    EXPECT_EQ(parse("<A =\"1\"/>"), nullptr);
}

juce::MemoryBlock block(juce::uint32 magic, juce::int64 count, const std::string& text, bool terminator = true) {
    juce::MemoryBlock b;
    juce::MemoryOutputStream out(b, false);
    out.writeInt(static_cast<int>(magic));
    out.writeInt(static_cast<int>(count));
    out.write(text.data(), text.size());
    if (terminator) out.writeByte(0);
    out.flush();
    return b;
}

TEST(StateXml, BlockFraming) {
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <A b=\"1\"/>";
    const auto n = static_cast<juce::int64>(xml.size());

    auto good = block(stateBlockMagic, n, xml);
    auto root = readStateBlock(good.getData(), static_cast<int>(good.getSize()));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getTagName(), "A");

    // The framework writes the same framing: magic, size - 9, text, zero.
    juce::MemoryBlock written;
    writeStateBlock(*root, written);
    EXPECT_EQ(written, good);

    EXPECT_EQ(readStateBlock(good.getData(), 8), nullptr);
    EXPECT_EQ(readStateBlock(nullptr, 100), nullptr);
    EXPECT_EQ(readStateBlock(good.getData(), -5), nullptr);
    for (auto bad : {block(0x21324357, n, xml), block(stateBlockMagic, 0, xml), block(stateBlockMagic, -1, xml),
                     block(stateBlockMagic, 0x80000000LL, xml)})
        EXPECT_EQ(readStateBlock(bad.getData(), static_cast<int>(bad.getSize())), nullptr);

    // A length beyond the data reads what exists; a shorter one cuts the text.
    auto longCount = block(stateBlockMagic, 0x7fffffff, xml, false);
    EXPECT_NE(readStateBlock(longCount.getData(), static_cast<int>(longCount.getSize())), nullptr);
    auto cut = block(stateBlockMagic, n - 3, xml);
    EXPECT_EQ(readStateBlock(cut.getData(), static_cast<int>(cut.getSize())), nullptr);
}

TEST(StateXml, PropertyTextToInt) {
    constexpr int maxInt = std::numeric_limits<int>::max();
    constexpr int minInt = std::numeric_limits<int>::min();
    const struct {
        juce::var v;
        int expected;
    } cases[] = {
        {"7", 7},
        {"  7", 7},
        {"-3", -3},
        {"1.9", 1},
        {"abc", 0},
        {"", 0},
        {"+3", 0},  // the framework's rule: no plus sign
        {"12abc", 12},
        {"2147483647", maxInt},
        {"2147483648", maxInt},
        {"-2147483648", minInt},
        {"99999999999999999999999999", maxInt},
        {"-99999999999999999999999999", minInt},
        {"nan", 0},
        {juce::var(5), 5},
        {juce::var(true), 1},
        {juce::var(static_cast<juce::int64>(1) << 40), maxInt},
        {juce::var(2.7), 2},
        {juce::var(-1e300), minInt},
        {juce::var(std::numeric_limits<double>::quiet_NaN()), 0},
        {juce::var(std::numeric_limits<double>::infinity()), maxInt},
        {juce::var(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(stateVarToInt(c.v), c.expected) << c.v.toString();
}

TEST(StateXml, PropertyTextToRealAndBool) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
        double expected;
    } reals[] = {
        {"0.6000000238418579", 0.6000000238418579}, {"20000.0", 20000.0}, {"-90", -90.0}, {" 1e3", 1000.0},
        {"abc", 0.0}, {"1e99999999999999999999", inf}, {"-1e99999999999999999999", -inf},
        {"1e-99999999999999999999", 0.0}, {"inf", inf}, {"-inf", -inf}, {"5x", 5.0},
    };
    for (const auto& c : reals) EXPECT_EQ(stateVarToDouble(juce::var(c.text)), c.expected) << c.text;
    EXPECT_TRUE(std::isnan(stateVarToDouble(juce::var("nan"))));
    EXPECT_TRUE(std::isnan(stateVarToDouble(juce::var("-NaN"))));
    EXPECT_EQ(stateVarToDouble(juce::var(3)), 3.0);

    const struct {
        juce::var v;
        bool expected;
    } bools[] = {{"1", true},    {"0", false},  {"2", true},         {"true", true}, {" Yes ", true},
                 {"abc", false}, {"", false},   {"-2147483648", true}, {"99999999999999999999", true},
                 {juce::var(false), false}, {juce::var(0.5), true}, {juce::var(), false}};
    for (const auto& c : bools) EXPECT_EQ(stateVarToBool(c.v), c.expected) << c.v.toString();
}

}  // namespace
}  // namespace vanalume
