// Parsing XML that comes from outside the plug-in: the host's saved state and
// the preset files. Such text may be truncated, corrupted or hostile, and the
// framework's XML parser was written for trusted input: it never returns when
// a processing instruction interrupts an element's text, it recurses once per
// nesting level, it expands entities declared in an inline document type, and
// a few malformed character references make it read past the end of the text.
// Everything outside input goes through parseUntrustedXml, which screens the
// text first and refuses whatever the parser cannot handle safely.
#pragma once

#include "plugin/ViewState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <memory>

namespace vanalume {

// Largest text accepted: a saved state or a preset is a few kilobytes.
constexpr std::size_t maxUntrustedXmlBytes = 1 << 20;

// Most markup ('<' characters) accepted; bounds the parser's recursion. A
// state or a preset has four elements.
constexpr int maxUntrustedXmlMarkup = 256;

// True when the text (UTF-8, numBytes bytes, no terminator needed) is safe to
// hand to the framework's parser: valid UTF-8 without zero bytes, at most
// maxUntrustedXmlBytes long, at most maxUntrustedXmlMarkup '<' characters, no
// document type or other "<!" declaration except comments and CDATA, no
// processing instruction after the first element starts, and only the
// predefined entities and numeric character references.
bool isSafeXmlText(const char* utf8, std::size_t numBytes);

// Parses outside XML: the text up to the first zero byte (at most numBytes) is
// screened with isSafeXmlText and parsed. Null when the text is refused or is
// not well-formed.
std::unique_ptr<juce::XmlElement> parseUntrustedXml(const char* utf8, std::size_t numBytes);

// The framework's block for XML state: the magic "VC2!" (0x21324356), a
// little-endian 32-bit length (block size - 9), the XML text on one line after
// the XML declaration, and a zero byte.
constexpr juce::uint32 stateBlockMagic = 0x21324356;

// The root element of a state block, or null when the block is too short, has
// another magic, a length of 0 or less, or text that is refused or not
// well-formed. A length beyond the data reads only the bytes that exist.
std::unique_ptr<juce::XmlElement> readStateBlock(const void* data, int sizeInBytes);

// Writes the element as a state block (replaces the destination's contents).
void writeStateBlock(const juce::XmlElement& xml, juce::MemoryBlock& destination);

// Reads a property of a tree restored from outside XML. The framework's own
// conversions of text to numbers overflow on long digit strings and turn NaN
// into an integer; these do not. Integers saturate at the int range, reals may
// come back non-finite (callers check), booleans follow the framework's rule
// (a non-zero integer, "true" or "yes").
int stateVarToInt(const juce::var& v);
bool stateVarToBool(const juce::var& v);
double stateVarToDouble(const juce::var& v);

// When the tree has the property: its value as int clamped to lo..hi;
// otherwise fallback.
int readClampedInt(const juce::ValueTree& tree, const juce::Identifier& key, int lo, int hi, int fallback);

// The identifier of the saved scale bottom of PPM type 0, 1 or 2 (the type is
// clamped to 0..2): ppmBottomDigital, ppmBottomDin, ppmBottomNordic.
juce::Identifier ppmBottomKey(int ppmType);

// The processor's state functions: the view state as a state block, and the
// restore of one. A restore ignores a root "VanaLumeHostProbe" (any letter
// case) entirely; otherwise it drops "HostProbeReport" children, applies the
// tree and increments restoreCounter, also when the block could not be read.
void saveViewState(const ViewState& viewState, juce::MemoryBlock& destination);
void restoreViewState(ViewState& viewState, const void* data, int sizeInBytes);

}  // namespace vanalume
