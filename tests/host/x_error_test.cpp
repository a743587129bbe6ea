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

Run runHost(const juce::String& scenario) {
    const auto program = runProgram({VANALUME_XERRORS_PATH, scenario}, 300000);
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
        // An error on the plug-in's connection while its editor is open stays
        // there; one on the host's own connection reaches the host.
        {"open", {{"plug-in errors reaching the host", "0"}, {"host errors reaching the host", "1"}}},
        // Closed, and the module released by the host: the host's handler is
        // current again and gets the host's errors.
        {"close",
         {{"host handler current after close", "yes"},
          {"host errors reaching the host after close", "1"},
          {"host handler current after unload", "yes"},
          {"host errors reaching the host after unload", "1"}}},
        // Another library's handler went over ours and keeps a pointer to it:
        // the module stays loaded, and when that library puts ours back, the
        // host's errors still reach the host.
        {"buried",
         {{"other handler replaced the host's", "no"},
          {"module still mapped", "yes"},
          {"host errors reaching the host after restore", "1"}}},
        // The window manager destroys the frame while the plug-in, told that
        // it lost the focus, walks up from the focused window.
        {"frame",
         {{"rounds", "200"},
          {"plug-in errors reaching the host", "0"},
          {"plug-in tree-walk errors reaching the host", "0"}}},
        // Two instances: the handler stays while either editor is open.
        {"two",
         {{"host handler current with one editor open", "no"},
          {"plug-in errors reaching the host", "0"},
          {"host handler current after both closed", "yes"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.scenario);
        const auto run = runHost(row.scenario);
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
