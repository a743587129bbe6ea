// The spectrum display's ballistics. The engine publishes band and bin levels
// as measured; the editor feeds each refresh tick's copy through this smoother,
// whose displayed power follows the measured power with a first-order law
// whose time constant makes a falling curve lose 20 dB in the chosen Decay
// time (rising curves approach with the same constant). When data stops for
// more than half a second the targets drop to silence and the curves fall
// away. Peak hold and cumulative average are done by the engine; for them the
// data passes through unchanged. Message thread only; no allocation after
// construction.
#pragma once

#include "plugin/Published.h"

#include <vector>

namespace vanalume {

// The fall time (seconds for 20 dB) of a Decay value: 0.125, 0.25, 0.5, 1, 2,
// 4 and 10 s for 0..6; 0 for Peak, Avg and anything else.
double decaySeconds(int decay);

class DisplaySmoother {
public:
    DisplaySmoother();

    // Called on every refresh tick that is not held. incoming is the editor's
    // copy of the published snapshot (refreshed only when hasNew), display the
    // copy to draw, nowSeconds a monotonic clock. Writes the levels to draw
    // into display and returns true when the plot should be repainted.
    bool update(SpectrumSnapshot& display, const SpectrumSnapshot& incoming, bool hasNew, double nowSeconds);

    // Displayed and newest measured power (linear, 0 = nothing) per row.
    std::vector<float> displayBand[2];
    std::vector<float> displayRaw[2];
    std::vector<float> targetBand[2];
    std::vector<float> targetRaw[2];

    bool initialised = false;  // the state holds data of the current configuration
    bool dataLost = false;     // no new data for more than 0.5 s; targets cleared
    bool settled = false;      // the previous update found nothing visible
    std::int64_t configSequence = -1;  // configGeneration of the data in the state
    int channels = 0;          // rows in the state (1 or 2)
    int bandCount = 0;         // 0..kMaxBands
    int rawCount = 0;          // 0..kMaxRawBins
    double lastUpdateTime = 0.0;  // seconds of the last smoothing step
    double lastDataTime = 0.0;    // seconds of the last new data
};

}  // namespace vanalume
