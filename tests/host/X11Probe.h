// X11 look-ups for the tests that open real windows (run in an X server of
// their own).
// Kept apart from the JUCE sources: the X headers clash with JUCE names.
#pragma once

namespace vanalume::host::test::x11 {

// True when an X display is configured (DISPLAY is set and can be opened):
// never in a test program without a server of its own, which names a
// display that cannot exist (support/PrivateDisplay.h).
bool displayAvailable();

// Makes X errors harmless: with no window manager (Xvfb) JUCE asks for
// atoms and properties that do not exist.
void ignoreErrors();

// The largest viewable window below the given native window handle (its
// children, their children and so on; of equal ones the innermost): inside a
// host's editor, the plug-in's own window. 0 when there is none.
unsigned long largestViewableWindow(void* nativeWindow);
// The same, asked on a connection of the caller's (an Xlib Display*).
unsigned long largestViewableWindow(void* display, unsigned long window);

// That window's width and height, 0 x 0 for none.
struct Size {
    int width = 0;
    int height = 0;
};
Size largestViewableDescendant(void* nativeWindow);

// The colour (0xRRGGBB) shown at a point of a window, its inferiors included;
// 0xFFFFFFFF when it cannot be read.
unsigned int pixelAt(void* nativeWindow, int x, int y);

// A plain top-level window of the given size, mapped, as a host's window
// that a plug-in's window goes into; 0 when none could be made.
unsigned long createHostWindow(int width, int height);
// Maps or unmaps such a window (a host showing or hiding it), and destroys it.
void setMapped(unsigned long window, bool mapped);
void destroyWindow(unsigned long window);

}  // namespace vanalume::host::test::x11
