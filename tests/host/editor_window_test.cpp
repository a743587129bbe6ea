// The editor in a real window, hosted as a DAW hosts it: opened and closed
// again and again while the audio runs on another thread. Needs an X display:
// ctest runs it under xvfb-run; without a display it is skipped.
#include "HostTestSupport.h"
#include "X11Probe.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <thread>

namespace vanalume::host::test {
namespace {

// Plays noise with awkward values through the plug-in on its own thread, as a
// host's audio thread does, and counts blocks that did not come out bit-exact.
class AudioThread {
public:
    AudioThread(juce::AudioPluginInstance& plugin, int channels) : p(plugin), channelCount(channels) {
        thread = std::thread([this] { run(); });
    }
    ~AudioThread() { stop(); }

    void stop() {
        running = false;
        if (thread.joinable()) thread.join();
    }

    std::atomic<std::int64_t> blocks{0}, differing{0};

private:
    void run() {
        const auto input = noiseWithSpecials(channelCount, 512 * 64, 19);
        juce::AudioBuffer<float> work(channelCount, 512);
        juce::MidiBuffer midi;
        int offset = 0;
        while (running.load()) {
            for (int c = 0; c < channelCount; ++c) work.copyFrom(c, 0, input, c, offset, 512);
            p.processBlock(work, midi);
            for (int c = 0; c < channelCount; ++c)
                if (std::memcmp(work.getReadPointer(c), input.getReadPointer(c, offset), 512 * sizeof(float)) != 0)
                    differing.fetch_add(1);
            offset = (offset + 512) % input.getNumSamples();
            blocks.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    juce::AudioPluginInstance& p;
    const int channelCount;
    std::atomic<bool> running{true};
    std::thread thread;
};

// Pumps the message loop until the condition holds, for at most the time
// limit, which is generous: on a loaded machine a window may take seconds to
// be mapped and painted. True when the condition held.
bool pumpUntil(const std::function<bool()>& condition, double limitMs = 30000.0) {
    auto* messages = juce::MessageManager::getInstance();
    const double end = juce::Time::getMillisecondCounterHiRes() + limitMs;
    while (!condition()) {
        if (juce::Time::getMillisecondCounterHiRes() > end) return false;
        messages->runDispatchLoopUntil(10);
    }
    return true;
}

TEST(EditorWindow, OpensAndCloses20TimesWhileAudioRuns) {
    if (!x11::displayAvailable()) GTEST_SKIP() << "no X display (the test runs under xvfb-run)";
    x11::ignoreErrors();

    auto loaded = loadPlugin();
    ASSERT_NE(loaded.instance, nullptr);
    auto& p = *loaded.instance;
    const auto stereo = juce::AudioChannelSet::stereo();
    ASSERT_TRUE(p.setBusesLayout(mainBuses(stereo, stereo)));
    p.prepareToPlay(48000.0, 512);

    AudioThread audio(p, 2);

    auto* messages = juce::MessageManager::getInstance();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("open " + juce::String(round + 1));
        std::unique_ptr<juce::AudioProcessorEditor> editor(p.createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        editor->setVisible(true);
        editor->addToDesktop(0);
        // The plug-in's own window, embedded in the host's, at the editor's
        // size, showing the editor: the window's background and a panel's fill.
        x11::Size shown;
        unsigned int background = 0, panel = 0;
        pumpUntil([&] {
            if (auto* peer = editor->getPeer()) {
                shown = x11::largestViewableDescendant(peer->getNativeHandle());
                background = x11::pixelAt(peer->getNativeHandle(), 600, 50);
                panel = x11::pixelAt(peer->getNativeHandle(), 25, 300);
            }
            return background == 0x15171au && panel == 0x1c1f23u;
        });
        EXPECT_EQ(editor->getWidth(), 1120);
        EXPECT_EQ(editor->getHeight(), 680);
        EXPECT_EQ(shown.width, editor->getWidth());
        EXPECT_EQ(shown.height, editor->getHeight());
        EXPECT_EQ(background, 0x15171au);
        EXPECT_EQ(panel, 0x1c1f23u);
        p.editorBeingDeleted(editor.get());
        editor.reset();
        messages->runDispatchLoopUntil(10);
    }

    audio.stop();
    p.releaseResources();
    EXPECT_GT(audio.blocks.load(), 20);
    EXPECT_EQ(audio.differing.load(), 0);
}

// A 5.1 session with every tool shown: the phase panel's balance display, the
// PPM's 5.1 view with per-channel loudness and the LFE trace all draw live in
// the plug-in's window while the audio passes through untouched.
TEST(EditorWindow, FivePointOneSessionWithEveryToolShown) {
    if (!x11::displayAvailable()) GTEST_SKIP() << "no X display (the test runs under xvfb-run)";
    x11::ignoreErrors();

    auto loaded = loadPlugin();
    ASSERT_NE(loaded.instance, nullptr);
    auto& p = *loaded.instance;
    const auto surround = juce::AudioChannelSet::create5point1();
    ASSERT_TRUE(p.setBusesLayout(mainBuses(surround, surround)));
    ASSERT_TRUE(showEveryTool(p));
    p.prepareToPlay(48000.0, 512);
    AudioThread audio(p, 6);

    std::unique_ptr<juce::AudioProcessorEditor> editor(p.createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    editor->setVisible(true);
    editor->addToDesktop(0);
    auto* messages = juce::MessageManager::getInstance();
    // The audio runs a while, then the window shows the editor with readings.
    // Every part of the window is painted: a coarse grid over the panels finds
    // the panels' fills, the meters' colours and the plots' traces, not one
    // flat colour.
    x11::Size shown;
    unsigned int background = 0;
    std::set<unsigned int> colours;
    pumpUntil([&] {
        auto* peer = editor->getPeer();
        if (audio.blocks.load() < 300 || peer == nullptr) return false;
        shown = x11::largestViewableDescendant(peer->getNativeHandle());
        background = x11::pixelAt(peer->getNativeHandle(), 600, 50);
        if (background != 0x15171au) return false;
        colours.clear();
        for (int y = 60; y < editor->getHeight() - 10; y += 37)
            for (int x = 20; x < editor->getWidth() - 10; x += 41)
                colours.insert(x11::pixelAt(peer->getNativeHandle(), x, y));
        return colours.size() > 12u && colours.count(0xFFFFFFFFu) == 0u;
    });
    EXPECT_EQ(shown.width, editor->getWidth());
    EXPECT_EQ(shown.height, editor->getHeight());
    EXPECT_EQ(background, 0x15171au);
    EXPECT_GT(colours.size(), 12u);
    EXPECT_EQ(colours.count(0xFFFFFFFFu), 0u);

    p.editorBeingDeleted(editor.get());
    editor.reset();
    messages->runDispatchLoopUntil(10);
    audio.stop();
    p.releaseResources();
    EXPECT_GT(audio.blocks.load(), 100);
    EXPECT_EQ(audio.differing.load(), 0);
}

}  // namespace
}  // namespace vanalume::host::test
