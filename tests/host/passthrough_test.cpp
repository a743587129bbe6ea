// The audio passes through untouched: every output sample has the bit pattern
// of its input sample, whatever the layout, the rate or the block size, and
// also for NaN, infinities and denormals.
#include "HostTestSupport.h"

#include <numeric>

namespace vanalume::host::test {
namespace {

using Set = juce::AudioChannelSet;

struct LayoutParam {
    const char* name;
    Set set;
};

class HostPassThrough : public ::testing::TestWithParam<LayoutParam> {};

TEST_P(HostPassThrough, BitExactAtEveryRateWithVaryingBlockSizes) {
    const auto& param = GetParam();
    auto loaded = loadPlugin();
    ASSERT_NE(loaded.instance, nullptr);
    auto& p = *loaded.instance;
    ASSERT_TRUE(p.setBusesLayout(mainBuses(param.set, param.set)));

    const double rates[] = {8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 768000.0};
    std::uint32_t seed = 1;
    for (double rate : rates) {
        SCOPED_TRACE(juce::String(param.name) + " at " + juce::String(rate) + " Hz");
        const auto sizes = varyingBlockSizes(seed);
        // Two rounds of the block-size sequence, so that every size also
        // follows a different one.
        const int samples = 2 * std::accumulate(sizes.begin(), sizes.end(), 0) - 1234;
        const auto programme = noiseWithSpecials(param.set.size(), samples, seed);
        ++seed;

        p.prepareToPlay(rate, 4096);
        const auto result = playThrough(p, programme, sizes);
        p.releaseResources();

        EXPECT_EQ(result.samples, samples);
        EXPECT_TRUE(result.bitExact()) << result.differing << " samples differ; first at channel "
                                       << result.firstChannel << " sample " << result.firstSample << ": in 0x"
                                       << std::hex << result.firstInputBits << ", out 0x" << result.firstOutputBits;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, HostPassThrough,
                         ::testing::Values(LayoutParam{"Mono", Set::mono()}, LayoutParam{"Stereo", Set::stereo()},
                                           LayoutParam{"FivePointOne", Set::create5point1()}),
                         [](const auto& layout) { return std::string(layout.param.name); });

}  // namespace
}  // namespace vanalume::host::test
