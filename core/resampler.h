// Rational resampler to 48 kHz: a polyphase windowed-sinc FIR (Kaiser
// window) that converts 44.1, 88.2, 96, 176.4 and 192 kHz by L/M; at 48 kHz
// it copies.
#pragma once

#include <cstdint>

#include "conventions.h"

struct rs_resampler {
    std::int32_t in_rate;
    std::int32_t up;               // L
    std::int32_t down;             // M
    std::int32_t taps;             // prototype length N = 2 * half_width + 1
    std::int32_t taps_per_phase;   // P = ceil(N / L)
    std::int32_t half_width;       // c = M * g, the delay in samples at L * in_rate
    double beta;                   // Kaiser window parameter
    double transition_end_hz;      // stop band starts here
    double* coefs;                 // L rows of P taps, newest-first reversed; then the history
    double* history;               // 2 * P samples (every sample stored twice)
    std::int32_t write_pos;        // 0..P-1
    std::int32_t phase;            // 0..L-1, phase of the next output
    std::int32_t countdown;        // input samples still to take before the next output
};

// True for the six accepted input rates.
bool rs_rate_supported(int rate);

// A resampler for the input rate, reset. Null with CORE_ERR_RATE for a rate
// not accepted, CORE_ERR_NOMEM on allocation failure.
rs_resampler* rs_create(int in_rate, core_status* status);

// Releases the resampler; null allowed.
void rs_destroy(rs_resampler* rs);

// Clears the history and restarts the phase; null is ignored.
void rs_reset(rs_resampler* rs);

// ceil(n * L / M): the most outputs n inputs can produce from any state.
// -1 for a null resampler, a negative n, or a result of 2^31 or more.
int rs_max_output(const rs_resampler* rs, int n);

// The exact number of outputs the next n input samples produce from the
// current state; -1 for a null resampler or a negative n.
std::int64_t rs_output_count(const rs_resampler* rs, int n);

// Resamples n input doubles into output (capacity doubles). Returns the
// number of outputs; CORE_ERR_ARG for a null resampler, a negative n or a
// null input with positive n; CORE_ERR_SPACE (nothing changed) when the
// capacity, 0 for a null output, is below rs_output_count.
int rs_process(rs_resampler* rs, const double* input, int n, double* output, int capacity);

// The kernel of rs_process for a converting resampler (not 48 kHz): n > 0
// inputs into output, which has room for rs_output_count(rs, n) values;
// returns the number of outputs.
typedef int (*rs_process_fn)(rs_resampler* rs, const double* input, int n, double* output);

// The kernel rs_process uses at a processor level (isa.h); null when the
// processor lacks the level. For tests that compare the kernels of all levels.
rs_process_fn rs_process_kernel(int level);
