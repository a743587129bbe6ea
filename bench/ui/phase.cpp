// Phase panel paints: the goniometer with a full ring of new pairs on every
// tick, and the 5.1 balance display, at scale 1 and 2.
#include "plugin/Published.h"
#include "ui/EditorLayout.h"
#include "ui/meters/PhasePanel.h"
#include "ui/meters/PpmPanel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace vanalume;

// The panel's size in a 1120 x 680 editor showing every tool.
juce::Rectangle<int> panelBounds(bool surround) {
    EditorLayoutInput in;
    for (bool& shown : in.show) shown = true;
    in.surroundSession = surround;
    return computeEditorLayout(in).phase.reduced(layout::plotsCardInset);
}

void paintPhase(benchmark::State& state, int mode) {
    const int scale = (int)state.range(0);
    PhasePanel panel;
    panel.mode = mode;
    const auto bounds = panelBounds(mode == phaseModeSurround);
    const int kWidth = bounds.getWidth(), kHeight = bounds.getHeight();
    panel.setSize(kWidth, kHeight);
    state.SetLabel(std::to_string(kWidth) + " x " + std::to_string(kHeight));

    // Two blocks of correlated noise, alternated so every tick brings new pairs.
    std::mt19937 rng(11);
    std::normal_distribution<float> n(0.0f, 0.2f);
    std::vector<float> left(2 * 4096), right(2 * 4096);
    for (size_t i = 0; i < left.size(); ++i) {
        const float common = n(rng);
        left[i] = common + 0.5f * n(rng);
        right[i] = common + 0.5f * n(rng);
    }

    MeterSnapshot block;
    block.channels = mode == phaseModeSurround ? 6 : 2;
    block.correlationValid = true;
    const double loudness[6] = {-21.0, -22.0, -19.0, -30.0, -28.0, -29.0};
    for (int i = 0; i < 6; ++i) {
        block.ppmLevelDb[i] = -18.0 + 2.0 * i;
        block.channelLoudness[i] = loudness[i];
    }
    const PpmScale ppmScale;

    juce::Image image(juce::Image::ARGB, kWidth * scale, kHeight * scale, true);
    int tick = 0;
    for (auto _ : state) {
        block.correlation = 0.5 + 0.01 * (tick % 7);
        block.ppmLevelDb[0] = -18.0 - (tick % 5);
        panel.updateMeters(block, ppmScale);
        const size_t offset = (size_t)(tick % 2) * 4096;
        panel.pushGoniometerSamples(left.data() + offset, right.data() + offset, 4096);
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale((float)scale));
        panel.paintEntireComponent(g, true);
        ++tick;
    }
}

void BM_PhaseGoniometer4096(benchmark::State& state) { paintPhase(state, phaseModeStereo); }
void BM_PhaseSurroundBalance(benchmark::State& state) { paintPhase(state, phaseModeSurround); }

}  // namespace

BENCHMARK(BM_PhaseGoniometer4096)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhaseSurroundBalance)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
