// What a user and a host do to a plug-in's window through the X server, for
// the tests that open real windows (run in an X server of their own):
// pointer clicks and key strokes (XTest), the keyboard focus, window sizes and
// a count of the pictures a client sends to a window (RECORD). Kept apart from
// the JUCE sources: the X headers clash with JUCE names.
#pragma once

#include <memory>

namespace vanalume::host::test::x11 {

using WindowId = unsigned long;

// Whether the window, or any window it sits in, is unmapped.
bool viewable(WindowId window);

// Gives the window the keyboard focus as a host does when it activates the
// plug-in's window.
void focus(WindowId window);

// Whether the keyboard focus is in the window or a window below it.
bool hasFocus(WindowId window);

// Makes the window's own later requests for the focus fail, as they do in a
// host that keeps the focus until it hands it over: the window's user time
// is set to an old time and the focus is moved to the root window after it.
void holdFocusBack(WindowId window);

// The topmost mapped override-redirect window on the screen (a popup menu),
// 0 when there is none.
WindowId topmostPopup();

// A digest of the colours of a rectangle of a window (its inferiors
// included), to wait for a part of a window to change or come back.
unsigned long regionDigest(WindowId window, int x, int y, int width, int height);

// A press and release of the first button at a point of the window.
void click(WindowId window, int x, int y);

// Key strokes: lower-case letters, digits and spaces; and one key by its
// X name ("Return", "Escape").
void typeText(const char* text);
void pressKey(const char* keyName);

// Sizes a window directly (XResizeWindow), as a host does with the plug-in's
// window while it creates its own.
void resize(WindowId window, int width, int height);

// Plays the part of a window manager when the keyboard focus falls back to
// the root window (the window holding it went away): as soon as a client has
// asked for the focus again, or after a while, it hands the focus to another
// window, as openbox hands it to the host's main window after the plug-in's
// own request. Counts the fallbacks from construction on.
class FocusFallbackManager {
public:
    explicit FocusFallbackManager(WindowId handTo);
    ~FocusFallbackManager();
    FocusFallbackManager(const FocusFallbackManager&) = delete;
    FocusFallbackManager& operator=(const FocusFallbackManager&) = delete;

    int fallbacks() const;

private:
    struct Watch;
    std::unique_ptr<Watch> watch;
};

// Counts the images that any client puts into one window (core PutImage and
// MIT-SHM ShmPutImage requests) from construction on. available() is false
// when the server has no RECORD extension.
class ImageTransferCounter {
public:
    explicit ImageTransferCounter(WindowId window);
    ~ImageTransferCounter();
    ImageTransferCounter(const ImageTransferCounter&) = delete;
    ImageTransferCounter& operator=(const ImageTransferCounter&) = delete;

    bool available() const;
    long count() const;

private:
    struct Recorder;
    std::unique_ptr<Recorder> recorder;
};

}  // namespace vanalume::host::test::x11
