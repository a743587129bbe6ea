// The editor in a real window, hosted as a DAW hosts it: opened and closed
// again and again while the audio runs on another thread. Needs an X display:
// ctest runs it in an X server of its own; without one it is skipped.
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

TEST(EditorWindow, OpensAndCloses20TimesWhileAudioRuns) {
    if (!x11::displayAvailable()) GTEST_SKIP() << "no X server of its own (scripts/with-private-display.sh)";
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
    if (!x11::displayAvailable()) GTEST_SKIP() << "no X server of its own (scripts/with-private-display.sh)";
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
