/*
 * Lays out and paints the top strip, and turns its children's clicks into typed callbacks. Each
 * key track and its matching drop-down share one handler, so the editor receives the same Style or
 * Tool whichever widget is visible, and setState writes the editor's state back into both. resized
 * picks the first level, from 0 to 3, whose required width fits. It then places controls from the
 * right edge leftward, spending a gap of up to 16 px after each. paint draws the brand and maker
 * names into the bounds that resized left behind.
 */
#include "ui/TopBar.h"

#include "ui/JuceCompat.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace vanalume {

namespace {
const char* const kProductName = "VanaLume";
const char* const kMakerName = "Quennel Audio";
}  // namespace

// A name's position in this list is the Style value that forwardStyle sends.
std::vector<juce::String> TopBar::styleNames() { return {"RTA Bars", "RTA Line", "RTA + FFT"}; }

std::vector<juce::String> TopBar::toolNamesInDisplayOrder() {
    // Listed in the same order as displayOrder, so a position here maps to a Tool through that
    // table.
    return {"Spectrum", "Spectrograph", "Phase", "VU", "PPM", "LUFS"};
}

TopBar::TopBar()
    : theme(getTheme(false, 0)),
      styleTrack(KeyTrack::Mode::select, false, styleNames()),
      showTrack(KeyTrack::Mode::toggle, false, toolNamesInDisplayOrder()),
      styleDropDown({}, styleNames(), DropDown::Mode::single),
      showDropDown("Show", toolNamesInDisplayOrder(), DropDown::Mode::multi) {
    setOpaque(true);
    styleTrack.onClick = [this](int index) { forwardStyle(index); };
    // The drop-downs reuse the tracks' handlers, because both report an index into the same list.
    styleDropDown.onChange = styleTrack.onClick;
    showTrack.onClick = [this](int index) { forwardShow(index); };
    showDropDown.onChange = showTrack.onClick;
    holdButton.onClick = [this] { forwardHold(); };
    gearButton.onClick = [this] { forwardSettings(); };
    styleDropDown.setTitle("Style");
    showDropDown.setTitle("Show");
    addAndMakeVisible(styleTrack);
    addAndMakeVisible(showTrack);
    addChildComponent(styleDropDown);
    addChildComponent(showDropDown);
    addAndMakeVisible(holdButton);
    addAndMakeVisible(gearButton);
}

void TopBar::forwardStyle(int index) {
    // The index is a position in styleNames, cast directly to Style.
    if (onStyle) onStyle(static_cast<Style>(index));
}

void TopBar::forwardShow(int index) {
    // The index is a display position, clamped to 0..numTools-1 and then mapped through
    // displayOrder. Position 3, for example, sends toolVu whatever its numeric value is.
    if (onTool) onTool(static_cast<Tool>(displayOrder[std::clamp(index, 0, numTools - 1)]));
}

void TopBar::forwardHold() {
    if (onHold) onHold();
}

void TopBar::forwardSettings() {
    if (onSettings) onSettings();
}

// show is indexed by Tool value but the widgets by display position, hence show[displayOrder[i]].
// The track and the hold button repaint only when they change. Drop-down ticks are written on
// every call, since buildMenu reads them each time the menu opens.
void TopBar::setState(int style, const bool show[numTools], bool held) {
    if (styleTrack.selectedIndex != style) {
        styleTrack.selectedIndex = style;
        styleTrack.repaint();
    }
    // The drop-down selection accepts only in-range styles, while its text lookup clamps. Style 7
    // therefore shows the last name but leaves selectedIndex as it was.
    if (style >= 0 && style < static_cast<int>(styleDropDown.options.size())) styleDropDown.selectedIndex = style;
    styleDropDown.setValueText(styleNames()[static_cast<std::size_t>(std::clamp(style, 0, 2))]);

    bool trackChanged = false;
    for (int i = 0; i < numTools; ++i) {
        const bool on = show[displayOrder[i]];
        const auto index = static_cast<std::size_t>(i);
        if (index < showTrack.itemOn.size() && showTrack.itemOn[index] != on) {
            showTrack.itemOn[index] = on;
            trackChanged = true;
        }
        if (index < showDropDown.itemTicked.size()) showDropDown.itemTicked[index] = on;
    }
    if (trackChanged) showTrack.repaint();

    if (holdButton.active != held) {
        holdButton.active = held;
        holdButton.repaint();
    }
}

juce::Font TopBar::brandFont() const { return theme->uiFont(15.0f, 2, 0.02f); }

juce::Font TopBar::makerFont() const { return theme->uiFont(11.0f, 0, 0.08f); }

int TopBar::getBrandWidth() const {
    // The rounded-up text width plus one spare pixel; resized gives the brand exactly this much
    // room when space allows.
    return static_cast<int>(std::ceil(compat::textWidth(brandFont(), kProductName))) + 1;
}

int TopBar::makerWidth() const {
    return static_cast<int>(std::ceil(compat::textWidth(makerFont(), juce::String(kMakerName).toUpperCase())));
}

// Width needed at a level: the brand (or a fixed margin), hold, then the style part, then the tool
// part. The style part is maker, gap and track at level 0, track at 1, and drop-down at 2 and 3.
// The tool part is the track up to level 2 and the drop-down at 3. Example: with no brand and
// style hidden, the width is 71 + hold + 16 + tool track.
int TopBar::getRequiredWidth(int lvl, bool noStyle, bool brand) const {
    int w = brand ? getBrandWidth() + 87 : 71;
    w += holdButton.getIdealWidth();
    if (!noStyle) {
        w += 16;
        if (lvl <= 0)
            w += makerWidth() + 41 + styleTrack.getIdealWidth();
        else if (lvl == 1)
            w += styleTrack.getIdealWidth();
        else
            w += styleDropDown.getIdealWidth();
    }
    w += 16 + (lvl <= 2 ? showTrack.getIdealWidth() : showDropDown.getIdealWidth());
    return w;
}

void TopBar::resized() {
    // Height is capped at 44 for centring, so in a taller bar the controls stay in the top 44 px.
    const int H = std::max(std::min(getHeight(), 44), 0);
    int avail = std::max(getWidth() - 32, 0);

    // Falls back to level 3 when even the narrowest layout does not fit.
    level = 3;
    for (int l = 0; l <= 3; ++l)
        if (getRequiredWidth(l, hideStyle, showBrand) <= getWidth()) {
            level = l;
            break;
        }

    // Control height follows the show track's compact flag: 23 px when compact, otherwise 31.
    const int controlHeight = (showTrack.compact ? 19 : 27) + 4;
    const int y = (H - controlHeight) / 2;
    // Each gap takes at most 16 px and never drives avail below 0.
    auto takeGap = [&avail] { avail -= std::min(16, avail); };

    // The gear hugs the right margin and keeps its 35 px width even when fewer pixels remain.
    const int g = std::min(35, avail);
    gearButton.setBounds(16 + avail - g, y, 35, controlHeight);
    avail -= g;
    takeGap();

    const int h = holdButton.getIdealWidth();
    // Hold reserves 12 px less than its width, so it overlaps each neighbour by 6 px, and its
    // bounds are 12 px taller. Example: an ideal width of 70 with room to spare gives slot 58 and
    // x = 16 + avail - 58 - 6.
    int slot = std::min(avail, h - 12);
    holdButton.setBounds(16 + avail - slot + (slot - h) / 2, (H - controlHeight - 12) / 2, h, controlHeight + 12);
    avail -= slot;
    takeGap();

    const bool toolTrack = level < 3;
    showTrack.setVisible(toolTrack);
    showDropDown.setVisible(!toolTrack);
    juce::Component& tool = toolTrack ? static_cast<juce::Component&>(showTrack) : showDropDown;
    const int s = toolTrack ? showTrack.getIdealWidth() : showDropDown.getIdealWidth();
    const int shift = s > 0 ? 0 : -s / 2;
    // Without the brand, the tool selector sits at the left margin, and the brand, maker and style
    // widgets are all cleared and hidden before returning.
    if (!showBrand) {
        tool.setBounds(16 + shift, y, s, controlHeight);
        brandBounds = makerBounds = {};
        showMaker = false;
        styleTrack.setVisible(false);
        styleDropDown.setVisible(false);
        return;
    }
    slot = std::min(avail, s);
    // Goes just left of Hold. When avail is shorter than the selector, it starts at the left
    // margin and keeps its full width.
    tool.setBounds(16 + avail - slot + shift, y, s, controlHeight);
    avail -= slot;
    takeGap();

    // The brand takes the left margin, cut down to whatever space is left. x then starts after a
    // gap of up to 16 px.
    const int b = std::min(avail, getBrandWidth());
    avail -= b;
    brandBounds = {16, 0, b, H};
    int x = 16 + b + std::min(16, avail);
    takeGap();

    // The maker's name appears only at level 0 with the style selector shown, the same case in
    // which getRequiredWidth counts it.
    showMaker = !hideStyle && level == 0;
    makerBounds = {};
    if (showMaker) {
        const int m = std::min(avail, makerWidth() + 1);
        makerBounds = {x, 0, m, H};
        avail -= m;
        // The name's width + 1, plus this 40 px gap, adds up to the makerWidth() + 41 counted by
        // getRequiredWidth.
        x += m + std::min(40, avail);
    }

    // Track at levels 0 and 1 and drop-down at 2 and 3, matching the style part of
    // getRequiredWidth.
    styleTrack.setVisible(!hideStyle && level < 2);
    styleDropDown.setVisible(!hideStyle && level >= 2);
    if (!hideStyle) {
        const bool track = level < 2;
        const int t = track ? styleTrack.getIdealWidth() : styleDropDown.getIdealWidth();
        (track ? static_cast<juce::Component&>(styleTrack) : styleDropDown)
            .setBounds(x + (t > 0 ? 0 : -t / 2), y, t, controlHeight);
    }
}

void TopBar::paint(juce::Graphics& g) {
    g.fillAll(theme->background);
    const auto font = brandFont();
    // Both names share one baseline near y 22, the middle of the 44 px cap, moved down by half the
    // brand font's ascent and up by 0.35 of its descent. The maker's name sits one pixel higher.
    const int baseline = static_cast<int>(std::lround(22.0 + 0.5 * font.getAscent() - 0.35 * font.getDescent()));
    if (showBrand) {
        g.setColour(theme->text);
        g.setFont(font);
        g.drawSingleLineText(kProductName, brandBounds.getX(), baseline, juce::Justification::left);
    }
    if (showMaker) {
        g.setColour(theme->textMuted);
        g.setFont(makerFont());
        g.drawSingleLineText(juce::String(kMakerName).toUpperCase(), makerBounds.getX(), baseline - 1,
                             juce::Justification::left);
    }
}

}  // namespace vanalume
