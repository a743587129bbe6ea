// The X11 side of the JUCE bridges (ui/JuceCompat.h). Kept in its own source:
// the X headers clash with JUCE names elsewhere.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/JuceCompat.h"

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

}  // namespace vanalume::compat
