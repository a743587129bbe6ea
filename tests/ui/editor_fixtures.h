// A processor with programme material behind it, for pictures and benchmarks
// of the whole editor: a -18 dBFS 1 kHz sine on the first channel, noise on
// the others, played through the real processor and analysis engine.
#pragma once

#include "plugin/Processor.h"
#include "tools/Programme.h"
#include "ui/Editor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace vanalume::fixtures {

class LiveProcessor {
public:
    explicit LiveProcessor(int channelCount = 2, double sampleRate = 48000.0)
        : rate(sampleRate), channels(channelCount) {
        const auto set = programme::layoutFor(channelCount);
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add(set);
        buses.outputBuses.add(set);
        processor.setBusesLayout(buses);
    }
    ~LiveProcessor() { processor.releaseResources(); }

    void prepare() {
        processor.setRateAndBufferSizeDetails(rate, 512);
        processor.prepareToPlay(rate, 512);
    }

    // Plays the given time of programme as fast as it goes.
    void play(double seconds) {
        const int blocks = static_cast<int>(seconds * rate / 512.0);
        for (int b = 0; b < blocks; ++b) playBlock();
    }

    // Plays in real time while the editor's refresh timer ticks.
    void playWithTicks(VanaLumeEditor& editor, int ticks) {
        double sinceTick = 0.0;
        for (int t = 0; t < ticks;) {
            playBlock();
            const double ms = 512.0 * 1000.0 / rate;
            std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int>(ms * 1000.0)));
            sinceTick += ms;
            if (sinceTick >= 33.0) {
                sinceTick -= 33.0;
                editor.timerCallback();
                ++t;
            }
        }
    }

    void playBlock() {
        buffer.setSize(channels, 512, false, false, true);
        for (int i = 0; i < 512; ++i, ++position) {
            const float tone = static_cast<float>(0.1259 * std::sin(6.283185307179586 * 1000.0 * position / rate));
            buffer.setSample(0, i, tone);
            for (int c = 1; c < channels; ++c) buffer.setSample(c, i, noise(rng) * (c == 3 ? 0.05f : 0.2f));
        }
        processor.processBlock(buffer, midi);
    }

    VanaLumeProcessor processor;

private:
    double rate;
    int channels;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::int64_t position = 0;
    std::mt19937 rng{7};
    std::normal_distribution<float> noise{0.0f, 1.0f};
};

}  // namespace vanalume::fixtures
