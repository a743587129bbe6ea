#include "plugin/DisplaySmoother.h"

#include <algorithm>
#include <cmath>

namespace vanalume {

namespace {

// Without new data for this long the targets drop to silence.
constexpr double dataTimeoutSeconds = 0.5;

// Levels at or below this (dB) and powers below kPowerFloor are "nothing".
constexpr float kSilenceDb = -300.0f;
constexpr float kPowerFloor = 1e-30f;
// Above about 385 dB a power no longer fits a float; higher levels count as this.
constexpr float kHighestDb = 380.0f;

// 10^(l/10) in float; non-finite levels and levels at or below -300 dB are no power.
float toPower(float level) {
    if (!std::isfinite(level) || level <= kSilenceDb) return 0.0f;
    return std::exp(std::min(level, kHighestDb) * 0.230258509516716f);
}

int clampInt(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

// One first-order step of count values toward their targets; writes the
// levels to draw and reports whether any value is still above nothing.
bool smoothRow(float* displayed, const float* target, float* levelOut, int count, float k) {
    bool visible = false;
    for (int j = 0; j < count; ++j) {
        float d = displayed[j] + (target[j] - displayed[j]) * k;
        if (!(d >= kPowerFloor)) d = 0.0f;  // also a value that is not a number
        displayed[j] = d;
        visible = visible || d > 0.0f;
        levelOut[j] = d > 0.0f ? std::max(10.0f * std::log10(d), kSilenceDb) : kSilenceDb;
    }
    return visible;
}

}  // namespace

double decaySeconds(int decay) {
    static constexpr double seconds[] = {0.125, 0.25, 0.5, 1.0, 2.0, 4.0, 10.0};
    return (decay >= 0 && decay < 7) ? seconds[decay] : 0.0;
}

DisplaySmoother::DisplaySmoother() {
    for (int c = 0; c < 2; ++c) {
        displayBand[c].assign(static_cast<std::size_t>(kMaxBands), 0.0f);
        displayRaw[c].assign(static_cast<std::size_t>(kMaxRawBins), 0.0f);
        targetBand[c].assign(static_cast<std::size_t>(kMaxBands), 0.0f);
        targetRaw[c].assign(static_cast<std::size_t>(kMaxRawBins), 0.0f);
    }
}

bool DisplaySmoother::update(SpectrumSnapshot& display, const SpectrumSnapshot& incoming, bool hasNew,
                             double now) {
    const double fallTime = decaySeconds(incoming.decay);
    if (fallTime <= 0.0 || incoming.channelCount == 0) {
        // Peak and Avg are kept by the engine: pass the data through.
        initialised = false;
        if (!hasNew) return false;
        copySpectrumSnapshot(display, incoming);
        return true;
    }

    if (hasNew) {
        const int ch = clampInt(incoming.channelCount, 1, 2);
        const int n = clampInt(incoming.bandCount, 0, kMaxBands);
        const int r = incoming.hasRaw ? clampInt(incoming.rawBinCount, 0, kMaxRawBins) : 0;

        // New data of another configuration, or another row count, is shown
        // as it is; within a configuration only a changed count restarts.
        const bool jump = !(initialised && configSequence == incoming.configGeneration && ch == channels);
        const bool bandsChanged = jump || n != bandCount;
        const bool rawChanged = jump || r != rawCount;

        channels = ch;
        bandCount = n;
        rawCount = r;
        lastDataTime = now;
        configSequence = incoming.configGeneration;
        dataLost = false;

        for (int c = 0; c < ch; ++c) {
            for (int j = 0; j < n; ++j) targetBand[c][static_cast<std::size_t>(j)] = toPower(incoming.bandLevel[c][j]);
            for (int j = 0; j < r; ++j) targetRaw[c][static_cast<std::size_t>(j)] = toPower(incoming.rawLevel[c][j]);
            if (bandsChanged) std::copy_n(targetBand[c].begin(), n, displayBand[c].begin());
            if (rawChanged) std::copy_n(targetRaw[c].begin(), r, displayRaw[c].begin());
        }

        copySpectrumSnapshot(display, incoming);

        if (jump) {
            lastUpdateTime = now;
            initialised = true;
            settled = false;
            return true;
        }
    } else {
        if (!initialised) return false;
        if (!dataLost && now - lastDataTime > dataTimeoutSeconds) {
            dataLost = true;
            for (int c = 0; c < 2; ++c) {
                std::fill(targetBand[c].begin(), targetBand[c].end(), 0.0f);
                std::fill(targetRaw[c].begin(), targetRaw[c].end(), 0.0f);
            }
        }
    }

    // Time constant 0.21714724 x T: a power falling toward 0 loses 20 dB in T.
    const double dt = std::max(now - lastUpdateTime, 0.0);
    lastUpdateTime = now;
    const double g = std::exp(-dt / (fallTime * 4.3429448190325175 / 20.0));
    const auto k = static_cast<float>(1.0 - g);

    bool visible = false;
    for (int c = 0; c < channels; ++c) {
        visible = smoothRow(displayBand[c].data(), targetBand[c].data(), display.bandLevel[c], bandCount, k) || visible;
        visible = smoothRow(displayRaw[c].data(), targetRaw[c].data(), display.rawLevel[c], rawCount, k) || visible;
    }
    if (channels == 1) std::copy_n(display.bandLevel[0], bandCount, display.bandLevel[1]);

    // Once nothing is left to show after the data stopped, one more repaint
    // clears the plot and then none until data returns.
    if (dataLost && !visible && settled) return false;
    settled = !visible;
    return true;
}

}  // namespace vanalume
