// Settings panel: a row change as the user makes it (the value written, the
// panel refreshed: preset label, layout of every section, paint), and the
// document viewer laid out and painted with the longest shipped text, at
// scale 1 and 2. The panel repaints only on user actions; no budget, but a
// click should stay far below a frame.
#include "plugin/Settings.h"
#include "plugin/ViewState.h"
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
