// The editor's typefaces travel inside the binary, so text looks the same on
// every machine and in every host. The design's family names map to them
// here: "Segoe UI" to Open Sans, "Consolas" to Noto Sans Mono, each with a
// real bold face.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vanalume::fonts {

// The embedded face standing in for a family name (a design name such as
// "Segoe UI" or "Consolas", or the embedded family's own name), regular or
// bold; nullptr for any other family.
juce::Typeface::Ptr embeddedTypeface(const juce::String& family, bool bold);

// Whether a family is served by an embedded face.
bool isEmbeddedFamily(const juce::String& family);

// A font for a family, style name ("Regular", "Bold", ...), height in pixels
// and tracking (extra kerning as a proportion of the height). Embedded
// families come from memory ("Bold" gives the bold face, any other style the
// regular one); other families are looked up by the framework.
juce::Font makeFont(const juce::String& family, const juce::String& style, float height, float tracking = 0.0f);

}  // namespace vanalume::fonts
