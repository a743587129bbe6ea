// Pictures of the settings panel: its sections in several states, the preset
// box's label states and the two documents.
#include "render/Render.h"

#include "plugin/Settings.h"
#include "plugin/ViewState.h"
#include "ui/SettingsPanel.h"
#include "ui/ThemedLookAndFeel.h"

namespace {

using namespace vanalume;

// What the editor's applyTheme does for the panel.
void applyPanelTheme(SettingsPanel& panel, ThemedLookAndFeel& lnf, const Theme* theme) {
    // The look and feel gets the theme before the panel adopts it, so the controls it draws
    // already carry the new theme.
    lnf.setTheme(theme);
    panel.setLookAndFeel(&lnf);
    panel.setTheme(theme);
}

// The panel is built from the state and folder, and it is declared after them. Members are
// destroyed in reverse order, so the panel goes before the state, folder and look and feel.
struct Scene {
    ViewState state;
    juce::String folder;
    ThemedLookAndFeel lnf;
    std::unique_ptr<SettingsPanel> panel;

    explicit Scene(int height = 680, bool daylightTheme = false, const juce::String& presetFolder = {})
        : folder(presetFolder) {
        // The theme row is set before the panel is built, and the theme is then read back from the
        // state. The state stays the single source for theme and accent.
        if (daylightTheme) state.setSetting(rowTheme, 1);
        panel = std::make_unique<SettingsPanel>(state, folder);
        panel->setSize(340, height);
        applyPanelTheme(*panel, lnf, getTheme(state.getSetting(rowTheme) == 1, state.getSetting(rowAccent)));
    }
    ~Scene() {
        // The null check covers settingsPresetLabels, which resets the panel before the scene
        // ends.
        if (panel != nullptr) panel->setLookAndFeel(nullptr);
    }
};

// The whole content, laid out as the panel does, as one tall picture.
void snapshotContent(render::Context& ctx, SettingsPanel& panel, const juce::String& name) {
    ctx.snapshot(*panel.content, name);
}

}  // namespace

VANALUME_RENDER(settingsPanel) {
    {
        Scene s;
        ctx.snapshot(*s.panel, "settings-defaults");
    }
    {
        Scene s;
        // Changes to the state are followed by refresh() before each snapshot, so the panel shows
        // them.
        s.state.openGroups = 0xff;
        s.panel->refresh();
        ctx.snapshot(*s.panel, "settings-all-open");
        snapshotContent(ctx, *s.panel, "settings-all-open-content");
    }
    {
        Scene s;
        // Each group has one bit in openGroups; only these five groups are opened.
        s.state.openGroups = (1 << groupSpectrum) | (1 << groupPhase) | (1 << groupVu) | (1 << groupPpm) | (1 << groupLoudness);
        s.panel->surroundSession = true;
        s.panel->refresh();
        snapshotContent(ctx, *s.panel, "settings-surround-content");
        // The same scene is reused: the session flag is turned off and the PPM type row set to 2,
        // then the panel is refreshed again.
        s.panel->surroundSession = false;
        s.state.setSetting(rowPpmType, 2);
        s.panel->refresh();
        snapshotContent(ctx, *s.panel, "settings-stereo-nordic-content");
    }
    {
        Scene s(680, true);
        s.state.openGroups = (1 << groupSpectrum) | (1 << groupAppearance);
        s.panel->refresh();
        ctx.snapshot(*s.panel, "settings-daylight");
    }
    {
        Scene s;
        s.state.openGroups = 0;
        s.panel->aboutOpen = false;
        s.panel->refresh();
        ctx.snapshot(*s.panel, "settings-all-closed");
    }
}

VANALUME_RENDER(settingsPresetLabels) {
    // The temporary file's unique path is used as a directory, and the presets go in its "Presets"
    // child.
    juce::TemporaryFile temp;
    const auto dir = temp.getFile();
    dir.createDirectory();
    Scene s(120, false, dir.getChildFile("Presets").getFullPathName());
    ctx.snapshot(*s.panel, "preset-label-defaults");
    // Moving one row off its default produces the "custom" label state.
    s.state.setSetting(rowFftSize, 1);
    s.panel->refresh();
    ctx.snapshot(*s.panel, "preset-label-custom");
    s.panel->savePresetAs("Mix");
    ctx.snapshot(*s.panel, "preset-label-mix");
    s.state.setSetting(rowPlotWeighting, 1);
    s.panel->refresh();
    ctx.snapshot(*s.panel, "preset-label-mix-modified");
    s.panel->beginPresetRename();
    ctx.snapshot(*s.panel, "preset-rename");
    s.panel->endPresetRename(false);
    s.panel->savePresetAs("Late night mix for the broadcast version, final two");
    ctx.snapshot(*s.panel, "preset-label-long");
    s.panel->endPresetRename(false);
    // The panel is released before its preset folder is deleted. After that, the scene's
    // destructor finds a null panel.
    s.panel.reset();
    dir.deleteRecursively();
}

VANALUME_RENDER(settingsDocuments) {
    {
        Scene s;
        s.panel->openDocument(0);
        ctx.snapshot(*s.panel, "document-licence");
        s.panel->openDocument(1);
        ctx.snapshot(*s.panel, "document-notices");
        // The notices view is scrolled 900 pixels down.
        s.panel->documentView.viewport.setViewPosition(0, 900);
        ctx.snapshot(*s.panel, "document-notices-scrolled");
    }
    {
        Scene s(680, true);
        s.panel->openDocument(1);
        ctx.snapshot(*s.panel, "document-notices-daylight");
    }
    {
        Scene s;
        // The panel keeps only a pointer to this document. Declaring it static lets it outlive the
        // scene, including the scene's destructor.
        static const auto draft = parseDocumentText(
            "# Sample\n<!-- vanalume-text draft -->\nA paragraph that runs over more than one line in the viewer so that "
            "the wrapping shows.\n## A heading\n- First bullet\n- Second bullet that is long enough to wrap onto a "
            "second line\n\nClosing paragraph with **bold** and `code` marks removed.");
        s.panel->documentView.documentOverride = &draft;
        // The override is set before openDocument() runs.
        s.panel->openDocument(0);
        ctx.snapshot(*s.panel, "document-draft");
    }
}
