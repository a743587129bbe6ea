// The editor in a real window, hosted as a DAW hosts it: opened and closed
// again and again while the audio runs on another thread. Needs an X display:
// ctest runs it under xvfb-run; without a display it is skipped.
#include "HostTestSupport.h"
#include "X11Probe.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

namespace vanalume::host::test {
namespace {

TEST(EditorWindow, OpensAndCloses20TimesWhileAudioRuns) {
    if (!x11::displayAvailable()) GTEST_SKIP() << "no X display (the test runs under xvfb-run)";
    x11::ignoreErrors();

    auto loaded = loadPlugin();
    ASSERT_NE(loaded.instance, nullptr);
    auto& p = *loaded.instance;
    const auto stereo = juce::AudioChannelSet::stereo();
    ASSERT_TRUE(p.setBusesLayout(mainBuses(stereo, stereo)));
    p.prepareToPlay(48000.0, 512);

    std::atomic<bool> run{true};
    std::atomic<std::int64_t> blocks{0}, differing{0};
    std::thread audio([&] {
        const auto input = noiseWithSpecials(2, 512 * 64, 19);
        juce::AudioBuffer<float> work(2, 512);
        juce::MidiBuffer midi;
        int offset = 0;
        while (run.load()) {
            for (int c = 0; c < 2; ++c) work.copyFrom(c, 0, input, c, offset, 512);
            p.processBlock(work, midi);
            for (int c = 0; c < 2; ++c)
                if (std::memcmp(work.getReadPointer(c), input.getReadPointer(c, offset), 512 * sizeof(float)) != 0)
                    differing.fetch_add(1);
            offset = (offset + 512) % input.getNumSamples();
            blocks.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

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
        for (int k = 0; k < 200 && !(background == 0x15171au && panel == 0x1c1f23u); ++k) {
            messages->runDispatchLoopUntil(10);
            if (auto* peer = editor->getPeer()) {
                shown = x11::largestViewableDescendant(peer->getNativeHandle());
                background = x11::pixelAt(peer->getNativeHandle(), 600, 50);
                panel = x11::pixelAt(peer->getNativeHandle(), 25, 300);
            }
        }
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

    run = false;
    audio.join();
    p.releaseResources();
    EXPECT_GT(blocks.load(), 20);
    EXPECT_EQ(differing.load(), 0);
}

}  // namespace
}  // namespace vanalume::host::test
