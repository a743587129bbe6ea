// The plug-in's audio processor: buses, transport-driven resets, dual-mono
// detection and the audio callback that hands the input to the analysis
// engine while the audio passes through untouched.
#pragma once

#include "plugin/Analysis.h"
#include "plugin/ViewState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace vanalume {

// For each of L, R, C, LFE, Ls, Rs in that order, the channel's position in
// the set, or -1 when the set lacks it.
std::array<int, 6> channelIndexMap(const juce::AudioChannelSet& set);

// True when the set is exactly L R C LFE Ls Rs.
bool isFivePointOne(const juce::AudioChannelSet& set);

class VanaLumeProcessor : public juce::AudioProcessor {
public:
    VanaLumeProcessor();
    ~VanaLumeProcessor() override;

    const juce::String getName() const override { return "VanaLume"; }
    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    // The single program needs a name: an empty one is an invalid program
    // list entry for VST3 and shows as a blank line in hosts' preset menus.
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    ViewState viewState;
    Analysis engine{viewState};
    std::atomic<bool> hold{false};  // display hold: flipped and read by the editor only, never saved
    const juce::File presetsFolder;
    std::atomic<bool> dualMonoDetected{false};

private:
    void trackTransport(int numSamples) noexcept;
    void detectDualMono(const juce::AudioBuffer<float>& buffer, int numInputs, int numSamples) noexcept;

    // Transport tracking (audio thread and prepareToPlay only).
    bool havePosition = false;
    std::int64_t expectedPosition = 0;
    bool wasPlaying = false;
    std::int64_t playingTolerance = 96;
    std::int64_t stoppedTolerance = 24000;

    // Dual-mono detection (audio thread and prepareToPlay only).
    bool dualMonoState = false;
    std::int64_t identicalSamples = 0;
    std::int64_t wholeSampleRate = 48000;  // one second of samples; 0 when the host's rate is unusable

    std::array<int, 6> channelIndex{};
    bool surroundActive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VanaLumeProcessor)
};

}  // namespace vanalume
