// Spectrum snapshots and spectrograph columns for the plot view's tests,
// pictures and benchmarks, measured by the real analysis engine from a
// -18 dBFS 1 kHz sine, pink noise (stereo: the right channel 6 dB louder
// above 2 kHz) or silence. The engine's worker is stopped: its passes run on
// the calling thread, so the data are the same on every run.
#pragma once

#include "plugin/Analysis.h"
#include "plugin/Published.h"
#include "plugin/Settings.h"
#include "plugin/ViewState.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace plotfixture {

enum class Signal { sine, pink, silence };

struct Setup {
    Signal signal = Signal::pink;
    int bands = vanalume::bandsThird;
    int channels = 2;      // 1, 2 or 6 (L R C LFE Ls Rs)
    int weighting = 0;     // 0 Z, 1 A, 2 C
    int fftOption = 3;     // 2048 .. 32768 as options 0..4
    double seconds = 1.0;  // audio fed
    double rate = 48000.0;
    int decay = vanalume::decaySlow;
};

struct Fixture {
    std::unique_ptr<vanalume::SpectrumSnapshot> snapshot = vanalume::makeSpectrumSnapshot();
    std::vector<vanalume::SpectrographColumn> columns;
};

// Pink noise by Paul Kellet's filter over a fixed-seed white noise.
class Pink {
public:
    explicit Pink(std::uint32_t seed) : state(seed) {}
    double next() {
        state = state * 1664525u + 1013904223u;
        const double white = (static_cast<double>(state >> 8) / 16777216.0) * 2.0 - 1.0;
        b0 = 0.99886 * b0 + white * 0.0555179;
        b1 = 0.99332 * b1 + white * 0.0750759;
        b2 = 0.96900 * b2 + white * 0.1538520;
        b3 = 0.86650 * b3 + white * 0.3104856;
        b4 = 0.55000 * b4 + white * 0.5329522;
        b5 = -0.7616 * b5 - white * 0.0168980;
        const double out = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
        b6 = white * 0.115926;
        return out * 0.05;
    }

private:
    std::uint32_t state;
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
};

inline Fixture make(const Setup& s) {
    using namespace vanalume;
    ViewState vs;
    vs.setSetting(rowFftSize, s.fftOption);
    vs.setSetting(rowPlotWeighting, s.weighting);
    vs.bands.store(s.bands);
    vs.decay.store(s.decay);
    vs.style.store(styleBarsFft);
    for (auto& shown : vs.show) shown.store(true);
    vs.spectrumConfigCounter.fetch_add(1);
    Analysis engine(vs);
    engine.prepare(s.rate, s.channels);
    engine.worker->stopThread(2000);

    Fixture f;
    const int block = 480;
    const int channels = s.channels;
    std::vector<std::vector<float>> buf(6, std::vector<float>(block));
    Pink pinks[6] = {Pink(1), Pink(2), Pink(3), Pink(4), Pink(5), Pink(6)};
    double hp[6] = {};  // one-pole high-pass state for the brighter right channel
    double prev[6] = {};
    const double amplitude = std::pow(10.0, -18.0 / 20.0);
    const long long total = std::llround(s.seconds * s.rate);
    SpectrographColumn column{};
    for (long long pos = 0; pos < total; pos += block) {
        const int n = static_cast<int>(std::min<long long>(block, total - pos));
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i) {
                double v = 0.0;
                if (s.signal == Signal::sine) {
                    v = amplitude * std::sin(2.0 * 3.141592653589793 * 1000.0 * static_cast<double>(pos + i) / s.rate);
                    if (c == 1) v *= 0.5;
                } else if (s.signal == Signal::pink) {
                    v = pinks[c].next();
                    if (c == 1) {  // add a 6 dB brighter top: pink plus its high-passed copy
                        hp[c] = 0.75 * (hp[c] + v - prev[c]);
                        prev[c] = v;
                        v += hp[c];
                    }
                    if (channels == 6 && c == 3) {  // a loud LFE below about 120 Hz
                        hp[c] += 0.016 * (v * 8.0 - hp[c]);
                        prev[c] += 0.016 * (hp[c] - prev[c]);
                        v = prev[c];
                    }
                }
                buf[static_cast<size_t>(c)][static_cast<size_t>(i)] = static_cast<float>(v);
            }
        if (channels == 6) {
            const float* ptrs[6];
            for (int c = 0; c < 6; ++c) ptrs[c] = buf[static_cast<size_t>(c)].data();
            engine.pushSurround(ptrs, n);
        } else {
            engine.pushStereo(buf[0].data(), channels == 2 ? buf[1].data() : nullptr, n);
        }
        engine.runWorkerPass();
        while (engine.popSpectrographColumn(column)) f.columns.push_back(column);
        engine.copyPublishedSpectrum(*f.snapshot);
    }
    return f;
}

// The fixture of a setup, measured once per program and kept.
inline const Fixture& cached(const Setup& s) {
    using Key = std::tuple<int, int, int, int, int, double, double, int>;
    static std::map<Key, std::unique_ptr<Fixture>> cache;
    auto& slot = cache[Key{static_cast<int>(s.signal), s.bands, s.channels, s.weighting, s.fftOption, s.seconds,
                           s.rate, s.decay}];
    if (!slot) slot = std::make_unique<Fixture>(make(s));
    return *slot;
}

inline Fixture make(Signal signal, int bands = vanalume::bandsThird, int channels = 2) {
    Setup s;
    s.signal = signal;
    s.bands = bands;
    s.channels = channels;
    return make(s);
}

}  // namespace plotfixture
