// The editor in a real window, treated as DAWs treat it (Ardour among them):
// the window gets the keyboard focus only after the editor asked for it, the
// host sizes it 1 x 1 while it creates its own window, and it hides the
// window without closing the editor. Clicks and keys go through the X server.
// Needs an X server of its own, as ctest runs it; without one it is skipped.
#include "HostTestSupport.h"
#include "X11Input.h"
#include "X11Probe.h"
#include "host/Vst3Inspector.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace vanalume::host::test {
namespace {

constexpr unsigned int background = 0x15171au;  // the editor's frame (Graphite)

// Places in the default 1120 x 680 window (100 %): the gear at the right end
// of the top bar; the settings panel (340 wide at the right edge), whose
// header divider replaces the frame at (1000, 44), with the preset box left
// of its close cross and the name field over the header from x 180 of the
// panel; in the preset menu, "Save as…" below "Defaults", a separator and,
// once there are presets, their names and a separator.
constexpr int gearX = 1084, gearY = 23;
constexpr int presetBoxX = 1050, presetBoxY = 23;
constexpr int panelProbeX = 1000, panelProbeY = 44;
constexpr unsigned int panelDivider = 0x2a2e34u;
constexpr int fieldX = 965, fieldY = 15, fieldWidth = 100, fieldHeight = 16;
constexpr int menuItemX = 28, saveAsItemY = 38, saveAsItemYWithOnePreset = 64;

// A stereo instance playing noise, its editor open in a window of the test's
// own host, and the plug-in's window inside it once it shows the editor.
class HostedEditor {
public:
    HostedEditor() {
        loaded = loadPlugin();
        if (loaded.instance == nullptr) return;
        const auto stereo = juce::AudioChannelSet::stereo();
        if (!loaded.instance->setBusesLayout(mainBuses(stereo, stereo))) return;
        loaded.instance->prepareToPlay(48000.0, 512);
        audio = std::make_unique<AudioThread>(*loaded.instance, 2, 10, 23);
        editor.reset(loaded.instance->createEditorIfNeeded());
        if (editor == nullptr) return;
        editor->setVisible(true);
        editor->addToDesktop(0);
        pumpUntil([this] {
            if (auto* peer = editor->getPeer()) window = x11::largestViewableWindow(peer->getNativeHandle());
            return window != 0 && pixel(600, 50) == background;
        });
    }

    ~HostedEditor() {
        if (editor != nullptr) {
            loaded.instance->editorBeingDeleted(editor.get());
            editor.reset();
            pumpFor(300.0);  // the host's pending calls on the embedded window
        }
        audio.reset();
        if (loaded.instance != nullptr) loaded.instance->releaseResources();
    }

    bool ready() const { return window != 0; }
    unsigned int pixel(int x, int y) const { return x11::pixelAt(reinterpret_cast<void*>(window), x, y); }

    // The gear opens the settings panel; the preset box sits in its header.
    // True once the panel shows and its slide has ended.
    bool openSettingsPanel() const {
        x11::click(window, gearX, gearY);
        if (!pumpUntil([this] { return pixel(panelProbeX, panelProbeY) == panelDivider; })) return false;
        pumpFor(300.0);  // the slide ends
        return true;
    }

    // The logical size the plug-in's saved state holds.
    juce::Point<int> storedSize() const {
        juce::MemoryBlock state;
        if (!vst3ComponentState(*loaded.instance, state)) return {};
        auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
        if (xml == nullptr) return {};
        return {xml->getIntAttribute("width"), xml->getIntAttribute("height")};
    }

    LoadResult loaded;
    std::unique_ptr<AudioThread> audio;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    x11::WindowId window = 0;
};

#define SKIP_WITHOUT_DISPLAY()                                                              \
    if (!x11::displayAvailable()) GTEST_SKIP() << "no X server of its own (scripts/with-private-display.sh)"; \
    x11::ignoreErrors()

}  // namespace

// "Save as…" in a window that gets the keyboard focus only after the name
// field asked for it: typing and Return save the preset, Escape and a click
// elsewhere cancel, each on the first try and without a Tab.
TEST(EditorWindow, PresetNameTakesKeysWhenTheHostFocusesTheWindowLate) {
    SKIP_WITHOUT_DISPLAY();
    const TemporaryHome home;
    ASSERT_TRUE(home.folder.isDirectory());
    const auto presets = home.folder.getChildFile(".config/Quennel Audio/VanaLume/Presets");
    {
        HostedEditor hosted;
        ASSERT_TRUE(hosted.ready());
        const auto w = hosted.window;
        ASSERT_TRUE(hosted.openSettingsPanel());
        const auto boxDigest = [&] { return x11::regionDigest(w, fieldX, fieldY, fieldWidth, fieldHeight); };

        // Opens the name field from the preset menu while the window cannot
        // take the focus, then focuses the window as the host does.
        const auto saveAs = [&](int itemY) {
            const auto box = boxDigest();
            x11::holdFocusBack(w);
            x11::click(w, presetBoxX, presetBoxY);
            x11::WindowId menu = 0;
            ASSERT_TRUE(pumpUntil([&] { return (menu = x11::topmostPopup()) != 0; }));
            pumpFor(200.0);
            x11::click(menu, menuItemX, itemY);
            ASSERT_TRUE(pumpUntil([&] { return boxDigest() != box && x11::topmostPopup() == 0; }));
            x11::focus(w);
            ASSERT_TRUE(pumpUntil([&] { return x11::hasFocus(w); }));
            pumpFor(100.0);
        };

        saveAs(saveAsItemY);
        x11::typeText("late focus");
        x11::pressKey("Return");
        EXPECT_TRUE(pumpUntil([&] { return presets.getChildFile("late focus.vanalumepreset").existsAsFile(); }));
        pumpFor(300.0);
        const auto boxNamed = boxDigest();  // the box names the new preset

        saveAs(saveAsItemYWithOnePreset);
        x11::typeText("escaped");
        x11::pressKey("Escape");
        EXPECT_TRUE(pumpUntil([&] { return boxDigest() == boxNamed; }));

        saveAs(saveAsItemYWithOnePreset);
        x11::typeText("clicked away");
        x11::click(w, 300, 300);  // the plots
        EXPECT_TRUE(pumpUntil([&] { return boxDigest() == boxNamed; }));

        EXPECT_EQ(presets.getNumberOfChildFiles(juce::File::findFiles), 1);
    }
}

// "Save as…" under a window manager that hands a focus fallen back to the
// root window to another client (openbox gives it to the host's main window):
// the focus goes from the menu's window to the editor's without falling back,
// so a name typed at once, with no click, lands in the name field.
TEST(EditorWindow, PresetNameKeepsTheFocusWhenTheMenuCloses) {
    SKIP_WITHOUT_DISPLAY();
    const TemporaryHome home;
    ASSERT_TRUE(home.folder.isDirectory());
    const auto preset = home.folder.getChildFile(".config/Quennel Audio/VanaLume/Presets/at once.vanalumepreset");
    {
        HostedEditor hosted;
        ASSERT_TRUE(hosted.ready());
        const auto w = hosted.window;
        // Made while the editor's connection is open: the server resets (and
        // its windows go) when its last client leaves.
        const auto hostMainWindow = x11::createHostWindow(1, 1);
        ASSERT_NE(hostMainWindow, 0ul);
        ASSERT_TRUE(hosted.openSettingsPanel());
        x11::FocusFallbackManager windowManager(hostMainWindow);
        x11::click(w, presetBoxX, presetBoxY);
        x11::WindowId menu = 0;
        ASSERT_TRUE(pumpUntil([&] { return (menu = x11::topmostPopup()) != 0; }));
        pumpFor(200.0);
        x11::click(menu, menuItemX, saveAsItemY);
        ASSERT_TRUE(pumpUntil([&] { return x11::topmostPopup() == 0; }));
        pumpFor(300.0);  // the field opens; a window manager would move a fallen focus meanwhile
        EXPECT_TRUE(x11::hasFocus(w)) << windowManager.fallbacks() << " fallback(s) to the root window";

        x11::typeText("at once");
        x11::pressKey("Return");
        EXPECT_TRUE(pumpUntil([&] { return preset.existsAsFile(); }, 3000.0));
        x11::destroyWindow(hostMainWindow);
    }
}

// While the host creates its window it sizes the plug-in's window 1 x 1,
// twice, before the real size: the editor keeps its normal layout and its
// stored size.
TEST(EditorWindow, PassingOneByOneSizesWhileTheHostCreatesItsWindow) {
    SKIP_WITHOUT_DISPLAY();
    HostedEditor hosted;
    ASSERT_TRUE(hosted.ready());
    for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 1}, std::pair{1120, 680}}) {
        x11::resize(hosted.window, w, h);
        pumpFor(100.0);
        if (w == 1) EXPECT_EQ(hosted.storedSize(), juce::Point<int>(1120, 680));
    }
    // The window lost its picture when it shrank: the frame shows again once
    // the editor has taken the real size. Between the plots card and the
    // meter column of the normal layout lies the frame; the compact column
    // leaves the plots card there.
    ASSERT_TRUE(pumpUntil([&] { return hosted.pixel(600, 50) == background; }));
    EXPECT_EQ(hosted.pixel(776, 62), background) << "the meters turned compact";
    EXPECT_EQ(hosted.storedSize(), juce::Point<int>(1120, 680));
}

// A host that hides the window keeps the editor: hidden, the window gets no
// picture at all; shown again, it is live at once.
TEST(EditorWindow, HiddenWindowGetsNoPicturesAndIsLiveWhenShownAgain) {
    SKIP_WITHOUT_DISPLAY();
    HostedEditor hosted;
    ASSERT_TRUE(hosted.ready());
    x11::ImageTransferCounter pictures(hosted.window);
    if (!pictures.available()) GTEST_SKIP() << "the X server has no RECORD extension";
    ASSERT_TRUE(pumpUntil([&] { return pictures.count() >= 10; })) << "no pictures while shown";

    hosted.editor->setVisible(false);
    ASSERT_TRUE(pumpUntil([&] { return !x11::viewable(hosted.window); }));
    pumpFor(200.0);  // a picture already on its way
    const long before = pictures.count();
    pumpFor(2000.0);
    EXPECT_EQ(pictures.count(), before);

    hosted.editor->setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return x11::viewable(hosted.window); }));
    const long shown = pictures.count();
    EXPECT_TRUE(pumpUntil([&] { return pictures.count() >= shown + 5; }, 5000.0));
}

}  // namespace vanalume::host::test
