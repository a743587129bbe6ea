// Bridges to JUCE 7.0.5: the few places where the editor needs something the
// framework of this platform spells differently or lacks. Everything that
// depends on the JUCE version sits here, so the rest of the editor stays plain;
// the one exception, the software renderer's internals, is reached only by
// ui/DevicePixels.cpp.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <type_traits>

namespace juce {
class ComponentPeer;
}

namespace vanalume::compat {

// A font by family, style name and height in pixels, with extra kerning
// (tracking) as a proportion of the height.
inline juce::Font makeFont(const juce::String& family, const juce::String& style, float height,
                           float tracking = 0.0f) {
    return juce::Font(family, style, height).withExtraKerningFactor(tracking);
}

// How many texts this thread has measured with textWidth: the tests count a
// paint's measurements, which must not grow with the length of a text.
inline thread_local std::uint64_t textMeasurements = 0;

// Width of a single line of text in the font, in pixels (fractional).
inline float textWidth(const juce::Font& font, const juce::String& text) {
    ++textMeasurements;
    return font.getStringWidthFloat(text);
}

// Tolerance compare: equal when the difference is at most the smallest normal
// value of the type, or at most the larger magnitude times one epsilon of the
// type. Works for negative values too (JUCE 7's version is exact there).
template <typename T>
bool approximatelyEqual(T a, T b) noexcept {
    static_assert(std::is_floating_point_v<T>, "floating-point values only");
    if (a == b) return true;  // also equal infinities
    if (!std::isfinite(a) || !std::isfinite(b)) return false;
    const T diff = std::abs(a - b);
    if (diff <= std::numeric_limits<T>::min()) return true;
    return diff <= std::max(std::abs(a), std::abs(b)) * std::numeric_limits<T>::epsilon();
}

// A whole number as text, never in exponent notation (String(double) may print
// 1234567 as "1.23457e+06"). Rounds halves away from zero.
inline juce::String wholeNumber(double value) {
    if (!std::isfinite(value)) return value != value ? "nan" : (value > 0 ? "inf" : "-inf");
    constexpr double limit = 9.0e18;
    const double v = std::max(-limit, std::min(limit, value));
    return juce::String((juce::int64)std::llround(v));
}

// |value| with exactly `decimals` digits after the point in fixed notation
// (no decimal point for 0 decimals), halves away from zero; no sign. Plain
// integer arithmetic: no locale, no exponent notation.
inline juce::String fixedMagnitude(double value, int decimals) {
    decimals = std::max(0, std::min(decimals, 9));
    std::int64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    double m = std::abs(value);
    if (!std::isfinite(m)) return "0";
    m = std::min(m, 9.0e18 / (double)scale);
    const auto n = (std::int64_t)std::llround(m * (double)scale);
    juce::String s((juce::int64)(n / scale));
    if (decimals > 0) {
        auto frac = juce::String((juce::int64)(n % scale));
        s << "." << juce::String::repeatedString("0", decimals - frac.length()) << frac;
    }
    return s;
}

// Text from Unicode code points (non-ASCII narrow literals assert in debug
// builds of JUCE 7).
inline juce::String fromCodePoints(std::initializer_list<juce::juce_wchar> codePoints) {
    juce::String s;
    s.preallocateBytes(codePoints.size() * 4);
    for (auto c : codePoints) s += juce::String::charToString(c);
    return s;
}

// Whether a window can be seen: false while the window or any window it sits
// in is unmapped, as when a host hides its plug-in window without closing the
// editor or the window is minimised. JUCE 7 only tells a minimised top-level
// window (Component::isShowing); on X11 this asks the server whether the
// window is viewable. True where it cannot be told. (ui/JuceCompatX11.cpp)
bool windowViewable(juce::ComponentPeer& peer);

// Made by every editor, first of its members: puts the plug-in's handler in
// front of Xlib's process-wide error handler where it is not the current one
// (JUCE 7 installs handlers only in standalone applications, and a GTK host
// ends the program on any error that reaches it). Until JUCE shuts down, X
// errors on JUCE's own X connection that reach it stay in the plug-in, those
// of the editor window's teardown included, which JUCE's VST3 wrapper does
// after deleting the editor; errors on other connections go on to the
// handlers it was installed over. A handler that another library installs
// over ours sees every error first, and one that takes ours out of the
// chain has it put back at the next opening. Made on the message thread;
// the handler outlives the editors. (ui/JuceCompatX11.cpp,
// ui/JuceCompatXErrors.h)
class XErrorShield {
public:
    XErrorShield();
    XErrorShield(const XErrorShield&) = delete;
    XErrorShield& operator=(const XErrorShield&) = delete;
};

inline juce::String minusSign() { return juce::String::charToString((juce::juce_wchar)0x2212); }
inline juce::String middleDot() { return juce::String::charToString((juce::juce_wchar)0x00B7); }
inline juce::String ellipsis() { return juce::String::charToString((juce::juce_wchar)0x2026); }
// " · ": the separator of compound labels.
inline juce::String dotSeparator() { return " " + middleDot() + " "; }

// Moves the keyboard focus to the peer's window when another window of this
// program holds it (an open menu's), before that window goes: otherwise the
// focus falls back to the root window and a window manager may hand it to
// another client's window (the host's) after the editor has asked for it. The
// focus is left alone where anything else holds it. True when the request
// to move it was queued; the server carries it out later, and may refuse
// it. (ui/JuceCompatX11.cpp)
bool takeFocusFromOwnWindow(juce::ComponentPeer& peer);

}  // namespace vanalume::compat
