// What a VST3 host sees below JUCE's hosting layer: the module's factory
// (vendor, classes, class ids, categories, versions) and the raw component
// state of a hosted instance. Reading these through the SDK interfaces
// directly checks the bytes a DAW stores and compares, not JUCE's digest.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vanalume::host {

using ClassId = std::array<std::uint8_t, 16>;

struct Vst3ClassInfo {
    ClassId cid{};
    int cardinality = 0;
    std::string category;  // "Audio Module Class", "Component Controller Class", ...
    std::string name;

    // From IPluginFactory2, when the factory offers it.
    bool hasInfo2 = false;
    std::uint32_t classFlags = 0;
    std::string subCategories;
    std::string vendor;
    std::string version;
    std::string sdkVersion;

    // From IPluginFactory3 (UTF-16 strings), when the factory offers it.
    bool hasInfoW = false;
    juce::String nameW, subCategoriesW, vendorW, versionW;
};

struct Vst3FactoryInfo {
    juce::String error;  // empty when the factory was read
    std::string vendor, url, email;
    std::int32_t flags = 0;
    std::vector<Vst3ClassInfo> classes;
};

// The shared object inside a Linux VST3 bundle: Contents/<machine>-linux/<name>.so.
juce::File vst3ModuleFile(const juce::String& bundlePath);

// Loads the bundle's module as a DAW's scanner does (ModuleEntry, GetPluginFactory,
// release, ModuleExit) and lists what its factory declares.
Vst3FactoryInfo readVst3Factory(const juce::String& bundlePath);

// Class id as 32 upper-case hex digits, in TUID byte order.
std::string classIdHex(const ClassId& cid);

// The hosted instance's IComponent state as the plug-in writes it
// (IComponent::getState). False when the instance is not a VST3 instance or the
// plug-in reports an error.
bool vst3ComponentState(juce::AudioPluginInstance& instance, juce::MemoryBlock& state);

// Hands a component state to the hosted instance (IComponent::setState) and
// returns the plug-in's result code (0 is kResultOk); -1 when the instance is
// not a VST3 instance.
int vst3SetComponentState(juce::AudioPluginInstance& instance, const juce::MemoryBlock& state);

// The edit controller's class id the component names (IComponent::getControllerClassId).
bool vst3ControllerClassId(juce::AudioPluginInstance& instance, ClassId& cid);

}  // namespace vanalume::host
