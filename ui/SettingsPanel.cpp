/*
 * Draws and runs the settings panel that slides over the editor: a header with a preset box and a
 * close cross, a scrolling list of collapsible setting groups followed by an About card, and a
 * document view that can cover everything. Content::layoutSections turns the open-group bits in
 * ViewState and the current values into rectangles, and paint and the mouse handlers then read
 * those same rectangles. A click on a value box or the preset box opens an asynchronous popup
 * menu. Its callback reaches the panel again through a SafePointer and applies the pick to
 * ViewState, then calls refresh, which rebuilds the preset label, redoes the layout and repaints.
 * slideIn and slideOut start a timer that moves the panel's x position with an ease-out curve.
 */
#include "ui/SettingsPanel.h"

#include "plugin/Presets.h"
#include "plugin/State.h"
#include "ui/Drawing.h"
#include "ui/JuceCompat.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace vanalume {

namespace {

// Width of the vertical scroll bar; resized also takes it off the content's width when the
// sections are taller than the viewport.
constexpr int scrollBarThickness = 8;
// Height of the header strip above the viewport; resized limits it to the panel's inner height.
constexpr int headerHeight = 43;
constexpr float rowPitchGap = 7.0f;
constexpr float rowHeight = 24.0f;
// The cap on listed presets follows from the menu's item numbering, explained in presetMenuItems.
constexpr int maxListedPresets = 900;

// Keeps a row index inside the catalogue so lookups never index past it: -3 becomes 0, and numRows
// + 5 becomes numRows - 1.
int clampRow(int row) { return juce::jlimit(0, numRows - 1, row); }
// PPM type index limited to 0..4 before it is used to index viewState.ppmBottom.
int clampPpmType(int type) { return juce::jlimit(0, 4, type); }

// Indexes the catalogue directly by row number, after clamping.
const SettingsRow& catalogueRow(int row) { return settingsRows()[(std::size_t)clampRow(row)]; }

juce::Colour scaledAlpha(juce::Colour c, float a) {
    if (a >= 1.0f) return c;
    return c.withAlpha((juce::uint8)juce::jmin(255, (int)std::lround(c.getAlpha() * a)));
}

// The widest a preset name is shown in the preset menu: about the settings
// panel's own width. A hand-edited file may name a preset with any text.
constexpr float menuNameWidth = 340.0f;

// The text on one line: line breaks and the other control characters, which
// a hand-edited file or a saved state may hold, become spaces.
juce::String oneLine(const juce::String& text) {
    // A first pass only scans the text, so text with no control character, the usual case, is
    // returned as it is without building a copy.
    bool control = false;
    for (auto p = text.getCharPointer(); !p.isEmpty();) {
        const auto c = p.getAndAdvance();
        // Control characters here are the codes below 0x20, which include tab, CR and LF, plus
        // DEL.
        if (c < 0x20 || c == 0x7f) {
            control = true;
            break;
        }
    }
    if (!control) return text;
    juce::String out;
    // Each control character is one UTF-8 byte and becomes a one-byte space, so the result has
    // exactly as many bytes as the input.
    out.preallocateBytes(text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); !p.isEmpty();) {
        const auto c = p.getAndAdvance();
        out += (c < 0x20 || c == 0x7f) ? (juce::juce_wchar)' ' : c;
    }
    return out;
}

// The text on one line between the prefix and the suffix when the whole fits
// the width in the font; otherwise the longest start of the text that fits
// with an ellipsis before the suffix (just the ellipsis when none does). The
// cut is searched, not walked: starts doubling in length up to the first one
// too wide on its own, then a binary search below it, so that a text of any
// length costs a few measurements of about the width that can be shown.
juce::String fitWithEllipsis(const juce::Font& font, const juce::String& prefix, const juce::String& text,
                             const juce::String& suffix, float limit) {
    // Measures the text after oneLine, so the width tested is the width of what will be drawn.
    const auto line = oneLine(text);
    const int length = line.length();
    int tooWide = length;
    // Example with a 100-character text: the loop measures 32, then 64, then 100 characters. If 64
    // fits and 100 does not, tooWide is 100. If the first 32 already overflow, tooWide is 32 and
    // the loop stops there.
    for (int n = 32;; n *= 2) {
        const int m = juce::jmin(n, length);
        if (compat::textWidth(font, prefix + line.substring(0, m) + suffix) > limit) {
            tooWide = m;
            break;
        }
        if (m == length) return prefix + line + suffix;
    }
    // Trailing spaces are trimmed before the ellipsis, so a cut at "Mix " shows "Mix…" and not
    // "Mix …".
    const auto cut = [&](int n) { return prefix + line.substring(0, n).trimEnd() + compat::ellipsis() + suffix; };
    // lo = 0 is taken as shown even when the bare ellipsis overflows too; in that case the result
    // is prefix, ellipsis and suffix.
    int lo = 0, hi = tooWide;  // cut(hi) is too wide; cut(lo) is shown
    // Halves the interval each step, so a tooWide of 64 costs at most six more measurements.
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (compat::textWidth(font, cut(mid)) <= limit)
            lo = mid;
        else
            hi = mid;
    }
    return cut(lo);
}

// The name a preset file is listed under: its root's name attribute when it is
// a preset with one, else its file name. Only regular files are read: opening
// a named pipe would block the message thread.
juce::String presetListingName(const juce::File& file) {
    // Every rejection below falls back to the file name without its extension.
    const auto fallback = file.getFileNameWithoutExtension();
    std::error_code ec;
    // The error_code overload does not throw; a path that cannot be examined counts as not a
    // regular file.
    if (!std::filesystem::is_regular_file(std::filesystem::u8path(file.getFullPathName().toStdString()), ec))
        return fallback;
    // Files larger than the XML size limit are never loaded, however the name would come out.
    if (file.getSize() > (juce::int64)maxUntrustedXmlBytes) return fallback;
    juce::MemoryBlock data;
    if (!file.loadFileAsData(data)) return fallback;
    const auto* text = static_cast<const char*>(data.getData());
    auto size = data.getSize();
    // A UTF-8 byte-order mark is skipped, so the parser sees the text from the root element on.
    if (size >= 3 && (unsigned char)text[0] == 0xEF && (unsigned char)text[1] == 0xBB && (unsigned char)text[2] == 0xBF) {
        text += 3;
        size -= 3;
    }
    // A file that is empty, or holds only the byte-order mark, is not parsed.
    if (size == 0) return fallback;
    const auto xml = parseUntrustedXml(text, size);
    // The root tag is compared ignoring case; any other root tag, or a root without a name
    // attribute, lists under the file name.
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase("VanaLumePreset") || !xml->hasAttribute("name"))
        return fallback;
    return xml->getStringAttribute("name");
}

}  // namespace

// The product line shown in the About card; the version comes from the build's macro where it is
// defined.
juce::String aboutInfoText() {
#ifdef JucePlugin_VersionString
    const juce::String version(JucePlugin_VersionString);
#else
    const juce::String version("0.0.6");
#endif
    return "VanaLume " + version + compat::dotSeparator() + "Quennel Audio";
}

//==============================================================================
// Drawing routines

void drawChevron(juce::Graphics& g, juce::Point<float> centre, float width, float height, float thickness,
                 bool pointRight) {
    // Draws a V pointing down, 0.8 × width across and two thirds of height tall around the centre.
    // pointRight turns it a quarter-turn, so that with y growing downward the point faces right.
    juce::Path p;
    p.startNewSubPath(centre.x - 0.4f * width, centre.y - 0.333f * height);
    p.lineTo(centre.x, centre.y + 0.333f * height);
    p.lineTo(centre.x + 0.4f * width, centre.y - 0.333f * height);
    if (pointRight) p.applyTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi, centre.x, centre.y));
    g.strokePath(p, juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawSettingsCard(juce::Graphics& g, juce::Rectangle<float> r, const Theme& theme) { drawGlassFace(g, r, theme); }

void drawGroupHeader(juce::Graphics& g, juce::Rectangle<float> title, const juce::String& text, bool open,
                     const Theme& theme) {
    g.setColour(theme.textScale);
    // The chevron points right while the group is closed and down while it is open.
    drawChevron(g, {title.getX() + 5.0f, title.getCentreY()}, 10.0f, 6.0f, 1.6f, !open);
    g.setColour(open ? theme.text : theme.textHeader);
    g.setFont(theme.uiFont(13.0f, 2, 0.1f));
    // The title is drawn upper-case in a fixed area 240 px wide, with no ellipsis.
    g.drawText(text.toUpperCase(), juce::Rectangle<float>(title.getX() + 18.0f, title.getY(), 240.0f, title.getHeight()),
               juce::Justification::centredLeft, false);
}

// A closed group's summary: the text is curtailed with an ellipsis to 170 px and right-aligned 16
// px inside the card's right edge, on the title's line.
void drawHeaderSummary(juce::Graphics& g, juce::Rectangle<float> card, juce::Rectangle<float> title,
                       const juce::String& text, const Theme& theme) {
    const auto font = theme.monoFont(10.0f, 1, 0.0f);
    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText(font, text, 0.0f, 0.0f, 170.0f, true);
    // The glyphs' bounding box can be narrower than 170 px; the area is sized to it, so short
    // summaries hug the right edge.
    const float sw = juce::jmin(glyphs.getBoundingBox(0, -1, true).getWidth(), 170.0f);
    const juce::Rectangle<float> area(card.getX() + card.getWidth() - 16.0f - sw, title.getY(), sw + 2.0f, 16.0f);
    g.setColour(theme.textMuted);
    glyphs.justifyGlyphs(0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                         juce::Justification::centredRight);
    glyphs.draw(g);
}

// Draws a well with a fill inset 2 px on every side; a disabled button dims the well, the fill and
// the text by theme.disabledAlpha.
void drawPanelButton(juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, const juce::Font& font,
                     bool enabled, const Theme& theme) {
    const float a = enabled ? 1.0f : theme.disabledAlpha;
    g.setColour(scaledAlpha(theme.controlWell, a));
    g.fillRoundedRectangle(r, 5.0f);
    g.setColour(scaledAlpha(theme.controlFill, a));
    g.fillRoundedRectangle(r.getX() + 2.0f, r.getY() + 2.0f, juce::jmax(r.getWidth() - 4.0f, 0.0f),
                           juce::jmax(r.getHeight() - 4.0f, 0.0f), 3.0f);
    g.setColour(scaledAlpha(theme.text, a));
    g.setFont(font);
    g.drawText(text, r, juce::Justification::centred, false);
}

//==============================================================================
// Content

SettingsPanel::Content::Content(SettingsPanel& owner) : panel(&owner) { setOpaque(true); }

// Returns the content height for the given width. Cards keep 12 px margins, so cardWidth is width
// - 24. A card puts its title 12 px below its top and starts its rows 28 px down. Each row takes
// rowPitchGap + rowHeight = 31 px, and 12 px close the card. Example: an open group of three rows
// is 28 + 93 + 12 = 133 px tall, and the next card starts 10 px below it.
float SettingsPanel::Content::layoutSections(float width) {
    const auto& theme = *panel->theme;
    const float cardWidth = width - 24.0f;
    float top = 12.0f;
    // Bit g set means group g is open.
    const int openGroups = panel->viewState.openGroups.load();
    const auto& rows = settingsRows();

    sections.clear();
    sections.reserve(numSettingsGroups);
    // Cards follow settingsGroupOrder, which need not be numeric group order.
    for (const int g : settingsGroupOrder) {
        SettingsSection s;
        s.group = g;
        const bool isOpen = (openGroups >> g) & 1;
        s.titleBounds = {26.0f, top + 12.0f, (cardWidth - 28.0f) / 2.0f, 16.0f};
        if (isOpen) {
            // The Defaults link is as wide as its measured text plus 2 px, right-aligned 2 px
            // inside the card. Closed groups keep empty defaultsBounds, which paint and mouseDown
            // read as "closed".
            const float dw = std::ceil(compat::textWidth(theme.uiFont(10.0f, 1, 0.0f), "Defaults")) + 2.0f;
            s.defaultsBounds = {cardWidth - 2.0f - dw, top + 12.0f, dw, 16.0f};
        }
        float y = top + 28.0f;
        if (isOpen) {
            const auto valueFont = theme.monoFont(11.0f, 1, 0.0f);
            for (const auto& r : rows) {
                if (r.group != g) continue;
                y += rowPitchGap;
                // The value box fits the current value plus 35 px for padding and the chevron. The
                // layout therefore depends on the values and has to be redone after each change,
                // which refresh does through resized.
                const float tw = compat::textWidth(valueFont, panel->formatRowValue(r.id));
                const float vw = std::ceil(tw + 35.0f);
                // The label fills from x = 26 to 8 px short of the value box, which sits 2 px
                // inside the card's right edge.
                s.rows.push_back({r.id, {26.0f, y, cardWidth - 36.0f - vw, rowHeight}, {cardWidth - 2.0f - vw, y, vw, rowHeight}});
                y += rowHeight;
            }
        }
        const float bottom = y + 12.0f;
        s.bounds = {12.0f, top, cardWidth, bottom - top};
        sections.push_back(std::move(s));
        top = bottom + 10.0f;
    }

    // The About card always comes last, below every group; its bottom plus a 12 px margin is the
    // content height.
    layoutAbout(12.0f, top, cardWidth);
    return aboutBounds.getBottom() + 12.0f;
}

// The About card is 90 + 12 px tall when open and 28 + 12 px when closed. The licence button sits
// at the left and the notices button is right-aligned. When the card is closed, the body and
// button rectangles are cleared, so hover and click tests on them fail.
float SettingsPanel::Content::layoutAbout(float x, float top, float cardWidth) {
    aboutTitleBounds = {26.0f, top + 12.0f, (cardWidth - 28.0f) / 2.0f, 16.0f};
    float bottom;
    if (panel->aboutOpen) {
        const auto font = panel->theme->uiFont(11.0f, 1, 0.0f);
        aboutInfoBounds = {26.0f, top + 35.0f, cardWidth - 28.0f, 24.0f};
        const float lw = std::ceil(compat::textWidth(font, documentTitle(0)) + 24.0f);
        const float nw = std::ceil(compat::textWidth(font, documentTitle(1)) + 24.0f);
        licenceButtonBounds = {26.0f, top + 66.0f, lw, 24.0f};
        noticesButtonBounds = {cardWidth - 2.0f - nw, top + 66.0f, nw, 24.0f};
        bottom = top + 90.0f;
    } else {
        aboutInfoBounds = {};
        licenceButtonBounds = {};
        noticesButtonBounds = {};
        bottom = top + 28.0f;
    }
    // Only the card's own bounds use x; the title, text and buttons are placed from the fixed 26
    // px inset.
    aboutBounds = {x, top, cardWidth, bottom + 12.0f - top};
    return aboutBounds.getBottom();
}

// The clickable header strip has the title's height and runs from the title's left edge across 60%
// of the card's width; the Defaults link at the right is tested separately.
bool SettingsPanel::Content::inHeader(juce::Rectangle<float> title, juce::Rectangle<float> card, juce::Point<float> p) {
    return p.x >= title.getX() && p.x < title.getX() + juce::jmax(0.0f, 0.6f * card.getWidth()) &&
           p.y >= title.getY() && p.y < title.getY() + title.getHeight();
}

// Shows the pointing hand over headers, the Defaults links, the About buttons and the value boxes
// of enabled rows; disabled rows keep the normal cursor.
void SettingsPanel::Content::mouseMove(const juce::MouseEvent& e) {
    const auto p = e.position;
    bool hand = inHeader(aboutTitleBounds, aboutBounds, p) || licenceButtonBounds.contains(p) ||
                noticesButtonBounds.contains(p);
    for (const auto& s : sections) {
        if (hand) break;
        hand = inHeader(s.titleBounds, s.bounds, p) || s.defaultsBounds.contains(p);
        for (const auto& r : s.rows)
            if (!hand && r.valueBounds.contains(p) && panel->isRowEnabled(r.row)) hand = true;
    }
    setMouseCursor(hand ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

// Tests in a fixed order and acts on the first hit: the About header, then its two buttons, then
// each section's header, its Defaults link and its rows.
void SettingsPanel::Content::mouseDown(const juce::MouseEvent& e) {
    const auto p = e.position;
    if (inHeader(aboutTitleBounds, aboutBounds, p)) {
        panel->aboutOpen = !panel->aboutOpen;
        panel->refresh();
        return;
    }
    if (licenceButtonBounds.contains(p)) {
        panel->openDocument(0);
        return;
    }
    if (noticesButtonBounds.contains(p)) {
        panel->openDocument(1);
        return;
    }
    for (const auto& s : sections) {
        if (inHeader(s.titleBounds, s.bounds, p)) {
            panel->toggleGroup(s.group);
            return;
        }
        // The Defaults link's hit area is grown 4 px on every side. It is only hit while the
        // section is open, because closed sections have empty bounds.
        if (!s.defaultsBounds.isEmpty() && s.defaultsBounds.expanded(4.0f).contains(p)) {
            panel->resetSection(s.group);
            return;
        }
        for (const auto& r : s.rows) {
            if (r.valueBounds.contains(p) && panel->isRowEnabled(r.row)) {
                const SectionRow copy = r;  // the menu must not hold a record the next layout replaces
                panel->showRowMenu(copy);
                return;
            }
        }
    }
}

// s is the device's physical-pixel scale, at least 1, used to snap the link underline to a whole
// pixel.
void SettingsPanel::Content::paint(juce::Graphics& g) {
    const auto& theme = *panel->theme;
    const float s = juce::jmax(g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
    g.fillAll(theme.background);

    const auto& rows = settingsRows();
    const auto labelFont = theme.uiFont(12.0f, 0, 0.0f);
    const auto valueFont = theme.monoFont(11.0f, 1, 0.0f);
    const auto linkFont = theme.uiFont(10.0f, 1, 0.0f);

    for (const auto& sec : sections) {
        drawSettingsCard(g, sec.bounds, theme);
        // Whether the group is open is read from the last layout, not from openGroups, so the
        // painting always matches the rectangles the mouse is tested against.
        const bool isOpen = !sec.defaultsBounds.isEmpty() || !sec.rows.empty();
        drawGroupHeader(g, sec.titleBounds, settingsGroupName(sec.group), isOpen, theme);
        if (!isOpen) {
            drawHeaderSummary(g, sec.bounds, sec.titleBounds, panel->sectionSummary(sec.group), theme);
            continue;
        }

        // "Defaults", dimmed while the section is already at its defaults.
        auto link = theme.textMuted;
        // Only dimmed: the link stays clickable and resets nothing new when the group is already
        // at its defaults.
        if (panel->isGroupAtDefaults(sec.group)) link = link.withMultipliedAlpha(0.55f);
        const auto d = sec.defaultsBounds;
        g.setColour(link);
        g.setFont(linkFont);
        g.drawText("Defaults", d, juce::Justification::centredRight, false);
        // The underline sits 6 px below the link's centre, rounded to a physical pixel row. For
        // example, a centre at 20 at scale 2 gives round(52) / 2 = 26.
        const float lineY = std::round((d.getY() + d.getHeight() / 2.0f + 6.0f) * s) / s;
        g.fillRect(juce::Rectangle<float>(d.getX() + 1.0f, lineY, d.getWidth() - 2.0f, 1.0f));

        for (const auto& r : sec.rows) {
            const float a = panel->isRowEnabled(r.row) ? 1.0f : theme.disabledAlpha;
            const auto& cat = rows[(std::size_t)clampRow(r.row)];

            g.setColour(scaledAlpha(theme.textBody, a));
            g.setFont(labelFont);
            g.drawText(cat.label, r.labelBounds, juce::Justification::centredLeft, false);

            g.setColour(scaledAlpha(theme.controlWell, a));
            g.fillRoundedRectangle(r.valueBounds, 5.0f);
            const juce::Rectangle<float> inner(r.valueBounds.getX() + 2.0f, r.valueBounds.getY() + 2.0f,
                                               juce::jmax(r.valueBounds.getWidth() - 4.0f, 0.0f),
                                               juce::jmax(r.valueBounds.getHeight() - 4.0f, 0.0f));
            g.setColour(scaledAlpha(theme.controlFill, a));
            g.fillRoundedRectangle(inner, 3.0f);

            const auto value = panel->formatRowValue(r.row);
            // Switch rows that are on draw their value in the accent colour; other rows use the
            // normal text colour.
            const bool on = cat.isSwitch && panel->viewState.getSetting(r.row) != 0;
            g.setColour(scaledAlpha(on ? theme.accent : theme.text, a));
            g.setFont(valueFont);
            // The text area is the measured width plus 2 px, so the value is not cut even though
            // no ellipsis is allowed.
            g.drawText(value,
                       juce::Rectangle<float>(inner.getX() + 8.0f, inner.getY(), compat::textWidth(valueFont, value) + 2.0f,
                                              inner.getHeight()),
                       juce::Justification::centredLeft, false);

            g.setColour(scaledAlpha(theme.textMuted, a));
            // The value box's chevron is centred 12.5 px in from the inner fill's right edge.
            drawChevron(g, {inner.getX() + inner.getWidth() - 12.5f, inner.getCentreY()}, 9.0f, 6.0f, 1.5f, false);
        }
    }

    // About: drawn like the sections, with the product line and the two buttons.
    drawSettingsCard(g, aboutBounds, theme);
    // Whether About is open is read from the panel itself, not from the layout.
    drawGroupHeader(g, aboutTitleBounds, "About", panel->aboutOpen, theme);
    if (panel->aboutOpen) {
        g.setColour(theme.textBody);
        g.setFont(labelFont);
        // Here the text may end in an ellipsis if the card is too narrow.
        g.drawText(aboutInfoText(), aboutInfoBounds, juce::Justification::centredLeft, true);
        const auto buttonFont = theme.uiFont(11.0f, 1, 0.0f);
        drawPanelButton(g, licenceButtonBounds, documentTitle(0), buttonFont, true, theme);
        drawPanelButton(g, noticesButtonBounds, documentTitle(1), buttonFont, true, theme);
    }
}

//==============================================================================
// Panel

SettingsPanel::SettingsPanel(ViewState& state, const juce::String& presetFolderPath)
    : viewState(state), presetFolder(presetFolderPath), theme(getTheme(false, 0)), content(std::make_unique<Content>(*this)) {
    // The panel paints its whole area, so JUCE need not paint what is behind it.
    setOpaque(true);
    setName("Settings");
    // The viewport does not own the content: the panel's unique_ptr does, and the destructor
    // detaches it first.
    viewport.setViewedComponent(content.get(), false);
    // The list only scrolls: the keyboard focus belongs to the name editor,
    // also when the host gives the window its focus late.
    viewport.setWantsKeyboardFocus(false);
    // Shows a vertical bar only, and still lets the list scroll vertically when no bar is shown.
    viewport.setScrollBarsShown(true, false, true, false);
    viewport.setScrollBarThickness(scrollBarThickness);
    viewport.setVisible(true);
    addAndMakeVisible(viewport);
    // The name field is added hidden; beginPresetRename shows it.
    addChildComponent(nameEditor);

    nameEditor.setJustification(juce::Justification::centredLeft);
    nameEditor.setIndents(8, 0);
    nameEditor.setTextToShowWhenEmpty("Preset name", juce::Colour(0xff808080));
    // Return saves, while Escape and focus loss cancel. endPresetRename returns early once the
    // field is hidden, so the focus loss caused by hiding the field after Return does not act a
    // second time.
    nameEditor.onReturnKey = [this] { endPresetRename(true); };
    nameEditor.onEscapeKey = [this] { endPresetRename(false); };
    nameEditor.onFocusLost = [this] { endPresetRename(false); };

    addChildComponent(documentView);
    // Closing the document view only hides it; openDocument lays it out again each time.
    documentView.onClose = [this] { documentView.setVisible(false); };

    // The label has to exist before the first layout, because the preset box's width is measured
    // from it.
    refreshPresetLabel();
}

// Stops the slide timer and removes the click-away listener from the top-level component it was
// added to, since that component is not this panel.
SettingsPanel::~SettingsPanel() {
    stopTimer();
    if (clickAwayWindow != nullptr) clickAwayWindow->removeMouseListener(&clickAway);
    viewport.setViewedComponent(nullptr, false);
}

// Only an absolute path counts; otherwise this gives an empty File, which the preset code compares
// against juce::File().
juce::File SettingsPanel::presetsDirectory() const {
    if (presetFolder.isEmpty() || !juce::File::isAbsolutePath(presetFolder)) return {};
    return juce::File(presetFolder);
}

// Applies the palette to the name field and the document view. The document is laid out again
// because the new fonts change its text widths.
void SettingsPanel::setTheme(const Theme* palette) {
    theme = palette;
    nameEditor.applyFontToAllText(palette->uiFont(11.0f, 1));
    nameEditor.setColour(juce::TextEditor::textColourId, palette->text);
    nameEditor.setColour(juce::TextEditor::highlightColourId, palette->accent.withAlpha(static_cast<juce::uint8>(0x59)));
    nameEditor.setColour(juce::CaretComponent::caretColourId, palette->accent);
    documentView.theme = palette;
    documentView.layoutDocument();
    documentView.repaint();
    refresh();
}

// The label is rebuilt first, because resized and paint size the preset box from it.
void SettingsPanel::refresh() {
    refreshPresetLabel();
    resized();
    repaint();
    content->repaint();
}

// Rows that are not editable are never enabled. Surround-only rows are enabled only in a surround
// session, and the phase gain and mono rule only outside one. The Nordic rows need PPM type 2, and
// the PPM bottom row needs more than one bottom choice for the current type.
bool SettingsPanel::isRowEnabled(int row) const {
    const auto& r = catalogueRow(row);
    if (!r.editable) return false;
    switch (r.id) {
        case rowLfeTrace:
        case rowPhasePair:
        case rowVuSource:
        case rowSurroundView:
        case rowSurroundOrder: return surroundSession;
        case rowPhaseGain:
        case rowMonoRule: return !surroundSession;
        case rowPpmNordicTop:
        case rowPpmNordicRed: return viewState.settings[rowPpmType].load() == 2;
        case rowPpmBottom: return scaleBottomChoiceCount(viewState.settings[rowPpmType].load()) > 1;
        default: return true;
    }
}

// For the PPM bottom row, the text comes from the per-type bottom in ppmBottom. For other rows, it
// is the choice at the clamped setting index, and an empty string for a row with no choices.
juce::String SettingsPanel::formatRowValue(int row) const {
    const auto& r = catalogueRow(row);
    if (r.id == rowPpmBottom) {
        const int type = clampPpmType(viewState.settings[rowPpmType].load());
        return scaleBottomLabel(viewState.settings[rowPpmType].load(), viewState.ppmBottom[type].load(), false);
    }
    if (r.choices.isEmpty()) return {};
    return r.choices[juce::jlimit(0, r.choices.size() - 1, viewState.settings[r.id].load())];
}

// Joins the values of the group's first two catalogue rows, in catalogue order, with the dot
// separator.
juce::String SettingsPanel::sectionSummary(int group) const {
    juce::StringArray parts;
    for (const auto& r : settingsRows()) {
        if (parts.size() >= 2) break;
        if (r.group == group) parts.add(formatRowValue(r.id));
    }
    return parts.joinIntoString(compat::dotSeparator());
}

// The PPM group also counts as changed while any per-type scale bottom is not 0.
bool SettingsPanel::isGroupAtDefaults(int group) const {
    for (const auto& r : settingsRows())
        if (r.group == group && viewState.getSetting(r.id) != r.defaultIndex) return false;
    if (group == groupPpm)
        for (const auto& b : viewState.ppmBottom)
            if (b.load() != 0) return false;
    return true;
}

// Zeroes every per-type bottom and bumps changeCounter once for each entry.
void SettingsPanel::resetPpmBottoms() {
    for (auto& b : viewState.ppmBottom) {
        b.exchange(0);
        viewState.changeCounter.fetch_add(1);
    }
}

// Resets every row of the group to its catalogue default and calls onStateReplaced after the
// redraw.
void SettingsPanel::resetSection(int group) {
    for (const auto& r : settingsRows())
        if (r.group == group) viewState.setSetting(r.id, r.defaultIndex);
    if (group == groupPpm) resetPpmBottoms();
    refresh();
    if (onStateReplaced) onStateReplaced();
}

// Group indices outside 0..numSettingsGroups-1 are ignored. The compare-exchange loop flips the
// group's bit without losing a change made elsewhere in between, because on failure expected is
// reloaded with the current mask.
void SettingsPanel::toggleGroup(int group) {
    if (group < 0 || group >= numSettingsGroups) return;
    int expected = viewState.openGroups.load();
    while (!viewState.openGroups.compare_exchange_weak(expected, expected ^ (1 << group))) {
    }
    refresh();
}

// The index of the current choice: the per-type bottom for the PPM bottom row, otherwise the
// setting itself.
int SettingsPanel::rowMenuValue(int row) const {
    if (clampRow(row) == rowPpmBottom)
        return viewState.ppmBottom[clampPpmType(viewState.settings[rowPpmType].load())].load();
    return viewState.settings[clampRow(row)].load();
}

// Item ids are the choice index + 1, because an id of 0 means the menu was dismissed. PPM bottoms
// use scaleBottomLabel's long form, other rows use choiceDescriptions when the row has them, and
// the current value is ticked.
juce::PopupMenu SettingsPanel::buildRowMenu(int row) const {
    const auto& r = catalogueRow(row);
    const int v = rowMenuValue(r.id);
    const int type = viewState.settings[rowPpmType].load();
    juce::PopupMenu menu;
    for (int i = 0; i < r.choices.size(); ++i) {
        juce::String text;
        if (r.id == rowPpmBottom)
            text = scaleBottomLabel(type, i, true);
        else
            text = r.choiceDescriptions.isEmpty() ? r.choices[i] : r.choiceDescriptions[i];
        menu.addItem(i + 1, text, true, i == v);
    }
    return menu;
}

// The callback holds a SafePointer and the row number only, so a pick that arrives after the panel
// is deleted does nothing.
std::function<void(int)> SettingsPanel::rowMenuCallback(SettingsPanel* panel, int row) {
    return [safe = juce::Component::SafePointer<SettingsPanel>(panel), row](int itemId) {
        if (auto* p = safe.getComponent()) p->rowMenuResult(row, itemId);
    };
}

// The menu opens over the value box in screen coordinates and is at least as wide as the box.
void SettingsPanel::showRowMenu(const SectionRow& sectionRow) {
    auto menu = buildRowMenu(sectionRow.row);
    menu.setLookAndFeel(&getLookAndFeel());
    const auto target = content->localAreaToGlobal(sectionRow.valueBounds).toNearestInt();
    menu.showMenuAsync(juce::PopupMenu::Options()
                           .withTargetComponent(content.get())
                           .withTargetScreenArea(target)
                           .withMinimumWidth((int)sectionRow.valueBounds.getWidth()),
                       rowMenuCallback(this, sectionRow.row));
}

// Checks the row and its enabled state again, because settings can change while the menu is open.
// A pick of the current value changes nothing. Example: item 3 stores value 2, then refresh runs
// and onRowChanged is called.
void SettingsPanel::rowMenuResult(int row, int itemId) {
    if (itemId <= 0 || row < 0 || row >= numRows) return;
    if (!isRowEnabled(row)) return;
    if (itemId - 1 == rowMenuValue(row)) return;
    viewState.setSetting(row, itemId - 1);
    refresh();
    if (onRowChanged) onRowChanged((Row)row);
}

//==============================================================================
// Presets

void SettingsPanel::refreshPresetLabel() {
    // A stored name is kept only while its preset file still exists. With a name, the label is the
    // name on one line, marked " *" when the current settings differ from the file. Without one,
    // the label is "Defaults" when every row inside the settings tree and every PPM bottom is at
    // its default, and "Custom" otherwise.
    const auto folder = presetsDirectory();
    auto name = viewState.getPresetName();
    if (name.isNotEmpty() && !presetExists(folder, name)) name = {};

    if (name.isNotEmpty()) {
        const auto tree = loadPreset(folder, name);
        // A file that no longer loads counts as modified.
        const bool modified = !tree.isValid() || !tree.isEquivalentTo(viewState.writeSettingsTree());
        presetLabel = modified ? oneLine(name) + " *" : oneLine(name);
        return;
    }

    bool defaults = true;
    for (const auto& r : settingsRows())
        if (!r.outsideSettingsTree && viewState.getSetting(r.id) != r.defaultIndex) defaults = false;
    for (const auto& b : viewState.ppmBottom)
        if (b.load() != 0) defaults = false;
    presetLabel = defaults ? "Defaults" : "Custom";
}

namespace {

// The widest the preset box may be: it grows to the left with its label but
// stops 12 px short of the panel title's text.
float presetBoxLimit(const Theme& theme, int panelWidth) {
    // The title's text ends at 16 px plus its measured width. The limit is the panel width less
    // the 44 px kept for the close box, less that right edge and a 12 px gap, floored and never
    // negative.
    const float titleRight = 16.0f + compat::textWidth(theme.uiFont(16.0f, 2, 0.1f), "SETTINGS");
    return juce::jmax(0.0f, std::floor((float)panelWidth - 44.0f - (titleRight + 12.0f)));
}

}  // namespace

// The box width is "Preset" plus the label plus 43 px of padding and chevron room. It is capped by
// presetBoxLimit but never narrower than the room for "Preset" alone, and it ends 44 px from the
// panel's right. Example: a = 40 and b = 60 give 143 px.
juce::Rectangle<float> SettingsPanel::getPresetBoxBounds() const {
    const auto font = theme->uiFont(11.0f, 1, 0.0f);
    const float a = compat::textWidth(font, "Preset");
    const float b = compat::textWidth(font, presetLabel);
    const float c = juce::jmin(std::ceil(a + b + 43.0f), juce::jmax(presetBoxLimit(*theme, getWidth()), std::ceil(a + 43.0f)));
    return {(float)getWidth() - 44.0f - c, 10.5f, c, 25.0f};
}

// The space left for the label is the box limit less "Preset" and the 43 px padding. The " *" mark
// is split off and passed as the suffix, so a long name is cut before the mark: "Long n… *".
juce::String SettingsPanel::shownPresetLabel() const {
    const auto font = theme->uiFont(11.0f, 1, 0.0f);
    const float limit = presetBoxLimit(*theme, getWidth()) - compat::textWidth(font, "Preset") - 43.0f;
    const juce::String mark = presetLabel.endsWith(" *") ? " *" : "";
    return fitWithEllipsis(font, {}, presetLabel.dropLastCharacters(mark.length()), mark, limit);
}

// Takes a snapshot when the menu opens: the listed names, the stored current name and, for each
// name, the file it was listed from. presetMenuResult acts on this snapshot rather than reading
// the folder again.
SettingsPanel::PresetMenuItems SettingsPanel::presetMenuItems() const {
    PresetMenuItems items;
    const auto folder = presetsDirectory();
    items.names = listPresets(folder);
    // Load items are numbered from 100 and delete items from 1000, so at most
    // 900 presets are listed: one more would give a load item a delete id.
    items.names.removeRange(maxListedPresets, items.names.size());
    items.current = viewState.getPresetName();

    // The file each listed name came from; the file named after the name wins
    // when several files list under it.
    juce::Array<juce::File> files;
    juce::StringArray fileNames;
    // Reads every preset file in the folder, not in subfolders, to learn the name each one lists
    // under.
    if (folder != juce::File() && folder.isDirectory()) {
        for (const auto& f : folder.findChildFiles(juce::File::findFiles, false, juce::String("*") + presetExtension)) {
            files.add(f);
            fileNames.add(presetListingName(f));
        }
    }
    for (const auto& name : items.names) {
        juce::File from;
        const auto own = presetFile(folder, name);
        for (int i = 0; i < files.size(); ++i) {
            if (fileNames[i] != name) continue;
            // The first file listing under the name is kept, unless the file presetFile gives for
            // that name also lists under it, which then replaces it. A name no file lists under
            // keeps an empty File.
            if (from == juce::File() || files[i] == own) from = files[i];
        }
        items.files.add(from);
    }
    return items;
}

namespace {

// Runs when an item is picked, before the menu's window goes: the item opens
// the name field, and the keys typed next belong to it, so the keyboard focus
// passes from the menu's window straight to the panel's. Left to fall back to
// the root window, it may reach the host's main window instead (a window
// manager's pick), after the field has asked for it.
class FocusToPanelWindow : public juce::PopupMenu::CustomCallback {
public:
    // SafePointer needs a non-const Component; the callback only reads the panel's peer.
    explicit FocusToPanelWindow(const juce::Component& panel) : owner(const_cast<juce::Component*>(&panel)) {}
    // Returning true lets the pick go on to the menu's normal result as well, so presetMenuResult
    // still receives item 2.
    bool menuItemTriggered() override {
        if (auto* panel = owner.getComponent())
            if (auto* peer = panel->getPeer()) compat::takeFocusFromOwnWindow(*peer);
        return true;
    }

private:
    juce::Component::SafePointer<juce::Component> owner;
};

}  // namespace

// Item ids: 1 is Defaults, 2 is Save as, 3 saves over the current preset, 100 + i loads listed
// name i, and 1000 + i deletes it.
juce::PopupMenu SettingsPanel::buildPresetMenu(const PresetMenuItems& items) const {
    const auto folder = presetsDirectory();
    // Every name on one line and no wider than the panel, cut as the label is.
    const auto font = getLookAndFeel().getPopupMenuFont();
    juce::StringArray shown;
    for (const auto& name : items.names) shown.add(fitWithEllipsis(font, {}, name, {}, menuNameWidth));

    juce::PopupMenu menu;
    // Defaults is ticked only when no preset is named and the settings are at their defaults.
    menu.addItem(1, "Defaults", true, items.current.isEmpty() && presetLabel == "Defaults");
    if (!items.names.isEmpty()) {
        menu.addSeparator();
        for (int i = 0; i < items.names.size(); ++i) menu.addItem(100 + i, shown[i], true, items.names[i] == items.current);
    }
    menu.addSeparator();
    juce::PopupMenu::Item saveAs("Save as" + compat::ellipsis());
    saveAs.itemID = 2;
    // The item takes the callback object in a reference-counted pointer, so the new object is
    // released with the item.
    saveAs.customCallback = new FocusToPanelWindow(*this);
    menu.addItem(std::move(saveAs));
    // Saving over the current preset is offered only when its file exists and the label carries
    // the modified mark; the name is shown in curly double quotes, cut to the menu width.
    if (items.current.isNotEmpty() && presetExists(folder, items.current) && presetLabel.endsWith("*"))
        menu.addItem(3,
                     fitWithEllipsis(font, "Save " + compat::fromCodePoints({0x201C}), items.current,
                                     compat::fromCodePoints({0x201D}), menuNameWidth),
                     true, false);
    if (!items.names.isEmpty()) {
        juce::PopupMenu remove;
        for (int i = 0; i < items.names.size(); ++i) remove.addItem(1000 + i, shown[i], true, false);
        menu.addSubMenu("Delete", remove, true);
    }
    return menu;
}

// The snapshot is moved into the callback, so the result is applied to the same names and files
// the menu showed.
std::function<void(int)> SettingsPanel::presetMenuCallback(SettingsPanel* panel, PresetMenuItems items) {
    return [safe = juce::Component::SafePointer<SettingsPanel>(panel), items = std::move(items)](int itemId) {
        if (auto* p = safe.getComponent()) p->presetMenuResult(itemId, items);
    };
}

void SettingsPanel::showPresetMenu() {
    auto items = presetMenuItems();
    auto menu = buildPresetMenu(items);
    menu.setLookAndFeel(&getLookAndFeel());
    const auto box = getPresetBoxBounds();
    // The menu opens under the preset box and is at least as wide as it.
    const auto target = localAreaToGlobal(box.toNearestInt());
    menu.showMenuAsync(juce::PopupMenu::Options()
                           .withTargetComponent(this)
                           .withTargetScreenArea(target)
                           .withMinimumWidth((int)box.getWidth()),
                       presetMenuCallback(this, std::move(items)));
}

void SettingsPanel::presetMenuResult(int itemId, const PresetMenuItems& items) {
    // An id of 0 or less means the menu was dismissed.
    if (itemId <= 0) return;
    const int n = items.names.size();
    const auto folder = presetsDirectory();

    if (itemId == 1) {
        // Defaults resets only the rows inside the settings tree; rows outside it keep their
        // values.
        for (const auto& r : settingsRows())
            if (!r.outsideSettingsTree) viewState.setSetting(r.id, r.defaultIndex);
        resetPpmBottoms();
        viewState.setPresetName({});
        refresh();
        if (onStateReplaced) onStateReplaced();
    } else if (itemId == 2) {
        beginPresetRename();
    } else if (itemId == 3) {
        savePresetAs(items.current);
    } else if (itemId >= 1000 && itemId < 1000 + n) {
        // Deletes the file the name was listed from, as checked by deletePreset.
        deletePreset(items.names[itemId - 1000], items.files[itemId - 1000]);
    } else if (itemId >= 100 && itemId < 100 + n) {
        const auto& name = items.names[itemId - 100];
        // Only the file the name was listed from: a hand-edited name attribute
        // must not lead to another preset's file.
        const auto listed = items.files[itemId - 100];
        // A name listed from no file falls through to loading by name.
        if (listed != juce::File() && listed != presetFile(folder, name)) return;
        const auto tree = loadPreset(folder, name);
        if (!tree.isValid()) return;
        viewState.readSettingsTree(tree);
        // The name is stored sanitised, as savePresetAs stores it.
        viewState.setPresetName(sanitisePresetName(name));
        refresh();
        if (onStateReplaced) onStateReplaced();
    }
}

bool SettingsPanel::savePresetAs(const juce::String& text) {
    // On a failed save, the stored name and the label stay as they were.
    const auto name = sanitisePresetName(text);
    if (!savePreset(presetsDirectory(), name, viewState.writeSettingsTree())) return false;
    viewState.setPresetName(name);
    refresh();
    return true;
}

bool SettingsPanel::deletePreset(const juce::String& name, const juce::File& listedFrom) {
    const auto folder = presetsDirectory();
    // Without a listed file, the file presetFile gives for the name is deleted. A listed file
    // outside the folder, in a subfolder, or with another extension becomes an empty File and is
    // not deleted.
    auto file = presetFile(folder, name);
    if (listedFrom != juce::File()) {
        // A listed file is deleted only when it is a preset file directly in the folder.
        file = (folder != juce::File() && listedFrom.getParentDirectory() == folder &&
                listedFrom.getFileName().endsWith(presetExtension))
                   ? listedFrom
                   : juce::File();
    }
    bool ok = false;
    // A missing or empty path means nothing is deleted, and false is returned.
    if (file.getFullPathName().isNotEmpty() && file.existsAsFile()) ok = file.deleteFile();
    // The current name is cleared only when the deleted preset is the one named now.
    if (ok && sanitisePresetName(name) == viewState.getPresetName()) viewState.setPresetName({});
    refresh();
    return ok;
}

// The field starts with the current name, or "My preset", fully selected. It spans from x = 180 to
// the preset box's right edge and takes the keyboard focus.
void SettingsPanel::beginPresetRename() {
    auto text = viewState.getPresetName();
    if (text.isEmpty()) text = "My preset";
    nameEditor.setText(text, false);
    const auto box = getPresetBoxBounds();
    nameEditor.setBounds(juce::Rectangle<float>(180.0f, box.getY(), juce::jmax(box.getRight() - 180.0f, 0.0f), box.getHeight())
                             .toNearestInt());
    nameEditor.setVisible(true);
    nameEditor.grabKeyboardFocus();
    nameEditor.selectAll();
    // The click-away listener goes on the top-level component, nested children included, and only
    // once while a rename is open.
    if (clickAwayWindow == nullptr && (clickAwayWindow = getTopLevelComponent()) != nullptr)
        clickAwayWindow->addMouseListener(&clickAway, true);
    repaint();
}

void SettingsPanel::ClickAway::mouseDown(const juce::MouseEvent& e) {
    auto& field = panel.nameEditor;
    // Any press outside the field and its children cancels the rename.
    if (e.eventComponent != &field && !field.isParentOf(e.eventComponent)) panel.endPresetRename(false);
}

void SettingsPanel::endPresetRename(bool commit) {
    // The listener is removed even when the field is already hidden, so no rename leaves it
    // attached.
    if (clickAwayWindow != nullptr) {
        clickAwayWindow->removeMouseListener(&clickAway);
        clickAwayWindow = nullptr;
    }
    if (!nameEditor.isVisible()) return;
    const auto text = nameEditor.getText();
    nameEditor.setVisible(false);
    // Only a name that is non-empty after sanitising is saved; otherwise the rename just closes.
    if (commit && sanitisePresetName(text).isNotEmpty()) savePresetAs(text);
    repaint();
}

//==============================================================================
// Documents

void SettingsPanel::openDocument(int which) {
    // Any open rename is cancelled, and the view covers the whole panel, header included.
    endPresetRename(false);
    documentView.setBounds(0, 0, getWidth(), getHeight());
    documentView.documentIndex = which;
    documentView.setName(documentTitle(which));
    documentView.dragging = false;
    documentView.setVisible(true);  // before the layout: a hidden view skips it
    documentView.layoutDocument();
    // Each opening starts at the top of the document.
    documentView.viewport.setViewPosition(0, 0);
    documentView.repaint();
    documentView.toFront(false);
}

//==============================================================================
// Slide

void SettingsPanel::startSlide(juce::Rectangle<int> target) {
    // Every slide starts from the current bounds, so a new slide picks up from wherever the last
    // one stopped.
    slideStart = getBounds();
    slideTarget = target;
    slideStartTime = slideClock();
    startTimer(slideTimerMilliseconds);
}

void SettingsPanel::slideIn(juce::Rectangle<int> target, bool animate) {
    slideTarget = target;
    open = true;
    if (animate) {
        // A hidden panel starts one width to the right of the target; a visible one slides from
        // where it is, turning back a slide-out halfway.
        if (!isVisible()) setBounds(target.getX() + target.getWidth(), target.getY(), target.getWidth(), target.getHeight());
        startSlide(target);
        setVisible(true);
        toFront(false);
    } else {
        stopTimer();
        setBounds(target);
        setVisible(true);
        toFront(false);
    }
}

void SettingsPanel::slideOut() {
    // The rename and the document view close at once, before the slide starts.
    open = false;
    endPresetRename(false);
    documentView.setVisible(false);
    if (isVisible()) {
        // The target is just past the parent's right edge, or past the panel's own right edge when
        // it has no parent.
        const int parentWidth = getParentComponent() != nullptr ? getParentComponent()->getWidth() : getRight();
        startSlide({parentWidth, getY(), getWidth(), getHeight()});
    } else {
        stopTimer();
        setVisible(false);
    }
}

void SettingsPanel::timerCallback() {
    // t is the elapsed fraction of slideMilliseconds, clamped to 0..1. The ease-out e = 1 - (1 -
    // t)^3 means at t = 0.5 the panel has already covered 87.5% of the distance. Only x is
    // animated; y and size jump to the target.
    const double t = juce::jlimit(0.0, 1.0, (slideClock() - slideStartTime) / slideMilliseconds);
    const double e = 1.0 - std::pow(1.0 - t, 3.0);
    const int x = (int)std::lround(slideStart.getX() + e * (slideTarget.getX() - slideStart.getX()));
    setBounds(x, slideTarget.getY(), slideTarget.getWidth(), slideTarget.getHeight());
    if (t >= 1.0) {
        stopTimer();
        // The panel hides only when the slide was a close; a slideIn during a slide-out sets open
        // again and keeps it shown.
        if (!open) setVisible(false);
    }
}

//==============================================================================
// Panel layout, mouse and painting

juce::Rectangle<float> SettingsPanel::closeBoxBounds() const {
    // A 24 px square whose centre, at width - 28, is the centre of the cross paint draws.
    return {(float)getWidth() - 40.0f, 11.0f, 24.0f, 24.0f};
}

void SettingsPanel::resized() {
    const int w = getWidth();
    const int h = getHeight();
    // A 2 px border is kept on every side; header height is capped by the inner height.
    const int innerWidth = juce::jmax(w - 4, 0);
    const int innerHeight = juce::jmax(h - 4, 0);
    const int header = juce::jmin(innerHeight, headerHeight);

    viewport.setBounds(2, header + 2, innerWidth, innerHeight - header);
    float width = (float)innerWidth;
    // The first pass uses the full width. When the content is taller than the viewport, the
    // sections are laid out again narrower to leave room for the scroll bar. Heights in
    // layoutSections do not depend on width, so the first pass's height serves both.
    const float contentHeight = content->layoutSections(width);
    if (contentHeight > (float)viewport.getHeight()) {
        width = (float)(innerWidth - scrollBarThickness);
        content->layoutSections(width);
    }
    content->setSize((int)width, (int)std::ceil(contentHeight));

    // The document view always tracks the panel's full size.
    documentView.setBounds(0, 0, w, h);
    if (nameEditor.isVisible()) nameEditor.setBounds(getPresetBoxBounds().toNearestInt());
}

// The pointing hand appears over the close box and the preset box.
void SettingsPanel::mouseMove(const juce::MouseEvent& e) {
    const bool hand = closeBoxBounds().contains(e.position) || getPresetBoxBounds().contains(e.position);
    setMouseCursor(hand ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void SettingsPanel::mouseDown(const juce::MouseEvent& e) {
    // The close box is tested first and the panel calls onClose; the parent decides what to do.
    if (closeBoxBounds().contains(e.position)) {
        if (onClose) onClose();
        return;
    }
    if (getPresetBoxBounds().contains(e.position)) showPresetMenu();
}

void SettingsPanel::paint(juce::Graphics& g) {
    const auto& t = *theme;
    const int w = getWidth();
    drawCard(g, getLocalBounds(), t);
    g.setColour(t.divider);
    // A 1 px divider just under the 43 px header.
    g.fillRect(2, 44, w - 4, 1);
    drawSectionHeader(g, "Settings", juce::Rectangle<float>(16.0f, 1.0f, 160.0f, 44.0f), t);

    // The preset box is not drawn while the name field is shown over it.
    if (!nameEditor.isVisible()) {
        const auto font = t.uiFont(11.0f, 1, 0.0f);
        const float a = compat::textWidth(font, "Preset");
        const auto label = shownPresetLabel();
        const float b = compat::textWidth(font, label);
        const auto box = getPresetBoxBounds();
        g.setColour(t.controlBackground);
        g.fillRoundedRectangle(box, 6.0f);
        const juce::Rectangle<float> inner(box.getX() + 2.0f, box.getY() + 2.0f, juce::jmax(box.getWidth() - 4.0f, 0.0f),
                                           juce::jmax(box.getHeight() - 4.0f, 0.0f));
        g.setColour(t.controlFill);
        g.fillRoundedRectangle(inner, 4.0f);
        g.setFont(font);
        g.setColour(t.textMuted);
        // "Preset" is drawn muted 9 px in from the box; the label follows 6 px after it, in the
        // width measured for the shortened label.
        g.drawText("Preset", juce::Rectangle<float>(inner.getX() + 9.0f, inner.getY(), a + 1.0f, inner.getHeight()),
                   juce::Justification::centredLeft, false);
        g.setColour(t.text);
        g.drawText(label,
                   juce::Rectangle<float>(inner.getX() + 9.0f + a + 6.0f, inner.getY(), b + 1.0f, inner.getHeight()),
                   juce::Justification::centredLeft, false);
        g.setColour(t.textMuted);
        drawChevron(g, {inner.getX() + inner.getWidth() - 13.5f, inner.getCentreY()}, 9.0f, 6.0f, 1.5f, false);
    }

    juce::Path cross;
    const float fw = (float)w;
    cross.startNewSubPath(fw - 32.0f, 19.0f);
    cross.lineTo(fw - 24.0f, 27.0f);
    cross.startNewSubPath(fw - 24.0f, 19.0f);
    cross.lineTo(fw - 32.0f, 27.0f);
    g.setColour(t.textScale);
    g.strokePath(cross, juce::PathStrokeType(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

}  // namespace vanalume
