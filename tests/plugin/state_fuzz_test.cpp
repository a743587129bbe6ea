// Random and mutated state blocks: whatever the host hands back, a restore
// must not crash, hang or read out of bounds (this suite also runs under
// AddressSanitizer and UndefinedBehaviorSanitizer), and must leave every
// view-state value within its range.
#include "plugin/State.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace vanalume {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes frame(const std::string& text) {
    Bytes b(text.size() + 9);
    const auto put32 = [&b](std::size_t at, juce::uint32 v) {
        for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
    };
    put32(0, stateBlockMagic);
    put32(4, static_cast<juce::uint32>(text.size()));
    std::copy(text.begin(), text.end(), b.begin() + 8);
    b.back() = 0;
    return b;
}

// The XML text of a state whose values all differ from the defaults.
std::string richStateText() {
    ViewState vs;
    for (int r = 0; r < numRows; ++r) vs.setSetting(r, 1);
    vs.ppmBottom[0] = 2;
    vs.ppmBottom[1] = 1;
    vs.style = 0;
    vs.decay = 6;
    vs.setPresetName("Fuzz & <preset>");
    vs.levelZoomed = true;
    vs.loDb = -50.0f;
    vs.hiDb = -5.0f;
    vs.loHz = 63.5;
    vs.hiHz = 9000.25;
    juce::MemoryBlock block;
    saveViewState(vs, block);
    return std::string(static_cast<const char*>(block.getData()) + 8, block.getSize() - 9);
}

// Describes the first value outside its range, or returns an empty string.
std::string outOfRange(const ViewState& vs) {
    const auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    if (!in(vs.style, 0, 2)) return "style";
    if (!in(vs.bands, 2, 7)) return "bands";
    if (!in(vs.decay, 0, 8)) return "decay";
    if (!in(vs.channelView, 0, 3)) return "channelView";
    if (!in(vs.width, 100, 6000)) return "width";
    if (!in(vs.height, 100, 4000)) return "height";
    if (!in(vs.openGroups, 0, 255)) return "openGroups";
    const auto& rows = settingsRows();
    for (int r = 0; r < numRows; ++r) {
        const int hi = r == rowPpmBottom ? 0 : rows[static_cast<std::size_t>(r)].choices.size() - 1;
        if (!in(vs.settings[r], 0, hi)) return "row " + std::to_string(r);
    }
    for (int k = 0; k < 5; ++k)
        if (!in(vs.ppmBottom[k], 0, k <= 2 ? 2 : 0)) return "ppmBottom " + std::to_string(k);
    const double lo = vs.loHz, hi = vs.hiHz;
    if (!(lo >= 20.0 && hi <= 20000.0 && lo < hi)) return "frequency zoom";
    const float l = vs.loDb, h = vs.hiDb, s = vs.split;
    if (!std::isfinite(l) || !std::isfinite(h)) return "level zoom not finite";
    if (vs.levelZoomed && !(l >= -150.0f && h <= 20.0f && l < h)) return "level zoom";
    if (!(s >= 0.2f && s <= 0.85f)) return "split";
    return {};
}

class Mutator {
public:
    explicit Mutator(std::uint32_t seed) : rng(seed) {}

    int below(int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); }
    unsigned char byte() { return static_cast<unsigned char>(rng()); }

    // Spots in the text where a value or markup may go.
    std::size_t spot(const std::string& s) { return s.empty() ? 0 : static_cast<std::size_t>(below(static_cast<int>(s.size()))); }

    std::string hostileValue() {
        static const char* const values[] = {
            "nan", "NaN", "-nan", "inf", "-inf", "Infinity", "1e309", "-1e309", "1e99999999999999999999",
            "-1e-99999999999", "99999999999999999999", "-2147483648", "2147483648", "-1", "", " ", "abc", "0x10",
            "1.5e2", "+7", "\xff\xfe", "\xc0\x80", "\xed\xa0\x80", "&#0;", "&#x", "&amp;", "&lt;&gt;", "<", "'",
            "\"", "&#x10FFFF;", "0.0000000000000000000000001", "-0", "1e-45", "3.4028236e38"};
        return values[below(static_cast<int>(std::size(values)))];
    }

    std::string hostileMarkup() {
        static const std::string markup[] = {
            "<?p?>", "<?xml version=\"1.0\"?>", "<!DOCTYPE x [<!ENTITY e \"&e;&e;\">]>", "<!-- c -->", "<!--",
            "<![CDATA[x]]>", "<![CDATA[", "&e;", "&#x;", "&#", "<a>", "</a>", "</Settings>", "</VanaLumeView>",
            "<Zoom loHz=\"nan\" split=\"inf\"/>", "<Settings fftSize=\"-9\"/>", "<HostProbeReport/>",
            "<VanaLumeHostProbe/>", "\xff", "\xc0\x80", std::string(1, '\0'), "<", ">", "/>", "\"", "=",
            " base64:style=\"AAAA\"", " style=\"1\"", "\r\n", "\t"};
        return markup[below(static_cast<int>(std::size(markup)))];
    }

    std::string nested(int depth) {
        std::string s = "<VanaLumeView>";
        for (int i = 0; i < depth; ++i) s += "<Settings>";
        for (int i = 0; i < depth; ++i) s += "</Settings>";
        return s + "</VanaLumeView>";
    }

    // One mutation of the state text at the level of XML.
    std::string mutateText(std::string s) {
        switch (below(6)) {
            case 0: {  // replace an attribute value
                std::vector<std::size_t> quotes;
                for (std::size_t i = 1; i < s.size(); ++i)
                    if (s[i] == '"' && s[i - 1] == '=') quotes.push_back(i);
                if (quotes.empty()) break;
                const auto start = quotes[static_cast<std::size_t>(below(static_cast<int>(quotes.size())))] + 1;
                const auto end = s.find('"', start);
                if (end == std::string::npos) break;
                s.replace(start, end - start, hostileValue());
                break;
            }
            case 1: s.insert(spot(s), hostileMarkup()); break;
            case 2: s.erase(spot(s), static_cast<std::size_t>(below(40))); break;
            case 3: {  // duplicate a range
                const auto at = spot(s);
                s.insert(spot(s), s.substr(at, static_cast<std::size_t>(below(200))));
                break;
            }
            case 4:
                for (int n = 1 + below(4); n > 0 && !s.empty(); --n) s[spot(s)] = static_cast<char>(byte());
                break;
            default: s = s.substr(0, spot(s)); break;
        }
        return s;
    }

    // One mutation of the framed block at the level of bytes.
    void mutateBytes(Bytes& b) {
        switch (below(6)) {
            case 0:
                for (int n = 1 + below(8); n > 0 && !b.empty(); --n)
                    b[static_cast<std::size_t>(below(static_cast<int>(b.size())))] ^= static_cast<unsigned char>(1 << below(8));
                break;
            case 1: b.resize(static_cast<std::size_t>(below(static_cast<int>(b.size()) + 1))); break;
            case 2: {  // another length field: random, huge, negative, zero, one off
                static const juce::uint32 lengths[] = {0, 1, 0x7fffffff, 0x80000000, 0xffffffff, 8, 100000};
                juce::uint32 v = below(2) ? lengths[below(static_cast<int>(std::size(lengths)))]
                                          : static_cast<juce::uint32>(b.size()) - 9 + static_cast<juce::uint32>(below(5)) - 2;
                if (below(3) == 0) v = static_cast<juce::uint32>(rng());
                if (b.size() >= 8)
                    for (int i = 0; i < 4; ++i) b[4 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
                break;
            }
            case 3: {
                const auto at = static_cast<std::size_t>(below(static_cast<int>(b.size()) + 1));
                for (int n = 1 + below(16); n > 0; --n) b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), byte());
                break;
            }
            case 4:  // no terminator
                if (!b.empty()) b.pop_back();
                break;
            default:
                for (int n = 1 + below(6); n > 0 && !b.empty(); --n)
                    b[static_cast<std::size_t>(below(static_cast<int>(b.size())))] = byte();
                break;
        }
    }

    Bytes randomBlock() {
        Bytes b(static_cast<std::size_t>(below(300)));
        for (auto& c : b) c = byte();
        if (below(2) && b.size() >= 8) {
            b[0] = 'V';
            b[1] = 'C';
            b[2] = '2';
            b[3] = '!';
        }
        return b;
    }

    std::mt19937 rng;
};

void restoreBytes(ViewState& vs, const Bytes& b) {
    restoreViewState(vs, b.empty() ? nullptr : b.data(), static_cast<int>(b.size()));
}

TEST(StateFuzz, NonFiniteValueInEveryNumericAttribute) {
    const std::string base = richStateText();
    const char* const tokens[] = {"nan", "-nan", "NaN", "inf", "-inf", "1e309", "-1e309", "1e99999999999999"};
    int blobs = 0;
    for (std::size_t i = 1; i < base.size(); ++i) {
        if (base[i] != '"' || base[i - 1] != '=') continue;
        const auto end = base.find('"', i + 1);
        for (const char* token : tokens) {
            std::string text = base;
            text.replace(i + 1, end - i - 1, token);
            ViewState vs;
            vs.split = 0.4f;
            vs.loHz = 30.0;
            restoreBytes(vs, frame(text));
            ++blobs;
            const auto bad = outOfRange(vs);
            ASSERT_TRUE(bad.empty()) << bad << " after " << text;
            // A non-finite split or zoom value keeps the current value.
            const auto name = base.substr(base.rfind(' ', i) + 1, i - base.rfind(' ', i) - 2);
            if (name == "split") {
                EXPECT_EQ(vs.split, 0.4f) << token;
            }
            if (name == "loHz" || name == "hiHz") {
                EXPECT_EQ(vs.loHz, 30.0) << token;
            }
        }
    }
    EXPECT_EQ(blobs, 60 * 8);  // 18 + 34 + 6 state attributes, 2 of the declaration
}

// Restores `blobs` random and mutated blocks into one view state, as in a
// long session, checking the ranges after each.
void fuzzRestores(std::uint32_t seed, int blobs) {
    const std::string base = richStateText();
    Mutator m(seed);
    ViewState vs;
    int parsed = 0;
    for (int i = 0; i < blobs; ++i) {
        Bytes b;
        switch (m.below(10)) {
            case 0: b = m.randomBlock(); break;
            case 1: b = frame(m.nested(m.below(2) ? m.below(200) : 300 + m.below(3000))); break;
            case 2: {
                b = frame(base);
                for (int n = 1 + m.below(3); n > 0; --n) m.mutateBytes(b);
                break;
            }
            default: {
                std::string text = base;
                for (int n = 1 + m.below(4); n > 0; --n) text = m.mutateText(text);
                b = frame(text);
                if (m.below(8) == 0) m.mutateBytes(b);
                break;
            }
        }
        const int restoresBefore = vs.restoreCounter;
        restoreBytes(vs, b);
        parsed += vs.restoreCounter != restoresBefore;
        const auto bad = outOfRange(vs);
        ASSERT_TRUE(bad.empty()) << bad << " after blob " << i;

        // Whatever was restored saves and restores to the same values.
        if (i % 2000 == 0) {
            juce::MemoryBlock saved;
            saveViewState(vs, saved);
            ViewState copy;
            restoreViewState(copy, saved.getData(), static_cast<int>(saved.getSize()));
            ASSERT_EQ(copy.style, vs.style);
            ASSERT_EQ(copy.width, vs.width);
            for (int r = 0; r < numRows; ++r) ASSERT_EQ(copy.settings[r], vs.settings[r]) << r;
            ASSERT_EQ(copy.split, vs.split);
            ASSERT_EQ(copy.loHz, vs.loHz);
        }
    }
    EXPECT_GT(parsed, blobs * 9 / 10);  // host probes aside, every restore counts
}

// 100,000 blocks in two halves that can run side by side.
TEST(StateFuzz, RandomAndMutatedBlocksFirstHalf) { fuzzRestores(0x5eed1234u, 50000); }
TEST(StateFuzz, RandomAndMutatedBlocksSecondHalf) { fuzzRestores(0x0badf00du, 50000); }

}  // namespace
}  // namespace vanalume
