// Test rig for the analysis engine: an engine prepared for a rate and layout
// whose worker is stopped again, so that a test drives the worker's passes
// itself on the same thread that feeds the audio (deterministic order).
#pragma once

#include "plugin/Analysis.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace enginetest {

using vanalume::Analysis;
using vanalume::ViewState;

constexpr double kTwoPi = 6.283185307179586;

inline double dbOf(double amplitude) { return 20.0 * std::log10(amplitude); }

struct Rig {
    ViewState vs;
    std::unique_ptr<Analysis> engine;
    double rate = 48000.0;
    int layout = 2;
    long long position = 0;  // samples fed so far (per channel)

    Rig() { engine = std::make_unique<Analysis>(vs); }

    // Prepares the engine, then stops its worker: passes run on the caller.
    void prepare(double r, int channels) {
        rate = r;
        layout = channels;
        position = 0;
        engine->prepare(r, channels);
        engine->worker->stopThread(2000);
    }

    void showOnly(std::initializer_list<int> tools) {
        for (auto& s : vs.show) s.store(false);
        for (int t : tools) vs.show[t].store(true);
        vs.spectrumConfigCounter.fetch_add(1);
    }
    void showAll() {
        for (auto& s : vs.show) s.store(true);
        vs.spectrumConfigCounter.fetch_add(1);
    }

    void pass() { engine->runWorkerPass(); }
    // A pass whose meter publication reads the loudness meters regardless of
    // the wall-clock cadence.
    void passReadingLoudness() {
        engine->lastLoudnessReadMs = 0.0;
        engine->runWorkerPass();
    }

    // Feeds `seconds` of a signal given per channel and sample position
    // through pushStereo (layout 1 or 2) or pushSurround (layout 6), in
    // blocks, with a worker pass after every block.
    void feed(double seconds, const std::function<double(int, long long)>& signal, int block = 480,
              bool passes = true) {
        const int channels = layout == 6 ? 6 : layout;
        std::vector<std::vector<float>> buf(6, std::vector<float>(static_cast<size_t>(block)));
        long long remaining = static_cast<long long>(std::llround(seconds * rate));
        while (remaining > 0) {
            const int n = static_cast<int>(std::min<long long>(block, remaining));
            for (int c = 0; c < channels; ++c) {
                float* out = buf[static_cast<size_t>(c)].data();
                for (int i = 0; i < n; ++i) out[i] = static_cast<float>(signal(c, position + i));
            }
            if (layout == 6) {
                const float* ptrs[6];
                for (int c = 0; c < 6; ++c) ptrs[c] = buf[static_cast<size_t>(c)].data();
                engine->pushSurround(ptrs, n);
            } else {
                engine->pushStereo(buf[0].data(), layout == 2 ? buf[1].data() : nullptr, n);
            }
            position += n;
            remaining -= n;
            if (passes) pass();
        }
    }

    // A sine of the given peak amplitude (dBFS) and frequency on the chosen
    // channels (bit c of mask), silence elsewhere.
    std::function<double(int, long long)> sine(double dbfs, double hz, unsigned mask = 0x3f) const {
        const double a = std::pow(10.0, dbfs / 20.0);
        const double w = kTwoPi * hz / rate;
        return [a, w, mask](int c, long long i) { return ((mask >> c) & 1u) ? a * std::sin(w * double(i)) : 0.0; };
    }
};

// The index of the band whose centre is nearest to hz.
inline int bandNear(const vanalume::SpectrumSnapshot& s, double hz) {
    int best = 0;
    for (int i = 1; i < s.bandCount; ++i)
        if (std::abs(std::log(s.bandCentre[i] / hz)) < std::abs(std::log(s.bandCentre[best] / hz))) best = i;
    return best;
}

inline int loudestBand(const vanalume::SpectrumSnapshot& s, int row) {
    int best = 0;
    for (int i = 1; i < s.bandCount; ++i)
        if (s.bandLevel[row][i] > s.bandLevel[row][best]) best = i;
    return best;
}

}  // namespace enginetest
