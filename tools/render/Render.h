// vanalume_render: writes PNG pictures of the editor and its parts with stable
// names, for looking at by eye. Each area of the editor adds its pictures in a
// source file of its own in this folder:
//
//   VANALUME_RENDER(meterPanels) {
//       MyPanel panel;  panel.setSize(320, 144);
//       ctx.snapshot(panel, "vu-stereo");   // writes vu-stereo@1x.png and @2x
//   }
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vanalume::render {

class Context {
public:
    explicit Context(juce::File outDir) : dir(std::move(outDir)) {}

    // Writes name.png (the image as it is).
    void write(const juce::String& name, const juce::Image& image);

    // Paints the component (opaque background of the image: its own paint) at
    // scale 1 and 2 and writes name@1x.png and name@2x.png.
    void snapshot(juce::Component& component, const juce::String& name);

    int written() const { return count; }
    const juce::File& folder() const { return dir; }

private:
    juce::File dir;
    int count = 0;
};

using RenderFunction = void (*)(Context&);

struct Registration {
    Registration(const char* name, RenderFunction fn);
};

struct Entry {
    const char* name;
    RenderFunction fn;
};
std::vector<Entry>& registry();

}  // namespace vanalume::render

#define VANALUME_RENDER(id)                                                              \
    static void vanalumeRender_##id(vanalume::render::Context& ctx);                     \
    static const vanalume::render::Registration vanalumeRenderReg_##id(#id, vanalumeRender_##id); \
    static void vanalumeRender_##id([[maybe_unused]] vanalume::render::Context& ctx)
