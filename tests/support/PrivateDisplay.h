// Test programs open windows, take the focus and send keys only in an X
// server of their own, never on the desktop they are started from. Called
// first in a test program's main: the program keeps to the display named by
// VANALUME_TEST_DISPLAY (scripts/with-private-display.sh starts a server and
// names it there) and forgets DISPLAY otherwise, so that its window tests
// skip and nothing in it reads the desktop's screens.
#pragma once

#include <cstdlib>

namespace vanalume::test {

inline void keepToPrivateDisplay() {
    const char* own = std::getenv("VANALUME_TEST_DISPLAY");
    if (own != nullptr && *own != '\0')
        ::setenv("DISPLAY", own, 1);
    else
        ::unsetenv("DISPLAY");
}

}  // namespace vanalume::test
