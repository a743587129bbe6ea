#include "plugin/State.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace vanalume {

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF and
// no zero byte.
bool isValidUtf8(const unsigned char* s, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        const unsigned c = s[i];
        if (c < 0x80) {
            if (c == 0) return false;
            ++i;
            continue;
        }
        int extra = 0;
        std::uint32_t cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07u;
        } else {
            return false;
        }
        if (n - i <= static_cast<std::size_t>(extra)) return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned b = s[i + static_cast<std::size_t>(k)];
            if ((b & 0xC0u) != 0x80u) return false;
            cp = (cp << 6) | (b & 0x3Fu);
        }
        if (extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return false;
        if (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

bool startsWithAt(const char* s, std::size_t n, std::size_t i, const char* literal) {
    const std::size_t len = std::strlen(literal);
    return n - i >= len && std::memcmp(s + i, literal, len) == 0;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A reference at s[i] == '&': one of the five predefined entities, or a
// decimal or hexadecimal reference to a character XML allows.
bool isAcceptedReference(const char* s, std::size_t n, std::size_t i) {
    for (const char* e : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
        if (startsWithAt(s, n, i, e)) return true;

    if (!startsWithAt(s, n, i, "&#")) return false;
    std::size_t j = i + 2;
    const bool hex = j < n && s[j] == 'x';
    if (hex) ++j;
    const std::size_t firstDigit = j;
    std::uint32_t code = 0;
    while (j < n && s[j] != ';') {
        if (j - firstDigit >= (hex ? 6u : 7u)) return false;
        const int d = hex ? hexValue(s[j]) : (isDigit(s[j]) ? s[j] - '0' : -1);
        if (d < 0) return false;
        code = code * (hex ? 16u : 10u) + static_cast<std::uint32_t>(d);
        ++j;
    }
    if (j >= n || j == firstDigit) return false;
    return code != 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

// The leading sign, digits, decimal point and exponent of a real number's
// text, with the exponent's digits bounded (the framework's reader would
// overflow an int on a long exponent); "nan" and "inf" pass unchanged.
juce::String boundedRealText(const juce::String& text) {
    auto p = text.getCharPointer().findEndOfWhitespace();
    std::string out;
    if (*p == '-' || *p == '+') out += static_cast<char>(p.getAndAdvance());
    if (*p == 'n' || *p == 'N' || *p == 'i' || *p == 'I') {
        for (int k = 0; k < 3 && *p != 0; ++k) out += static_cast<char>(p.getAndAdvance() & 0x7f);
        return juce::String(out);
    }
    while (p.isDigit()) out += static_cast<char>(p.getAndAdvance());
    if (*p == '.') {
        out += static_cast<char>(p.getAndAdvance());
        while (p.isDigit()) out += static_cast<char>(p.getAndAdvance());
    }
    if (*p == 'e' || *p == 'E') {
        auto q = p;
        std::string exponent = "e";
        ++q;
        if (*q == '-' || *q == '+') exponent += static_cast<char>(q.getAndAdvance());
        while (*q == '0' && q[1] >= '0' && q[1] <= '9') ++q;
        std::string digits;
        while (q.isDigit()) digits += static_cast<char>(q.getAndAdvance());
        if (!digits.empty()) out += exponent + (digits.size() > 5 ? std::string("99999") : digits);
    }
    return juce::String(out);
}

// The framework's reading of an integer's text (white space, an optional
// minus, digits up to the first other character; 0 when there are none), but
// saturating at the int range instead of overflowing.
int parseIntText(const juce::String& text) {
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative) ++p;
    std::int64_t v = 0;
    while (p.isDigit()) {
        const auto d = static_cast<std::int64_t>(p.getAndAdvance() - '0');
        if (v < (std::int64_t{1} << 40)) v = v * 10 + d;
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

int saturateToInt(double d) {
    if (std::isnan(d)) return 0;
    if (d >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (d <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(d);
}

}  // namespace

bool isSafeXmlText(const char* utf8, std::size_t numBytes) {
    if (utf8 == nullptr || numBytes == 0 || numBytes > maxUntrustedXmlBytes) return false;
    if (!isValidUtf8(reinterpret_cast<const unsigned char*>(utf8), numBytes)) return false;

    int markup = 0;
    bool elementStarted = false;
    for (std::size_t i = 0; i < numBytes; ++i) {
        const char c = utf8[i];
        if (c == '&') {
            if (!isAcceptedReference(utf8, numBytes, i)) return false;
            continue;
        }
        if (c != '<') continue;
        if (++markup > maxUntrustedXmlMarkup) return false;

        const char next = i + 1 < numBytes ? utf8[i + 1] : '\0';
        if (next == '?') {
            // The parser skips processing instructions only before the
            // document element; inside an element's text it loops forever.
            if (elementStarted) return false;
        } else if (next == '!') {
            // Comments and CDATA only: a document type would bring entity
            // declarations that the parser expands recursively.
            if (!startsWithAt(utf8, numBytes, i, "<!--") && !startsWithAt(utf8, numBytes, i, "<![CDATA["))
                return false;
        } else if (next != '/') {
            elementStarted = true;
        }
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parseUntrustedXml(const char* utf8, std::size_t numBytes) {
    if (utf8 == nullptr) return {};
    if (const void* zero = std::memchr(utf8, 0, numBytes))
        numBytes = static_cast<std::size_t>(static_cast<const char*>(zero) - utf8);
    if (!isSafeXmlText(utf8, numBytes)) return {};
    return juce::parseXML(juce::String::fromUTF8(utf8, static_cast<int>(numBytes)));
}

std::unique_ptr<juce::XmlElement> readStateBlock(const void* data, int sizeInBytes) {
    if (data == nullptr || sizeInBytes <= 8) return {};
    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != stateBlockMagic) return {};
    const auto count = static_cast<juce::int32>(juce::ByteOrder::littleEndianInt(bytes + 4));
    if (count <= 0) return {};
    const auto available = static_cast<std::size_t>(sizeInBytes - 8);
    return parseUntrustedXml(bytes + 8, juce::jmin(available, static_cast<std::size_t>(count)));
}

void writeStateBlock(const juce::XmlElement& xml, juce::MemoryBlock& destination) {
    juce::AudioProcessor::copyXmlToBinary(xml, destination);
}

int stateVarToInt(const juce::var& v) {
    if (v.isString()) return parseIntText(v.toString());
    if (v.isInt() || v.isBool()) return static_cast<int>(v);
    if (v.isInt64()) {
        const auto i = static_cast<juce::int64>(v);
        return i > std::numeric_limits<int>::max()   ? std::numeric_limits<int>::max()
               : i < std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
                                                     : static_cast<int>(i);
    }
    if (v.isDouble()) return saturateToInt(static_cast<double>(v));
    return 0;
}

bool stateVarToBool(const juce::var& v) {
    if (v.isString()) {
        const auto text = v.toString();
        const auto trimmed = text.trim();
        return parseIntText(text) != 0 || trimmed.equalsIgnoreCase("true") || trimmed.equalsIgnoreCase("yes");
    }
    if (v.isBool() || v.isInt() || v.isInt64() || v.isDouble()) return static_cast<bool>(v);
    return false;
}

double stateVarToDouble(const juce::var& v) {
    if (v.isString()) return boundedRealText(v.toString()).getDoubleValue();
    if (v.isBool() || v.isInt() || v.isInt64() || v.isDouble()) return static_cast<double>(v);
    return 0.0;
}

}  // namespace vanalume
