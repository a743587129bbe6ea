// Editor tests paint components into images: no display is needed, but the
// message manager, the desktop and the font services must be alive. Only the
// window tests use a display, and only one of their own.
#include "support/PrivateDisplay.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main(int argc, char** argv) {
    vanalume::test::keepToPrivateDisplay();
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
