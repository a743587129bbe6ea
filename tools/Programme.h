// The programme the command-line tools play through the plug-in: the built-in
// test programme or a WAV file, delivered in pieces of whole blocks.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace vanalume::programme {

constexpr int kBlockSize = 512;
constexpr int kPieceSamples = 94 * kBlockSize;  // about a second at 48 kHz, whole blocks
constexpr double kLowestRate = 8000.0;          // the meters' rates
constexpr double kHighestRate = 768000.0;

// The main bus layout of a programme's channel count: mono, 5.1 or stereo.
inline juce::AudioChannelSet layoutFor(int channels) {
    return channels == 1   ? juce::AudioChannelSet::mono()
           : channels == 6 ? juce::AudioChannelSet::create5point1()
                           : juce::AudioChannelSet::stereo();
}

struct Source {
    juce::String description;
    double rate = 0.0;
    int channels = 0;
    std::int64_t length = 0;
    // Fills the next piece (resized to at most kPieceSamples); false at the end.
    std::function<bool(juce::AudioBuffer<float>&)> next;
};

// The built-in programme: six seconds of stereo at the given rate: a mono
// tone, two different tones, a sweep with the right channel inverted,
// uncorrelated noise, silence and, with awkwardTail, a last few milliseconds
// of NaN, infinite, huge and denormal samples (their number goes to
// awkwardSamples). The tail tests a host's handling, not the meters: a
// measuring run leaves it out, since a single 3.4e38 sample is honestly
// measured as +770 dBTP.
juce::AudioBuffer<float> builtInProgramme(double rate, bool awkwardTail, int& awkwardSamples);

// The built-in programme at 48 kHz.
Source builtInSource(bool awkwardTail);

// A mono, stereo or 5.1 WAV file at a rate the meters take; false with a
// message for the user otherwise.
bool wavSource(const juce::File& file, Source& source, juce::String& error);

}  // namespace vanalume::programme
