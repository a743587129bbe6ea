// The plug-in state through the host: what one instance saves, a new instance
// restores without error and saves again byte for byte; outside bytes handed
// over as a state never break the instance.
#include "HostTestSupport.h"
#include "host/Vst3Inspector.h"

#include <random>

namespace vanalume::host::test {
namespace {

constexpr int kResultOk = 0;

void expectStillPassesAudio(juce::AudioPluginInstance& p) {
    p.prepareToPlay(48000.0, 512);
    const auto programme = noiseWithSpecials(p.getTotalNumInputChannels(), 4000, 99);
    const auto result = playThrough(p, programme, {512, 1, 77});
    p.releaseResources();
    EXPECT_TRUE(result.bitExact()) << result.differing << " samples differ";
}

TEST(HostState, SavedStateRestoresInANewInstanceAndRoundTrips) {
    auto first = loadPlugin();
    ASSERT_NE(first.instance, nullptr);
    first.instance->prepareToPlay(48000.0, 512);  // a state saved from a running instance, as in a DAW session
    juce::MemoryBlock hostState, componentState;
    first.instance->getStateInformation(hostState);
    ASSERT_TRUE(vst3ComponentState(*first.instance, componentState));
    first.instance->releaseResources();
    EXPECT_GT(hostState.getSize(), 0u);
    EXPECT_GT(componentState.getSize(), 0u);

    // The host's own state path (JUCE's wrapper around the component and
    // controller states).
    {
        auto second = loadPlugin();
        ASSERT_NE(second.instance, nullptr);
        second.instance->setStateInformation(hostState.getData(), static_cast<int>(hostState.getSize()));
        juce::MemoryBlock again;
        second.instance->getStateInformation(again);
        EXPECT_EQ(again, hostState);
        expectStillPassesAudio(*second.instance);
    }

    // The component state as a DAW hands it back from its project file: the
    // plug-in must report success and save the same bytes.
    {
        auto third = loadPlugin();
        ASSERT_NE(third.instance, nullptr);
        EXPECT_EQ(vst3SetComponentState(*third.instance, componentState), kResultOk);
        juce::MemoryBlock again;
        ASSERT_TRUE(vst3ComponentState(*third.instance, again));
        EXPECT_EQ(again, componentState);
        expectStillPassesAudio(*third.instance);
    }
}

TEST(HostState, ForeignBytesNeverBreakTheInstance) {
    auto source = loadPlugin();
    ASSERT_NE(source.instance, nullptr);
    juce::MemoryBlock valid;
    ASSERT_TRUE(vst3ComponentState(*source.instance, valid));

    std::mt19937 rng(5);
    auto randomBytes = [&](std::size_t n) {
        juce::MemoryBlock block(n);
        for (std::size_t i = 0; i < n; ++i) block[i] = static_cast<char>(rng() & 0xFF);
        return block;
    };
    auto truncated = [&](std::size_t n) { return juce::MemoryBlock(valid.getData(), std::min(n, valid.getSize())); };
    auto flipped = [&] {
        juce::MemoryBlock block(valid);
        for (std::size_t i = 0; i < block.getSize(); i += 7) block[i] = static_cast<char>(block[i] ^ 0x5A);
        return block;
    };

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        {"empty", juce::MemoryBlock()},
        {"one byte", randomBytes(1)},
        {"random 64 bytes", randomBytes(64)},
        {"random 64 KiB", randomBytes(65536)},
        {"first half of a valid state", truncated(valid.getSize() / 2)},
        {"valid state without its last byte", truncated(valid.getSize() - 1)},
        {"valid state with bytes flipped", flipped()},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        auto loaded = loadPlugin();
        ASSERT_NE(loaded.instance, nullptr);
        vst3SetComponentState(*loaded.instance, bytes);  // success or refusal are both fine
        loaded.instance->setStateInformation(bytes.getData(), static_cast<int>(bytes.getSize()));
        juce::MemoryBlock after;
        EXPECT_TRUE(vst3ComponentState(*loaded.instance, after));
        expectStillPassesAudio(*loaded.instance);
    }
}

}  // namespace
}  // namespace vanalume::host::test
