// The kit's paint costs: a top-bar-sized key track (the six tool keys), a
// glass card and the Hold button (held, mid-pulse), each into an image at
// scale 1 and 2. "allocs" counts heap allocations per paint once warm: into
// an image they are the software renderer's own (edge tables per shape and
// glyph); the *Calls benchmarks paint into a context that draws nothing, so
// their count is what the widget code itself allocates.
#include "AllocCounter.h"

#include "ui/Drawing.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vanalume;

// The timed paints after three that warm the caches (fonts, glyphs, layout),
// with the heap allocations per paint as the counter "allocs".
template <typename PaintFn>
void countedLoop(benchmark::State& state, juce::Graphics& g, PaintFn& paint) {
    for (int i = 0; i < 3; ++i) paint(g);
    const auto before = bench::allocationCount();
    std::int64_t paints = 0;
    for (auto _ : state) {
        paint(g);
        ++paints;
    }
    state.counters["allocs"] = benchmark::Counter((double)(bench::allocationCount() - before) / (double)paints);
}

// Paints with one graphics context for the whole run, as a warm window does.
template <typename PaintFn>
void paintLoop(benchmark::State& state, int w, int h, PaintFn&& paint) {
    const float scale = (float)state.range(0);
    juce::Image image(juce::Image::ARGB, (int)(w * scale), (int)(h * scale), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    countedLoop(state, g, paint);
}

// A graphics context that records nothing: isolates the widget's own work.
class NullContext : public juce::LowLevelGraphicsContext {
public:
    bool isVectorDevice() const override { return false; }
    void setOrigin(juce::Point<int>) override {}
    void addTransform(const juce::AffineTransform&) override {}
    float getPhysicalPixelScaleFactor() override { return scale; }
    bool clipToRectangle(const juce::Rectangle<int>&) override { return true; }
    bool clipToRectangleList(const juce::RectangleList<int>&) override { return true; }
    void excludeClipRectangle(const juce::Rectangle<int>&) override {}
    void clipToPath(const juce::Path&, const juce::AffineTransform&) override {}
    void clipToImageAlpha(const juce::Image&, const juce::AffineTransform&) override {}
    bool clipRegionIntersects(const juce::Rectangle<int>&) override { return true; }
    juce::Rectangle<int> getClipBounds() const override { return {0, 0, 4000, 4000}; }
    bool isClipEmpty() const override { return false; }
    void saveState() override {}
    void restoreState() override {}
    void beginTransparencyLayer(float) override {}
    void endTransparencyLayer() override {}
    void setFill(const juce::FillType&) override {}
    void setOpacity(float) override {}
    void setInterpolationQuality(juce::Graphics::ResamplingQuality) override {}
    void fillRect(const juce::Rectangle<int>&, bool) override {}
    void fillRect(const juce::Rectangle<float>&) override {}
    void fillRectList(const juce::RectangleList<float>&) override {}
    void fillPath(const juce::Path&, const juce::AffineTransform&) override {}
    void drawImage(const juce::Image&, const juce::AffineTransform&) override {}
    void drawLine(const juce::Line<float>&) override {}
    void setFont(const juce::Font& f) override { font = f; }
    const juce::Font& getFont() override { return font; }
    void drawGlyph(int, const juce::AffineTransform&) override {}

    float scale = 1.0f;

private:
    juce::Font font;
};

template <typename PaintFn>
void callLoop(benchmark::State& state, PaintFn&& paint) {
    NullContext context;
    context.scale = (float)state.range(0);
    juce::Graphics g(context);
    countedLoop(state, g, paint);
}

void BM_KitKeyTrackCalls(benchmark::State& state) {
    KeyTrack track(KeyTrack::toggle, false, {"Spectrum", "Spectrograph", "Phase", "VU", "PPM", "LUFS"});
    track.itemOn = {true, true, false, true, true, true};
    track.hoverIndex = 2;
    track.setSize(track.getIdealWidth(), 31);
    callLoop(state, [&](juce::Graphics& g) { track.paint(g); });
}

void BM_KitHoldButtonCalls(benchmark::State& state) {
    HoldButton hold;
    hold.active = true;
    hold.setSize(hold.getIdealWidth(), 43);
    callLoop(state, [&](juce::Graphics& g) {
        hold.animationTime += 0.033;  // a new pulse phase every paint, as while held
        hold.paint(g);
    });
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
BENCHMARK(BM_KitKeyTrackCalls)->Arg(1)->Arg(2);
BENCHMARK(BM_KitHoldButtonCalls)->Arg(1)->Arg(2);
