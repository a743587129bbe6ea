// JUCE-based tests need the message manager and its singletons alive. None
// uses a display (an editor opened here sees none).
#include "support/PrivateDisplay.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main(int argc, char** argv) {
    vanalume::test::keepToPrivateDisplay();
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
