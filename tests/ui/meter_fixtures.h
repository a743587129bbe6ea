// Meter blocks as the engine publishes them for a few signals, shared by the
// meter panels' tests, pictures and benchmarks.
#pragma once

#include "plugin/Published.h"

#include <cmath>
#include <limits>

namespace vanalume::fixtures {

// A 1 kHz sine at -18 dBFS peak on every channel, measured for a minute:
// 0 VU at the default reference, -18 LUFS for stereo (-18 dBTP).
inline MeterSnapshot sineMinus18(int channels = 2) {
    MeterSnapshot b;
    b.channels = channels;
    b.vuMeterCount = channels == 1 ? 1 : 2;
    b.vuSource = channels == 6 ? 0 : -1;
    b.vuMarkerSeconds = 2.0;
    for (int i = 0; i < 2; ++i) {
        b.vuLevelDb[i] = 0.0;
        b.vuNeedle[i] = 1.0;
        b.vuMax[i] = 1.0;
    }
    const double mono = -21.01;  // one channel alone
    b.momentary = channels == 1 ? mono : channels == 6 ? -13.36 : -18.0;
    b.shortTerm = b.momentary;
    b.integrated = b.momentary;
    b.loudnessRange = 0.0;
    b.truePeakMax = -18.0;
    b.truePeakMax51 = channels == 6 ? -18.0 : 0.0;
    b.lfeTruePeak = channels == 6 ? -18.0 : 0.0;
    b.maxMomentary = b.momentary;
    b.target = -23.0;
    b.loudnessSeconds = 61.4;
    for (int i = 0; i < 6; ++i) {
        b.ppmLevelDb[i] = -18.0;
        b.ppmHoldDb[i] = -18.0;
    }
    return b;
}

// Nothing measured yet (silence after a reset).
inline MeterSnapshot silence(int channels = 2) {
    constexpr double none = -std::numeric_limits<double>::infinity();
    MeterSnapshot b;
    b.channels = channels;
    b.vuMeterCount = channels == 1 ? 1 : 2;
    b.vuSource = channels == 6 ? 0 : -1;
    b.vuMarkerSeconds = 2.0;
    for (int i = 0; i < 2; ++i) b.vuLevelDb[i] = -200.0;
    b.momentary = b.shortTerm = b.integrated = b.maxMomentary = none;
    b.truePeakMax = b.truePeakMax51 = b.lfeTruePeak = -200.0;
    b.target = -23.0;
    for (int i = 0; i < 6; ++i) b.ppmLevelDb[i] = b.ppmHoldDb[i] = -200.0;
    return b;
}

// Loud programme driven past full scale: the needle pinned beyond +3 VU,
// loudness well above the target and true peaks over 0 dBTP.
inline MeterSnapshot overs(int channels = 2) {
    MeterSnapshot b = sineMinus18(channels);
    b.vuLevelDb[0] = 4.6;
    b.vuLevelDb[1] = 2.2;
    b.vuNeedle[0] = std::pow(10.0, 4.6 / 20.0);
    b.vuNeedle[1] = std::pow(10.0, 2.2 / 20.0);
    b.vuMax[0] = std::pow(10.0, 5.5 / 20.0);
    b.vuMax[1] = std::pow(10.0, 2.9 / 20.0);
    b.momentary = -6.3;
    b.shortTerm = -7.1;
    b.integrated = -8.4;
    b.loudnessRange = 3.7;
    b.truePeakMax = 0.6;
    b.truePeakMax51 = 0.6;
    b.lfeTruePeak = -0.4;
    b.maxMomentary = -4.9;
    b.loudnessSeconds = 3725.2;
    return b;
}

// Speech-like programme: needles moving below 0 VU with the maxima above them.
inline MeterSnapshot programme(int channels = 2) {
    MeterSnapshot b = sineMinus18(channels);
    b.vuLevelDb[0] = -6.2;
    b.vuLevelDb[1] = -9.8;
    b.vuNeedle[0] = std::pow(10.0, -6.2 / 20.0);
    b.vuNeedle[1] = std::pow(10.0, -9.8 / 20.0);
    b.vuMax[0] = std::pow(10.0, -1.4 / 20.0);
    b.vuMax[1] = std::pow(10.0, -3.1 / 20.0);
    b.momentary = -21.7;
    b.shortTerm = -23.4;
    b.integrated = -24.1;
    b.loudnessRange = 7.9;
    b.truePeakMax = -3.2;
    b.truePeakMax51 = -3.2;
    b.lfeTruePeak = -11.5;
    b.maxMomentary = -16.8;
    b.loudnessSeconds = 754.0;
    return b;
}

}  // namespace vanalume::fixtures
