// The editor in a real window: a popup menu still open when the host closes
// the window must go with the editor, not outlive the look-and-feel it draws
// with; inside a host window that is hidden, nothing is painted. Needs an X
// server of its own (scripts/with-private-display.sh, as ctest runs it);
// without one it is skipped.
#include "fixtures/editor_fixtures.h"
#include "host/X11Probe.h"
#include "plugin/Analysis.h"
#include "plugin/Processor.h"
#include "ui/Editor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace juce {
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);  // juce_events, Linux
}

namespace vanalume {
namespace {

TEST(EditorWindow, ClosingDismissesAnOpenMenu) {
    if (!host::test::x11::displayAvailable()) GTEST_SKIP() << "no X server of its own (scripts/with-private-display.sh)";
    host::test::x11::ignoreErrors();
    VanaLumeProcessor processor;
    auto editor = std::make_unique<VanaLumeEditor>(processor);
    editor->setVisible(true);
    editor->addToDesktop(0);
    auto& desktop = juce::Desktop::getInstance();
    const int windows = desktop.getNumComponents();

    // A menu as the drop-downs show it: themed, asynchronous, on a child.
    juce::PopupMenu menu;
    menu.setLookAndFeel(&editor->lookAndFeel);
    menu.addItem(1, "Octave");
    menu.addItem(2, "1/3 oct");
    bool called = false;
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&editor->topBar),
                       [&called](int) { called = true; });
    ASSERT_GT(desktop.getNumComponents(), windows);

    editor.reset();
    // The menu is dismissed: hidden at once (its window goes on the next
    // message loop turn), so it never draws with the look-and-feel that went.
    for (int i = 0; i < desktop.getNumComponents(); ++i) {
        auto* window = desktop.getComponent(i);
        EXPECT_FALSE(window->isVisible());
    }
}

// Pumps the message loop until the condition holds or a generous limit
// passes. The plug-in's build has no modal loops (runDispatchLoopUntil): the
// test dispatches the pending messages itself.
bool pumpUntil(const std::function<bool()>& condition, double limitMs = 20000.0) {
    const double end = juce::Time::getMillisecondCounterHiRes() + limitMs;
    while (!condition()) {
        if (juce::Time::getMillisecondCounterHiRes() > end) return false;
        while (juce::dispatchNextMessageOnSystemQueue(true)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A host that hides its window keeps the editor inside it. While hidden the
// editor paints nothing, its spectrograph queue does not fill up and it takes
// the meters' peaks; shown again, the first tick shows the newest readings.
// The level changes while the window is hidden (a loud burst, then quiet), so
// the readings before hiding, the burst's peak and the newest all differ.
// The phases last so many blocks of audio, however long the machine takes to
// play them.
TEST(EditorWindow, InsideAHiddenHostWindowNothingIsPaintedAndTheQueueIsDrained) {
    if (!host::test::x11::displayAvailable()) GTEST_SKIP() << "no X server of its own (scripts/with-private-display.sh)";
    host::test::x11::ignoreErrors();
    fixtures::LiveProcessor live;
    live.prepare();
    const auto hostWindow = host::test::x11::createHostWindow(1120, 680);
    ASSERT_NE(hostWindow, 0u);
    auto editor = std::make_unique<VanaLumeEditor>(live.processor);
    editor->setVisible(true);
    editor->addToDesktop(0, reinterpret_cast<void*>(hostWindow));
    std::atomic<bool> playing{true};
    std::atomic<std::int64_t> blocks{0};
    std::thread audio([&] {
        while (playing.load()) {
            live.playBlock();
            blocks.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    // Pumps the message loop while the audio thread plays the given number of
    // blocks of 512 samples (10.7 ms of audio each).
    const auto playBlocks = [&](std::int64_t count) {
        const std::int64_t until = blocks.load() + count;
        return pumpUntil([&] { return blocks.load() >= until; }, 300000.0);
    };
    auto& plot = editor->plotsPanel.plotView;
    auto& vu = editor->vuPanel;
    auto& ppm = editor->ppmPanel;
    auto& loudness = editor->loudnessPanel;
    // The first channel's -18 dBFS tone reads 0 VU and the readouts show it;
    // the loudness readouts show values (the short-term one after 3 s), so
    // that none shows its first value only after the window hid.
    EXPECT_TRUE(pumpUntil([&] {
        return plot.paintCount >= 5 && vu.readoutShown[0] > -50 && loudness.shownMomentary > -1000 &&
               loudness.shownShortTerm > -1000;
    }));

    host::test::x11::setMapped(hostWindow, false);
    EXPECT_TRUE(pumpUntil([&] { return editor->windowHidden(); }));
    live.gain = 4.0f;  // -6 dBFS
    EXPECT_TRUE(playBlocks(30));  // 0.32 s; also lets a paint already on its way arrive
    const int paints = plot.paintCount;
    live.gain = 0.1f;  // -38 dBFS
    // The PPM falls from the burst's peak below -25 dBFS in 1.62 s of audio;
    // 200 blocks are 2.13 s.
    EXPECT_TRUE(playBlocks(200));
    EXPECT_EQ(plot.paintCount, paints);
    EXPECT_LE(live.processor.engine.columnFifo.readyCount(), 4);
    // The worker has published the quiet readings (it runs on its own, so
    // the test waits for them, not for a time), and a tick while hidden takes
    // the peaks published since the last one.
    auto& engine = live.processor.engine;
    EXPECT_TRUE(pumpUntil([&] {
        SpinLock::Scoped guard(engine.publishLock);
        const auto& m = engine.publishedMeters;
        return m.ppmLevelDb[0] < -25.0 && m.vuLevelDb[0] < -15.0 && m.momentary < -25.0;
    }));
    EXPECT_TRUE(editor->windowHidden());
    editor->timerCallback();

    // Shown again, and one tick, which none of the panels' own tenth update
    // (when they take the newest values anyway).
    editor->stopTimer();
    host::test::x11::setMapped(hostWindow, true);
    EXPECT_TRUE(pumpUntil([&] { return !editor->windowHidden(); }));
    vu.updateCounter = ppm.updateCounter = loudness.updateCounter = 1;
    editor->timerCallback();
    EXPECT_LT(vu.readoutNow[0], -150);
    EXPECT_EQ(vu.readoutShown[0], vu.readoutNow[0]);
    // The burst's peak went with the ticks while hidden.
    EXPECT_LT(ppm.readings.level[0], -250);
    EXPECT_EQ(ppm.readings.shown[0], ppm.readings.level[0]);
    EXPECT_EQ(loudness.shownMomentary, loudness.liveMomentary);
    EXPECT_LT(loudness.liveMomentary, -250);
    EXPECT_TRUE(pumpUntil([&] { return plot.paintCount > paints; }));

    playing = false;
    audio.join();
    editor.reset();
    host::test::x11::destroyWindow(hostWindow);
}

}  // namespace
}  // namespace vanalume
