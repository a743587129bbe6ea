#include "plugin/Presets.h"
#include "plugin/Settings.h"
#include "plugin/State.h"
#include "plugin/ViewState.h"
#include "ui/JuceCompat.h"
#include "ui/SettingsPanel.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>
#include <memory>
#include <set>

namespace vanalume {
namespace {

juce::String u8(const char* text) { return juce::String(juce::CharPointer_UTF8(text)); }

juce::StringArray strings(std::initializer_list<juce::String> list) {
    juce::StringArray out;
    for (const auto& s : list) out.add(s);
    return out;
}

struct PresetMenu : ::testing::Test {
    juce::TemporaryFile home;
    juce::File dir;
    ViewState state;
    juce::String folder;
    std::unique_ptr<SettingsPanel> panel;
    int replaced = 0;

    void SetUp() override {
        dir = home.getFile();
        ASSERT_TRUE(dir.createDirectory());
        folder = dir.getChildFile("Presets").getFullPathName();
        panel = std::make_unique<SettingsPanel>(state, folder);
        panel->setSize(340, 680);
        panel->onStateReplaced = [this] { ++replaced; };
    }
    void TearDown() override {
        panel.reset();
        dir.deleteRecursively();
    }

    juce::File presets() const { return juce::File(folder); }

    // The menu's items as "id text", ticked ones with " [x]", submenu items
    // after their parent.
    static juce::StringArray describe(const juce::PopupMenu& menu) {
        juce::StringArray out;
        for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();) {
            const auto& item = it.getItem();
            if (item.isSeparator) {
                out.add("-");
                continue;
            }
            out.add(juce::String(item.itemID) + " " + item.text + (item.isTicked ? " [x]" : ""));
        }
        return out;
    }

    juce::StringArray menu() { return describe(panel->buildPresetMenu(panel->presetMenuItems())); }

    void choose(int id) { panel->presetMenuResult(id, panel->presetMenuItems()); }

    void writeFile(const juce::String& fileName, const juce::String& text) {
        presets().createDirectory();
        ASSERT_TRUE(presets().getChildFile(fileName).replaceWithText(text));
    }
};

TEST_F(PresetMenu, LabelStatesAndSaveInPlace) {
    EXPECT_EQ(panel->presetLabel, "Defaults");
    EXPECT_EQ(menu(), strings({"1 Defaults [x]", "-", u8("2 Save as\xe2\x80\xa6")}));

    state.setSetting(rowFftSize, 1);
    panel->refresh();
    EXPECT_EQ(panel->presetLabel, "Custom");
    EXPECT_EQ(menu()[0], "1 Defaults");

    ASSERT_TRUE(panel->savePresetAs("Mix"));
    EXPECT_EQ(panel->presetLabel, "Mix");
    EXPECT_EQ(state.getPresetName(), "Mix");
    EXPECT_EQ(menu(), strings({"1 Defaults", "-", "100 Mix [x]", "-", u8("2 Save as\xe2\x80\xa6"),
                                         "0 Delete", "1000 Mix"}));

    state.setSetting(rowPlotWeighting, 2);
    panel->refresh();
    EXPECT_EQ(panel->presetLabel, "Mix *");
    EXPECT_TRUE(menu().contains(u8("3 Save \xe2\x80\x9cMix\xe2\x80\x9d")));

    choose(3);
    EXPECT_EQ(panel->presetLabel, "Mix");
    EXPECT_EQ(panel->viewState.getPresetName(), "Mix");

    // The window size, meters mode and open sections are not part of a preset.
    state.setSetting(rowWindowSize, 3);
    panel->refresh();
    EXPECT_EQ(panel->presetLabel, "Mix");

    // A preset's box grows to the left with its label; its right edge stays.
    const auto box = panel->getPresetBoxBounds();
    EXPECT_EQ(box.getRight(), 340.0f - 44.0f);
    EXPECT_EQ(box.getY(), 10.5f);
    EXPECT_EQ(box.getHeight(), 25.0f);
}

TEST_F(PresetMenu, DefaultsKeepsWindowMetersAndSections) {
    state.setSetting(rowFftSize, 0);
    state.setSetting(rowWindowSize, 3);
    state.setSetting(rowMeters, 1);
    state.ppmBottom[1] = 2;
    state.openGroups = 0x42;
    panel->savePresetAs("Mine");
    choose(1);
    EXPECT_EQ(state.getSetting(rowFftSize), settingsRows()[rowFftSize].defaultIndex);
    EXPECT_EQ(state.ppmBottom[1].load(), 0);
    EXPECT_EQ(state.getSetting(rowWindowSize), 3);
    EXPECT_EQ(state.getSetting(rowMeters), 1);
    EXPECT_EQ(state.openGroups.load(), 0x42);
    EXPECT_EQ(state.getPresetName(), "");
    EXPECT_EQ(panel->presetLabel, "Defaults");
    EXPECT_EQ(replaced, 1);
}

TEST_F(PresetMenu, LoadAndDelete) {
    state.setSetting(rowFftSize, 1);
    ASSERT_TRUE(panel->savePresetAs("Alpha"));
    state.setSetting(rowFftSize, 2);
    ASSERT_TRUE(panel->savePresetAs("Beta"));

    auto items = panel->presetMenuItems();
    ASSERT_EQ(items.names, strings({"Alpha", "Beta"}));
    panel->presetMenuResult(100, items);
    EXPECT_EQ(state.getSetting(rowFftSize), 1);
    EXPECT_EQ(state.getPresetName(), "Alpha");
    EXPECT_EQ(panel->presetLabel, "Alpha");
    EXPECT_EQ(replaced, 1);

    // Deleting another preset keeps the name; deleting the current clears it.
    choose(1001);
    EXPECT_FALSE(presetExists(presets(), "Beta"));
    EXPECT_EQ(state.getPresetName(), "Alpha");
    choose(1000);
    EXPECT_FALSE(presetExists(presets(), "Alpha"));
    EXPECT_EQ(state.getPresetName(), "");
    EXPECT_EQ(panel->presetLabel, "Custom");

    // A name captured by a menu whose file has gone meanwhile changes nothing.
    panel->presetMenuResult(100, items);
    EXPECT_EQ(state.getPresetName(), "");
    EXPECT_EQ(replaced, 1);
    // A menu whose panel is gone when the result arrives.
    auto late = SettingsPanel::presetMenuCallback(panel.get(), panel->presetMenuItems());
    panel.reset();
    late(1);
    late(2);
    EXPECT_EQ(state.getSetting(rowFftSize), 1);
    panel = std::make_unique<SettingsPanel>(state, folder);
    panel->presetMenuResult(77, items);
    panel->presetMenuResult(0, items);
    panel->presetMenuResult(-1, items);
    EXPECT_EQ(state.getPresetName(), "");
}

TEST_F(PresetMenu, NamesThatCleanToNothingAreNotSaved) {
    EXPECT_FALSE(panel->savePresetAs("???"));
    EXPECT_FALSE(panel->savePresetAs("  "));
    EXPECT_FALSE(presets().exists());
    EXPECT_EQ(panel->presetLabel, "Defaults");
    EXPECT_TRUE(panel->savePresetAs(" My: Mix? "));
    EXPECT_EQ(state.getPresetName(), "My Mix");
}

TEST_F(PresetMenu, RenameProposesAndCancels) {
    choose(2);
    EXPECT_TRUE(panel->nameEditor.isVisible());
    EXPECT_EQ(panel->nameEditor.getText(), "My preset");
    EXPECT_EQ(panel->nameEditor.getX(), 180);
    EXPECT_EQ(panel->nameEditor.getRight(), 340 - 44);
    panel->endPresetRename(false);  // Escape
    EXPECT_FALSE(panel->nameEditor.isVisible());
    EXPECT_FALSE(presets().exists());

    choose(2);
    panel->nameEditor.setText("Live", false);
    panel->endPresetRename(true);  // Return
    EXPECT_FALSE(panel->nameEditor.isVisible());
    EXPECT_EQ(state.getPresetName(), "Live");

    choose(2);
    EXPECT_EQ(panel->nameEditor.getText(), "Live");  // the current name is proposed
    panel->nameEditor.setText("///", false);
    panel->endPresetRename(true);
    EXPECT_EQ(state.getPresetName(), "Live");
    panel->endPresetRename(true);  // hidden: nothing
}

TEST_F(PresetMenu, FilesWithoutOrWithForeignNames) {
    const juce::String settings = "<Settings fftSize=\"0\"/>";
    writeFile("Plain.vanalumepreset", "<VanaLumePreset version=\"1\">" + settings + "</VanaLumePreset>");
    // A hand-edited file listed under another preset's name, and that preset.
    writeFile("Hand.vanalumepreset", "<VanaLumePreset name=\"Target\" version=\"1\">" + settings + "</VanaLumePreset>");
    writeFile("Target.vanalumepreset", "<VanaLumePreset name=\"Other\" version=\"1\">" + settings + "</VanaLumePreset>");

    auto items = panel->presetMenuItems();
    ASSERT_EQ(items.names, strings({"Other", "Plain", "Target"}));
    EXPECT_EQ(items.files[1], presets().getChildFile("Plain.vanalumepreset"));
    EXPECT_EQ(items.files[2], presets().getChildFile("Hand.vanalumepreset"));

    // A file without a name attribute loads under its file name.
    panel->presetMenuResult(101, items);
    EXPECT_EQ(state.getPresetName(), "Plain");
    EXPECT_EQ(state.getSetting(rowFftSize), 0);
    EXPECT_EQ(panel->presetLabel, "Plain *");  // an older file lacks keys the current tree holds

    // "Target" was listed from Hand: loading it must not load Target's file,
    // deleting it removes Hand and leaves the preset listed as "Other".
    state.setPresetName({});
    panel->presetMenuResult(102, items);
    EXPECT_EQ(state.getPresetName(), "");
    panel->presetMenuResult(1002, items);
    EXPECT_FALSE(presets().getChildFile("Hand.vanalumepreset").exists());
    EXPECT_TRUE(presets().getChildFile("Target.vanalumepreset").exists());
}

TEST_F(PresetMenu, ModifiedWhenTheFileCannotBeRead) {
    ASSERT_TRUE(panel->savePresetAs("Broken"));
    writeFile("Broken.vanalumepreset", "not xml");
    panel->refresh();
    EXPECT_EQ(panel->presetLabel, "Broken *");

    presets().getChildFile("Broken.vanalumepreset").deleteFile();
    panel->refresh();
    EXPECT_EQ(panel->presetLabel, "Defaults");
    EXPECT_EQ(state.getPresetName(), "Broken");
    EXPECT_FALSE(menu().joinIntoString("|").contains("Save " + juce::String(juce::CharPointer_UTF8("\xe2\x80\x9c"))));
}

TEST_F(PresetMenu, LongNameStaysClearOfTheTitle) {
    const auto titleFont = panel->theme->uiFont(16.0f, 2, 0.1f);
    const float titleRight = 16.0f + compat::textWidth(titleFont, "SETTINGS");
    const auto labelFont = panel->theme->uiFont(11.0f, 1, 0.0f);

    // A short name: the box is sized to it.
    ASSERT_TRUE(panel->savePresetAs("Mix"));
    EXPECT_EQ(panel->getPresetBoxBounds().getWidth(),
              std::ceil(compat::textWidth(labelFont, "Preset") + compat::textWidth(labelFont, "Mix") + 43.0f));

    // The longest name a preset can have: the box stops short of the title
    // and the shown label is cut with an ellipsis, keeping the modified mark.
    ASSERT_TRUE(panel->savePresetAs("Late night mix for the broadcast version final two"));
    auto box = panel->getPresetBoxBounds();
    EXPECT_GE(box.getX(), titleRight + 12.0f);
    EXPECT_EQ(box.getRight(), 340.0f - 44.0f);
    auto shown = panel->shownPresetLabel();
    EXPECT_TRUE(shown.endsWith(compat::ellipsis())) << shown;
    EXPECT_TRUE(shown.startsWith("Late night"));
    EXPECT_LE(compat::textWidth(labelFont, shown), box.getWidth() - 43.0f - compat::textWidth(labelFont, "Preset"));

    state.setSetting(rowFftSize, 0);
    panel->refresh();
    EXPECT_TRUE(panel->presetLabel.endsWith(" *"));
    box = panel->getPresetBoxBounds();
    EXPECT_GE(box.getX(), titleRight + 12.0f);
    shown = panel->shownPresetLabel();
    EXPECT_TRUE(shown.endsWith(compat::ellipsis() + " *")) << shown;
}

// A preset name as a saved state carries it, in whatever form a host or a
// hand-edited project hands it back.
void restoreWithPresetName(ViewState& vs, const juce::String& name) {
    ViewState source;
    source.setPresetName(name);
    juce::MemoryBlock block;
    saveViewState(source, block);
    restoreViewState(vs, block.getData(), (int)block.getSize());
}

// The texts one paint of the whole component measures. Their number, not the
// paint's time, shows whether a long name makes the paint do more work (its
// time is measured by bench_ui).
std::uint64_t measurementsOfOnePaint(juce::Component& c) {
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    const auto before = compat::textMeasurements;
    c.paintEntireComponent(g, true);
    return compat::textMeasurements - before;
}

// The measurements of one paint of the panel when its label is too long for
// the box and must be cut: the most a paint makes.
std::uint64_t measurementsWithACutLabel(SettingsPanel& panel) {
    const auto label = panel.presetLabel;
    panel.presetLabel = "Mix" + juce::String::repeatedString("y", 200);
    const auto n = measurementsOfOnePaint(panel);
    panel.presetLabel = label;
    return n;
}

bool isOneLine(const juce::String& text) { return !text.containsAnyOf("\r\n"); }

TEST_F(PresetMenu, LongOrMultiLineNameFromAState) {
    const auto x45 = juce::String::repeatedString("x", 45);
    const struct {
        const char* what;
        juce::String saved;  // the preset file that exists
        juce::String inState;
        juce::String label;  // the label before any cut
    } cases[] = {
        // About a megabyte (what a state block may hold): cleaned to the
        // 48 characters a saved name keeps, so it names the saved preset.
        {"a megabyte", "Mix" + x45, "Mix" + juce::String::repeatedString("x", (1 << 20) - 4096), "Mix" + x45},
        // Illegal characters clean away, as they do from a typed name.
        {"characters files cannot hold", "Mix", "Mix" + juce::String::repeatedString("?", 4045), "Mix"},
        // A name with a line break (only a hand-made file can hold one).
        {"a line break", "Mix\nDrums", "Mix\nDrums", "Mix Drums"},
        {"nothing left after cleaning", "Mix", juce::String::repeatedString("/", 5000), "Defaults"},
    };
    const auto mostMeasurements = measurementsWithACutLabel(*panel);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(panel->savePresetAs(c.saved));
        restoreWithPresetName(state, c.inState);
        panel->refresh();
        ASSERT_TRUE(panel->presetLabel == c.label) << panel->presetLabel.substring(0, 80);
        EXPECT_LE(state.getPresetName().length(), 48);

        const auto shown = panel->shownPresetLabel();
        EXPECT_TRUE(isOneLine(shown)) << shown;
        EXPECT_TRUE(shown.startsWith(c.label.substring(0, 3))) << shown;
        EXPECT_LE(compat::textWidth(panel->theme->uiFont(11.0f, 1, 0.0f), shown),
                  panel->getPresetBoxBounds().getWidth() - 43.0f -
                      compat::textWidth(panel->theme->uiFont(11.0f, 1, 0.0f), "Preset"));
        EXPECT_LE(measurementsOfOnePaint(*panel), mostMeasurements);

        // Offered for saving in place once the settings differ, on one line.
        state.setSetting(rowFftSize, 0);
        panel->refresh();
        for (const auto& item : menu()) EXPECT_TRUE(isOneLine(item)) << item;
        state.setSetting(rowFftSize, settingsRows()[rowFftSize].defaultIndex);
    }
}

TEST_F(PresetMenu, LabelCutMeasuresAsMuchAtAnyLength) {
    // No state or file can give such labels any more; the cut itself must
    // still not measure the text once per character, so a paint measures as
    // many texts whatever the label's length, once it is too long to show.
    std::uint64_t measurements = 0;
    for (const int length : {201, 1000, 16045}) {
        SCOPED_TRACE(length);
        panel->presetLabel = "Mix" + juce::String::repeatedString("y", length - 3) + " *";
        if (measurements == 0) measurements = measurementsOfOnePaint(*panel);
        EXPECT_EQ(measurementsOfOnePaint(*panel), measurements);
        const auto shown = panel->shownPresetLabel();
        EXPECT_TRUE(shown.startsWith("Mixyy")) << shown;
        EXPECT_TRUE(shown.endsWith(compat::ellipsis() + " *")) << shown;
    }
}

TEST_F(PresetMenu, HandEditedNamesShowOneLineInTheMenu) {
    const auto huge = juce::String::repeatedString("y", 200000);
    const juce::String settings = "<Settings fftSize=\"0\"/>";
    writeFile("Huge.vanalumepreset", "<VanaLumePreset name=\"Huge" + huge + "\" version=\"1\">" + settings +
                                         "</VanaLumePreset>");
    writeFile("Lines.vanalumepreset",
              "<VanaLumePreset name=\"First&#10;Second&#13;&#10;Third\" version=\"1\">" + settings + "</VanaLumePreset>");
    writeFile("Plain.vanalumepreset", "<VanaLumePreset version=\"1\">" + settings + "</VanaLumePreset>");

    const auto items = panel->presetMenuItems();
    ASSERT_EQ(items.names.size(), 3);
    const auto menuFont = panel->getLookAndFeel().getPopupMenuFont();
    const auto menu = panel->buildPresetMenu(items);
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();) {
        const auto& text = it.getItem().text;
        EXPECT_TRUE(isOneLine(text)) << text.substring(0, 60);
        // No wider than the settings panel itself.
        EXPECT_LE(compat::textWidth(menuFont, text), 340.0f) << text.substring(0, 60);
    }
    // Load and delete items both: the long name cut with an ellipsis, the
    // lines joined, the ordinary name as it is.
    const auto find = [&](int id) {
        for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
            if (it.getItem().itemID == id) return it.getItem().text;
        return juce::String();
    };
    for (const int base : {100, 1000}) {
        EXPECT_EQ(find(base + 0), "First Second  Third");
        EXPECT_TRUE(find(base + 1).startsWith("Hugeyy")) << find(base + 1).substring(0, 60);
        EXPECT_TRUE(find(base + 1).endsWith(compat::ellipsis()));
        EXPECT_EQ(find(base + 2), "Plain");
    }
}

TEST_F(PresetMenu, LoadAndDeleteIdsNeverMeet) {
    // Load items count up from 100 and delete items from 1000: with more than
    // 900 presets a load id would be taken for a delete.
    const juce::String settings = "<Settings fftSize=\"0\"/>";
    for (int i = 0; i < 905; ++i)
        writeFile("P" + juce::String(i).paddedLeft('0', 4) + ".vanalumepreset",
                  "<VanaLumePreset version=\"1\">" + settings + "</VanaLumePreset>");

    const auto items = panel->presetMenuItems();
    ASSERT_GE(items.names.size(), 1);
    EXPECT_LE(items.names.size(), 900);
    EXPECT_EQ(items.files.size(), items.names.size());
    std::set<int> ids;
    const auto menu = panel->buildPresetMenu(items);
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();) {
        if (it.getItem().itemID != 0) {
            EXPECT_TRUE(ids.insert(it.getItem().itemID).second) << it.getItem().itemID;
        }
    }

    // Every listed preset can still be deleted, and only the one chosen.
    panel->presetMenuResult(1000 + items.names.size() - 1, items);
    EXPECT_EQ(presets().getNumberOfChildFiles(juce::File::findFiles), 904);
    EXPECT_FALSE(presets().getChildFile(items.names[items.names.size() - 1] + ".vanalumepreset").exists());
}

TEST_F(PresetMenu, FolderThatCannotBeCreated) {
    // The presets folder would have to be made inside a file.
    const auto blocker = dir.getChildFile("Blocker");
    ASSERT_TRUE(blocker.replaceWithText("x"));
    folder = blocker.getChildFile("Presets").getFullPathName();
    state.setSetting(rowFftSize, 1);
    panel->refresh();

    EXPECT_FALSE(panel->savePresetAs("Mix"));
    EXPECT_EQ(state.getPresetName(), "");
    EXPECT_EQ(panel->presetLabel, "Custom");

    // From the name editor (Return): the typed name is dropped, nothing changes.
    choose(2);
    panel->nameEditor.setText("Live", false);
    panel->nameEditor.onReturnKey();
    EXPECT_FALSE(panel->nameEditor.isVisible());
    EXPECT_EQ(state.getPresetName(), "");
    EXPECT_EQ(panel->presetLabel, "Custom");
    EXPECT_TRUE(blocker.existsAsFile());

    // The menu lists nothing and offers no save in place.
    EXPECT_EQ(menu(), strings({"1 Defaults", "-", u8("2 Save as\xe2\x80\xa6")}));
}

TEST_F(PresetMenu, NameEditorKeysAndFocusLoss) {
    choose(2);
    panel->nameEditor.setText("Kept", false);
    panel->nameEditor.onEscapeKey();
    EXPECT_FALSE(panel->nameEditor.isVisible());
    EXPECT_FALSE(presets().exists());

    choose(2);
    panel->nameEditor.setText("Kept", false);
    panel->nameEditor.onFocusLost();
    EXPECT_FALSE(panel->nameEditor.isVisible());
    EXPECT_FALSE(presets().exists());

    choose(2);
    panel->nameEditor.setText("Kept", false);
    panel->nameEditor.onReturnKey();
    EXPECT_EQ(state.getPresetName(), "Kept");
    EXPECT_TRUE(presetExists(presets(), "Kept"));
}

TEST_F(PresetMenu, NamedPipeIsListedWithoutBeingRead) {
    // Opening a named pipe for reading waits for a writer: the menu must list
    // it under its file name without opening it.
    ASSERT_TRUE(presets().createDirectory());
    const auto pipe = presets().getChildFile("Pipe.vanalumepreset");
    ASSERT_EQ(::mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);

    auto listing = std::async(std::launch::async, [this] { return panel->presetMenuItems(); });
    const bool finished = listing.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    if (!finished) {
        // Release the blocked reader so that the test can end.
        const int fd = ::open(pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    const auto items = listing.get();
    EXPECT_TRUE(finished);
    EXPECT_EQ(items.names, strings({"Pipe"}));
    EXPECT_EQ(items.files[0], pipe);
}

}  // namespace
}  // namespace vanalume
