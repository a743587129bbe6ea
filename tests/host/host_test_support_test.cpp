// The guard of a test's private home folder (tests/support/TemporaryHome.h,
// shared by the test programs) leaves HOME as it found it, also when an
// assertion ends the test early, since the window tests run one after
// another in one process. The runs of the tools (runProgram) end within
// their time limit, whatever the tool does.
#include "HostTestSupport.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vanalume::host::test {
namespace {

std::optional<std::string> home() {
    const char* value = std::getenv("HOME");
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

juce::File folderSeen;

void endsWithAFailedAssertion() {
    const TemporaryHome temporary;
    folderSeen = temporary.folder;
    ASSERT_EQ(home(), temporary.folder.getFullPathName().toStdString());
    ASSERT_TRUE(false) << "assertion failed inside";
}

TEST(TemporaryHome, HomeIsAsBeforeHoweverTheTestEnds) {
    const auto outer = home();
    for (const std::optional<std::string> before : {std::optional<std::string>("/home/someone"),
                                                    std::optional<std::string>(""), std::optional<std::string>()}) {
        SCOPED_TRACE(before ? "HOME=\"" + *before + "\"" : "HOME unset");
        if (before)
            ::setenv("HOME", before->c_str(), 1);
        else
            ::unsetenv("HOME");
        {
            const TemporaryHome temporary;
            EXPECT_TRUE(temporary.folder.isDirectory());
            EXPECT_EQ(home(), temporary.folder.getFullPathName().toStdString());
            folderSeen = temporary.folder;
        }
        EXPECT_EQ(home(), before);
        EXPECT_FALSE(folderSeen.exists());

        EXPECT_FATAL_FAILURE(endsWithAFailedAssertion(), "assertion failed inside");
        EXPECT_EQ(home(), before);
        EXPECT_FALSE(folderSeen.exists());
    }
    if (outer)
        ::setenv("HOME", outer->c_str(), 1);
    else
        ::unsetenv("HOME");
}

TEST(RunProgram, ExitStatusAndBothOutputStreams) {
    struct Case {
        const char* name;
        juce::StringArray command;
        int exitCode;
        std::vector<const char*> output;
    } cases[] = {
        {"ends with a status", {"/bin/sh", "-c", "echo out; echo err >&2; exit 3"}, 3, {"out\n", "err\n"}},
        {"ended by a signal", {"/bin/sh", "-c", "echo before; kill -SEGV $$"}, 128 + SIGSEGV, {"before\n", "signal"}},
        {"cannot start", {"/nonexistent/vanalume-tool"}, -1, {"cannot start"}},
        // Descriptors 0 to 2 and, as the lowest one free, 3: ls's own reading
        // of the folder. Any other descriptor of the test program (JUCE's
        // socket pair, say) would come before it.
        {"inherits no other descriptor", {"/bin/sh", "-c", "exec ls -m /proc/self/fd </dev/null"}, 0,
         {"0, 1, 2, 3\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runProgram(c.command, 60000);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_FALSE(run.timedOut);
        for (const char* text : c.output) EXPECT_TRUE(run.output.contains(text)) << text << " in:\n" << run.output;
    }
    // More than a pipe holds: read while the program runs, not after.
    const auto flood = runProgram({"/bin/sh", "-c", "yes 0123456789 | head -n 20000"}, 60000);
    EXPECT_EQ(flood.exitCode, 0);
    EXPECT_EQ(flood.output.length(), 20000 * 11);
}

// Gone, or a zombie that only waits for init to collect it.
bool ended(int pid) {
    if (::kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'Z';
}

// A program that never ends is killed at the limit, with what it started,
// and the run says so; so is one that has ended while a child of its still
// holds its output open. Each prints the process id of what never ends.
TEST(RunProgram, NoEndWithinTheLimitIsKilledAndReported) {
    struct Case {
        const char* name;
        const char* script;
    } cases[] = {
        {"never ends", "echo $$; exec sleep 600"},
        {"a child holds the output", "sleep 600 & echo $!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runProgram({"/bin/sh", "-c", c.script}, 1500);
        EXPECT_TRUE(run.timedOut);
        EXPECT_EQ(run.exitCode, -1);
        EXPECT_TRUE(run.output.endsWith("[killed after 1.5 s: no end within the time limit]\n")) << run.output;
        const int pid = run.output.getIntValue();
        ASSERT_GT(pid, 0) << "no output read while it ran:\n" << run.output;
        EXPECT_TRUE(pumpUntil([pid] { return ended(pid); }, 10000.0)) << "process " << pid << " still runs";
    }
}

}  // namespace
}  // namespace vanalume::host::test
