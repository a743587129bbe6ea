// The X11 side of the JUCE bridges (ui/JuceCompat.h). Kept in its own source:
// the X headers clash with JUCE names elsewhere.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/JuceCompat.h"

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>

#include <atomic>
#endif

namespace vanalume::compat {

bool windowViewable(juce::ComponentPeer& peer) {
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    const auto window = reinterpret_cast<::Window>(peer.getNativeHandle());
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr || window == 0) return true;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes{};
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes(windowSystem->getDisplay(), window, &attributes) == 0)
        return true;
    return attributes.map_state == IsViewable;
#else
    juce::ignoreUnused(peer);
    return true;
#endif
}

#if JUCE_LINUX || JUCE_BSD
namespace {

// Xlib has one error handler for the whole process, and JUCE installs its own
// only in standalone applications: in a plug-in, an error on JUCE's
// connection (a request about a window that another client has just
// destroyed, say) goes to the host's handler, and a GTK host exits on it.
// While an editor is open our handler sits in front of the host's: it drops
// the errors of JUCE's connection and passes every other one on to the
// handler that was current when it was installed.
using ErrorHandler = int (*)(Display*, XErrorEvent*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);

// Read by the handler on whatever thread met the error; plain values, so the
// handler stays usable for as long as the code is mapped.
std::atomic<Display*> ownDisplay{nullptr};
std::atomic<ErrorHandler> previousHandler{nullptr};

// The rest belongs to the message thread.
int openEditors = 0;
bool installed = false;  // our handler is in the process's chain
bool pinned = false;     // the module stays loaded until the process ends
void* xlib = nullptr;    // our own reference, so the setter stays valid
SetErrorHandler setErrorHandler = nullptr;

thread_local bool passingOn = false;

int routeXError(Display* display, XErrorEvent* event) {
    if (display != nullptr && display == ownDisplay.load(std::memory_order_acquire)) return 0;
    const auto previous = previousHandler.load(std::memory_order_acquire);
    // A handler installed over ours that passes errors on to its predecessor
    // (us) would bring the error back here: it ends here the second time.
    if (previous == nullptr || passingOn) return 0;
    passingOn = true;
    const int result = previous(display, event);
    passingOn = false;
    return result;
}

bool loadXlib() {
    if (setErrorHandler != nullptr) return true;
    if (xlib == nullptr) xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (xlib != nullptr) setErrorHandler = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler"));
    return setErrorHandler != nullptr;
}

// Someone may hold a pointer to our handler and put it back later: the code
// it points to must stay.
void pinModule() {
    if (pinned) return;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&routeXError), &info) != 0 && info.dli_fname != nullptr)
        pinned = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

// Takes our handler out where it is still the current one; where another
// handler has been installed over it, that one stays and the module stays
// loaded.
void uninstall() {
    if (!installed || setErrorHandler == nullptr) return;
    const auto current = setErrorHandler(previousHandler.load(std::memory_order_acquire));
    if (current == &routeXError) {
        installed = false;
        return;
    }
    setErrorHandler(current);
    pinModule();
}

// Forgets JUCE's connection when JUCE shuts down, before it closes it: the
// address may later belong to another connection.
struct DisplayWatch : juce::DeletedAtShutdown {
    ~DisplayWatch() override {
        syncOwnDisplay();
        ownDisplay.store(nullptr, std::memory_order_release);
        watch = nullptr;
    }
    // Errors of requests still on their way come now, while they are ours.
    static void syncOwnDisplay() {
        if (auto* display = ownDisplay.load(std::memory_order_acquire)) {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            juce::X11Symbols::getInstance()->xSync(display, False);
        }
    }
    static inline DisplayWatch* watch = nullptr;
};

// The module's unloading: an editor left open must not leave our handler
// behind.
struct UnloadGuard {
    ~UnloadGuard() {
        if (!pinned) uninstall();
        if (!installed && xlib != nullptr) {
            setErrorHandler = nullptr;
            dlclose(xlib);
            xlib = nullptr;
        }
    }
} unloadGuard;

void editorOpened() {
    if (openEditors++ > 0) return;
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr || !loadXlib()) return;
    ownDisplay.store(display, std::memory_order_release);
    if (DisplayWatch::watch == nullptr) DisplayWatch::watch = new DisplayWatch();
    const auto current = setErrorHandler(&routeXError);
    // Ours already current: a handler that had been installed over it has
    // put it back, and the one to pass errors on to stays as it was.
    if (current != &routeXError) previousHandler.store(current, std::memory_order_release);
    installed = true;
}

void editorClosed() {
    if (openEditors == 0 || --openEditors > 0) return;
    if (!installed) return;
    DisplayWatch::syncOwnDisplay();
    uninstall();
}

}  // namespace

XErrorShield::XErrorShield() { editorOpened(); }
XErrorShield::~XErrorShield() { editorClosed(); }
#else
XErrorShield::XErrorShield() = default;
XErrorShield::~XErrorShield() = default;
#endif


bool takeFocusFromOwnWindow(juce::ComponentPeer& peer) {
#if JUCE_LINUX || JUCE_BSD
    // When the window holding the focus is unmapped, the server gives the
    // focus to its parent, the root window; a window manager then hands it to
    // a client of its choice (openbox: the host's main window, unless the
    // focus has already moved on by the time it looks). Moving the focus
    // before the menu's window goes leaves it nothing to fall back from.
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    const auto window = reinterpret_cast<::Window>(peer.getNativeHandle());
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr || window == 0) return false;
    auto* display = windowSystem->getDisplay();
    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Window focused = 0;
    int revert = 0;
    x->xGetInputFocus(display, &focused, &revert);
    if (focused == None || focused == PointerRoot || focused == window) return false;
    bool ownWindow = false;
    for (int i = 0; i < juce::ComponentPeer::getNumPeers() && !ownWindow; ++i)
        if (auto* other = juce::ComponentPeer::getPeer(i); other != &peer)
            ownWindow = reinterpret_cast<::Window>(other->getNativeHandle()) == focused;
    if (!ownWindow) return false;
    XWindowAttributes attributes{};
    if (x->xGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) return false;
    x->xSetInputFocus(display, window, RevertToParent, CurrentTime);
    return true;
#else
    juce::ignoreUnused(peer);
    return false;
#endif
}

}  // namespace vanalume::compat
