// The editor: construction, its refresh timer, the hand-over of settings to
// the panels, the top bar, the paint log and pixels of the default window.
#include "plugin/Processor.h"
#include "repaint_probe.h"
#include "ui/Editor.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <tuple>

namespace vanalume {
namespace {

using R = juce::Rectangle<int>;

// Editors open on the displays a test gives them, none unless it says: never
// on the machine's own.
class EditorTest : public ::testing::Test {
protected:
    void open(const std::vector<DisplayArea>& displays = {}) {
        editor = std::make_unique<VanaLumeEditor>(*processor, displays);
    }
    void TearDown() override { editor.reset(); }

    void setBus(const juce::AudioChannelSet& set) {
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add(set);
        buses.outputBuses.add(set);
        ASSERT_TRUE(processor->setBusesLayout(buses));
    }

    juce::Image snapshot(float scale = 1.0f) {
        return editor->createComponentSnapshot(editor->getLocalBounds(), true, scale);
    }

    std::unique_ptr<VanaLumeProcessor> processor = std::make_unique<VanaLumeProcessor>();
    std::unique_ptr<VanaLumeEditor> editor;
};

TEST_F(EditorTest, DefaultWindowPlacesEveryPanelInsideItsCard) {
    open();
    EXPECT_EQ(editor->getWidth(), 1120);
    EXPECT_EQ(editor->getHeight(), 680);
    EXPECT_EQ(editor->topBar.getBounds(), R(2, 2, 1116, 44));
    EXPECT_EQ(editor->plotsPanel.getBounds(), R(18, 57, 752, 611).reduced(14));
    EXPECT_EQ(editor->vuPanel.getBounds(), R(782, 57, 320, 144).reduced(16));
    EXPECT_EQ(editor->ppmPanel.getBounds(), R(782, 213, 320, 174).reduced(16));
    EXPECT_EQ(editor->loudnessPanel.getBounds(), R(782, 399, 320, 269).reduced(16));
    EXPECT_TRUE(editor->plotsPanel.isVisible());
    EXPECT_FALSE(editor->phasePanel.isVisible());
    EXPECT_FALSE(editor->settingsPanel.isVisible());
    EXPECT_TRUE(editor->isResizable());
    EXPECT_EQ(editor->plotsPanel.plotView.snapshot, editor->displaySnapshot.get());
}

TEST_F(EditorTest, WindowSizeScalesTheContent) {
    const int expected[4][2] = {{840, 510}, {1120, 680}, {1400, 850}, {1680, 1020}};
    for (int choice = 0; choice < 4; ++choice) {
        processor->viewState.setSetting(rowWindowSize, choice);
        open();
        EXPECT_EQ(editor->getWidth(), expected[choice][0]);
        EXPECT_EQ(editor->getHeight(), expected[choice][1]);
        EXPECT_EQ(editor->content.getBounds(), R(0, 0, 1120, 680));  // logical
        editor.reset();
    }
    // Meters only at 75 %: 356 x 670 logical, 267 x 502 pixels (502.5 to even), fixed.
    for (int t : {toolSpectrum, toolSpectrograph}) processor->viewState.show[t] = false;
    processor->viewState.setSetting(rowWindowSize, 0);
    open();
    EXPECT_EQ(editor->getWidth(), 267);
    EXPECT_EQ(editor->getHeight(), 502);
    EXPECT_FALSE(editor->isResizable());
}

TEST_F(EditorTest, NoToolShowsTheMessage) {
    for (auto& s : processor->viewState.show) s = false;
    open();
    EXPECT_EQ(editor->getWidth(), 356);
    EXPECT_EQ(editor->getHeight(), 189);
    EXPECT_EQ(editor->layout.message, R(18, 57, 320, 120));
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &editor->plotsPanel, &editor->vuPanel, &editor->ppmPanel, &editor->loudnessPanel, &editor->phasePanel})
        EXPECT_FALSE(c->isVisible());
}

TEST_F(EditorTest, UserResizeStoresTheLogicalSize) {
    processor->viewState.setSetting(rowWindowSize, 2);  // 125 %
    open();
    editor->setSize(1500, 900);
    EXPECT_EQ(processor->viewState.width.load(), 1200);
    EXPECT_EQ(processor->viewState.height.load(), 720);
    EXPECT_TRUE(processor->viewState.sizeChosen.load());
    EXPECT_EQ(editor->content.getBounds(), R(0, 0, 1200, 720));
}

TEST_F(EditorTest, StoredSizeBeyondTheScreenOpensWithinIt) {
    const std::vector<DisplayArea> screen = {{R(0, 0, 1920, 1200), R(0, 0, 1920, 1160), true}};
    auto& vs = processor->viewState;
    const struct {
        const char* what;
        bool meters;
        int storedWidth;
    } cases[] = {{"plots and meters", true, 1261}, {"plots only keeps room for the meters", false, 1261 + 332}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int t : {toolVu, toolPpm, toolLufs}) vs.show[t] = c.meters;
        vs.width = 6000;
        vs.height = 4000;
        vs.setSetting(rowWindowSize, 3);  // 150 %
        vs.sizeChosen = true;
        open(screen);
        // Within the user area, with room for the host's frame.
        EXPECT_EQ(editor->getWidth(), 1892);
        EXPECT_EQ(editor->getHeight(), 1080);
        EXPECT_EQ(vs.getSetting(rowWindowSize), 3);
        EXPECT_EQ(vs.width.load(), c.storedWidth);
        EXPECT_EQ(vs.height.load(), 720);
        EXPECT_TRUE(vs.sizeChosen.load());

        // Reopened on the same screen: it fits, nothing changes.
        editor.reset();
        const int changes = vs.changeCounter.load();
        open(screen);
        EXPECT_EQ(vs.changeCounter.load(), changes);
        EXPECT_EQ(editor->getWidth(), 1892);
        EXPECT_EQ(editor->getHeight(), 1080);
        editor.reset();
    }
}

// 5.1 with every tool at a chosen 150 % on a 1366 x 768 display with a 40 px
// panel: the layout's minimum is 1215 x 794 pixels at 150 %, taller than the
// 728 of the user area, and 1012 x 661 at 125 %, which fits it, so the editor
// opens at 125 %, limited to 1070 x 529 (1338 x 661 pixels). The lowered
// Window size is stored, so the settings show the one in force and opening
// again keeps it; a Window size the user chooses while the editor is open is
// taken as it is.
TEST_F(EditorTest, ChosenWindowSizeTooLargeForTheScreenIsLoweredAndStored) {
    const std::vector<DisplayArea> laptop = {{R(0, 0, 1366, 768), R(0, 0, 1366, 728), true}};
    auto& vs = processor->viewState;
    setBus(juce::AudioChannelSet::create5point1());
    for (auto& s : vs.show) s = true;
    vs.width = 6000;
    vs.height = 4000;
    vs.setSetting(rowWindowSize, 3);
    vs.sizeChosen = true;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first open" : "opened again");
        open(laptop);
        ASSERT_EQ(R(0, 0, editor->layout.minWidth, editor->layout.minHeight), R(0, 0, 810, 529));
        editor->timerCallback();  // the announced change leaves it so
        EXPECT_EQ(editor->getWidth(), 1338);
        EXPECT_EQ(editor->getHeight(), 661);
        EXPECT_EQ(editor->content.getBounds(), R(0, 0, 1070, 529));
        EXPECT_EQ(vs.getSetting(rowWindowSize), 2);  // 125 %, shown in the settings as in force
        EXPECT_EQ(vs.width.load(), 1070);
        EXPECT_EQ(vs.height.load(), 529);
        // A user resize is stored at the Window size in force.
        editor->setSize(1250, 700);
        EXPECT_EQ(vs.width.load(), 1000);
        EXPECT_EQ(vs.height.load(), 560);
        if (round == 0) {
            vs.width = 6000;
            vs.height = 4000;
            editor.reset();
        }
    }
    // The user's own choices while open: 100 %, then 150 % again.
    for (const auto& [choice, w, h] : {std::tuple{1, 1000, 560}, std::tuple{3, 1500, 840}}) {
        vs.setSetting(rowWindowSize, choice);
        editor->settingsPanel.onRowChanged(rowWindowSize);
        EXPECT_EQ(editor->getWidth(), w);
        EXPECT_EQ(editor->getHeight(), h);
    }
}

// Host sizes in turn on an editor opened at a stored 1600 x 1000 (Auto meters,
// minimum 578 x 425 logical, the normal cards' 668 x 670), at every Window
// size. A size below the minimum (a host's passing 1 x 1 while it creates its
// window, twice, or a host that ignores the limits) lays the content out at
// the minimum in the dimension that is short (the window cuts only the
// difference) and at the window's size in the other, stores nothing and
// latches nothing: right after one, a size a little above the normal minimum
// (short of the 16 px the latch asks for) gets the normal cards. The next
// real size starts from the stored size again, so the exact minimum is stored
// like any other size, also right after a size one pixel below it whose
// layout it equals.
TEST_F(EditorTest, HostSizesBelowTheMinimumAreLaidOutAtTheMinimum) {
    constexpr int minW = 578, minH = 425;
    const struct Row {
        const char* what;
        int w, h;    // logical size asked for ...
        int dw, dh;  // ... then so many window pixels more
        int contentW, contentH;
        int storedW, storedH;
        bool compact, latched;
    } rows[] = {
        {"1 x 1", 0, 0, 1, 1, minW, minH, 1600, 1000, true, false},
        {"1 x 1 again", 0, 0, 1, 1, minW, minH, 1600, 1000, true, false},
        {"the host's real size", 1600, 1000, 0, 0, 1600, 1000, 1600, 1000, false, false},
        {"one pixel below the minimum height", 672, minH, 0, -1, 672, minH, 1600, 1000, true, false},
        {"a little above the normal minimum", 672, 672, 0, 0, 672, 672, 672, 672, false, false},
        {"one pixel below the minimum width", minW, 1000, -1, 0, minW, 1000, 672, 672, true, false},
        {"then exactly the minimum width", minW, 1000, 0, 0, minW, 1000, minW, 1000, true, true},
        {"exactly the minimum", minW, minH, 0, 0, minW, minH, minW, minH, true, true},
        {"above it", 1600, 1000, 0, 0, 1600, 1000, 1600, 1000, false, false},
    };
    for (int windowSize : {0, 1, 2, 3}) {
        SCOPED_TRACE("window size " + juce::String(windowSize));
        // At 75 % the minimum's 433.5 window pixels are 434, 578.67 logical.
        const int slack = windowSize == 0 ? 1 : 0;
        processor = std::make_unique<VanaLumeProcessor>();
        auto& vs = processor->viewState;
        vs.setSetting(rowWindowSize, windowSize);
        vs.width = 1600;
        vs.height = 1000;
        open();
        ASSERT_EQ(editor->layout.minWidth, minW);
        ASSERT_EQ(editor->layout.minHeight, minH);
        for (const auto& r : rows) {
            SCOPED_TRACE(r.what);
            editor->setSize(editor->toWindowPixels(r.w) + r.dw, editor->toWindowPixels(r.h) + r.dh);
            const auto content = editor->content.getBounds();
            EXPECT_EQ(content.getPosition(), juce::Point<int>());
            EXPECT_NEAR(content.getWidth(), r.contentW, slack);
            EXPECT_NEAR(content.getHeight(), r.contentH, slack);
            EXPECT_EQ(editor->layout.content, content);
            EXPECT_NEAR(vs.width.load(), r.storedW, slack);
            EXPECT_NEAR(vs.height.load(), r.storedH, slack);
            EXPECT_EQ(vs.getSetting(rowMeters), metersAuto);
            EXPECT_EQ(editor->layout.compact, r.compact);
            EXPECT_EQ(editor->vuPanel.compact, r.compact);
            EXPECT_EQ(editor->layout.latchedCompact, r.latched);
        }
        editor.reset();
    }
}

TEST_F(EditorTest, ResizesOfPlotsOnlyAndSurroundMetersOnlyWindows) {
    // Plots only: the stored width keeps room for a meter column.
    for (int t : {toolVu, toolPpm, toolLufs}) processor->viewState.show[t] = false;
    open();
    EXPECT_EQ(editor->getWidth(), 788);
    editor->setSize(900, 700);
    EXPECT_EQ(processor->viewState.width.load(), 900 + 332);
    EXPECT_EQ(processor->viewState.height.load(), 700);
    // A host's size below the minimum: laid out at the minimum width and the
    // window's height, not stored.
    const int plotsMinWidth = editor->layout.minWidth;
    editor->setSize(plotsMinWidth - 1, 650);
    EXPECT_EQ(editor->content.getBounds(), R(0, 0, plotsMinWidth, 650));
    EXPECT_EQ(processor->viewState.width.load(), 900 + 332);
    EXPECT_EQ(processor->viewState.height.load(), 700);
    editor->handleTool(toolVu);
    EXPECT_EQ(editor->getWidth(), 1232);
    editor.reset();

    // 5.1 meters only with the PPM in Columns: the height is the user's, the
    // stored size is left alone.
    for (int t = 0; t < numTools; ++t) processor->viewState.show[t] = t == toolVu || t == toolPpm || t == toolLufs;
    processor->viewState.setSetting(rowSurroundView, 1);
    setBus(juce::AudioChannelSet::create5point1());
    const int storedWidth = processor->viewState.width.load();
    open();
    ASSERT_TRUE(editor->isResizable());
    const int natural = editor->getHeight();
    editor->setSize(356, natural + 200);
    EXPECT_EQ(editor->metersOnlyHeight, natural + 200);
    EXPECT_EQ(editor->content.getHeight(), natural + 200);
    EXPECT_GT(editor->ppmPanel.getHeight(), 264 - 32 + 100);
    EXPECT_EQ(processor->viewState.width.load(), storedWidth);
    // A host's size below the minimum: laid out at the natural height, the
    // user's height kept for the next real size.
    editor->setSize(356, natural - 1);
    EXPECT_EQ(editor->content.getHeight(), natural);
    EXPECT_EQ(editor->metersOnlyHeight, natural + 200);
    editor->setSize(300, natural + 100);
    EXPECT_EQ(editor->content.getHeight(), natural + 100);
    EXPECT_EQ(editor->metersOnlyHeight, natural + 200);
    editor->setSize(356, natural + 200);
    EXPECT_EQ(editor->content.getHeight(), natural + 200);
}

// Colours at points clear of every edge, read from a snapshot of the window.
TEST_F(EditorTest, PixelsOfTheDefaultWindow) {
    for (int daylight : {0, 1}) {
        SCOPED_TRACE(daylight ? "Daylight" : "Graphite");
        processor->viewState.setSetting(rowTheme, daylight);
        open();
        const auto* palette = getTheme(daylight == 1, 0);
        const auto image = snapshot();
        ASSERT_EQ(image.getWidth(), 1120);
        ASSERT_EQ(image.getHeight(), 680);
        EXPECT_EQ(image.getPixelAt(600, 46).getARGB(), palette->divider.getARGB());
        for (auto p : {juce::Point<int>(600, 50), {776, 300}, {8, 300}, {600, 675}})
            EXPECT_EQ(image.getPixelAt(p.x, p.y).getARGB(), palette->background.getARGB()) << p.toString();
        for (auto p : {juce::Point<int>(25, 300), {790, 100}})
            EXPECT_EQ(image.getPixelAt(p.x, p.y).getARGB(), palette->panelFill.getARGB()) << p.toString();
        if (daylight == 0) {
            EXPECT_EQ(image.getPixelAt(600, 46).getARGB(), 0xff2a2e34u);
            EXPECT_EQ(image.getPixelAt(600, 50).getARGB(), 0xff15171au);
            EXPECT_EQ(image.getPixelAt(25, 300).getARGB(), 0xff1c1f23u);
        }
        // At scale 2 the same places, twice the coordinates.
        const auto twice = snapshot(2.0f);
        EXPECT_EQ(twice.getPixelAt(1552, 600).getARGB(), palette->background.getARGB());
        EXPECT_EQ(twice.getPixelAt(50, 600).getARGB(), palette->panelFill.getARGB());
        editor.reset();
    }
}

//==============================================================================
TEST_F(EditorTest, FirstTickLeavesTheOpeningStateAlone) {
    open();
    // Written without a counter: only a re-application of the state would see them.
    processor->viewState.width = 1300;
    processor->viewState.settings[rowTheme] = 1;
    editor->timerCallback();
    EXPECT_EQ(editor->getWidth(), 1120);
    EXPECT_EQ(editor->lookAndFeel.theme, getTheme(false, 0));
    // A change announced by the change counter is applied on the next tick.
    processor->viewState.changeCounter.fetch_add(1);
    editor->timerCallback();
    EXPECT_EQ(editor->lookAndFeel.theme, getTheme(true, 0));
}

// Nothing new published and nothing changed: a tick repaints nothing.
TEST_F(EditorTest, QuietTicksRepaintNothing) {
    processor->viewState.show[toolPhase] = true;
    open();
    for (int i = 0; i < 3; ++i) editor->timerCallback();
    auto& probe = testing::RepaintProbe::attach(*editor);
    for (int i = 0; i < 10; ++i) editor->timerCallback();
    EXPECT_EQ(probe.take(), 0);
    // A held display repaints only its pulsing Hold button.
    editor->handleHold();
    probe.take();
    editor->timerCallback();
    EXPECT_EQ(probe.take(), 1);
}

TEST_F(EditorTest, StateRestoredWhileOpenIsLaidOutOnTheNextTick) {
    open();
    VanaLumeProcessor other;
    other.viewState.show[toolPhase] = true;
    other.viewState.setSetting(rowAccent, 2);
    juce::MemoryBlock state;
    other.getStateInformation(state);
    processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_FALSE(editor->phasePanel.isVisible());
    editor->timerCallback();
    EXPECT_TRUE(editor->phasePanel.isVisible());
    EXPECT_EQ(editor->phasePanel.getBounds(), R(394, 57, 376, 611).reduced(14));
    EXPECT_EQ(editor->plotsPanel.getBounds(), R(18, 57, 364, 611).reduced(14));
    EXPECT_EQ(editor->lookAndFeel.theme, getTheme(false, 2));
}

TEST_F(EditorTest, SignatureChangeWithoutCounterIsPickedUp) {
    open();
    processor->viewState.show[toolVu] = false;  // e.g. written by the processor's state code
    editor->timerCallback();
    EXPECT_FALSE(editor->vuPanel.isVisible());
    EXPECT_EQ(editor->ppmPanel.getY(), 57 + 16);
}

TEST_F(EditorTest, HoldFreezesMetersAndSpectrumAndDropsColumns) {
    open();
    auto& engine = processor->engine;
    auto publish = [&](double integrated, int sequence) {
        SpinLock::Scoped guard(engine.publishLock);
        engine.publishedMeters.integrated = integrated;
        engine.publishedSpectrum->sequence = sequence;
        engine.publishedSpectrum->channelCount = 2;
    };
    publish(-20.0, 5);
    editor->timerCallback();
    EXPECT_EQ(editor->meterCopy.integrated, -20.0);
    EXPECT_EQ(editor->rawSnapshot->sequence, 5);

    editor->handleHold();
    EXPECT_TRUE(processor->hold.load());
    EXPECT_TRUE(editor->topBar.holdButton.active);
    publish(-10.0, 6);
    SpectrographColumn column{};
    column.bandCount = 10;
    column.channelCount = 1;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(engine.columnFifo.push(column));
    const auto pushedBefore = editor->plotsPanel.plotView.spectrograph.columnsPushed;
    editor->timerCallback();
    EXPECT_EQ(editor->meterCopy.integrated, -20.0);
    EXPECT_EQ(editor->rawSnapshot->sequence, 5);
    EXPECT_EQ(engine.columnFifo.readyCount(), 0);
    EXPECT_EQ(editor->plotsPanel.plotView.spectrograph.columnsPushed, pushedBefore);

    // Released: the newest published values come through.
    editor->handleHold();
    EXPECT_FALSE(processor->hold.load());
    editor->timerCallback();
    EXPECT_EQ(editor->meterCopy.integrated, -10.0);
    EXPECT_EQ(editor->rawSnapshot->sequence, 6);
}

TEST_F(EditorTest, DualMonoShowsOneChannel) {
    open();
    processor->engine.publishedMeters.channels = 2;
    processor->dualMonoDetected = true;
    editor->timerCallback();
    EXPECT_TRUE(editor->dualMonoShown);
    EXPECT_EQ(editor->meterCopy.channels, 1);
    EXPECT_EQ(processor->engine.publishedMeters.channels, 2);
    // The phase panel switches to mono mode and the Phase tool turns disabled.
    EXPECT_EQ(editor->phasePanel.mode, 1);
    EXPECT_TRUE(editor->plotsPanel.plotView.options.singleTrace);
    EXPECT_FALSE(editor->topBar.showTrack.itemEnabled[2]);
    EXPECT_FALSE(editor->topBar.showDropDown.itemEnabled[2]);
}

TEST_F(EditorTest, GoniometerDeliversTheNewest4096PairsOrNoneOnALap) {
    processor->viewState.show[toolPhase] = true;
    open();
    ASSERT_TRUE(editor->phasePanel.isVisible());
    auto& ring = *processor->engine.goniometer;
    const std::int64_t written = 20000;  // more than a whole ring ahead of the last read
    for (std::int64_t k = written - kGoniometerSize; k < written; ++k) {
        ring.left[k & (kGoniometerSize - 1)] = static_cast<float>(k);
        ring.right[k & (kGoniometerSize - 1)] = static_cast<float>(-k);
    }
    ring.written = written;
    editor->timerCallback();
    EXPECT_EQ(editor->lastGoniometerPairs, 4096);
    EXPECT_EQ(editor->goniometerLeft[0], static_cast<float>(written - 4096));
    EXPECT_EQ(editor->goniometerRight[4095], static_cast<float>(-(written - 1)));
    editor->timerCallback();
    EXPECT_EQ(editor->lastGoniometerPairs, 0);  // nothing new

    // A writer that laps the ring while the editor copies announces the end of
    // its block first: once that end lies more than a ring beyond the oldest
    // pair copied, the copy is dropped whole; exactly a ring beyond, it holds.
    struct Lap {
        std::int64_t endBeyondOldest;
        int pairs;
    } laps[] = {{kGoniometerSize, 4096}, {kGoniometerSize + 1, 0}, {kGoniometerSize + 5000, 0}};
    for (const auto& lap : laps) {
        SCOPED_TRACE(lap.endBeyondOldest);
        const std::int64_t w = ring.written.load() + 5000;
        ring.written = w;
        ring.writeEnd = (w - 4096) + lap.endBeyondOldest;
        editor->timerCallback();
        EXPECT_EQ(editor->lastGoniometerPairs, lap.pairs);
        EXPECT_EQ(editor->goniometerReadCount, w);
    }
}

//==============================================================================
TEST_F(EditorTest, ScaleBottomsOfBbcAndEbuAreAlwaysZero) {
    const int stored[5] = {2, -1, 7, 2, 1};
    for (int i = 0; i < 5; ++i) processor->viewState.ppmBottom[i] = stored[i];
    open();
    const int expected[5] = {2, 0, 2, 0, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(editor->ppmPanel.scaleBottomOption[i], expected[i]) << i;
}

TEST_F(EditorTest, PhaseRingsEmptyOnModeOrPairChangeNotOnGain) {
    processor->viewState.show[toolPhase] = true;
    open();
    auto& phase = editor->phasePanel;
    phase.fill = 100;
    phase.dirty = false;
    phase.envelope = 1;
    processor->viewState.setSetting(rowPhaseGain, 1);
    editor->pushSettingsToPanels();
    EXPECT_TRUE(phase.fixedGain);
    EXPECT_EQ(phase.fill, 100);
    EXPECT_FALSE(phase.dirty);
    EXPECT_EQ(phase.envelope, 0);

    processor->viewState.setSetting(rowPhasePair, 1);
    editor->pushSettingsToPanels();
    EXPECT_EQ(phase.correlationPair, 1);
    EXPECT_EQ(phase.fill, 0);
    EXPECT_TRUE(phase.dirty);

    // Dual mono detected: the mode turns mono and the rings empty again.
    phase.fill = 100;
    phase.dirty = false;
    processor->dualMonoDetected = true;
    editor->timerCallback();
    EXPECT_EQ(phase.mode, 1);
    EXPECT_EQ(phase.fill, 0);
    EXPECT_TRUE(phase.dirty);
}

TEST_F(EditorTest, BalanceViewNotAllowedWhileThePhasePanelShowsSurround) {
    setBus(juce::AudioChannelSet::create5point1());
    open();
    EXPECT_TRUE(editor->isSurroundSession());
    EXPECT_TRUE(editor->ppmPanel.balanceAllowed);
    editor->handleTool(toolPhase);
    EXPECT_TRUE(editor->phasePanel.isVisible());
    EXPECT_EQ(editor->phasePanel.mode, 2);
    EXPECT_FALSE(editor->ppmPanel.balanceAllowed);
    EXPECT_TRUE(editor->settingsPanel.surroundSession);
    editor->handleTool(toolPhase);
    EXPECT_TRUE(editor->ppmPanel.balanceAllowed);
}

TEST_F(EditorTest, SpectrumOptionsFromTheSettings) {
    processor->viewState.setSetting(rowLevelRange, 2);
    processor->viewState.setSetting(rowColourRange, 4);
    processor->viewState.setSetting(rowSpectroSpeed, 3);
    processor->viewState.setSetting(rowSpectroDirection, 1);
    open();
    const auto& o = editor->plotsPanel.plotView.options;
    EXPECT_EQ(o.levelBottom, -120.0f);
    EXPECT_EQ(o.levelTop, 0.0f);
    EXPECT_EQ(o.colourBottom, -120.0f);
    EXPECT_EQ(o.colourTop, -40.0f);
    EXPECT_EQ(o.spectrographSeconds, 48.0);
    EXPECT_TRUE(o.horizontalSpectrograph);
    EXPECT_FALSE(o.singleTrace);
    EXPECT_TRUE(o.spectrumAvailable);  // engine not prepared
    for (int range = 0; range < 3; ++range) {
        processor->viewState.setSetting(rowLevelRange, range);
        EXPECT_EQ(editor->makeSpectrumOptions().levelTop, 0.0f);
    }
}

TEST_F(EditorTest, LoudnessLabelAndCeiling) {
    processor->viewState.setSetting(rowLufsTarget, 3);
    processor->viewState.setSetting(rowTruePeakCeiling, 2);
    open();
    EXPECT_EQ(editor->loudnessPanel.standardLabel, "Streaming");
    EXPECT_EQ(editor->loudnessPanel.truePeakCeiling, -2.0);
}

//==============================================================================
TEST_F(EditorTest, ToolToggles) {
    open();
    auto& bar = editor->topBar;
    bar.forwardShow(2);  // display position 2: Phase
    EXPECT_TRUE(processor->viewState.show[toolPhase].load());
    EXPECT_TRUE(editor->phasePanel.isVisible());
    bar.forwardShow(3);  // display position 3: VU
    EXPECT_FALSE(processor->viewState.show[toolVu].load());
    EXPECT_FALSE(editor->vuPanel.isVisible());
    EXPECT_TRUE(bar.showTrack.itemOn[2]);
    EXPECT_FALSE(bar.showTrack.itemOn[3]);
    EXPECT_TRUE(bar.showDropDown.itemTicked[2]);
}

TEST_F(EditorTest, PhaseToggleIgnoredOnMonoInput) {
    setBus(juce::AudioChannelSet::mono());
    open();
    const int before = processor->viewState.spectrumConfigCounter.load();
    editor->topBar.forwardShow(2);
    EXPECT_FALSE(processor->viewState.show[toolPhase].load());
    EXPECT_EQ(processor->viewState.spectrumConfigCounter.load(), before);
    EXPECT_FALSE(editor->topBar.showTrack.itemEnabled[2]);
}

TEST_F(EditorTest, TopBarLevels) {
    open();
    auto& bar = editor->topBar;
    EXPECT_EQ(bar.getWidth(), 1116);
    EXPECT_EQ(bar.level, 0);
    EXPECT_TRUE(bar.showMaker);
    EXPECT_TRUE(bar.styleTrack.isVisible());
    EXPECT_TRUE(bar.showTrack.isVisible());
    editor.reset();

    for (int t : {toolSpectrum, toolSpectrograph}) processor->viewState.show[t] = false;
    open();
    auto& narrow = editor->topBar;
    EXPECT_EQ(narrow.getWidth(), 352);
    EXPECT_TRUE(narrow.hideStyle);
    EXPECT_EQ(narrow.level, 3);
    EXPECT_TRUE(narrow.showDropDown.isVisible());
    EXPECT_FALSE(narrow.showTrack.isVisible());
    EXPECT_FALSE(narrow.styleTrack.isVisible());
    EXPECT_FALSE(narrow.styleDropDown.isVisible());
    EXPECT_FALSE(narrow.showMaker);
}

TEST_F(EditorTest, TopBarDropsTheMakerOnePixelShortOfLevelZero) {
    open();
    TopBar bar;
    const int need = bar.getRequiredWidth(0, false, true);
    bar.setSize(need, 44);
    EXPECT_EQ(bar.level, 0);
    EXPECT_TRUE(bar.showMaker);
    EXPECT_FALSE(bar.makerBounds.isEmpty());
    bar.setSize(need - 1, 44);
    EXPECT_EQ(bar.level, 1);
    EXPECT_FALSE(bar.showMaker);
    EXPECT_TRUE(bar.makerBounds.isEmpty());
    // Style outside 0..2: the nearest name, the drop-down's selection unchanged.
    bool show[numTools] = {true, true, true, true, true, false};
    bar.setState(1, show, false);
    bar.setState(7, show, false);
    EXPECT_EQ(bar.styleDropDown.selectedIndex, 1);
    EXPECT_EQ(bar.styleDropDown.valueText, "RTA + FFT");
}

TEST_F(EditorTest, TopBarCallbacks) {
    TopBar bar;
    Style style = styleBars;
    Tool tool = toolSpectrum;
    int holds = 0, gears = 0;
    bar.onStyle = [&](Style s) { style = s; };
    bar.onTool = [&](Tool t) { tool = t; };
    bar.onHold = [&] { ++holds; };
    bar.onSettings = [&] { ++gears; };
    bar.styleDropDown.onChange(2);
    EXPECT_EQ(style, styleBarsFft);
    bar.showDropDown.onChange(5);
    EXPECT_EQ(tool, toolLufs);
    bar.showTrack.onClick(0);
    EXPECT_EQ(tool, toolSpectrum);
    bar.holdButton.onClick();
    bar.gearButton.onClick();
    EXPECT_EQ(holds, 1);
    EXPECT_EQ(gears, 1);
    EXPECT_EQ(bar.styleDropDown.getTitle(), "Style");
    EXPECT_EQ(bar.showDropDown.getTitle(), "Show");
}

//==============================================================================
TEST_F(EditorTest, SettingsPanelOpensAndCloses) {
    open();
    editor->handleSettingsButton();
    EXPECT_TRUE(editor->settingsOpen);
    EXPECT_TRUE(editor->settingsPanel.open);
    EXPECT_TRUE(editor->topBar.gearButton.open);
    EXPECT_EQ(editor->settingsPanel.slideTarget, R(1120 - 340, 0, 340, 680));
    editor->handleSettingsButton();
    EXPECT_FALSE(editor->settingsOpen);
    EXPECT_FALSE(editor->settingsPanel.open);
    EXPECT_FALSE(editor->topBar.gearButton.open);
}

TEST_F(EditorTest, PaintLogLine) {
    auto closeWith = [&](const char* value) {
        if (value == nullptr)
            unsetenv("VANALUME_PAINT_LOG");
        else
            setenv("VANALUME_PAINT_LOG", value, 1);
        open();
        ::testing::internal::CaptureStderr();
        editor.reset();
        const auto out = ::testing::internal::GetCapturedStderr();
        unsetenv("VANALUME_PAINT_LOG");
        return out;
    };
    EXPECT_EQ(closeWith("1"),
              "VanaLume paint: 1120 x 680 pt; plots avg 0.000 worst 0.000 ms; meters avg 0.000 worst 0.000 ms\n");
    EXPECT_EQ(closeWith(""), "");
    EXPECT_EQ(closeWith(nullptr), "");
}

TEST(PaintTimeRing, KeepsTheLast120) {
    VanaLumeEditor::PaintTimeRing ring;
    EXPECT_EQ(ring.average(), 0.0);
    EXPECT_EQ(ring.worst(), 0.0);
    for (int i = 1; i <= 130; ++i) ring.push(i);
    EXPECT_EQ(ring.count, 120);
    EXPECT_EQ(ring.worst(), 130.0);
    EXPECT_DOUBLE_EQ(ring.average(), (11.0 + 130.0) / 2.0);
}

// The plot view must not point at the display snapshot once it is gone: the
// pointer is cleared before the editor's members are destroyed.
TEST_F(EditorTest, PlotViewLetsGoOfTheDisplaySnapshotBeforeItGoes) {
    open();
    struct Watch : juce::ComponentListener {
        PlotView* view = nullptr;
        const SpectrumSnapshot* seen = reinterpret_cast<const SpectrumSnapshot*>(1);
        void componentBeingDeleted(juce::Component&) override { seen = view->snapshot; }
    } watch;
    watch.view = &editor->plotsPanel.plotView;
    // The settings panel goes after the display snapshot and before the plots panel.
    editor->settingsPanel.addComponentListener(&watch);
    editor.reset();
    EXPECT_EQ(watch.seen, nullptr);
}

}  // namespace
}  // namespace vanalume
