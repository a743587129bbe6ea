#include "HostTestSupport.h"
#include "host/Vst3Inspector.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

namespace vanalume::host::test {

namespace {

// One JUCE runtime (and message thread: the test thread) for the whole binary,
// created before the first test and gone after the last, once every plug-in
// instance has been released.
class HostEnvironment : public ::testing::Environment {
public:
    void SetUp() override { runtime = std::make_unique<HostRuntime>(); }
    void TearDown() override { runtime.reset(); }

private:
    std::unique_ptr<HostRuntime> runtime;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new HostEnvironment);

// Writes a bit pattern as it stands (no float arithmetic, which could quiet a
// signalling NaN or flush a denormal).
void setBits(float* sample, std::uint32_t bits) { std::memcpy(sample, &bits, sizeof bits); }

}  // namespace

LoadResult loadPlugin(double sampleRate, int blockSize) {
    auto loaded = loadVst3(defaultBundlePath(), sampleRate, blockSize);
    EXPECT_NE(loaded.instance, nullptr) << loaded.error << " (bundle " << defaultBundlePath() << ")";
    return loaded;
}

juce::AudioBuffer<float> noiseWithSpecials(int channels, int samples, std::uint32_t seed) {
    static const std::uint32_t specials[] = {
        0x7FC00000u,  // quiet NaN
        0xFFC00000u,  // negative quiet NaN
        0x7FC00123u,  // quiet NaN with payload
        0x7F800001u,  // signalling NaN
        0xFFA00001u,  // negative signalling NaN with payload
        0x7F800000u,  // +infinity
        0xFF800000u,  // -infinity
        0x00000001u,  // smallest denormal
        0x80000001u,  // smallest negative denormal
        0x007FFFFFu,  // largest denormal
        0x80400000u,  // negative denormal
        0x00000000u,  // +0
        0x80000000u,  // -0
        0x7F7FFFFFu,  // largest finite
        0xFF7FFFFFu,  // most negative finite
        0x00800000u,  // smallest normal
    };
    constexpr int specialCount = static_cast<int>(sizeof specials / sizeof specials[0]);

    juce::AudioBuffer<float> buffer(channels, samples);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::uniform_int_distribution<int> position(0, samples - 1);
    std::uniform_int_distribution<int> which(0, specialCount - 1);
    for (int ch = 0; ch < channels; ++ch) {
        float* data = buffer.getWritePointer(ch);
        for (int i = 0; i < samples; ++i) data[i] = noise(rng);
        for (int i = 0; i < specialCount && i < samples; ++i) setBits(data + i, specials[(i + ch) % specialCount]);
        for (int k = 0; k < samples / 64; ++k) setBits(data + position(rng), specials[which(rng)]);
        // A run of denormals, as a decaying filter tail produces.
        const int runStart = position(rng);
        for (int i = runStart; i < std::min(samples, runStart + 300); ++i)
            setBits(data + i, (0x00000100u + static_cast<std::uint32_t>(i - runStart)) | (i % 2 == 0 ? 0u : 0x80000000u));
    }
    return buffer;
}

std::vector<int> varyingBlockSizes(std::uint32_t seed) {
    std::vector<int> sizes = {1, 4096, 2, 3, 4095, 1, 64, 511, 512, 513, 4096, 7, 1000, 1, 2048, 17};
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> logSize(0.0, std::log(4096.0));
    for (int i = 0; i < 24; ++i) sizes.push_back(static_cast<int>(std::lround(std::exp(logSize(rng)))));
    return sizes;
}

bool showEveryTool(juce::AudioPluginInstance& p) {
    juce::XmlElement view("VanaLumeView");
    view.setAttribute("version", 2);
    for (const char* key : {"showSpectrum", "showSpectrograph", "showVu", "showPpm", "showLufs", "showPhase"})
        view.setAttribute(key, 1);
    auto* settings = view.createNewChildElement("Settings");
    settings->setAttribute("lfeTrace", 1);
    settings->setAttribute("surroundView", 4);
    settings->setAttribute("fftSize", 0);  // many frames per second
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(view, block);
    return vst3SetComponentState(p, block) == 0;
}

AudioThread::AudioThread(juce::AudioPluginInstance& plugin, int channels, int pauseMs, std::uint32_t seed)
    : p(plugin) {
    thread = std::thread([this, channels, pauseMs, seed] { run(channels, pauseMs, seed); });
}

AudioThread::~AudioThread() { stop(); }

void AudioThread::stop() {
    running = false;
    if (thread.joinable()) thread.join();
}

void AudioThread::run(int channels, int pauseMs, std::uint32_t seed) {
    const auto input = noiseWithSpecials(channels, 512 * 64, seed);
    juce::AudioBuffer<float> work(channels, 512);
    juce::MidiBuffer midi;
    int offset = 0;
    while (running.load()) {
        for (int c = 0; c < channels; ++c) work.copyFrom(c, 0, input, c, offset, 512);
        p.processBlock(work, midi);
        for (int c = 0; c < channels; ++c)
            if (std::memcmp(work.getReadPointer(c), input.getReadPointer(c, offset), 512 * sizeof(float)) != 0)
                differing.fetch_add(1);
        offset = (offset + 512) % input.getNumSamples();
        blocks.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
}

ProgramRun runProgram(const juce::StringArray& command, int limitMs) {
    juce::ChildProcess child;
    ProgramRun run;
    if (!child.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr)) return run;
    run.output = child.readAllProcessOutput();
    if (child.waitForProcessToFinish(limitMs))
        run.exitCode = static_cast<int>(child.getExitCode());
    else
        child.kill();
    return run;
}

bool pumpUntil(const std::function<bool()>& condition, double limitMs) {
    auto* messages = juce::MessageManager::getInstance();
    const double end = juce::Time::getMillisecondCounterHiRes() + limitMs;
    while (!condition()) {
        if (juce::Time::getMillisecondCounterHiRes() > end) return false;
        messages->runDispatchLoopUntil(10);
    }
    return true;
}

void pumpFor(double ms) {
    const double end = juce::Time::getMillisecondCounterHiRes() + ms;
    pumpUntil([end] { return juce::Time::getMillisecondCounterHiRes() >= end; }, ms + 1000.0);
}

}  // namespace vanalume::host::test
