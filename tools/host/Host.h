// A small VST3 host built on JUCE's own hosting: it scans a bundle, creates
// the plug-in as a DAW would and drives it block by block.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vanalume::host {

// Keeps JUCE's message manager alive for the host's lifetime.
struct HostRuntime {
    HostRuntime();
    ~HostRuntime();
    juce::ScopedJuceInitialiser_GUI init;
};

struct LoadResult {
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription description;
    juce::String error;
};

// Loads the first plug-in of the VST3 bundle at bundlePath.
LoadResult loadVst3(const juce::String& bundlePath, double sampleRate, int blockSize);

// The bundle the build produced (set at configure time), or the value of
// VANALUME_VST3 when that variable is set.
juce::String defaultBundlePath();

// A layout with one main input bus and one main output bus.
juce::AudioProcessor::BusesLayout mainBuses(const juce::AudioChannelSet& input, const juce::AudioChannelSet& output);

// A transport that plays from sample 0 and advances by each block's length,
// as a DAW's play head does during playback.
class PlayingTransport : public juce::AudioPlayHead {
public:
    explicit PlayingTransport(double sampleRate) : rate(sampleRate) {}
    juce::Optional<PositionInfo> getPosition() const override;
    void advance(int numSamples) { samples += numSamples; }

private:
    double rate;
    std::int64_t samples = 0;
};

struct PassThroughResult {
    std::int64_t samples = 0;  // per channel
    int blocks = 0;
    std::int64_t differing = 0;  // samples whose bit pattern changed, all channels
    int firstChannel = -1;       // the first differing sample, when there is one
    std::int64_t firstSample = -1;
    std::uint32_t firstInputBits = 0;
    std::uint32_t firstOutputBits = 0;

    bool bitExact() const { return samples > 0 && differing == 0; }
};

// Plays a programme through a prepared instance, block by block in one
// reused buffer as a DAW does (in place, input and output sharing the
// channels), with block sizes taken in turn from blockSizes and a playing
// transport, and compares the bit pattern of every output sample with its
// input. A long programme may come in consecutive pieces: the transport and
// the block-size sequence carry on from one piece to the next. Each piece
// needs one channel per input channel of the instance.
class PassThroughRunner {
public:
    PassThroughRunner(juce::AudioPluginInstance& instance, std::vector<int> blockSizes);
    ~PassThroughRunner();
    PassThroughRunner(const PassThroughRunner&) = delete;
    PassThroughRunner& operator=(const PassThroughRunner&) = delete;

    // False when the piece does not fit the instance (channel count) or the
    // block sizes are unusable; nothing is played then.
    bool play(const juce::AudioBuffer<float>& piece);
    const PassThroughResult& result() const { return outcome; }

private:
    juce::AudioPluginInstance& instance;
    std::vector<int> sizes;
    std::size_t nextSize = 0;
    juce::AudioBuffer<float> work;
    juce::MidiBuffer midi;
    PlayingTransport transport;
    PassThroughResult outcome;
};

// The whole programme through a PassThroughRunner.
PassThroughResult playThrough(juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& programme,
                              const std::vector<int>& blockSizes);

}  // namespace vanalume::host
