#include "resampler.h"

#include "isa.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// The vector helpers below are always inlined, so the warning about passing
// wide vectors by value between functions of different instruction sets
// does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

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
    // Zero-filled, on a cache line: the rows of the whole-number ratios
    // (one row) are then read in aligned vectors.
    const std::size_t block = std::size_t(L) * std::size_t(P) + 2 * std::size_t(P);
    const std::size_t bytes = (block * sizeof(double) + 63) / 64 * 64;
    double* mem = static_cast<double*>(std::aligned_alloc(64, bytes));
    if (mem != nullptr) std::memset(mem, 0, bytes);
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

typedef double v4d __attribute__((vector_size(32)));

inline __attribute__((always_inline)) v4d load4(const double* p) {
    v4d v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// Dot product with 32 partial sums, eight vectors of four: sum k of vector a
// takes the products i with i mod 32 = 4a + k. Independent sums keep the
// adds from waiting on each other; the order is fixed, so every instruction
// set gives the same result.
inline __attribute__((always_inline)) double dot(const double* x, const double* c, int count) {
    v4d s0 = {}, s1 = {}, s2 = {}, s3 = {}, s4 = {}, s5 = {}, s6 = {}, s7 = {};
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        s0 += load4(x + i) * load4(c + i);
        s1 += load4(x + i + 4) * load4(c + i + 4);
        s2 += load4(x + i + 8) * load4(c + i + 8);
        s3 += load4(x + i + 12) * load4(c + i + 12);
        s4 += load4(x + i + 16) * load4(c + i + 16);
        s5 += load4(x + i + 20) * load4(c + i + 20);
        s6 += load4(x + i + 24) * load4(c + i + 24);
        s7 += load4(x + i + 28) * load4(c + i + 28);
    }
    for (; i + 4 <= count; i += 4) s0 += load4(x + i) * load4(c + i);
    double tail = 0.0;
    for (; i < count; ++i) tail += x[i] * c[i];
    const v4d s = ((s0 + s1) + (s2 + s3)) + ((s4 + s5) + (s6 + s7));
    return ((s[0] + s[1]) + (s[2] + s[3])) + tail;
}

// Whole-number ratios (L = 1): every output uses the one row. Their dot
// products have eight partial sums (two vectors of four: sum k of vector a
// takes the products i with i mod 8 = 4a + k), the same for an output
// computed alone or beside others.
inline __attribute__((always_inline)) double dot_single(const double* x, const double* c, int count) {
    v4d s0 = {}, s1 = {};
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        s0 += load4(x + i) * load4(c + i);
        s1 += load4(x + i + 4) * load4(c + i + 4);
    }
    for (; i + 4 <= count; i += 4) s0 += load4(x + i) * load4(c + i);
    double tail = 0.0;
    for (; i < count; ++i) tail += x[i] * c[i];
    const v4d s = s0 + s1;
    return ((s[0] + s[1]) + (s[2] + s[3])) + tail;
}

// Four outputs whose windows start at x, x + M, x + 2M and x + 3M: each
// coefficient vector is loaded once for the four.
inline __attribute__((always_inline)) void dot_four(const double* x, int M, const double* c, int count, double* out) {
    v4d a0 = {}, a1 = {}, b0 = {}, b1 = {}, c0 = {}, c1 = {}, d0 = {}, d1 = {};
    const double* xa = x;
    const double* xb = x + M;
    const double* xc = x + 2 * M;
    const double* xd = x + 3 * M;
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const v4d k0 = load4(c + i), k1 = load4(c + i + 4);
        a0 += load4(xa + i) * k0;
        a1 += load4(xa + i + 4) * k1;
        b0 += load4(xb + i) * k0;
        b1 += load4(xb + i + 4) * k1;
        c0 += load4(xc + i) * k0;
        c1 += load4(xc + i + 4) * k1;
        d0 += load4(xd + i) * k0;
        d1 += load4(xd + i + 4) * k1;
    }
    for (; i + 4 <= count; i += 4) {
        const v4d k0 = load4(c + i);
        a0 += load4(xa + i) * k0;
        b0 += load4(xb + i) * k0;
        c0 += load4(xc + i) * k0;
        d0 += load4(xd + i) * k0;
    }
    double ta = 0.0, tb = 0.0, tc = 0.0, td = 0.0;
    for (; i < count; ++i) {
        ta += xa[i] * c[i];
        tb += xb[i] * c[i];
        tc += xc[i] * c[i];
        td += xd[i] * c[i];
    }
    const v4d a = a0 + a1, b = b0 + b1, cc = c0 + c1, d = d0 + d1;
    out[0] = ((a[0] + a[1]) + (a[2] + a[3])) + ta;
    out[1] = ((b[0] + b[1]) + (b[2] + b[3])) + tb;
    out[2] = ((cc[0] + cc[1]) + (cc[2] + cc[3])) + tc;
    out[3] = ((d[0] + d[1]) + (d[2] + d[3])) + td;
}

enum { kWindow = 1024 };  // doubles on the stack: P - 1 of history, then a run

// The whole-number ratios, whose rows (173 and 345 taps) leave room for runs
// of input in the window.
inline bool decimates(const rs_resampler* rs) { return rs->up == 1 && rs->taps_per_phase <= kWindow / 2; }

// The decimating loop (L = 1) for n > 0 inputs. Each run of input goes into
// a linear window after the last P - 1 samples of the history, so that the
// windows of several outputs are present at once; the history then takes
// the run's samples as the step-by-step loop would store them.
inline __attribute__((always_inline)) int decimate_body(rs_resampler* rs, const double* input, int n,
                                                         double* output) {
    const int M = rs->down, P = rs->taps_per_phase;
    double* hist = rs->history;
    const double* coefs = rs->coefs;
    int wp = rs->write_pos, countdown = rs->countdown;
    int produced = 0;
    double buf[kWindow];
    const int run = kWindow - (P - 1);
    for (int done = 0; done < n;) {
        const int len = n - done < run ? n - done : run;
        std::memcpy(buf, hist + wp + 1, sizeof(double) * std::size_t(P - 1));
        std::memcpy(buf + P - 1, input + done, sizeof(double) * std::size_t(len));
        // The output taken after the run's sample s has the window buf[s .. s + P - 1].
        int s = countdown - 1;
        for (; s + 3 * M < len; s += 4 * M, produced += 4) dot_four(buf + s, M, coefs, P, output + produced);
        for (; s < len; s += M) output[produced++] = dot_single(buf + s, coefs, P);
        countdown = s - len + 1;
        for (int i = 0; i < len; ++i) {
            const double x = input[done + i];
            hist[wp] = x;
            hist[wp + P] = x;
            if (++wp == P) wp = 0;
        }
        done += len;
    }
    rs->write_pos = wp;
    rs->countdown = countdown;
    return produced;
}

// The resampling loop for n > 0 inputs (capacity already checked); returns
// the number of outputs.
inline __attribute__((always_inline)) int process_body(rs_resampler* rs, const double* input, int n,
                                                        double* output) {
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

int process_baseline(rs_resampler* rs, const double* input, int n, double* output) {
    return decimates(rs) ? decimate_body(rs, input, n, output) : process_body(rs, input, n, output);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx2"))) int process_avx2(rs_resampler* rs, const double* input, int n, double* output) {
    return decimates(rs) ? decimate_body(rs, input, n, output) : process_body(rs, input, n, output);
}
#endif

rs_process_fn pick_process(int level) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (level >= CORE_ISA_AVX2) return process_avx2;
#endif
    (void)level;
    return process_baseline;
}

// Chosen during static initialisation, so the feeding thread never waits on
// a first-use guard.
const rs_process_fn chosen_process = pick_process(core_isa_level());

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

    return (chosen_process != nullptr ? chosen_process : process_baseline)(rs, input, n, output);
}

rs_process_fn rs_process_kernel(int level) { return core_isa_supported(level) ? pick_process(level) : nullptr; }
