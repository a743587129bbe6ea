/*
 * The plug-in editor: it owns the panels, drives them from a 33 ms timer and maps the shared view
 * state to layout and panel options. Each tick reads counters and a packed signature of the view
 * state to choose between a full relayout, reapplying settings or nothing. It then copies
 * spectrum, spectrograph columns and meter readings from the analysis engine into the panels;
 * while hold is on it only drains the columns. Panel callbacks write the view state or bump
 * request counters on the engine, then call pushSettingsToPanels or updateLayout. Layout is
 * computed in logical points and scaled to window pixels, and resized turns host sizes back into
 * stored logical sizes.
 */
#include "ui/Editor.h"

#include "plugin/Analysis.h"
#include "plugin/Processor.h"
#include "ui/Drawing.h"
#include "ui/JuceCompat.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cstdio>

namespace vanalume {

namespace {

// About 30 ticks per second.
constexpr int kTimerMs = 33;
// The most goniometer sample pairs read in one tick.
constexpr int kGoniometerPairs = 4096;

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// Keeps setting indices inside their tables.
int clampIndex(int v, int hi) { return std::clamp(v, 0, hi); }

// A logical window size in place of the stored one in a layout input: a
// plots-only window keeps room for a meter column in the stored width; the
// fixed layouts keep the stored size.
void putLogicalSize(EditorLayoutInput& input, int mode, int width, int height) {
    // Any other mode leaves the input's stored size as it is.
    if (mode == plotsAndMeters) {
        input.width = width;
        input.height = height;
    } else if (mode == plotsOnly) {
        input.width = width + layout::meterColumnSpare;
        input.height = height;
    }
}

}  // namespace

//==============================================================================
void VanaLumeEditor::PaintTimeRing::push(double v) {
    // Keeps the last 120 times: next wraps round, and count stops at 120.
    times[next] = v;
    next = (next + 1) % 120;
    count = std::min(count + 1, 120);
}

double VanaLumeEditor::PaintTimeRing::average() const {
    if (count == 0) return 0.0;
    double sum = 0.0;
    for (int i = 0; i < count; ++i) sum += times[i];
    // The average of up to the last 120 pushed times; 0 before any push.
    return sum / count;
}

double VanaLumeEditor::PaintTimeRing::worst() const {
    double w = 0.0;
    // Starts at 0, so worst is 0 before any push.
    for (int i = 0; i < count; ++i) w = std::max(w, times[i]);
    return w;
}

VanaLumeEditor::Content::Content(VanaLumeEditor& owner) : editor(&owner) { setOpaque(true); }

// Drawing goes through the editor because the layout it needs lives there.
void VanaLumeEditor::Content::paint(juce::Graphics& g) { editor->paintContent(g); }

//==============================================================================
VanaLumeEditor::VanaLumeEditor(VanaLumeProcessor& owner) : VanaLumeEditor(owner, desktopDisplays()) {}

VanaLumeEditor::VanaLumeEditor(VanaLumeProcessor& owner, const std::vector<DisplayArea>& displays)
    : juce::AudioProcessorEditor(owner),
      processor(owner),
      viewState(owner.viewState),
      analysis(owner.engine),
      content(*this),
      presetFolder(owner.presetsFolder.getFullPathName()),
      settingsPanel(viewState, presetFolder),
      displaySnapshot(makeSpectrumSnapshot()),
      rawSnapshot(makeSpectrumSnapshot()),
      columnBuffer(std::make_unique<SpectrographColumn>()) {
    setLookAndFeel(&lookAndFeel);
    setOpaque(true);

    // Read once here so the first layout already knows whether the input is dual mono.
    dualMonoShown = processor.dualMonoDetected.load();
    appliedWindowSize = viewState.settings[rowWindowSize].load();

    addAndMakeVisible(content);
    content.addAndMakeVisible(topBar);
    for (juce::Component* c : std::initializer_list<juce::Component*>{&plotsPanel, &vuPanel, &ppmPanel, &loudnessPanel,
                                                                        &phasePanel, &settingsPanel})
        content.addChildComponent(c);

    // The plot view reads the smoothed spectrum from the editor's snapshot.
    plotsPanel.plotView.snapshot = displaySnapshot.get();

    topBar.onStyle = [this](Style s) { handleStyle(s); };
    topBar.onTool = [this](Tool t) { handleTool(t); };
    topBar.onHold = [this] { handleHold(); };
    topBar.onSettings = [this] { handleSettingsButton(); };
    plotsPanel.plotView.onZoomChanged = [this](const ZoomState& z) { handleZoom(z); };
    settingsPanel.onClose = [this] { handleSettingsClose(); };
    settingsPanel.onRowChanged = [this](Row) { handleSettingsChanged(); };
    settingsPanel.onStateReplaced = [this] { handleSettingsChanged(); };
    settingsPanel.refresh();
    vuPanel.onClick = [this] { handleVuReset(); };
    plotsPanel.onBands = [this](Bands b) { handleBands(b); };
    plotsPanel.onDecay = [this](Decay d) { handleDecay(d); };
    plotsPanel.onChannelView = [this](ChannelView c) { handleChannelView(c); };
    ppmPanel.onReset = [this] { handlePpmReset(); };
    loudnessPanel.onPause = [this] { handleLoudnessPause(); };
    loudnessPanel.onReset = [this] { handleLoudnessReset(); };

    applyTheme();
    // The first layout gives the content size that chooseInitialWindowSize starts from; when it
    // changes the stored size or the window size setting, the layout is done again.
    updateLayout();
    if (chooseInitialWindowSize(displays)) updateLayout();

    // The counters are read only after setup, so the first tick does not redo setup's work,
    // including the change bumped by chooseInitialWindowSize.
    seenRestoreCounter = viewState.restoreCounter.load();
    seenChangeCounter = viewState.changeCounter.load();
    openTimeMs = nowMs();
    startTimer(kTimerMs);
}

VanaLumeEditor::~VanaLumeEditor() {
    stopTimer();
    // A menu still open (a host closing the window under it) would outlive
    // the look-and-feel it draws with.
    juce::PopupMenu::dismissAllActiveMenus();
    // The display snapshot goes before the plots panel: the view must not
    // keep pointing at it.
    plotsPanel.plotView.snapshot = nullptr;
    // Resets the look-and-feel only when it is still the editor's own.
    if (&getLookAndFeel() == &lookAndFeel) setLookAndFeel(nullptr);

    // When the environment variable is set, the paint statistics are written to stderr as the
    // editor closes.
    const auto logVariable = juce::SystemStats::getEnvironmentVariable("VANALUME_PAINT_LOG", {});
    if (logVariable.isNotEmpty()) {
        std::fputs(paintLogLine().toRawUTF8(), stderr);
        std::fflush(stderr);
    }
}

juce::String VanaLumeEditor::paintLogLine() const {
    char line[256];
    // snprintf truncates the line to fit the 256-byte buffer.
    std::snprintf(line, sizeof line, "VanaLume paint: %d x %d pt; plots avg %.3f worst %.3f ms; meters avg %.3f worst %.3f ms\n",
                  getWidth(), getHeight(), plotPaintTimes.average(), plotPaintTimes.worst(), meterPaintTimes.average(),
                  meterPaintTimes.worst());
    return line;
}

//==============================================================================
bool VanaLumeEditor::isSurroundSession() const {
    // Once the engine is prepared its channel layout decides; until then the input bus's layout
    // does.
    if (analysis.prepared.load()) return analysis.channelLayout.load() == 6;
    const auto* bus = processor.getBus(true, 0);
    return bus != nullptr && isFivePointOne(bus->getCurrentLayout());
}

bool VanaLumeEditor::monoBus() const {
    // Mono follows the same rule: the engine's layout once it is prepared, else the input channel
    // count.
    if (analysis.prepared.load()) return analysis.channelLayout.load() == 1;
    return processor.getTotalNumInputChannels() == 1;
}

// A dual-mono input counts as mono.
bool VanaLumeEditor::monoInput() const { return monoBus() || dualMonoShown; }

bool VanaLumeEditor::singleTrace() const { return monoInput() || isSurroundSession(); }

bool VanaLumeEditor::spectrumAvailable() const {
    // Until the engine is prepared, the spectrum counts as available.
    return !analysis.prepared.load() || analysis.spectrumActive.load();
}

//==============================================================================
void VanaLumeEditor::paint(juce::Graphics& g) {
    const auto* palette =
        getTheme(viewState.settings[rowTheme].load() == 1, clampIndex(viewState.settings[rowAccent].load(), 3));
    g.fillAll(palette->background);
}

void VanaLumeEditor::paintContent(juce::Graphics& g) {
    const auto* palette =
        getTheme(viewState.settings[rowTheme].load() == 1, clampIndex(viewState.settings[rowAccent].load(), 3));
    drawCard(g, {0, 0, content.getWidth(), content.getHeight()}, *palette);
    g.setColour(palette->divider);
    g.fillRect(layout.topBar.getX(), layout.topBar.getBottom(), layout.topBar.getWidth(), 1);
    // Zero-sized cards belong to hidden tools and get no card.
    for (const auto& card : {layout.plots, layout.phase, layout.vu, layout.ppm, layout.loudness})
        if (card.getWidth() > 0 && card.getHeight() > 0) drawGlassCard(g, card, *palette);
    // The message area has a size only when the layout leaves one for it.
    if (layout.message.getWidth() > 0 && layout.message.getHeight() > 0) {
        g.setColour(palette->textMuted);
        g.setFont(palette->uiFont(12.0f, 1));
        g.drawText("Every tool is hidden. Turn one on above.", layout.message, juce::Justification::centred, false);
    }
}

//==============================================================================
bool VanaLumeEditor::windowHidden() const {
    auto* peer = getPeer();
    // With no peer there is no window to ask about, and the editor counts as shown.
    if (peer == nullptr) return false;
    // isShowing() without its question to the window system about a
    // minimised window: the server's answer below covers that too, and each
    // question is a round trip on every tick.
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (!c->isVisible()) return true;
    return !compat::windowViewable(*peer);
}

void VanaLumeEditor::timerCallback() {
    // Takes every queued spectrograph column; into the spectrograph when
    // `show`, else dropped. True when one was shown.
    const auto drainColumns = [this](bool show) {
        // Pops every queued column. The result is true only when at least one column was popped
        // and show was set.
        bool shown = false;
        while (analysis.popSpectrographColumn(*columnBuffer)) {
            if (show) plotsPanel.plotView.spectrograph.pushColumn(*columnBuffer);
            shown = show;
        }
        return shown;
    };

    // A window nobody sees paints nothing: the tick only takes what must not
    // pile up, the spectrograph's queued columns (dropped) and the meters'
    // peaks since the last read (so the first reading on showing again holds
    // no old peak). Everything else waits for the window to show again.
    if (windowHidden()) {
        drainColumns(false);
        analysis.takePublishedMeters(meterCopy);
        hiddenOnLastTick = true;
        return;
    }
    if (hiddenOnLastTick) {
        // Shown again: the meter readouts take the newest values on this
        // tick, as on opening, not at their next tenth tick.
        hiddenOnLastTick = false;
        // Marking the meter panels dirty makes their readouts take the values read below on this
        // tick.
        vuPanel.dirty = true;
        ppmPanel.dirty = true;
        loudnessPanel.dirty = true;
        repaint();
    }

    // 1. Paint statistics.
    if (plotsPanel.plotView.paintCount != seenPlotPaintCount) {
        seenPlotPaintCount = plotsPanel.plotView.paintCount;
        plotPaintTimes.push(plotsPanel.plotView.lastPaintMs);
        meterPaintTimes.push(vuPanel.lastPaintMs + ppmPanel.lastPaintMs + loudnessPanel.lastPaintMs);
    }

    // 2. View-state reactions.
    const int restore = viewState.restoreCounter.load();
    const int change = viewState.changeCounter.load();
    // A restore rebuilds everything and takes in any change counted with it, so the change branch
    // does not run as well.
    if (restore != seenRestoreCounter) {
        seenRestoreCounter = restore;
        seenChangeCounter = change;
        applyTheme();
        updateLayout();
        settingsPanel.refresh();
    } else if (change != seenChangeCounter) {
        // applyViewState records the change counter itself.
        applyViewState();
    } else if (viewSignature() != lastViewSignature) {
        applyTheme();
        updateLayout();
    }

    // 3. Hold button.
    const bool held = processor.hold.load();
    auto& hold = topBar.holdButton;
    if (hold.active != held) {
        hold.active = held;
        hold.repaint();
    }
    // Seconds since opening drive the hold button's animation, which repaints every tick only
    // while hold is active.
    hold.animationTime = (nowMs() - openTimeMs) / 1000.0;
    if (hold.active) hold.repaint();

    // 4. Dual mono as shown (frozen while held).
    const bool frozen = held;
    // The dual-mono flag keeps its last value while held.
    if (!frozen) dualMonoShown = processor.dualMonoDetected.load();

    // 5. Input check.
    const auto& options = plotsPanel.plotView.options;
    // A change of single trace or surround changes which tools and traces exist, so it needs a new
    // layout; sample rate and spectrum availability only need new options.
    if (options.singleTrace != singleTrace() || options.surround != isSurroundSession())
        updateLayout();
    else if (options.spectrumAvailable != spectrumAvailable() ||
             !compat::approximatelyEqual(analysis.sampleRate.load(), options.sampleRate))
        pushSettingsToPanels();

    // 6. Held: drop the spectrograph's columns, keep every display as it is.
    if (frozen) {
        drainColumns(false);
        return;
    }

    // 7. Spectrum.
    const bool hasNew = analysis.copyPublishedSpectrum(*rawSnapshot);
    bool needRepaint = false;
    // Time is passed in seconds. A true result means the display snapshot changed and the plot
    // must repaint.
    if (displaySmoother.update(*displaySnapshot, *rawSnapshot, hasNew, nowMs() / 1000.0)) {
        plotsPanel.plotView.spectrumArrived();
        needRepaint = true;
    }

    // 8. Spectrograph.
    if (drainColumns(true) || needRepaint) plotsPanel.plotView.repaint();

    // 9. Meters.
    analysis.takePublishedMeters(meterCopy);
    // A dual-mono input is shown as one channel.
    if (dualMonoShown) meterCopy.channels = 1;
    vuPanel.updateMeters(meterCopy);
    ppmPanel.updateMeters(meterCopy);
    loudnessPanel.updateMeters(meterCopy);

    // 10. Phase and goniometer.
    lastGoniometerPairs = 0;
    // The phase panel is fed only while visible. goniometerReadCount keeps the read position
    // between ticks.
    if (phasePanel.isVisible()) {
        phasePanel.updateMeters(meterCopy, ppmPanel.scale);
        if (analysis.goniometer != nullptr)
            lastGoniometerPairs = readGoniometer(*analysis.goniometer, goniometerReadCount, goniometerLeft,
                                                 goniometerRight, kGoniometerPairs);
        phasePanel.pushGoniometerSamples(goniometerLeft, goniometerRight, lastGoniometerPairs);
    }
}

//==============================================================================
void VanaLumeEditor::handleStyle(Style s) {
    // exchange is used as an atomic store here and in the other handlers.
    viewState.style.exchange(s);
    // Each change to style, shown tools, bands or decay bumps this counter.
    viewState.spectrumConfigCounter.fetch_add(1);
    pushSettingsToPanels();
}

void VanaLumeEditor::handleTool(Tool tool) {
    if (tool < 0 || tool >= numTools) return;
    // The phase tool cannot be switched while the input is mono.
    if (tool == toolPhase && monoInput()) return;
    viewState.show[tool].exchange(!viewState.show[tool].load());
    viewState.spectrumConfigCounter.fetch_add(1);
    updateLayout();
}

void VanaLumeEditor::handleHold() {
    // The hold button is updated at once rather than on the next tick.
    const bool nowHeld = !processor.hold.load();
    processor.hold.exchange(nowHeld);
    if (topBar.holdButton.active != nowHeld) {
        topBar.holdButton.active = nowHeld;
        topBar.holdButton.repaint();
    }
}

void VanaLumeEditor::handleSettingsButton() { setSettingsOpen(!settingsPanel.open); }

void VanaLumeEditor::handleZoom(const ZoomState& zoom) { viewState.storeZoom(zoom); }

void VanaLumeEditor::handleSettingsClose() { setSettingsOpen(false); }

void VanaLumeEditor::handleSettingsChanged() { applyViewState(); }

void VanaLumeEditor::handleVuReset() { analysis.vuResetRequests.fetch_add(1); }

void VanaLumeEditor::handleBands(Bands b) {
    viewState.bands.exchange(b);
    viewState.spectrumConfigCounter.fetch_add(1);
    pushSettingsToPanels();
}

void VanaLumeEditor::handleDecay(Decay d) {
    viewState.decay.exchange(d);
    viewState.spectrumConfigCounter.fetch_add(1);
    // A decay change also asks the engine to reset its display.
    analysis.displayResetRequests.fetch_add(1);
    pushSettingsToPanels();
}

void VanaLumeEditor::handleChannelView(ChannelView c) {
    viewState.channelView.exchange(c);
    pushSettingsToPanels();
}

void VanaLumeEditor::handlePpmReset() { analysis.ppmResetRequests.fetch_add(1); }

void VanaLumeEditor::handleLoudnessPause() { analysis.loudnessPaused.exchange(!analysis.loudnessPaused.load()); }

void VanaLumeEditor::handleLoudnessReset() { analysis.loudnessResetRequests.fetch_add(1); }

//==============================================================================
void VanaLumeEditor::applyTheme() {
    const auto* palette = getTheme(viewState.settings[rowTheme].load() == 1, viewState.settings[rowAccent].load());
    lookAndFeel.setTheme(palette);  // its popup menu colours too

    topBar.theme = palette;
    topBar.styleTrack.theme = topBar.showTrack.theme = palette;
    topBar.styleDropDown.theme = topBar.showDropDown.theme = palette;
    topBar.holdButton.theme = palette;
    topBar.gearButton.theme = palette;
    for (juce::Component* w : std::initializer_list<juce::Component*>{&topBar.styleTrack, &topBar.showTrack,
                                                                        &topBar.styleDropDown, &topBar.showDropDown,
                                                                        &topBar.holdButton, &topBar.gearButton})
        w->repaint();
    // The top bar and the PPM and loudness panels are laid out again after their theme changes.
    topBar.resized();
    topBar.repaint();

    plotsPanel.setTheme(palette);

    vuPanel.theme = palette;
    vuPanel.repaint();
    ppmPanel.theme = palette;
    ppmPanel.resetKey.theme = palette;
    ppmPanel.resetKey.repaint();
    ppmPanel.resized();
    ppmPanel.repaint();
    loudnessPanel.theme = palette;
    loudnessPanel.keys.theme = palette;
    loudnessPanel.keys.repaint();
    loudnessPanel.resized();
    loudnessPanel.repaint();
    phasePanel.theme = palette;
    phasePanel.repaint();

    settingsPanel.setTheme(palette);
    repaint();
}

void VanaLumeEditor::applyViewState() {
    // Recorded first, so the timer treats this change as handled.
    seenChangeCounter = viewState.changeCounter.load();
    applyTheme();
    // Only the window size, meters mode and surround view settings change the layout; the others
    // only need panel options.
    if (viewState.settings[rowWindowSize].load() != appliedWindowSize ||
        viewState.settings[rowMeters].load() != appliedMetersMode ||
        viewState.settings[rowSurroundView].load() != appliedSurroundView)
        updateLayout();
    pushSettingsToPanels();
    settingsPanel.refresh();
}

std::int64_t VanaLumeEditor::viewSignature() const {
    // Packs the fields in mixed radix, then one bit per tool: style 1, bands 2, decay 3 and
    // channel view 1 give ((1·8+2)·16+3)·4+1 = 653 before the tool bits.
    std::int64_t s = ((static_cast<std::int64_t>(viewState.style.load()) * 8 + viewState.bands.load()) * 16 +
                      viewState.decay.load()) *
                         4 +
                     viewState.channelView.load();
    for (int t = 0; t < numTools; ++t) s = s * 2 + (viewState.show[t].load() ? 1 : 0);
    return s;
}

SpectrumOptions VanaLumeEditor::makeSpectrumOptions() const {
    const auto row = [this](int r) { return viewState.settings[r].load(); };
    SpectrumOptions o;
    o.style = viewState.style.load();
    o.channelView = viewState.channelView.load();
    o.showSpectrum = viewState.show[toolSpectrum].load();
    o.showSpectrograph = viewState.show[toolSpectrograph].load();
    o.singleTrace = singleTrace();
    o.surround = isSurroundSession();
    // The LFE trace can be on only in a surround session.
    o.showLfeTrace = o.surround && row(rowLfeTrace) != 0;
    o.spectrumAvailable = spectrumAvailable();
    o.sampleRate = analysis.sampleRate.load();
    o.peakTracking = row(rowPeakTracking) != 0;
    o.snapZoom = row(rowSnapZoom) != 0;
    o.horizontalSpectrograph = row(rowSpectroDirection) == 1;
    o.levelBottom = optionValue(levelRangeFloorTable, row(rowLevelRange));
    // The level top is at least 0 and at least the level bottom.
    o.levelTop = std::max(0.0f, o.levelBottom);
    const int colour = row(rowColourRange);
    o.colourBottom = optionValue(colourRangeBottomTable, colour);
    // The colour top is never below the colour bottom.
    o.colourTop = std::max(optionValue(colourRangeTopTable, colour), o.colourBottom);
    o.spectrographSeconds = optionValue(spectroSecondsTable, row(rowSpectroSpeed));
    return o;
}

void VanaLumeEditor::pushSettingsToPanels() {
    const auto row = [this](int r) { return viewState.settings[r].load(); };
    // Stored so the timer's signature check stays quiet until the view state changes again.
    lastViewSignature = viewSignature();

    // Top bar and tool enablement.
    bool show[numTools];
    for (int t = 0; t < numTools; ++t) show[t] = viewState.show[t].load();
    topBar.setState(viewState.style.load(), show, processor.hold.load());
    const bool mono = monoInput();
    bool trackChanged = false;
    for (int i = 0; i < numTools; ++i) {
        // displayOrder maps each item position to its tool; only phase is disabled, and only for a
        // mono input.
        const bool enabled = !(TopBar::displayOrder[i] == toolPhase && mono);
        const auto index = static_cast<std::size_t>(i);
        // Items past the end of either list are skipped.
        if (index < topBar.showTrack.itemEnabled.size() && topBar.showTrack.itemEnabled[index] != enabled) {
            topBar.showTrack.itemEnabled[index] = enabled;
            trackChanged = true;
        }
        if (index < topBar.showDropDown.itemEnabled.size()) topBar.showDropDown.itemEnabled[index] = enabled;
    }
    if (trackChanged) topBar.showTrack.repaint();

    // Plots and zoom.
    plotsPanel.setOptions(makeSpectrumOptions(), static_cast<Bands>(viewState.bands.load()),
                          static_cast<Decay>(viewState.decay.load()));
    plotsPanel.plotView.setZoomState(viewState.zoom());

    // Loudness panel.
    const juce::String label = optionValue(lufsStandardNameTable, row(rowLufsTarget));
    const double ceiling = optionValue(truePeakCeilingTable, row(rowTruePeakCeiling));
    // The loudness panel repaints only when its label or ceiling changed.
    if (label != loudnessPanel.standardLabel ||
        !compat::approximatelyEqual(ceiling, static_cast<double>(loudnessPanel.truePeakCeiling))) {
        loudnessPanel.standardLabel = label;
        loudnessPanel.truePeakCeiling = ceiling;
        loudnessPanel.repaint();
    }

    // PPM panel: Nordic values, scale bottoms, 5.1 presentation.
    constexpr int nordicType = 2;
    const double top = optionValue(nordicTopTable, row(rowPpmNordicTop));
    const double red = optionValue(nordicRedTable, row(rowPpmNordicRed));
    if (!compat::approximatelyEqual(top, static_cast<double>(ppmPanel.nordicTop)) ||
        !compat::approximatelyEqual(red, static_cast<double>(ppmPanel.nordicRedFrom))) {
        ppmPanel.nordicTop = top;
        ppmPanel.nordicRedFrom = red;
        // The scale is rebuilt only when the Nordic scale is the one in use.
        if (ppmPanel.readings.scaleType == nordicType) {
            ppmPanel.rebuildScale();
            ppmPanel.repaint();
        }
    }
    for (int i = 0; i < 5; ++i) {
        const int stored = viewState.ppmBottom[i].load();
        // A negative stored value becomes 0; scales 0..2 cap it at 2 and scales 3 and 4 always
        // give 0. For example, a stored 5 for scale 1 gives 2.
        const int option = stored < 0 ? 0 : std::min(stored, i <= 2 ? 2 : 0);
        if (option != ppmPanel.scaleBottomOption[i]) {
            ppmPanel.scaleBottomOption[i] = option;
            // The scale is rebuilt only when the changed bottom belongs to the scale shown.
            if (i == ppmPanel.readings.scaleType) {
                ppmPanel.rebuildScale();
                ppmPanel.repaint();
            }
        }
    }
    // The surround view is clamped to 0..4 and the channel order to 0..1.
    const int surroundView = clampIndex(row(rowSurroundView), 4);
    const int channelOrder = clampIndex(row(rowSurroundOrder), 1);
    const bool loudnessShown = show[toolLufs];
    if (surroundView != ppmPanel.surroundView || channelOrder != ppmPanel.channelOrder ||
        loudnessShown != ppmPanel.loudnessShown) {
        ppmPanel.surroundView = surroundView;
        ppmPanel.channelOrder = channelOrder;
        ppmPanel.loudnessShown = loudnessShown;
        ppmPanel.repaint();
    }

    // Settings panel.
    const bool surround = isSurroundSession();
    if (surround != settingsPanel.surroundSession) {
        settingsPanel.surroundSession = surround;
        settingsPanel.repaint();
        for (auto* child : settingsPanel.getChildren()) child->repaint();
    }

    // Phase panel.
    const int mode = surround ? 2 : (mono ? 1 : 0);
    const int pair = clampIndex(row(rowPhasePair), 1);
    const bool fixed = row(rowPhaseGain) == 1;
    // A new mode or pair clears the panel's sample history and envelope. A change of gain alone
    // keeps the history and only resets the envelope.
    if (mode != phasePanel.mode || pair != phasePanel.correlationPair) {
        phasePanel.writeIndex = 0;
        phasePanel.fill = 0;
        phasePanel.newest = 0;
        phasePanel.emptyTicks = 0;
        phasePanel.dirty = true;
        phasePanel.mode = mode;
        phasePanel.correlationPair = pair;
        phasePanel.fixedGain = fixed;
        phasePanel.envelope = 0;
        phasePanel.repaint();
    } else if (fixed != phasePanel.fixedGain) {
        phasePanel.mode = mode;
        phasePanel.correlationPair = pair;
        phasePanel.fixedGain = fixed;
        phasePanel.envelope = 0;
        phasePanel.repaint();
    }

    // Runs after the phase mode is set, because the PPM rule reads it.
    updatePpmBalanceAllowed();
}

void VanaLumeEditor::updatePpmBalanceAllowed() {
    // The PPM balance is not allowed while the phase panel is visible in surround mode.
    const bool allowed = !(phasePanel.isVisible() && phasePanel.mode == 2);
    if (allowed != ppmPanel.balanceAllowed) {
        ppmPanel.balanceAllowed = allowed;
        ppmPanel.repaint();
    }
}

//==============================================================================
int VanaLumeEditor::toWindowPixels(int v) const {
    // The scale comes from the applied window size, clamped to the table's first four entries; a
    // 150 % entry turns 400 points into 600 pixels.
    const float s = static_cast<float>(optionValue(windowSizePercentTable, clampIndex(appliedWindowSize, 3))) / 100.0f;
    return juce::roundToInt(static_cast<float>(v) * s);
}

int VanaLumeEditor::fromWindowPixels(int v) const {
    const float s = static_cast<float>(optionValue(windowSizePercentTable, clampIndex(appliedWindowSize, 3))) / 100.0f;
    // The inverse scale, rounded, so a round trip can be a pixel off.
    return juce::roundToInt(static_cast<float>(v) / s);
}

EditorLayoutInput VanaLumeEditor::makeLayoutInput() const {
    EditorLayoutInput in;
    for (int t = 0; t < numTools; ++t) in.show[t] = viewState.show[t].load();
    in.width = viewState.width.load();
    in.height = viewState.height.load();
    in.monoInput = monoInput();
    in.surroundSession = isSurroundSession();
    in.surroundView = clampIndex(viewState.settings[rowSurroundView].load(), 4);
    // The top bar's required widths for three arrangements, from full to minimal, so the layout
    // can pick one.
    in.topBarWidthFull = topBar.getRequiredWidth(3, false, true);
    in.topBarWidthNoStyle = topBar.getRequiredWidth(3, true, true);
    in.topBarWidthMinimal = topBar.getRequiredWidth(3, true, false);
    in.settingsWidth = settingsOpen ? layout::settingsPanelWidth : 0;
    in.metersMode = clampIndex(viewState.settings[rowMeters].load(), 2);
    in.latchedCompact = layout.latchedCompact;  // carried from the layout in use
    in.latchedWidthShort = layout.latchedWidthShort;
    in.latchedHeightShort = layout.latchedHeightShort;
    in.metersOnlyHeight = metersOnlyHeight;
    return in;
}

void VanaLumeEditor::updateLayout() {
    layout = computeEditorLayout(makeLayoutInput());

    // Recorded so applyViewState can tell which layout settings changed since.
    appliedWindowSize = viewState.settings[rowWindowSize].load();
    appliedMetersMode = viewState.settings[rowMeters].load();
    appliedSurroundView = viewState.settings[rowSurroundView].load();

    passingSizeLaidOut = false;
    // While set, the resized call that setBounds may trigger only applies the layout and stores no
    // size.
    layoutInProgress = true;
    const int w = toWindowPixels(layout.content.getWidth());
    const int h = toWindowPixels(layout.content.getHeight());
    if (layout.resizable) {
        setResizable(true, true);
        setResizeLimits(toWindowPixels(layout.minWidth), toWindowPixels(layout.minHeight),
                        toWindowPixels(layout.maxWidth), toWindowPixels(layout.maxHeight));
    } else {
        setResizable(false, false);
        // A fixed layout pins both limits to its size.
        setResizeLimits(w, h, w, h);
    }
    // setBounds is skipped when the size already matches; applyLayout below still runs.
    if (getWidth() != w || getHeight() != h) setBounds(getX(), getY(), w, h);
    layoutInProgress = false;
    applyLayout();
}

void VanaLumeEditor::applyLayout() {
    const float s = static_cast<float>(optionValue(windowSizePercentTable, clampIndex(appliedWindowSize, 3))) / 100.0f;
    // The content is laid out in logical points and scaled as a whole, so every child works in
    // logical coordinates.
    content.setTransform(juce::AffineTransform::scale(s, s));
    content.setBounds(layout.content);

    // The top bar is laid out again only when its options change.
    if (topBar.hideStyle != layout.hideStyle || topBar.showBrand != layout.showBrand) {
        topBar.hideStyle = layout.hideStyle;
        topBar.showBrand = layout.showBrand;
        topBar.resized();
        topBar.repaint();
    }
    topBar.setBounds(layout.topBar);

    auto shown = [](juce::Rectangle<int> r) { return r.getWidth() > 0 && r.getHeight() > 0; };
    plotsPanel.setVisible(shown(layout.plots));
    phasePanel.setVisible(shown(layout.phase));
    // Runs after the phase panel's visibility is set, because it depends on it.
    updatePpmBalanceAllowed();
    vuPanel.setVisible(shown(layout.vu));
    ppmPanel.setVisible(shown(layout.ppm));
    loudnessPanel.setVisible(shown(layout.loudness));

    const bool compact = layout.compact;
    if (vuPanel.compact != compact) {
        vuPanel.compact = compact;
        vuPanel.repaint();
    }
    if (ppmPanel.compact != compact || ppmPanel.resetKey.fullHeightHits != compact) {
        ppmPanel.compact = compact;
        ppmPanel.resetKey.fullHeightHits = compact;
        ppmPanel.resized();
        ppmPanel.repaint();
    }
    if (loudnessPanel.compact != compact || loudnessPanel.keys.fullHeightHits != compact) {
        loudnessPanel.compact = compact;
        loudnessPanel.keys.fullHeightHits = compact;
        loudnessPanel.resized();
        loudnessPanel.repaint();
    }

    auto inset = [](juce::Rectangle<int> r, int by) {
        return juce::Rectangle<int>(r.getX() + by, r.getY() + by, std::max(r.getWidth() - 2 * by, 0),
                                    std::max(r.getHeight() - 2 * by, 0));
    };
    const int meterInset = compact ? layout::meterCardInsetCompact : layout::meterCardInset;
    plotsPanel.setBounds(inset(layout.plots, layout::plotsCardInset));
    phasePanel.setBounds(inset(layout.phase, layout::plotsCardInset));
    vuPanel.setBounds(inset(layout.vu, meterInset));
    ppmPanel.setBounds(inset(layout.ppm, meterInset));
    loudnessPanel.setBounds(inset(layout.loudness, meterInset));

    // An open settings panel is pinned to its bounds, and any slide animation is stopped.
    if (settingsPanel.open) {
        const auto r = settingsPanelBounds();
        settingsPanel.slideTarget = r;
        settingsPanel.stopTimer();
        settingsPanel.setBounds(r);
        settingsPanel.setVisible(true);
        settingsPanel.toFront(false);
    }

    // Every layout ends by pushing the settings to the panels.
    pushSettingsToPanels();
    repaint();
}

void VanaLumeEditor::resized() {
    // Fixed layouts, and sizes set by updateLayout itself, are only applied.
    if (layoutInProgress || !layout.resizable) {
        applyLayout();
        return;
    }
    // Smaller than the layout's minimum, which no drag can give: a host's
    // passing size while it creates its window (1 x 1), or a host that
    // ignores the limits. The content is laid out at the window's size but
    // not below the minimum, so the window cuts only the difference. The size
    // is neither stored nor allowed to latch the compact meters.
    if (getWidth() < toWindowPixels(layout.minWidth) || getHeight() < toWindowPixels(layout.minHeight)) {
        const int logicalWidth = fromWindowPixels(getWidth());
        const int logicalHeight = fromWindowPixels(getHeight());
        auto input = makeLayoutInput();
        // In meters-only mode the passing height goes in as the meters-only height; the stored
        // member keeps its value.
        if (layout.mode == metersOnly)
            input.metersOnlyHeight = logicalHeight;
        else
            putLogicalSize(input, layout.mode, logicalWidth, logicalHeight);
        const auto kept = layout;
        layout = computeEditorLayout(input);
        layout.latchedCompact = kept.latchedCompact;
        layout.latchedWidthShort = kept.latchedWidthShort;
        layout.latchedHeightShort = kept.latchedHeightShort;
        passingSizeLaidOut = true;
        applyLayout();
        return;
    }
    // The next real size starts again from the stored size's layout.
    if (passingSizeLaidOut) {
        passingSizeLaidOut = false;
        layout = computeEditorLayout(makeLayoutInput());
    }
    // In meters-only mode only the height follows the window. It is kept in metersOnlyHeight, not
    // in the view state.
    if (layout.mode == metersOnly) {
        if (getHeight() != toWindowPixels(layout.content.getHeight())) {
            metersOnlyHeight = fromWindowPixels(getHeight());
            layout = computeEditorLayout(makeLayoutInput());
        }
        applyLayout();
        return;
    }
    // A window already at the layout's size stores nothing.
    if (getWidth() == toWindowPixels(layout.content.getWidth()) &&
        getHeight() == toWindowPixels(layout.content.getHeight())) {
        applyLayout();
        return;
    }
    const int logicalWidth = fromWindowPixels(getWidth());
    const int logicalHeight = fromWindowPixels(getHeight());
    auto input = makeLayoutInput();
    // The mode comes from the layout of the stored size, before the new size goes in.
    putLogicalSize(input, computeEditorLayout(input).mode, logicalWidth, logicalHeight);
    // The logical size is stored, and sizeChosen marks it as a size picked by the user.
    viewState.width.exchange(input.width);
    viewState.height.exchange(input.height);
    viewState.sizeChosen.exchange(true);
    layout = computeEditorLayout(input);
    applyLayout();
}

std::vector<DisplayArea> VanaLumeEditor::desktopDisplays() {
    std::vector<DisplayArea> displays;
    for (const auto& d : juce::Desktop::getInstance().getDisplays().displays)
        displays.push_back({d.totalArea, d.userArea, d.isMain});
    return displays;
}

bool VanaLumeEditor::chooseInitialWindowSize(const std::vector<DisplayArea>& displays) {
    std::vector<float> scales;
    for (int pct : windowSizePercentTable) scales.push_back(static_cast<float>(pct) / 100.0f);
    const int count = static_cast<int>(scales.size());
    const int choice = viewState.settings[rowWindowSize].load();
    const bool chosen = viewState.sizeChosen.load();
    // fitWindowOnOpen gets the displays, whether a size was chosen, the content and minimum sizes,
    // the scales and the current choice. It returns whether anything changed, the size and the
    // scale index.
    const auto r = fitWindowOnOpen(displays, chosen, layout.content, {0, 0, layout.minWidth, layout.minHeight},
                                   scales, choice);
    if (!r.changed) return false;

    // A fitted size is stored only for a resizable layout in one of the two plots modes, and only
    // when it differs from the content.
    if (layout.resizable && (r.width != layout.content.getWidth() || r.height != layout.content.getHeight())) {
        const int mode = computeEditorLayout(makeLayoutInput()).mode;
        if (mode == plotsAndMeters) {
            viewState.width.exchange(r.width);
            viewState.height.exchange(r.height);
        } else if (mode == plotsOnly) {
            viewState.width.exchange(r.width + layout::meterColumnSpare);
            viewState.height.exchange(r.height);
        }
    }
    // A Window size lowered to fit the display is stored like any other, so
    // that the settings show the one in force.
    viewState.settings[rowWindowSize].exchange(std::clamp(r.index, 0, count - 1));
    viewState.sizeChosen.exchange(true);
    // The constructor reads the change counter only after this call, so its own timer does not
    // treat this bump as a new change.
    viewState.changeCounter.fetch_add(1);
    return true;
}

juce::Rectangle<int> VanaLumeEditor::settingsPanelBounds() const {
    const int W = layout.content.getWidth(), H = layout.content.getHeight();
    // With no plots or phase on the left, the panel covers the whole content; otherwise it takes
    // at most settingsPanelWidth at the right edge.
    const bool leftTools = !layout.plots.isEmpty() || !layout.phase.isEmpty();
    const int panelWidth = leftTools ? std::min(W, layout::settingsPanelWidth) : W;
    return {W - panelWidth, 0, panelWidth, H};
}

void VanaLumeEditor::setSettingsOpen(bool open) {
    if (open) {
        // The panel is refreshed before it shows, and updateLayout runs with settingsOpen set so
        // the layout makes room for it.
        settingsPanel.refresh();
        settingsOpen = true;
        updateLayout();
        settingsPanel.slideIn(settingsPanelBounds(), true);
    } else {
        settingsPanel.open = false;
        settingsPanel.endPresetRename(false);
        // Hides the document view, so it is not showing when the panel next opens.
        settingsPanel.documentView.setVisible(false);
        // A visible panel slides out; a hidden one has its animation stopped and stays hidden.
        if (settingsPanel.isVisible()) {
            settingsPanel.slideOut();
        } else {
            settingsPanel.stopTimer();
            settingsPanel.setVisible(false);
        }
        settingsOpen = false;
        updateLayout();
    }
    if (topBar.gearButton.open != open) {
        topBar.gearButton.open = open;
        topBar.gearButton.repaint();
    }
}

}  // namespace vanalume
