// 4x oversampling true-peak interpolation (polyphase FIR, 4 phases x 12 taps).
//
// Every input sample yields four interpolated values, one per phase. With the
// oldest sample under each phase's first coefficient, phase 3 lies earliest
// and phase 0 latest between the two samples five and six places back, so
// taking the phases in the order 3, 2, 1, 0 walks forward in time.
#pragma once

#include <cstdint>

enum { TRUE_PEAK_PHASES = 4, TRUE_PEAK_TAPS = 12 };

typedef double true_peak_table[TRUE_PEAK_PHASES][TRUE_PEAK_TAPS];

// The interpolation table for index 1; any other index gives null.
const true_peak_table* true_peak_fir(int index);

// Stores the sample in the circular history (12 doubles, index 0..11) and
// advances the index, which then points at the oldest sample.
inline void true_peak_push(double sample, double* history, std::int32_t* index) {
    history[*index] = sample;
    *index = (*index + 1) % TRUE_PEAK_TAPS;
}

// Output of one phase: the phase's first coefficient multiplies the oldest
// sample, its last the newest.
inline double true_peak_phase(const true_peak_table& table, int phase, const double* history, std::int32_t index) {
    const double* c = table[phase];
    double y = 0.0;
    std::int32_t k = index;
    for (int j = 0; j < TRUE_PEAK_TAPS; ++j) {
        y += c[j] * history[k];
        k = (k + 1 == TRUE_PEAK_TAPS) ? 0 : k + 1;
    }
    return y;
}

// Loudness meter step: push the sample, then raise the running maximum with
// the magnitude of each phase's output in turn.
void true_peak_step(const true_peak_table* table, double sample, double* history, std::int32_t* index,
                    double* maximum);

// The same as count calls of true_peak_step, one per sample in order, but
// computed a run of samples at a time (the phase sums vectorise across time).
// Leaves history, index and maximum exactly as the single steps would.
void true_peak_run(const true_peak_table* table, const double* samples, int count, double* history,
                   std::int32_t* index, double* maximum);
