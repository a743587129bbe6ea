/*
 * Reads and changes windows on the X server for the window tests, each call on a connection opened
 * for it and closed before it returns, except the largestViewableWindow overload that takes the
 * caller's. The other lookups build on a depth-first walk of the window tree. pixelAt reads a
 * single pixel, and the last three functions make, map and destroy a plain top-level window that
 * plays the host's.
 */
#include "X11Probe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdlib>

namespace vanalume::host::test::x11 {

namespace {

// Returning 0 lets Xlib go on after a protocol error instead of running its default handler, which
// exits the process.
int ignoreError(Display*, XErrorEvent*) { return 0; }

// Depth-first over every descendant, each child before its own children; >= lets a later window of
// equal area win, so a child as large as its parent replaces it. Example: a 1120x680 child inside
// a 1120x680 window yields the child. Areas are computed in long.
void visit(Display* display, Window window, Window& best, long& bestArea) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // A window that vanished during the walk ends that branch.
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
            static_cast<long>(attributes.width) * attributes.height >= bestArea) {
            best = children[i];
            bestArea = static_cast<long>(attributes.width) * attributes.height;
        }
        visit(display, children[i], best, bestArea);
    }
    if (children != nullptr) XFree(children);
}

}  // namespace

bool displayAvailable() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XCloseDisplay(display);
    return true;
}

void ignoreErrors() { XSetErrorHandler(ignoreError); }

unsigned long largestViewableWindow(void* nativeWindow) {
    if (nativeWindow == nullptr) return 0;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 0;
    // The native handle's pointer value is the X window id.
    const auto best = largestViewableWindow(display, reinterpret_cast<std::uintptr_t>(nativeWindow));
    XCloseDisplay(display);
    return best;
}

unsigned long largestViewableWindow(void* connection, unsigned long window) {
    auto* display = static_cast<Display*>(connection);
    // XSync first, so the caller's earlier requests, such as a map or a resize, show in the tree.
    XSync(display, False);
    Window best = 0;
    long area = 0;
    visit(display, static_cast<Window>(window), best, area);
    return best;
}

Size largestViewableDescendant(void* nativeWindow) {
    Size result;
    const Window window = largestViewableWindow(nativeWindow);
    if (window == 0) return result;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return result;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) != 0) result = {attributes.width, attributes.height};
    XCloseDisplay(display);
    return result;
}

unsigned int pixelAt(void* nativeWindow, int x, int y) {
    // 0xFFFFFFFF cannot be a colour that was read, since a read colour is masked to 24 bits.
    unsigned int result = 0xFFFFFFFFu;
    if (nativeWindow == nullptr) return result;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return result;
    XSync(display, False);
    const auto window = static_cast<Window>(reinterpret_cast<std::uintptr_t>(nativeWindow));
    if (XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap)) {
        result = static_cast<unsigned int>(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return result;
}

unsigned long createHostWindow(int width, int height) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 0;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                                              static_cast<unsigned>(height), 0, 0, 0);
    XMapWindow(display, window);
    // The window outlives this connection.
    XSetCloseDownMode(display, RetainPermanent);
    XCloseDisplay(display);
    return window;
}

void setMapped(unsigned long window, bool mapped) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    if (mapped)
        XMapWindow(display, window);
    else
        XUnmapWindow(display, window);
    XCloseDisplay(display);
}

void destroyWindow(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

}  // namespace vanalume::host::test::x11
