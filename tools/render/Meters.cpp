// Pictures of the VU and loudness panels at the sizes of the editor layout,
// fed from fixture meter blocks.
#include "render/Render.h"

#include "fixtures/meter_fixtures.h"
#include "ui/Theme.h"
#include "ui/meters/LoudnessPanel.h"
#include "ui/meters/VuPanel.h"

#include <type_traits>

namespace {

using namespace vanalume;

// Sets every field the picture depends on, in a fixed order: theme, compact flag and size, then an
// explicit layout pass, then the meter block. The snapshot is taken only after the block is in, so
// each picture shows laid-out meters with values.
template <typename Panel>
void show(vanalume::render::Context& ctx, Panel& panel, int w, int h, const MeterSnapshot& block,
          const juce::String& name, bool compact = false, bool daylight = false) {
    // The second argument to getTheme stays 0 here, so only the daylight flag varies between these
    // pictures.
    panel.theme = getTheme(daylight, 0);
    // Only LoudnessPanel has a keys member. Inside this template, `if constexpr` drops the
    // statement when the template is instantiated for VuPanel, so that instantiation still
    // compiles; a plain `if` would fail there.
    if constexpr (std::is_same_v<Panel, LoudnessPanel>) panel.keys.theme = panel.theme;
    panel.compact = compact;
    panel.setSize(w, h);
    panel.resized();
    panel.updateMeters(block);
    ctx.snapshot(panel, name);
}

}  // namespace

// Each picture builds a new panel in its own scope, so no state from one picture reaches the next.
VANALUME_RENDER(meterVu) {
    using namespace vanalume::fixtures;
    {
        VuPanel p;
        show(ctx, p, 288, 112, sineMinus18(), "vu-stereo-sine");
    }
    {
        VuPanel p;
        show(ctx, p, 288, 112, programme(), "vu-stereo-programme");
    }
    {
        VuPanel p;
        show(ctx, p, 288, 112, silence(), "vu-stereo-silence");
    }
    {
        VuPanel p;
        show(ctx, p, 288, 112, overs(), "vu-stereo-overs");
    }
    {
        VuPanel p;
        auto b = programme();
        // Zeroing the marker time on a copy of the programme block gives the "nomarker" picture;
        // the fixture itself is untouched.
        b.vuMarkerSeconds = 0.0;
        show(ctx, p, 288, 112, b, "vu-stereo-nomarker");
    }
    {
        VuPanel p;
        auto b = programme();
        b.vuMarkerHold = true;
        b.vuReference = -20.5;
        show(ctx, p, 288, 112, b, "vu-stereo-hold-daylight", false, true);
    }
    {
        VuPanel p;
        // As the picture names have it, the fixture argument picks the layout: 1 for mono here, 6
        // for 5.1 below.
        show(ctx, p, 288, 112, programme(1), "vu-mono");
    }
    {
        VuPanel p;
        // Compact pictures use the smaller 206 by 81 area and pass compact as true; daylight stays
        // at its default of false.
        show(ctx, p, 206, 81, programme(), "vu-compact", true);
    }
    {
        VuPanel p;
        show(ctx, p, 206, 81, programme(1), "vu-compact-mono", true);
    }
    {
        VuPanel p;
        show(ctx, p, 288, 112, programme(6), "vu-51-lo-ro");
    }
    {
        VuPanel p;
        auto b = programme(6);
        // A single meter with source index 2, taken from the 5.1 block.
        b.vuMeterCount = 1;
        b.vuSource = 2;
        show(ctx, p, 288, 112, b, "vu-51-centre");
    }
}

VANALUME_RENDER(meterLoudness) {
    using namespace vanalume::fixtures;
    // Each picture in this loop is written twice, first dark and then daylight. The dark pass adds
    // an empty suffix, so for example "loudness-sine" and "loudness-sine-daylight".
    for (bool light : {false, true}) {
        const juce::String base = light ? "-daylight" : "";
        {
            LoudnessPanel p;
            show(ctx, p, 288, 237, sineMinus18(), "loudness-sine" + base, false, light);
        }
        {
            LoudnessPanel p;
            show(ctx, p, 288, 237, programme(), "loudness-programme" + base, false, light);
        }
        {
            LoudnessPanel p;
            show(ctx, p, 288, 237, overs(), "loudness-over-ceiling" + base, false, light);
        }
        {
            LoudnessPanel p;
            auto b = programme();
            b.loudnessPausedByUser = true;
            show(ctx, p, 288, 227, b, "loudness-paused" + base, false, light);
        }
        {
            LoudnessPanel p;
            show(ctx, p, 288, 237, programme(6), "loudness-51" + base, false, light);
        }
        {
            LoudnessPanel p;
            show(ctx, p, 206, 96, programme(), "loudness-compact" + base, true, light);
        }
        {
            LoudnessPanel p;
            show(ctx, p, 206, 136, overs(6), "loudness-51-compact" + base, true, light);
        }
    }
    {
        // Pictures after the loop are written in the dark theme only.
        LoudnessPanel p;
        show(ctx, p, 288, 237, silence(), "loudness-silence");
    }
    {
        LoudnessPanel p;
        auto b = programme();
        b.loudnessHeldByTransport = true;
        b.target = -16.0;
        // The label is set on the panel itself rather than carried in the block, and it stays set
        // when show() runs.
        p.standardLabel = "Podcast";
        show(ctx, p, 288, 237, b, "loudness-held-podcast");
    }
    {
        LoudnessPanel p;
        auto b = programme();
        b.loudnessHeldByTransport = true;
        show(ctx, p, 206, 96, b, "loudness-compact-held", true);
    }
}
