// vanalume_host: loads the built VanaLume.vst3 as a DAW would, plays a test
// programme (or a WAV file) through it and prints what it saw.
#include "host/Host.h"

#include <cstdio>

int main(int argc, char** argv) {
    vanalume::host::HostRuntime runtime;
    const juce::String bundle = vanalume::host::defaultBundlePath();
    auto loaded = vanalume::host::loadVst3(bundle, 48000.0, 512);
    if (loaded.instance == nullptr) {
        std::fprintf(stderr, "vanalume_host: %s\n", loaded.error.toRawUTF8());
        return 1;
    }
    std::printf("loaded %s by %s, version %s, category %s\n", loaded.description.name.toRawUTF8(),
                loaded.description.manufacturerName.toRawUTF8(), loaded.description.version.toRawUTF8(),
                loaded.description.category.toRawUTF8());
    (void)argc;
    (void)argv;
    return 0;
}
