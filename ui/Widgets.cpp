/*
 * Implements the top bar's small controls: a key track of pill-shaped items in select, toggle or
 * action mode, a drop-down that opens a popup menu, a pulsing Hold button and a gear button. Each
 * draws from a public theme pointer and caches fonts, glyph layouts or paths keyed on that pointer
 * and its bounds, so a palette switch or a resize rebuilds them on the next paint or measurement.
 * Clicks reach the owner through onClick or onChange with an item index. The only state a widget
 * changes on its own click is a single-mode drop-down's selectedIndex.
 */
#include "ui/Widgets.h"

#include "ui/JuceCompat.h"

#include <algorithm>
#include <cmath>

namespace vanalume {
namespace {

// Labels are drawn in one line, clipped, never with an ellipsis.
void drawLabel(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
               juce::Justification justification) {
    g.drawText(text, area, justification, false);
}

// A label laid out as Graphics::drawText would in (0, 0, width, height), for
// drawing later at an offset without building anything.
void layoutLabel(juce::GlyphArrangement& arrangement, const juce::Font& font, const juce::String& text, float width,
                 float height, juce::Justification justification) {
    // Clearing first means an empty label leaves no glyphs from an earlier layout, and
    // drawLaidOutLabel then draws nothing.
    arrangement.clear();
    if (text.isEmpty()) return;
    // Laid out at the origin as one curtailed line of the given width, then justified inside width
    // by height. The draw call adds the offset.
    arrangement.addCurtailedLineOfText(font, text, 0.0f, 0.0f, width, false);
    arrangement.justifyGlyphs(0, arrangement.getNumGlyphs(), 0.0f, 0.0f, width, height, justification);
}

// Draws a laid-out label at area's origin (the font of the context must be
// the label's font, so that no state is saved).
void drawLaidOutLabel(juce::Graphics& g, const juce::GlyphArrangement& arrangement, juce::Rectangle<float> area) {
    // Skips the draw when there are no glyphs or the area lies outside the clip.
    if (arrangement.getNumGlyphs() > 0 && g.clipRegionIntersects(area.getSmallestIntegerContainer()))
        arrangement.draw(g, juce::AffineTransform::translation(area.getX(), area.getY()));
}

}  // namespace

//==============================================================================
// KeyTrack

KeyTrack::KeyTrack(Mode m, bool isCompact, std::vector<juce::String> itemLabels)
    : mode(m), compact(isCompact), labels(std::move(itemLabels)), itemOn(labels.size(), false),
      itemEnabled(labels.size(), true), padding(isCompact ? 9.0f : 11.0f) {}

// The cache key is the theme pointer, the padding and the label text, and any change bumps
// layoutGeneration so that updateShapes knows its paths are stale. The method is const because the
// measuring methods call it, so the members it writes have to be mutable.
void KeyTrack::updateLayout() const {
    bool stale = layoutTheme != theme || layoutPadding != padding || layoutLabels.size() != labels.size();
    for (size_t i = 0; !stale && i < labels.size(); ++i) stale = layoutLabels[i] != labels[i];
    if (!stale) return;
    layoutTheme = theme;
    layoutPadding = padding;
    layoutLabels = labels;
    ++layoutGeneration;
    // Weight 1, at 11 px when compact and 12 px otherwise.
    itemFont = theme->uiFont(compact ? 11.0f : 12.0f, 1, 0.0f);
    itemWidths.resize(labels.size());
    labelGlyphs.resize(labels.size());
    for (size_t i = 0; i < labels.size(); ++i) {
        // Text width plus padding on both sides, rounded up: a 40.3 px label with padding 11 gives
        // ceil(62.3) = 63.
        itemWidths[i] = std::ceil(compat::textWidth(itemFont, labels[i]) + 2.0f * padding);
        layoutLabel(labelGlyphs[i], itemFont, labels[i], itemWidths[i], itemHeight(), juce::Justification::centred);
    }
}

void KeyTrack::updateShapes() {
    updateLayout();
    // Paths are rebuilt only after a layout change or a resize.
    if (shapesGeneration == layoutGeneration && shapesBounds == getLocalBounds()) return;
    shapesGeneration = layoutGeneration;
    shapesBounds = getLocalBounds();
    const float h = itemHeight();
    stripPath.clear();
    // The strip is 4 px taller than the items and centred vertically, leaving a 2 px border around
    // them.
    stripPath.addRoundedRectangle(0.0f, std::round(((float)getHeight() - (h + 4.0f)) * 0.5f), (float)getWidth(),
                                  h + 4.0f, compact ? 5.0f : 6.0f);
    pillPaths.resize(labels.size());
    for (size_t i = 0; i < labels.size(); ++i) {
        pillPaths[i].clear();
        pillPaths[i].addRoundedRectangle(getItemBounds((int)i), compact ? 3.0f : 4.0f);
    }
}

bool KeyTrack::isItemEnabled(int index) const {
    return index >= 0 && (size_t)index < itemEnabled.size() && itemEnabled[(size_t)index];
}

// Items start at x 2 with 2 px between them, matching the strip's border, and an out-of-range
// index gives an empty rectangle. Example: with widths 50 and 60, item 1 starts at 2 + 50 + 2 =
// 54.
juce::Rectangle<float> KeyTrack::getItemBounds(int index) const {
    if (index < 0 || (size_t)index >= labels.size()) return {};
    updateLayout();
    const float h = itemHeight();
    const float y = std::round(((float)getHeight() - h) * 0.5f);
    float x = 2.0f;
    for (int j = 0; j < index; ++j) x += itemWidths[(size_t)j] + 2.0f;
    return {x, y, itemWidths[(size_t)index], h};
}

int KeyTrack::getItemAt(juce::Point<float> p) const {
    if (labels.empty()) return -1;
    updateLayout();
    const float h = itemHeight();
    const float y = std::round(((float)getHeight() - h) * 0.5f);
    // Hit areas reach 2 px above and below an item, or the full height when fullHeightHits is set.
    // They also extend 1 px to each side, so each 2 px gap is split between its neighbours and
    // leaves no dead strip.
    const float top = fullHeightHits ? 0.0f : y - 2.0f;
    const float bottom = fullHeightHits ? (float)getHeight() : y + h + 2.0f;
    float x = 2.0f;
    for (size_t i = 0; i < labels.size(); ++i) {
        const float w = itemWidths[i];
        const float left = std::max(x - 1.0f, 0.0f), right = x + w + 1.0f;
        if (p.x >= left && p.x < right && p.y >= top && p.y < bottom) return (int)i;
        x += w + 2.0f;
    }
    return -1;
}

int KeyTrack::getIdealWidth() const {
    updateLayout();
    const size_t n = labels.size();
    // 4 px of border plus 2 px per gap: three items of width 50 give 4 + 4 + 150 = 158.
    float sum = 4.0f + 2.0f * (float)(n > 0 ? n - 1 : 0);
    for (float w : itemWidths) sum += w;
    return (int)std::ceil(sum);
}

void KeyTrack::mouseMove(const juce::MouseEvent& e) {
    const int index = getItemAt(e.position);
    // Repaints only when the hovered item changes.
    if (index != hoverIndex) {
        hoverIndex = index;
        repaint();
    }
}

void KeyTrack::mouseExit(const juce::MouseEvent&) {
    if (hoverIndex != -1) {
        hoverIndex = -1;
        repaint();
    }
}

void KeyTrack::mouseDown(const juce::MouseEvent& e) {
    const int index = getItemAt(e.position);
    // Misses (-1) and disabled items are ignored. The track leaves selectedIndex and itemOn alone,
    // so the owner must update them.
    if (isItemEnabled(index) && onClick) onClick(index);
}

void KeyTrack::paint(juce::Graphics& g) {
    updateShapes();
    const float h = itemHeight();
    g.setColour(compact ? theme->controlWell : theme->controlBackground);
    g.fillPath(stripPath);

    // The font is set once for every label, since drawLaidOutLabel draws with the context's
    // current font.
    g.setFont(itemFont);
    const float y = std::round(((float)getHeight() - h) * 0.5f);
    float x = 2.0f;
    for (size_t i = 0; i < labels.size(); ++i) {
        const juce::Rectangle<float> item(x, y, itemWidths[i], h);
        x += itemWidths[i] + 2.0f;
        const int index = (int)i;

        // The mode decides which items get a pill: the selected one, every item that is on, or, in
        // action mode, all of them.
        bool pill = false;
        juce::Colour textColour = theme->controlText;
        switch (mode) {
            case select:
                pill = index == selectedIndex;
                textColour = pill ? theme->controlTextActive : theme->controlText;
                break;
            case toggle:
                pill = i < itemOn.size() && itemOn[i];
                textColour = pill ? theme->accent : theme->controlText;
                break;
            case action:
                pill = true;
                textColour = theme->controlTextActive;
                break;
            default:
                break;
        }

        // Disabled takes precedence over pill and hover: no pill is drawn and the text is dimmed.
        // Hover shows only on items without a pill, moving their text halfway toward
        // controlTextActive.
        if (!isItemEnabled(index)) {
            textColour = theme->controlText.withMultipliedAlpha(theme->disabledAlpha);
        } else if (pill) {
            g.setColour(theme->controlFill);
            g.fillPath(pillPaths[i]);
        } else if (index == hoverIndex) {
            textColour = textColour.interpolatedWith(theme->controlTextActive, 0.5f);
        }

        g.setColour(textColour);
        drawLaidOutLabel(g, labelGlyphs[i], item);
    }
}

//==============================================================================
// DropDown

DropDown::DropDown(juce::String caption, std::vector<juce::String> items, Mode m)
    : label(std::move(caption)), options(std::move(items)), mode(m), itemTicked(options.size(), false),
      itemEnabled(options.size(), true) {
    // A single-choice box shows its first option until setValueText replaces it.
    if (mode == single && !options.empty()) valueText = options.front();
}

void DropDown::setValueText(const juce::String& text) {
    if (text == valueText) return;
    valueText = text;
    repaint();
}

const juce::Font& DropDown::boxFont() const {
    // The font is cached per theme pointer, so a palette switch refreshes it on the next use.
    if (fontTheme != theme) {
        fontTheme = theme;
        cachedFont = theme->uiFont(11.0f, 1, 0.0f);
    }
    return cachedFont;
}

int DropDown::getIdealWidth() const {
    const auto& font = boxFont();
    // Caption width + 6, then 12, then the widest of the current text and the options + 6 (single
    // mode only), then 9 and 8, rounded up. Example: a 25 px caption in multi mode gives ceil(31 +
    // 12 + 9 + 8) = 60.
    const float caption = label.isEmpty() ? 0.0f : compat::textWidth(font, label) + 6.0f;
    float value = 0.0f;
    if (mode == single) {
        float widest = compat::textWidth(font, valueText);
        for (const auto& o : options) widest = std::max(widest, compat::textWidth(font, o));
        value = std::max(0.0f, widest) + 6.0f;
    }
    return (int)std::ceil(caption + 12.0f + value + 9.0f + 8.0f);
}

juce::PopupMenu DropDown::buildMenu() {
    juce::PopupMenu menu;
    // Menus do not inherit the look-and-feel of the component that opens them.
    menu.setLookAndFeel(&getLookAndFeel());
    for (size_t i = 0; i < options.size(); ++i) {
        const bool enabled = i < itemEnabled.size() && itemEnabled[i];
        // Item ids are index + 1 because a dismissed PopupMenu reports 0. A disabled item is never
        // ticked, and single mode ticks only selectedIndex.
        const bool ticked = enabled && (mode == single ? (int)i == selectedIndex
                                                       : (i < itemTicked.size() && itemTicked[i]));
        menu.addItem((int)i + 1, options[i], enabled, ticked);
    }
    return menu;
}

// Static and given a SafePointer, so a result arriving after the drop-down is gone is dropped. A
// result of 0 (dismissed) and out-of-range or disabled indices are dropped too.
void DropDown::menuResult(juce::Component::SafePointer<DropDown> target, int result) {
    auto* d = target.getComponent();
    if (d == nullptr || result <= 0) return;
    const int index = result - 1;
    if ((size_t)index >= d->options.size() || (size_t)index >= d->itemEnabled.size() ||
        !d->itemEnabled[(size_t)index])
        return;
    if (d->mode == single) d->selectedIndex = index;
    if (d->onChange) d->onChange(index);
}

void DropDown::mouseDown(const juce::MouseEvent&) {
    // Anchored to the box and at least as wide as it. Options, ticks and enablement are read again
    // each time the menu opens.
    const auto menuOptions = juce::PopupMenu::Options().withTargetComponent(this).withMinimumWidth(getWidth());
    buildMenu().showMenuAsync(menuOptions, [safe = juce::Component::SafePointer<DropDown>(this)](int result) {
        menuResult(safe, result);
    });
}

void DropDown::paint(juce::Graphics& g) {
    const float w = (float)getWidth();
    // A 23 px well centred vertically, with a 19 px fill inset 2 px inside it.
    const float y0 = std::round(((float)getHeight() - 23.0f) * 0.5f);
    g.setColour(theme->controlWell);
    g.fillRoundedRectangle(0.0f, y0, w, 23.0f, 5.0f);
    const float b = y0 + 2.0f;
    g.setColour(theme->controlFill);
    g.fillRoundedRectangle(2.0f, b, std::max(w - 4.0f, 0.0f), 19.0f, 3.0f);

    const auto& font = boxFont();
    g.setFont(font);
    float x = 10.0f;
    if (label.isNotEmpty()) {
        const float cw = compat::textWidth(font, label);
        g.setColour(mode == multi ? theme->controlTextActive : theme->controlText);
        drawLabel(g, label, {10.0f, b, cw + 1.0f, 19.0f}, juce::Justification::centredLeft);
        // The value text starts 6 px after the caption, which itself starts at 10.
        x = cw + 16.0f;
    }
    if (mode == single) {
        g.setColour(theme->controlTextActive);
        drawLabel(g, valueText, {x, b, compat::textWidth(font, valueText) + 1.0f, 19.0f},
                  juce::Justification::centredLeft);
    }

    // A downward chevron 7.2 px wide and 4 px tall, starting 15 px in from the inner fill's right
    // edge; skipped when nothing is visible.
    if (!g.getClipBounds().isEmpty()) {
        const float l = std::max(w - 4.0f, 0.0f) - 15.0f;
        juce::Path chevron;
        chevron.startNewSubPath(l + 0.9f, b + 7.5f);
        chevron.lineTo(l + 4.5f, b + 11.5f);
        chevron.lineTo(l + 8.1f, b + 7.5f);
        g.setColour(theme->controlText);
        g.strokePath(chevron, juce::PathStrokeType(1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

//==============================================================================
// HoldButton

HoldButton::HoldButton() { setTitle("Hold"); }

void HoldButton::updateFonts() const {
    // Both weights are cached per theme pointer, so a palette switch rebuilds them together.
    if (fontTheme == theme) return;
    fontTheme = theme;
    regularFont = theme->uiFont(12.0f, 1, 0.0f);
    boldFont = theme->uiFont(12.0f, 2, 0.0f);
}

int HoldButton::getIdealWidth() const {
    updateFonts();
    // Bold text width plus 26, rounded up, then plus 12. The 12 pays for the 6 px margin
    // updateShapes leaves on each side, which TopBar::resized lets overlap the neighbours.
    return (int)std::ceil(compat::textWidth(boldFont, "Hold") + 22.0f + 4.0f) + 12;
}

HoldButton::Pulse HoldButton::pulseAt(double seconds) {
    // The period is 2.8 s. g is the phase from 0 to 1, t rises from 0 to 1 over the first half and
    // falls back over the second, and smoothstep eases it. Example: 0.7 s gives g 0.25, t 0.5, s
    // 0.5 and spread 2.5, while 1.4 s gives the peak, s 1 and spread 5.
    const double g = std::fmod(seconds, 2.8) / 2.8;
    const double t = g < 0.5 ? 2.0 * g : 2.0 * (1.0 - g);
    const double s = t * t * (3.0 - 2.0 * t);
    return {(float)s, (float)(5.0 * s)};
}

void HoldButton::mouseDown(const juce::MouseEvent&) {
    if (onClick) onClick();
}

void HoldButton::updateShapes() {
    updateFonts();
    // Paths and label layouts are rebuilt only when the theme pointer or the bounds change.
    if (shapesTheme == theme && shapesBounds == getLocalBounds()) return;
    shapesTheme = theme;
    shapesBounds = getLocalBounds();
    const float w = (float)getWidth(), hgt = (float)getHeight();
    const float c = w - 12.0f;
    // bx reduces to 6 whenever the width is at least 12. The 31 px box is centred within the
    // height less the 12 px margins, so at TopBar's height of 43 it lands at y 6.
    const float bx = (std::max(c, 0.0f) - c) * 0.5f + 6.0f;
    const float by = (std::max(hgt - 12.0f, 0.0f) - 31.0f) * 0.5f + 6.0f;
    boxPath.clear();
    boxPath.addRoundedRectangle(bx, by, std::max(c, 0.0f), 31.0f, 6.0f);
    innerBounds = {bx + 2.0f, by + 2.0f, std::max(c - 4.0f, 0.0f), 27.0f};
    innerPath.clear();
    innerPath.addRoundedRectangle(innerBounds, 4.0f);
    // Reserves room once, because paint rebuilds the glow path on every animated frame.
    glowPath.preallocateSpace(64);
    const juce::String text("Hold");
    // Both weights are laid out ahead of time, so paint only picks one by state.
    layoutLabel(regularLabel, regularFont, text, innerBounds.getWidth(), innerBounds.getHeight(),
                juce::Justification::centred);
    layoutLabel(boldLabel, boldFont, text, innerBounds.getWidth(), innerBounds.getHeight(),
                juce::Justification::centred);
}

void HoldButton::paint(juce::Graphics& g) {
    updateShapes();
    g.setColour(theme->controlBackground);
    g.fillPath(boxPath);

    // Inactive: plain fill and regular label, with no pulse.
    if (!active) {
        g.setColour(theme->controlFill);
        g.fillPath(innerPath);
        g.setFont(regularFont);
        g.setColour(theme->controlTextActive);
        drawLaidOutLabel(g, regularLabel, innerBounds);
        return;
    }

    // paint only reads animationTime, so the pulse moves only when that value changes and the
    // button is repainted.
    const auto pulse = pulseAt(animationTime);
    // The glow appears once its spread exceeds 0.05 px. It grows to 5 px as its alpha, (1 - s) ×
    // 0.55, falls to 0, so at the peak it is invisible.
    if (pulse.spread > 0.05f) {
        const auto glow = innerBounds.expanded(pulse.spread);
        glowPath.clear();
        glowPath.addRoundedRectangle(glow.getX(), glow.getY(), std::max(glow.getWidth(), 0.0f),
                                     std::max(glow.getHeight(), 0.0f), pulse.spread + 4.0f);
        g.setColour(withAlphaOf(theme->holdActive, (1.0f - pulse.s) * 0.55f));
        g.fillPath(glowPath);
    }
    // The fill and the text fade together, down to 55 % alpha at the pulse peak.
    const float fade = 1.0f - 0.45f * pulse.s;
    g.setColour(theme->holdActive.withMultipliedAlpha(fade));
    g.fillPath(innerPath);
    g.setFont(boldFont);
    g.setColour(theme->holdText.withMultipliedAlpha(fade));
    drawLaidOutLabel(g, boldLabel, innerBounds);
}

//==============================================================================
// GearButton

GearButton::GearButton() { setTitle("Settings"); }

// Eight teeth, one every 45°, each rising from root radius r1 to tip radius r2 and back. Three
// more points follow the root arc up to the next tooth, which starts at c + 31. Radii scale from a
// 24-unit design: size 15 gives r1 4.625 and r2 6.625.
juce::Path GearButton::makeGearPath(juce::Point<float> centre, float size) {
    const float r1 = size / 24.0f * 7.4f, r2 = size / 24.0f * 10.6f;
    auto at = [centre](float degrees, float r) {
        const float a = juce::degreesToRadians(degrees);
        // Angles run clockwise from 12 o'clock, hence sin for x and minus cos for y.
        return juce::Point<float>(centre.x + r * std::sin(a), centre.y - r * std::cos(a));
    };
    juce::Path p;
    // Seven points per tooth, with spare room for the centre ellipse.
    p.preallocateSpace(8 * 7 * 3 + 32);
    for (int i = 0; i < 8; ++i) {
        const float c = (float)i * 45.0f;
        const auto first = at(c - 14.0f, r1);
        if (i == 0)
            p.startNewSubPath(first);
        else
            p.lineTo(first);
        p.lineTo(at(c - 9.0f, r2));
        p.lineTo(at(c + 9.0f, r2));
        p.lineTo(at(c + 14.0f, r1));
        for (int k = 1; k <= 3; ++k) p.lineTo(at(c + 14.0f + (float)k * (31.0f - 14.0f) / 4.0f, r1));
    }
    p.closeSubPath();
    const float d = size / 24.0f * 6.6f;
    p.addEllipse(centre.x - d * 0.5f, centre.y - d * 0.5f, d, d);
    // Even-odd filling makes the centre circle a hole instead of filling it.
    p.setUsingNonZeroWinding(false);
    return p;
}

void GearButton::mouseDown(const juce::MouseEvent&) {
    if (onClick) onClick();
}

void GearButton::paint(juce::Graphics& g) {
    const float w = (float)getWidth();
    const float by = ((float)getHeight() - 31.0f) * 0.5f;
    g.setColour(theme->controlBackground);
    g.fillRoundedRectangle(0.0f, by, w, 31.0f, 6.0f);
    const juce::Rectangle<float> inner(2.0f, by + 2.0f, std::max(w - 4.0f, 0.0f), 27.0f);
    g.setColour(theme->controlFill);
    g.fillRoundedRectangle(inner, 4.0f);

    // Rebuilt on the first paint and after every resize.
    if (gearBoundsFor != getLocalBounds() || gear.isEmpty()) {
        gearBoundsFor = getLocalBounds();
        // Centred across the inner fill and 13.5 px below its top, the middle of its 27 px height.
        gear = makeGearPath({inner.getX() + inner.getWidth() * 0.5f, inner.getY() + 13.5f}, 15.0f);
    }
    // While open is set, the gear takes the accent colour.
    g.setColour(open ? theme->accent : theme->controlTextActive);
    g.fillPath(gear);
}

}  // namespace vanalume
