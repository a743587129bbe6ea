#include "resampler.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

struct rate_row {
    int rate, up, down;
};

const rate_row kRates[] = {
    {44100, 160, 147}, {48000, 1, 1}, {88200, 80, 147}, {96000, 1, 2}, {176400, 40, 147}, {192000, 1, 4},
};

const rate_row* find_rate(int rate) {
    for (const auto& r : kRates)
        if (r.rate == rate) return &r;
    return nullptr;
}

const double kPi = 3.14159265358979323846;
const double kBeta = 11.16326;          // Kaiser beta for 110 dB stop-band attenuation
const double kPassEndHz = 20000.0;

// Modified Bessel function of the first kind, order 0, from its power series.
double bessel_i0(double x) {
    double sum = 1.0, term = 1.0;
    const double half = x / 2.0;
    for (int k = 1; k < 500; ++k) {
        const double q = half / double(k);
        term *= q * q;
        sum += term;
        if (term < 1e-21 * sum) break;
    }
    return sum;
}

// Builds the polyphase coefficient rows; false on allocation failure.
bool design(rs_resampler* rs) {
    const int L = rs->up, M = rs->down;
    const double fs = rs->in_rate;
    const double E = std::fmin(fs * 0.5, 24000.0);
    rs->transition_end_hz = E;
    rs->beta = kBeta;

    // Kaiser's length estimate for 110.05 dB, the transition width taken at
    // the upsampled rate L * fs; half the length, in whole multiples of M, is
    // the delay, which is then a whole number of 48 kHz samples.
    const double f = 102.05 / (2.285 * 2.0 * kPi * (E - kPassEndHz) / (double(L) * fs)) / (2.0 * M);
    int g = int(std::ceil(f));
    if (g < 1) g = 1;
    const int c = M * g;
    const int N = 2 * c + 1;
    const int P = (L + N - 1) / L;
    rs->half_width = c;
    rs->taps = N;
    rs->taps_per_phase = P;

    double* h = static_cast<double*>(std::malloc(sizeof(double) * std::size_t(N)));
    if (h == nullptr) return false;
    const std::size_t block = std::size_t(L) * std::size_t(P) + 2 * std::size_t(P);
    double* mem = core_alloc_array<double>(block);
    if (mem == nullptr) {
        std::free(h);
        return false;
    }

    const double d = (E + kPassEndHz) / 2.0 / (double(L) * fs);
    const double i0_beta = bessel_i0(kBeta);
    for (int j = -c; j <= c; ++j) {
        const double s = j == 0 ? 2.0 * d : std::sin(2.0 * kPi * d * j) / (kPi * j);
        const double r = double(j) / double(c);
        const double w = bessel_i0(kBeta * std::sqrt(std::fmax(0.0, 1.0 - r * r))) / i0_beta;
        h[j + c] = w * s;
    }
    // Unity DC gain for every phase.
    for (int m = 0; m < L; ++m) {
        double sum = 0.0;
        for (int k = m; k < N; k += L) sum += h[k];
        if (sum != 0.0)
            for (int k = m; k < N; k += L) h[k] /= sum;
    }
    // Row m: the phase's taps in reverse order, so the oldest sample of the
    // history window meets the last tap; zero-padded to P.
    for (int m = 0; m < L; ++m) {
        double* row = mem + std::size_t(m) * std::size_t(P);
        for (int i = 0; i < P; ++i) {
            const long k = long(m) + long(L) * long(P - 1 - i);
            row[i] = k < N ? h[k] : 0.0;
        }
    }
    std::free(h);
    rs->coefs = mem;
    rs->history = mem + std::size_t(L) * std::size_t(P);
    return true;
}

// Dot product with four partial sums, so that the multiply-adds of
// neighbouring taps do not wait on each other.
inline double dot(const double* x, const double* c, int count) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        s0 += x[i] * c[i];
        s1 += x[i + 1] * c[i + 1];
        s2 += x[i + 2] * c[i + 2];
        s3 += x[i + 3] * c[i + 3];
    }
    for (; i < count; ++i) s0 += x[i] * c[i];
    return (s0 + s1) + (s2 + s3);
}

}  // namespace

bool rs_rate_supported(int rate) { return find_rate(rate) != nullptr; }

rs_resampler* rs_create(int in_rate, core_status* status) {
    const rate_row* row = find_rate(in_rate);
    if (row == nullptr) {
        core_set_status(status, CORE_ERR_RATE);
        return nullptr;
    }
    rs_resampler* rs = core_alloc_object<rs_resampler>();
    if (rs == nullptr) {
        core_set_status(status, CORE_ERR_NOMEM);
        return nullptr;
    }
    rs->in_rate = row->rate;
    rs->up = row->up;
    rs->down = row->down;
    if (!(row->up == 1 && row->down == 1) && !design(rs)) {
        std::free(rs);
        core_set_status(status, CORE_ERR_NOMEM);
        return nullptr;
    }
    rs_reset(rs);
    core_set_status(status, CORE_OK);
    return rs;
}

void rs_destroy(rs_resampler* rs) {
    if (rs == nullptr) return;
    std::free(rs->coefs);
    std::free(rs);
}

void rs_reset(rs_resampler* rs) {
    if (rs == nullptr) return;
    if (rs->history != nullptr)
        std::memset(rs->history, 0, sizeof(double) * 2 * std::size_t(rs->taps_per_phase));
    rs->write_pos = 0;
    rs->phase = 0;
    rs->countdown = 1;
}

int rs_max_output(const rs_resampler* rs, int n) {
    if (rs == nullptr || n < 0) return -1;
    const std::int64_t r = (std::int64_t(rs->up) * n + rs->down - 1) / rs->down;
    if (r >= (std::int64_t(1) << 31)) return -1;
    return int(r);
}

std::int64_t rs_output_count(const rs_resampler* rs, int n) {
    if (rs == nullptr || n < 0) return -1;
    if (rs->up == 1 && rs->down == 1) return n;
    if (n < rs->countdown) return 0;
    const std::int64_t L = rs->up, M = rs->down;
    return (L * (std::int64_t(n) - rs->countdown + 1) - rs->phase - 1) / M + 1;
}

int rs_process(rs_resampler* rs, const double* input, int n, double* output, int capacity) {
    if (rs == nullptr || n < 0 || (input == nullptr && n > 0)) return CORE_ERR_ARG;
    if (n == 0) return 0;
    const std::int64_t available = output == nullptr ? 0 : capacity;
    const std::int64_t needed = rs_output_count(rs, n);
    if (available < needed) return CORE_ERR_SPACE;

    if (rs->up == 1 && rs->down == 1) {
        std::memmove(output, input, sizeof(double) * std::size_t(n));
        return n;
    }

    const int L = rs->up, M = rs->down, P = rs->taps_per_phase;
    double* hist = rs->history;
    const double* coefs = rs->coefs;
    int wp = rs->write_pos, phase = rs->phase, countdown = rs->countdown;
    int produced = 0;
    for (int s = 0; s < n; ++s) {
        const double x = input[s];
        hist[wp] = x;
        hist[wp + P] = x;
        --countdown;
        while (countdown == 0) {
            // history[wp + 1 .. wp + P]: the last P samples, oldest first.
            const double* h = hist + wp + 1;
            const double* c = coefs + std::size_t(phase) * std::size_t(P);
            output[produced++] = dot(h, c, P);
            countdown = (M + phase) / L;
            phase = (M + phase) % L;
        }
        if (++wp == P) wp = 0;
    }
    rs->write_pos = wp;
    rs->phase = phase;
    rs->countdown = countdown;
    return produced;
}
