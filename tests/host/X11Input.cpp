/*
 * Acts on the X server from the tests' side. Each public free function opens a Connection of its
 * own, sends XTest input, focus or window requests or reads attributes and pixels, and lets the
 * server finish them before it returns. FocusFallbackManager keeps one connection and a thread
 * that polls focus events on the root window and passes the focus on. ImageTransferCounter keeps
 * two connections: one creates and later disables a RECORD context, and the other's thread blocks
 * while receiving the intercepted requests. Each class stops and joins its thread before closing
 * the connections that thread uses.
 */
#include "X11Input.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

namespace vanalume::host::test::x11 {

namespace {

// One connection per call: the tests' own, apart from JUCE's and the
// plug-in's, like another client's.
struct Connection {
    Connection() : display(XOpenDisplay(nullptr)) {}
    ~Connection() {
        if (display != nullptr) {
            // XSync before closing waits until the server has processed the call's requests, so a
            // focus change, resize or fake input has taken effect when the function returns.
            XSync(display, False);
            XCloseDisplay(display);
        }
    }
    Display* display;
};

// A symbol with no keycode on this keyboard sends nothing, and no modifier is pressed with the
// key.
void key(Display* display, KeySym symbol) {
    const KeyCode code = XKeysymToKeycode(display, symbol);
    if (code == 0) return;
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
}

}  // namespace

// An unknown or destroyed window fails XGetWindowAttributes and reads as not viewable; IsViewable
// itself already requires every ancestor to be mapped.
bool viewable(WindowId window) {
    Connection c;
    XWindowAttributes attributes{};
    return c.display != nullptr && XGetWindowAttributes(c.display, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

void focus(WindowId window) {
    Connection c;
    if (c.display != nullptr) XSetInputFocus(c.display, window, RevertToParent, CurrentTime);
}

// Walks from the focused window up through its parents and stops below the root, so a focus on the
// root, on PointerRoot or on none is never in the window; a focused child of the window is found
// on the second step.
bool hasFocus(WindowId window) {
    Connection c;
    if (c.display == nullptr) return false;
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(c.display, &focused, &revert);
    while (focused != 0 && focused != PointerRoot) {
        if (focused == window) return true;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(c.display, focused, &root, &parent, &children, &count) == 0) return false;
        if (children != nullptr) XFree(children);
        focused = parent == root ? 0 : parent;
    }
    return false;
}

void holdFocusBack(WindowId window) {
    Connection c;
    if (c.display == nullptr) return;
    // A user time of 1 ms is older than any focus change the server has seen.
    const long oldTime = 1;
    XChangeProperty(c.display, window, XInternAtom(c.display, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&oldTime), 1);
    XSetInputFocus(c.display, PointerRoot, RevertToPointerRoot, CurrentTime);
}

WindowId topmostPopup() {
    Connection c;
    if (c.display == nullptr) return 0;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    WindowId found = 0;
    if (XQueryTree(c.display, DefaultRootWindow(c.display), &root, &parent, &children, &count) == 0) return 0;
    for (unsigned int i = count; i-- > 0 && found == 0;) {  // top of the stacking order first
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(c.display, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
            attributes.override_redirect)
            found = children[i];
    }
    if (children != nullptr) XFree(children);
    return found;
}

// Shared by the manager and its thread: the destructor writes stop and the thread writes
// fallbacks, so both are atomic; display and handTo are set before the thread starts.
struct FocusFallbackManager::Watch {
    Display* display = nullptr;
    Window handTo = 0;
    std::atomic<bool> stop{false};
    std::atomic<int> fallbacks{0};
    std::thread thread;

    // The manager's own connection, used by its thread only.
    void run() {
        using Clock = std::chrono::steady_clock;
        const Window root = DefaultRootWindow(display);
        bool fallen = false;
        auto fellAt = Clock::now();
        // Each pass drains the queued events, decides whether to hand the focus on and sleeps 1
        // ms; stop is checked once per pass.
        while (!stop.load()) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                const auto detail = event.xfocus.detail;
                // A fallback is a FocusIn on the root itself whose detail shows the focus came
                // from a window inside it or landed on PointerRoot or None.
                if (event.type == FocusIn && event.xfocus.window == root &&
                    (detail == NotifyInferior || detail == NotifyPointerRoot || detail == NotifyDetailNone)) {
                    ++fallbacks;
                    fallen = true;
                    fellAt = Clock::now();
                }
            }
            // Example: the focused window goes away at t=0 and a fallback is recorded. If a client
            // focuses a window at t=30 ms, the next pass sees askedFor and moves the focus to
            // handTo; if no client asks, the focus moves on the first pass after 200 ms.
            if (fallen) {
                Window focused = 0;
                int revert = 0;
                XGetInputFocus(display, &focused, &revert);
                const bool askedFor = focused != root && focused != PointerRoot && focused != None;
                if (askedFor || Clock::now() - fellAt > std::chrono::milliseconds(200)) {
                    XSetInputFocus(display, handTo, RevertToParent, CurrentTime);
                    XSync(display, False);
                    fallen = false;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

FocusFallbackManager::FocusFallbackManager(WindowId handTo) : watch(std::make_unique<Watch>()) {
    watch->display = XOpenDisplay(nullptr);
    if (watch->display == nullptr) return;
    watch->handTo = handTo;
    // The XSync makes the selection on the root active before the thread starts, so a fallback
    // right after construction is seen.
    XSelectInput(watch->display, DefaultRootWindow(watch->display), FocusChangeMask);
    XSync(watch->display, False);
    watch->thread = std::thread([w = watch.get()] { w->run(); });
}

FocusFallbackManager::~FocusFallbackManager() {
    watch->stop = true;
    if (watch->thread.joinable()) watch->thread.join();
    // Closed only after the join, as the thread reads from this display until run() returns.
    if (watch->display != nullptr) XCloseDisplay(watch->display);
}

int FocusFallbackManager::fallbacks() const { return watch->fallbacks.load(); }

// A multiply-xor digest over the rectangle's pixels, row by row, each cut to its low 24 bits so
// that bits above the colour do not change it; 0 when there is no display or the image cannot be
// read.
unsigned long regionDigest(WindowId window, int x, int y, int width, int height) {
    Connection c;
    if (c.display == nullptr) return 0;
    XImage* image = XGetImage(c.display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    unsigned long digest = 1469598103934665603ul;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) digest = (digest ^ (XGetPixel(image, i, j) & 0xFFFFFFul)) * 1099511628211ul;
    XDestroyImage(image);
    return digest;
}

void click(WindowId window, int x, int y) {
    Connection c;
    if (c.display == nullptr) return;
    int rootX = 0, rootY = 0;
    Window child = 0;
    const Window root = DefaultRootWindow(c.display);
    // The pointer moves on the screen, so the window point is turned into root coordinates;
    // XTest's screen -1 is the pointer's current screen.
    XTranslateCoordinates(c.display, window, root, x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(c.display, -1, rootX, rootY, CurrentTime);
    XSync(c.display, False);
    // Held for a moment, as a hand does: a popup menu reads the button in
    // its own time.
    XTestFakeButtonEvent(c.display, 1, True, 50);
    XTestFakeButtonEvent(c.display, 1, False, 100);
    XSync(c.display, False);
}

// Each character is looked up as a one-letter keysym name, which holds for a-z and 0-9; the keysym
// for a space is named "space", so it is given directly.
void typeText(const char* text) {
    Connection c;
    if (c.display == nullptr) return;
    for (const char* p = text; *p != '\0'; ++p) {
        const char name[2] = {*p, '\0'};
        key(c.display, *p == ' ' ? XK_space : XStringToKeysym(name));
    }
}

void pressKey(const char* keyName) {
    Connection c;
    if (c.display != nullptr) key(c.display, XStringToKeysym(keyName));
}

void resize(WindowId window, int width, int height) {
    Connection c;
    if (c.display != nullptr) XResizeWindow(c.display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
}

//==============================================================================
// RECORD needs two connections: one that sets the context up and stops it,
// and one whose thread receives the intercepted requests.
struct ImageTransferCounter::Recorder {
    explicit Recorder(WindowId target) : window(target) {
        control = XOpenDisplay(nullptr);
        data = XOpenDisplay(nullptr);
        int major = 0, minor = 0;
        if (control == nullptr || data == nullptr || !XRecordQueryVersion(control, &major, &minor)) return;
        int shmOpcode = 0, event = 0, error = 0;
        if (XQueryExtension(control, "MIT-SHM", &shmOpcode, &event, &error)) shm = shmOpcode;

        // Both ranges are allocated and freed whatever rangeCount becomes; once the context is
        // made, the server holds the ranges itself.
        XRecordRange* ranges[2] = {XRecordAllocRange(), XRecordAllocRange()};
        int rangeCount = 1;
        ranges[0]->core_requests.first = ranges[0]->core_requests.last = X_PutImage;
        if (shm != 0) {
            ranges[1]->ext_requests.ext_major.first = ranges[1]->ext_requests.ext_major.last = static_cast<unsigned char>(shm);
            ranges[1]->ext_requests.ext_minor.first = ranges[1]->ext_requests.ext_minor.last = shmPutImage;
            rangeCount = 2;
        }
        XRecordClientSpec clients = XRecordAllClients;
        context = XRecordCreateContext(control, 0, &clients, 1, ranges, rangeCount);
        XFree(ranges[0]);
        XFree(ranges[1]);
        XSync(control, False);
        if (context == 0) return;
        // XRecordEnableContext blocks on the data connection and calls intercepted for each
        // recorded request until the context is disabled, hence its own thread. The wait below
        // gives up after 1000 × 5 ms, about 5 s.
        thread = std::thread([this] { XRecordEnableContext(data, context, intercepted, reinterpret_cast<XPointer>(this)); });
        // Requests count once the server has enabled the context.
        for (int i = 0; i < 1000 && !started.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    ~Recorder() {
        if (context != 0) {
            // Disabling on the control connection makes the blocked XRecordEnableContext return,
            // so it must come before the join or the join would never end; the context is freed
            // only after the thread has left.
            XRecordDisableContext(control, context);
            XSync(control, False);
            if (thread.joinable()) thread.join();
            XRecordFreeContext(control, context);
        }
        if (data != nullptr) XCloseDisplay(data);
        if (control != nullptr) XCloseDisplay(control);
    }

    static void intercepted(XPointer closure, XRecordInterceptData* d) {
        auto* self = reinterpret_cast<Recorder*>(closure);
        if (d->category == XRecordStartOfData) self->started = true;
        // data_len counts 4-byte units, so 2 or more means bytes 0 to 7 exist; bytes[0] is the
        // major opcode and, for an extension request, bytes[1] is the minor opcode.
        if (d->category == XRecordFromClient && d->data_len >= 2) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(d->data);
            // Both requests carry the drawable at bytes 4..7, in the client's byte order.
            std::uint32_t drawable = 0;
            std::memcpy(&drawable, bytes + 4, sizeof drawable);
            if (d->client_swapped) drawable = __builtin_bswap32(drawable);
            // Core PutImage matches on its opcode alone; ShmPutImage needs the MIT-SHM major
            // opcode found at setup and minor opcode 3.
            const bool putImage = bytes[0] == X_PutImage || (self->shm != 0 && bytes[0] == self->shm && bytes[1] == shmPutImage);
            if (putImage && drawable == self->window) self->transfers.fetch_add(1);
        }
        XRecordFreeData(d);
    }

    static constexpr unsigned char shmPutImage = 3;  // X_ShmPutImage
    const WindowId window;
    Display* control = nullptr;
    Display* data = nullptr;
    int shm = 0;
    XRecordContext context = 0;
    std::thread thread;
    std::atomic<bool> started{false};
    std::atomic<long> transfers{0};
};

ImageTransferCounter::ImageTransferCounter(WindowId window) : recorder(std::make_unique<Recorder>(window)) {}
ImageTransferCounter::~ImageTransferCounter() = default;
// A context whose start was not seen within the constructor's wait also counts as unavailable.
bool ImageTransferCounter::available() const { return recorder->context != 0 && recorder->started.load(); }
long ImageTransferCounter::count() const { return recorder->transfers.load(); }

}  // namespace vanalume::host::test::x11
