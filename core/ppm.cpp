#include "ppm.h"

#include "isa.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

// The feed path works on runs of up to kRun input samples, the channels in
// pairs, one vector lane per channel: first the pair's samples are
// converted (non-finite ones as silence) and its overs counted; then the
// pair goes through interpolation, detector, hold and peak in one pass.
//
// The detector is a chain of dependent steps (each needs the previous
// state), so one channel at a time leaves the processor waiting on it;
// running the channels side by side keeps several chains in flight, and the
// next sample's interpolation overlaps them. Each lane does exactly the
// arithmetic of the one-channel steps, in the same order, so the readings
// are the same to the last bit.
enum { kRun = 32, kTaps = TRUE_PEAK_TAPS, kPairStride = 2 * (kTaps + kRun) };

typedef double v2d __attribute__((vector_size(16)));
typedef double v4d __attribute__((vector_size(32)));
typedef std::int64_t v2l __attribute__((vector_size(16)));
typedef std::int64_t v4l __attribute__((vector_size(32)));

// The detector, hold and peak of two channels, lane 0 the even one.
struct lane_pair {
    v2d s1, s2;  // the integrators (sample peak: s1 only, unflushed within a run)
    v2d level, hold, peak;
    v2d last;  // index within the call of the sample that last raised the hold
};

struct params {
    v2d release, attack1, attack2, weight1, weight2;
    double hold_samples;  // the hold follows the level once its age reaches this
                          // (infinite when the hold is kept until reset)
    // The interpolation table by tap, each coefficient twice (for the two
    // lanes): phases 0 and 1 in c01, phases 2 and 3 in c23.
    v4d c01[kTaps], c23[kTaps];
};

struct channel_run {
    double over_threshold;
    std::int32_t over_samples;
};

inline __attribute__((always_inline)) v2d splat(double v) { return v2d{v, v}; }

inline __attribute__((always_inline)) v2d load2(const double* p) {
    v2d v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

inline __attribute__((always_inline)) v2d vmax(v2d a, v2d b) { return a > b ? a : b; }

inline __attribute__((always_inline)) v2d magnitude(v2d v) {
    const v2l m = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL};
    return reinterpret_cast<v2d>(reinterpret_cast<v2l>(v) & m);
}

inline __attribute__((always_inline)) v4d magnitude(v4d v) {
    const v4l m = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL, 0x7fffffffffffffffLL, 0x7fffffffffffffffLL};
    return reinterpret_cast<v4d>(reinterpret_cast<v4l>(v) & m);
}

inline __attribute__((always_inline)) v2d low(v4d v) { return v2d{v[0], v[1]}; }
inline __attribute__((always_inline)) v2d high(v4d v) { return v2d{v[2], v[3]}; }

inline __attribute__((always_inline)) bool any_lane(v2l m) { return (m[0] | m[1]) != 0; }

params make_params(const ppm_meter* m) {
    params k;
    k.release = splat(m->release_factor);
    k.attack1 = splat(m->attack1);
    k.attack2 = splat(m->attack2);
    k.weight1 = splat(m->weight1);
    k.weight2 = splat(m->weight2);
    // At most 3600 s at 768 kHz: exact as a double, as is every age.
    k.hold_samples = m->config.hold_forever ? HUGE_VAL : double(m->hold_samples);
    const true_peak_table& t = *m->fir;
    for (int j = 0; j < kTaps; ++j) {
        k.c01[j] = v4d{t[0][j], t[0][j], t[1][j], t[1][j]};
        k.c23[j] = v4d{t[2][j], t[2][j], t[3][j], t[3][j]};
    }
    return k;
}

typedef float v4f __attribute__((vector_size(16)));
typedef std::int32_t v4i __attribute__((vector_size(16)));

inline __attribute__((always_inline)) v4f load4f(const float* p) {
    v4f v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

inline __attribute__((always_inline)) void store4(double* p, v4d v) { std::memcpy(p, &v, sizeof(v)); }

inline __attribute__((always_inline)) v4f magnitude(v4f v) {
    const v4i m = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    return reinterpret_cast<v4f>(reinterpret_cast<v4i>(v) & m);
}

// Silence for a missing channel.
const float kSilence[kRun] = {};

// Overs of one channel in a run (every second element of x, non-finite
// samples already silence).
inline void count_overs(ppm_channel& ch, const channel_run& k, const double* x, int n) {
    std::int32_t run = ch.over_run;
    std::int64_t events = ch.over_events;
    for (int i = 0; i < n; ++i) {
        if (std::fabs(x[2 * i]) >= k.over_threshold) {
            if (run < k.over_samples && ++run == k.over_samples) ++events;
        } else {
            run = 0;
        }
    }
    ch.over_run = run;
    ch.over_events = events;
}

// The run's samples of a pair of channels as doubles, interleaved into out
// (non-finite ones as silence), counting overs. A null input is silence; a
// null channel (the odd lane of a one-channel meter) is left out.
inline void take_pair(ppm_channel* ch0, ppm_channel* ch1, const channel_run& k, const float* x0, const float* x1,
                      int n, double* out) {
    if (x0 == nullptr) x0 = kSilence;
    if (x1 == nullptr || ch1 == nullptr) x1 = kSilence;
    const v4f largest = {3.40282347e38f, 3.40282347e38f, 3.40282347e38f, 3.40282347e38f};
    const v4f zero = {0.0f, 0.0f, 0.0f, 0.0f};
    v4f top0 = zero, top1 = zero;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        v4f a = load4f(x0 + i), b = load4f(x1 + i);
        a = magnitude(a) <= largest ? a : zero;  // false for NaN and infinities
        b = magnitude(b) <= largest ? b : zero;
        top0 = magnitude(a) > top0 ? magnitude(a) : top0;
        top1 = magnitude(b) > top1 ? magnitude(b) : top1;
        store4(out + 2 * i, __builtin_convertvector(__builtin_shufflevector(a, b, 0, 4, 1, 5), v4d));
        store4(out + 2 * i + 4, __builtin_convertvector(__builtin_shufflevector(a, b, 2, 6, 3, 7), v4d));
    }
    float t0 = std::max(std::max(top0[0], top0[1]), std::max(top0[2], top0[3]));
    float t1 = std::max(std::max(top1[0], top1[1]), std::max(top1[2], top1[3]));
    for (; i < n; ++i) {
        const float a = std::fabs(x0[i]) <= 3.40282347e38f ? x0[i] : 0.0f;
        const float b = std::fabs(x1[i]) <= 3.40282347e38f ? x1[i] : 0.0f;
        out[2 * i] = a;
        out[2 * i + 1] = b;
        t0 = std::max(t0, std::fabs(a));
        t1 = std::max(t1, std::fabs(b));
    }
    // Mostly no sample is over (the threshold is above 0): the run of overs
    // ends unless one is.
    if (double(t0) < k.over_threshold)
        ch0->over_run = 0;
    else
        count_overs(*ch0, k, out, n);
    if (ch1 != nullptr) {
        if (double(t1) < k.over_threshold)
            ch1->over_run = 0;
        else
            count_overs(*ch1, k, out + 1, n);
    }
}

// One input sample of a pair of channels through detector, hold and peak.
// w is the pair-interleaved input: with oversampling the 12-sample history,
// oldest first (w[0], w[1] the oldest pair), else the sample itself.
//
// With oversampling the four phase sums of both lanes run in two vectors,
// each summed oldest sample first as the table-driven phase sums are; they
// are taken in time order (phases 3, 2, 1, 0). In sample-peak mode the last
// also takes the input sample five samples back, so that the oversampled
// reading never falls below the sample peak.
//
// Sample peak, one step: s = max(v, s r). The four steps of a sample are
// written as one maximum, which is exact: for r > 0 the rounded product is
// monotonic, so max(a, b) r = max(a r, b r) to the bit, and the four steps
// give max(v3, v2 r, (v1 r) r, ((v0 r) r) r, (((s r) r) r) r), the same
// value with a shorter dependent chain.
//
// Levels below 1e-20 are flushed to 0 after every input sample. In sample-
// peak mode the chain carries the unflushed value u instead, and only the
// level is flushed: while u >= 1e-20 the two agree; once it is below, every
// value that the flush would have made 0 instead stays below 1e-20 (the
// steps only shrink it), so each later sample's maximum either comes from
// its new inputs, and agrees, or stays below 1e-20 and is flushed to 0 as
// before. The flush thus leaves the dependent chain.
//
// Quasi-peak, per step and integrator: s = s r; where v > s, s += (v - s) a.
// Most steps only release: that is tried first for the sample, and the
// sample is redone with the attacks only where an input exceeds a released
// state.
template <int Mode, bool Oversample>
inline __attribute__((always_inline)) void sample_step(lane_pair& s, const params& k, const double* w, v2d index,
                                                        v2d aged_from) {
    const v2d zero = {0.0, 0.0};
    const v2d flush = splat(kFlush);
    constexpr int S = Oversample ? 4 : 1;
    v2d t[S];  // the detector's inputs in time order
    if (Oversample) {
        v4d a = {0.0, 0.0, 0.0, 0.0}, b = {0.0, 0.0, 0.0, 0.0};
        for (int j = 0; j < kTaps; ++j) {
            const v4d x = {w[2 * j], w[2 * j + 1], w[2 * j], w[2 * j + 1]};
            a += k.c01[j] * x;
            b += k.c23[j] * x;
        }
        a = magnitude(a);
        b = magnitude(b);
        t[0] = high(b);
        t[1] = low(b);
        t[2] = high(a);
        t[3] = low(a);
        if (Mode == PPM_MODE_SAMPLE_PEAK) t[3] = vmax(magnitude(load2(w + 12)), t[3]);
    } else {
        t[0] = magnitude(load2(w));
    }
    const v2d r = k.release;
    v2d level;
    if (Mode == PPM_MODE_SAMPLE_PEAK) {
        if (Oversample) {
            const v2d e = vmax(vmax(t[3], t[2] * r), vmax((t[1] * r) * r, ((t[0] * r) * r) * r));
            s.s1 = vmax(e, (((s.s1 * r) * r) * r) * r);
        } else {
            s.s1 = vmax(t[0], s.s1 * r);
        }
        level = s.s1 < flush ? zero : s.s1;
    } else {
        v2d p = s.s1, q = s.s2;
        v2l rising = zero < zero;
        for (int j = 0; j < S; ++j) {
            p = p * r;
            q = q * r;
            rising |= (t[j] > p) | (t[j] > q);
        }
        if (any_lane(rising)) {
            p = s.s1;
            q = s.s2;
            for (int j = 0; j < S; ++j) {
                p = p * r;
                p = t[j] > p ? p + (t[j] - p) * k.attack1 : p;
                q = q * r;
                q = t[j] > q ? q + (t[j] - q) * k.attack2 : q;
            }
        }
        p = p < flush ? zero : p;
        q = q < flush ? zero : q;
        s.s1 = p;
        s.s2 = q;
        level = q * k.weight2 + p * k.weight1;
    }
    // Hold: raised to the level (age 0), else aged by one sample up to the
    // hold time; once its age has reached the hold time it follows the
    // level. The age is kept as the index of the sample that last raised
    // the hold, so that the test for the hold time does not wait on the
    // previous sample's: the age at this sample, unless raised now, is
    // index - last (capped at the hold time, which it never exceeds), and
    // max(level, hold) is the level exactly when the hold is raised.
    const v2l follow = s.last <= aged_from;
    const v2l raised = level >= s.hold;
    s.hold = follow ? level : vmax(level, s.hold);
    s.last = raised ? index : s.last;
    s.peak = level > s.peak ? level : s.peak;
    s.level = level;
}

// n input samples of every pair; lin[q] holds pair q's input, interleaved:
// the 12 samples before the run, then the run.
template <int Mode, bool Oversample, int Pairs>
inline __attribute__((always_inline)) void run_pairs(lane_pair* s, const params& k, double (*lin)[kPairStride],
                                                      int n, double first) {
    // The sample's index within the call, and the index at or before which
    // the hold was last raised for its age to reach the hold time (both
    // whole numbers, exact).
    const v2d one = splat(1.0);
    if (Oversample) {
        // Enough independent work within one pair's samples (the next
        // samples' interpolation) to overlap its detector chain.
        for (int q = 0; q < Pairs; ++q) {
            lane_pair p = s[q];
            v2d index = splat(first), aged_from = splat(first - k.hold_samples);
            for (int i = 0; i < n; ++i) {
                sample_step<Mode, true>(p, k, lin[q] + 2 * (i + 1), index, aged_from);
                index += one;
                aged_from += one;
            }
            s[q] = p;
        }
    } else {
        // Little work besides the chain: the pairs' chains side by side.
        v2d index = splat(first), aged_from = splat(first - k.hold_samples);
        for (int i = 0; i < n; ++i) {
#pragma GCC unroll 3
            for (int q = 0; q < Pairs; ++q)
                sample_step<Mode, false>(s[q], k, lin[q] + 2 * (kTaps + i), index, aged_from);
            index += one;
            aged_from += one;
        }
    }
    if (Mode == PPM_MODE_SAMPLE_PEAK) {
        const v2d zero = {0.0, 0.0};
        for (int q = 0; q < Pairs; ++q) s[q].s1 = s[q].s1 < splat(kFlush) ? zero : s[q].s1;
    }
    if (Oversample)
        for (int q = 0; q < Pairs; ++q)
            for (int j = 0; j < 2 * kTaps; ++j) lin[q][j] = lin[q][2 * n + j];
}

// One process call over the meter's channels (Pairs pairs of them); src[c]
// null is silence.
template <int Mode, bool Oversample, int Pairs>
inline __attribute__((always_inline)) void process_body(ppm_meter* m, const float* const* src, int count) {
    const int channels = m->config.channels;
    const params k = make_params(m);
    const channel_run run{m->config.over_threshold, m->config.over_samples};
    double lin[Pairs][kPairStride] = {};  // a lane without a channel stays silent
    lane_pair s[Pairs];
    double l[6][2 * Pairs] = {};  // s1, s2, level, hold, last raise, peak by lane
    for (int c = 0; c < channels; ++c) {
        const ppm_channel& ch = m->ch[c];
        l[0][c] = ch.state1;
        l[1][c] = ch.state2;
        l[2][c] = ch.level;
        l[3][c] = ch.hold;
        l[4][c] = -1.0 - double(ch.hold_age);  // the age before the call's first sample
        l[5][c] = ch.block_peak;
        if (Oversample)
            for (int j = 0; j < kTaps; ++j) lin[c >> 1][2 * j + (c & 1)] = ch.history[(ch.index + j) % kTaps];
    }
    for (int q = 0; q < Pairs; ++q) {
        s[q].s1 = load2(l[0] + 2 * q);
        s[q].s2 = load2(l[1] + 2 * q);
        s[q].level = load2(l[2] + 2 * q);
        s[q].hold = load2(l[3] + 2 * q);
        s[q].last = load2(l[4] + 2 * q);
        s[q].peak = load2(l[5] + 2 * q);
    }
    for (int done = 0; done < count; done += kRun) {
        const int n = count - done < kRun ? count - done : kRun;
        for (int q = 0; q < Pairs; ++q) {
            const int c = 2 * q;
            take_pair(&m->ch[c], c + 1 < channels ? &m->ch[c + 1] : nullptr, run,
                      src[c] != nullptr ? src[c] + done : nullptr,
                      c + 1 < channels && src[c + 1] != nullptr ? src[c + 1] + done : nullptr, n,
                      lin[q] + 2 * kTaps);
        }
        run_pairs<Mode, Oversample, Pairs>(s, k, lin, n, double(done));
    }
    for (int q = 0; q < Pairs; ++q)
        for (int lane = 0; lane < 2; ++lane) {
            l[0][2 * q + lane] = s[q].s1[lane];
            l[1][2 * q + lane] = s[q].s2[lane];
            l[2][2 * q + lane] = s[q].level[lane];
            l[3][2 * q + lane] = s[q].hold[lane];
            l[4][2 * q + lane] = s[q].last[lane];
            l[5][2 * q + lane] = s[q].peak[lane];
        }
    for (int c = 0; c < channels; ++c) {
        ppm_channel& ch = m->ch[c];
        ch.state1 = l[0][c];
        ch.state2 = l[1][c];
        ch.level = l[2][c];
        ch.hold = l[3][c];
        // The age after the call's last sample: capped at the hold time, or,
        // for a hold kept until reset, unchanged unless the hold was raised.
        if (m->config.hold_forever)
            ch.hold_age = l[4][c] >= 0.0 ? 0 : ch.hold_age;
        else
            ch.hold_age = std::min(std::int64_t(double(count - 1) - l[4][c]), m->hold_samples);
        ch.block_peak = l[5][c];
        if (Oversample) {
            // The newest 12 samples back into the circular history, as if
            // each had been stored in turn.
            const std::int32_t index = std::int32_t((std::int64_t(ch.index) + count) % kTaps);
            for (int j = 0; j < kTaps; ++j) ch.history[(index + j) % kTaps] = lin[c >> 1][2 * j + (c & 1)];
            ch.index = index;
        }
    }
}

template <int Mode, bool Oversample, int Pairs>
void process_baseline(ppm_meter* m, const float* const* src, int count) {
    process_body<Mode, Oversample, Pairs>(m, src, count);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
template <int Mode, bool Oversample, int Pairs>
__attribute__((target("avx2"))) void process_avx2(ppm_meter* m, const float* const* src, int count) {
    process_body<Mode, Oversample, Pairs>(m, src, count);
}
#endif

template <int Mode, bool Oversample, int Pairs>
ppm_process_fn pick(int level) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (level >= CORE_ISA_AVX2) return process_avx2<Mode, Oversample, Pairs>;
#endif
    (void)level;
    return process_baseline<Mode, Oversample, Pairs>;
}

template <int Mode, bool Oversample>
ppm_process_fn pick_for(int channels, int level) {
    return channels == 6 ? pick<Mode, Oversample, 3>(level) : pick<Mode, Oversample, 1>(level);
}

// The kernel for the meter's mode, oversampling and channel count.
ppm_process_fn pick_for(const ppm_meter* m, int level) {
    const bool os = m->os == 4;
    if (m->config.mode == PPM_MODE_SAMPLE_PEAK)
        return os ? pick_for<PPM_MODE_SAMPLE_PEAK, true>(m->config.channels, level)
                  : pick_for<PPM_MODE_SAMPLE_PEAK, false>(m->config.channels, level);
    return os ? pick_for<PPM_MODE_QUASI_PEAK, true>(m->config.channels, level)
              : pick_for<PPM_MODE_QUASI_PEAK, false>(m->config.channels, level);
}

// Chosen during static initialisation, so the feeding thread never waits on
// a first-use guard (before it, the baseline code serves).
const int chosen_level = core_isa_level();

// The meter's channels over one process call; src[c] null is silence.
void process(ppm_meter* m, const float* const* src, int count) { pick_for(m, chosen_level)(m, src, count); }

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
// the uncalibrated weights (the feed path's detector, on doubles); returns
// the highest level of its last 10 ms.
template <bool Oversample>
double calibration_reading(const ppm_meter* m) {
    const double fs = double(m->config.sample_rate);
    const params k = make_params(m);
    double lin[1][kPairStride] = {};
    lane_pair s = {};
    const long n = static_cast<long>(std::floor(fs * 0.25 + 0.5));
    const long start = n - static_cast<long>(std::floor(fs * 0.01 + 0.5));
    for (long done = 0; done < n;) {
        long len = n - done < kRun ? n - done : long(kRun);
        if (done < start && done + len > start) len = start - done;
        if (done == start) s.peak = v2d{0.0, 0.0};
        for (long i = 0; i < len; ++i) lin[0][2 * (kTaps + i)] = std::sin(6283.185307179586 / fs * double(done + i));
        run_pairs<PPM_MODE_QUASI_PEAK, Oversample, 1>(&s, k, lin, int(len), double(done));
        done += len;
    }
    return s.peak[0];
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

ppm_process_fn ppm_process_kernel(const ppm_meter* meter, int level) {
    if (meter == nullptr || !core_isa_supported(level)) return nullptr;
    return pick_for(meter, level);
}
