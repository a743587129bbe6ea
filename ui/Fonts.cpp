/*
 * Serves fonts for a few design family names from typefaces embedded as binary resources, and
 * falls back to the framework's lookup for any other family. The four faces are loaded once, on
 * first use, into a static table indexed by family and weight; makeFont asks embeddedTypeface
 * first and builds a font by name only when no face comes back.
 */
#include "ui/Fonts.h"

#include "ui/JuceCompat.h"

#include <VanaLumeFonts.h>

#include <cstring>

namespace vanalume::fonts {
namespace {

// The order matters: embeddedTypeface reads face[family * 2 + bold], so each family's regular face
// must come right before its bold one.
enum Face { uiRegular, uiBold, monoRegular, monoBold, faceCount };

constexpr const char* faceFiles[faceCount] = {
    "OpenSans-Regular.ttf",
    "OpenSans-Bold.ttf",
    "NotoSansMono-Regular.ttf",
    "NotoSansMono-Bold.ttf",
};

juce::Typeface::Ptr loadFace(const char* fileName) {
    // Scans the generated resource list for the entry whose original file name matches and builds
    // a typeface from its bytes; empty or missing data gives nullptr.
    for (int i = 0; i < VanaLumeFonts::namedResourceListSize; ++i) {
        const char* original = VanaLumeFonts::originalFilenames[i];
        if (original == nullptr || std::strcmp(original, fileName) != 0) continue;
        int size = 0;
        const char* data = VanaLumeFonts::getNamedResource(VanaLumeFonts::namedResourceList[i], size);
        if (data == nullptr || size <= 0) return nullptr;
        return juce::Typeface::createSystemTypefaceFor(data, (size_t)size);
    }
    jassertfalse;  // the font resource is missing from the build
    return nullptr;
}

struct Faces {
    juce::Typeface::Ptr face[faceCount];
    Faces() {
        for (int i = 0; i < faceCount; ++i) face[i] = loadFace(faceFiles[i]);
    }
};

const Faces& faces() {
    static const Faces instance;  // thread-safe one-time load
    return instance;
}

// 0: text family, 1: figures family, -1: not embedded.
int familyIndex(const juce::String& family) {
    if (family == "Segoe UI" || family == "Open Sans") return 0;
    if (family == "Consolas" || family == "Noto Sans Mono") return 1;
    return -1;
}

}  // namespace

bool isEmbeddedFamily(const juce::String& family) { return familyIndex(family) >= 0; }

juce::Typeface::Ptr embeddedTypeface(const juce::String& family, bool bold) {
    const int f = familyIndex(family);
    if (f < 0) return nullptr;
    return faces().face[f * 2 + (bold ? 1 : 0)];
}

juce::Font makeFont(const juce::String& family, const juce::String& style, float height, float tracking) {
    // Only the exact style "Bold" picks the bold face; a face that failed to load is null, so that
    // family falls back to a lookup by name.
    if (auto face = embeddedTypeface(family, style == "Bold"))
        return juce::Font(face).withHeight(height).withExtraKerningFactor(tracking);
    return compat::makeFont(family, style, height, tracking);
}

}  // namespace vanalume::fonts
