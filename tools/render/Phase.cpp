// Pictures of the 5.1 balance display and the phase panel.
#include "render/Render.h"

#include "ui/Theme.h"
#include "ui/meters/BalanceDisplay.h"

#include <cmath>
#include <limits>

namespace {

using namespace vanalume;

// The balance display alone on a frame-coloured block, as the panels place it.
class BalanceBlock : public juce::Component {
public:
    BalanceBlock(const BalanceLevels& l, int code, float s, const Theme* t) : levels(l), sizeCode(code), side(s),
                                                                               theme(t) {
        const float labelHeight = code == 0 ? 10.0f : code == 1 ? 12.0f : 14.0f;
        const float gap = code == 0 ? 2.0f : code == 1 ? 3.0f : 4.0f;
        const float lw = channelLabelWidth(*theme, code);
        setSize((int)std::ceil(2.0f * lw + 2.0f * gap + side) + 16, (int)(labelHeight + 2.0f + side) + 16);
        setOpaque(true);
    }
    void paint(juce::Graphics& g) override {
        g.fillAll(theme->frameFill);
        drawBalanceSquare(g, {8.0f, 8.0f}, side, levels, *theme, sizeCode);
    }

private:
    BalanceLevels levels;
    int sizeCode;
    float side;
    const Theme* theme;
};

BalanceLevels mixLevels() {
    BalanceLevels l;
    const float positions[6] = {0.72f, 0.65f, 0.8f, 0.9f, 0.45f, 0.38f};
    const double loudness[6] = {-21.0, -22.5, -19.0, -std::numeric_limits<double>::infinity(), -28.0, -30.0};
    for (int i = 0; i < 6; ++i) {
        l.position[i] = positions[i];
        l.loudness[i] = loudness[i];
    }
    return l;
}

}  // namespace

VANALUME_RENDER(balanceDisplay) {
    const auto* graphite = getTheme(false, 0);
    const auto* daylight = getTheme(true, 3);
    const float sides[3] = {80.0f, 110.0f, 180.0f};
    for (int code = 0; code < 3; ++code) {
        BalanceBlock mix(mixLevels(), code, sides[code], graphite);
        ctx.snapshot(mix, "balance-mix-size" + juce::String(code));
    }
    BalanceLevels silent;
    BalanceBlock empty(silent, 2, 180.0f, graphite);
    ctx.snapshot(empty, "balance-silent");

    BalanceLevels centre;
    centre.position[2] = 1.0f;
    centre.loudness[2] = -23.0;
    centre.overs[2] = 1;
    centre.overs[5] = 4;
    BalanceBlock centreOnly(centre, 2, 180.0f, graphite);
    ctx.snapshot(centreOnly, "balance-centre-overs");

    BalanceLevels full;
    for (int i = 0; i < 6; ++i) {
        full.position[i] = 1.0f;
        full.loudness[i] = -20.0;
    }
    full.loudness[2] = -std::numeric_limits<double>::infinity();
    BalanceBlock fullBlock(full, 1, 110.0f, daylight);
    ctx.snapshot(fullBlock, "balance-full-front-pair-daylight");
}
