// The kit's paint costs: a top-bar-sized key track (the six tool keys), a
// glass card and the Hold button (held, mid-pulse), each into an image at
// scale 1 and 2. "allocs" counts heap allocations per paint once warm.
#include "AllocCounter.h"

#include "ui/Drawing.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vanalume;

// Paints with one graphics context for the whole run, as a warm window does.
template <typename PaintFn>
void paintLoop(benchmark::State& state, int w, int h, PaintFn&& paint) {
    const float scale = (float)state.range(0);
    juce::Image image(juce::Image::ARGB, (int)(w * scale), (int)(h * scale), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    for (int i = 0; i < 3; ++i) paint(g);  // warm caches (fonts, glyphs, layout)
    const auto before = bench::allocationCount();
    std::int64_t paints = 0;
    for (auto _ : state) {
        paint(g);
        ++paints;
    }
    state.counters["allocs"] = benchmark::Counter((double)(bench::allocationCount() - before) / (double)paints);
}

void BM_KitKeyTrack(benchmark::State& state) {
    KeyTrack track(KeyTrack::toggle, false, {"Spectrum", "Spectrograph", "Phase", "VU", "PPM", "LUFS"});
    track.itemOn = {true, true, false, true, true, true};
    track.hoverIndex = 2;
    track.setSize(track.getIdealWidth(), 31);
    paintLoop(state, track.getWidth(), 31, [&](juce::Graphics& g) { track.paint(g); });
}

void BM_KitGlassCard(benchmark::State& state) {
    const Theme& theme = *getTheme(false, 0);
    paintLoop(state, 360, 200, [&](juce::Graphics& g) { drawGlassCard(g, {4, 4, 352, 192}, theme); });
}

void BM_KitHoldButton(benchmark::State& state) {
    HoldButton hold;
    hold.active = true;
    hold.animationTime = 0.7;
    hold.setSize(hold.getIdealWidth(), 43);
    paintLoop(state, hold.getWidth(), 43, [&](juce::Graphics& g) { hold.paint(g); });
}

}  // namespace

BENCHMARK(BM_KitKeyTrack)->Arg(1)->Arg(2);
BENCHMARK(BM_KitGlassCard)->Arg(1)->Arg(2);
BENCHMARK(BM_KitHoldButton)->Arg(1)->Arg(2);
