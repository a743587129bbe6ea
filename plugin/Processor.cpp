#include "plugin/Processor.h"

#include "plugin/Presets.h"
#include "plugin/State.h"
#include "ui/Editor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vanalume {

namespace {

// Above this a host's sample rate is taken for garbage: no audio interface
// runs anywhere near ten megahertz.
constexpr double highestPlausibleRate = 1.0e7;

// Quieter blocks neither prove nor disprove dual mono: 2^-15, about -90.3 dBFS.
constexpr float dualMonoThreshold = 3.0517578125e-05f;

constexpr juce::AudioChannelSet::ChannelType channelOrder[6] = {
    juce::AudioChannelSet::left,         juce::AudioChannelSet::right,       juce::AudioChannelSet::centre,
    juce::AudioChannelSet::LFE,          juce::AudioChannelSet::leftSurround, juce::AudioChannelSet::rightSurround};

// Timeline arithmetic that saturates instead of overflowing on wild host positions.
std::int64_t addSaturating(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return r;
}

std::int64_t subtractSaturating(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_sub_overflow(a, b, &r))
        return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return r;
}

float absolutePeak(const float* samples, int n) noexcept {
    float peak = 0.0f;
    for (int i = 0; i < n; ++i) peak = std::max(peak, std::abs(samples[i]));
    return peak;
}

}  // namespace

std::array<int, 6> channelIndexMap(const juce::AudioChannelSet& set) {
    std::array<int, 6> map{};
    for (std::size_t k = 0; k < map.size(); ++k) map[k] = set.getChannelIndexForType(channelOrder[k]);
    return map;
}

bool isFivePointOne(const juce::AudioChannelSet& set) {
    static const juce::AudioChannelSet fivePointOne = juce::AudioChannelSet::channelSetWithChannels(
        {channelOrder[0], channelOrder[1], channelOrder[2], channelOrder[3], channelOrder[4], channelOrder[5]});
    return set == fivePointOne;
}

VanaLumeProcessor::VanaLumeProcessor()
    : AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      presetsFolder(defaultPresetsFolder()) {}

VanaLumeProcessor::~VanaLumeProcessor() {
    if (engine.worker != nullptr) engine.worker->stopThread(2000);
    engine.prepared.exchange(false);
}

bool VanaLumeProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const {
    const auto in = layouts.getMainInputChannelSet();
    if (in != layouts.getMainOutputChannelSet()) return false;
    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo() || isFivePointOne(in);
}

void VanaLumeProcessor::prepareToPlay(double sampleRate, int) {
    // A rate that is not a number, not positive or absurdly high still gives
    // sane tolerances, and it switches the dual-mono detector off (there is no
    // second to count): a fault of the host must not turn the input into mono.
    const bool rateUsable = std::isfinite(sampleRate) && sampleRate >= 1.0 && sampleRate <= highestPlausibleRate;
    const double rate = std::isfinite(sampleRate) ? juce::jlimit(0.0, highestPlausibleRate, sampleRate) : 0.0;

    playingTolerance = std::max<std::int64_t>(1, std::llround(rate * 0.002));
    stoppedTolerance = std::max<std::int64_t>(playingTolerance, std::llround(rate * 0.5));
    havePosition = false;
    wholeSampleRate = rateUsable ? std::llround(sampleRate) : 0;

    dualMonoState = false;
    identicalSamples = 0;
    dualMonoDetected.exchange(false);

    const auto inputSet = getBusCount(true) > 0 ? getChannelLayoutOfBus(true, 0) : juce::AudioChannelSet();
    channelIndex = channelIndexMap(inputSet);
    surroundActive = isFivePointOne(inputSet) &&
                     std::all_of(channelIndex.begin(), channelIndex.end(), [](int i) { return i >= 0; });

    const int channels = surroundActive ? 6 : juce::jlimit(1, 2, getTotalNumInputChannels());
    engine.prepare(sampleRate, channels);
}

void VanaLumeProcessor::releaseResources() {
    if (engine.worker != nullptr) engine.worker->stopThread(2000);
    engine.prepared.exchange(false);
}

void VanaLumeProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    // The meters' filters and needles decay towards zero in silence; without
    // flush-to-zero their states sink into subnormal numbers, which the
    // processor handles many times slower. The audio itself is not touched,
    // so it still passes through bit for bit.
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    const int ins = getTotalNumInputChannels();
    const int outs = getTotalNumOutputChannels();
    const int available = buffer.getNumChannels();

    if (!buffer.hasBeenCleared())
        for (int ch = ins; ch < outs && ch < available; ++ch)
            if (float* p = buffer.getArrayOfWritePointers()[ch]; p != nullptr && n > 0)
                juce::FloatVectorOperations::clear(p, n);

    trackTransport(n);
    detectDualMono(buffer, ins, n);
    engine.dualMono.store(dualMonoDetected.load());

    const float* const* channels = buffer.getArrayOfReadPointers();
    if (surroundActive) {
        const float* surround[6];
        for (std::size_t k = 0; k < 6; ++k) {
            const int index = channelIndex[k];
            surround[k] = (index >= 0 && index < ins && index < available) ? channels[index] : nullptr;
        }
        if (n >= 1) engine.pushSurround(surround, n);
    } else if (ins >= 1 && n >= 1 && available >= 1) {
        engine.pushStereo(channels[0], (ins >= 2 && available >= 2) ? channels[1] : nullptr, n);
    }
}

void VanaLumeProcessor::trackTransport(int numSamples) noexcept {
    const bool resetOnMove = viewState.settings[rowResetOnMove].load() != 0;
    const bool resetOnLoop = viewState.settings[rowResetOnLoop].load() != 0;

    bool infoPresent = false, playing = false, looping = false, haveSamples = false, countIn = false;
    std::int64_t position = 0;
    if (auto* head = getPlayHead()) {
        if (const auto info = head->getPosition()) {
            const auto ppq = info->getPpqPosition();
            // A VST3 host that sends no process context gets a zero-filled
            // one from the wrapper: "stopped at 0" with no tempo, no time
            // signature and no musical position. That is no transport at all.
            // (A host stopped elsewhere without tempo does report a transport.)
            const bool zeroFilled = !info->getIsPlaying() && !info->getBpm().hasValue() &&
                                    !info->getTimeSignature().hasValue() && !ppq.hasValue() &&
                                    info->getTimeInSamples().orFallback(0) == 0;
            if (!zeroFilled) {
                infoPresent = true;
                playing = info->getIsPlaying();
                looping = info->getIsLooping();
                if (const auto samples = info->getTimeInSamples()) {
                    haveSamples = true;
                    position = *samples;
                }
                // The wrapper clamps the negative positions of a count-in or
                // pre-roll to 0; the musical position stays negative.
                countIn = haveSamples && position == 0 && ppq.hasValue() && *ppq < 0.0;
            }
        }
    }

    bool resetRequested = false;
    if (countIn) {
        // No usable position: neither a jump nor continuous playback. The
        // bookkeeping waits for the first block with a real position, which
        // is compared with where the transport was before the count-in.
    } else if (!haveSamples) {
        havePosition = false;
    } else if (!playing) {
        // Keep the expected position: a restart near where playback stopped
        // is measured against the stopped tolerance.
        wasPlaying = false;
    } else {
        if (havePosition) {
            const std::int64_t diff = subtractSaturating(position, expectedPosition);
            const std::int64_t tolerance = wasPlaying ? playingTolerance : stoppedTolerance;
            if (diff < -tolerance || diff > tolerance) {
                if (looping && wasPlaying && diff < 0)
                    resetRequested = resetOnLoop;
                else
                    resetRequested = resetOnMove;
            }
        }
        havePosition = true;
        wasPlaying = true;
        expectedPosition = addSaturating(position, std::max(numSamples, 0));
    }

    engine.hostInfoPresent.store(infoPresent);
    engine.hostPlaying.store(infoPresent && playing);
    if (resetRequested) engine.requestTransportReset();
}

void VanaLumeProcessor::detectDualMono(const juce::AudioBuffer<float>& buffer, int numInputs, int n) noexcept {
    if (numInputs != 2) {
        dualMonoState = false;
        identicalSamples = 0;
        dualMonoDetected.store(false);
        return;
    }

    const float* left = buffer.getNumChannels() >= 1 ? buffer.getArrayOfReadPointers()[0] : nullptr;
    const float* right = buffer.getNumChannels() >= 2 ? buffer.getArrayOfReadPointers()[1] : nullptr;
    if (left != nullptr && right != nullptr && n > 0) {
        const bool identical =
            left == right || std::memcmp(left, right, static_cast<std::size_t>(n) * sizeof(float)) == 0;
        float peak = absolutePeak(left, n);
        if (!identical) peak = std::max(peak, absolutePeak(right, n));

        if (peak >= dualMonoThreshold) {
            if (identical) {
                if (!dualMonoState && wholeSampleRate > 0) {
                    identicalSamples += n;
                    if (identicalSamples >= wholeSampleRate) dualMonoState = true;
                }
            } else {
                dualMonoState = false;
                identicalSamples = 0;
            }
        }
    }
    dualMonoDetected.store(dualMonoState);
}

juce::AudioProcessorEditor* VanaLumeProcessor::createEditor() { return new VanaLumeEditor(*this); }

void VanaLumeProcessor::getStateInformation(juce::MemoryBlock& destData) { saveViewState(viewState, destData); }

void VanaLumeProcessor::setStateInformation(const void* data, int sizeInBytes) {
    restoreViewState(viewState, data, sizeInBytes);
}

}  // namespace vanalume

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new vanalume::VanaLumeProcessor(); }
