// VU and loudness panels: one refresh tick (updateMeters with a moving meter
// block) plus the paint it causes, at the panels' editor sizes, at scale 1 and
// 2. Budget: 1 ms per panel on one core.
#include "fixtures/meter_fixtures.h"
#include "ui/meters/LoudnessPanel.h"
#include "ui/meters/VuPanel.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace vanalume;

// The programme fixture with every reading moved a little per tick.
MeterSnapshot movingBlock(int channels, int tick) {
    MeterSnapshot b = fixtures::programme(channels);
    const double wobble = std::sin(tick * 0.37);
    for (int i = 0; i < 2; ++i) {
        b.vuLevelDb[i] += 3.0 * wobble;
        b.vuNeedle[i] = std::pow(10.0, b.vuLevelDb[i] / 20.0);
    }
    b.momentary += 4.0 * wobble;
    b.shortTerm += 2.0 * wobble;
    b.integrated += 0.1 * wobble;
    b.truePeakMax += 0.5 * wobble;
    b.truePeakMax51 = b.truePeakMax;
    b.loudnessSeconds += tick * 0.033;
    return b;
}

template <typename Panel>
void tickAndPaint(benchmark::State& state, Panel& panel, int w, int h, int channels) {
    const float scale = (float)state.range(0);
    panel.setSize(w, h);
    juce::Image image(juce::Image::ARGB, (int)(w * scale), (int)(h * scale), true);
    int tick = 0;
    for (auto _ : state) {
        panel.updateMeters(movingBlock(channels, ++tick));
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        panel.paintEntireComponent(g, true);
    }
    state.counters["paintMs"] = panel.lastPaintMs;
}

void VuPanelStereo(benchmark::State& state) {
    VuPanel panel;
    tickAndPaint(state, panel, 288, 112, 2);
}

void VuPanelCompact(benchmark::State& state) {
    VuPanel panel;
    panel.compact = true;
    tickAndPaint(state, panel, 206, 81, 2);
}

void LoudnessPanelStereo(benchmark::State& state) {
    LoudnessPanel panel;
    tickAndPaint(state, panel, 288, 237, 2);
}

void LoudnessPanel51(benchmark::State& state) {
    LoudnessPanel panel;
    tickAndPaint(state, panel, 288, 237, 6);
}

void LoudnessPanelCompact51(benchmark::State& state) {
    LoudnessPanel panel;
    panel.compact = true;
    tickAndPaint(state, panel, 206, 136, 6);
}

// A tick whose readings did not change: compares and returns, no paint.
void MeterPanelsSteadyTick(benchmark::State& state) {
    VuPanel vu;
    LoudnessPanel loudness;
    const MeterSnapshot b = fixtures::programme();
    vu.updateMeters(b);
    loudness.updateMeters(b);
    for (auto _ : state) {
        vu.updateMeters(b);
        loudness.updateMeters(b);
        benchmark::DoNotOptimize(vu.readoutShown[0] + loudness.shownMomentary);
    }
}

}  // namespace

BENCHMARK(VuPanelStereo)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(VuPanelCompact)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoudnessPanelStereo)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoudnessPanel51)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoudnessPanelCompact51)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(MeterPanelsSteadyTick);
