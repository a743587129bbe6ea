// The plug-in's editor window. It owns the look-and-feel, one content
// component that holds every panel in logical (unscaled) coordinates and is
// scaled by the Window size setting, the top bar, the plots panel, the meter
// panels, the phase panel and the settings panel, and private copies of what
// the analysis engine publishes.
//
// A 33 ms timer carries the published spectrum, spectrograph columns, meter
// values and goniometer samples into the panels and reacts to view-state
// changes made elsewhere (a host state restore, the settings panel). User
// actions arrive as callbacks from the children and become view-state writes,
// engine requests or a new layout. Message thread only.
#pragma once

#include "plugin/DisplaySmoother.h"
#include "plugin/Published.h"
#include "plugin/ViewState.h"
#include "ui/EditorLayout.h"
#include "ui/JuceCompat.h"
#include "ui/SettingsPanel.h"
#include "ui/ThemedLookAndFeel.h"
#include "ui/TopBar.h"
#include "ui/meters/LoudnessPanel.h"
#include "ui/meters/PhasePanel.h"
#include "ui/meters/PpmPanel.h"
#include "ui/meters/VuPanel.h"
#include "ui/plots/PlotsPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vanalume {

class VanaLumeProcessor;
class Analysis;

class VanaLumeEditor : public juce::AudioProcessorEditor, public juce::Timer {
public:
    // The last 120 paint durations (ms) of one kind, for the paint log.
    struct PaintTimeRing {
        double times[120] = {};
        int next = 0;
        int count = 0;

        void push(double v);
        double average() const;
        double worst() const;
    };

    // The parent of every panel; opaque, painted by the editor's paintContent.
    class Content : public juce::Component {
    public:
        explicit Content(VanaLumeEditor& owner);
        void paint(juce::Graphics& g) override;

        VanaLumeEditor* editor;
    };

    // Opens fitted to the desktop's displays.
    explicit VanaLumeEditor(VanaLumeProcessor& owner);
    // Opens fitted to the given displays in place of the desktop's (none: as
    // stored), so that what opens does not depend on the machine's screen.
    VanaLumeEditor(VanaLumeProcessor& owner, const std::vector<DisplayArea>& displays);
    ~VanaLumeEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void paintContent(juce::Graphics& g);

    // Handlers of the children's callbacks.
    void handleStyle(Style s);
    void handleTool(Tool tool);
    void handleHold();
    void handleSettingsButton();
    void handleZoom(const ZoomState& zoom);
    void handleSettingsClose();
    void handleSettingsChanged();
    void handleVuReset();
    void handleBands(Bands b);
    void handleDecay(Decay d);
    void handleChannelView(ChannelView c);
    void handlePpmReset();
    void handleLoudnessPause();
    void handleLoudnessReset();

    // Theme and settings propagation.
    void applyTheme();
    void applyViewState();
    std::int64_t viewSignature() const;
    void pushSettingsToPanels();
    void updatePpmBalanceAllowed();
    SpectrumOptions makeSpectrumOptions() const;

    // Layout.
    EditorLayoutInput makeLayoutInput() const;
    void updateLayout();
    void applyLayout();
    // The window size on opening, on the given displays; true when it changed
    // the view state.
    bool chooseInitialWindowSize(const std::vector<DisplayArea>& displays);
    // The desktop's displays as the window system reports them.
    static std::vector<DisplayArea> desktopDisplays();
    int toWindowPixels(int v) const;
    int fromWindowPixels(int v) const;
    void setSettingsOpen(bool open);
    // Where the open settings panel sits: at the right edge beside the plots
    // or the phase view, over the whole content otherwise.
    juce::Rectangle<int> settingsPanelBounds() const;

    // True while the editor sits in a window that nobody can see: hidden by
    // the host (which may keep the editor), minimised, or inside a hidden
    // window. An editor without a window (pictures, tests) is not hidden.
    bool windowHidden() const;

    // Input facts.
    bool isSurroundSession() const;
    bool monoBus() const;
    bool monoInput() const;
    bool singleTrace() const;
    bool spectrumAvailable() const;

    // The paint-log line written to standard error on close when
    // VANALUME_PAINT_LOG is set and not empty.
    juce::String paintLogLine() const;

    // First in: in place before any member makes an X request.
    compat::XErrorShield xErrorShield;
    VanaLumeProcessor& processor;
    ViewState& viewState;
    Analysis& analysis;
    ThemedLookAndFeel lookAndFeel;
    Content content;
    int appliedWindowSize = 1;
    int appliedMetersMode = 0;
    int appliedSurroundView = 0;
    int metersOnlyHeight = 0;
    TopBar topBar;
    PlotsPanel plotsPanel;
    VuPanel vuPanel;
    PpmPanel ppmPanel;
    LoudnessPanel loudnessPanel;
    PhasePanel phasePanel;
    juce::String presetFolder;
    SettingsPanel settingsPanel;
    EditorLayout layout;
    bool layoutInProgress = false;
    // The layout in force is that of a host's size below the minimum, which
    // was not stored; the next real size starts from the stored size again.
    bool passingSizeLaidOut = false;
    bool settingsOpen = false;
    bool dualMonoShown = false;
    int seenRestoreCounter = -1;
    int seenChangeCounter = -1;
    std::int64_t lastViewSignature = -1;
    std::unique_ptr<SpectrumSnapshot> displaySnapshot;
    std::unique_ptr<SpectrumSnapshot> rawSnapshot;
    DisplaySmoother displaySmoother;
    std::unique_ptr<SpectrographColumn> columnBuffer;
    MeterSnapshot meterCopy;
    alignas(32) float goniometerLeft[4096] = {};
    alignas(32) float goniometerRight[4096] = {};
    std::int64_t goniometerReadCount = 0;
    int lastGoniometerPairs = 0;  // pairs handed to the phase panel on the last tick
    bool hiddenOnLastTick = false;
    double openTimeMs = 0.0;
    int seenPlotPaintCount = 0;
    PaintTimeRing plotPaintTimes, meterPaintTimes;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VanaLumeEditor)
};

}  // namespace vanalume
