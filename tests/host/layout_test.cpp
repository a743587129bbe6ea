// Bus layouts a host may ask for, answered through the VST3 interface
// (IAudioProcessor::setBusArrangements and the arrangement read back).
#include "HostTestSupport.h"

namespace vanalume::host::test {
namespace {

using Set = juce::AudioChannelSet;

struct LayoutCase {
    const char* name;
    Set input, output;
    bool accepted;
};

Set fivePointOneSide() {
    return Set::channelSetWithChannels({Set::left, Set::right, Set::centre, Set::LFE, Set::leftSurroundSide,
                                        Set::rightSurroundSide});
}

std::vector<LayoutCase> layoutCases() {
    return {
        {"mono", Set::mono(), Set::mono(), true},
        {"stereo", Set::stereo(), Set::stereo(), true},
        {"5.1", Set::create5point1(), Set::create5point1(), true},
        {"mono in, stereo out", Set::mono(), Set::stereo(), false},
        {"stereo in, mono out", Set::stereo(), Set::mono(), false},
        {"5.1 in, stereo out", Set::create5point1(), Set::stereo(), false},
        {"stereo in, 5.1 out", Set::stereo(), Set::create5point1(), false},
        {"quad", Set::quadraphonic(), Set::quadraphonic(), false},
        {"LCR", Set::createLCR(), Set::createLCR(), false},
        {"5.0", Set::create5point0(), Set::create5point0(), false},
        {"5.1 with side surrounds", fivePointOneSide(), fivePointOneSide(), false},
        {"6.1", Set::create6point1(), Set::create6point1(), false},
        {"7.1", Set::create7point1(), Set::create7point1(), false},
        {"7.1 SDDS", Set::create7point1SDDS(), Set::create7point1SDDS(), false},
        {"7.1.4", Set::create7point1point4(), Set::create7point1point4(), false},
    };
}

TEST(HostLayouts, AcceptsMonoStereoAndFivePointOneWithEqualInputAndOutput) {
    auto loaded = loadPlugin();
    ASSERT_NE(loaded.instance, nullptr);
    auto& p = *loaded.instance;
    const auto before = mainBuses(Set::stereo(), Set::stereo());

    for (const auto& c : layoutCases()) {
        SCOPED_TRACE(c.name);
        const auto layout = mainBuses(c.input, c.output);
        EXPECT_EQ(p.checkBusesLayoutSupported(layout), c.accepted);

        // Applying it: an accepted layout becomes the plug-in's arrangement; a
        // refused one leaves the previous arrangement in place.
        ASSERT_TRUE(p.setBusesLayout(before));
        EXPECT_EQ(p.setBusesLayout(layout), c.accepted);
        const auto expected = c.accepted ? layout : before;
        EXPECT_EQ(p.getChannelLayoutOfBus(true, 0), expected.getMainInputChannelSet());
        EXPECT_EQ(p.getChannelLayoutOfBus(false, 0), expected.getMainOutputChannelSet());
        EXPECT_EQ(p.getTotalNumInputChannels(), expected.getMainInputChannelSet().size());
        EXPECT_EQ(p.getTotalNumOutputChannels(), expected.getMainOutputChannelSet().size());
    }
}

// A host reconfigures one instance between layouts and rates without
// reloading it; every accepted layout must then run.
TEST(HostLayouts, OneInstanceRunsEachAcceptedLayoutInTurn) {
    auto loaded = loadPlugin();
    ASSERT_NE(loaded.instance, nullptr);
    auto& p = *loaded.instance;
    const Set sets[] = {Set::create5point1(), Set::mono(), Set::stereo(), Set::create5point1(), Set::mono()};
    const double rates[] = {48000.0, 44100.0, 96000.0, 8000.0, 768000.0};
    std::uint32_t seed = 11;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(sets[i].getDescription() + " at " + juce::String(rates[i]));
        p.releaseResources();
        ASSERT_TRUE(p.setBusesLayout(mainBuses(sets[i], sets[i])));
        p.prepareToPlay(rates[i], 1024);
        const auto programme = noiseWithSpecials(sets[i].size(), 5000, seed++);
        const auto result = playThrough(p, programme, {1024, 1, 333});
        EXPECT_TRUE(result.bitExact()) << result.differing << " samples differ";
    }
    p.releaseResources();
}

}  // namespace
}  // namespace vanalume::host::test
