// Pictures of the plots panel: the spectrum in each style and channel view,
// 5.1 with the LFE trace, each band resolution, the weightings, the message
// at an unsupported rate, zoomed axes with the overlays, the spectrograph
// vertical and horizontal, in both palettes. Fed from snapshots the analysis
// engine measured from a -18 dBFS sine, pink noise and silence.
#include "render/Render.h"

#include "fixtures/PlotFixtures.h"
#include "ui/Drawing.h"
#include "ui/EditorLayout.h"
#include "ui/Theme.h"
#include "ui/plots/PlotsPanel.h"

#include <memory>

namespace {

using namespace vanalume;
using plotfixture::Signal;

const plotfixture::Fixture& fixture(Signal signal, int bands = bandsThird, int channels = 2, int weighting = 0,
                                    int fftOption = 3) {
    plotfixture::Setup s;
    s.signal = signal;
    s.bands = bands;
    s.channels = channels;
    s.weighting = weighting;
    s.fftOption = fftOption;
    s.seconds = 2.0;
    return plotfixture::cached(s);
}

// The panel on its card as the editor places it (the card's inset around
// it): the panel's title and legend run to its own edges by design.
class Card : public juce::Component {
public:
    Card(juce::Component& content, const Theme* palette) : theme(palette) {
        setOpaque(true);
        addAndMakeVisible(content);
    }
    void paint(juce::Graphics& g) override {
        g.fillAll(theme->background);
        drawGlassCard(g, getLocalBounds(), *theme);
    }
    void resized() override {
        if (auto* content = getChildComponent(0)) content->setBounds(getLocalBounds().reduced(layout::plotsCardInset));
    }
    const Theme* theme;
};

// A plots panel of the default editor's size showing a fixture; the
// spectrograph gets the fixture's columns (pink noise first, then the given
// signal) so that it carries a picture.
struct Scene {
    explicit Scene(const plotfixture::Fixture& f, SpectrumOptions o = {}, int w = 724, int h = 583,
                   const Theme* palette = getTheme(false, 0))
        : snapshot(makeSpectrumSnapshot()), card(panel, palette) {
        copySpectrumSnapshot(*snapshot, *f.snapshot);
        panel.setTheme(palette);
        card.setSize(w + 2 * layout::plotsCardInset, h + 2 * layout::plotsCardInset);
        auto& view = panel.plotView;
        view.snapshot = snapshot.get();
        panel.setOptions(o, static_cast<Bands>(snapshot->bands), static_cast<Decay>(snapshot->decay));
        view.spectrumArrived();
        const auto& pink = fixture(Signal::pink, snapshot->bands, snapshot->lfeTrace ? 6 : 2, snapshot->weighting);
        if (&pink != &f)
            for (const auto& c : pink.columns) view.spectrograph.pushColumn(c);
        for (const auto& c : f.columns) view.spectrograph.pushColumn(c);
    }
    std::unique_ptr<SpectrumSnapshot> snapshot;
    PlotsPanel panel;
    Card card;
};

const char* styleNames[3] = {"bars", "line", "fft"};
const char* viewNames[4] = {"stereo", "l", "r", "sum"};

}  // namespace

VANALUME_RENDER(plotsStyles) {
    const auto& pink = fixture(Signal::pink);
    for (int style = 0; style < 3; ++style)
        for (int view = 0; view < 4; ++view) {
            SpectrumOptions o;
            o.style = style;
            o.channelView = view;
            Scene scene(pink, o);
            ctx.snapshot(scene.card, juce::String("plots-") + styleNames[style] + "-" + viewNames[view]);
        }
    // 5.1: one main trace and the LFE trace.
    const auto& surround = fixture(Signal::pink, bandsThird, 6);
    for (int style = 0; style < 3; ++style) {
        SpectrumOptions o;
        o.style = style;
        o.singleTrace = o.surround = o.showLfeTrace = true;
        Scene scene(surround, o);
        ctx.snapshot(scene.card, juce::String("plots-") + styleNames[style] + "-51");
    }
}

VANALUME_RENDER(plotsBands) {
    for (int bands = bandsOctave; bands <= bandsFortyEighth; ++bands) {
        Scene scene(fixture(Signal::sine, bands));
        ctx.snapshot(scene.card, "plots-bands-" + juce::String(bands) + "-sine");
    }
    for (int weighting = 1; weighting <= 2; ++weighting) {
        Scene scene(fixture(Signal::pink, bandsSixth, 2, weighting));
        ctx.snapshot(scene.card, juce::String("plots-weighting-") + (weighting == 1 ? "a" : "c"));
    }
    Scene silence(fixture(Signal::silence));
    ctx.snapshot(silence.card, "plots-silence");
    // 32768-point FFT trace at 1/48 octave.
    Scene fine(fixture(Signal::pink, bandsFortyEighth, 2, 0, 4));
    ctx.snapshot(fine.card, "plots-fft32768-48");
}

VANALUME_RENDER(plotsMessage) {
    SpectrumOptions o;
    o.spectrumAvailable = false;
    o.sampleRate = 32000.0;
    Scene scene(fixture(Signal::pink), o);
    ctx.snapshot(scene.card, "plots-unsupported-32k");
    Scene narrow(fixture(Signal::pink), o, 330, 400);
    ctx.snapshot(narrow.card, "plots-unsupported-32k-narrow");
    o.showSpectrum = false;
    Scene alone(fixture(Signal::pink), o);
    ctx.snapshot(alone.card, "plots-unsupported-32k-spectrograph");
}

VANALUME_RENDER(plotsZoom) {
    SpectrumOptions o;
    o.peakTracking = true;
    Scene scene(fixture(Signal::sine), o);
    auto& view = scene.panel.plotView;
    view.setZoomState(ZoomState{300.0, 3000.0, true, -60.0f, -10.0f, 0.6f});
    view.setHoverFrequency(1600.0);
    ctx.snapshot(scene.card, "plots-zoomed-hover-peak");

    view.clearHover();
    view.dragMode = selectFrequency;
    view.anchorHz = 700.0;
    view.endHz = 1400.0;
    ctx.snapshot(scene.card, "plots-selection-frequency");
    view.dragMode = selectLevel;
    view.anchorDb = -20.0f;
    view.endDb = -45.0f;
    ctx.snapshot(scene.card, "plots-selection-level");
    view.dragMode = dragNone;

    // Readout near the right edge flips left; 5.1 readout with the LFE row.
    view.setZoomState(ZoomState{});
    view.setHoverFrequency(15000.0);
    ctx.snapshot(scene.card, "plots-readout-flipped");
    SpectrumOptions s;
    s.singleTrace = s.surround = s.showLfeTrace = true;
    s.peakTracking = true;
    Scene surround(fixture(Signal::pink, bandsThird, 6), s);
    surround.panel.plotView.setHoverFrequency(60.0);
    ctx.snapshot(surround.card, "plots-readout-51");
}

VANALUME_RENDER(plotsSpectrograph) {
    const auto& sine = fixture(Signal::sine);
    SpectrumOptions o;
    o.showSpectrum = false;
    Scene vertical(sine, o);
    ctx.snapshot(vertical.card, "plots-spectrograph-vertical");
    o.horizontalSpectrograph = true;
    Scene horizontal(sine, o);
    horizontal.panel.plotView.setHoverFrequency(1000.0);
    ctx.snapshot(horizontal.card, "plots-spectrograph-horizontal");
    SpectrumOptions both;
    both.horizontalSpectrograph = true;
    both.peakTracking = true;
    Scene withSpectrum(sine, both);
    withSpectrum.panel.plotView.setHoverFrequency(1000.0);
    ctx.snapshot(withSpectrum.card, "plots-spectrograph-horizontal-spectrum");
    // Vertical under the spectrum with the frequency selection across both.
    Scene selecting(sine);
    auto& view = selecting.panel.plotView;
    view.dragMode = selectFrequency;
    view.anchorHz = 500.0;
    view.endHz = 2000.0;
    ctx.snapshot(selecting.card, "plots-spectrograph-selection");
}

VANALUME_RENDER(plotsDaylight) {
    const auto* dayPalette = getTheme(true, 0);
    for (int style = 0; style < 3; ++style) {
        SpectrumOptions o;
        o.style = style;
        o.peakTracking = true;
        Scene scene(fixture(Signal::pink), o, 724, 583, dayPalette);
        scene.panel.plotView.setHoverFrequency(250.0);
        ctx.snapshot(scene.card, juce::String("plots-daylight-") + styleNames[style]);
    }
    SpectrumOptions o;
    o.horizontalSpectrograph = true;
    Scene scene(fixture(Signal::sine), o, 724, 583, getTheme(true, 2));
    ctx.snapshot(scene.card, "plots-daylight-violet-horizontal");
    // A narrow panel with its two header rows.
    Scene narrow(fixture(Signal::pink), {}, 300, 420, dayPalette);
    ctx.snapshot(narrow.card, "plots-daylight-narrow");
}
