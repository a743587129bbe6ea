// The editor in a real window: a popup menu still open when the host closes
// the window must go with the editor, not outlive the look-and-feel it draws
// with. Needs an X display: ctest runs it under xvfb-run; without a display it
// is skipped.
#include "plugin/Processor.h"
#include "host/X11Probe.h"
#include "ui/Editor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace vanalume {
namespace {

bool haveDisplay() {
    const char* name = std::getenv("DISPLAY");
    return name != nullptr && *name != '\0';
}

TEST(EditorWindow, ClosingDismissesAnOpenMenu) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display (the test runs under xvfb-run)";
    host::test::x11::ignoreErrors();
    VanaLumeProcessor processor;
    auto editor = std::make_unique<VanaLumeEditor>(processor);
    editor->setVisible(true);
    editor->addToDesktop(0);
    auto& desktop = juce::Desktop::getInstance();
    const int windows = desktop.getNumComponents();

    // A menu as the drop-downs show it: themed, asynchronous, on a child.
    juce::PopupMenu menu;
    menu.setLookAndFeel(&editor->lookAndFeel);
    menu.addItem(1, "Octave");
    menu.addItem(2, "1/3 oct");
    bool called = false;
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&editor->topBar),
                       [&called](int) { called = true; });
    ASSERT_GT(desktop.getNumComponents(), windows);

    editor.reset();
    // The menu is dismissed: hidden at once (its window goes on the next
    // message loop turn), so it never draws with the look-and-feel that went.
    for (int i = 0; i < desktop.getNumComponents(); ++i) {
        auto* window = desktop.getComponent(i);
        EXPECT_FALSE(window->isVisible());
    }
}

}  // namespace
}  // namespace vanalume
