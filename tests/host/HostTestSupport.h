// Shared by the host tests: the built bundle, loaded through JUCE's VST3
// hosting as a DAW loads it, and test signals.
#pragma once

#include "host/Host.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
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

// Plays noise with awkward values (noiseWithSpecials) through the plug-in on
// its own thread, as a host's audio thread does, a block of 512 every
// pauseMs, and counts blocks that did not come out bit-exact.
class AudioThread {
public:
    AudioThread(juce::AudioPluginInstance& plugin, int channels, int pauseMs = 2, std::uint32_t seed = 19);
    ~AudioThread();
    void stop();

    std::atomic<std::int64_t> blocks{0}, differing{0};

private:
    void run(int channels, int pauseMs, std::uint32_t seed);

    juce::AudioPluginInstance& p;
    std::atomic<bool> running{true};
    std::thread thread;
};

// A home folder of the test's own (shared with the other test programs).
using vanalume::test::TemporaryHome;

// A program run to its end: its exit status (128 + the signal's number when a
// signal ended it; -1 when it could not start or did not end within the time
// limit) and its standard output and error together, read as they come. It
// inherits this process's standard input and no other descriptor.
// The program leads a process group of its own. When it still runs at the
// limit (or a child of its still holds its output open), SIGKILL goes to that
// group: the program and the processes it started that are still in the
// group (not those that have started a group or a session of their own);
// timedOut says so, and so does a last line of the output, which failure
// messages show: "[killed after N s: no end within the time limit]".
struct ProgramRun {
    int exitCode = -1;
    bool timedOut = false;
    juce::String output;
};
ProgramRun runProgram(const juce::StringArray& command, int limitMs);

// Pumps the message loop until the condition holds, for at most the time
// limit, which is generous: on a loaded machine a window may take seconds to
// be mapped and painted. True when the condition held.
bool pumpUntil(const std::function<bool()>& condition, double limitMs = 30000.0);

// Pumps the message loop for the given time.
void pumpFor(double ms);

}  // namespace vanalume::host::test

namespace juce {
// Readable channel sets in test failures.
inline void PrintTo(const AudioChannelSet& set, std::ostream* os) {
    *os << set.getDescription() << " (" << set.getSpeakerArrangementAsString() << ")";
}
}  // namespace juce
