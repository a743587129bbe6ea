// Pictures of the peak programme meter panel: each scale type, mono and
// stereo, normal and compact, overs, and the five 5.1 views.
#include "plugin/Published.h"
#include "render/Render.h"
#include "ui/meters/PpmPanel.h"

#include <cmath>

namespace {

using vanalume::MeterSnapshot;
using vanalume::PpmPanel;

// Indexed by the same scale type value passed to programme(), so the order must match the type
// codes 0 to 4 used below.
const char* const typeNames[5] = {"digital", "din", "nordic", "bbc", "ebu"};

// A -18 dBFS programme: levels near the alignment, holds a few dB above.
MeterSnapshot programme(int type, int channels) {
    // All six channel slots are filled whatever the channel count, so every array entry holds a
    // defined value. This covers 1, 2 and 6 channels alike.
    MeterSnapshot m;
    m.channels = channels;
    const double levels[6] = {-17.2, -19.6, -14.1, -26.0, -23.5, -21.8};
    const double holds[6] = {-9.4, -12.0, -7.5, -20.0, -16.2, -15.0};
    for (int i = 0; i < 6; ++i) {
        m.ppmLevelDb[i] = levels[i];
        m.ppmHoldDb[i] = holds[i];
        // Peaks and over counts start at zero; the overs pictures raise them afterwards on their
        // own copies.
        m.peakSinceRead[i] = 0.0;
        m.overs[i] = 0;
    }
    // The shown scale type and the type setting are both given the same value.
    m.ppmScaleType = type;
    m.ppmTypeSetting = type;
    m.ppmAlignment = -18.0;
    m.ppmMarkerSeconds = 2.0;
    m.ppmTruePeak = true;
    m.momentary = -21.3;
    m.shortTerm = -22.6;
    m.integrated = -23.4;
    m.loudnessRange = 6.2;
    m.target = -23.0;
    // Channel index 3 has no loudness reading (minus infinity), unlike the other five.
    const double loud[6] = {-25.1, -26.4, -22.0, -std::numeric_limits<double>::infinity(), -30.2, -31.0};
    for (int i = 0; i < 6; ++i) m.channelLoudness[i] = loud[i];
    return m;
}

// The same block goes in twice. Every picture calls this before place(), so the meters hold values
// before layout runs.
void feed(PpmPanel& panel, const MeterSnapshot& m) {
    panel.updateMeters(m);
    panel.updateMeters(m);
}

// The compact flag is set before the size, and resized() is called explicitly, so the layout is
// computed with the new flag.
void place(PpmPanel& panel, bool compact, int width, int height) {
    panel.compact = compact;
    panel.setSize(width, height);
    panel.resized();
}

}  // namespace

// This gives 5 types, times 2 channel counts, times 2 sizes, for 20 pictures. For example, type 2,
// one channel, not compact gives "ppm-nordic-mono" at 288 by 114.
VANALUME_RENDER(ppmPanel) {
    for (int type = 0; type < 5; ++type) {
        for (int channels : {1, 2}) {
            for (bool compact : {false, true}) {
                PpmPanel panel;
                feed(panel, programme(type, channels));
                // Stereo needs more height than mono: 83 against 67 when compact, 142 against 114
                // otherwise.
                const int height = compact ? (channels == 2 ? 83 : 67) : (channels == 2 ? 142 : 114);
                place(panel, compact, compact ? 206 : 288, height);
                ctx.snapshot(panel, juce::String("ppm-") + typeNames[type] + (channels == 2 ? "-stereo" : "-mono") +
                                        (compact ? "-compact" : ""));
            }
        }
    }

    // Overs: hot programme, counts past 999 (compact shows "999+"), hold until reset.
    for (bool compact : {false, true}) {
        PpmPanel panel;
        auto m = programme(0, 2);
        // Only the first two channels are pushed hot, because this block is stereo.
        m.ppmLevelDb[0] = -0.4;
        m.ppmLevelDb[1] = -2.5;
        m.ppmHoldDb[0] = 0.0;
        m.ppmHoldDb[1] = -0.8;
        m.overs[0] = 1234;
        m.overs[1] = 7;
        m.ppmHoldUntilReset = true;
        feed(panel, m);
        place(panel, compact, compact ? 206 : 288, compact ? 83 : 142);
        ctx.snapshot(panel, compact ? "ppm-overs-compact" : "ppm-overs");
    }

    // Digital with a raised scale bottom, sample peak, no hold.
    {
        PpmPanel panel;
        // The scale is rebuilt before any block is fed, so the levels are read against the raised
        // bottom.
        panel.scaleBottomOption[0] = 1;
        panel.rebuildScale();  // as the editor does after a scale-bottom change
        auto m = programme(0, 2);
        m.ppmTruePeak = false;
        m.ppmMarkerSeconds = 0.0;
        feed(panel, m);
        place(panel, false, 288, 142);
        ctx.snapshot(panel, "ppm-digital-bottom50-nohold");
    }

    // Nordic with a top of +15 and the red zone from +9.
    {
        PpmPanel panel;
        panel.nordicTop = 15.0;
        panel.nordicRedFrom = 9.0;
        // Type 2 is "nordic" in typeNames, which matches the nordic fields set above.
        feed(panel, programme(2, 2));
        place(panel, false, 288, 142);
        ctx.snapshot(panel, "ppm-nordic15-stereo");
    }
}

// The loop runs 5 views, 2 sizes and 2 channel orders, but skips order 1 when compact. That gives
// 5 times 3 pictures, for 15 in all.
VANALUME_RENDER(ppmSurround) {
    const char* const viewNames[5] = {"bars", "columns", "combined", "numbers", "balance"};
    const int normalHeights[5] = {186, 232, 238, 178, 198};
    for (int view = 0; view < 5; ++view) {
        for (bool compact : {false, true}) {
            for (int order : {0, 1}) {
                if (order == 1 && compact) continue;
                PpmPanel panel;
                panel.surroundView = view;
                panel.channelOrder = order;
                // Views 1 and 3 use scale types 2 and 4; every other view uses type 0.
                auto m = programme(view == 1 ? 2 : (view == 3 ? 4 : 0), 6);
                // Only the numbers view (3) gets overs, on channel index 2.
                m.overs[2] = view == 3 ? 3 : 0;
                feed(panel, m);
                // For example, view 2 normal is 238 high; view 3 compact is 131 and any other
                // compact view 147.
                const int height = compact ? (view == 3 ? 131 : 147) : normalHeights[view];
                place(panel, compact, compact ? 206 : 288, height);
                ctx.snapshot(panel, juce::String("ppm51-") + viewNames[view] + (compact ? "-compact" : "") +
                                        (order == 1 ? "-film" : ""));
            }
        }
    }

    // Columns without the loudness tool, taller than nominal; Balance not allowed.
    {
        PpmPanel panel;
        panel.surroundView = PpmPanel::viewColumns;
        panel.loudnessShown = false;
        feed(panel, programme(4, 6));
        place(panel, false, 288, 280);
        ctx.snapshot(panel, "ppm51-columns-noloudness-tall");
    }
    {
        PpmPanel panel;
        panel.surroundView = PpmPanel::viewBalance;
        panel.balanceAllowed = false;
        feed(panel, programme(0, 6));
        place(panel, false, 288, 198);
        ctx.snapshot(panel, "ppm51-balance-fallback");
    }
    {
        PpmPanel panel;
        panel.surroundView = PpmPanel::viewBars;
        auto m = programme(0, 6);
        for (int i = 0; i < 6; ++i) m.overs[i] = 400;
        feed(panel, m);
        place(panel, true, 206, 147);
        ctx.snapshot(panel, "ppm51-overs-compact");
    }
}
