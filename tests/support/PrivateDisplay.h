// Test programs open windows, take the focus and send keys only in an X
// server of their own, never on the desktop they are started from. Called
// first in a test program's main: the program keeps to the display named by
// VANALUME_TEST_DISPLAY (scripts/with-private-display.sh starts a server and
// names it there); without one, DISPLAY names a display that cannot exist,
// so that its window tests skip and nothing in it, nor in the programs it
// starts (they inherit DISPLAY), reads the desktop's screens.
//
// Unsetting DISPLAY would not do: JUCE then opens ":0.0", which is the
// desktop's display on a developer's machine. Xlib cannot parse a name
// without a colon, so opening the one below fails at once, before any
// connection or host name look-up.
#pragma once

#include <cstdlib>

namespace vanalume::test {

inline constexpr const char* noDisplay = "vanalume-no-display";

inline void keepToPrivateDisplay() {
    const char* own = std::getenv("VANALUME_TEST_DISPLAY");
    ::setenv("DISPLAY", own != nullptr && *own != '\0' ? own : noDisplay, 1);
}

}  // namespace vanalume::test
