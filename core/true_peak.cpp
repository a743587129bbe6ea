/*
 * Computes the running 4x-oversampled true-peak maximum with a four-phase, 12-tap interpolation
 * table, either one sample at a time or in runs. true_peak_run copies the 11 past samples from the
 * circular history into a linear buffer. It feeds that buffer, in runs of up to 256 samples, to a
 * kernel picked once at static initialisation by processor level. It then rewrites the history to
 * match what single steps would leave. Only the index-1 table has a folded form for the kernels,
 * so any other table takes the plain per-sample path.
 */
#include "true_peak.h"

#include "isa.h"

#include <cmath>
#include <cstring>

namespace {
// Interpolation filter for 4x oversampling: 48 taps split into four phases.
constexpr true_peak_table kTable = {
    {0.0017089843750, 0.0109863281250, -0.0196533203125, 0.0332031250000, -0.0594482421875, 0.1373291015625,
     0.9721679687500, -0.1022949218750, 0.0476074218750, -0.0266113281250, 0.0148925781250, -0.0083007812500},
    {-0.0291748046875, 0.0292968750000, -0.0517578125000, 0.0891113281250, -0.1665039062500, 0.4650878906250,
     0.7797851562500, -0.2003173828125, 0.1015625000000, -0.0582275390625, 0.0330810546875, -0.0189208984375},
    {-0.0189208984375, 0.0330810546875, -0.0582275390625, 0.1015625000000, -0.2003173828125, 0.7797851562500,
     0.4650878906250, -0.1665039062500, 0.0891113281250, -0.0517578125000, 0.0292968750000, -0.0291748046875},
    {-0.0083007812500, 0.0148925781250, -0.0266113281250, 0.0476074218750, -0.1022949218750, 0.9721679687500,
     0.1373291015625, -0.0594482421875, 0.0332031250000, -0.0196533203125, 0.0109863281250, 0.0017089843750},
};

// Only phases 0 and 1 are folded, because phases 2 and 3 are their mirror images and their outputs
// come from the same sums and differences.
constexpr true_peak_folded fold(const true_peak_table& t) {
    true_peak_folded f{};
    for (int p = 0; p < 2; ++p)
        for (int j = 0; j < 6; ++j) {
            f.sum[p][j] = t[p][j] + t[p][11 - j];
            f.diff[p][j] = t[p][j] - t[p][11 - j];
        }
    return f;
}

constexpr true_peak_folded kFolded = fold(kTable);
}  // namespace

const true_peak_table* true_peak_fir(int index) { return index == 1 ? &kTable : nullptr; }

const true_peak_folded* true_peak_fold(const true_peak_table* table) { return table == &kTable ? &kFolded : nullptr; }

void true_peak_step(const true_peak_table* table, double sample, double* history, std::int32_t* index,
                    double* maximum) {
    true_peak_push(sample, history, index);
    for (int p = 0; p < TRUE_PEAK_PHASES; ++p) {
        const double m = std::fabs(true_peak_phase(*table, p, history, *index));
        if (m > *maximum) *maximum = m;
    }
}

namespace {

typedef double v2d __attribute__((vector_size(16)));
typedef double v4d __attribute__((vector_size(32)));
typedef double v8d __attribute__((vector_size(64)));

// Largest phase-sum magnitude of outputs [0, n) from buf (11 past samples,
// then the run), N outputs at a time in vector registers, the rest one by one.
template <typename V, int N>
inline __attribute__((always_inline)) double run_max_body(const double* buf, int n, double m) {
    int i = 0;
    if (n >= N) {
        V vm;
        // The folded kernel tracks twice the maximum, so the running maximum enters doubled and is
        // halved when the lanes are merged below.
        for (int q = 0; q < N; ++q) vm[q] = 2.0 * m;
        for (; i + N <= n; i += N) true_peak_fold_max(kFolded, buf + i, &vm);
        for (int q = 0; q < N; ++q) m = 0.5 * vm[q] > m ? 0.5 * vm[q] : m;
    }
    // Outputs left after the last whole vector use the unfolded table directly: with n = 10 and N
    // = 4, those are outputs 8 and 9.
    for (; i < n; ++i)
        for (int p = 0; p < TRUE_PEAK_PHASES; ++p) {
            double y = 0.0;
            for (int j = 0; j < TRUE_PEAK_TAPS; ++j) y += kTable[p][j] * buf[i + j];
            const double a = std::fabs(y);
            m = a > m ? a : m;
        }
    return m;
}

double run_max_baseline(const double* buf, int n, double m) { return run_max_body<v2d, 2>(buf, n, m); }

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// Products and sums fuse into single roundings where the processor can.
__attribute__((target("avx2,fma"), optimize("fp-contract=fast"))) double run_max_avx2(const double* buf, int n,
                                                                                      double m) {
    return run_max_body<v4d, 4>(buf, n, m);
}

__attribute__((target("avx2,fma,avx512f"), optimize("fp-contract=fast"))) double run_max_avx512(const double* buf,
                                                                                                int n, double m) {
    return run_max_body<v8d, 8>(buf, n, m);
}
#endif

// The highest supported level is tried first, and on other compilers or targets every level gets
// the two-lane baseline.
true_peak_run_max_fn pick_run_max(int level) {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    if (level >= CORE_ISA_AVX512) return run_max_avx512;
    if (level >= CORE_ISA_AVX2) return run_max_avx2;
#endif
    (void)level;
    return run_max_baseline;
}

// Chosen during static initialisation, so the feeding thread never waits on
// a first-use guard.
const true_peak_run_max_fn chosen_run_max = pick_run_max(core_isa_level());

}  // namespace

void true_peak_run(const true_peak_table* table, const double* samples, int count, double* history,
                   std::int32_t* index, double* maximum) {
    enum { kRun = 256, kPast = TRUE_PEAK_TAPS - 1 };
    if (table != &kTable) {  // no folded form prepared: plain steps
        for (int i = 0; i < count; ++i) true_peak_step(table, samples[i], history, index, maximum);
        return;
    }
    // buf holds the 11 samples before the run (oldest first), then the run.
    double buf[kPast + kRun];
    // The index points at the oldest sample, so starting one past it yields the newest 11, oldest
    // first. Each output needs only the 11 samples before it plus its own.
    for (int k = 0; k < kPast; ++k) buf[k] = history[(*index + 1 + k) % TRUE_PEAK_TAPS];
    double m = *maximum;
    int done = 0;
    while (done < count) {
        const int n = count - done < kRun ? count - done : kRun;
        for (int i = 0; i < n; ++i) buf[kPast + i] = samples[done + i];
        // A null pointer means this call came before this file's dynamic initialisation ran, since
        // namespace-scope objects are zeroed first, so the baseline is used then.
        m = (chosen_run_max != nullptr ? chosen_run_max : run_max_baseline)(buf, n, m);
        // The run's last 11 samples become the past of the next run: with count = 300, the second
        // run of 44 starts after samples 245..255.
        for (int k = 0; k < kPast; ++k) buf[k] = buf[n + k];
        done += n;
    }
    if (count > 0) {
        // The newest 12 samples, oldest first, with the index on the oldest.
        history[0] = count >= TRUE_PEAK_TAPS ? samples[count - TRUE_PEAK_TAPS] : history[(*index + count) % TRUE_PEAK_TAPS];
        for (int k = 1; k < TRUE_PEAK_TAPS; ++k) history[k] = buf[k - 1];
        *index = 0;
    }
    *maximum = m;
}

true_peak_run_max_fn true_peak_run_max_kernel(int level) {
    // Unlike pick_run_max, this gives null rather than a lower kernel when the processor lacks the
    // level.
    return core_isa_supported(level) ? pick_run_max(level) : nullptr;
}
