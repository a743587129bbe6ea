// Real-window tests under Xvfb: there is no window manager, so JUCE asks for
// atoms and properties that do not exist; those X errors must not abort.
#include <X11/Xlib.h>

namespace vanalume::test {

namespace {
int ignoreError(Display*, XErrorEvent*) { return 0; }
}  // namespace

void ignoreX11Errors() { XSetErrorHandler(ignoreError); }

}  // namespace vanalume::test
