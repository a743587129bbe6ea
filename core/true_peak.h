// 4x oversampling true-peak interpolation (polyphase FIR, 4 phases x 12 taps).
//
// Every input sample yields four interpolated values, one per phase. With the
// oldest sample under each phase's first coefficient, phase 3 lies earliest
// and phase 0 latest between the two samples five and six places back, so
// taking the phases in the order 3, 2, 1, 0 walks forward in time.
#pragma once

#include <cstdint>
#include <cstring>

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

// The kernel of true_peak_run for the table of index 1: the largest phase
// magnitude of the outputs [0, n) of buf (the 11 samples before the run,
// oldest first, then the n samples of the run) and maximum.
typedef double (*true_peak_run_max_fn)(const double* buf, int n, double maximum);

// The kernel true_peak_run uses at a processor level (isa.h); null when the
// processor lacks the level. For tests that compare the kernels of all levels.
true_peak_run_max_fn true_peak_run_max_kernel(int level);

// --- the folded form, for feeding paths that interpolate many samples ---
//
// The table is symmetric: phase 3 is phase 0 reversed and phase 2 is phase 1
// reversed. With a = c[p][j], b = c[p][11 - j] and the samples x, z under
// them, a x + b z = ((a + b)(x + z) + (a - b)(x - z)) / 2 while the mirrored
// phase gives b x + a z = (...) - (...) / 2. So with S the sum of the first
// products and D of the second, phases p and 3 - p are (S + D) / 2 and
// (S - D) / 2, and the larger magnitude of the two is (|S| + |D|) / 2: two
// sums of six products in place of two of twelve. The maximum equals that of
// the phase sums to within rounding.
struct true_peak_folded {
    double sum[2][6];   // c[p][j] + c[p][11 - j], phases 0 and 1
    double diff[2][6];  // c[p][j] - c[p][11 - j]
};

// The folded form of the table of index 1 (exact: its coefficients are short
// binary fractions); null for any other table.
const true_peak_folded* true_peak_fold(const true_peak_table* table);

// Magnitude of each lane: the sign bit cleared.
template <typename V>
inline __attribute__((always_inline)) void true_peak_abs(V* v) {
    typedef std::int64_t bits __attribute__((vector_size(sizeof(V))));
    bits b;
    std::memcpy(&b, v, sizeof(b));
    b &= INT64_MAX;
    std::memcpy(v, &b, sizeof(b));
}

// The folded sums for the outputs of one vector V of doubles (a GCC vector
// type of N lanes): lane q is the output whose newest sample is x[11 + q],
// x[q .. q + 11] being its history oldest first. step(j) for j = 0..5 in
// turn adds the products of the sample pair j (it reads x[j .. j + N - 1]
// and x[11 - j .. 11 - j + N - 1]); finish then raises each lane of
// *twice_max to twice the largest phase magnitude of its output. The steps
// are separate so that a caller can interleave them with other work. Each
// sum is kept in two halves (even and odd pairs) so that consecutive
// products need not wait for each other.
template <typename V>
struct true_peak_fold_sums {
    V s0a, s1a, d0a, d1a;  // pairs 0, 2, 4
    V s0b, s1b, d0b, d1b;  // pairs 1, 3, 5

    inline __attribute__((always_inline)) void step(const true_peak_folded& f, const double* x, int j) {
        V a, b;
        std::memcpy(&a, x + j, sizeof(a));
        std::memcpy(&b, x + 11 - j, sizeof(b));
        const V u = a + b, d = a - b;
        if (j == 0) {
            s0a = f.sum[0][0] * u;
            s1a = f.sum[1][0] * u;
            d0a = f.diff[0][0] * d;
            d1a = f.diff[1][0] * d;
        } else if (j == 1) {
            s0b = f.sum[0][1] * u;
            s1b = f.sum[1][1] * u;
            d0b = f.diff[0][1] * d;
            d1b = f.diff[1][1] * d;
        } else if ((j & 1) == 0) {
            s0a += f.sum[0][j] * u;
            s1a += f.sum[1][j] * u;
            d0a += f.diff[0][j] * d;
            d1a += f.diff[1][j] * d;
        } else {
            s0b += f.sum[0][j] * u;
            s1b += f.sum[1][j] * u;
            d0b += f.diff[0][j] * d;
            d1b += f.diff[1][j] * d;
        }
    }
    inline __attribute__((always_inline)) void finish(V* twice_max) {
        V s0 = s0a + s0b, s1 = s1a + s1b, d0 = d0a + d0b, d1 = d1a + d1b;
        true_peak_abs(&s0);
        true_peak_abs(&s1);
        true_peak_abs(&d0);
        true_peak_abs(&d1);
        const V p = s0 + d0;
        const V q = s1 + d1;
        const V r = p > q ? p : q;
        *twice_max = r > *twice_max ? r : *twice_max;
    }
};

// All six steps and the finish for the outputs of one vector (reads
// x[0 .. N + 10]).
template <typename V>
inline __attribute__((always_inline)) void true_peak_fold_max(const true_peak_folded& f, const double* x,
                                                              V* twice_max) {
    true_peak_fold_sums<V> s;
#pragma GCC unroll 6
    for (int j = 0; j < 6; ++j) s.step(f, x, j);
    s.finish(twice_max);
}
