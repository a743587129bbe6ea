// The X side of vanalume_xerrors: what a GTK host does with Xlib's
// process-wide error handler, and what a window manager does to the frame
// around a plug-in's window. Kept apart from the JUCE sources: the X headers
// clash with JUCE names.
#pragma once

namespace vanalume::xerrors {

using WindowId = unsigned long;

// The host's own connection to the X server; false when there is no display.
bool openHostConnection();

// Installs the host's error handler, as a GTK host does when it starts: it
// counts every error, by whether it came on one of the host's connections.
void installRecorder();

// Another connection of the host's (its JUCE's, say).
void addHostConnection(void* display);

struct ErrorCounts {
    long host = 0;   // on the host's connections
    long other = 0;  // on any other connection: the plug-in's
    long otherTree = 0;  // of those, answers to a walk up the window tree (QueryTree)
};
ErrorCounts errorCounts();

// Whether the host's handler is the current one (asked without changing it).
bool recorderIsCurrent();

// A request about a window that does not exist on the host's connection, and
// the round trip that brings its error.
void provokeHostError();

// Another library's handler installed over the current one, and later put
// back as such a library does. sawRecorder: the handler it replaced was the
// host's own.
void installOtherHandler();
void restoreBeforeOtherHandler();
bool otherHandlerReplacedRecorder();

// Another thread that brackets requests of its own with a handler of its own
// (which passes nothing on), over and over, as a library's error trap does:
// it installs the handler, holds it for a moment and puts back the one it
// replaced. stopTraps returns how many brackets it made.
void startTraps();
long stopTraps();

// The largest viewable window below a window (the plug-in's own window below
// the host's editor window); 0 for none.
WindowId largestViewableBelow(WindowId window);
void destroyWindow(WindowId window);

// Whether a window and every window it sits in are mapped.
bool viewable(WindowId window);

// A window manager's frame: an outer window on the root and a chain of nested
// windows inside it, all mapped; a client's window goes into the innermost.
struct Frame {
    WindowId outer = 0;
    WindowId inner = 0;
};
Frame makeFrame(int width, int height, int depth);

// Puts a window into a parent (0: the root window) at (0, 0) and maps it.
void reparentAndMap(WindowId window, WindowId parent);

// Gives the window the keyboard focus (reverting to its parent when it is
// unmapped) and waits until the server has done it.
void focus(WindowId window);

// What a window manager and a host do when the user closes the plug-in's
// window, on the closer's own connection: the host hides its window, which
// moves back to the root; the host's embedding tells the plug-in's window
// that it lost the focus; after `delayMicros` the manager destroys the frame.
void closeLikeAWindowManager(WindowId hostWindow, WindowId pluginWindow, Frame frame, int delayMicros);

}  // namespace vanalume::xerrors
