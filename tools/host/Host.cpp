#include "host/Host.h"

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

}  // namespace vanalume::host
