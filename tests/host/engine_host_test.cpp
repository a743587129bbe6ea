// With every tool shown (so that every analyser of the engine is fed on the
// audio thread and worked by the worker), the audio still passes through the
// plug-in bit for bit, at every layout, resampled and meters-only rates alike.
#include "HostTestSupport.h"
#include "host/Vst3Inspector.h"

#include <cmath>
#include <numeric>

namespace vanalume::host::test {
namespace {

using Set = juce::AudioChannelSet;

bool everyToolShown(juce::AudioPluginInstance& p) {
    juce::MemoryBlock block;
    if (!vst3ComponentState(p, block)) return false;
    const auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
    if (xml == nullptr) return false;
    for (const char* key : {"showSpectrum", "showSpectrograph", "showVu", "showPpm", "showLufs", "showPhase"})
        if (!xml->getBoolAttribute(key, false)) return false;
    const auto* settings = xml->getChildByName("Settings");
    return settings != nullptr && settings->getIntAttribute("lfeTrace") == 1 &&
           settings->getIntAttribute("surroundView") == 4;
}

// Music-like content the analysers respond to: a few sines per channel, a
// pause and a burst of noise with the awkward values.
juce::AudioBuffer<float> programme(int channels, int samples, double rate, std::uint32_t seed) {
    auto noise = noiseWithSpecials(channels, samples, seed);
    juce::AudioBuffer<float> out(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i) {
            const double t = double(i) / rate;
            const float tone = float(0.3 * std::sin(6.283185307179586 * (220.0 * (c + 1)) * t) +
                                     0.1 * std::sin(6.283185307179586 * 3100.0 * t));
            out.setSample(c, i, i < samples / 2 ? tone : (i < samples * 3 / 4 ? 0.0f : noise.getSample(c, i)));
        }
    return out;
}

class EngineThroughHost : public ::testing::TestWithParam<int> {};

TEST_P(EngineThroughHost, EveryToolShownStillBitExact) {
    const Set sets[] = {Set::mono(), Set::stereo(), Set::create5point1()};
    const Set set = sets[GetParam()];
    auto loaded = loadPlugin();
    ASSERT_NE(loaded.instance, nullptr);
    auto& p = *loaded.instance;
    ASSERT_TRUE(p.setBusesLayout(mainBuses(set, set)));
    ASSERT_TRUE(showEveryTool(p));
    ASSERT_TRUE(everyToolShown(p));

    std::uint32_t seed = 11;
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0, 32000.0, 768000.0}) {
        SCOPED_TRACE(set.getDescription() + " at " + juce::String(rate) + " Hz");
        const auto sizes = varyingBlockSizes(seed);
        const int samples = std::min(int(rate * 0.75), 2 * std::accumulate(sizes.begin(), sizes.end(), 0));
        const auto audio = programme(set.size(), samples, rate, seed++);
        p.prepareToPlay(rate, 4096);
        const auto result = playThrough(p, audio, sizes);
        p.releaseResources();
        EXPECT_EQ(result.samples, samples);
        EXPECT_TRUE(result.bitExact()) << result.differing << " samples differ; first at channel "
                                       << result.firstChannel << " sample " << result.firstSample;
    }
    EXPECT_TRUE(everyToolShown(p));
}

std::string layoutName(const ::testing::TestParamInfo<int>& info) {
    static const char* const names[] = {"Mono", "Stereo", "FivePointOne"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Layouts, EngineThroughHost, ::testing::Values(0, 1, 2), layoutName);

}  // namespace
}  // namespace vanalume::host::test
