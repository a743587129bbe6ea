#include "plugin/Processor.h"

namespace vanalume {

VanaLumeProcessor::VanaLumeProcessor()
    : AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true)) {}

VanaLumeProcessor::~VanaLumeProcessor() = default;

void VanaLumeProcessor::prepareToPlay(double, int) {}

void VanaLumeProcessor::releaseResources() {}

bool VanaLumeProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const {
    const auto in = layouts.getMainInputChannelSet();
    if (in != layouts.getMainOutputChannelSet()) return false;
    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo() ||
           in == juce::AudioChannelSet::create5point1();
}

void VanaLumeProcessor::processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

juce::AudioProcessorEditor* VanaLumeProcessor::createEditor() {
    return new juce::GenericAudioProcessorEditor(*this);
}

void VanaLumeProcessor::getStateInformation(juce::MemoryBlock&) {}

void VanaLumeProcessor::setStateInformation(const void*, int) {}

}  // namespace vanalume

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new vanalume::VanaLumeProcessor(); }
