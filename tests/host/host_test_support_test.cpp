// The guard of a test's private home folder (tests/support/TemporaryHome.h,
// shared by the test programs) leaves HOME as it found it, also when an
// assertion ends the test early, since the window tests run one after
// another in one process.
#include "HostTestSupport.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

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

}  // namespace
}  // namespace vanalume::host::test
