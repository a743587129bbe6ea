#include "true_peak.h"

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
}  // namespace

const true_peak_table* true_peak_fir(int index) { return index == 1 ? &kTable : nullptr; }

void true_peak_step(const true_peak_table* table, double sample, double* history, std::int32_t* index,
                    double* maximum) {
    true_peak_push(sample, history, index);
    for (int p = 0; p < TRUE_PEAK_PHASES; ++p) {
        const double m = std::fabs(true_peak_phase(*table, p, history, *index));
        if (m > *maximum) *maximum = m;
    }
}

namespace {

typedef double v4d __attribute__((vector_size(32)));

// Largest phase-sum magnitude of outputs [0, n) from buf (11 past samples,
// then the run), eight outputs at a time in vector registers.
//
// The table is symmetric: phase 3 is phase 0 reversed and phase 2 is phase 1
// reversed. With a = c[p][j], b = c[p][11 - j] and the samples x, z under
// them, a x + b z = ((a + b)(x + z) + (a - b)(x - z)) / 2 while the mirrored
// phase gives b x + a z = (...) - (...) / 2. So with S the sum of the first
// products and D of the second, phases p and 3 - p are (S + D) / 2 and
// (S - D) / 2, and the larger magnitude of the two is (|S| + |D|) / 2: two
// sums of six products in place of two of twelve. The maximum equals that of
// the phase sums to within rounding.
struct folded_table {
    double sum[2][6];   // c[p][j] + c[p][11 - j]
    double diff[2][6];  // c[p][j] - c[p][11 - j]
};

inline __attribute__((always_inline)) double run_max_body(const true_peak_table& t, const folded_table& f,
                                                          const double* buf, int n, double m) {
    int i = 0;
    if (n >= 4) {
        const double m2 = 2.0 * m;
        v4d vm = {m2, m2, m2, m2};
        for (; i + 4 <= n; i += 4) {
            v4d s0 = {}, s1 = {}, d0 = {}, d1 = {};
            for (int j = 0; j < 6; ++j) {
                v4d x, z;
                std::memcpy(&x, buf + i + j, sizeof(x));
                std::memcpy(&z, buf + i + 11 - j, sizeof(z));
                const v4d u = x + z, d = x - z;
                s0 += f.sum[0][j] * u;
                s1 += f.sum[1][j] * u;
                d0 += f.diff[0][j] * d;
                d1 += f.diff[1][j] * d;
            }
            const v4d a = (s0 < 0 ? -s0 : s0) + (d0 < 0 ? -d0 : d0);
            const v4d b = (s1 < 0 ? -s1 : s1) + (d1 < 0 ? -d1 : d1);
            vm = a > vm ? a : vm;
            vm = b > vm ? b : vm;
        }
        for (int q = 0; q < 4; ++q) m = 0.5 * vm[q] > m ? 0.5 * vm[q] : m;
    }
    for (; i < n; ++i)
        for (int p = 0; p < TRUE_PEAK_PHASES; ++p) {
            double y = 0.0;
            for (int j = 0; j < TRUE_PEAK_TAPS; ++j) y += t[p][j] * buf[i + j];
            const double a = std::fabs(y);
            m = a > m ? a : m;
        }
    return m;
}

typedef double (*run_max_fn)(const true_peak_table&, const folded_table&, const double*, int, double);

double run_max_baseline(const true_peak_table& t, const folded_table& f, const double* buf, int n, double m) {
    return run_max_body(t, f, buf, n, m);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx2"))) double run_max_avx2(const true_peak_table& t, const folded_table& f,
                                                     const double* buf, int n, double m) {
    return run_max_body(t, f, buf, n, m);
}

run_max_fn pick_run_max() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? run_max_avx2 : run_max_baseline;
}
#else
run_max_fn pick_run_max() { return run_max_baseline; }
#endif

// Chosen during static initialisation, so the feeding thread never waits on
// a first-use guard.
const run_max_fn chosen_run_max = pick_run_max();

constexpr folded_table fold(const true_peak_table& t) {
    folded_table f{};
    for (int p = 0; p < 2; ++p)
        for (int j = 0; j < 6; ++j) {
            f.sum[p][j] = t[p][j] + t[p][11 - j];
            f.diff[p][j] = t[p][j] - t[p][11 - j];
        }
    return f;
}

// Exact: the coefficients are short binary fractions.
constexpr folded_table kFolded = fold(kTable);

}  // namespace

void true_peak_run(const true_peak_table* table, const double* samples, int count, double* history,
                   std::int32_t* index, double* maximum) {
    enum { kRun = 256, kPast = TRUE_PEAK_TAPS - 1 };
    // buf holds the 11 samples before the run (oldest first), then the run.
    double buf[kPast + kRun];
    for (int k = 0; k < kPast; ++k) buf[k] = history[(*index + 1 + k) % TRUE_PEAK_TAPS];
    if (table != &kTable) {  // no folded form prepared: plain steps
        for (int i = 0; i < count; ++i) true_peak_step(table, samples[i], history, index, maximum);
        return;
    }
    double m = *maximum;
    int done = 0;
    while (done < count) {
        const int n = count - done < kRun ? count - done : kRun;
        for (int i = 0; i < n; ++i) buf[kPast + i] = samples[done + i];
        m = (chosen_run_max != nullptr ? chosen_run_max : run_max_baseline)(*table, kFolded, buf, n, m);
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
