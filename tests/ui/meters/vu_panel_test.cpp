/*
 * Tests a VU meter panel by feeding it meter snapshots through updateMeters and checking the
 * subtitle text, the numeric readouts, how many faces it shows and which labels they carry, how
 * often it repaints, and where the needle, red arc, faces and maximum marker land in rendered
 * pixels. Each test edits a fixture snapshot's fields, calls updateMeters, then reads the panel's
 * public fields or renders it with snapshot(). Pixel checks compare against colours taken from the
 * panel's theme, so a change of theme colours or face layout moves the expected coordinates.
 */
#include "ui/meters/VuPanel.h"

#include "fixtures/meter_fixtures.h"
#include "ui/JuceCompat.h"
#include "ui/Theme.h"
#include "ui/repaint_probe.h"
#include "ui/pixel_checks.h"

#include <gtest/gtest.h>

namespace {

using vanalume::pixels::countNear;

using vanalume::MeterSnapshot;
using vanalume::VuPanel;
namespace fx = vanalume::fixtures;

// Builds the expectation with fromUTF8 so that the escaped multi-byte sequences in the literals
// are read as UTF-8 and compare equal to the panel's own strings.
juce::String text(const char* utf8) { return juce::String::fromUTF8(utf8); }

// Sets the size before rendering because the face layout is derived from the bounds. At scale 2, a
// 288 by 112 panel gives a 576 by 224 image, so callers multiply point coordinates by the scale.
juce::Image snapshot(VuPanel& panel, int w, int h, float scale = 1.0f) {
    panel.setSize(w, h);
    return panel.createComponentSnapshot(panel.getLocalBounds(), true, scale);
}

// The reference loses trailing zeros (-18 versus -20.5). A nonzero marker time is appended in
// seconds, hold replaces the time with a word, and zero seconds without hold drops the marker part
// entirely.
TEST(VuPanel, SubtitleStatesReferenceAndMarker) {
    const struct {
        double reference, seconds;
        bool hold;
        const char* expected;
    } cases[] = {
        {-18.0, 2.0, false, "0 VU = \xe2\x88\x92" "18 dBFS \xc2\xb7 max 2 s"},
        {-20.5, 2.0, false, "0 VU = \xe2\x88\x92" "20.5 dBFS \xc2\xb7 max 2 s"},
        {-18.0, 1.5, false, "0 VU = \xe2\x88\x92" "18 dBFS \xc2\xb7 max 1.5 s"},
        {-14.0, 0.0, true, "0 VU = \xe2\x88\x92" "14 dBFS \xc2\xb7 max hold"},
        {-18.0, 0.0, false, "0 VU = \xe2\x88\x92" "18 dBFS"},
        {0.0, 0.0, false, "0 VU = 0 dBFS"},
    };
    // A fresh panel per case keeps the readout and repaint state of one case out of the next.
    for (const auto& c : cases) {
        VuPanel panel;
        MeterSnapshot b = fx::programme();
        b.vuReference = c.reference;
        b.vuMarkerSeconds = c.seconds;
        b.vuMarkerHold = c.hold;
        panel.updateMeters(b);
        EXPECT_EQ(panel.subtitleText(), text(c.expected));
    }
}

// readoutText takes tenths of a dB: 22 gives +2.2. Anything at or below -991 shows the
// placeholder, so -990 is the lowest value printed as a number.
TEST(VuPanel, ReadoutText) {
    EXPECT_EQ(VuPanel::readoutText(-99999), "--.-");
    EXPECT_EQ(VuPanel::readoutText(-991), "--.-");
    EXPECT_EQ(VuPanel::readoutText(-990), text("\xe2\x88\x92" "99.0"));
    EXPECT_EQ(VuPanel::readoutText(22), "+2.2");
    EXPECT_EQ(VuPanel::readoutText(0), "0.0");
    EXPECT_EQ(VuPanel::readoutText(-63), text("\xe2\x88\x92" "6.3"));

    VuPanel panel;
    MeterSnapshot b = fx::programme();
    // -199 dB lies below the printable range, so the stored readout becomes -99999, which
    // readoutText turns into the placeholder.
    b.vuLevelDb[0] = -199.0;
    b.vuLevelDb[1] = -6.25;
    panel.updateMeters(b);
    EXPECT_EQ(panel.readoutShown[0], -99999);
    EXPECT_EQ(panel.readoutShown[1], -63);  // halves away from zero
}

// readoutNow follows every call, while readoutShown is refreshed only on every tenth call or at
// once when a setting changes.
TEST(VuPanel, ReadoutsFollowEveryTenthCallOrASettingAtOnce) {
    VuPanel panel;
    MeterSnapshot b = fx::programme();
    panel.updateMeters(b);  // dirty: fresh readouts
    EXPECT_EQ(panel.readoutShown[0], -62);
    // Calls 1 to 9 raise the level by 0.1 dB each; call 3, for example, gives -5.9 dB, so
    // readoutNow is -59 while readoutShown stays at -62.
    for (int call = 1; call < 10; ++call) {
        b.vuLevelDb[0] = -6.2 + 0.1 * call;
        panel.updateMeters(b);
        EXPECT_EQ(panel.readoutShown[0], -62) << call;
        EXPECT_EQ(panel.readoutNow[0], (int)std::lround(10.0 * b.vuLevelDb[0]));
    }
    b.vuLevelDb[0] = -3.0;
    panel.updateMeters(b);  // the tenth call after the first
    EXPECT_EQ(panel.readoutShown[0], -30);

    // A reference, face count or source change refreshes them in the same call.
    b.vuLevelDb[0] = -4.0;
    // A new reference alone counts as a setting change and refreshes the shown readout.
    b.vuReference = -20.0;
    panel.updateMeters(b);
    EXPECT_EQ(panel.readoutShown[0], -40);
    b.vuLevelDb[0] = -5.0;
    // With six channels a source becomes meaningful, so setting it here changes the stored source
    // and refreshes the readout.
    b.channels = 6;
    b.vuSource = 0;
    panel.updateMeters(b);
    EXPECT_EQ(panel.readoutShown[0], -50);
    b.vuLevelDb[0] = -6.0;
    b.vuSource = 1;
    panel.updateMeters(b);
    EXPECT_EQ(panel.readoutShown[0], -60);
    b.vuLevelDb[0] = -7.0;
    panel.updateMeters(b);  // nothing else changed: the readout waits
    EXPECT_EQ(panel.readoutShown[0], -60);
    b.vuLevelDb[0] = -8.0;
    b.vuMeterCount = 1;  // the face count alone
    panel.updateMeters(b);
    EXPECT_EQ(panel.meterCount, 1);
    EXPECT_EQ(panel.readoutShown[0], -80);
}

// The probe counts repaint requests; take() returns the count since the last take and resets it.
TEST(VuPanel, RepaintsOnlyOnVisibleChange) {
    VuPanel panel;
    panel.setSize(288, 112);
    auto& probe = vanalume::testing::RepaintProbe::attach(panel);
    MeterSnapshot b = fx::programme();
    panel.updateMeters(b);
    EXPECT_EQ(probe.take(), 1);
    for (int i = 0; i < 12; ++i) panel.updateMeters(b);
    EXPECT_EQ(probe.take(), 0);

    b.vuNeedle[0] += 0.0002;  // below the 1/2000 step
    panel.updateMeters(b);
    EXPECT_EQ(probe.take(), 0);
    // Together with the earlier 0.0002, the needle has moved 0.001, which is two of the 1/2000
    // steps, so one repaint follows.
    b.vuNeedle[0] += 0.0008;
    panel.updateMeters(b);
    EXPECT_EQ(probe.take(), 1);
    b.vuMax[1] += 0.001;
    panel.updateMeters(b);
    EXPECT_EQ(probe.take(), 1);
    // The marker time is kept in tenths of a second: 3.0 s is stored as 30, and a change to it
    // repaints.
    b.vuMarkerSeconds = 3.0;
    panel.updateMeters(b);
    EXPECT_EQ(probe.take(), 1);
    EXPECT_EQ(panel.markerSecondsTenths, 30);
}

// Each case lists channels, requested count and requested source, followed by the expected faces
// and stored source. Mono forces one face. A count of zero or below gives one face, while 3 is
// clamped to 2. Stereo ignores the source and stores -1.
TEST(VuPanel, FacesByLayout) {
    const struct {
        int channels, count, source;
        int faces, expectedSource;
    } cases[] = {
        {2, 2, 1, 2, -1}, {1, 2, -1, 1, -1}, {6, 0, 2, 1, 2}, {6, -3, 0, 1, 0}, {6, 3, 0, 2, 0}, {6, 2, 1, 2, 1},
    };
    for (const auto& c : cases) {
        VuPanel panel;
        MeterSnapshot b = fx::silence(c.channels);
        b.vuMeterCount = c.count;
        b.vuSource = c.source;
        panel.updateMeters(b);
        EXPECT_EQ(panel.meterCount, c.faces) << c.channels << " " << c.count;
        EXPECT_EQ(panel.source, c.expectedSource);

        // Two faces leave a gap in the middle; one face sits centred.
        const auto image = snapshot(panel, 288, 112);
        const auto& t = *panel.theme;
        // The centre pixel is face fill only when a single face sits centred, and it is the
        // panel's background gap when there are two faces.
        const bool centreIsFace = image.getPixelAt(144, 60) == t.frameFill;
        EXPECT_EQ(centreIsFace, c.faces == 1);
        EXPECT_EQ(image.getPixelAt(144, 60) == t.panelFill, c.faces == 2);
        // These points fall inside the left and right faces, so they are face fill only when both
        // faces are drawn.
        EXPECT_EQ(image.getPixelAt(20, 60) == t.frameFill, c.faces == 2);
        EXPECT_EQ(image.getPixelAt(275, 35) == t.frameFill, c.faces == 2);
    }
}

TEST(VuPanel, FaceLabelsBySource) {
    // The panel's picture equals itself with only the expected label(s)
    // painted over a cleared label box.
    const struct {
        int channels, count, source;
        const char* first;
        const char* second;
    } cases[] = {
        {2, 2, -1, "L", "R"},   {1, 1, -1, "M", nullptr}, {6, 2, 0, "Lo", "Ro"}, {6, 1, 0, "Lo", nullptr},
        {6, 2, 1, "L", "R"},    {6, 1, 1, "L", nullptr},  {6, 2, 2, "C", "C"},   {6, 1, 2, "C", nullptr},
    };
    for (bool compact : {false, true}) {
        for (const auto& c : cases) {
            VuPanel panel;
            panel.compact = compact;
            MeterSnapshot b = fx::sineMinus18(c.channels);  // needles right of the labels
            b.vuMarkerSeconds = 0.0;
            b.vuMeterCount = c.count;
            b.vuSource = c.source;
            panel.updateMeters(b);
            const int w = compact ? 206 : 288, h = compact ? 81 : 112;
            const auto image = snapshot(panel, w, h);
            const auto& t = *panel.theme;

            // Face width is half of what remains after the gap, floored: (288 - 12) / 2 = 138, and
            // compact (206 - 8) / 2 = 99.
            const float fw = std::floor((float)(w - (compact ? 8 : 12)) * 0.5f);
            // Face height keeps a 140:86 shape, rounded: 138 gives 84.77, which becomes 85, and 99
            // gives 60.8, which becomes 61.
            const float fh = std::round(fw * 86.0f / 140.0f);
            const float y = compact ? 20.0f : 27.0f;
            auto expected = image.createCopy();
            {
                juce::Graphics g(expected);
                const auto label = [&](float x, const char* textUtf8, juce::Colour colour) {
                    // The label baseline sits 6 % of the face height above its bottom, in a 30 by
                    // 14 box placed 8 % of the face width in from the face's left edge.
                    const float yb = y + fh - 0.06f * fh;
                    const juce::Rectangle<float> box(x + 0.08f * fw, yb - 14.0f, 30.0f, 14.0f);
                    g.setColour(t.frameFill);
                    // Clearing the box one pixel wider with face fill wipes whatever the panel
                    // drew there. Redrawing only the expected label means any wrong text, colour
                    // or position leaves differing pixels.
                    g.fillRect(box.expanded(1.0f).getSmallestIntegerContainer());
                    g.setColour(colour);
                    g.setFont(t.uiFont(11.0f, 2, 0.0f));
                    g.drawText(text(textUtf8), box, juce::Justification::bottomLeft, false);
                };
                if (c.second != nullptr) {
                    label(0.0f, c.first, t.accent);
                    label((float)w - fw, c.second, t.channel2);
                } else {
                    // A lone face is centred at round((w - fw) / 2); for example, (288 - 138) / 2
                    // gives x 75.
                    label(std::round(((float)w - fw) * 0.5f), c.first, t.accent);
                }
            }
            int differing = 0;
            for (int py = 0; py < h; ++py)
                for (int px = 0; px < w; ++px)
                    if (image.getPixelAt(px, py) != expected.getPixelAt(px, py)) ++differing;
            EXPECT_EQ(differing, 0) << c.channels << " " << c.count << " " << c.source << " compact " << compact;
        }
    }
}

TEST(VuPanel, NeedleAngleLaw) {
    // The needle stands at (v / 10^0.15 * 88 - 44) degrees from straight up,
    // v the amplitude re 0 VU, stopping at 1.04 of full scale: a -18 dBFS
    // sine at the default reference (0 VU) sits at about +18.3 degrees.
    const struct {
        double vu;
        double degrees;
    } cases[] = {
        {-200.0, -44.0}, {-20.0, -37.77}, {-6.2, -13.47}, {0.0, 18.30}, {2.2, 36.17}, {4.6, 47.52}, {12.0, 47.52},
    };
    const float scale = 2.0f;
    for (const auto& c : cases) {
        VuPanel panel;
        MeterSnapshot b = fx::silence();
        b.vuMarkerSeconds = 0.0;  // no marker near the needle
        // Converts dB to amplitude. At 0 dB the amplitude is 1, and 1 / 10^0.15 * 88 - 44 gives
        // about 18.3 degrees. At 12 dB the needle stops at 1.04 of full scale, which is 1.04 * 88
        // - 44 = 47.52, the same angle as 4.6 dB.
        b.vuNeedle[0] = c.vu <= -199.0 ? 0.0 : std::pow(10.0, c.vu / 20.0);
        panel.updateMeters(b);
        const auto image = snapshot(panel, 288, 112, scale);
        const auto& t = *panel.theme;
        // First face (0, 27, 138, 85): u = 138 / 140, pivot (70u, 27 + 96u).
        const double u = 138.0 / 140.0, cx = 70.0 * u, cy = 27.0 + 96.0 * u;
        // Samples a 3 by 3 block around a point at the given distance along the needle, scaled by
        // u and then by the device scale, and counts pixels within a colour sum of 30 of the
        // indicator colour.
        const auto probe = [&](double degrees, double distance) {
            const double a = degrees * M_PI / 180.0;
            const int x = (int)std::floor((cx + distance * u * std::sin(a)) * scale);
            const int y = (int)std::floor((cy - distance * u * std::cos(a)) * scale);
            return countNear(image, t.indicator, {x - 1, y - 1, 3, 3}, 30);
        };
        // Two radii check the needle along its length. Requiring nothing 2.5 degrees to either
        // side pins both its angle and its narrowness.
        for (double d : {50.0, 62.0}) {
            EXPECT_GT(probe(c.degrees, d), 0) << c.vu << " dB at " << d;
            EXPECT_EQ(probe(c.degrees - 2.5, d), 0) << c.vu << " dB at " << d;
            EXPECT_EQ(probe(c.degrees + 2.5, d), 0) << c.vu << " dB at " << d;
        }
    }
}

TEST(VuPanel, RedArcFromZeroVu) {
    VuPanel panel;
    panel.updateMeters(fx::silence());
    const float scale = 2.0f;
    const auto image = snapshot(panel, 288, 112, scale);
    const auto& t = *panel.theme;
    // The arc is sampled on a radius of 74 face units, scaled by u like the needle pivot.
    const double u = 138.0 / 140.0, cx = 70.0 * u, cy = 27.0 + 96.0 * u, r = 74.0 * u;
    const auto at = [&](double degrees) {
        const double a = degrees * M_PI / 180.0;
        return image.getPixelAt((int)std::floor((cx + r * std::sin(a)) * scale),
                                (int)std::floor((cy - r * std::cos(a)) * scale));
    };
    for (double deg : {21.0, 30.0, 40.0}) EXPECT_EQ(at(deg), t.danger) << deg;  // above 0 VU (18.3)
    // 15.5 degrees is still below the 0 VU angle of about 18.3, so it must not be red.
    for (double deg : {-30.0, 0.0, 15.5}) EXPECT_NE(at(deg), t.danger) << deg;
}

TEST(VuPanel, FaceGeometryAtEditorSizes) {
    for (float scale : {1.0f, 2.0f}) {
        VuPanel panel;
        panel.updateMeters(fx::silence());
        auto image = snapshot(panel, 288, 112, scale);
        const auto& t = *panel.theme;
        // Points are given in panel coordinates and multiplied by the scale, so the same layout is
        // checked at both device resolutions.
        const auto at = [&](int x, int y) { return image.getPixelAt((int)(x * scale), (int)(y * scale)); };
        EXPECT_EQ(at(130, 35), t.frameFill);   // first face (0, 27, 138, 85)
        EXPECT_EQ(at(130, 25), t.panelFill);   // above it
        EXPECT_EQ(at(141, 60), t.panelFill);   // between the faces
        EXPECT_EQ(at(160, 35), t.frameFill);   // second face from x 150

        // Compact faces are 99 wide and start at y 20, so the gap between them lies near x 102.
        panel.compact = true;
        image = snapshot(panel, 206, 81, scale);
        EXPECT_EQ(at(90, 26), t.frameFill);    // faces 99 wide from y 20
        EXPECT_EQ(at(102, 40), t.panelFill);
        EXPECT_EQ(at(110, 26), t.frameFill);
    }
}

TEST(VuPanel, MaximumMarkerShowsOnlyWhenOnAndAboveZero) {
    // Renders a silent panel whose maximum for both channels is set to `max`, then counts
    // marker-coloured pixels within the given area.
    const auto markerPixels = [](double seconds, bool hold, double max, juce::Rectangle<int> area) {
        VuPanel panel;
        MeterSnapshot b = fx::silence();
        b.vuMarkerSeconds = seconds;
        b.vuMarkerHold = hold;
        b.vuMax[0] = b.vuMax[1] = max;
        panel.updateMeters(b);
        const auto image = snapshot(panel, 288, 112);
        return countNear(image, panel.theme->marker, area, 30);
    };
    // The header strip is 19 high, while the faces occupy y 27 to 112 across the whole width.
    const juce::Rectangle<int> header(0, 0, 288, 19), faces(0, 27, 288, 85);
    EXPECT_EQ(markerPixels(0.0, false, 1.0, header), 0);  // no highlighted word
    EXPECT_EQ(markerPixels(0.0, false, 1.0, faces), 0);
    EXPECT_GT(markerPixels(2.0, false, 1.0, header), 0);
    EXPECT_EQ(markerPixels(2.0, false, 0.0, faces), 0);
    // 0.0012 is within the threshold below which no marker is drawn, whereas 0.0025 is above it.
    EXPECT_EQ(markerPixels(2.0, false, 0.0012, faces), 0);  // 0.001 of full scale or less
    EXPECT_GT(markerPixels(2.0, false, 0.0025, faces), 0);
    EXPECT_GT(markerPixels(2.0, false, 1.0, faces), 10);
    // Hold shows the marker even with zero seconds.
    EXPECT_GT(markerPixels(0.0, true, 0.5, faces), 10);
}

}  // namespace
