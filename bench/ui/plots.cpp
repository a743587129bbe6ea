// Plots panel paints at the size it has in the default 1120 x 680 editor
// (724 x 583), at scale 1 and 2: the spectrum in each style at 1/48 octave
// with 32768-point FFT traces, and spectrum + spectrograph with a new column
// on every tick and the hover readout on.
#include <benchmark/benchmark.h>

#include "fixtures/PlotFixtures.h"
#include "ui/plots/PlotsPanel.h"

#include <memory>

namespace {

using namespace vanalume;

const plotfixture::Fixture& fineFixture() {
    plotfixture::Setup s;
    s.signal = plotfixture::Signal::pink;
    s.bands = bandsFortyEighth;
    s.fftOption = 4;
    s.seconds = 3.0;
    return plotfixture::cached(s);
}

struct Bench {
    Bench(int style, int deviceScale) : snapshot(makeSpectrumSnapshot()), scale(deviceScale) {
        const auto& f = fineFixture();
        copySpectrumSnapshot(*snapshot, *f.snapshot);
        panel.setSize(724, 583);
        SpectrumOptions o;
        o.style = style;
        panel.plotView.snapshot = snapshot.get();
        panel.setOptions(o, bandsFortyEighth, decaySlow);
        panel.plotView.spectrumArrived();
        for (const auto& c : f.columns) panel.plotView.spectrograph.pushColumn(c);
        image = juce::Image(juce::Image::ARGB, 724 * scale, 583 * scale, true);
        paint();  // builds the maps
    }
    void paint() {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(static_cast<float>(scale)));
        panel.paintEntireComponent(g, false);
    }
    std::unique_ptr<SpectrumSnapshot> snapshot;
    PlotsPanel panel;
    juce::Image image;
    int scale;
};

void BM_PlotsSpectrumStyle(benchmark::State& state) {
    Bench b(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        b.panel.plotView.spectrumArrived();
        b.paint();
    }
    state.counters["viewMs"] = b.panel.plotView.lastPaintMs;
}
BENCHMARK(BM_PlotsSpectrumStyle)
    ->ArgNames({"style", "scale"})
    ->ArgsProduct({{styleBars, styleLine, styleBarsFft}, {1, 2}})
    ->Unit(benchmark::kMillisecond);

// Editor tick with new data: a column arrives, the spectrum changed, the
// pointer hovers at 1 kHz with the peak marker on.
void BM_PlotsLive(benchmark::State& state) {
    Bench b(styleBarsFft, static_cast<int>(state.range(0)));
    auto o = b.panel.options;
    o.peakTracking = true;
    b.panel.setOptions(o, bandsFortyEighth, decaySlow);
    b.panel.plotView.setHoverFrequency(1000.0);
    const auto& columns = fineFixture().columns;
    size_t next = 0;
    double viewMs = 0.0;
    for (auto _ : state) {
        b.panel.plotView.spectrograph.pushColumn(columns[next]);
        next = (next + 1) % columns.size();
        b.panel.plotView.spectrumArrived();
        b.paint();
        viewMs += b.panel.plotView.lastPaintMs;
    }
    state.counters["viewMs"] = viewMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PlotsLive)->ArgNames({"scale"})->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
