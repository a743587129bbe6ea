// Pictures of the 5.1 balance display and the phase panel.
#include "render/Render.h"

#include "plugin/Published.h"
#include "ui/Theme.h"
#include "ui/meters/BalanceDisplay.h"
#include "ui/meters/PhasePanel.h"
#include "ui/meters/PpmPanel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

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
    const auto* daylightAmber = getTheme(true, 3);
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
    BalanceBlock fullBlock(full, 1, 110.0f, daylightAmber);
    ctx.snapshot(fullBlock, "balance-full-front-pair-daylight");
}

namespace {

// Feeds the panel as the editor does on each tick: the meter block, then the
// pairs. Several ticks, so the gain settles.
void feed(PhasePanel& panel, double correlation, bool valid, const std::vector<float>& left,
          const std::vector<float>& right) {
    MeterSnapshot block;
    block.correlation = correlation;
    block.correlationValid = valid;
    const PpmScale scale;
    const int perTick = 1600;
    for (int tick = 0; tick * perTick < (int)left.size(); ++tick) {
        const int count = std::min(perTick, (int)left.size() - tick * perTick);
        panel.updateMeters(block, scale);
        panel.pushGoniometerSamples(left.data() + tick * perTick, right.data() + tick * perTick, count);
    }
}

struct Signal {
    std::vector<float> left, right;
};

// Sine at -12 dBFS; right = sign * left.
Signal sine(float sign) {
    Signal s;
    for (int i = 0; i < 16000; ++i) {
        const float v = 0.25f * (float)std::sin(2.0 * M_PI * 997.0 * i / 48000.0);
        s.left.push_back(v);
        s.right.push_back(sign * v);
    }
    return s;
}

// Pink-ish noise, partly shared between the channels (correlation about
// 0.6, or about -0.6 with the right channel inverted).
Signal noise(float rightSign = 1.0f) {
    Signal s;
    std::mt19937 rng(7);
    std::normal_distribution<float> n(0.0f, 0.12f);
    float l1 = 0.0f, r1 = 0.0f;
    for (int i = 0; i < 16000; ++i) {
        const float common = n(rng);
        l1 = 0.6f * l1 + 0.4f * (common * 0.55f + n(rng) * 0.45f);
        r1 = 0.6f * r1 + 0.4f * (common * 0.55f + n(rng) * 0.45f);
        s.left.push_back(l1 * 2.0f);
        s.right.push_back(rightSign * r1 * 2.0f);
    }
    return s;
}

// Left only: a sine in the left channel, silence in the right.
Signal leftOnly() {
    Signal s = sine(1.0f);
    std::fill(s.right.begin(), s.right.end(), 0.0f);
    return s;
}

// The correlation the meter settles at for a steady signal: the normalised
// product sum over the whole signal (0 and not valid when a channel is
// silent, as the meter publishes it).
std::pair<double, bool> correlationOf(const Signal& sig) {
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (size_t i = 0; i < sig.left.size(); ++i) {
        lr += (double)sig.left[i] * sig.right[i];
        ll += (double)sig.left[i] * sig.left[i];
        rr += (double)sig.right[i] * sig.right[i];
    }
    if (!(ll > 0.0 && rr > 0.0)) return {0.0, false};
    return {std::clamp(lr / std::sqrt(ll * rr), -1.0, 1.0), true};
}

}  // namespace

VANALUME_RENDER(phasePanel) {
    // The correlation shown is the one the signal has, so each picture is
    // consistent with its cloud of points.
    const auto render = [&](const juce::String& name, int mode, const Signal& sig, const Theme* theme, int w = 380,
                            int h = 330) {
        PhasePanel panel;
        panel.theme = theme;
        panel.mode = mode;
        panel.setSize(w, h);
        const auto [correlation, valid] = correlationOf(sig);
        feed(panel, correlation, valid, sig.left, sig.right);
        ctx.snapshot(panel, name);
    };
    const auto* graphite = getTheme(false, 0);
    render("phase-stereo-inphase", phaseModeStereo, sine(1.0f), graphite);
    render("phase-stereo-antiphase", phaseModeStereo, sine(-1.0f), graphite);
    render("phase-stereo-left-only", phaseModeStereo, leftOnly(), graphite);
    render("phase-stereo-noise", phaseModeStereo, noise(), graphite);
    render("phase-stereo-noise-inverted-daylight-violet", phaseModeStereo, noise(-1.0f), getTheme(true, 2));
    render("phase-stereo-silent", phaseModeStereo, Signal{}, graphite);
    render("phase-mono", phaseModeMono, sine(1.0f), graphite);
    render("phase-stereo-small", phaseModeStereo, noise(), graphite, 220, 150);

    PhasePanel surround;
    surround.theme = graphite;
    surround.mode = phaseModeSurround;
    surround.setSize(440, 330);
    surround.levels = mixLevels();
    surround.levels.overs[5] = 2;
    surround.correlation = surround.shownCorrelation = 0.64f;
    surround.correlationValid = surround.shownValid = true;
    ctx.snapshot(surround, "phase-surround-balance");
    surround.correlationPair = 1;
    surround.levels = BalanceLevels{};
    surround.correlation = surround.shownCorrelation = 0.0f;  // silence: no valid reading
    surround.correlationValid = surround.shownValid = false;
    ctx.snapshot(surround, "phase-surround-silent-ls-rs");
}
