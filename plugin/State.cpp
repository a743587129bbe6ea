#include "plugin/State.h"

#include "plugin/Presets.h"

#include <algorithm>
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

//==============================================================================
// The view state as a tree.

namespace vanalume {

namespace {

// Names of the state tree, created once when the library loads.
const juce::Identifier viewType{"VanaLumeView"};
const juce::Identifier settingsType{"Settings"};
const juce::Identifier zoomType{"Zoom"};
const juce::Identifier versionKey{"version"};
const juce::Identifier styleKey{"style"};
const juce::Identifier bandsKey{"bands"};
const juce::Identifier decayKey{"decay"};
const juce::Identifier channelViewKey{"channelView"};
const juce::Identifier widthKey{"width"};
const juce::Identifier heightKey{"height"};
const juce::Identifier sizeChosenKey{"sizeChosen"};
const juce::Identifier windowSizeKey{"windowSize"};
const juce::Identifier metersKey{"meters"};
const juce::Identifier openGroupsKey{"openGroups"};
const juce::Identifier presetKey{"preset"};
const juce::Identifier themeKey{"theme"};
const juce::Identifier showKeys[numTools] = {"showSpectrum", "showSpectrograph", "showVu",
                                             "showPpm",      "showLufs",         "showPhase"};
const juce::Identifier loHzKey{"loHz"};
const juce::Identifier hiHzKey{"hiHz"};
const juce::Identifier levelZoomedKey{"levelZoomed"};
const juce::Identifier loDbKey{"loDb"};
const juce::Identifier hiDbKey{"hiDb"};
const juce::Identifier splitKey{"split"};
const juce::Identifier ppmBottomKeys[3] = {"ppmBottomDigital", "ppmBottomDin", "ppmBottomNordic"};

constexpr int stateVersion = 2;

bool savedInSettingsTree(int row) {
    return row != rowPpmBottom && !settingsRows()[static_cast<std::size_t>(row)].outsideSettingsTree;
}

// A real property, or fallback when it is missing.
double readReal(const juce::ValueTree& tree, const juce::Identifier& key, double fallback) {
    return tree.hasProperty(key) ? stateVarToDouble(tree[key]) : fallback;
}

// double to float without the undefined conversion of values beyond the float
// range: those become infinite, as the hardware conversion would make them.
float toFloat(double v) {
    if (v > static_cast<double>(std::numeric_limits<float>::max())) return std::numeric_limits<float>::infinity();
    if (v < -static_cast<double>(std::numeric_limits<float>::max())) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

}  // namespace

int readClampedInt(const juce::ValueTree& tree, const juce::Identifier& key, int lo, int hi, int fallback) {
    return tree.hasProperty(key) ? juce::jlimit(lo, hi, stateVarToInt(tree[key])) : fallback;
}

juce::Identifier ppmBottomKey(int ppmType) { return ppmBottomKeys[juce::jlimit(0, 2, ppmType)]; }

juce::ValueTree ViewState::writeSettingsTree() const {
    juce::ValueTree tree(settingsType);
    for (int row = 0; row < numRows; ++row)
        if (savedInSettingsTree(row)) tree.setProperty(settingKey(row), settings[row].load(), nullptr);
    for (int type = 0; type < 3; ++type) tree.setProperty(ppmBottomKey(type), ppmBottom[type].load(), nullptr);
    return tree;
}

juce::ValueTree ViewState::toValueTree() const {
    juce::ValueTree tree(viewType);
    tree.setProperty(versionKey, stateVersion, nullptr);
    tree.setProperty(styleKey, style.load(), nullptr);
    tree.setProperty(bandsKey, bands.load(), nullptr);
    tree.setProperty(decayKey, decay.load(), nullptr);
    tree.setProperty(channelViewKey, channelView.load(), nullptr);
    tree.setProperty(widthKey, width.load(), nullptr);
    tree.setProperty(heightKey, height.load(), nullptr);
    tree.setProperty(sizeChosenKey, sizeChosen.load(), nullptr);
    tree.setProperty(windowSizeKey, optionValue(windowSizePercentTable, settings[rowWindowSize].load()), nullptr);
    tree.setProperty(metersKey, settings[rowMeters].load(), nullptr);
    tree.setProperty(openGroupsKey, openGroups.load(), nullptr);
    tree.setProperty(presetKey, getPresetName(), nullptr);
    for (int tool = 0; tool < numTools; ++tool) tree.setProperty(showKeys[tool], show[tool].load(), nullptr);

    tree.appendChild(writeSettingsTree(), nullptr);

    juce::ValueTree zoom(zoomType);
    zoom.setProperty(loHzKey, loHz.load(), nullptr);
    zoom.setProperty(hiHzKey, hiHz.load(), nullptr);
    zoom.setProperty(levelZoomedKey, levelZoomed.load(), nullptr);
    zoom.setProperty(loDbKey, static_cast<double>(loDb.load()), nullptr);
    zoom.setProperty(hiDbKey, static_cast<double>(hiDb.load()), nullptr);
    zoom.setProperty(splitKey, static_cast<double>(split.load()), nullptr);
    tree.appendChild(zoom, nullptr);
    return tree;
}

void ViewState::readSettingsTree(const juce::ValueTree& tree) {
    if (!tree.isValid() || tree.getType() != settingsType) return;

    const auto& rows = settingsRows();
    for (int row = 0; row < numRows; ++row) {
        if (!savedInSettingsTree(row)) continue;
        const auto& r = rows[static_cast<std::size_t>(row)];
        const auto key = settingKey(row);
        const int value = tree.hasProperty(key) ? stateVarToInt(tree[key])
                                                : (r.legacyDefault >= 0 ? r.legacyDefault : r.defaultIndex);
        if (value != settings[row].load()) setSetting(row, value);
    }

    for (int type = 0; type < 5; ++type) {
        const int value = (type <= 2 && tree.hasProperty(ppmBottomKey(type))) ? stateVarToInt(tree[ppmBottomKey(type)]) : 0;
        if (value != ppmBottom[type].load()) {
            ppmBottom[type].exchange(juce::jlimit(0, type <= 2 ? 2 : 0, value));
            changeCounter.fetch_add(1);
        }
    }
}

void ViewState::fromValueTree(const juce::ValueTree& tree) {
    if (!tree.isValid() || tree.getType() != viewType) return;
    const auto& rows = settingsRows();

    style.exchange(readClampedInt(tree, styleKey, 0, 2, style.load()));
    bands.exchange(readClampedInt(tree, bandsKey, bandsOctave, bandsFortyEighth, bands.load()));
    decay.exchange(readClampedInt(tree, decayKey, decayFast, decayAverage, decay.load()));
    channelView.exchange(readClampedInt(tree, channelViewKey, 0, 3, channelView.load()));
    width.exchange(readClampedInt(tree, widthKey, 100, 6000, width.load()));
    height.exchange(readClampedInt(tree, heightKey, 100, 4000, height.load()));

    // The window size is saved as a percentage; one that is not in the table
    // selects the default (100 %).
    const int percent = readClampedInt(tree, windowSizeKey, 0, 1000, 100);
    int sizeIndex = rows[rowWindowSize].defaultIndex;
    for (int i = 0; i < 4; ++i)
        if (windowSizePercentTable[i] == percent) sizeIndex = i;
    setSetting(rowWindowSize, sizeIndex);

    if (tree.hasProperty(sizeChosenKey))
        sizeChosen.exchange(stateVarToBool(tree[sizeChosenKey]));
    else
        sizeChosen.exchange(tree.hasProperty(widthKey) || tree.hasProperty(heightKey) || tree.hasProperty(windowSizeKey));

    setSetting(rowMeters, readClampedInt(tree, metersKey, 0, 2, rows[rowMeters].defaultIndex));
    openGroups.exchange(readClampedInt(tree, openGroupsKey, 0, 255, openGroups.load()));
    // The name is cleaned as a name is before it is saved: a state may carry
    // any text (up to a megabyte), and the name becomes the editor's label. A
    // name the plug-in saved comes back unchanged.
    if (tree.hasProperty(presetKey)) setPresetName(sanitisePresetName(tree[presetKey].toString()));

    for (int tool = 0; tool < numTools; ++tool) {
        if (tree.hasProperty(showKeys[tool]))
            show[tool].exchange(stateVarToBool(tree[showKeys[tool]]));
        else if (tool == toolPhase)
            show[tool].exchange(false);  // states from before the phase view
    }

    // Older states kept the theme at the top level; a "Settings" child, read
    // next, has the last word.
    if (tree.hasProperty(themeKey)) setSetting(rowTheme, readClampedInt(tree, themeKey, 0, 1, 0));

    readSettingsTree(tree.getChildWithName(settingsType));

    const auto zoom = tree.getChildWithName(zoomType);
    if (zoom.isValid()) {
        // Comparisons with NaN fail, so a non-finite value is never taken.
        double newLoHz = loHz.load(), newHiHz = hiHz.load();
        const double lo = readReal(zoom, loHzKey, newLoHz);
        const double hi = readReal(zoom, hiHzKey, newHiHz);
        if (lo >= 20.0 && hi <= 20000.0 && lo < hi) {
            newLoHz = lo;
            newHiHz = hi;
        }

        // The level zoom must lie within the widest level range the plot
        // offers: min(floor, -150) to max(floor, 0, 20) dB.
        const float floorDb = optionValue(levelRangeFloorTable, settings[rowLevelRange].load());
        const float lowest = std::min(floorDb, -150.0f);
        const float highest = std::max({floorDb, 0.0f, 20.0f});
        float newLoDb = loDb.load(), newHiDb = hiDb.load();
        const float l = toFloat(readReal(zoom, loDbKey, static_cast<double>(newLoDb)));
        const float h = toFloat(readReal(zoom, hiDbKey, static_cast<double>(newHiDb)));
        const bool zoomed = zoom.hasProperty(levelZoomedKey) && stateVarToBool(zoom[levelZoomedKey]);
        const bool levelAccepted = zoomed && h > l && l >= lowest && h <= highest;
        if (levelAccepted) {
            newLoDb = l;
            newHiDb = h;
        }

        float newSplit = split.load();
        const double s = readReal(zoom, splitKey, static_cast<double>(newSplit));
        if (std::isfinite(s)) newSplit = juce::jlimit(0.2f, 0.85f, toFloat(s));

        loHz.exchange(newLoHz);
        hiHz.exchange(newHiHz);
        loDb.exchange(newLoDb);
        hiDb.exchange(newHiDb);
        levelZoomed.exchange(levelAccepted);
        split.exchange(newSplit);
    }

    spectrumConfigCounter.fetch_add(1);
    meterConfigCounter.fetch_add(1);
    changeCounter.fetch_add(1);
}

//==============================================================================
// The processor's state functions.

void saveViewState(const ViewState& viewState, juce::MemoryBlock& destination) {
    if (const auto xml = viewState.toValueTree().createXml())
        writeStateBlock(*xml, destination);
    else
        destination.reset();
}

void restoreViewState(ViewState& viewState, const void* data, int sizeInBytes) {
    if (auto root = readStateBlock(data, sizeInBytes)) {
        // A host's probe of the plug-in carries no state of ours and must not
        // look like a restore to the editor.
        if (root->getTagName().equalsIgnoreCase("VanaLumeHostProbe")) return;

        for (auto* child = root->getFirstChildElement(); child != nullptr;) {
            auto* next = child->getNextElement();
            if (child->getTagName().equalsIgnoreCase("HostProbeReport")) root->removeChildElement(child, true);
            child = next;
        }
        viewState.fromValueTree(juce::ValueTree::fromXml(*root));
    }
    viewState.restoreCounter.fetch_add(1);
}

}  // namespace vanalume
