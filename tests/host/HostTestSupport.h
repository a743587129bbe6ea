// Shared by the host tests: the built bundle, loaded through JUCE's VST3
// hosting as a DAW loads it, and test signals.
#pragma once

#include "host/Host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vanalume::host::test {

// Loads a fresh instance of the built bundle; fails the test when it cannot.
LoadResult loadPlugin(double sampleRate = 48000.0, int blockSize = 512);

// White noise at about -6 dBFS peak, different on every channel, with the
// awkward values a host may hand over (NaN with payloads and signs, both
// infinities, denormals, signed zeros, the largest finite values) scattered
// through it and placed at the start of the buffer.
juce::AudioBuffer<float> noiseWithSpecials(int channels, int samples, std::uint32_t seed);

// Hands the plug-in, as a DAW hands it a project's component state, a saved
// state that shows all six tools with the 5.1 views that need the most
// analysers (LFE trace, per-channel loudness). False when it was refused.
bool showEveryTool(juce::AudioPluginInstance& p);

// Block sizes from 1 to 4096, varying from block to block.
std::vector<int> varyingBlockSizes(std::uint32_t seed);

}  // namespace vanalume::host::test

namespace juce {
// Readable channel sets in test failures.
inline void PrintTo(const AudioChannelSet& set, std::ostream* os) {
    *os << set.getDescription() << " (" << set.getSpeakerArrangementAsString() << ")";
}
}  // namespace juce
