#include "host/Host.h"

#include <algorithm>
#include <cstring>

#ifndef VANALUME_VST3_PATH
#define VANALUME_VST3_PATH ""
#endif

namespace vanalume::host {

HostRuntime::HostRuntime() = default;
HostRuntime::~HostRuntime() = default;

LoadResult loadVst3(const juce::String& bundlePath, double sampleRate, int blockSize) {
    LoadResult result;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, bundlePath);
    if (found.isEmpty()) {
        result.error = "no plug-in found in " + bundlePath;
        return result;
    }
    result.description = *found[0];
    juce::String error;
    result.instance = format.createInstanceFromDescription(result.description, sampleRate, blockSize, error);
    if (result.instance == nullptr) result.error = error.isEmpty() ? juce::String("could not create instance") : error;
    return result;
}

juce::String defaultBundlePath() {
    const auto fromEnv = juce::SystemStats::getEnvironmentVariable("VANALUME_VST3", {});
    if (fromEnv.isNotEmpty()) return fromEnv;
    return VANALUME_VST3_PATH;
}

juce::AudioProcessor::BusesLayout mainBuses(const juce::AudioChannelSet& input, const juce::AudioChannelSet& output) {
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(input);
    layout.outputBuses.add(output);
    return layout;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> PlayingTransport::getPosition() const {
    PositionInfo info;
    info.setIsPlaying(true);
    info.setTimeInSamples(samples);
    info.setTimeInSeconds(static_cast<double>(samples) / rate);
    info.setBpm(120.0);
    info.setTimeSignature(juce::AudioPlayHead::TimeSignature{});
    info.setPpqPosition(static_cast<double>(samples) / rate * 2.0);
    return info;
}

PassThroughResult playThrough(juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& programme,
                              const std::vector<int>& blockSizes) {
    PassThroughResult result;
    const int channels = std::max(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    const int inputs = instance.getTotalNumInputChannels();
    if (blockSizes.empty() || programme.getNumChannels() != inputs || inputs == 0) return result;

    const int largest = *std::max_element(blockSizes.begin(), blockSizes.end());
    if (largest <= 0) return result;
    juce::AudioBuffer<float> work(channels, largest);
    juce::MidiBuffer midi;
    PlayingTransport transport(instance.getSampleRate());
    instance.setPlayHead(&transport);

    const std::int64_t total = programme.getNumSamples();
    std::size_t nextSize = 0;
    for (std::int64_t start = 0; start < total;) {
        const int n = static_cast<int>(std::min<std::int64_t>(blockSizes[nextSize], total - start));
        nextSize = (nextSize + 1) % blockSizes.size();
        if (n <= 0) continue;

        for (int ch = 0; ch < inputs; ++ch)
            std::memcpy(work.getWritePointer(ch), programme.getReadPointer(ch, static_cast<int>(start)),
                        sizeof(float) * static_cast<std::size_t>(n));
        juce::AudioBuffer<float> block(work.getArrayOfWritePointers(), channels, n);
        instance.processBlock(block, midi);
        midi.clear();
        transport.advance(n);

        for (int ch = 0; ch < inputs; ++ch) {
            const float* in = programme.getReadPointer(ch, static_cast<int>(start));
            const float* out = work.getReadPointer(ch);
            if (std::memcmp(in, out, sizeof(float) * static_cast<std::size_t>(n)) == 0) continue;
            for (int i = 0; i < n; ++i) {
                std::uint32_t a, b;
                std::memcpy(&a, in + i, sizeof a);
                std::memcpy(&b, out + i, sizeof b);
                if (a == b) continue;
                if (result.differing == 0) {
                    result.firstChannel = ch;
                    result.firstSample = start + i;
                    result.firstInputBits = a;
                    result.firstOutputBits = b;
                }
                ++result.differing;
            }
        }
        start += n;
        result.samples = start;
        ++result.blocks;
    }
    instance.setPlayHead(nullptr);
    return result;
}

}  // namespace vanalume::host
