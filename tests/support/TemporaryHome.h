// A home folder of the test's own: HOME names a new empty folder while the
// guard lives; after it, however the test ends (a failed assertion returns
// at once), HOME is as it was, unset again when it was unset, and the folder
// is gone. Shared by the test programs that need it.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vanalume::test {

class TemporaryHome {
public:
    TemporaryHome() : folder(juce::File::createTempFile("home")) {
        if (const char* home = std::getenv("HOME")) previous = home;
        folder.createDirectory();
        ::setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome() {
        if (previous)
            ::setenv("HOME", previous->c_str(), 1);
        else
            ::unsetenv("HOME");
        folder.deleteRecursively();
    }

    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const juce::File folder;

private:
    std::optional<std::string> previous;
};

}  // namespace vanalume::test
