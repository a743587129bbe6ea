// The host's JUCE connection to the X server, for vanalume_xerrors: its
// errors are the host's own.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace vanalume::xerrors {

void* hostJuceConnection() {
    auto* windowSystem = juce::XWindowSystem::getInstance();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

}  // namespace vanalume::xerrors
