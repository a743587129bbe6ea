// The editor kit in every palette: key tracks in each state, drop-downs, the
// Hold button at several pulse phases, the gear, cards, frames, section
// headers, dB texts, a themed menu and the corner resizer.
#include "render/Render.h"

#include "ui/Drawing.h"
#include "ui/JuceCompat.h"
#include "ui/Theme.h"
#include "ui/ThemedLookAndFeel.h"
#include "ui/Widgets.h"

#include <memory>

namespace {

using namespace vanalume;

// Builds a fixed 760 by 520 gallery of editor widgets and drawing helpers in one palette, so that
// each palette can be rendered as a single picture. The constructor creates every child widget,
// gives each one the palette, places it and sets its state fields directly, so the picture shows
// hover, disabled and held states without any mouse input. The paint method then draws cards,
// snapped lines, text and look-and-feel parts straight onto the gallery. VANALUME_RENDER(kit)
// builds one gallery per palette and snapshots it, which gives two themes times four accents, or
// eight pictures.
class KitGallery : public juce::Component {
public:
    explicit KitGallery(const Theme* palette) : theme(palette) {
        // The theme is given to the look-and-feel before it is attached, so the first paint
        // already uses this palette.
        lookAndFeel.setTheme(palette);
        setLookAndFeel(&lookAndFeel);
        setSize(760, 520);

        // Makes a track at its ideal width, 23 px high when compact and 31 px otherwise. The
        // gallery keeps ownership, and the lambda returns a raw pointer so the caller can set its
        // state afterwards.
        auto track = [this](KeyTrack::Mode mode, bool compact, std::vector<juce::String> labels, int x, int y) {
            auto t = std::make_unique<KeyTrack>(mode, compact, std::move(labels));
            t->theme = theme;
            t->setBounds(x, y, t->getIdealWidth(), compact ? 23 : 31);
            addAndMakeVisible(*t);
            tracks.push_back(std::move(t));
            return tracks.back().get();
        };
        // Select: normal, hover on an unselected item, a disabled item.
        auto* style = track(KeyTrack::select, false, {"RTA Bars", "RTA Line", "RTA + FFT"}, 24, 52);
        style->selectedIndex = 0;
        // Hover is on item 1 while item 0 stays selected, so both looks appear side by side.
        style->hoverIndex = 1;
        auto* disabledSel = track(KeyTrack::select, false, {"Stereo", "L", "R", "Sum"}, 24, 92);
        disabledSel->selectedIndex = 3;
        disabledSel->itemEnabled[3] = false;  // selected but disabled: no pill
        disabledSel->itemEnabled[1] = false;
        // Toggle: the tool keys.
        auto* tools = track(KeyTrack::toggle, false, {"Spectrum", "Spectrograph", "Phase", "VU", "PPM", "LUFS"}, 24, 132);
        tools->itemOn = {true, false, true, false, true, true};
        tools->itemEnabled[5] = false;
        tools->hoverIndex = 1;
        // Compact select and action tracks.
        auto* compactSel = track(KeyTrack::select, true, {"Stereo", "L", "R", "Sum"}, 24, 176);
        compactSel->selectedIndex = 2;
        track(KeyTrack::action, true, {"Pause", "Reset"}, 230, 176);
        track(KeyTrack::action, false, {"Reset"}, 340, 172);
        track(KeyTrack::select, false, {}, 420, 172);  // no items: the strip alone

        // Works like the track lambda but for drop-downs, which are always 23 px high.
        auto drop = [this](juce::String caption, std::vector<juce::String> opts, DropDown::Mode mode, int x, int y) {
            auto d = std::make_unique<DropDown>(std::move(caption), std::move(opts), mode);
            d->theme = theme;
            d->setBounds(x, y, d->getIdealWidth(), 23);
            addAndMakeVisible(*d);
            drops.push_back(std::move(d));
            return drops.back().get();
        };
        drop("Bands", {"Octave", "1/3 oct", "1/6 oct", "1/12 oct", "1/24 oct", "1/48 oct"}, DropDown::single, 24, 222)
            ->setValueText("1/3 oct");
        drop("Tools", {"Spectrum", "Phase"}, DropDown::multi, 200, 222);
        // With an empty caption, this drop-down shows the options alone.
        drop("", {"RTA Bars", "RTA Line", "RTA + FFT"}, DropDown::single, 300, 222);

        const double phases[] = {-1.0, 0.0, 0.35, 0.7, 1.4};  // -1: not held
        int x = 24;
        for (double phase : phases) {
            auto h = std::make_unique<HoldButton>();
            h->theme = theme;
            // A negative phase means an inactive button whose animation time is clamped to 0. The
            // others are active at 0, 0.35, 0.7 and 1.4.
            h->active = phase >= 0.0;
            h->animationTime = std::max(phase, 0.0);
            h->setBounds(x, 262, h->getIdealWidth(), 43);
            // The buttons sit in a row with 4 px gaps, and the gears continue from the x where the
            // last button ended.
            x += h->getWidth() + 4;
            addAndMakeVisible(*h);
            holds.push_back(std::move(h));
        }
        for (bool open : {false, true}) {
            auto gear = std::make_unique<GearButton>();
            gear->theme = theme;
            gear->open = open;
            gear->setBounds(x + 4, 268, 35, 31);
            // Each gear takes a 4 px lead, its 35 px width and a 4 px gap, so x advances by 43.
            x += 43;
            addAndMakeVisible(*gear);
            gears.push_back(std::move(gear));
        }
    }

    // The member look-and-feel is destroyed after this body runs, so the component lets go of it
    // first.
    ~KitGallery() override { setLookAndFeel(nullptr); }

    void paint(juce::Graphics& g) override {
        drawCard(g, getLocalBounds(), *theme);
        g.setColour(theme->text);
        g.setFont(theme->uiFont(15, 2, 0.02f));
        // A nonzero theme id names the Daylight palette, and zero names Graphite.
        g.drawText("VanaLume kit" + compat::dotSeparator() + (theme->id ? "Daylight" : "Graphite"),
                   juce::Rectangle<float>(24, 14, 400, 24), juce::Justification::centredLeft, false);

        // Glass cards with headers and a frame inside.
        drawGlassCard(g, {480, 48, 256, 120}, *theme);
        drawSectionHeader(g, "Peak level", {496, 56, 224, 24}, *theme);
        drawFrame(g, {496.0f, 86.0f, 224.0f, 66.0f}, *theme);
        g.setFont(theme->monoFont(22, 2));
        g.setColour(theme->text);
        g.drawText(formatDb(-18.04, 1, -199, false), juce::Rectangle<float>(506, 92, 100, 30),
                   juce::Justification::centredLeft, false);
        g.setFont(theme->monoFont(13, 0));
        g.setColour(theme->textMuted);
        // Together these calls vary the decimals and the last flag, and use -250 below the -199
        // floor argument.
        g.drawText(formatDb(2.5, 0, -199, true) + "  " + formatDb(-250, 1, -199, false) + "  " +
                       formatDb(-250, 0, -199, false) + "  " + formatDb(0.0, 1, -199, true),
                   juce::Rectangle<float>(506, 124, 200, 20), juce::Justification::centredLeft, false);

        drawGlassCard(g, {480, 184, 256, 60}, *theme);
        drawSectionHeader(g, "Loudness" + compat::dotSeparator() + "EBU R128", {496, 196, 224, 24}, *theme);
        drawGlassCard(g, {480, 256, 120, 14}, *theme);  // too low for its inner corners

        // Snapped 1 px lines and spans at fractional positions.
        const float s = deviceScale(g);
        g.setColour(theme->plotGrid);
        // At a 10.3 px step the lines fall at 30, 40.3, 50.6 and so on, so most x positions are
        // fractional.
        for (int i = 0; i < 12; ++i) fillSnappedLine(g, 30.0f + (float)i * 10.3f, 330.0f, 400.0f, s, 1.0f);
        // The horizontal spans step 11.6 px from y 330.3.
        for (int i = 0; i < 7; ++i) fillSnappedSpan(g, 30.0f, 150.0f, 330.3f + (float)i * 11.6f, s, 1.0f);
        g.setColour(theme->accent);
        fillSnappedSpan(g, 30.2f, 143.7f, 366.5f, s, 2.0f);

        // Text in both faces, regular and bold.
        g.setColour(theme->textBody);
        g.setFont(theme->uiFont(12, 0));
        g.drawText("Segoe UI regular " + compat::fromCodePoints({0x201C, 'q', 0x201D, 0x2026}),
                   juce::Rectangle<float>(180, 330, 280, 18), juce::Justification::centredLeft, false);
        g.setFont(theme->uiFont(12, 2));
        g.drawText("Segoe UI bold " + compat::minusSign() + "23.0 LUFS", juce::Rectangle<float>(180, 350, 280, 18),
                   juce::Justification::centredLeft, false);
        g.setFont(theme->monoFont(12, 0));
        g.drawText("Consolas " + compat::minusSign() + "12.3 dB " + compat::middleDot() + " 0123456789",
                   juce::Rectangle<float>(180, 370, 280, 18), juce::Justification::centredLeft, false);
        g.setFont(theme->monoFont(12, 2));
        g.drawText("Consolas bold +3 dBTP", juce::Rectangle<float>(180, 390, 280, 18),
                   juce::Justification::centredLeft, false);

        // A menu as the look-and-feel draws it: highlighted, ticked, disabled.
        const juce::Rectangle<int> menu(480, 300, 160, 4 + 3 * 24);
        {
            juce::Graphics::ScopedSaveState save(g);
            // Moving the origin lets the look-and-feel draw the menu as if at 0,0, and the saved
            // state restores the origin afterwards.
            g.setOrigin(menu.getPosition());
            lookAndFeel.drawPopupMenuBackground(g, menu.getWidth(), menu.getHeight());
            const char* items[] = {"1/3 oct", "1/6 oct", "1/12 oct"};
            // Row 0 is highlighted, row 1 is ticked and row 2 is inactive. None of the rows is a
            // separator or has a submenu.
            for (int i = 0; i < 3; ++i)
                lookAndFeel.drawPopupMenuItem(g, {2, 2 + 24 * i, menu.getWidth() - 4, 24}, false, i != 2, i == 0,
                                              i == 1, false, items[i], {}, nullptr, nullptr);
        }

        // Corner resizer in the bottom-right corner.
        {
            juce::Graphics::ScopedSaveState save(g);
            g.setOrigin({getWidth() - 16, getHeight() - 16});
            lookAndFeel.drawCornerResizer(g, 16, 16, false, false);
        }
        {
            juce::Graphics::ScopedSaveState save(g);
            g.setOrigin({getWidth() - 40, getHeight() - 16});
            // The second resizer sits 24 px left of the first and is drawn with the mouse-over
            // flag set, so both states can be compared.
            lookAndFeel.drawCornerResizer(g, 16, 16, true, false);
        }
    }

private:
    const Theme* theme;
    ThemedLookAndFeel lookAndFeel;
    // The children are held through unique_ptr, so growing a vector never moves a widget that was
    // already added as a child.
    std::vector<std::unique_ptr<KeyTrack>> tracks;
    std::vector<std::unique_ptr<DropDown>> drops;
    std::vector<std::unique_ptr<HoldButton>> holds;
    std::vector<std::unique_ptr<GearButton>> gears;
};

}  // namespace

VANALUME_RENDER(kit) {
    // The array index a is the accent number passed to getTheme and also names the output file.
    const char* accents[] = {"blue", "green", "violet", "amber"};
    for (int d = 0; d < 2; ++d)
        for (int a = 0; a < 4; ++a) {
            // d == 1 selects the Daylight theme. The gallery is rebuilt for each palette so every
            // child picks up that theme.
            KitGallery gallery(getTheme(d == 1, a));
            ctx.snapshot(gallery, juce::String("kit-") + (d ? "daylight-" : "graphite-") + accents[a]);
        }
}
