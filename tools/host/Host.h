// A small VST3 host built on JUCE's own hosting: it scans a bundle, creates
// the plug-in as a DAW would and drives it block by block.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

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

}  // namespace vanalume::host
