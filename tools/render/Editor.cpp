// Pictures of the whole editor in its layouts: the defaults, every tool,
// plots only, meters only (normal and compact), every tool with compact
// meters, no tool, Auto meters on a short window, 5.1, Daylight, and the
// Window sizes 75 %, 125 % and 150 %, each with a sine and noise played
// through the processor.
#include "render/Render.h"

#include "fixtures/editor_fixtures.h"

#include <functional>

namespace {

using namespace vanalume;

void picture(vanalume::render::Context& ctx, const juce::String& name, int channels,
             const std::function<void(ViewState&)>& setUp) {
    fixtures::LiveProcessor live(channels);
    auto& view = live.processor.viewState;
    view.sizeChosen = true;
    setUp(view);
    live.prepare();
    live.play(2.0);
    VanaLumeEditor editor(live.processor, {});  // as stored, whatever the screen
    live.playWithTicks(editor, 20);
    ctx.snapshot(editor, name);
}

void showOnly(ViewState& view, std::initializer_list<int> tools) {
    for (auto& s : view.show) s = false;
    for (int t : tools) view.show[t] = true;
}

}  // namespace

VANALUME_RENDER(editor) {
    picture(ctx, "editor-defaults", 2, [](ViewState&) {});
    picture(ctx, "editor-every-tool", 2, [](ViewState& v) { v.show[toolPhase] = true; });
    picture(ctx, "editor-plots-only", 2, [](ViewState& v) { showOnly(v, {toolSpectrum, toolSpectrograph}); });
    picture(ctx, "editor-meters-only", 2, [](ViewState& v) { showOnly(v, {toolVu, toolPpm, toolLufs}); });
    picture(ctx, "editor-meters-only-compact", 2, [](ViewState& v) {
        showOnly(v, {toolVu, toolPpm, toolLufs});
        v.setSetting(rowMeters, 2);
    });
    picture(ctx, "editor-no-tool", 2, [](ViewState& v) { showOnly(v, {}); });
    picture(ctx, "editor-auto-compact", 2, [](ViewState& v) { v.height = 600; });
    picture(ctx, "editor-phase-and-meters", 2, [](ViewState& v) { showOnly(v, {toolPhase, toolVu, toolPpm, toolLufs}); });
    picture(ctx, "editor-surround", 6, [](ViewState& v) { v.show[toolPhase] = true; });
    picture(ctx, "editor-surround-meters-columns", 6, [](ViewState& v) {
        showOnly(v, {toolVu, toolPpm, toolLufs});
        v.setSetting(rowSurroundView, 1);
    });
    picture(ctx, "editor-daylight", 2, [](ViewState& v) {
        v.setSetting(rowTheme, 1);
        v.setSetting(rowAccent, 3);
    });
    picture(ctx, "editor-mono", 1, [](ViewState& v) { v.show[toolPhase] = true; });
    picture(ctx, "editor-every-tool-compact", 2, [](ViewState& v) {
        v.show[toolPhase] = true;
        v.setSetting(rowMeters, 2);
    });
    picture(ctx, "editor-75", 2, [](ViewState& v) { v.setSetting(rowWindowSize, 0); });
    picture(ctx, "editor-125", 2, [](ViewState& v) { v.setSetting(rowWindowSize, 2); });
    picture(ctx, "editor-150", 2, [](ViewState& v) { v.setSetting(rowWindowSize, 3); });
}

// The top bar at each of its four widths, and without the style control and
// the name (compact meters-only windows).
VANALUME_RENDER(topBar) {
    for (int level = 0; level < 4; ++level) {
        TopBar bar;
        bool show[numTools] = {true, true, false, true, true, true};
        bar.setState(styleBarsFft, show, level == 3);
        bar.setSize(bar.getRequiredWidth(level, false, true), 44);
        ctx.snapshot(bar, "topbar-level" + juce::String(level));
    }
    TopBar bar;
    bar.hideStyle = true;
    bar.showBrand = false;
    bool show[numTools] = {false, false, false, true, true, true};
    bar.setState(styleBars, show, false);
    bar.setSize(bar.getRequiredWidth(3, true, false), 44);
    ctx.snapshot(bar, "topbar-minimal");
}
