// vanalume_render OUT_DIR [name-filter]
// Writes the PNG pictures every source file in this folder registers. With a
// filter, only the groups whose name contains it are rendered.
#include "render/Render.h"

#include <algorithm>
#include <cstring>

#include <cstdio>

namespace vanalume::render {

std::vector<Entry>& registry() {
    static std::vector<Entry> entries;
    return entries;
}

Registration::Registration(const char* name, RenderFunction fn) { registry().push_back({name, fn}); }

void Context::write(const juce::String& name, const juce::Image& image) {
    const auto file = dir.getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    if (!out.openedOk() || !png.writeImageToStream(image, out)) {
        std::fprintf(stderr, "vanalume_render: cannot write %s\n", file.getFullPathName().toRawUTF8());
        return;
    }
    ++count;
}

void Context::snapshot(juce::Component& component, const juce::String& name) {
    for (int scale : {1, 2}) {
        const auto image = component.createComponentSnapshot(component.getLocalBounds(), true, (float)scale);
        write(name + "@" + juce::String(scale) + "x", image);
    }
}

}  // namespace vanalume::render

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUT_DIR [name-filter]\n", argv[0]);
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));
    if (!dir.createDirectory()) {
        std::fprintf(stderr, "vanalume_render: cannot create %s\n", argv[1]);
        return 2;
    }
    const juce::String filter = argc == 3 ? juce::String::fromUTF8(argv[2]) : juce::String();
    vanalume::render::Context ctx(dir);
    auto entries = vanalume::render::registry();
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return std::strcmp(a.name, b.name) < 0; });
    for (const auto& e : entries) {
        if (filter.isNotEmpty() && !juce::String(e.name).contains(filter)) continue;
        e.fn(ctx);
    }
    std::printf("vanalume_render: %d pictures in %s\n", ctx.written(), dir.getFullPathName().toRawUTF8());
    return 0;
}
