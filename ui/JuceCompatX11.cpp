// The X11 side of the JUCE bridges (ui/JuceCompat.h). Kept in its own source:
// the X headers clash with JUCE names elsewhere.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/JuceCompat.h"
#if JUCE_LINUX || JUCE_BSD
#include "ui/JuceCompatXErrors.h"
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
// From each editor's opening our handler is in front of the others
// (ui/JuceCompatXErrors.h): it drops the errors of JUCE's connection and
// passes every other one on. It stays after the editors close, until JUCE
// shuts down: JUCE's VST3 wrapper deletes an editor before it destroys the
// editor's window, and those requests fail where the host has destroyed its
// own window first.

// JUCE's shutdown, before it closes its connection: the errors of requests
// still on their way come now, while they are ours; then our handler goes
// out where it is the current one, and the connection is forgotten.
struct DisplayWatch : juce::DeletedAtShutdown {
    explicit DisplayWatch(Display* d) : display(d) {}
    ~DisplayWatch() override {
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            juce::X11Symbols::getInstance()->xSync(display, False);
        }
        xerrors::release(xerrors::systemXlib());
        watch = nullptr;
    }
    Display* const display;
    static inline DisplayWatch* watch = nullptr;
};

void shieldOwnConnection() {
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr) return;
    // One connection for all of JUCE's windows until JUCE shuts down, and a
    // new one if JUCE starts again in the same process.
    if (DisplayWatch::watch == nullptr) DisplayWatch::watch = new DisplayWatch(display);
    xerrors::shield(display, xerrors::systemXlib());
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
    // The request is queued, not waited for. It carries CurrentTime: JUCE 7
    // keeps no server time of the click that picked the item (its mouse
    // events carry the local clock), so there is no event time to give.
    x->xSetInputFocus(w.display, w.window, RevertToParent, CurrentTime);
    return true;
#else
    juce::ignoreUnused(peer);
    return false;
#endif
}

}  // namespace vanalume::compat
