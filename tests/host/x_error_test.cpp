// X errors of the plug-in's own X connection, seen from a host that keeps
// Xlib's one process-wide error handler as a GTK host does (and a GTK host
// ends the program on any error that reaches it). Each row runs a host
// process of its own (vanalume_xerrors), so that its module can be released
// and the handler checked afterwards. Needs an X server of its own, as
// ctest runs it; without one it is skipped.
#include "HostTestSupport.h"
#include "X11Probe.h"

#include <juce_core/juce_core.h>

#include <map>
#include <string>
#include <vector>

namespace vanalume::host::test {
namespace {

struct Run {
    int exitCode = -1;
    juce::String output;
    std::map<std::string, std::string> lines;  // "name: value"
};

Run runHost(const juce::StringArray& arguments) {
    auto command = arguments;
    command.insert(0, VANALUME_XERRORS_PATH);
    const auto program = runProgram(command, 300000);
    Run run{program.exitCode, program.output, {}};
    for (const auto& line : juce::StringArray::fromLines(run.output)) {
        const int colon = line.indexOf(": ");
        if (colon > 0)
            run.lines[line.substring(0, colon).toStdString()] = line.substring(colon + 2).trim().toStdString();
    }
    return run;
}

TEST(EditorWindow, XErrorsOfThePluginsConnectionNeverReachTheHostsHandler) {
    if (!x11::displayAvailable()) GTEST_SKIP() << "no X server of its own (scripts/with-private-display.sh)";
    const TemporaryHome home;  // the child's presets folder

    struct Row {
        const char* scenario;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    const Row rows[] = {
        // An error on the plug-in's connection stays there, while the editor
        // is open and when the editor's window is taken down after the editor
        // (the host destroyed it first); one on the host's own connection
        // reaches the host.
        {"open",
         {{"plug-in errors reaching the host", "0"},
          {"host errors reaching the host", "1"},
          {"plug-in errors reaching the host at the close", "0"},
          {"plug-in errors reaching the host at the release", "0"}}},
        // Closed, released, and the module released by the host: the host's
        // errors reach it at every step, and its handler is current again
        // once the plug-in's instance is gone.
        {"close",
         {{"host errors reaching the host after close", "1"},
          {"host handler current after release", "yes"},
          {"host errors reaching the host after release", "1"},
          {"host handler current after unload", "yes"},
          {"host errors reaching the host after unload", "1"}}},
        // Another library's handler went over ours and passes errors on to
        // it: reopening the editor puts ours in front once more, and an
        // error of the host's connection goes round through both to the
        // host's handler once.
        {"buried",
         {{"other handler replaced the host's", "no"},
          {"host errors reaching the host after close", "1"},
          {"host errors reaching the host after reopening", "1"},
          {"host errors reaching the host after closing again", "1"},
          {"host errors reaching the host after release", "1"},
          {"host errors reaching the host after restore", "1"}}},
        // The window manager destroys the frame while the plug-in, told that
        // it lost the focus, walks up from the focused window.
        {"frame",
         {{"rounds", "200"},
          {"plug-in errors reaching the host", "0"},
          {"plug-in tree-walk errors reaching the host", "0"}}},
        // Two instances: errors of the plug-in's connection stay there while
        // either is open and after both closed; the host's handler is
        // current again once both are released.
        {"two",
         {{"plug-in errors reaching the host", "0"},
          {"plug-in errors reaching the host after both closed", "0"},
          {"host errors reaching the host after both closed", "1"},
          {"host handler current with one instance left", "no"},
          {"host handler current after both released", "yes"}}},
        // Another library's handler taken out of the chain by whoever
        // installed it, the plug-in's with it, while the editor is open: the
        // plug-in's goes back in front at the next opening, and at the first
        // after JUCE has started again in the plug-in.
        {"restored",
         {{"other handler replaced the host's", "yes"},
          {"host errors reaching the host after reopening", "1"},
          {"plug-in errors reaching the host after reopening", "0"},
          {"host handler current after release", "yes"},
          {"host errors reaching the host after JUCE restarted", "1"},
          {"plug-in errors reaching the host after JUCE restarted", "0"}}},
        // The host installed its handler again over the plug-in's.
        {"host",
         {{"host errors reaching the host after reopening", "1"},
          {"plug-in errors reaching the host after reopening", "0"}}},
        // Another thread's error traps while the editor opened (JUCE's
        // shared-memory check makes one on the thread that starts a copy of
        // JUCE's window system).
        {"racing",
         {{"host errors reaching the host after reopening", "1"},
          {"plug-in errors reaching the host after reopening", "0"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.scenario);
        const auto run = runHost({row.scenario});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        for (const auto& [name, value] : row.expected) {
            const auto found = run.lines.find(name);
            ASSERT_NE(found, run.lines.end()) << name << " missing in:\n" << run.output;
            EXPECT_EQ(found->second, value) << name << "\n" << run.output;
        }
    }
}

}  // namespace
}  // namespace vanalume::host::test
