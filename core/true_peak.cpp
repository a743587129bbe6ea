#include "true_peak.h"

#include <cmath>

namespace {
// Interpolation filter for 4x oversampling: 48 taps split into four phases.
const true_peak_table kTable = {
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

void true_peak_run(const true_peak_table* table, const double* samples, int count, double* history,
                   std::int32_t* index, double* maximum) {
    enum { kRun = 256, kPast = TRUE_PEAK_TAPS - 1 };
    // buf holds the 11 samples before the run (oldest first), then the run.
    double buf[kPast + kRun];
    for (int k = 0; k < kPast; ++k) buf[k] = history[(*index + 1 + k) % TRUE_PEAK_TAPS];
    double m = *maximum;
    int done = 0;
    while (done < count) {
        const int n = count - done < kRun ? count - done : kRun;
        for (int i = 0; i < n; ++i) buf[kPast + i] = samples[done + i];
        for (int p = 0; p < TRUE_PEAK_PHASES; ++p) {
            const double* c = (*table)[p];
            double pm = 0.0;
            // Output i has its oldest sample at buf[i] and its newest at buf[i + 11].
            for (int i = 0; i < n; ++i) {
                double y = 0.0;
                for (int j = 0; j < TRUE_PEAK_TAPS; ++j) y += c[j] * buf[i + j];
                const double a = std::fabs(y);
                pm = a > pm ? a : pm;
            }
            if (pm > m) m = pm;
        }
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
