// The X11 side of the JUCE bridges (ui/JuceCompat.h). Kept in its own source:
// the X headers clash with JUCE names elsewhere.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/JuceCompat.h"

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>
#include <link.h>

#include <atomic>
#endif

namespace vanalume::compat {

#if JUCE_LINUX || JUCE_BSD
namespace {

// JUCE's connection and a peer's window; no display where either is missing.
struct PeerWindow {
    Display* display = nullptr;
    ::Window window = 0;
};

PeerWindow peerWindow(juce::ComponentPeer& peer) {
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    const auto window = reinterpret_cast<::Window>(peer.getNativeHandle());
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr || window == 0) return {};
    return {windowSystem->getDisplay(), window};
}

// The window's map state (IsViewable, ...), -1 where the server cannot tell.
// Called with the X lock held.
int mapState(const PeerWindow& w) {
    XWindowAttributes attributes{};
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes(w.display, w.window, &attributes) == 0) return -1;
    return attributes.map_state;
}

}  // namespace
#endif

bool windowViewable(juce::ComponentPeer& peer) {
#if JUCE_LINUX || JUCE_BSD
    const auto w = peerWindow(peer);
    if (w.display == nullptr) return true;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const int state = mapState(w);
    return state < 0 || state == IsViewable;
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
// From the first editor's opening until JUCE shuts down, our handler sits in
// front of the host's: it drops the errors of JUCE's connection and passes
// every other one on to the handler that was current when it was installed.
// It stays after the editors close: JUCE's VST3 wrapper deletes an editor
// before it destroys the editor's window, and those requests fail where the
// host has destroyed its own window first.
using ErrorHandler = int (*)(Display*, XErrorEvent*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);

// Read by the handler on whatever thread met the error; plain values, so the
// handler stays usable for as long as the process runs.
std::atomic<Display*> ownDisplay{nullptr};
std::atomic<ErrorHandler> previousHandler{nullptr};

// The rest belongs to the message thread.
bool installed = false;  // our handler is in the process's chain: current, or under another one
void* xlib = nullptr;    // our own reference, so the setter stays valid
SetErrorHandler setErrorHandler = nullptr;

thread_local bool passingOn = false;

int routeXError(Display* display, XErrorEvent* event) {
    if (display != nullptr && display == ownDisplay.load(std::memory_order_acquire)) return 0;
    // A handler installed over ours that passes errors on to its predecessor
    // (us) would bring the error back here: it ends here the second time.
    if (passingOn) return 0;
    // Null only in the instant between installing ours and storing the one it
    // replaced, should another thread meet an error just then.
    const auto previous = previousHandler.load(std::memory_order_acquire);
    if (previous == nullptr) return 0;
    passingOn = true;
    const int result = previous(display, event);
    passingOn = false;
    return result;
}

// Once installed, our handler's address may be held by another library (one
// installed over ours keeps it to pass errors on, and may put it back at any
// time), so the code must stay mapped until the process ends: the module is
// pinned while it is in use, before the handler goes in. A plug-in linked
// into a program is never unloaded.
bool pinModule() {
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&routeXError), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) ==
            0 ||
        map == nullptr)
        return false;
    if (map->l_name == nullptr || map->l_name[0] == '\0') return true;  // the program itself
    return dlopen(map->l_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

bool loadXlib() {
    if (setErrorHandler != nullptr) return true;
    if (xlib == nullptr) xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (xlib != nullptr) setErrorHandler = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler"));
    return setErrorHandler != nullptr;
}

// Takes our handler out where it is still the current one. Where another
// handler has been installed over it, that one stays, and ours behind it
// (the module is pinned): it passes every error on from then on.
void uninstall() {
    if (!installed) return;
    const auto current = setErrorHandler(previousHandler.load(std::memory_order_acquire));
    if (current == &routeXError) {
        installed = false;
        return;
    }
    setErrorHandler(current);
}

// JUCE's shutdown, before it closes its connection: the errors of requests
// still on their way come now, while they are ours; then our handler goes
// out where it can, and the connection is forgotten, for its address may
// later belong to another connection.
struct DisplayWatch : juce::DeletedAtShutdown {
    ~DisplayWatch() override {
        if (auto* display = ownDisplay.load(std::memory_order_acquire)) {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            juce::X11Symbols::getInstance()->xSync(display, False);
        }
        uninstall();
        ownDisplay.store(nullptr, std::memory_order_release);
        watch = nullptr;
    }
    static inline DisplayWatch* watch = nullptr;
};

void shieldOwnConnection() {
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr) return;
    // One connection for all of JUCE's windows until JUCE shuts down, and a
    // new one if JUCE starts again in the same process.
    ownDisplay.store(display, std::memory_order_release);
    if (DisplayWatch::watch == nullptr) DisplayWatch::watch = new DisplayWatch();
    // Still in the chain, behind another library's handler, say: installing
    // it again would make it pass errors on to that handler, which passes
    // them back to ours, and the host's would never see one again.
    if (installed) return;
    if (!loadXlib() || !pinModule()) return;
    const auto current = setErrorHandler(&routeXError);
    if (current != &routeXError) previousHandler.store(current, std::memory_order_release);
    installed = true;
}

}  // namespace

XErrorShield::XErrorShield() { shieldOwnConnection(); }
#else
XErrorShield::XErrorShield() = default;
#endif

bool takeFocusFromOwnWindow(juce::ComponentPeer& peer) {
#if JUCE_LINUX || JUCE_BSD
    // When the window holding the focus is unmapped, the server gives the
    // focus to its parent, the root window; a window manager then hands it to
    // a client of its choice (openbox: the host's main window, unless the
    // focus has already moved on by the time it looks). Moving the focus
    // before the menu's window goes leaves it nothing to fall back from.
    const auto w = peerWindow(peer);
    if (w.display == nullptr) return false;
    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Window focused = 0;
    int revert = 0;
    x->xGetInputFocus(w.display, &focused, &revert);
    if (focused == None || focused == PointerRoot || focused == w.window) return false;
    bool ownWindow = false;
    for (int i = 0; i < juce::ComponentPeer::getNumPeers() && !ownWindow; ++i)
        if (auto* other = juce::ComponentPeer::getPeer(i); other != &peer)
            ownWindow = reinterpret_cast<::Window>(other->getNativeHandle()) == focused;
    if (!ownWindow || mapState(w) != IsViewable) return false;
    x->xSetInputFocus(w.display, w.window, RevertToParent, CurrentTime);
    return true;
#else
    juce::ignoreUnused(peer);
    return false;
#endif
}

}  // namespace vanalume::compat
