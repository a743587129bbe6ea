#include "ui/DevicePixels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace vanalume {

namespace {

// The pixels under a graphics context that the software renderer draws
// into: its target image, the clip as rectangles in that image's pixels and
// the transform from the context's points to those pixels.
struct SoftwareTarget {
    juce::Image image;
    const juce::RectangleList<int>* clip = nullptr;
    juce::AffineTransform transform;
};

std::atomic<int> unavailableCount{0};

#if JUCE_MAJOR_VERSION == 7
// JUCE 7 offers no public way to these, so the renderer's current state is
// read through its protected state stack; the types are those of JUCE 7's
// juce_RenderingHelpers.h (JUCE 8 made ClipRegions a namespace). Empty when
// the context is another renderer or its clip is not a list of rectangles
// (a path or image clip).
struct SoftwareRendererAccess : juce::LowLevelGraphicsSoftwareRenderer {
    static constexpr auto stackMember = &SoftwareRendererAccess::stack;
};

std::optional<SoftwareTarget> softwareTarget(juce::Graphics& g) {
    using State = juce::RenderingHelpers::SoftwareRendererSavedState;
    using ListRegion = juce::RenderingHelpers::ClipRegions<State>::RectangleListRegion;
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*>(&g.getInternalContext());
    if (renderer == nullptr) return std::nullopt;
    const State* state = (renderer->*SoftwareRendererAccess::stackMember).operator->();
    if (state == nullptr || state->clip == nullptr || !state->image.isValid()) return std::nullopt;
    const auto* list = dynamic_cast<const ListRegion*>(state->clip.get());
    if (list == nullptr) return std::nullopt;
    return SoftwareTarget{state->image, &list->clip, state->transform.getTransform()};
}
#else
// Other JUCE versions: no target; everything is drawn through the context.
std::optional<SoftwareTarget> softwareTarget(juce::Graphics&) { return std::nullopt; }
#endif

}  // namespace

DevicePixels::Unavailable::Unavailable() { unavailableCount.fetch_add(1); }
DevicePixels::Unavailable::~Unavailable() { unavailableCount.fetch_sub(1); }

std::optional<DevicePixels> DevicePixels::of(juce::Graphics& g) {
    if (unavailableCount.load(std::memory_order_relaxed) > 0) return std::nullopt;
    const auto target = softwareTarget(g);
    if (!target) return std::nullopt;
    const auto& t = target->transform;
    const float s = t.mat00;
    if (!(s == 1.0f || s == 2.0f) || t.mat11 != s || t.mat01 != 0.0f || t.mat10 != 0.0f ||
        t.mat02 != std::round(t.mat02) || t.mat12 != std::round(t.mat12) || std::abs(t.mat02) > 1.0e6f ||
        std::abs(t.mat12) > 1.0e6f)
        return std::nullopt;
    const auto& image = target->image;
    if (image.getFormat() != juce::Image::ARGB && image.getFormat() != juce::Image::RGB) return std::nullopt;
    juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::readWrite);
    const int expectedStride = image.getFormat() == juce::Image::ARGB ? 4 : 3;
    if (bitmap.pixelStride != expectedStride || bitmap.data == nullptr) return std::nullopt;
    DevicePixels d;
    d.image = image;
    d.clipList = target->clip;
    d.data = bitmap.data;
    d.lineStride = bitmap.lineStride;
    d.width = bitmap.width;
    d.height = bitmap.height;
    d.pixelFormat = image.getFormat();
    d.factor = static_cast<int>(s);
    d.origin = {static_cast<int>(t.mat02), static_cast<int>(t.mat12)};
    return d;
}

void DevicePixels::fillOpaque(juce::Rectangle<int> targetArea, juce::Colour colour) {
    const auto pixel = colour.withAlpha(1.0f).getPixelARGB();
    targetArea = targetArea.getIntersection(bounds());
    for (const auto& c : *clipList) {
        const auto r = targetArea.getIntersection(c);
        if (r.isEmpty()) continue;
        if (pixelFormat == juce::Image::ARGB) {
            const juce::uint32 value = pixel.getNativeARGB();
            for (int y = r.getY(); y < r.getBottom(); ++y)
                std::fill_n(reinterpret_cast<juce::uint32*>(line(y)) + r.getX(), r.getWidth(), value);
        } else {
            auto* first = reinterpret_cast<juce::PixelRGB*>(line(r.getY())) + r.getX();
            for (int x = 0; x < r.getWidth(); ++x) first[x].set(pixel);
            for (int y = r.getY() + 1; y < r.getBottom(); ++y)
                std::memcpy(reinterpret_cast<juce::PixelRGB*>(line(y)) + r.getX(), first,
                            static_cast<size_t>(r.getWidth()) * sizeof(juce::PixelRGB));
        }
    }
}

void OpaqueFills::setColour(juce::Colour c) {
    colour = c;
    g.setColour(c);
    if (!c.isOpaque()) direct.reset();
}

void OpaqueFills::fill(juce::Rectangle<int> r) {
    if (direct)
        direct->fillOpaque(direct->toDevice(r), colour);
    else
        g.fillRect(r);
}

void OpaqueFills::fill(juce::Rectangle<float> r) {
    if (direct) {
        const auto s = static_cast<float>(direct->scale());
        const auto device = (r * s).toNearestIntEdges();
        if (device.toFloat() == r * s) {
            direct->fillOpaque(device + direct->offset(), colour);
            return;
        }
    }
    g.fillRect(r);
}

}  // namespace vanalume
