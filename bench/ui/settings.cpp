// Settings panel: a row change as the user makes it (the value written, the
// panel refreshed: preset label, layout of every section, paint), and the
// document viewer laid out and painted with the longest shipped text, at
// scale 1 and 2. The panel repaints only on user actions; no budget, but a
// click should stay far below a frame.
#include "plugin/Settings.h"
#include "plugin/State.h"
#include "plugin/ViewState.h"
#include "ui/JuceCompat.h"
#include "ui/SettingsPanel.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vanalume;

void paintInto(juce::Component& c, juce::Image& image, float scale) {
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    c.paintEntireComponent(g, true);
}

void BM_SettingsRowChangeAndPaint(benchmark::State& state) {
    const float scale = (float)state.range(0);
    ViewState view;
    view.openGroups = 0xff;
    const juce::String folder;
    SettingsPanel panel(view, folder);
    panel.setSize(340, 680);
    juce::Image image(juce::Image::ARGB, (int)(340 * scale), (int)(680 * scale), true);
    int value = 0;
    for (auto _ : state) {
        value = (value + 1) % 5;
        panel.rowMenuResult(rowFftSize, value + 1);
        paintInto(panel, image, scale);
    }
}
BENCHMARK(BM_SettingsRowChangeAndPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A saved state whose preset name is "Mix" and then the given number of
// characters in all, restored while a preset of the name's first 48
// characters exists: one paint of the panel showing it (scale 1).
void BM_SettingsPaintLongPresetName(benchmark::State& state) {
    const int length = (int)state.range(0);
    juce::TemporaryFile home;
    const auto dir = home.getFile();
    dir.createDirectory();
    const juce::String folder = dir.getFullPathName();
    ViewState view;
    SettingsPanel panel(view, folder);
    panel.setSize(340, 680);
    const auto name = "Mix" + juce::String::repeatedString("x", length - 3);
    panel.savePresetAs(name.substring(0, 48));

    ViewState saved;
    saved.setPresetName(name);
    juce::MemoryBlock block;
    saveViewState(saved, block);
    restoreViewState(view, block.getData(), (int)block.getSize());
    panel.refresh();

    juce::Image image(juce::Image::ARGB, 340, 680, true);
    for (auto _ : state) paintInto(panel, image, 1.0f);
    state.counters["labelChars"] = (double)panel.presetLabel.length();
    dir.deleteRecursively();
}
BENCHMARK(BM_SettingsPaintLongPresetName)
    ->Arg(4048)
    ->Arg(16048)
    ->Arg(64048)
    ->Arg((1 << 20) - 4096)
    ->Unit(benchmark::kMillisecond);

// A label of the given length (no state or file gives one longer than a
// preset name any more), cut to the box with an ellipsis: one paint of the
// panel (scale 1), and the texts it measures.
void BM_SettingsPaintLongPresetLabel(benchmark::State& state) {
    ViewState view;
    const juce::String folder;
    SettingsPanel panel(view, folder);
    panel.setSize(340, 680);
    panel.presetLabel = "Mix" + juce::String::repeatedString("y", (int)state.range(0) - 5) + " *";
    juce::Image image(juce::Image::ARGB, 340, 680, true);
    const auto measured = compat::textMeasurements;
    for (auto _ : state) paintInto(panel, image, 1.0f);
    state.counters["measurements"] =
        benchmark::Counter((double)(compat::textMeasurements - measured), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SettingsPaintLongPresetLabel)
    ->Arg(48)
    ->Arg(4048)
    ->Arg(16048)
    ->Arg(64048)
    ->Unit(benchmark::kMillisecond);

void BM_DocumentOpenAndPaint(benchmark::State& state) {
    const float scale = (float)state.range(0);
    ViewState view;
    const juce::String folder;
    SettingsPanel panel(view, folder);
    panel.setSize(340, 680);
    juce::Image image(juce::Image::ARGB, (int)(340 * scale), (int)(680 * scale), true);
    for (auto _ : state) {
        panel.openDocument(0);
        paintInto(panel, image, scale);
    }
}
BENCHMARK(BM_DocumentOpenAndPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_DocumentScrollPaint(benchmark::State& state) {
    const float scale = (float)state.range(0);
    ViewState view;
    const juce::String folder;
    SettingsPanel panel(view, folder);
    panel.setSize(340, 680);
    panel.openDocument(0);
    juce::Image image(juce::Image::ARGB, (int)(340 * scale), (int)(680 * scale), true);
    int tick = 0;
    for (auto _ : state) {
        panel.documentView.scrollBy((++tick % 40) < 20 ? -0.1f : 0.1f);
        paintInto(panel, image, scale);
    }
}
BENCHMARK(BM_DocumentScrollPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
