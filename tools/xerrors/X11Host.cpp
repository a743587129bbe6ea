/*
 * Stands in for a GTK host's X side. It holds two Xlib connections of its own, host and closer,
 * and keeps one process-wide error handler, recordError, that counts errors by whether their
 * Display is among the registered host connections. Helpers add another library's handler that
 * passes errors on, a thread that keeps swapping in a trap handler, and a window manager's frame
 * and close sequence. openHostConnection must succeed before any call that uses host or closer.
 */
#include "X11Host.h"
#include "host/X11Probe.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vanalume::xerrors {

namespace {

Display* host = nullptr;
Display* closer = nullptr;

constexpr int maxConnections = 8;
// Atomic slots, because handlers can run on the trap thread or the closer thread. Empty slots are
// null and nothing is ever removed. A ninth distinct connection finds no slot, so its errors count
// as other.
std::atomic<Display*> hostConnections[maxConnections]{};
std::atomic<long> hostErrors{0}, otherErrors{0}, otherTreeErrors{0};
XErrorHandler replacedByOther = nullptr;

// A display already present returns at its own slot, so adding it twice takes one slot; otherwise
// the compare-exchange claims the first empty slot.
void addConnection(Display* display) {
    for (auto& slot : hostConnections) {
        Display* empty = nullptr;
        if (slot.load() == display || slot.compare_exchange_strong(empty, display)) return;
    }
}

bool isHostConnection(Display* display) {
    for (auto& slot : hostConnections)
        if (slot.load() == display) return true;
    return false;
}

int recordError(Display* display, XErrorEvent* event) {
    if (isHostConnection(display)) {
        ++hostErrors;
    } else {
        ++otherErrors;
        // QueryTree failures are split out only for connections that are not the host's.
        if (event != nullptr && event->request_code == X_QueryTree) ++otherTreeErrors;
    }
    return 0;
}

int otherHandler(Display* display, XErrorEvent* event) {
    // The check against itself stops endless recursion when otherHandler is installed twice and so
    // replaced itself.
    return replacedByOther != nullptr && replacedByOther != &otherHandler ? replacedByOther(display, event) : 0;
}

int ignoreError(Display*, XErrorEvent*) { return 0; }

int trapHandler(Display*, XErrorEvent*) { return 0; }
std::atomic<bool> trapping{false};
std::thread trapThread;
// Written only by the trap thread and read after the join in stopTraps, which orders the two.
long brackets = 0;

}  // namespace

bool openHostConnection() {
    if (host == nullptr) host = XOpenDisplay(nullptr);
    if (closer == nullptr) closer = XOpenDisplay(nullptr);
    // When only one opening fails, the other connection stays open and a later call retries just
    // the missing one.
    if (host == nullptr || closer == nullptr) return false;
    addConnection(host);
    addConnection(closer);
    return true;
}

void installRecorder() { XSetErrorHandler(recordError); }

void addHostConnection(void* display) {
    if (display != nullptr) addConnection(static_cast<Display*>(display));
}

ErrorCounts errorCounts() { return {hostErrors.load(), otherErrors.load(), otherTreeErrors.load()}; }

bool recorderIsCurrent() {
    // XSetErrorHandler returns the previous handler, so ignoreError is set briefly to read it and
    // the previous one goes straight back.
    const auto current = XSetErrorHandler(ignoreError);
    XSetErrorHandler(current);
    return current == &recordError;
}

void provokeHostError() {
    XWindowAttributes attributes{};
    // Client ids never reach 0x3FFFFFFF in the server's allocation at this
    // stage, and this one is not a window of any client.
    XGetWindowAttributes(host, static_cast<Window>(0x3FFFFFFEul), &attributes);
    // XSync waits for the reply, so the handler has already counted the error when this returns
    // and callers can compare counts taken before and after.
    XSync(host, False);
}

void installOtherHandler() { replacedByOther = XSetErrorHandler(otherHandler); }
// If replacedByOther is null, Xlib puts back its default handler.
void restoreBeforeOtherHandler() { XSetErrorHandler(replacedByOther); }
bool otherHandlerReplacedRecorder() { return replacedByOther == &recordError; }
void startTraps() {
    trapping = true;
    // Any error raised during the 200 µs hold goes to trapHandler and is not counted. Calling
    // startTraps again before stopTraps would assign over a joinable thread, which terminates the
    // process.
    trapThread = std::thread([] {
        while (trapping.load()) {
            const auto replaced = XSetErrorHandler(trapHandler);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            XSetErrorHandler(replaced);
            ++brackets;
            std::this_thread::yield();
        }
    });
}

long stopTraps() {
    trapping = false;
    if (trapThread.joinable()) trapThread.join();
    return brackets;
}

WindowId largestViewableBelow(WindowId window) {
    return vanalume::host::test::x11::largestViewableWindow(host, window);
}

void destroyWindow(WindowId window) {
    XDestroyWindow(host, static_cast<Window>(window));
    XSync(host, False);
}

bool viewable(WindowId window) {
    XWindowAttributes attributes{};
    // A missing window fails here with an error on host, which the recorder counts as a host
    // error. IsViewable needs the window and every ancestor mapped.
    return XGetWindowAttributes(host, static_cast<Window>(window), &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

Frame makeFrame(int width, int height, int depth) {
    Frame frame;
    const auto w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
    frame.outer = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, w, h, 0, 0, 0);
    frame.inner = frame.outer;
    // Each level nests inside the previous one and is mapped before the outer window, so the whole
    // chain shows at once. Depth 40 makes 41 windows; depth 0 leaves inner equal to outer.
    for (int i = 0; i < depth; ++i) {
        frame.inner = XCreateSimpleWindow(host, static_cast<Window>(frame.inner), 0, 0, w, h, 0, 0, 0);
        XMapWindow(host, static_cast<Window>(frame.inner));
    }
    XMapWindow(host, static_cast<Window>(frame.outer));
    XSync(host, False);
    return frame;
}

void reparentAndMap(WindowId window, WindowId parent) {
    XReparentWindow(host, static_cast<Window>(window), parent != 0 ? static_cast<Window>(parent) : DefaultRootWindow(host),
                    0, 0);
    XMapWindow(host, static_cast<Window>(window));
    XSync(host, False);
}

void focus(WindowId window) {
    XSetInputFocus(host, static_cast<Window>(window), RevertToParent, CurrentTime);
    XSync(host, False);
}

void closeLikeAWindowManager(WindowId hostWindow, WindowId pluginWindow, Frame frame, int delayMicros) {
    // Runs on closer, a second registered host connection, so these requests interleave with
    // host's as a separate client's would.
    XUnmapWindow(closer, static_cast<Window>(hostWindow));
    XReparentWindow(closer, static_cast<Window>(hostWindow), DefaultRootWindow(closer), 0, 0);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(pluginWindow);
    event.xclient.message_type = XInternAtom(closer, "_XEMBED", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 5;  // XEMBED_FOCUS_OUT
    XSendEvent(closer, static_cast<Window>(pluginWindow), False, NoEventMask, &event);
    // XFlush only sends the message without waiting, so delayMicros alone sets the gap before the
    // frame goes.
    XFlush(closer);
    if (delayMicros > 0) std::this_thread::sleep_for(std::chrono::microseconds(delayMicros));
    // Destroying outer also destroys every nested window. The host's window survives because it
    // was moved to the root above.
    XDestroyWindow(closer, static_cast<Window>(frame.outer));
    XSync(closer, False);
}

}  // namespace vanalume::xerrors
