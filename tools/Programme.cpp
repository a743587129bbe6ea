#include "Programme.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

namespace vanalume::programme {

// Six seconds of stereo at the given rate that exercise what an
// analyser looks at: a mono tone (identical channels), two different tones, a
// logarithmic sweep with the right channel inverted, uncorrelated noise,
// silence, and a last few milliseconds of the awkward values a host may pass
// on (NaN, infinities, denormals).
juce::AudioBuffer<float> builtInProgramme(double rate, bool awkwardTail, int& awkwardSamples) {
    const int second = static_cast<int>(rate);
    juce::AudioBuffer<float> buffer(2, 6 * second);
    buffer.clear();
    float* l = buffer.getWritePointer(0);
    float* r = buffer.getWritePointer(1);
    const double twoPi = juce::MathConstants<double>::twoPi;
    auto dbfs = [](double db) { return std::pow(10.0, db / 20.0); };

    for (int i = 0; i < second; ++i) {  // 1 kHz at -20 dBFS on both channels
        l[i] = r[i] = static_cast<float>(dbfs(-20.0) * std::sin(twoPi * 1000.0 * i / rate));
    }
    for (int i = 0; i < second; ++i) {  // 440 Hz left, 660 Hz right, -12 dBFS
        l[second + i] = static_cast<float>(dbfs(-12.0) * std::sin(twoPi * 440.0 * i / rate));
        r[second + i] = static_cast<float>(dbfs(-12.0) * std::sin(twoPi * 660.0 * i / rate));
    }
    const double f0 = 20.0, f1 = 20000.0, span = 2.0 * rate, k = std::log(f1 / f0);
    for (int i = 0; i < 2 * second; ++i) {  // 20 Hz to 20 kHz sweep, right inverted
        const double phase = twoPi * f0 * span / rate / k * (std::exp(k * i / span) - 1.0);
        const auto v = static_cast<float>(dbfs(-12.0) * std::sin(phase));
        l[2 * second + i] = v;
        r[2 * second + i] = -v;
    }
    std::mt19937 rng(2024);
    std::normal_distribution<float> noise(0.0f, static_cast<float>(dbfs(-20.0)));
    for (int i = 0; i < second; ++i) {  // uncorrelated white noise, -20 dBFS RMS
        l[4 * second + i] = noise(rng);
        r[4 * second + i] = noise(rng);
    }
    // 5 s to the end: silence, then the awkward values in the last 10 ms.
    const std::uint32_t awkward[] = {0x7FC00000u, 0x7F800001u, 0xFFC00123u, 0x7F800000u, 0xFF800000u,
                                     0x00000001u, 0x807FFFFFu, 0x00400000u, 0x80000000u, 0x7F7FFFFFu};
    const int tail = 6 * second - second / 100;
    awkwardSamples = 0;
    if (!awkwardTail) return buffer;
    for (int i = tail; i < 6 * second; i += 7) {
        for (int ch = 0; ch < 2; ++ch) {
            const std::uint32_t bits = awkward[static_cast<std::size_t>(i / 7 + ch) % std::size(awkward)];
            std::memcpy(buffer.getWritePointer(ch, i), &bits, sizeof bits);
            ++awkwardSamples;
        }
    }
    return buffer;
}

Source builtInSource(bool awkwardTail) {
    auto programme = std::make_shared<juce::AudioBuffer<float>>();
    int awkward = 0;
    *programme = builtInProgramme(48000.0, awkwardTail, awkward);
    Source source;
    source.description = "built-in test programme: 1 kHz tone, two tones, 20 Hz-20 kHz sweep, noise, silence";
    if (awkward > 0) source.description << ", " << awkward << " NaN/infinite/denormal samples";
    source.rate = 48000.0;
    source.channels = 2;
    source.length = programme->getNumSamples();
    auto position = std::make_shared<int>(0);
    source.next = [programme, position](juce::AudioBuffer<float>& piece) {
        const int n = std::min(kPieceSamples, programme->getNumSamples() - *position);
        if (n <= 0) return false;
        piece.setSize(programme->getNumChannels(), n, false, false, true);
        for (int ch = 0; ch < programme->getNumChannels(); ++ch) piece.copyFrom(ch, 0, *programme, ch, *position, n);
        *position += n;
        return true;
    };
    return source;
}

bool wavSource(const juce::File& file, Source& source, juce::String& error) {
    if (!file.existsAsFile()) {
        error = "no such file: " + file.getFullPathName();
        return false;
    }
    juce::WavAudioFormat wav;
    std::shared_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr) {
        error = "not a WAV file this host can read: " + file.getFullPathName();
        return false;
    }
    const int channels = static_cast<int>(reader->numChannels);
    if (channels != 1 && channels != 2 && channels != 6) {
        error = "VanaLume takes mono, stereo or 5.1; the file has " + juce::String(channels) + " channels";
        return false;
    }
    if (!(reader->sampleRate >= kLowestRate && reader->sampleRate <= kHighestRate)) {
        error = "VanaLume measures at 8 kHz to 768 kHz; the file's rate is " + juce::String(reader->sampleRate) + " Hz";
        return false;
    }
    if (reader->lengthInSamples <= 0) {
        error = "the file has no samples";
        return false;
    }
    // A file cut short (a copy or download that stopped) still announces its
    // whole length; the reader would make up silence for the missing part.
    // Every WAV file has at least 44 bytes of headers before its samples.
    const auto frameBytes = static_cast<std::int64_t>(channels) * ((reader->bitsPerSample + 7) / 8);
    if (file.getSize() - 44 < reader->lengthInSamples * frameBytes) {
        error = "the file is cut short: its header announces " +
                juce::String(static_cast<double>(reader->lengthInSamples) / reader->sampleRate, 2) +
                " s of audio, more than the file holds: " + file.getFullPathName();
        return false;
    }
    source.description = file.getFileName() + " (" + juce::String(reader->bitsPerSample) + "-bit" +
                         (reader->usesFloatingPointData ? " float" : "") + ")";
    source.rate = reader->sampleRate;
    source.channels = channels;
    source.length = reader->lengthInSamples;
    auto position = std::make_shared<std::int64_t>(0);
    source.next = [reader, position, channels](juce::AudioBuffer<float>& piece) {
        const auto n = static_cast<int>(std::min<std::int64_t>(kPieceSamples, reader->lengthInSamples - *position));
        if (n <= 0) return false;
        piece.setSize(channels, n, false, false, true);
        if (!reader->read(&piece, 0, n, *position, true, true)) return false;
        *position += n;
        return true;
    };
    return true;
}

}  // namespace vanalume::programme
