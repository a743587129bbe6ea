// The whole editor: painted at 1120 x 680 at scale 1 and 2 with the panels
// showing live data, and one refresh tick with freshly published blocks
// (spectrum, one spectrograph column, meters, goniometer pairs). Budgets: the
// plots at most 2 ms and each meter panel at most 1 ms of a paint; the tick
// without painting well under 1 ms.
#include "AllocCounter.h"
#include "fixtures/editor_fixtures.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace vanalume;

struct LiveEditor {
    explicit LiveEditor(bool everyTool) {
        live.processor.viewState.sizeChosen = true;
        if (everyTool) live.processor.viewState.show[toolPhase] = true;
        live.prepare();
        live.play(2.0);
        editor = std::make_unique<VanaLumeEditor>(live.processor, std::vector<DisplayArea>{});  // as stored
        live.playWithTicks(*editor, 10);
        // The worker stops; the benchmark publishes by hand from here on.
        live.processor.releaseResources();
    }
    ~LiveEditor() { editor.reset(); }

    fixtures::LiveProcessor live;
    std::unique_ptr<VanaLumeEditor> editor;
};

void EditorPaint(benchmark::State& state) {
    LiveEditor e(state.range(1) != 0);
    const float scale = static_cast<float>(state.range(0));
    juce::Image image(juce::Image::ARGB, static_cast<int>(1120 * scale), static_cast<int>(680 * scale), true);
    for (auto _ : state) {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        e.editor->paintEntireComponent(g, true);
    }
    state.counters["plotsMs"] = e.editor->plotsPanel.plotView.lastPaintMs;
    state.counters["metersMs"] =
        e.editor->vuPanel.lastPaintMs + e.editor->ppmPanel.lastPaintMs + e.editor->loudnessPanel.lastPaintMs;
}

void EditorTick(benchmark::State& state) {
    LiveEditor e(true);
    auto& engine = e.live.processor.engine;
    SpectrographColumn column{};
    column.bandLayoutGeneration = engine.publishedSpectrum->bandLayoutGeneration;
    column.bandCount = engine.publishedSpectrum->bandCount;
    column.channelCount = 2;
    for (int i = 0; i < column.bandCount; ++i) column.level[0][i] = column.level[1][i] = -40.0f;
    std::uint64_t allocations = 0;
    std::int64_t ticks = 0;
    for (auto _ : state) {
        {
            SpinLock::Scoped guard(engine.publishLock);
            ++engine.publishedSpectrum->sequence;
            engine.publishedMeters.peakSinceRead[0] = 0.5;
        }
        engine.columnFifo.push(column);
        engine.goniometer->written.fetch_add(1600);  // 33 ms of pairs at 48 kHz
        const auto before = bench::allocationCount();
        e.editor->timerCallback();
        allocations += bench::allocationCount() - before;
        ++ticks;
    }
    state.counters["allocsPerTick"] = ticks > 0 ? static_cast<double>(allocations) / static_cast<double>(ticks) : 0.0;
}

}  // namespace

BENCHMARK(EditorPaint)->Args({1, 0})->Args({2, 0})->Args({1, 1})->Args({2, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(EditorTick)->Unit(benchmark::kMicrosecond);
