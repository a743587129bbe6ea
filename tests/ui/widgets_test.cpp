// Key tracks, drop-downs, the Hold and gear buttons, the corner resizer.
#include "ui/JuceCompat.h"
#include "ui/ThemedLookAndFeel.h"
#include "ui/Widgets.h"

#include "repaint_probe.h"
#include "host/X11Probe.h"
#include "ui/pixel_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace vanalume {
namespace {

using vanalume::pixels::sameImage;

// Builds a synthetic event at p on c from the main mouse source, with default pressure and
// orientation, no modifiers and a click count of 1. Handlers can then be called directly without a
// window or real input.
juce::MouseEvent eventAt(juce::Component& c, juce::Point<float> p) {
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, {},
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &c, &c, now, p, now, 1, false);
}

// Renders at the component's current size. Scale multiplies the device pixels, so callers scale
// their probe coordinates by the same factor.
juce::Image snapshot(juce::Component& c, float scale = 1.0f) {
    return c.createComponentSnapshot(c.getLocalBounds(), true, scale);
}

// Checks each channel, alpha included, against the tolerance on its own, unlike the summed RGB
// distance used by inkIn. With tol 2, each of red, green, blue and alpha may differ by 2.
bool near(juce::Colour a, juce::Colour b, int tol = 1) {
    return std::abs(a.getRed() - b.getRed()) <= tol && std::abs(a.getGreen() - b.getGreen()) <= tol &&
           std::abs(a.getBlue() - b.getBlue()) <= tol && std::abs(a.getAlpha() - b.getAlpha()) <= tol;
}

// Three labels shared by the track tests; their text widths decide the item widths checked below.
std::vector<juce::String> styleLabels() { return {"RTA Bars", "RTA Line", "RTA + FFT"}; }

// With no labels, the ideal width is only the 2 px margin on each side, no point hits an item, and
// item 0 has empty bounds. Every probed pixel must still be controlBackground, so an empty track
// draws its strip.
TEST(KeyTrack, EmptyTrackPaintsOnlyTheStrip) {
    KeyTrack track(KeyTrack::select, false, {});
    track.setSize(40, 31);
    EXPECT_EQ(track.getIdealWidth(), 4);
    EXPECT_EQ(track.getItemAt({10, 15}), -1);
    EXPECT_TRUE(track.getItemBounds(0).isEmpty());
    const auto img = snapshot(track);
    for (int x = 6; x < 34; ++x)
        for (int y = 1; y < 30; ++y) ASSERT_EQ(img.getPixelAt(x, y), track.theme->controlBackground) << x << "," << y;
}

// Items start 2 px in from the left and, at heights 31 and 23, 2 px down. Item heights are 27 or
// 19. Each width is the label's text width plus padding (11 or 9) on both sides, rounded up to
// whole pixels, and consecutive items are 2 px apart.
TEST(KeyTrack, ItemsAreTwoPixelsApartAndIdealWidthCoversThem) {
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact);
        KeyTrack track(KeyTrack::select, compact, styleLabels());
        track.setSize(300, compact ? 23 : 31);
        const float h = compact ? 19.0f : 27.0f, pad = compact ? 9.0f : 11.0f;
        const auto font = track.theme->uiFont(compact ? 11.0f : 12.0f, 1);
        float x = 2.0f;
        float sum = 0.0f;
        for (int i = 0; i < 3; ++i) {
            const auto r = track.getItemBounds(i);
            EXPECT_FLOAT_EQ(r.getX(), x);
            EXPECT_FLOAT_EQ(r.getY(), 2.0f);
            EXPECT_FLOAT_EQ(r.getHeight(), h);
            EXPECT_FLOAT_EQ(r.getWidth(), std::ceil(compat::textWidth(font, track.labels[(size_t)i]) + 2 * pad));
            EXPECT_EQ(r.getWidth(), std::floor(r.getWidth()));  // whole pixels
            x = r.getRight() + 2.0f;
            sum += r.getWidth();
        }
        EXPECT_TRUE(track.getItemBounds(3).isEmpty());
        EXPECT_TRUE(track.getItemBounds(-1).isEmpty());
        // The ideal width is 4 px of outer margin, plus two 2 px gaps, plus the three widths. This
        // equals the last item's right edge plus its 2 px margin.
        EXPECT_EQ(track.getIdealWidth(), (int)std::ceil(4 + 2 * 2 + sum));
        EXPECT_EQ(track.getIdealWidth(), (int)track.getItemBounds(2).getRight() + 2);
    }
    // Vertically centred with halves away from zero: (32 - 27) / 2 = 2.5 -> 3.
    KeyTrack track(KeyTrack::select, false, styleLabels());
    track.setSize(300, 32);
    EXPECT_FLOAT_EQ(track.getItemBounds(0).getY(), 3.0f);
}

// At height 41, items sit at (41 - 27) / 2 = 7. Each 2 px gap is split, the first column going to
// the left item and the second to the right one. Hits reach 1 px beyond the outer items and 2 px
// above and below them. fullHeightHits drops the vertical limit.
TEST(KeyTrack, GapsGoToTheNeighboursAndHitsStopTwoPixelsAboveAndBelow) {
    KeyTrack track(KeyTrack::select, false, styleLabels());
    track.setSize(300, 41);  // items at y = 7 .. 34
    const auto a = track.getItemBounds(0), b = track.getItemBounds(1);
    const float mid = a.getCentreY();
    EXPECT_EQ(track.getItemAt({a.getRight() + 0.5f, mid}), 0);  // first gap column
    EXPECT_EQ(track.getItemAt({a.getRight() + 1.5f, mid}), 1);  // second gap column
    EXPECT_EQ(track.getItemAt({b.getX() - 1.0f, mid}), 1);      // left edge inclusive
    EXPECT_EQ(track.getItemAt({1.0f, mid}), 0);
    EXPECT_EQ(track.getItemAt({0.5f, mid}), -1);
    const auto last = track.getItemBounds(2);
    EXPECT_EQ(track.getItemAt({last.getRight() + 0.5f, mid}), 2);
    EXPECT_EQ(track.getItemAt({last.getRight() + 1.0f, mid}), -1);  // right edge exclusive
    EXPECT_EQ(track.getItemAt({20, 5.0f}), 0);   // 2 px above the item
    EXPECT_EQ(track.getItemAt({20, 4.5f}), -1);  // 3 px above misses
    EXPECT_EQ(track.getItemAt({20, 35.5f}), 0);
    EXPECT_EQ(track.getItemAt({20, 36.0f}), -1);  // bottom edge exclusive
    track.fullHeightHits = true;                   // compact meter panels: the whole column
    EXPECT_EQ(track.getItemAt({20, 0.0f}), 0);
    EXPECT_EQ(track.getItemAt({20, 40.5f}), 0);
    EXPECT_EQ(track.getItemAt({a.getRight() + 1.5f, 0.5f}), 1);
}

// Toggle mode with item 1 disabled: onClick receives only the indices of enabled items under the
// pointer. x 299 lies past every item.
TEST(KeyTrack, PressesReachOnlyEnabledItems) {
    KeyTrack track(KeyTrack::toggle, false, styleLabels());
    track.setSize(300, 31);
    std::vector<int> pressed;
    track.onClick = [&](int i) { pressed.push_back(i); };
    track.itemEnabled[1] = false;
    const float y = 15.0f;
    track.mouseDown(eventAt(track, track.getItemBounds(0).getCentre()));
    track.mouseDown(eventAt(track, track.getItemBounds(1).getCentre()));  // disabled
    track.mouseDown(eventAt(track, {299.0f, y}));                         // outside every item
    track.mouseDown(eventAt(track, track.getItemBounds(2).getCentre()));
    EXPECT_EQ(pressed, (std::vector<int>{0, 2}));
    // The track never changes its own state on a press.
    EXPECT_FALSE(track.itemOn[0]);
    EXPECT_EQ(track.selectedIndex, 0);
    // A shortened itemEnabled list counts as disabled, and no callback is no crash.
    track.itemEnabled.resize(1);
    // Index 2 is beyond the shortened enabled list, so it is treated as disabled. Then the
    // callback is cleared to show that a press with no handler is ignored.
    track.mouseDown(eventAt(track, track.getItemBounds(2).getCentre()));
    track.onClick = nullptr;
    track.mouseDown(eventAt(track, track.getItemBounds(0).getCentre()));
    EXPECT_EQ(pressed.size(), 2u);
}

// mouseMove sets hoverIndex to the item under the pointer, or -1 between or past items. mouseExit
// clears it wherever the pointer left.
TEST(KeyTrack, HoverFollowsTheMouse) {
    KeyTrack track(KeyTrack::select, false, styleLabels());
    track.setSize(300, 31);
    track.mouseMove(eventAt(track, track.getItemBounds(2).getCentre()));
    EXPECT_EQ(track.hoverIndex, 2);
    track.mouseMove(eventAt(track, {299.0f, 15.0f}));
    EXPECT_EQ(track.hoverIndex, -1);
    track.mouseMove(eventAt(track, track.getItemBounds(1).getCentre()));
    track.mouseExit(eventAt(track, {-5.0f, 15.0f}));
    EXPECT_EQ(track.hoverIndex, -1);
}

// Colour of an item's pill area, left of its text.
juce::Colour pillProbe(KeyTrack& track, int index, float scale = 1.0f) {
    // Samples 4 px right of the item's left edge at its vertical centre, inside the pill's padding
    // but left of the label, scaled to device pixels.
    const auto r = track.getItemBounds(index);
    const auto img = snapshot(track, scale);
    return img.getPixelAt((int)((r.getX() + 4) * scale), (int)(r.getCentreY() * scale));
}

// For both themes and both sizes, the strip behind items is controlWell when compact and
// controlBackground otherwise. Select mode pills only the selected enabled item, toggle mode pills
// each enabled item that is on, and action mode pills both of its items here.
TEST(KeyTrack, PillsByModeAndDisabledItemsWithout) {
    for (int d = 0; d < 2; ++d) {
        const Theme* t = getTheme(d == 1, 1);
        for (bool compact : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "daylight " << d << " compact " << compact);
            const auto strip = compact ? t->controlWell : t->controlBackground;
            KeyTrack sel(KeyTrack::select, compact, styleLabels());
            sel.theme = t;
            sel.setSize(300, compact ? 23 : 31);
            sel.selectedIndex = 1;
            EXPECT_EQ(pillProbe(sel, 1), t->controlFill);
            EXPECT_EQ(pillProbe(sel, 0), strip);
            EXPECT_EQ(pillProbe(sel, 1, 2.0f), t->controlFill);
            sel.itemEnabled[1] = false;  // selected but disabled: no pill
            EXPECT_EQ(pillProbe(sel, 1), strip);

            KeyTrack tog(KeyTrack::toggle, compact, styleLabels());
            tog.theme = t;
            tog.setSize(300, compact ? 23 : 31);
            tog.itemOn = {true, false, true};
            EXPECT_EQ(pillProbe(tog, 0), t->controlFill);
            EXPECT_EQ(pillProbe(tog, 1), strip);
            tog.itemEnabled[2] = false;
            EXPECT_EQ(pillProbe(tog, 2), strip);

            KeyTrack act(KeyTrack::action, compact, {"Pause", "Reset"});
            act.theme = t;
            act.setSize(200, compact ? 23 : 31);
            EXPECT_EQ(pillProbe(act, 0), t->controlFill);
            EXPECT_EQ(pillProbe(act, 1), t->controlFill);

            // Casting 7 to Mode gives a value outside the named modes; it draws no pill and leaves
            // the plain strip.
            KeyTrack other((KeyTrack::Mode)7, compact, {"A", "B"});
            other.theme = t;
            other.setSize(200, compact ? 23 : 31);
            EXPECT_EQ(pillProbe(other, 0), strip);
        }
    }
}

// Item bounds are worked out from the current labels, theme and height, not fixed at construction.
// Rewriting a label widens item 0 and pushes item 1 along so it stays 2 px after it.
TEST(KeyTrack, FollowsLabelPaletteAndSizeChangesAfterAPaint) {
    KeyTrack track(KeyTrack::action, false, {"Pause", "Reset"});
    track.setSize(200, 31);
    const auto before = snapshot(track);
    const float pauseWidth = track.getItemBounds(0).getWidth();
    track.labels[0] = "Resume";  // the owner rewrites a label and repaints
    EXPECT_GT(track.getItemBounds(0).getWidth(), pauseWidth);
    EXPECT_FLOAT_EQ(track.getItemBounds(1).getX(), track.getItemBounds(0).getRight() + 2);
    EXPECT_FALSE(sameImage(before, snapshot(track)));
    EXPECT_EQ(pillProbe(track, 1), track.theme->controlFill);  // pills moved with the items

    track.theme = getTheme(true, 0);
    EXPECT_EQ(pillProbe(track, 0), track.theme->controlFill);
    track.setSize(200, 41);  // taller: items centred again
    EXPECT_FLOAT_EQ(track.getItemBounds(0).getY(), 7.0f);
    EXPECT_EQ(pillProbe(track, 1), track.theme->controlFill);
    // At height 41 the strip starts lower, so row 3 is left transparent.
    EXPECT_EQ(snapshot(track).getPixelAt(100, 3).getAlpha(), 0);  // strip moved down too
}

// Hover tints only enabled items without a pill. Hovering the selected item, or a disabled one,
// renders the same image as no hover at all.
TEST(KeyTrack, HoverTintsOnlyItemsWithoutAPill) {
    KeyTrack track(KeyTrack::select, false, styleLabels());
    track.setSize(300, 31);
    const auto plain = snapshot(track);
    track.hoverIndex = 0;  // the selected item: already has a pill
    EXPECT_TRUE(sameImage(plain, snapshot(track)));
    track.hoverIndex = 1;
    EXPECT_FALSE(sameImage(plain, snapshot(track)));
    track.itemEnabled[1] = false;  // a disabled item gets no hover tint
    const auto disabled = snapshot(track);
    track.hoverIndex = -1;
    EXPECT_TRUE(sameImage(disabled, snapshot(track)));
}

TEST(DropDown, MenuMirrorsTheOptions) {
    // In single mode the value text starts as the first option; in multi mode it starts empty.
    DropDown d("Bands", {"Octave", "1/3 oct", "1/6 oct"}, DropDown::single);
    EXPECT_EQ(d.valueText, "Octave");
    d.selectedIndex = 1;
    d.itemEnabled[2] = false;
    d.itemTicked[0] = true;  // ignored in single mode
    // Menu ids are option index plus one, leaving 0 for a dismissed menu. Single mode ticks only
    // the selected option and ignores itemTicked. Multi mode ticks from itemTicked, but only for
    // enabled options.
    auto menu = d.buildMenu();
    juce::PopupMenu::MenuItemIterator it(menu);
    std::vector<std::tuple<int, juce::String, bool, bool>> items;
    while (it.next()) {
        const auto& item = it.getItem();
        items.emplace_back(item.itemID, item.text, item.isEnabled, item.isTicked);
    }
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], std::make_tuple(1, juce::String("Octave"), true, false));
    EXPECT_EQ(items[1], std::make_tuple(2, juce::String("1/3 oct"), true, true));
    EXPECT_EQ(items[2], std::make_tuple(3, juce::String("1/6 oct"), false, false));

    DropDown m("Show", {"Peak", "Average"}, DropDown::multi);
    EXPECT_TRUE(m.valueText.isEmpty());
    m.itemTicked = {false, true};
    m.itemEnabled = {true, false};  // ticked but disabled: no tick
    auto multiMenu = m.buildMenu();
    juce::PopupMenu::MenuItemIterator mit(multiMenu);
    std::vector<bool> ticks;
    while (mit.next()) ticks.push_back(mit.getItem().isTicked);
    EXPECT_EQ(ticks, (std::vector<bool>{false, false}));
}

TEST(DropDown, ResultHandlerIgnoresDismissedDisabledAndDeleted) {
    auto d = std::make_unique<DropDown>("Decay", std::vector<juce::String>{"Fast", "Slow", "Hold"}, DropDown::single);
    std::vector<int> changes;
    d->onChange = [&](int i) { changes.push_back(i); };
    juce::Component::SafePointer<DropDown> safe(d.get());

    // menuResult takes a SafePointer and the chosen id. Id 0, a negative id, an id past the
    // options and an option disabled while the menu was open all return without calling onChange.
    DropDown::menuResult(safe, 0);  // dismissed
    DropDown::menuResult(safe, -1);
    DropDown::menuResult(safe, 4);  // beyond the options
    d->itemEnabled[1] = false;      // disabled while the menu was open
    DropDown::menuResult(safe, 2);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(d->selectedIndex, 0);

    // A valid id in single mode sets selectedIndex to id - 1 and passes that index to onChange. Id
    // 3 selects index 2 but leaves valueText unchanged.
    DropDown::menuResult(safe, 3);
    EXPECT_EQ(changes, std::vector<int>{2});
    EXPECT_EQ(d->selectedIndex, 2);
    EXPECT_EQ(d->valueText, "Fast");  // the owner writes the value text

    d->itemEnabled.resize(1);  // an enabled list shorter than the options
    // Id 2 maps to index 1, which is beyond the one-entry enabled list, so it counts as disabled
    // and nothing is reported.
    DropDown::menuResult(safe, 2);
    EXPECT_EQ(changes.size(), 1u);

    d.reset();  // deleted while its menu is open
    // The SafePointer is now null after the reset, so the late result is dropped without touching
    // freed memory.
    DropDown::menuResult(safe, 1);
    EXPECT_EQ(changes.size(), 1u);

    DropDown m("Show", {"Peak", "Average"}, DropDown::multi);
    m.onChange = [&](int i) { changes.push_back(i); };
    // Multi mode passes the index to onChange but never moves selectedIndex.
    DropDown::menuResult(juce::Component::SafePointer<DropDown>(&m), 2);
    EXPECT_EQ(changes.back(), 1);
    EXPECT_EQ(m.selectedIndex, 0);  // multi mode keeps no selection
}

TEST(DropDown, IdealWidthAndBoxes) {
    DropDown single("Bands", {"Octave", "1/24 oct"}, DropDown::single);
    DropDown bare("", {"Octave", "1/24 oct"}, DropDown::single);
    DropDown multi("Bands", {"Octave", "1/24 oct"}, DropDown::multi);
    const auto font = single.theme->uiFont(11, 1);
    // A caption adds its text width plus 6. Single mode adds a value column as wide as its widest
    // option plus 6, which multi mode lacks.
    EXPECT_NEAR(single.getIdealWidth() - bare.getIdealWidth(), compat::textWidth(font, "Bands") + 6, 1.0);
    EXPECT_NEAR(single.getIdealWidth() - multi.getIdealWidth(), compat::textWidth(font, "1/24 oct") + 6, 1.0);
    // A bare single drop-down is 12, plus the widest option, plus 6, plus 17, rounded up.
    EXPECT_EQ(bare.getIdealWidth(), (int)std::ceil(12 + compat::textWidth(font, "1/24 oct") + 6 + 17));

    for (int d = 0; d < 2; ++d) {
        const Theme* t = getTheme(d == 1, 0);
        single.theme = t;
        // At ideal width and height 31, column 1 is the outer well and column 5 the inner fill.
        // Row 4 is the well's top edge and row 3 is still transparent.
        single.setSize(single.getIdealWidth(), 31);  // box at y0 = 4
        for (float scale : {1.0f, 2.0f}) {
            const auto img = snapshot(single, scale);
            auto at = [&](float x, float y) { return img.getPixelAt((int)(x * scale), (int)(y * scale)); };
            EXPECT_EQ(at(1, 15), t->controlWell);
            EXPECT_EQ(at(5, 15), t->controlFill);
            EXPECT_EQ(at(20, 4), t->controlWell);
            EXPECT_EQ(at(20, 3).getAlpha(), 0);  // above the box
            // Chevron in the last 15 px of the inner box.
            const float l = (float)single.getWidth() - 4 - 15;
            EXPECT_TRUE(near(at(l + 4.5f, 6 + 11), t->controlText, 40));
        }
    }
}

// The colour of a text in an area whose background is known: the pixel that
// differs most from the background (a glyph stem, fully covered at scale 2).
juce::Colour inkIn(const juce::Image& img, juce::Rectangle<int> area, juce::Colour background) {
    // Starting from the background with best at -1 means the first pixel always wins, and an empty
    // area returns the background. Distance is summed RGB and alpha is ignored.
    juce::Colour ink = background;
    int best = -1;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x) {
            const auto c = img.getPixelAt(x, y);
            const int d = std::abs(c.getRed() - background.getRed()) + std::abs(c.getGreen() - background.getGreen()) +
                          std::abs(c.getBlue() - background.getBlue());
            if (d > best) {
                best = d;
                ink = c;
            }
        }
    return ink;
}

TEST(KeyTrack, TextColoursByModeHoverAndDisabled) {
    for (int d = 0; d < 2; ++d) {
        const Theme* t = getTheme(d == 1, 3);
        for (bool compact : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "daylight " << d << " compact " << compact);
            const auto strip = compact ? t->controlWell : t->controlBackground;
            // Dimmed ink is controlText at alpha 115 over the strip, and hovered ink lies halfway
            // between controlText and controlTextActive.
            const auto dimmed = strip.overlaidWith(t->controlText.withAlpha((juce::uint8)115));  // 0.45 of ff
            const auto hovered = t->controlText.interpolatedWith(t->controlTextActive, 0.5f);
            // Ink of item i at scale 2, on the background it should have.
            auto ink = [](KeyTrack& track, int i, juce::Colour background) {
                const auto img = snapshot(track, 2.0f);
                // Item bounds doubled for scale 2, then shrunk 6 device px on each side so pill
                // edges stay out of the search.
                const auto r = (track.getItemBounds(i) * 2.0f).toNearestInt().reduced(6, 6);
                return inkIn(img, r, background);
            };
            KeyTrack sel(KeyTrack::select, compact, {"Stereo", "Left", "Right", "Sum"});
            sel.theme = t;
            sel.setSize(300, compact ? 23 : 31);
            sel.hoverIndex = 1;
            sel.itemEnabled[2] = false;
            // Select mode: the selected enabled item uses controlTextActive on its pill, the
            // hovered item the hover blend, the disabled item the dimmed ink and the rest
            // controlText.
            EXPECT_TRUE(near(ink(sel, 0, t->controlFill), t->controlTextActive, 2)) << ink(sel, 0, t->controlFill).toString();
            EXPECT_TRUE(near(ink(sel, 1, strip), hovered, 2)) << ink(sel, 1, strip).toString();
            EXPECT_TRUE(near(ink(sel, 2, strip), dimmed, 2)) << ink(sel, 2, strip).toString();
            EXPECT_TRUE(near(ink(sel, 3, strip), t->controlText, 2)) << ink(sel, 3, strip).toString();
            sel.selectedIndex = 2;  // selected but disabled: still dimmed, no pill
            EXPECT_TRUE(near(ink(sel, 2, strip), dimmed, 2)) << ink(sel, 2, strip).toString();
            sel.hoverIndex = 2;  // and no hover tint
            EXPECT_TRUE(near(ink(sel, 2, strip), dimmed, 2)) << ink(sel, 2, strip).toString();

            KeyTrack tog(KeyTrack::toggle, compact, {"Phase", "VU"});
            tog.theme = t;
            tog.setSize(300, compact ? 23 : 31);
            tog.itemOn = {true, false};
            // A toggle that is on draws its label in accent, not controlTextActive; action items
            // use controlTextActive.
            EXPECT_TRUE(near(ink(tog, 0, t->controlFill), t->accent, 2)) << ink(tog, 0, t->controlFill).toString();
            EXPECT_TRUE(near(ink(tog, 1, strip), t->controlText, 2)) << ink(tog, 1, strip).toString();

            KeyTrack act(KeyTrack::action, compact, {"Reset"});
            act.theme = t;
            act.setSize(300, compact ? 23 : 31);
            EXPECT_TRUE(near(ink(act, 0, t->controlFill), t->controlTextActive, 2)) << ink(act, 0, t->controlFill).toString();
        }
    }
}

TEST(DropDown, CaptionAndValueColoursAndRounding) {
    for (int d = 0; d < 2; ++d) {
        const Theme* t = getTheme(d == 1, 0);
        SCOPED_TRACE(d);
        const auto font = t->uiFont(11, 1);
        // The caption ends 10 px plus its text width in, rounded up. The probe areas are this
        // doubled for scale 2, with 11 points trimmed from the start and 4 points from the top.
        const int captionEnd = (int)std::ceil(10 + compat::textWidth(font, "Bands"));
        DropDown single("Bands", {"Octave", "1/3 oct"}, DropDown::single);
        single.theme = t;
        single.setSize(single.getIdealWidth(), 23);  // inner box y 2 .. 21
        auto img = snapshot(single, 2.0f);
        const juce::Rectangle<int> caption(22, 8, captionEnd * 2 - 22, 30);
        // The value area starts 7 points past the caption end and spans the value text's width
        // less 2 points.
        const juce::Rectangle<int> value(captionEnd * 2 + 14, 8, (int)compat::textWidth(font, "Octave") * 2 - 4, 30);
        EXPECT_TRUE(near(inkIn(img, caption, t->controlFill), t->controlText, 2)) << inkIn(img, caption, t->controlFill).toString();
        EXPECT_TRUE(near(inkIn(img, value, t->controlFill), t->controlTextActive, 2)) << inkIn(img, value, t->controlFill).toString();

        DropDown multi("Bands", {"Octave", "1/3 oct"}, DropDown::multi);
        multi.theme = t;
        multi.setSize(multi.getIdealWidth(), 23);
        img = snapshot(multi, 2.0f);
        // In multi mode the caption takes controlTextActive, since there is no separate value
        // text.
        EXPECT_TRUE(near(inkIn(img, caption, t->controlFill), t->controlTextActive, 2)) << inkIn(img, caption, t->controlFill).toString();
    }
    // The box is centred with halves away from zero: (28 - 23) / 2 = 2.5 -> 3.
    DropDown box("", {"Octave"}, DropDown::single);
    box.setSize(80, 28);
    const auto img = snapshot(box);
    // At height 28, the box covers rows 3 to 25, and rows 2 and 26 stay transparent.
    EXPECT_EQ(img.getPixelAt(40, 2).getAlpha(), 0);
    EXPECT_EQ(img.getPixelAt(40, 3), box.theme->controlWell);
    EXPECT_EQ(img.getPixelAt(40, 25), box.theme->controlWell);
    EXPECT_EQ(img.getPixelAt(40, 26).getAlpha(), 0);
}

TEST(HoldButton, TextColoursHeldAndNot) {
    for (int d = 0; d < 2; ++d) {
        const Theme* t = getTheme(d == 1, 0);
        SCOPED_TRACE(d);
        HoldButton hold;
        hold.theme = t;
        hold.setSize(hold.getIdealWidth(), 43);
        // The inner box (8, 8, w - 16, 27) doubled for scale 2 and inset 8 device px on every
        // side, which keeps the box edges out of inkIn's search.
        const juce::Rectangle<int> inner(24, 24, (hold.getWidth() - 16) * 2 - 16, 38);  // inner box at scale 2, inset
        EXPECT_TRUE(near(inkIn(snapshot(hold, 2.0f), inner, t->controlFill), t->controlTextActive, 2));
        hold.active = true;
        hold.animationTime = 0.0;  // s = 0: full colours
        EXPECT_TRUE(near(inkIn(snapshot(hold, 2.0f), inner, t->holdActive), t->holdText, 2));
        hold.animationTime = 1.4;  // s = 1: fill and text at 0.55 of their alpha
        // At the pulse peak, both fill and text are composited at 0.55 of their alpha over
        // controlBackground, so the expected ink is built the same way.
        const auto fill = t->controlBackground.overlaidWith(t->holdActive.withMultipliedAlpha(0.55f));
        const auto text = fill.overlaidWith(t->holdText.withMultipliedAlpha(0.55f));
        const auto ink = inkIn(snapshot(hold, 2.0f), inner, fill);
        EXPECT_TRUE(near(ink, text, 3)) << ink.toString() << " " << text.toString();
    }
}

// setValueText repaints only when the text differs. The track repaints once per change of hover
// index, not once per mouse event.
TEST(Widgets, RepaintOnlyOnChange) {
    DropDown drop("Bands", {"Octave", "1/3 oct"}, DropDown::single);
    drop.setSize(120, 23);
    auto& dropRepaints = testing::RepaintProbe::attach(drop);
    drop.setValueText("Octave");  // the current text
    EXPECT_EQ(dropRepaints.take(), 0);
    drop.setValueText("1/3 oct");
    EXPECT_EQ(dropRepaints.take(), 1);
    EXPECT_EQ(drop.valueText, "1/3 oct");

    KeyTrack track(KeyTrack::select, false, styleLabels());
    track.setSize(300, 31);
    auto& trackRepaints = testing::RepaintProbe::attach(track);
    const auto a = track.getItemBounds(0);
    track.mouseMove(eventAt(track, a.getCentre()));
    EXPECT_EQ(trackRepaints.take(), 1);
    track.mouseMove(eventAt(track, a.getCentre() + juce::Point<float>(3, 1)));  // same item
    EXPECT_EQ(trackRepaints.take(), 0);
    track.mouseExit(eventAt(track, {-5.0f, 15.0f}));
    EXPECT_EQ(trackRepaints.take(), 1);
    track.mouseExit(eventAt(track, {-5.0f, 15.0f}));  // already none
    EXPECT_EQ(trackRepaints.take(), 0);
}

TEST(HoldButton, PulseOverThePeriod) {
    struct Case { double time; float s; };
    // The pulse period is 2.8 s: s is 0 at 0 and 2.8, 1 at 1.4 and 4.2, and 0.5 at the quarter
    // points 0.7 and 2.1. The spread is 5 × s.
    const Case cases[] = {{0.0, 0.0f}, {1.4, 1.0f}, {2.8, 0.0f}, {0.7, 0.5f}, {4.2, 1.0f}, {2.1, 0.5f}};
    for (const auto& c : cases) {
        const auto p = HoldButton::pulseAt(c.time);
        EXPECT_NEAR(p.s, c.s, 1e-5) << c.time;
        EXPECT_NEAR(p.spread, 5 * c.s, 1e-4) << c.time;
    }
}

TEST(HoldButton, ActiveDrawingAndGlowThreshold) {
    for (int d = 0; d < 2; ++d) {
        const Theme* t = getTheme(d == 1, 0);
        HoldButton hold;
        hold.theme = t;
        // The outer box edge at x 6.5 is controlBackground and the inner fill at x 10 is
        // controlFill while idle.
        hold.setSize(hold.getIdealWidth(), 43);  // box (6, 6, w - 12, 31), inner (8, 8, w - 16, 27)
        const float innerCentreY = 8 + 13.5f;
        auto probe = [&](float x, float y) { return snapshot(hold).getPixelAt((int)x, (int)y); };
        EXPECT_EQ(probe(10, innerCentreY), t->controlFill);
        EXPECT_EQ(probe(6.5f, innerCentreY), t->controlBackground);

        hold.active = true;
        hold.animationTime = 0.08;  // spread 0.048: no glow
        // Pins the 0.08 s sample to a spread at or below 0.05, so the checks that follow test the
        // side where no glow is drawn.
        ASSERT_LE(HoldButton::pulseAt(0.08).spread, 0.05f);
        EXPECT_EQ(probe(6.5f, innerCentreY), t->controlBackground);
        EXPECT_EQ(probe(7.5f, innerCentreY), t->controlBackground);  // not even a sliver left of the inner box
        EXPECT_EQ(probe(20, 7.5f), t->controlBackground);
        EXPECT_EQ(probe(3.5f, innerCentreY).getAlpha(), 0);
        hold.animationTime = 0.7;  // s = 0.5: glow 2.5 px wide, alpha byte 70
        EXPECT_NE(probe(6.5f, innerCentreY), t->controlBackground);
        // At s = 0.5 the glow is holdActive at alpha byte 70 over the background, probed on the
        // outer box column.
        const auto glow = t->controlBackground.overlaidWith(t->holdActive.withAlpha((juce::uint8)70));
        EXPECT_TRUE(near(probe(6.5f, innerCentreY), glow, 2)) << probe(6.5f, innerCentreY).toString();
        hold.animationTime = 1.4;  // s = 1: glow alpha 0, fill at 0.55 of its alpha
        EXPECT_EQ(probe(6.5f, innerCentreY), t->controlBackground);
        const auto expected = t->controlBackground.overlaidWith(t->holdActive.withMultipliedAlpha(0.55f));
        EXPECT_TRUE(near(probe(10, innerCentreY), expected, 2)) << probe(10, innerCentreY).toString();
        hold.animationTime = 0.0;
        EXPECT_EQ(probe(10, innerCentreY), t->holdActive);
    }
    HoldButton hold;
    int clicks = 0;
    // mouseDown calls onClick when one is set and does nothing otherwise; the press position is
    // not checked.
    hold.mouseDown(eventAt(hold, {1, 1}));  // no callback: nothing
    hold.onClick = [&] { ++clicks; };
    hold.mouseDown(eventAt(hold, {1, 1}));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(hold.getTitle(), "Hold");
    EXPECT_GT(hold.getIdealWidth(), 38);
}

TEST(GearButton, GearWithAHoleInTheMiddle) {
    // At size 24 the root radius is 7.4 and the tip radius 10.6, with a centre hole. Teeth point
    // straight up and right, with gaps at 22.5 degrees. The bounds' height is 2 × 10.6 × cos 9°
    // because each tip is flat between corners at ±9°.
    const auto path = GearButton::makeGearPath({50, 50}, 24);
    const float r1 = 7.4f, r2 = 10.6f;
    EXPECT_FALSE(path.contains(50, 50));                           // hole, diameter 6.6
    EXPECT_TRUE(path.contains(50, 50 - 5.0f));                     // body between hole and root
    EXPECT_TRUE(path.contains(50, 50 - (r2 - 0.2f)));              // tooth straight up
    EXPECT_TRUE(path.contains(50 + (r2 - 0.2f), 50));              // tooth to the right
    const float gap = juce::degreesToRadians(22.5f);               // between two teeth
    EXPECT_FALSE(path.contains(50 + (r1 + 1) * std::sin(gap), 50 - (r1 + 1) * std::cos(gap)));
    const auto b = path.getBounds();
    EXPECT_NEAR(b.getCentreX(), 50, 0.01);
    EXPECT_NEAR(b.getCentreY(), 50, 0.01);
    EXPECT_NEAR(b.getHeight(), 2 * r2 * std::cos(juce::degreesToRadians(9.0f)), 0.01);  // tip corners at +-9 degrees

    for (int d = 0; d < 2; ++d) {
        const Theme* t = getTheme(d == 1, 2);
        GearButton gear;
        gear.theme = t;
        gear.setSize(40, 31);  // centre (20, 15.5)
        for (float scale : {1.0f, 2.0f}) {
            for (bool open : {false, true}) {
                gear.open = open;
                const auto img = snapshot(gear, scale);
                // The centre pixel shows controlFill through the hole. The body 5 px above is
                // accent when open and controlTextActive when closed, and x 1 is the background.
                EXPECT_EQ(img.getPixelAt((int)(20 * scale), (int)(15.5f * scale)), t->controlFill);
                EXPECT_EQ(img.getPixelAt((int)(20 * scale), (int)((15.5f - 5.0f) * scale)),
                          open ? t->accent : t->controlTextActive);
                EXPECT_EQ(img.getPixelAt((int)(1 * scale), (int)(15 * scale)), t->controlBackground);
            }
        }
    }
    GearButton gear;
    EXPECT_EQ(gear.getTitle(), "Settings");
}

TEST(ThemedLookAndFeel, CornerResizerDots) {
    ThemedLookAndFeel lf;
    const int w = 20, h = 20;
    for (bool over : {false, true}) {
        // A cleared ARGB image at twice the size, drawn through a 2x transform, so each point
        // covers 2 by 2 device pixels.
        juce::Image img(juce::Image::ARGB, w * 2, h * 2, true);
        {
            juce::Graphics g(img);
            g.addTransform(juce::AffineTransform::scale(2.0f));
            lf.drawCornerResizer(g, w, h, over, false);
        }
        const auto colour = withAlphaOf(lf.theme->textMuted, over ? 0.8f : 0.4f);
        int coloured = 0;
        for (int y = 0; y < h * 2; ++y)
            for (int x = 0; x < w * 2; ++x) coloured += img.getPixelAt(x, y).getAlpha() > 0;
        // Six dots in a triangle toward the corner, at 0.8 of textMuted's alpha when hovered and
        // 0.4 otherwise.
        EXPECT_EQ(coloured, 6 * 9);  // six 1.5 px squares, 3 x 3 device pixels each
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j <= i; ++j) {
                // Dot (i, j) has its top-left at (w - 6 - 4(i - j), h - 6 - 4j) points. For i = j
                // = 0 that is the corner dot at (14, 14), or device pixel (28, 28).
                const int x = (w - 6 - 4 * (i - j)) * 2, y = (h - 6 - 4 * j) * 2;
                EXPECT_TRUE(near(img.getPixelAt(x, y), colour, 2)) << i << "," << j << " " << img.getPixelAt(x, y).toString() << " " << colour.toString();
                EXPECT_TRUE(near(img.getPixelAt(x + 2, y + 2), colour, 2)) << i << "," << j;
            }
    }
}

TEST(ThemedLookAndFeel, MenuBackgroundScrollbarAndTextEditor) {
    ThemedLookAndFeel lf;
    lf.setTheme(getTheme(true, 0));
    const Theme& t = *lf.theme;
    juce::Image img(juce::Image::ARGB, 60, 100, true);
    {
        juce::Graphics g(img);
        // The popup background is a frameOutline border, reaching both corners probed, around a
        // frameFill interior.
        lf.drawPopupMenuBackground(g, 60, 100);
    }
    EXPECT_EQ(img.getPixelAt(0, 50), t.frameOutline);
    EXPECT_EQ(img.getPixelAt(59, 99), t.frameOutline);
    EXPECT_EQ(img.getPixelAt(30, 50), t.frameFill);

    juce::ScrollBar bar(true);
    for (bool over : {false, true}) {
        juce::Image s(juce::Image::ARGB, 10, 100, true);
        {
            juce::Graphics g(s);
            // Thumb from 20 to 50 in a 100 px vertical bar. No track is drawn, and the thumb is
            // inset 2 px and uses textMuted at 0.7 of its alpha when hovered, 0.4 otherwise.
            lf.drawScrollbar(g, bar, 0, 0, 10, 100, true, 20, 30, over, false);
        }
        EXPECT_EQ(s.getPixelAt(5, 10).getAlpha(), 0);  // no track
        EXPECT_EQ(s.getPixelAt(1, 35).getAlpha(), 0);  // thumb inset by 2
        EXPECT_TRUE(near(s.getPixelAt(5, 35), withAlphaOf(t.textMuted, over ? 0.7f : 0.4f)));
    }

    juce::TextEditor editor;
    juce::Image e(juce::Image::ARGB, 80, 24, true);
    {
        juce::Graphics g(e);
        lf.fillTextEditorBackground(g, 80, 24, editor);
        // The editor is filled with controlFill and outlined in accent along its top and left
        // edges.
        lf.drawTextEditorOutline(g, 80, 24, editor);
    }
    EXPECT_EQ(e.getPixelAt(40, 12), t.controlFill);
    EXPECT_EQ(e.getPixelAt(40, 0), t.accent);
    EXPECT_EQ(e.getPixelAt(0, 12), t.accent);
}

// A drop-down's menu in a real window draws with the look-and-feel of the
// component tree it opens from, not the framework's global default. Needs an X
// server of its own: ctest runs the EditorWindow tests in one.
TEST(EditorWindow, DropDownMenuCarriesTheThemedLookAndFeel) {
    if (!host::test::x11::displayAvailable())
        GTEST_SKIP() << "no X server of its own (scripts/with-private-display.sh)";
    host::test::x11::ignoreErrors();
    ThemedLookAndFeel lf;
    lf.setTheme(getTheme(true, 2));
    juce::Component owner;
    // The look-and-feel is set only on the owner, so the drop-down reaches it through its parent.
    owner.setLookAndFeel(&lf);
    owner.setSize(200, 60);
    DropDown drop("Bands", {"Octave", "1/3 oct"}, DropDown::single);
    drop.setBounds(10, 10, 120, 23);
    owner.addAndMakeVisible(drop);
    owner.setVisible(true);
    // Putting the owner on the desktop gives the tree a window from which the menu can open.
    owner.addToDesktop(0);
    auto& desktop = juce::Desktop::getInstance();
    // Counted beforehand so the component added by mouseDown can be taken as the menu window.
    const int before = desktop.getNumComponents();

    drop.mouseDown(eventAt(drop, {20, 11}));
    ASSERT_GT(desktop.getNumComponents(), before);
    auto* menuWindow = desktop.getComponent(desktop.getNumComponents() - 1);
    EXPECT_EQ(&menuWindow->getLookAndFeel(), &lf);

    // Closes the menu and takes down the window, then clears the owner's look-and-feel before
    // these locals are destroyed.
    juce::PopupMenu::dismissAllActiveMenus();
    owner.removeFromDesktop();
    owner.setLookAndFeel(nullptr);
}

}  // namespace
}  // namespace vanalume
