/*
 * Checks the loudness panel through its static text formatters, through the fields that
 * updateMeters fills from a MeterSnapshot, and through pixels of component snapshots at the
 * editor's sizes. Each test builds a fresh panel and feeds it fixture snapshots (silence,
 * programme, overs) changed field by field. It then reads back the public readout, tenths, target
 * and key fields, or probes fixed rectangles of the painted image. The panel sees updateMeters
 * before any snapshot, and snapshot() lays the panel out again at the requested size before
 * painting.
 */
#include "ui/meters/LoudnessPanel.h"

#include "fixtures/meter_fixtures.h"
#include "ui/Theme.h"
#include "ui/repaint_probe.h"
#include "ui/pixel_checks.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using vanalume::pixels::countNear;

using vanalume::LoudnessPanel;
using vanalume::MeterSnapshot;
namespace fx = vanalume::fixtures;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Expected strings are built from UTF-8 byte literals, so that non-ASCII signs compare equal to
// the juce::String the panel produces.
juce::String text(const char* utf8) { return juce::String::fromUTF8(utf8); }

// resized() is called explicitly so that the layout matches the new size even when setSize does
// not change it. The snapshot is clipped to the component's bounds and rendered at the given scale
// factor.
juce::Image snapshot(LoudnessPanel& panel, int w, int h, float scale = 1.0f) {
    panel.setSize(w, h);
    panel.resized();
    return panel.createComponentSnapshot(panel.getLocalBounds(), true, scale);
}

// timeText turns whole seconds into hours, minutes and seconds: 3725 s is 1 h 2 min 5 s, and the
// test expects 359999 s to fit in two-digit hours.
TEST(LoudnessPanel, Texts) {
    EXPECT_EQ(LoudnessPanel::timeText(3725), "01:02:05");
    EXPECT_EQ(LoudnessPanel::timeText(0), "00:00:00");
    EXPECT_EQ(LoudnessPanel::timeText(359999), "99:59:59");

    // scaleLabels takes the target in tenths and returns four labels 9 LU apart with the target
    // third: -230 gives -41, -32, -23, -14, and -160 shifts all four up by 7.
    EXPECT_EQ(LoudnessPanel::scaleLabels(-230).joinIntoString(" "),
              text("\xe2\x88\x92" "41 \xe2\x88\x92" "32 \xe2\x88\x92" "23 \xe2\x88\x92" "14"));
    EXPECT_EQ(LoudnessPanel::scaleLabels(-160).joinIntoString(" "),
              text("\xe2\x88\x92" "34 \xe2\x88\x92" "25 \xe2\x88\x92" "16 \xe2\x88\x92" "7"));

    // integratedText prints the placeholder for anything below -99.0 LUFS (-991 tenths and lower),
    // while tenthsText keeps it only for the -99999 sentinel and prints -120.0 in full.
    EXPECT_EQ(LoudnessPanel::integratedText(-99999), "--.-");
    EXPECT_EQ(LoudnessPanel::integratedText(-1200), "--.-");  // -120 LUFS
    EXPECT_EQ(LoudnessPanel::integratedText(-991), "--.-");
    EXPECT_EQ(LoudnessPanel::integratedText(-990), text("\xe2\x88\x92" "99.0"));
    EXPECT_EQ(LoudnessPanel::integratedText(-231), text("\xe2\x88\x92" "23.1"));
    EXPECT_EQ(LoudnessPanel::tenthsText(-99999), "--.-");
    EXPECT_EQ(LoudnessPanel::tenthsText(-1200), text("\xe2\x88\x92" "120.0"));
    EXPECT_EQ(LoudnessPanel::tenthsText(6), "0.6");
}

// After silence the live and shown readouts hold the -99999 sentinel, and the true peak formats as
// the placeholder, while the range still prints 0.0.
TEST(LoudnessPanel, BeforeAnyMeasurement) {
    LoudnessPanel panel;
    panel.updateMeters(fx::silence());
    EXPECT_EQ(panel.liveIntegrated, -99999);
    EXPECT_EQ(panel.shownMomentary, -99999);
    EXPECT_EQ(panel.rangeText(), "0.0");
    EXPECT_EQ(panel.maxMomentaryText(), "--.-");
    EXPECT_EQ(LoudnessPanel::tenthsText(panel.truePeakTenths), "--.-");

    MeterSnapshot b = fx::programme();
    // A NaN range falls back to the placeholder; a negative range is printed as a plain number
    // with an ASCII hyphen.
    b.loudnessRange = kNaN;
    panel.updateMeters(b);
    EXPECT_EQ(panel.rangeText(), "--.-");
    b.loudnessRange = -0.5;  // printed with a plain hyphen
    panel.updateMeters(b);
    EXPECT_EQ(panel.rangeText(), "-0.5");
}

// The -0.96 case is not an alarm although it lies above -1.0: at one decimal it rounds to -1.0,
// equal to the ceiling, so the alarm compares rounded values and needs a strictly greater peak.
TEST(LoudnessPanel, TruePeakAlarmStrictlyAboveCeiling) {
    const struct {
        double peak, ceiling;
        bool over;
    } cases[] = {{-0.5, -1.0, true}, {-1.0, -1.0, false}, {-0.96, -1.0, false},
                 {0.1, 0.0, true},   {0.0, 0.0, false},   {-200.0, -3.0, false}};
    for (const auto& c : cases) {
        LoudnessPanel panel;
        panel.truePeakCeiling = c.ceiling;
        MeterSnapshot b = fx::programme();
        b.truePeakMax = c.peak;
        panel.updateMeters(b);
        EXPECT_EQ(panel.truePeakOverCeiling(), c.over) << c.peak << " " << c.ceiling;
        EXPECT_FALSE(panel.lfePeakOverCeiling());

        // The TRUE PEAK value (second column, rows 203..221) turns red.
        const auto image = snapshot(panel, 288, 237);
        // Any danger-coloured pixel, within 20 per channel, inside the TRUE PEAK value's cell
        // counts as the alarm being drawn.
        const int red = countNear(image, panel.theme->danger, {99, 203, 91, 18}, 20);
        EXPECT_EQ(red > 0, c.over) << c.peak;
    }

    // 5.1: the programme peak leaves out the LFE, which has its own alarm.
    LoudnessPanel panel;
    // With 6 channels the panel reads truePeakMax51, so truePeakTenths becomes -20 from -2.0 and
    // the 2.0 in truePeakMax raises no alarm. The LFE peak of -0.5 still trips its own alarm at
    // the panel's default ceiling.
    MeterSnapshot b = fx::programme(6);
    b.truePeakMax = 2.0;  // not read in 5.1
    b.truePeakMax51 = -2.0;
    b.lfeTruePeak = -0.5;
    panel.updateMeters(b);
    EXPECT_EQ(panel.truePeakTenths, -20);
    EXPECT_FALSE(panel.truePeakOverCeiling());
    EXPECT_TRUE(panel.lfePeakOverCeiling());
}

// The stereo compact view has no LFE cell, so its empty LFE rectangle skips that check below.
TEST(LoudnessPanel, PeakAlarmsInEveryView) {
    // Where each peak value is drawn: 5.1 normal row (TRUE PEAK in the left
    // half, LFE PEAK in the right half), compact cells from their fixed grid.
    const struct {
        int channels;
        bool compact;
        int w, h;
        juce::Rectangle<int> truePeak, lfePeak;
    } views[] = {
        {6, false, 288, 237, {0, 203, 144, 18}, {144, 203, 144, 18}},
        {2, true, 206, 96, {76, 77, 52, 15}, {}},
        {6, true, 206, 136, {6, 117, 88, 15}, {112, 117, 88, 15}},
    };
    const struct {
        double truePeak, lfe;
        bool truePeakRed, lfeRed;
    } cases[] = {{-0.5, -1.0, true, false}, {-1.0, -0.5, false, true}, {-1.0, -1.0, false, false}};
    for (const auto& v : views) {
        for (const auto& c : cases) {
            LoudnessPanel panel;
            panel.compact = v.compact;
            panel.truePeakCeiling = -1.0;
            MeterSnapshot b = fx::programme(v.channels);
            // Both programme peak fields are set, so the value is the same whichever one the
            // channel count makes the panel read.
            b.truePeakMax = b.truePeakMax51 = c.truePeak;
            b.lfeTruePeak = c.lfe;
            panel.updateMeters(b);
            const auto image = snapshot(panel, v.w, v.h);
            const auto& t = *panel.theme;
            EXPECT_EQ(countNear(image, t.danger, v.truePeak, 20) > 0, c.truePeakRed)
                << v.channels << (v.compact ? " compact " : " ") << c.truePeak;
            if (!v.lfePeak.isEmpty()) {
                EXPECT_EQ(countNear(image, t.danger, v.lfePeak, 20) > 0, c.lfeRed)
                    << v.channels << (v.compact ? " compact " : " ") << c.lfe;
            }
        }
    }
}

// NaN, infinite, zero and positive targets are ignored and the last valid target stays; -24.0 is
// accepted again and stored as -240 tenths.
TEST(LoudnessPanel, TargetKeepsLastValidValue) {
    LoudnessPanel panel;
    MeterSnapshot b = fx::programme();
    b.target = -16.0;
    panel.updateMeters(b);
    EXPECT_EQ(panel.targetTenths, -160);
    for (double bad : {kNaN, kInf, -kInf, 0.0, 3.0}) {
        b.target = bad;
        panel.updateMeters(b);
        EXPECT_EQ(panel.targetTenths, -160) << bad;
    }
    b.target = -24.0;
    panel.updateMeters(b);
    EXPECT_EQ(panel.targetTenths, -240);
}

// The shown momentary value changes only on every tenth update: calls 1 to 9 keep -217 while
// liveMomentary follows each value, and the tenth call shows -200. freshAfter lowers the level by
// 0.5, applies a change and reports whether the shown value caught up at once. A loudness clock
// that goes back (a reset), a pause, a transport hold, a new channel count and a key press each
// force a fresh readout. The no-change call after the channel count shows that flags which stay
// set do not keep forcing it.
TEST(LoudnessPanel, ReadoutsEveryTenthUpdateOrFreshAtOnce) {
    LoudnessPanel panel;
    MeterSnapshot b = fx::programme();
    panel.updateMeters(b);
    EXPECT_EQ(panel.shownMomentary, -217);
    for (int call = 1; call < 10; ++call) {
        b.momentary = -21.7 + 0.1 * call;
        b.loudnessSeconds += 0.033;
        panel.updateMeters(b);
        EXPECT_EQ(panel.shownMomentary, -217);
        EXPECT_EQ(panel.liveMomentary, (int)std::lround(10.0 * b.momentary));  // the bar follows
    }
    b.momentary = -20.0;
    panel.updateMeters(b);
    EXPECT_EQ(panel.shownMomentary, -200);

    const auto freshAfter = [&](const std::function<void(MeterSnapshot&)>& change) {
        b.momentary -= 0.5;
        change(b);
        panel.updateMeters(b);
        return panel.shownMomentary == (int)std::lround(10.0 * b.momentary);
    };
    EXPECT_FALSE(freshAfter([](MeterSnapshot&) {}));
    EXPECT_TRUE(freshAfter([](MeterSnapshot& s) { s.loudnessSeconds = 0.2; }));  // reset
    EXPECT_FALSE(freshAfter([](MeterSnapshot&) {}));
    EXPECT_TRUE(freshAfter([](MeterSnapshot& s) { s.loudnessPausedByUser = true; }));
    EXPECT_TRUE(freshAfter([](MeterSnapshot& s) { s.loudnessHeldByTransport = true; }));
    EXPECT_TRUE(freshAfter([](MeterSnapshot& s) { s.channels = 6; }));
    EXPECT_FALSE(freshAfter([](MeterSnapshot&) {}));
    panel.keyClicked(1);  // a key press asks for fresh readouts
    EXPECT_TRUE(freshAfter([](MeterSnapshot&) {}));

    // A value that becomes valid shows at once.
    LoudnessPanel quiet;
    MeterSnapshot s = fx::silence();
    quiet.updateMeters(s);
    quiet.updateMeters(s);
    s.shortTerm = -30.0;
    quiet.updateMeters(s);
    EXPECT_EQ(quiet.shownShortTerm, -300);
    EXPECT_EQ(quiet.shownMomentary, -99999);
}

// The probe counts repaint requests since the last take(). Identical snapshots repaint nothing.
// The clock going from 754.0 to 754.5 s stays in one whole second and 755.1 s starts a new one.
// Integrated moving from -24.1 to -24.06 still rounds to -241 tenths.
TEST(LoudnessPanel, RepaintsOnlyOnChange) {
    LoudnessPanel panel;
    panel.setSize(288, 237);
    auto& probe = vanalume::testing::RepaintProbe::attach(panel);
    MeterSnapshot b = fx::programme();
    panel.updateMeters(b);
    EXPECT_EQ(probe.take(), 1);
    for (int i = 0; i < 15; ++i) panel.updateMeters(b);
    EXPECT_EQ(probe.take(), 0);
    b.loudnessSeconds += 0.5;  // same whole second
    panel.updateMeters(b);
    EXPECT_EQ(probe.take(), 0);
    b.loudnessSeconds += 0.6;
    panel.updateMeters(b);
    EXPECT_EQ(probe.take(), 1);
    b.integrated += 0.04;  // same tenth
    panel.updateMeters(b);
    EXPECT_EQ(probe.take(), 0);
}

// Clicking key 0 only calls onPause; the label turns to Resume when the engine publishes
// loudnessPausedByUser. The wider label lays the keys out again with their right edge kept at 288.
TEST(LoudnessPanel, PauseKeyFollowsPublishedFlag) {
    LoudnessPanel panel;
    panel.setSize(288, 237);
    int pauses = 0, resets = 0;
    panel.onPause = [&] { ++pauses; };
    panel.onReset = [&] { ++resets; };
    MeterSnapshot b = fx::programme();
    panel.updateMeters(b);
    const int pauseWidth = panel.keys.getWidth();

    panel.keyClicked(0);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(panel.keys.labels[0], "Pause");  // until the engine publishes it
    b.loudnessPausedByUser = true;
    panel.updateMeters(b);
    EXPECT_EQ(panel.keys.labels[0], "Resume");
    EXPECT_GT(panel.keys.getWidth(), pauseWidth);  // laid out again
    EXPECT_EQ(panel.keys.getRight(), 288);

    // Key 1 is reset; keys 2 and -1 call neither callback.
    panel.keyClicked(1);
    panel.keyClicked(2);
    panel.keyClicked(-1);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(pauses, 1);

    b.loudnessPausedByUser = false;
    b.loudnessHeldByTransport = true;  // held by the transport: the key still reads Pause
    panel.updateMeters(b);
    EXPECT_EQ(panel.keys.labels[0], "Pause");
    EXPECT_EQ(panel.keys.getWidth(), pauseWidth);
}

// The frame rows and bar positions must be the same at both editor heights and at 1x and 2x. at()
// maps a logical pixel to the device pixel at its centre: at scale 2, x 20 becomes (int)(40 + 0.5)
// = 40.
TEST(LoudnessPanel, FrameRowsAndTargetMarkAtEditorSizes) {
    for (int h : {237, 227}) {
        for (float scale : {1.0f, 2.0f}) {
            LoudnessPanel panel;
            MeterSnapshot b = fx::silence();
            panel.updateMeters(b);
            auto image = snapshot(panel, 288, h, scale);
            const auto& t = *panel.theme;
            const auto at = [&](int x, int y) {
                return image.getPixelAt((int)((float)x * scale + 0.5f * (scale - 1.0f)),
                                        (int)((float)y * scale + 0.5f * (scale - 1.0f)));
            };
            EXPECT_EQ(at(20, 79), t.panelFill);  // frame (0, 80, 288, 97)
            EXPECT_EQ(at(20, 80), t.frameOutline);
            EXPECT_EQ(at(20, 83), t.frameFill);
            EXPECT_EQ(at(20, 176), t.frameOutline);
            EXPECT_EQ(at(20, 177), t.panelFill);
            // The three bars lie at rows 88, 111 and 134, and their tracks are probed 7 px below
            // each top. The target mark is a single column at x 161 with track on either side.
            for (int y : {88, 111, 134}) {
                EXPECT_EQ(at(40, y + 7), t.meterTrack) << y;  // empty bars
                EXPECT_EQ(at(210, y + 7), t.meterTrack) << y;
                EXPECT_EQ(at(161, y + 7), t.indicator) << y;  // target mark
                EXPECT_EQ(at(160, y + 7), t.meterTrack) << y;
                EXPECT_EQ(at(162, y + 7), t.meterTrack) << y;
                EXPECT_EQ(at(40, y), t.frameFill) << y;  // above the track
            }

            // Full scale: M and S in the accent, I in the indicator colour.
            b = fx::overs();
            b.integrated = -10.0;
            panel.updateMeters(b);
            image = snapshot(panel, 288, h, scale);
            EXPECT_EQ(at(40, 95), t.accent);
            EXPECT_EQ(at(210, 118), t.accent);
            EXPECT_EQ(at(210, 141), t.indicator);

            // -120 LUFS integrated: the I bar stays empty.
            b.integrated = -120.0;
            panel.updateMeters(b);
            image = snapshot(panel, 288, h, scale);
            EXPECT_EQ(at(40, 141), t.meterTrack);
            EXPECT_EQ(at(40, 95), t.accent);
        }
    }
}

// At the default target, -23 LUFS fills the bar to about x 161, two thirds of its length. A -16
// target moves the scale so that the same -23 ends between x 105 and 112.
TEST(LoudnessPanel, TargetMovesTheScale) {
    LoudnessPanel panel;
    MeterSnapshot b = fx::programme();
    b.momentary = -23.0;  // at the EBU target: two thirds of the bar
    panel.updateMeters(b);
    auto image = snapshot(panel, 288, 237);
    const auto& t = *panel.theme;
    EXPECT_EQ(image.getPixelAt(158, 95), t.accent);
    EXPECT_EQ(image.getPixelAt(164, 95), t.meterTrack);
    b.target = -16.0;  // Podcast: -23 now sits 7 LU lower
    panel.updateMeters(b);
    image = snapshot(panel, 288, 237);
    EXPECT_EQ(image.getPixelAt(105, 95), t.accent);
    EXPECT_EQ(image.getPixelAt(112, 95), t.meterTrack);
}

// statColumnWidths gives the total width of the four statistic columns with and without units. The
// panel is expected to need those widths plus 24 px. fits is the narrowest panel that keeps the
// units, fits - 1 drops them, and narrow lacks 20 px even for the bare columns. All four widths
// must still show four framed columns reaching both edges.
TEST(LoudnessPanel, SurroundStatisticsFitTheirWidth) {
    LoudnessPanel panel;
    panel.updateMeters(fx::programme(6));
    float widths[4];
    const float withUnits = panel.statColumnWidths(true, widths);
    const float without = panel.statColumnWidths(false, widths);
    EXPECT_LT(without, withUnits);
    const int fits = (int)std::ceil(withUnits) + 24;  // narrowest panel that keeps the units
    const int narrow = (int)std::floor(without) + 24 - 20;  // not even the bare columns fit

    for (int w : {288, fits, fits - 1, narrow}) {
        const auto image = snapshot(panel, w, 237);
        const auto& t = *panel.theme;
        // Four framed columns from the left edge to the right edge, 8 px apart.
        int frames = 0;
        bool inside = false;
        for (int x = 0; x < w; ++x) {
            const bool frame = image.getPixelAt(x, 200) != t.panelFill;
            if (frame && !inside) ++frames;
            inside = frame;
        }
        EXPECT_EQ(frames, 4) << w;
        EXPECT_NE(image.getPixelAt(0, 200), t.panelFill) << w;
        EXPECT_NE(image.getPixelAt(w - 1, 200), t.panelFill) << w;
        // The range column's "LU" shows right of its value only when the units fit.
        const float valueWidth = t.monoFont(15.0f, 1).getStringWidthFloat(panel.rangeText());
        const int unitX = (int)std::lround(8.0f + valueWidth + 4.0f);
        const bool unitDrawn = countNear(image, t.frameFill, {unitX, 205, 12, 14}, 0) < 12 * 14;
        EXPECT_EQ(unitDrawn, (float)w - 24.0f >= withUnits) << w;
    }
}

// A compact stereo panel shows one row of cells and a compact 5.1 panel shows two. The keys are 24
// px tall at the top right, and the time box starts at y 28, right-aligned.
TEST(LoudnessPanel, CompactCells) {
    const struct {
        int channels, h;
        int rows;
    } cases[] = {{2, 96, 1}, {6, 136, 2}};
    for (const auto& c : cases) {
        LoudnessPanel panel;
        panel.compact = true;
        panel.updateMeters(fx::programme(c.channels));
        const auto image = snapshot(panel, 206, c.h);
        const auto& t = *panel.theme;
        EXPECT_EQ(image.getPixelAt(3, 59), t.panelFill);
        EXPECT_EQ(image.getPixelAt(3, 63), t.frameFill);
        EXPECT_EQ(image.getPixelAt(203, 63), t.frameFill);
        EXPECT_EQ(image.getPixelAt(3, 98) == t.panelFill, c.rows == 2);
        EXPECT_EQ(image.getPixelAt(3, 103) == t.frameFill, c.rows == 2);
        EXPECT_EQ(panel.keys.getBounds(), juce::Rectangle<int>(206 - panel.keys.getWidth(), 0, panel.keys.getWidth(), 24));
        EXPECT_EQ(panel.timeBox.getRight(), 206);
        EXPECT_EQ(panel.timeBox.getY(), 28);
    }
}

}  // namespace
