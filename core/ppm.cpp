#include "ppm.h"

#include <cmath>
#include <cstring>
#include <type_traits>

// The vector helpers below are always inlined, so the warning about passing
// wide vectors by value between functions of different instruction sets
// does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

constexpr double kLn10 = 2.302585092994046;
constexpr double kFlush = 1e-20;

bool in_range(double v, double lo, double hi) { return core_real_ok_strict(v) && v >= lo && v <= hi; }

void fill_common(ppm_config* c, int sample_rate) {
    *c = ppm_config{};
    c->sample_rate = sample_rate;
    c->channels = 2;
    c->oversample = true;
    c->hold_forever = false;
    c->over_threshold = 1.0;
    c->over_samples = 1;
    c->reference_dbfs = -18.0;
}

void fill_ballistics(ppm_config* c, std::int32_t mode, double tau1, double tau2, double mix, double release_db,
                     double release_s, double hold_s, std::int32_t scale) {
    c->mode = mode;
    c->attack_tau1 = tau1;
    c->attack_tau2 = tau2;
    c->mix = mix;
    c->release_db = release_db;
    c->release_s = release_s;
    c->hold_s = hold_s;
    c->scale = scale;
}

// The feed path works on runs of up to kRun input samples, in four stages:
//
//  1. per channel: non-finite samples become silence, overs are counted;
//  2. per channel: the detector's input magnitudes (the sample's, or the
//     four interpolated values in time order);
//  3. all channels at once: the detector, one vector lane per channel;
//  4. per channel: hold and block peak from the levels of stage 3.
//
// The detector is a chain of dependent steps (each needs the previous
// state), so one channel at a time leaves the processor waiting on it;
// running every channel in its own lane keeps several chains in flight. Each
// lane does exactly the arithmetic of the one-channel steps, in the same
// order, so the readings are the same to the last bit.
enum { kRun = 32, kTaps = TRUE_PEAK_TAPS };

typedef double v4d __attribute__((vector_size(32)));
typedef std::int64_t v4l __attribute__((vector_size(32)));

// Lane groups: two lanes for one or two channels, eight for six, held as an
// array of native vectors (v2d, or v4d where AVX2 serves) so that every
// operation stays a whole-register one.
typedef double v2d __attribute__((vector_size(16)));

// The interpolation table by tap: column j holds the j-th coefficient of
// phases 0..3, so the four phase sums of one sample run side by side.
struct tap_columns {
    v4d col[TRUE_PEAK_TAPS];
};

inline void make_columns(const true_peak_table& t, tap_columns& c) {
    for (int j = 0; j < TRUE_PEAK_TAPS; ++j) c.col[j] = v4d{t[0][j], t[1][j], t[2][j], t[3][j]};
}

// The detector's coefficients.
struct detector {
    double attack1, attack2, weight1, weight2, release;
};

struct channel_run {
    double over_threshold;
    std::int32_t over_samples;
    std::int64_t hold_samples;
    bool hold_forever;
};

// Stage 1: the run's samples as doubles (non-finite ones as silence) into
// out, counting overs; x null is silence.
inline void take_samples(ppm_channel& ch, const channel_run& k, const float* x, int n, double* out) {
    if (x == nullptr) {
        for (int i = 0; i < n; ++i) out[i] = 0.0;
        ch.over_run = 0;  // the threshold is above 0
        return;
    }
    float top = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float f = x[i];
        const float a = std::fabs(f);
        const float v = a <= 3.40282347e38f ? f : 0.0f;  // false for NaN and infinities
        out[i] = v;
        const float m = std::fabs(v);
        top = m > top ? m : top;
    }
    if (double(top) < k.over_threshold) {  // the common case: no sample is over
        ch.over_run = 0;
        return;
    }
    std::int32_t run = ch.over_run;
    std::int64_t events = ch.over_events;
    for (int i = 0; i < n; ++i) {
        if (std::fabs(out[i]) >= k.over_threshold) {
            if (run < k.over_samples && ++run == k.over_samples) ++events;
        } else {
            run = 0;
        }
    }
    ch.over_run = run;
    ch.over_events = events;
}

// Stage 2 with oversampling: lin holds the 12 samples before the run, then
// the run's n samples. For sample i the history (oldest first) is
// lin[i+1..i+12], and each phase is summed over it oldest sample first, as the
// table-driven phase sums do. Writes the four magnitudes in time order
// (phases 3, 2, 1, 0) into lane `lane` of vin. In sample-peak mode the last
// of them also takes the input sample five samples back, so that the
// oversampled reading never falls below the sample peak.
template <int Mode, int G>
inline __attribute__((always_inline)) void interpolate_run(const tap_columns& t, const double* lin, int n,
                                                            double* vin, int lane) {
    const v4l magnitude = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL, 0x7fffffffffffffffLL, 0x7fffffffffffffffLL};
    for (int i = 0; i < n; ++i) {
        const double* w = lin + i + 1;
        v4d y = {0.0, 0.0, 0.0, 0.0};
        for (int j = 0; j < TRUE_PEAK_TAPS; ++j) y += t.col[j] * w[j];
        const v4d a = reinterpret_cast<v4d>(reinterpret_cast<v4l>(y) & magnitude);
        double* o = vin + std::size_t(4 * i) * G + lane;
        o[0] = a[3];
        o[G] = a[2];
        o[2 * G] = a[1];
        if (Mode == PPM_MODE_SAMPLE_PEAK) {
            const double h = std::fabs(w[6]);
            o[3 * G] = h > a[0] ? h : a[0];
        } else {
            o[3 * G] = a[0];
        }
    }
}

template <typename N>
inline __attribute__((always_inline)) N splat(double v) {
    N r;
    for (unsigned c = 0; c < sizeof(N) / sizeof(double); ++c) r[c] = v;
    return r;
}

template <typename N>
inline __attribute__((always_inline)) N load(const double* p) {
    N r;
    std::memcpy(&r, p, sizeof(r));
    return r;
}

template <typename N>
inline __attribute__((always_inline)) void store(double* p, N v) {
    std::memcpy(p, &v, sizeof(v));
}

template <typename N>
inline __attribute__((always_inline)) N vmax(N a, N b) {
    return a > b ? a : b;
}

// True when any lane of a comparison's mask is set.
template <typename M>
inline __attribute__((always_inline)) bool any_lane(M m) {
    std::int64_t a = 0;
    for (unsigned c = 0; c < sizeof(M) / sizeof(std::int64_t); ++c) a |= m[c];
    return a != 0;
}

// Stage 3: the detector over n input samples in every lane; vin holds S
// magnitudes per sample (S = 4 with oversampling, else 1), lane-interleaved
// G to a row. Writes the level after each input sample into lvl (G to a
// row). The lanes are K native vectors of W doubles, states s1[K], s2[K].
//
// Sample peak, one step: s = max(v, s r). With oversampling the four steps
// of a sample are written as one maximum, which is exact: for r > 0 the
// rounded product is monotonic, so max(a, b) r = max(a r, b r) to the bit,
// and the four steps give max(v3, v2 r, (v1 r) r, ((v0 r) r) r,
// (((s r) r) r) r) - the same value with a shorter dependent chain.
//
// Levels below 1e-20 are flushed to 0 after every input sample. In sample-
// peak mode the chain carries the unflushed value u instead, and only the
// level written out is flushed: while u >= 1e-20 the two agree; once it is
// below, every later value that the flush would have made 0 instead stays
// below 1e-20 (the steps only shrink it), so each later sample's maximum
// either comes from its new inputs, and agrees, or stays below 1e-20 and is
// flushed to 0 as before. The flush thus leaves the dependent chain.
//
// Quasi-peak, per step and integrator: s = s r; where v > s, s += (v - s) a.
template <int Mode, bool Oversample, int G, typename N>
inline __attribute__((always_inline)) void detect_run(N* s1, N* s2, const detector& d, const double* vin, int n,
                                                       double* lvl) {
    constexpr int W = int(sizeof(N) / sizeof(double));
    constexpr int K = G / W;
    constexpr int S = Oversample ? 4 : 1;
    const N r = splat<N>(d.release);
    const N flush = splat<N>(kFlush);
    const N zero = splat<N>(0.0);
    if (Mode == PPM_MODE_SAMPLE_PEAK) {
        N u[K];
        for (int k = 0; k < K; ++k) u[k] = s1[k];
        for (int i = 0; i < n; ++i) {
            const double* v = vin + std::size_t(S * i) * G;
#pragma GCC unroll 4
            for (int k = 0; k < K; ++k) {
                const double* x = v + k * W;
                if (Oversample) {
                    const N v0 = load<N>(x), v1 = load<N>(x + G), v2 = load<N>(x + 2 * G), v3 = load<N>(x + 3 * G);
                    const N e = vmax<N>(vmax<N>(v3, v2 * r), vmax<N>((v1 * r) * r, ((v0 * r) * r) * r));
                    u[k] = vmax<N>(e, (((u[k] * r) * r) * r) * r);
                } else {
                    u[k] = vmax<N>(load<N>(x), u[k] * r);
                }
                store<N>(lvl + std::size_t(i) * G + k * W, u[k] < flush ? zero : u[k]);
            }
        }
        for (int k = 0; k < K; ++k) s1[k] = u[k] < flush ? zero : u[k];
    } else {
        const N a1 = splat<N>(d.attack1), a2 = splat<N>(d.attack2);
        const N w1 = splat<N>(d.weight1), w2 = splat<N>(d.weight2);
        N p[K], q[K];
        for (int k = 0; k < K; ++k) {
            p[k] = s1[k];
            q[k] = s2[k];
        }
        typedef decltype(zero < zero) M;
        for (int i = 0; i < n; ++i) {
            const double* v = vin + std::size_t(S * i) * G;
            // Most steps only release: try that first for every lane, and
            // redo the sample with the attacks only where an input exceeds
            // the released state (the same arithmetic as step by step).
            N rp[K], rq[K];
            M rising = zero < zero;
#pragma GCC unroll 4
            for (int k = 0; k < K; ++k) {
                N pk = p[k], qk = q[k];
                for (int j = 0; j < S; ++j) {
                    const N x = load<N>(v + j * G + k * W);
                    pk = pk * r;
                    qk = qk * r;
                    rising |= (x > pk) | (x > qk);
                }
                rp[k] = pk;
                rq[k] = qk;
            }
            if (any_lane(rising)) {
#pragma GCC unroll 4
                for (int k = 0; k < K; ++k) {
                    N pk = p[k], qk = q[k];
                    for (int j = 0; j < S; ++j) {
                        const N x = load<N>(v + j * G + k * W);
                        pk = pk * r;
                        pk = x > pk ? pk + (x - pk) * a1 : pk;
                        qk = qk * r;
                        qk = x > qk ? qk + (x - qk) * a2 : qk;
                    }
                    rp[k] = pk;
                    rq[k] = qk;
                }
            }
#pragma GCC unroll 4
            for (int k = 0; k < K; ++k) {
                const N pk = rp[k] < flush ? zero : rp[k];
                const N qk = rq[k] < flush ? zero : rq[k];
                p[k] = pk;
                q[k] = qk;
                store<N>(lvl + std::size_t(i) * G + k * W, qk * w2 + pk * w1);
            }
        }
        for (int k = 0; k < K; ++k) {
            s1[k] = p[k];
            s2[k] = q[k];
        }
    }
}

// Stage 4: hold, block peak and level of one channel from its lane of lvl.
template <int G>
inline void hold_run(ppm_channel& ch, const channel_run& k, const double* lvl, int n, int lane) {
    double hold = ch.hold, peak = ch.block_peak;
    std::int64_t age = ch.hold_age;
    for (int i = 0; i < n; ++i) {
        const double level = lvl[std::size_t(i) * G + lane];
        if (level >= hold) {
            hold = level;
            age = 0;
        } else if (!k.hold_forever) {
            if (age < k.hold_samples) ++age;
            if (age >= k.hold_samples) hold = level;
        }
        peak = level > peak ? level : peak;
    }
    ch.hold = hold;
    ch.hold_age = age;
    ch.block_peak = peak;
    ch.level = lvl[std::size_t(n - 1) * G + lane];
}

// The circular history, oldest sample first, into lin[0..11].
inline void unroll_history(const ppm_channel& ch, double* lin) {
    for (int k = 0; k < kTaps; ++k) lin[k] = ch.history[(ch.index + k) % kTaps];
}

// lin[0..11], the newest 12 samples oldest first, back into the circular
// history after `pushed` samples: as if each had been stored in turn.
inline void roll_history(ppm_channel& ch, const double* lin, int pushed) {
    const std::int32_t index = std::int32_t((std::int64_t(ch.index) + pushed) % kTaps);
    for (int k = 0; k < kTaps; ++k) ch.history[(index + k) % kTaps] = lin[k];
    ch.index = index;
}

// One process call over the meter's channels; src[c] null is silence.
// G lanes: 2 for one or two channels, 8 for six.
template <int Mode, bool Oversample, int G, typename N>
inline __attribute__((always_inline)) void process_body(ppm_meter* m, const float* const* src, int count) {
    constexpr int W = int(sizeof(N) / sizeof(double));
    constexpr int K = G / W;
    constexpr int S = Oversample ? 4 : 1;
    const int channels = m->config.channels;
    const detector d{m->attack1, m->attack2, m->weight1, m->weight2, m->release_factor};
    tap_columns cols;
    make_columns(*m->fir, cols);
    const channel_run k{m->config.over_threshold, m->config.over_samples, m->hold_samples, m->config.hold_forever};
    alignas(64) double vin[kRun * S * G];
    alignas(64) double lvl[kRun * G];
    double lin[PPM_MAX_CHANNELS][kTaps + kRun];
    // Lanes without a channel run on silence and are never read.
    for (int i = 0; i < kRun * S; ++i)
        for (int c = channels; c < G; ++c) vin[i * G + c] = 0.0;
    double l1[G] = {}, l2[G] = {};
    for (int c = 0; c < channels; ++c) {
        l1[c] = m->ch[c].state1;
        l2[c] = m->ch[c].state2;
        if (Oversample) unroll_history(m->ch[c], lin[c]);
    }
    N s1[K], s2[K];
    for (int k = 0; k < K; ++k) {
        s1[k] = load<N>(l1 + k * W);
        s2[k] = load<N>(l2 + k * W);
    }
    for (int done = 0; done < count; done += kRun) {
        const int n = count - done < kRun ? count - done : kRun;
        for (int c = 0; c < channels; ++c) {
            double* x = lin[c] + kTaps;
            take_samples(m->ch[c], k, src[c] != nullptr ? src[c] + done : nullptr, n, x);
            if (Oversample) {
                interpolate_run<Mode, G>(cols, lin[c], n, vin, c);
                for (int j = 0; j < kTaps; ++j) lin[c][j] = lin[c][n + j];
            } else {
                for (int i = 0; i < n; ++i) vin[i * G + c] = std::fabs(x[i]);
            }
        }
        detect_run<Mode, Oversample, G, N>(s1, s2, d, vin, n, lvl);
        for (int c = 0; c < channels; ++c) hold_run<G>(m->ch[c], k, lvl, n, c);
    }
    for (int k = 0; k < K; ++k) {
        store<N>(l1 + k * W, s1[k]);
        store<N>(l2 + k * W, s2[k]);
    }
    for (int c = 0; c < channels; ++c) {
        m->ch[c].state1 = l1[c];
        m->ch[c].state2 = l2[c];
        if (Oversample) roll_history(m->ch[c], lin[c], count);
    }
}

typedef void (*process_fn)(ppm_meter*, const float* const*, int);

template <int Mode, bool Oversample, int G>
void process_baseline(ppm_meter* m, const float* const* src, int count) {
    process_body<Mode, Oversample, G, v2d>(m, src, count);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
template <int Mode, bool Oversample, int G>
__attribute__((target("avx2"))) void process_avx2(ppm_meter* m, const float* const* src, int count) {
    process_body<Mode, Oversample, G, typename std::conditional<G == 2, v2d, v4d>::type>(m, src, count);
}

bool pick_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// Chosen during static initialisation, so the feeding thread never waits on
// a first-use guard (before it, the baseline code serves).
const bool use_avx2 = pick_avx2();

template <int Mode, bool Oversample, int G>
process_fn chosen() {
    return use_avx2 ? process_avx2<Mode, Oversample, G> : process_baseline<Mode, Oversample, G>;
}
#else
template <int Mode, bool Oversample, int G>
process_fn chosen() {
    return process_baseline<Mode, Oversample, G>;
}
#endif

template <int Mode, bool Oversample>
process_fn chosen_for(int channels) {
    return channels == 6 ? chosen<Mode, Oversample, 8>() : chosen<Mode, Oversample, 2>();
}

// The meter's channels over one process call; src[c] null is silence.
void process(ppm_meter* m, const float* const* src, int count) {
    const bool os = m->os == 4;
    process_fn f;
    if (m->config.mode == PPM_MODE_SAMPLE_PEAK)
        f = os ? chosen_for<PPM_MODE_SAMPLE_PEAK, true>(m->config.channels)
               : chosen_for<PPM_MODE_SAMPLE_PEAK, false>(m->config.channels);
    else
        f = os ? chosen_for<PPM_MODE_QUASI_PEAK, true>(m->config.channels)
               : chosen_for<PPM_MODE_QUASI_PEAK, false>(m->config.channels);
    f(m, src, count);
}

void publish(ppm_meter* m) {
    ppm_published block;
    for (int c = 0; c < PPM_MAX_CHANNELS; ++c) {
        const bool present = c < m->config.channels;
        block.level[c] = present ? m->ch[c].level : 0.0;
        block.hold[c] = present ? m->ch[c].hold : 0.0;
        block.over_events[c] = present ? m->ch[c].over_events : 0;
        block.honoured[c] = m->reset_honoured[c];
    }
    m->published.publish(block);
}

void reset(ppm_meter* m) {
    for (int c = 0; c < PPM_MAX_CHANNELS; ++c) {
        m->ch[c] = ppm_channel{};
        m->reset_honoured[c] = m->reset_live[c].load(std::memory_order_acquire);
        m->peak_since_take[c].store(0.0, std::memory_order_release);
    }
    publish(m);
}

// Feeds a 1 kHz sine of amplitude 1 for 250 ms through a fresh channel with
// the uncalibrated weights (the feed path's own stages 2 and 3, on doubles);
// returns the highest level of its last 10 ms.
template <bool Oversample>
double calibration_reading(const ppm_meter* m) {
    constexpr int S = Oversample ? 4 : 1;
    const double fs = double(m->config.sample_rate);
    const detector d{m->attack1, m->attack2, m->weight1, m->weight2, m->release_factor};
    tap_columns cols;
    make_columns(*m->fir, cols);
    alignas(64) double vin[kRun * S * 2] = {};
    alignas(64) double lvl[kRun * 2];
    double lin[kTaps + kRun] = {};
    v2d s1[1] = {{0.0, 0.0}}, s2[1] = {{0.0, 0.0}};
    const long n = static_cast<long>(std::floor(fs * 0.25 + 0.5));
    const long window = static_cast<long>(std::floor(fs * 0.01 + 0.5));
    double r = 0.0;
    for (long done = 0; done < n; done += kRun) {
        const int len = n - done < kRun ? int(n - done) : int(kRun);
        for (int i = 0; i < len; ++i) lin[kTaps + i] = std::sin(6283.185307179586 / fs * double(done + i));
        if (Oversample) {
            interpolate_run<PPM_MODE_QUASI_PEAK, 2>(cols, lin, len, vin, 0);
            for (int j = 0; j < kTaps; ++j) lin[j] = lin[len + j];
        } else {
            for (int i = 0; i < len; ++i) vin[2 * i] = std::fabs(lin[kTaps + i]);
        }
        detect_run<PPM_MODE_QUASI_PEAK, Oversample, 2, v2d>(s1, s2, d, vin, len, lvl);
        for (int i = 0; i < len; ++i)
            if (done + i >= n - window && lvl[2 * i] > r) r = lvl[2 * i];
    }
    return r;
}

void derive(ppm_meter* m) {
    const ppm_config& c = m->config;
    const double fs = double(c.sample_rate);
    m->os = c.oversample ? 4 : 1;
    m->fir = true_peak_fir(1);
    m->release_factor = std::exp(-(c.release_db / 20.0) * kLn10 / (c.release_s * fs * m->os));
    m->hold_samples = static_cast<std::int64_t>(std::floor(fs * c.hold_s + 0.5));
    if (c.mode == PPM_MODE_SAMPLE_PEAK) {
        m->attack1 = 1.0;
        m->attack2 = 0.0;
        m->weight1 = 1.0;
        m->weight2 = 0.0;
        m->calibration = 1.0;
        return;
    }
    m->attack1 = 1.0 - std::exp(-1.0 / (fs * m->os * c.attack_tau1));
    m->attack2 = 1.0 - std::exp(-1.0 / (fs * m->os * c.attack_tau2));
    m->weight1 = c.mix;
    m->weight2 = 1.0 - c.mix;
    // Calibrate so that a steady 1 kHz sine reads its peak amplitude.
    const double r = c.oversample ? calibration_reading<true>(m) : calibration_reading<false>(m);
    m->calibration = r > 0.0 ? 1.0 / r : 1.0;
    m->weight1 = m->calibration * c.mix;
    m->weight2 = m->calibration * (1.0 - c.mix);
}

void apply(ppm_meter* m, const ppm_config* config) {
    m->config = *config;
    m->reference.store(config->reference_dbfs, std::memory_order_release);
    derive(m);
    reset(m);
}

// Start of a process call: honour reset requests, clear the block peaks.
void begin_block(ppm_meter* m) {
    for (int c = 0; c < m->config.channels; ++c) {
        if (core_take_request(m->reset_live[c], m->reset_honoured[c])) {
            m->ch[c].hold = m->ch[c].level;
            m->ch[c].hold_age = 0;
        }
    }
    for (int c = 0; c < PPM_MAX_CHANNELS; ++c) m->ch[c].block_peak = 0.0;
}

// End of a process call: raise the peaks since the last take (never lowering
// a larger value) and publish.
void end_block(ppm_meter* m) {
    for (int c = 0; c < m->config.channels; ++c) {
        const double peak = m->ch[c].block_peak;
        double seen = m->peak_since_take[c].load(std::memory_order_relaxed);
        while (peak > seen &&
               !m->peak_since_take[c].compare_exchange_weak(seen, peak, std::memory_order_acq_rel,
                                                            std::memory_order_relaxed)) {
        }
    }
    publish(m);
}

int channel_limit(const ppm_meter* m) { return m->config.channels == 6 ? 6 : 2; }

}  // namespace

ppm_config* ppm_config_default(ppm_config* config, int sample_rate) {
    if (config == nullptr) return nullptr;
    fill_common(config, sample_rate);
    fill_ballistics(config, PPM_MODE_SAMPLE_PEAK, 0.0, 0.0, 1.0, 20.0, 1.7, 2.0, PPM_SCALE_DIGITAL);
    return config;
}

ppm_config* ppm_config_preset(ppm_config* config, int preset, int sample_rate) {
    if (config == nullptr) return nullptr;
    fill_common(config, sample_rate);
    switch (preset) {
        case PPM_PRESET_DIN:
            fill_ballistics(config, PPM_MODE_QUASI_PEAK, 0.00071, 0.00187, 0.3, 20.0, 1.7, 0.0, PPM_SCALE_DIN);
            break;
        case PPM_PRESET_NORDIC:
            fill_ballistics(config, PPM_MODE_QUASI_PEAK, 0.00071, 0.00187, 0.3, 20.0, 1.7, 0.0, PPM_SCALE_NORDIC);
            break;
        case PPM_PRESET_BBC:
            fill_ballistics(config, PPM_MODE_QUASI_PEAK, 0.0014, 0.0053, 0.63, 24.0, 2.8, 0.0, PPM_SCALE_BBC);
            break;
        case PPM_PRESET_EBU:
            fill_ballistics(config, PPM_MODE_QUASI_PEAK, 0.0014, 0.0053, 0.63, 24.0, 2.8, 0.0, PPM_SCALE_EBU);
            break;
        default:
            fill_ballistics(config, PPM_MODE_SAMPLE_PEAK, 0.0, 0.0, 1.0, 20.0, 1.7, 0.0, PPM_SCALE_DIGITAL);
            break;
    }
    return config;
}

core_status ppm_config_check(const ppm_config* c) {
    if (c == nullptr) return CORE_ERR_ARG;
    if (c->sample_rate < 8000 || c->sample_rate > 768000) return CORE_ERR_RATE;
    if (c->channels != 1 && c->channels != 2 && c->channels != 6) return CORE_ERR_ARG;
    if (c->mode != PPM_MODE_QUASI_PEAK && c->mode != PPM_MODE_SAMPLE_PEAK) return CORE_ERR_ARG;
    // Every real field must be a number strictly inside (-1e300, 1e300); the
    // attack fields are ranged only where the quasi-peak detector uses them.
    if (!core_real_ok_strict(c->attack_tau1) || !core_real_ok_strict(c->attack_tau2) || !core_real_ok_strict(c->mix))
        return CORE_ERR_ARG;
    if (c->mode == PPM_MODE_QUASI_PEAK) {
        if (!in_range(c->attack_tau1, 1e-6, 1.0) || !in_range(c->attack_tau2, 1e-6, 1.0) || !in_range(c->mix, 0.0, 1.0))
            return CORE_ERR_ARG;
    }
    if (!in_range(c->release_db, 1.0, 120.0) || !in_range(c->release_s, 0.001, 60.0)) return CORE_ERR_ARG;
    if (!in_range(c->hold_s, 0.0, 3600.0)) return CORE_ERR_ARG;
    if (!core_real_ok_strict(c->over_threshold) || !(c->over_threshold > 0.0)) return CORE_ERR_ARG;
    if (c->over_samples < 1 || c->over_samples > 1000000) return CORE_ERR_ARG;
    if (!in_range(c->reference_dbfs, -200.0, 50.0)) return CORE_ERR_ARG;
    if (c->scale < 0 || c->scale > 4) return CORE_ERR_ARG;
    return CORE_OK;
}

ppm_meter* ppm_create(const ppm_config* config, core_status* status) {
    const core_status s = ppm_config_check(config);
    if (s != CORE_OK) {
        core_set_status(status, s);
        return nullptr;
    }
    ppm_meter* m = core_alloc_object<ppm_meter>();
    if (m == nullptr) {
        core_set_status(status, CORE_ERR_NOMEM);
        return nullptr;
    }
    apply(m, config);
    core_set_status(status, CORE_OK);
    return m;
}

core_status ppm_configure(ppm_meter* meter, const ppm_config* config) {
    if (meter == nullptr) return CORE_ERR_ARG;
    const core_status s = ppm_config_check(config);
    if (s != CORE_OK) return s;
    apply(meter, config);
    return CORE_OK;
}

core_status ppm_get_config(const ppm_meter* meter, ppm_config* config) {
    if (meter == nullptr || config == nullptr) return CORE_ERR_ARG;
    *config = meter->config;
    config->reference_dbfs = meter->reference.load(std::memory_order_acquire);
    return CORE_OK;
}

core_status ppm_set_reference(ppm_meter* meter, double reference_dbfs) {
    if (meter == nullptr || !in_range(reference_dbfs, -200.0, 50.0)) return CORE_ERR_ARG;
    meter->reference.store(reference_dbfs, std::memory_order_release);
    return CORE_OK;
}

core_status ppm_process_stereo(ppm_meter* meter, const float* left, const float* right, int count) {
    if (meter == nullptr || count < 0 || (left == nullptr && count > 0)) return CORE_ERR_ARG;
    if (count == 0) return CORE_OK;
    const float* src[PPM_MAX_CHANNELS] = {left, right, nullptr, nullptr, nullptr, nullptr};
    begin_block(meter);
    process(meter, src, count);
    end_block(meter);
    return CORE_OK;
}

core_status ppm_process_multi(ppm_meter* meter, const float* const* channels, int channel_count, int count) {
    if (meter == nullptr || channel_count < 0 || count < 0) return CORE_ERR_ARG;
    if (channels == nullptr && channel_count > 0 && count > 0) return CORE_ERR_ARG;
    if (count == 0) return CORE_OK;
    const float* src[PPM_MAX_CHANNELS] = {};
    for (int c = 0; c < PPM_MAX_CHANNELS; ++c)
        if (channels != nullptr && c < channel_count) src[c] = channels[c];
    begin_block(meter);
    process(meter, src, count);
    end_block(meter);
    return CORE_OK;
}

core_status ppm_read(const ppm_meter* meter, ppm_snapshot* snapshot) {
    if (meter == nullptr || snapshot == nullptr) return CORE_ERR_ARG;
    ppm_published block;
    meter->published.read(block);
    for (int c = 0; c < PPM_MAX_CHANNELS; ++c) {
        const bool reset_pending = meter->reset_live[c].load(std::memory_order_acquire) != block.honoured[c];
        const double hold = reset_pending ? block.level[c] : block.hold[c];
        snapshot->level_db[c] = amp_to_db(block.level[c]);
        snapshot->hold_db[c] = amp_to_db(hold);
        snapshot->overs[c] = block.over_events[c];
    }
    return CORE_OK;
}

double ppm_take_peak(ppm_meter* meter, int channel) {
    if (meter == nullptr || channel < 0 || channel >= channel_limit(meter)) return 0.0;
    return meter->peak_since_take[channel].exchange(0.0, std::memory_order_acq_rel);
}

core_status ppm_request_reset(ppm_meter* meter, int channel) {
    if (meter == nullptr) return CORE_ERR_ARG;
    if (channel == -1) {
        for (int c = 0; c < PPM_MAX_CHANNELS; ++c) meter->reset_live[c].fetch_add(1, std::memory_order_acq_rel);
        return CORE_OK;
    }
    if (channel < 0 || channel >= channel_limit(meter)) return CORE_ERR_ARG;
    meter->reset_live[channel].fetch_add(1, std::memory_order_acq_rel);
    return CORE_OK;
}
