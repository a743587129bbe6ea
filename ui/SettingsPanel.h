// The side panel in which the user edits every setting of the catalogue,
// manages presets and opens the About texts. A header (title, preset box,
// close cross) sits above a scrolling list of collapsible section cards, one
// per settings group, and the About card. Every edit goes straight into the
// view state; the panel then tells the editor through its callbacks.
#pragma once

#include "plugin/Settings.h"
#include "plugin/ViewState.h"
#include "ui/DocumentView.h"
#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vanalume {

struct SectionRow {
    int row = 0;  // Row
    juce::Rectangle<float> labelBounds;
    juce::Rectangle<float> valueBounds;
};

struct SettingsSection {
    int group = 0;  // SettingsGroup
    juce::Rectangle<float> bounds;
    juce::Rectangle<float> titleBounds;
    juce::Rectangle<float> defaultsBounds;  // empty while the section is closed
    std::vector<SectionRow> rows;           // empty while the section is closed
};

// Drawing routines of the panel (the document viewer uses the card and the
// button too).
void drawChevron(juce::Graphics& g, juce::Point<float> centre, float width, float height, float thickness,
                 bool pointRight);
void drawSettingsCard(juce::Graphics& g, juce::Rectangle<float> r, const Theme& theme);
void drawGroupHeader(juce::Graphics& g, juce::Rectangle<float> title, const juce::String& text, bool open,
                     const Theme& theme);
void drawHeaderSummary(juce::Graphics& g, juce::Rectangle<float> card, juce::Rectangle<float> title,
                       const juce::String& text, const Theme& theme);
void drawPanelButton(juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, const juce::Font& font,
                     bool enabled, const Theme& theme);

class SettingsPanel : public juce::Component, public juce::Timer {
public:
    class Content : public juce::Component {
    public:
        explicit Content(SettingsPanel& owner);

        // Lays the section cards and the About card out for the content width;
        // returns the content height.
        float layoutSections(float width);
        // Lays the About card out at (x, top) with the card width; returns the
        // card's bottom edge.
        float layoutAbout(float x, float top, float cardWidth);

        void mouseMove(const juce::MouseEvent& e) override;
        void mouseDown(const juce::MouseEvent& e) override;
        void paint(juce::Graphics& g) override;

        juce::Rectangle<float> aboutBounds;
        juce::Rectangle<float> aboutTitleBounds;
        juce::Rectangle<float> aboutInfoBounds;
        juce::Rectangle<float> licenceButtonBounds;
        juce::Rectangle<float> noticesButtonBounds;
        std::vector<SettingsSection> sections;
        SettingsPanel* panel;

    private:
        // A header's hit area: the title widened to 0.6 of the card width.
        static bool inHeader(juce::Rectangle<float> title, juce::Rectangle<float> card, juce::Point<float> p);
    };

    // What a preset menu was built from, captured when it opens: the listed
    // names, the file each name was listed from, and the current preset name.
    struct PresetMenuItems {
        juce::StringArray names;
        juce::Array<juce::File> files;
        juce::String current;
    };

    SettingsPanel(ViewState& state, const juce::String& presetFolderPath);
    ~SettingsPanel() override;

    // Preset label, layout and repaint after any change.
    void refresh();

    // A new palette for the panel, its name editor and the document view.
    void setTheme(const Theme* palette);

    // Shows the panel at the target, sliding in from the right when animate is
    // set (from where it is when it is still visible, e.g. sliding out).
    void slideIn(juce::Rectangle<int> target, bool animate);
    // Slides the panel out to the right edge of its parent and hides it.
    void slideOut();

    bool isRowEnabled(int row) const;
    juce::String formatRowValue(int row) const;
    juce::String sectionSummary(int group) const;

    // True when every row of the group holds its default (for Peak · PPM also
    // every PPM type's scale bottom).
    bool isGroupAtDefaults(int group) const;
    // The section's "Defaults" link.
    void resetSection(int group);
    // Flips a section open or closed.
    void toggleGroup(int group);

    // Row menus: the current value of a row as the menu ticks it, the menu,
    // and its result (also the result of a menu whose row changed meanwhile).
    int rowMenuValue(int row) const;
    juce::PopupMenu buildRowMenu(int row) const;
    void showRowMenu(const SectionRow& sectionRow);
    void rowMenuResult(int row, int itemId);
    // The callback a row menu runs: it reaches the panel only while it exists.
    static std::function<void(int)> rowMenuCallback(SettingsPanel* panel, int row);

    // Preset menu and actions.
    void refreshPresetLabel();
    juce::Rectangle<float> getPresetBoxBounds() const;
    // The label as the box shows it: cut with an ellipsis (keeping a
    // modified mark) where the full text would push the box over the title.
    juce::String shownPresetLabel() const;
    PresetMenuItems presetMenuItems() const;
    juce::PopupMenu buildPresetMenu(const PresetMenuItems& items) const;
    void showPresetMenu();
    void presetMenuResult(int itemId, const PresetMenuItems& items);
    static std::function<void(int)> presetMenuCallback(SettingsPanel* panel, PresetMenuItems items);
    bool savePresetAs(const juce::String& text);
    // Deletes a preset: the file it was listed from when given, else the file
    // named after it.
    bool deletePreset(const juce::String& name, const juce::File& listedFrom = {});
    void beginPresetRename();
    void endPresetRename(bool commit);

    void openDocument(int which);

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    std::function<void()> onClose;
    std::function<void(Row)> onRowChanged;
    std::function<void()> onStateReplaced;

    ViewState& viewState;
    const juce::String& presetFolder;
    const Theme* theme;
    juce::Viewport viewport;
    std::unique_ptr<Content> content;
    juce::TextEditor nameEditor;
    juce::String presetLabel;
    bool aboutOpen = true;
    bool surroundSession = false;
    DocumentView documentView;
    bool open = false;
    juce::Rectangle<int> slideStart;
    juce::Rectangle<int> slideTarget;
    double slideStartTime = 0.0;
    // The slide's clock, in milliseconds: the high-resolution counter (a test
    // sets its own, to drive the slide without waiting).
    std::function<double()> slideClock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    static constexpr int slideMilliseconds = 160;
    static constexpr int slideTimerMilliseconds = 16;

private:
    // While a name is typed, a press anywhere else in the window ends the
    // entry without saving (the window's other parts take no keyboard focus,
    // so losing it cannot be relied on for that).
    struct ClickAway : juce::MouseListener {
        explicit ClickAway(SettingsPanel& owner) : panel(owner) {}
        void mouseDown(const juce::MouseEvent& e) override;
        SettingsPanel& panel;
    };
    ClickAway clickAway{*this};
    juce::Component::SafePointer<juce::Component> clickAwayWindow;  // where clickAway listens

    juce::File presetsDirectory() const;
    juce::Rectangle<float> closeBoxBounds() const;
    void startSlide(juce::Rectangle<int> target);
    void resetPpmBottoms();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SettingsPanel)
};

// The product line of the About card: "VanaLume 0.0.6 · Quennel Audio".
juce::String aboutInfoText();

}  // namespace vanalume
