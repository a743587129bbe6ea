/*
 * Exercises VuPanel through its public members. Each test builds a MeterSnapshot from the
 * fixtures, edits a few fields and passes it to updateMeters. It then checks either the panel's
 * exposed state (subtitle, readout tenths, face count, source, marker tenths) or pixels of a
 * rendered snapshot compared with the panel's theme colours. The pixel probes assume the 288 by
 * 112 normal and 206 by 81 compact sizes used here. Repaints are counted by a RepaintProbe, and
 * each expectation on take() assumes the previous take() started a fresh count.
 */
#include "ui/meters/VuPanel.h"

#include "ui/JuceCompat.h"
#include "ui/Theme.h"
#include "ui/meter_fixtures.h"
#include "ui/repaint_probe.h"

#include <gtest/gtest.h>

namespace {

using vanalume::MeterSnapshot;
using vanalume::VuPanel;
namespace fx = vanalume::fixtures;

// Builds the string from UTF-8 so that expectations holding escaped multi-byte characters compare
// equal to the panel's text instead of being read in another encoding.
juce::String text(const char* utf8) { return juce::String::fromUTF8(utf8); }

// The panel is sized before rendering because face geometry follows its bounds. Scale renders that
// many device pixels per point, so callers multiply their probe coordinates by it.
juce::Image snapshot(VuPanel& panel, int w, int h, float scale = 1.0f) {
    panel.setSize(w, h);
    return panel.createComponentSnapshot(panel.getLocalBounds(), true, scale);
}

// Pixels within `tolerance` of a colour inside an area of the image.
int countNear(const juce::Image& image, juce::Colour c, juce::Rectangle<int> area, int tolerance = 40) {
    // Counts by summed absolute RGB distance and ignores alpha. With tolerance 40, a pixel off by
    // 10 in red and 25 in blue still counts.
    int n = 0;
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    // Clipping the area to the image bounds keeps the loops inside the bitmap when a probe
    // rectangle overhangs it.
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x) {
            const auto p = data.getPixelColour(x, y);
            if (std::abs(p.getRed() - c.getRed()) + std::abs(p.getGreen() - c.getGreen())
                    + std::abs(p.getBlue() - c.getBlue())
                <= tolerance)
                ++n;
        }
    return n;
}

// Each case changes only the reference, marker seconds and hold flag on the programme snapshot.
// The magnitude is written without trailing zeros (18, 20.5). The marker part follows the
// separator only when seconds is nonzero or hold is set, and a zero reference prints as 0 with no
// sign prefix.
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
    // A fresh panel per case, so no subtitle state from an earlier case can carry over.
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

// readoutText takes tenths of a dB. For example, -63 prints as 6.3 after the escaped sign prefix,
// 22 gains a plus sign and 0 gets neither. Anything at or below -991 becomes the dashed
// placeholder, while -990 still prints as 99.0.
TEST(VuPanel, ReadoutText) {
    EXPECT_EQ(VuPanel::readoutText(-99999), "--.-");
    EXPECT_EQ(VuPanel::readoutText(-991), "--.-");
    EXPECT_EQ(VuPanel::readoutText(-990), text("\xe2\x88\x92" "99.0"));
    EXPECT_EQ(VuPanel::readoutText(22), "+2.2");
    EXPECT_EQ(VuPanel::readoutText(0), "0.0");
    EXPECT_EQ(VuPanel::readoutText(-63), text("\xe2\x88\x92" "6.3"));

    VuPanel panel;
    MeterSnapshot b = fx::programme();
    // readoutShown holds tenths. A -199 dB level becomes the -99999 sentinel, and -6.25 dB becomes
    // -63 because 10 × -6.25 = -62.5 rounds away from zero.
    b.vuLevelDb[0] = -199.0;
    b.vuLevelDb[1] = -6.25;
    panel.updateMeters(b);
    EXPECT_EQ(panel.readoutShown[0], -99999);
    EXPECT_EQ(panel.readoutShown[1], -63);  // halves away from zero
}

// The first update leaves readoutShown at the live value straight away. After that, readoutNow
// follows every call while readoutShown refreshes only on the tenth call or when a setting
// changes.
TEST(VuPanel, ReadoutsFollowEveryTenthCallOrASettingAtOnce) {
    VuPanel panel;
    MeterSnapshot b = fx::programme();
    panel.updateMeters(b);  // dirty: fresh readouts
    EXPECT_EQ(panel.readoutShown[0], -62);
    // Calls 1 to 9 move the live level from -6.1 to -5.3 dB. readoutNow tracks it as lround of
    // tenths, while the shown value stays at the -62 from the first call.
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
    // Changing only the reference forces a refresh in this call, even though the ten-call count
    // has not come round.
    b.vuReference = -20.0;
    panel.updateMeters(b);
    EXPECT_EQ(panel.readoutShown[0], -40);
    b.vuLevelDb[0] = -5.0;
    // Six channels with source 0 changes the face layout or source, which refreshes the readouts
    // as well.
    b.channels = 6;
    b.vuSource = 0;
    panel.updateMeters(b);
    EXPECT_EQ(panel.readoutShown[0], -50);
    b.vuLevelDb[0] = -6.0;
    // Here only the source changes, which is still enough to refresh.
    b.vuSource = 1;
    panel.updateMeters(b);
    EXPECT_EQ(panel.readoutShown[0], -60);
    b.vuLevelDb[0] = -7.0;
    panel.updateMeters(b);  // nothing else changed: the readout waits
    EXPECT_EQ(panel.readoutShown[0], -60);
}

// After the first update paints, identical snapshots cause no repaint. A repaint follows only when
// a drawn value such as the needle, the maximum or the marker setting changes.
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
    // The needle has now moved 0.001 in total, past the 1/2000 step, so exactly one repaint
    // follows.
    b.vuNeedle[0] += 0.0008;
    panel.updateMeters(b);
    EXPECT_EQ(probe.take(), 1);
    // A change in either channel's maximum repaints just like a needle change.
    b.vuMax[1] += 0.001;
    panel.updateMeters(b);
    EXPECT_EQ(probe.take(), 1);
    // Marker seconds are kept as whole tenths (3.0 s becomes 30), and changing them alone
    // repaints.
    b.vuMarkerSeconds = 3.0;
    panel.updateMeters(b);
    EXPECT_EQ(probe.take(), 1);
    EXPECT_EQ(panel.markerSecondsTenths, 30);
}

// Columns are channels, requested face count, requested source, then the expected faces and
// source. Stereo gives two faces with source -1, and mono gives one. With six channels, a count of
// 0 or below gives one face and 3 is cut to 2, while the source is kept as requested.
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
        const bool centreIsFace = image.getPixelAt(144, 60) == t.frameFill;
        EXPECT_EQ(centreIsFace, c.faces == 1);
        EXPECT_EQ(image.getPixelAt(144, 60) == t.panelFill, c.faces == 2);
        EXPECT_EQ(image.getPixelAt(20, 60) == t.frameFill, c.faces == 2);
        EXPECT_EQ(image.getPixelAt(275, 35) == t.frameFill, c.faces == 2);
    }
}

TEST(VuPanel, FaceGeometryAtEditorSizes) {
    for (float scale : {1.0f, 2.0f}) {
        VuPanel panel;
        panel.updateMeters(fx::silence());
        auto image = snapshot(panel, 288, 112, scale);
        const auto& t = *panel.theme;
        // Maps point coordinates to device pixels so that the same expectations cover scale 1 and
        // 2.
        const auto at = [&](int x, int y) { return image.getPixelAt((int)(x * scale), (int)(y * scale)); };
        EXPECT_EQ(at(130, 35), t.frameFill);   // first face (0, 27, 138, 85)
        EXPECT_EQ(at(130, 25), t.panelFill);   // above it
        EXPECT_EQ(at(141, 60), t.panelFill);   // between the faces
        EXPECT_EQ(at(160, 35), t.frameFill);   // second face from x 150

        // Setting compact and rendering at 206 by 81 switches to the smaller layout without
        // another updateMeters call.
        panel.compact = true;
        image = snapshot(panel, 206, 81, scale);
        EXPECT_EQ(at(90, 26), t.frameFill);    // faces 99 wide from y 20
        EXPECT_EQ(at(102, 40), t.panelFill);
        EXPECT_EQ(at(110, 26), t.frameFill);
    }
}

TEST(VuPanel, MaximumMarkerShowsOnlyWhenOnAndAboveZero) {
    // Renders a fresh silent panel with the given marker settings and the same maximum on both
    // channels. It then counts pixels within 30 of the theme's marker colour inside the area.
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
    // header is the top 19 rows, where the subtitle sits. faces is the band from y 27, matching
    // the first face's top in the geometry test.
    const juce::Rectangle<int> header(0, 0, 288, 19), faces(0, 27, 288, 85);
    EXPECT_EQ(markerPixels(0.0, false, 1.0, header), 0);  // no highlighted word
    EXPECT_EQ(markerPixels(0.0, false, 1.0, faces), 0);
    EXPECT_GT(markerPixels(2.0, false, 1.0, header), 0);
    EXPECT_EQ(markerPixels(2.0, false, 0.0, faces), 0);
    EXPECT_EQ(markerPixels(2.0, false, 0.0012, faces), 0);  // 0.001 of full scale or less
    EXPECT_GT(markerPixels(2.0, false, 0.0025, faces), 0);
    EXPECT_GT(markerPixels(2.0, false, 1.0, faces), 10);
    // Hold with zero seconds still turns the marker on.
    EXPECT_GT(markerPixels(0.0, true, 0.5, faces), 10);
}

}  // namespace
