#include "host/Host.h"

#include <algorithm>
#include <cstring>
#include <utility>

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

PassThroughRunner::PassThroughRunner(juce::AudioPluginInstance& hosted, std::vector<int> blockSizes)
    : instance(hosted), sizes(std::move(blockSizes)), transport(hosted.getSampleRate()) {
    const int largest = sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end());
    const int channels = std::max(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    if (largest > 0 && channels > 0) work.setSize(channels, largest);
    instance.setPlayHead(&transport);
}

PassThroughRunner::~PassThroughRunner() { instance.setPlayHead(nullptr); }

bool PassThroughRunner::play(const juce::AudioBuffer<float>& piece) {
    const int inputs = instance.getTotalNumInputChannels();
    if (work.getNumSamples() == 0 || inputs == 0 || piece.getNumChannels() != inputs) return false;

    const int total = piece.getNumSamples();
    for (int start = 0; start < total;) {
        const int n = std::min(sizes[nextSize], total - start);
        nextSize = (nextSize + 1) % sizes.size();
        if (n <= 0) continue;

        for (int ch = 0; ch < inputs; ++ch)
            std::memcpy(work.getWritePointer(ch), piece.getReadPointer(ch, start), sizeof(float) * std::size_t(n));
        juce::AudioBuffer<float> block(work.getArrayOfWritePointers(), work.getNumChannels(), n);
        instance.processBlock(block, midi);
        midi.clear();
        transport.advance(n);

        for (int ch = 0; ch < inputs; ++ch) {
            const float* in = piece.getReadPointer(ch, start);
            const float* out = work.getReadPointer(ch);
            if (std::memcmp(in, out, sizeof(float) * std::size_t(n)) == 0) continue;
            for (int i = 0; i < n; ++i) {
                std::uint32_t a, b;
                std::memcpy(&a, in + i, sizeof a);
                std::memcpy(&b, out + i, sizeof b);
                if (a == b) continue;
                if (outcome.differing == 0) {
                    outcome.firstChannel = ch;
                    outcome.firstSample = outcome.samples + i;
                    outcome.firstInputBits = a;
                    outcome.firstOutputBits = b;
                }
                ++outcome.differing;
            }
        }
        start += n;
        outcome.samples += n;
        ++outcome.blocks;
    }
    return true;
}

PassThroughResult playThrough(juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& programme,
                              const std::vector<int>& blockSizes) {
    PassThroughRunner runner(instance, blockSizes);
    runner.play(programme);
    return runner.result();
}

}  // namespace vanalume::host
