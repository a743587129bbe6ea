#include "HostTestSupport.h"
#include "host/Vst3Inspector.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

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
    ProgramRun run;
    if (command.isEmpty()) return run;
    std::vector<std::string> args;
    for (const auto& arg : command) args.push_back(arg.toStdString());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return run;
    const int readEnd = pipeEnds[0], writeEnd = pipeEnds[1];
    // Both streams into the pipe, and no other descriptor of this process's
    // (many, JUCE's among them, are open without FD_CLOEXEC); the child leads
    // a process group of its own, so that a kill reaches the children it
    // started too, as long as they stay in that group.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, writeEnd, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(writeEnd);
    if (spawned != 0) {
        ::close(readEnd);
        run.output = "cannot start " + command[0] + ": " + juce::String(std::strerror(spawned));
        return run;
    }

    // Reads until the child has ended and its output is closed, or the limit.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    std::string output;
    bool outputOpen = true, ended = false;
    int status = 0;
    while (outputOpen || !ended) {
        if (!ended && ::waitpid(child, &status, WNOHANG) == child) ended = true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        if (!outputOpen) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, 10)));
            continue;
        }
        // Short waits while the child runs, to see it end while a child of its
        // own still holds the output.
        pollfd ready{readEnd, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(std::min<long long>(left, 50))) <= 0) continue;
        char buffer[4096];
        const ssize_t got = ::read(readEnd, buffer, sizeof buffer);
        if (got > 0)
            output.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || (errno != EINTR && errno != EAGAIN))
            outputOpen = false;
    }
    ::close(readEnd);

    if (outputOpen || !ended) {
        ::kill(-child, SIGKILL);
        if (!ended) ::waitpid(child, &status, 0);
        run.timedOut = true;
        const auto limit = limitMs % 1000 == 0 ? juce::String(limitMs / 1000) : juce::String(limitMs / 1000.0, 1);
        if (!output.empty() && output.back() != '\n') output += '\n';
        output += "[killed after " + limit.toStdString() + " s: no end within the time limit]\n";
    } else if (WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.exitCode = 128 + WTERMSIG(status);
        if (!output.empty() && output.back() != '\n') output += '\n';
        output += "[ended by signal " + std::to_string(WTERMSIG(status)) + ": " + ::strsignal(WTERMSIG(status)) + "]\n";
    }
    run.output = juce::String::createStringFromData(output.data(), static_cast<int>(output.size()));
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
