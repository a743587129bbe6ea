// The host tests load the built bundle as a DAW does; only the window tests
// use a display, and only one of their own. The JUCE runtime is set up by
// HostTestSupport.cpp's test environment.
#include "support/PrivateDisplay.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    vanalume::test::keepToPrivateDisplay();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
