/*
 * Tests for the settings panel: where its cards, rows and about card sit, which rows are enabled,
 * how values and summaries read, what a section reset and a menu result write back into the
 * ViewState, and how the panel slides in and out on an injected clock. PanelFixture builds a panel
 * over a fresh default ViewState and an empty folder string and sizes it to 340 by 680. Tests then
 * change the state, call refresh() to lay the content out again, and read the geometry through
 * content->sections. Mouse presses are built by hand and passed straight to mouseDown, so no
 * window is needed. The last test runs the panel inside a real editor and checks that a row change
 * re-themes the panel and its document view.
 */
#include "plugin/Processor.h"
#include "plugin/Settings.h"
#include "plugin/ViewState.h"
#include "ui/Editor.h"
#include "ui/JuceCompat.h"
#include "ui/SettingsPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vanalume {
namespace {

// Reads the bytes as UTF-8, so expected strings written with escaped non-ASCII bytes compare equal
// to the panel's text.
juce::String u8(const char* text) { return juce::String(juce::CharPointer_UTF8(text)); }

// The panel is declared after state and folder, so it is destroyed first; it never outlives what
// it was built from.
struct PanelFixture : ::testing::Test {
    ViewState state;
    juce::String folder;
    std::unique_ptr<SettingsPanel> panel;

    // No refresh follows, so setting the size alone lays the content out; tests read the geometry
    // right away.
    void SetUp() override {
        panel = std::make_unique<SettingsPanel>(state, folder);
        panel->setSize(340, 680);
    }

    // Looks a card up by its group id rather than its index, because the layout order differs from
    // group order (see expectedOrder). A missing group throws, which gtest reports as a failure.
    const SettingsSection& section(int group) {
        for (const auto& s : panel->content->sections)
            if (s.group == group) return s;
        throw std::runtime_error("no section");
    }
};

using SettingsPanelLayout = PanelFixture;

TEST_F(SettingsPanelLayout, DefaultGeometry) {
    // 2 px rim on the left, right and bottom, with the header above: 340 − 4 = 336 wide and 680 −
    // 45 − 2 = 633 high.
    EXPECT_EQ(panel->viewport.getBounds(), juce::Rectangle<int>(2, 45, 336, 633));
    // Spectrum and VU open: 805 px of content, taller than the viewport, so
    // the content is laid out 8 px narrower beside the scroll bar.
    EXPECT_EQ(panel->content->getHeight(), 805);
    EXPECT_EQ(panel->content->getWidth(), 328);
    EXPECT_TRUE(panel->viewport.getVerticalScrollBar().isVisible());

    const auto& order = panel->content->sections;
    ASSERT_EQ(order.size(), 8u);
    // Group 7 is laid out third. The loop checks that each card starts 10 px below the one before,
    // the first at 12, and that its title sits 14 px inside the card (x 26).
    const int expectedOrder[] = {0, 1, 7, 2, 3, 4, 5, 6};
    float top = 12.0f;
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(order[i].group, expectedOrder[i]);
        EXPECT_EQ(order[i].bounds.getX(), 12.0f);
        EXPECT_EQ(order[i].bounds.getWidth(), 304.0f);
        EXPECT_EQ(order[i].bounds.getY(), top);
        EXPECT_EQ(order[i].titleBounds, juce::Rectangle<float>(26.0f, top + 12.0f, 138.0f, 16.0f));
        top = order[i].bounds.getBottom() + 10.0f;
    }
    // An open card is a 40 px header plus 31 px per row (24 high with a 7 px gap): 6 rows give
    // 226. VU's 133 is 3 rows, and a closed card is just its header.
    EXPECT_EQ(section(groupSpectrum).bounds.getHeight(), 40.0f + 31.0f * 6.0f);
    EXPECT_EQ(section(groupVu).bounds.getHeight(), 133.0f);
    EXPECT_EQ(section(groupPpm).bounds.getHeight(), 40.0f);
    EXPECT_TRUE(section(groupPpm).rows.empty());
    EXPECT_TRUE(section(groupPpm).defaultsBounds.isEmpty());
    // 12 + the card heights (226 + 40 + 40 + 133 + 4 × 40 = 599) + eight 10 px gaps = 691. The 102
    // px about card then ends at 793, and a 12 px bottom margin gives the 805.
    EXPECT_EQ(panel->content->aboutBounds, juce::Rectangle<float>(12.0f, top, 304.0f, 102.0f));

    // Rows: 7 px gap, 24 px high, value boxes ending 14 px inside the card.
    const auto& rows = section(groupSpectrum).rows;
    ASSERT_EQ(rows.size(), 6u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].row, (int)i);
        // Row 0 sits at card top 12 + 28 header + 7 gap = 47, and each later row 31 px lower.
        EXPECT_EQ(rows[i].valueBounds.getY(), 12.0f + 28.0f + 7.0f + 31.0f * (float)i);
        EXPECT_EQ(rows[i].valueBounds.getHeight(), 24.0f);
        EXPECT_EQ(rows[i].valueBounds.getRight(), 328.0f - 26.0f);
        EXPECT_EQ(rows[i].labelBounds.getX(), 26.0f);
        EXPECT_EQ(rows[i].labelBounds.getRight(), rows[i].valueBounds.getX() - 8.0f);
    }
    // The defaults link sits on the title line (12 below the card top) and is right-aligned with
    // the value boxes.
    const auto d = section(groupSpectrum).defaultsBounds;
    EXPECT_EQ(d.getRight(), 328.0f - 26.0f);
    EXPECT_EQ(d.getY(), 24.0f);
    EXPECT_GT(d.getWidth(), 10.0f);
}

TEST_F(SettingsPanelLayout, EverySectionOpenAndNone) {
    state.openGroups = 0xff;
    panel->refresh();
    // Heights in layout order. Each is 40 + 31 × rows, so (h − 40) / 31 gives 6, 3, 2, 3, 9, 3, 3
    // and 5 rows.
    const float expected[] = {226, 133, 102, 133, 319, 133, 133, 195};
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(panel->content->sections[i].bounds.getHeight(), expected[i]) << i;

    state.openGroups = 0;
    panel->aboutOpen = false;
    panel->refresh();
    for (const auto& s : panel->content->sections) EXPECT_EQ(s.bounds.getHeight(), 40.0f);
    EXPECT_EQ(panel->content->aboutBounds.getHeight(), 40.0f);
    EXPECT_TRUE(panel->content->licenceButtonBounds.isEmpty());
    // With everything closed the content is 464 px, shorter than the 633 px viewport, so it takes
    // the full width.
    EXPECT_EQ(panel->content->getWidth(), 336);  // no scroll bar
    EXPECT_FALSE(panel->viewport.getVerticalScrollBar().isVisible());
    EXPECT_EQ(panel->content->getHeight(), 12 + 8 * 50 + 40 + 12);
}

TEST_F(SettingsPanelLayout, AboutCard) {
    const auto& c = *panel->content;
    const float top = c.aboutBounds.getY();
    // The info line is inset 14 px on both sides of the card and sits 35 px below its top.
    EXPECT_EQ(c.aboutInfoBounds, juce::Rectangle<float>(26.0f, top + 35.0f, 304.0f - 28.0f, 24.0f));
    EXPECT_EQ(c.licenceButtonBounds.getPosition(), juce::Point<float>(26.0f, top + 66.0f));
    // 304 − 2 = 302, the same right edge as the value boxes (328 − 26).
    EXPECT_EQ(c.noticesButtonBounds.getRight(), 304.0f - 2.0f);
    EXPECT_EQ(c.noticesButtonBounds.getY(), top + 66.0f);
    EXPECT_LT(c.licenceButtonBounds.getRight(), c.noticesButtonBounds.getX());
    // A free function; compared through u8 because the expected text contains non-ASCII bytes.
    EXPECT_EQ(aboutInfoText(), u8("VanaLume 0.0.6 \xc2\xb7 Quennel Audio"));
}

TEST_F(SettingsPanelLayout, HeaderPixels) {
    // Rendered at scale 1, so pixel coordinates equal component coordinates.
    const auto image = panel->createComponentSnapshot(panel->getLocalBounds(), true, 1.0f);
    const auto& t = *panel->theme;
    // y 44 is the last line above the viewport, which starts at 45.
    EXPECT_EQ(image.getPixelAt(200, 44), t.divider);
    EXPECT_EQ(image.getPixelAt(0, 300).getARGB(), image.getPixelAt(1, 300).getARGB());  // 2 px card rim
    // x 2 is where the viewport begins, so it differs from the rim at x 1.
    EXPECT_NE(image.getPixelAt(2, 20), image.getPixelAt(1, 20));
}

// Mouse events are built with the content as both source and target, with click count 1.
TEST_F(SettingsPanelLayout, ClicksOnHeadersAndAbout) {
    auto& c = *panel->content;
    auto click = [&](juce::Point<float> p) {
        c.mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, {}, 1.0f, 0, 0, 0, 0, &c, &c,
                                     juce::Time(), p, juce::Time(), 1, false));
    };
    const auto title = section(groupSpectrograph).titleBounds;
    // Beyond 0.6 of the card width from the title's left edge: nothing.
    click({title.getX() + 0.6f * 304.0f + 1.0f, title.getCentreY()});
    // 5 means bits 0 and 2, the two sections open by default. The hit then sets bit 1, giving 7.
    EXPECT_EQ(state.openGroups.load(), 5);
    click({title.getX() + 0.6f * 304.0f - 1.0f, title.getCentreY()});
    EXPECT_EQ(state.openGroups.load(), 7);
    EXPECT_EQ(section(groupSpectrograph).rows.size(), 3u);

    // The about card starts open in the fixture, so this press closes it.
    click(c.aboutTitleBounds.getCentre());
    EXPECT_FALSE(panel->aboutOpen);
    EXPECT_EQ(c.aboutBounds.getHeight(), 40.0f);
}

using SettingsPanelRows = PanelFixture;

// Enablement depends on surroundSession and on the stored PPM type. Rows are split into
// surround-only, stereo-only, one that is always disabled and one that is always enabled.
TEST_F(SettingsPanelRows, Enablement) {
    auto enabled = [&](int row) { return panel->isRowEnabled(row); };
    for (const bool surround : {false, true}) {
        panel->surroundSession = surround;
        for (int row : {rowLfeTrace, rowPhasePair, rowVuSource, rowSurroundView, rowSurroundOrder})
            EXPECT_EQ(enabled(row), surround) << row;
        EXPECT_EQ(enabled(rowPhaseGain), !surround);
        EXPECT_EQ(enabled(rowMonoRule), !surround);
        EXPECT_FALSE(enabled(rowMeterFaces));
        EXPECT_TRUE(enabled(rowFftSize));
    }
    for (int type = 0; type < 5; ++type) {
        // Types 0 to 4: the two rows named Nordic are enabled only for type 2, and the scale
        // bottom row only for types 0 to 2.
        state.setSetting(rowPpmType, type);
        EXPECT_EQ(enabled(rowPpmNordicTop), type == 2) << type;
        EXPECT_EQ(enabled(rowPpmNordicRed), type == 2) << type;
        EXPECT_EQ(enabled(rowPpmBottom), type <= 2) << type;
    }
}

TEST_F(SettingsPanelRows, SummariesAndValuesAtDefaults) {
    // Indexed by group id. Groups left as nullptr are not checked.
    const char* summaries[8] = {nullptr};
    summaries[groupSpectrograph] = "12 s \xc2\xb7 Vertical";
    summaries[groupPhase] = "Auto \xc2\xb7 Front L R";
    summaries[groupPpm] = "Digital \xc2\xb7 2 s";
    summaries[groupLoudness] = "\xe2\x88\x92" "23 LUFS \xc2\xb7 Standard";
    summaries[groupTransport] = "On \xc2\xb7 On";
    summaries[groupAppearance] = "Graphite \xc2\xb7 Blue";
    for (int g = 0; g < 8; ++g) {
        if (summaries[g] != nullptr) {
            EXPECT_EQ(panel->sectionSummary(g), u8(summaries[g])) << g;
        }
    }

    const char* spectrum[] = {"16384", "Z", "Off", "\xe2\x88\x92" "90 to 0 dB", "On", "On"};
    // Values for rows 0 to 5 in row order; row 0 is rowFftSize at its default index 3.
    for (int row = 0; row < 6; ++row) EXPECT_EQ(panel->formatRowValue(row), u8(spectrum[row])) << row;

    // Out-of-range stored values show through the clamped index.
    state.settings[rowFftSize] = 99;
    EXPECT_EQ(panel->formatRowValue(rowFftSize), "32768");
    state.settings[rowFftSize] = -4;
    EXPECT_EQ(panel->formatRowValue(rowFftSize), "2048");

    // The scale bottom follows the current PPM type.
    state.setSetting(rowPpmType, 1);
    // The row reads ppmBottom at the current type's index; entry 1 is set here while type 1 is
    // current.
    state.ppmBottom[1] = 2;
    EXPECT_EQ(panel->formatRowValue(rowPpmBottom), scaleBottomLabel(1, 2, false));
}

TEST_F(SettingsPanelRows, SectionReset) {
    int replaced = 0;
    // Counts how often a reset reports that the state was replaced; each resetSection call below
    // adds one.
    panel->onStateReplaced = [&] { ++replaced; };

    state.setSetting(rowWindowSize, 3);
    state.setSetting(rowMeters, 1);
    state.setSetting(rowTheme, 1);
    EXPECT_FALSE(panel->isGroupAtDefaults(groupAppearance));
    panel->resetSection(groupAppearance);
    EXPECT_EQ(state.getSetting(rowWindowSize), settingsRows()[rowWindowSize].defaultIndex);
    EXPECT_EQ(state.getSetting(rowMeters), settingsRows()[rowMeters].defaultIndex);
    EXPECT_EQ(state.getSetting(rowTheme), 0);
    EXPECT_TRUE(panel->isGroupAtDefaults(groupAppearance));
    EXPECT_EQ(replaced, 1);

    for (auto& b : state.ppmBottom) b = 1;
    state.setSetting(rowPpmType, 3);  // BBC: its own scale bottom is not what the row shows
    EXPECT_FALSE(panel->isGroupAtDefaults(groupPpm));
    // Resetting PPM writes the type and every ppmBottom entry, including those of types not shown.
    // The test asks only for at least five counted writes, not an exact number.
    const int before = state.changeCounter.load();
    panel->resetSection(groupPpm);
    for (auto& b : state.ppmBottom) EXPECT_EQ(b.load(), 0);
    EXPECT_EQ(state.getSetting(rowPpmType), 0);
    EXPECT_GE(state.changeCounter.load() - before, 5);
    EXPECT_TRUE(panel->isGroupAtDefaults(groupPpm));
    EXPECT_EQ(replaced, 2);

    // The reset also covers the always-greyed row.
    state.settings[rowMeterFaces] = 1;
    panel->resetSection(groupAppearance);
    EXPECT_EQ(state.getSetting(rowMeterFaces), settingsRows()[rowMeterFaces].defaultIndex);
}

TEST_F(SettingsPanelRows, DefaultsLinkDimmedAtDefaults) {
    state.openGroups = 1 << groupAppearance;
    panel->refresh();
    const auto link = section(groupAppearance).defaultsBounds;
    // Samples the snapshot 6 px below the link's centre, on its underline.
    auto underline = [&] {
        const auto image = panel->content->createComponentSnapshot(panel->content->getLocalBounds(), true, 1.0f);
        return image.getPixelAt((int)link.getCentreX(), (int)std::round(link.getCentreY() + 6.0f));
    };
    const auto dim = underline();
    // rowTheme 0 is the default, so only the accent change takes the group off its defaults.
    state.setSetting(rowTheme, 0);
    state.setSetting(rowAccent, 2);
    const auto bright = underline();
    EXPECT_GT(bright.getPerceivedBrightness(), dim.getPerceivedBrightness());
    panel->resetSection(groupAppearance);
    EXPECT_EQ(underline(), dim);
}

TEST_F(SettingsPanelRows, RowMenuResults) {
    int changed = 0;
    Row last = rowFftSize;
    // Records each reported change; results that change nothing must not call this.
    panel->onRowChanged = [&](Row r) {
        ++changed;
        last = r;
    };

    // Menu ids are one-based: 0 is a dismissed menu, and id 4 picks index 3, the value already
    // stored, so neither reports a change.
    panel->rowMenuResult(rowFftSize, 0);  // dismissed
    panel->rowMenuResult(rowFftSize, 4);  // the value already set (16384)
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(state.getSetting(rowFftSize), 3);

    panel->rowMenuResult(rowFftSize, 1);
    EXPECT_EQ(state.getSetting(rowFftSize), 0);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(last, rowFftSize);

    // A menu opened while the row was enabled; the session changed meanwhile
    // and the rows were laid out again: the result is read against now.
    panel->surroundSession = true;
    // The callback is made while the row is enabled, but the row's enablement is checked when the
    // result arrives. By then the session is stereo, so id 1 (index 0) is ignored: the value stays
    // 1 and changed stays 1.
    auto callback = SettingsPanel::rowMenuCallback(panel.get(), rowLfeTrace);
    panel->surroundSession = false;
    panel->refresh();
    callback(1);
    EXPECT_EQ(state.getSetting(rowLfeTrace), 1);
    EXPECT_EQ(changed, 1);

    // The scale bottom row writes the current type's entry.
    state.setSetting(rowPpmType, 2);
    // Type 2 is current, so id 3 stores index 2 in ppmBottom[2] and leaves entry 0 alone.
    SettingsPanel::rowMenuCallback(panel.get(), rowPpmBottom)(3);
    EXPECT_EQ(state.ppmBottom[2].load(), 2);
    EXPECT_EQ(state.ppmBottom[0].load(), 0);
    EXPECT_EQ(changed, 2);

    // The panel is gone when the result arrives.
    auto late = SettingsPanel::rowMenuCallback(panel.get(), rowFftSize);
    panel.reset();
    late(2);
    EXPECT_EQ(state.getSetting(rowFftSize), 0);
}

TEST_F(SettingsPanelRows, RowMenus) {
    // Flattens a menu into (id, text) pairs, adding " [x]" to ticked items so the current choice
    // shows in the text.
    auto items = [](const juce::PopupMenu& menu) {
        std::vector<std::pair<int, juce::String>> out;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            out.push_back({it.getItem().itemID, it.getItem().text + (it.getItem().isTicked ? " [x]" : "")});
        return out;
    };
    const auto ppm = items(panel->buildRowMenu(rowPpmBottom));
    ASSERT_EQ(ppm.size(), 3u);
    EXPECT_EQ(ppm[0].second, scaleBottomLabel(0, 0, true) + " [x]");
    EXPECT_EQ(ppm[2].second, scaleBottomLabel(0, 2, true));

    const auto vu = items(panel->buildRowMenu(rowVuMaxMarker));  // long descriptions
    ASSERT_EQ(vu.size(), 5u);
    // Ids stay one-based: the fifth item has id 5. The ticked third item is the default index 2.
    EXPECT_EQ(vu[4], std::make_pair(5, juce::String("Hold until reset")));
    EXPECT_EQ(vu[2].second, "2 s [x]");

    const auto fft = items(panel->buildRowMenu(rowFftSize));
    ASSERT_EQ(fft.size(), 5u);
    EXPECT_EQ(fft[3].second, "16384 [x]");
}


// Same event as the lambda in ClicksOnHeadersAndAbout: a single press at p, with c as both event
// and originating component.
juce::MouseEvent pressAt(juce::Component& c, juce::Point<float> p) {
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, {}, 1.0f, 0, 0, 0, 0, &c, &c,
                            juce::Time(), p, juce::Time(), 1, false);
}

TEST_F(SettingsPanelRows, ClicksOnRowsLinksAndCloseBox) {
    auto& c = *panel->content;
    state.setSetting(rowFftSize, 0);
    panel->refresh();
    const auto link = section(groupSpectrum).defaultsBounds;
    // The link's hit area is 4 px larger on each side, so a press 3.5 px above and to the right
    // still resets FFT size from 0 to the default 3.
    c.mouseDown(pressAt(c, {link.getRight() + 3.5f, link.getY() - 3.5f}));  // grown by 4 px
    EXPECT_EQ(state.getSetting(rowFftSize), 3);

    // A disabled row's value box and any row's label do nothing.
    const auto& lfe = section(groupSpectrum).rows[rowLfeTrace];
    // In the fixture's stereo session the LFE row is disabled, so this press opens no menu.
    c.mouseDown(pressAt(c, lfe.valueBounds.getCentre()));
    c.mouseDown(pressAt(c, section(groupSpectrum).rows[0].labelBounds.getCentre()));
    EXPECT_EQ(state.openGroups.load(), 5);
    EXPECT_EQ(state.getSetting(rowLfeTrace), 1);

    int closed = 0;
    panel->onClose = [&] { ++closed; };
    // (300, 11) falls inside the close box; (324, 20) falls outside it, so only one close is
    // counted.
    panel->mouseDown(pressAt(*panel, {340.0f - 40.0f, 11.0f}));
    panel->mouseDown(pressAt(*panel, {340.0f - 16.0f, 20.0f}));  // just outside
    EXPECT_EQ(closed, 1);
}

// Drives the 160 ms ease-out slide by hand: the test moves `now` forward and calls timerCallback
// itself, with no real timer firing.
TEST(SettingsPanelSlide, InOutAndReverse) {
    ViewState state;
    const juce::String folder;
    juce::Component parent;
    parent.setSize(1000, 600);
    SettingsPanel panel(state, folder);
    parent.addChildComponent(panel);
    const juce::Rectangle<int> target(660, 0, 340, 600);
    double now = 5000.0;  // the slide's clock, in milliseconds
    panel.slideClock = [&now] { return now; };
    // Where a slide from `from` to `to` stands after `ms` of its 160 ms.
    const auto along = [](int from, int to, double ms) {
        const double e = 1.0 - std::pow(1.0 - std::min(ms / 160.0, 1.0), 3.0);  // ease-out cubic
        return (int)std::lround(from + e * (to - from));
    };

    panel.slideIn(target, true);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(panel.isTimerRunning());
    // The start is the target moved right by its own 340 px width, so x = 1000, flush with the
    // parent's right edge.
    EXPECT_EQ(panel.getBounds(), target.translated(340, 0));  // starts just outside the right edge
    now += 80.0;  // half the time: 1 - 0.5^3 of the way, 1000 - 297.5, rounded half away from zero
    panel.timerCallback();
    EXPECT_EQ(panel.getX(), 703);
    now += 79.0;
    panel.timerCallback();
    // At 159 ms the slide is not finished, so the timer keeps running.
    EXPECT_EQ(panel.getX(), along(1000, 660, 159.0));
    EXPECT_TRUE(panel.isTimerRunning());
    now += 1.0;  // 160 ms: there
    panel.timerCallback();
    EXPECT_EQ(panel.getBounds(), target);
    EXPECT_FALSE(panel.isTimerRunning());

    // Sliding out, then opened again half way: back from where it is.
    panel.slideOut();
    // `open` turns false as soon as the slide out starts, not when it ends.
    EXPECT_FALSE(panel.open);
    now += 80.0;
    panel.timerCallback();
    const int x = panel.getX();
    EXPECT_EQ(x, along(660, 1000, 80.0));
    // Reversing mid-slide starts from the current x, not from the off-screen edge, so the panel
    // does not jump.
    panel.slideIn(target, true);
    EXPECT_EQ(panel.slideStart.getX(), x);
    panel.timerCallback();
    // The clock has not moved, so zero progress leaves x where it was.
    EXPECT_EQ(panel.getX(), x);
    now += 40.0;
    panel.timerCallback();
    EXPECT_EQ(panel.getX(), along(x, 660, 40.0));
    // Elapsed time past 160 ms clamps to full progress, landing exactly on the target.
    now += 1000.0;
    panel.timerCallback();
    EXPECT_EQ(panel.getBounds(), target);
    EXPECT_TRUE(panel.isVisible());

    // Out to the end: hidden.
    panel.slideOut();
    now += 160.0;
    panel.timerCallback();
    EXPECT_FALSE(panel.isVisible());
    // After a full slide out the panel is hidden, parked at x 1000 just outside the parent.
    EXPECT_EQ(panel.getX(), 1000);

    // Without animation the panel is placed at once and no timer starts.
    panel.slideIn(target, false);
    EXPECT_EQ(panel.getBounds(), target);
    EXPECT_FALSE(panel.isTimerRunning());
    parent.removeChildComponent(&panel);
}

}  // namespace
}  // namespace vanalume


namespace vanalume {
namespace {

// The panel inside the editor: a row chosen from a menu is applied at once.
TEST(SettingsPanelInEditor, RowChangeReachesTheEditor) {
    // A real processor and editor, so the panel's callbacks are wired to the editor instead of
    // test lambdas.
    VanaLumeProcessor processor;
    VanaLumeEditor editor(processor, {});  // no displays: as stored
    auto& panel = editor.settingsPanel;
    EXPECT_EQ(panel.theme, getTheme(false, 0));

    panel.rowMenuResult(rowTheme, 2);  // Daylight
    // Id 2 is index 1, which getTheme reads as the daylight base.
    EXPECT_EQ(processor.viewState.getSetting(rowTheme), 1);
    EXPECT_EQ(panel.theme, getTheme(true, 0));
    // The theme reaches the panel's document view too, not just the panel itself.
    EXPECT_EQ(panel.documentView.theme, getTheme(true, 0));

    // Resetting Appearance puts rowTheme back to its default, and the panel returns to the base-0
    // palette.
    panel.resetSection(groupAppearance);
    EXPECT_EQ(panel.theme, getTheme(false, 0));
}

}  // namespace
}  // namespace vanalume
