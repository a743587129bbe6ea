// PPM panel: one refresh tick (updateMeters) plus a paint into an image, for
// each scale type in stereo and each 5.1 view, at scale 1 and 2. "allocs"
// counts heap allocations per tick once warm.
#include "AllocCounter.h"

#include "plugin/Published.h"
#include "ui/meters/PpmPanel.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using vanalume::MeterSnapshot;
using vanalume::PpmPanel;

MeterSnapshot benchSnapshot(int type, int channels, int tick) {
    MeterSnapshot m;
    m.channels = channels;
    for (int i = 0; i < 6; ++i) {
        // Levels move every tick so the panel repaints for real.
        m.ppmLevelDb[i] = -20.0 + 6.0 * std::sin(0.3 * tick + i);
        m.ppmHoldDb[i] = m.ppmLevelDb[i] + 4.0;
        m.peakSinceRead[i] = 0.0;
    }
    m.ppmScaleType = m.ppmTypeSetting = type;
    m.ppmAlignment = -18.0;
    m.ppmMarkerSeconds = 2.0;
    m.momentary = -21.0;
    m.shortTerm = -22.0;
    m.integrated = -23.0;
    m.loudnessRange = 5.0;
    m.target = -23.0;
    for (int i = 0; i < 6; ++i) m.channelLoudness[i] = i == 3 ? -INFINITY : -26.0 - i;
    return m;
}

void paintTicks(benchmark::State& state, PpmPanel& panel, int type, int channels, float scale) {
    const int w = panel.getWidth(), h = panel.getHeight();
    juce::Image image(juce::Image::ARGB, (int)std::ceil(w * scale), (int)std::ceil(h * scale), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    int tick = 0;
    for (int i = 0; i < 3; ++i) {  // warm caches (fonts, glyphs)
        panel.updateMeters(benchSnapshot(type, channels, tick++));
        panel.paintEntireComponent(g, true);
    }
    const auto before = vanalume::bench::allocationCount();
    std::int64_t ticks = 0;
    for (auto _ : state) {
        panel.updateMeters(benchSnapshot(type, channels, tick++));
        panel.paintEntireComponent(g, true);
        ++ticks;
    }
    state.counters["allocs"] =
        benchmark::Counter((double)(vanalume::bench::allocationCount() - before) / (double)ticks);
}

void BM_PpmStereo(benchmark::State& state) {
    PpmPanel panel;
    panel.setSize(288, 142);
    paintTicks(state, panel, (int)state.range(0), 2, (float)state.range(1));
}
BENCHMARK(BM_PpmStereo)->ArgsProduct({{0, 1, 2, 3, 4}, {1, 2}})->Unit(benchmark::kMicrosecond);

void BM_PpmSurround(benchmark::State& state) {
    static const int heights[5] = {186, 232, 238, 178, 198};
    PpmPanel panel;
    panel.surroundView = (int)state.range(0);
    panel.setSize(288, heights[state.range(0)]);
    paintTicks(state, panel, 2, 6, (float)state.range(1));
}
BENCHMARK(BM_PpmSurround)->ArgsProduct({{0, 1, 2, 3, 4}, {1, 2}})->Unit(benchmark::kMicrosecond);

}  // namespace
