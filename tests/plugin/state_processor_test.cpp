// The state through the processor's own state functions, and the presets
// folder the processor hands to the editor.
#include "plugin/Presets.h"
#include "plugin/Processor.h"
#include "plugin/State.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vanalume {
namespace {

TEST(StateProcessor, SavedStateRestoresInANewProcessor) {
    juce::MemoryBlock saved;
    {
        VanaLumeProcessor first;
        auto& vs = first.viewState;
        vs.setSetting(rowFftSize, 0);
        vs.setSetting(rowPpmType, 2);
        vs.setSetting(rowPpmBottom, 1);  // Nordic's scale bottom
        vs.setSetting(rowWindowSize, 3);
        vs.setSetting(rowMeters, 2);
        vs.decay = decayPeak;
        vs.show[toolPhase] = true;
        vs.split = 0.7f;
        vs.setPresetName("Live");
        first.getStateInformation(saved);
    }
    VanaLumeProcessor second;
    const int restores = second.viewState.restoreCounter;
    second.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    const auto& vs = second.viewState;
    EXPECT_EQ(vs.restoreCounter, restores + 1);
    EXPECT_EQ(vs.settings[rowFftSize], 0);
    EXPECT_EQ(vs.settings[rowPpmType], 2);
    EXPECT_EQ(vs.ppmBottom[2], 1);
    EXPECT_EQ(vs.settings[rowWindowSize], 3);
    EXPECT_EQ(vs.settings[rowMeters], 2);
    EXPECT_EQ(vs.decay, decayPeak);
    EXPECT_TRUE(vs.show[toolPhase]);
    EXPECT_EQ(vs.split, 0.7f);
    EXPECT_EQ(vs.getPresetName(), "Live");

    juce::MemoryBlock again;
    second.getStateInformation(again);
    EXPECT_EQ(again, saved);
}

TEST(StateProcessor, HostProbeIsIgnored) {
    VanaLumeProcessor p;
    const std::string probe = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VanaLumeHostProbe style=\"0\"/>";
    juce::MemoryBlock block;
    writeStateBlock(*juce::parseXML(juce::String(probe)), block);
    const int restores = p.viewState.restoreCounter;
    p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    EXPECT_EQ(p.viewState.restoreCounter, restores);
    EXPECT_EQ(p.viewState.style, styleBarsFft);
    p.setStateInformation(block.getData(), 8);
    EXPECT_EQ(p.viewState.restoreCounter, restores + 1);
}

TEST(StateProcessor, PresetsFolderIsEmptyWithoutAUserFolder) {
    const char* old = std::getenv("HOME");
    const std::string saved = old != nullptr ? old : "";
    setenv("HOME", "", 1);
    VanaLumeProcessor p;
    if (old != nullptr)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
    EXPECT_EQ(p.presetsFolder, juce::File());
    EXPECT_FALSE(savePreset(p.presetsFolder, "x", p.viewState.writeSettingsTree()));

    VanaLumeProcessor normal;
    EXPECT_TRUE(normal.presetsFolder.getFullPathName().endsWith("/Quennel Audio/VanaLume/Presets"));
}

}  // namespace
}  // namespace vanalume
