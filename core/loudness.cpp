#include "loudness.h"

#include "isa.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>

namespace {

const double kNegInf = -std::numeric_limits<double>::infinity();

// Samples per chunk converted to double on the feeding path (stack storage).
enum { kChunk = 256 };

// Channel slots of the filter states (L, R, C, Ls, Rs) and of the true peaks
// (L, R, C, LFE, Ls, Rs).
enum { kL = 0, kR = 1, kC = 2, kLs = 3, kRs = 4 };
enum { kTpL = 0, kTpR = 1, kTpC = 2, kTpLfe = 3, kTpLs = 4, kTpRs = 5 };

// Mean square of a -70 LUFS signal: the absolute gate.
double absolute_gate() { return std::pow(10.0, -6.9309); }

double loudness_of(double mean_square) { return mean_square > 0.0 ? 10.0 * std::log10(mean_square) - 0.691 : kNegInf; }

// A NaN or an infinity (all exponent bits set) becomes 0; tested on the bits
// so that the conversion loops vectorise.
inline float finite_or_zero(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    bits &= 0u - std::uint32_t((bits & 0x7f800000u) != 0x7f800000u);
    float out;
    std::memcpy(&out, &bits, sizeof(out));
    return out;
}

std::int32_t wrap_add(std::int32_t v, std::uint32_t d) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) + d);
}

// --- configuration and filters ---

void derive(loud_meter* m) {
    m->block_len = static_cast<std::int32_t>(m->config.sample_rate * 0.1);
    m->subblock_len = m->block_len / m->config.subblocks;
    m->max_subblock_len = m->block_len / m->config.max_subblocks;
    m->stream_a.length = m->subblock_len;
    m->stream_b.length = m->max_subblock_len;

    // Pre-filter (high shelf) and RLB high-pass of BS.1770 for any rate.
    const double rate = m->config.sample_rate;
    double k = std::tan(5284.078578647628 / rate);
    const double vh = std::pow(10.0, 0.19999219269866736);
    const double vb = std::pow(vh, 0.4996667741545416);
    double q = 0.7071752369554196;
    double a0 = 1.0 + k / q + k * k;
    m->shelf.b0 = (vh + vb * k / q + k * k) / a0;
    m->shelf.b1 = 2.0 * (k * k - vh) / a0;
    m->shelf.b2 = (vh - vb * k / q + k * k) / a0;
    m->shelf.a1 = 2.0 * (k * k - 1.0) / a0;
    m->shelf.a2 = (1.0 - k / q + k * k) / a0;

    k = std::tan(119.8061151453059 / rate);
    q = 0.5003270373238773;
    a0 = 1.0 + k / q + k * k;
    m->highpass.b0 = 1.0;
    m->highpass.b1 = -2.0;
    m->highpass.b2 = 1.0;
    m->highpass.a1 = 2.0 * (k * k - 1.0) / a0;
    m->highpass.a2 = (1.0 - k / q + k * k) / a0;
}

bool alloc_arrays(std::int32_t capacity, std::atomic<double>** history, double** scratch) {
    const std::size_t n = static_cast<std::size_t>(capacity);
    void* h = std::calloc(n, sizeof(std::atomic<double>));
    double* s = static_cast<double*>(std::calloc(n, sizeof(double)));
    if (h == nullptr || s == nullptr) {
        std::free(h);
        std::free(s);
        return false;
    }
    std::atomic<double>* a = static_cast<std::atomic<double>*>(h);
    for (std::size_t i = 0; i < n; ++i) ::new (&a[i]) std::atomic<double>(0.0);
    *history = a;
    *scratch = s;
    return true;
}

// --- window loudness over the newest entries of a ring ---

double window_loudness(const loud_stream& s, std::int32_t c) {
    if (s.fill < c) return kNegInf;
    double sum = 0.0;
    std::int32_t i = s.write;
    for (std::int32_t n = 0; n < c; ++n) {
        i = i == 0 ? LOUD_RING - 1 : i - 1;
        sum += s.ring[i];
    }
    return loudness_of(sum / c);
}

void ring_push(loud_stream& s, double value) {
    s.ring[s.write] = value;
    s.write = s.write + 1 == LOUD_RING ? 0 : s.write + 1;
    if (s.fill < LOUD_RING) ++s.fill;
}

void clear_stream(loud_stream& s) {
    s.sum_l = s.sum_r = s.sum_s = 0.0;
    s.count = 0;
    s.write = 0;
    s.fill = 0;
    std::memset(s.ring, 0, sizeof(s.ring));
}

// --- clears ---

void programme_clear(loud_meter* m) {
    // The generation change must be visible before any history entry of the
    // new programme: a reader gating old entries then discards its result.
    m->programme_generation.store(wrap_add(m->programme_generation.load(std::memory_order_relaxed), 1u),
                                  std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    m->latched_integrating = false;
    m->max_momentary = kNegInf;
    m->history_len = 0;
    m->duration_s = 0.0;
    for (double& t : m->tp_maximum) t = 0.0;
    m->published_history_len.store(0, std::memory_order_release);
}

void full_clear(loud_meter* m) {
    programme_clear(m);
    std::memset(m->filter_state, 0, sizeof(m->filter_state));
    m->block_l = m->block_r = m->block_s = 0.0;
    m->block_count = 0;
    clear_stream(m->stream_a);
    clear_stream(m->stream_b);
    std::memset(m->tp_history, 0, sizeof(m->tp_history));
    std::memset(m->tp_index, 0, sizeof(m->tp_index));
    m->momentary = kNegInf;
    m->short_term = kNegInf;
    m->recompute_due = false;
}

void publish(loud_meter* m) {
    loud_published p{};
    p.momentary = m->momentary;
    p.short_term = m->short_term;
    p.max_momentary = m->max_momentary;
    for (int c = 0; c < LOUD_CHANNELS; ++c)
        p.tp_db[c] = m->tp_maximum[c] > 0.0 ? 20.0 * std::log10(m->tp_maximum[c]) : kNegInf;
    p.duration_s = m->duration_s;
    p.honoured_full = m->honoured_full;
    p.honoured_programme = m->honoured_programme;
    m->pub.publish(p);
    m->published_history_len.store(m->history_len, std::memory_order_release);
    if (m->recompute_due) {
        m->recompute_due = false;
        m->recompute_flag.store(true, std::memory_order_release);
    }
}

void reset(loud_meter* m) {
    m->honoured_full = m->full_requests.load(std::memory_order_acquire);
    m->honoured_programme = m->programme_requests.load(std::memory_order_acquire);
    full_clear(m);
    m->integrating.store(false, std::memory_order_release);
    m->latched_integrating = false;
    m->latched_tp = m->tp_enabled.load(std::memory_order_acquire);
    m->integrated.store(kNegInf, std::memory_order_relaxed);
    m->lra.store(0.0, std::memory_order_relaxed);
    m->recompute_flag.store(false, std::memory_order_release);
    publish(m);
}

void apply_requests(loud_meter* m) {
    bool cleared = false;
    if (core_take_request(m->full_requests, m->honoured_full)) {
        full_clear(m);
        cleared = true;
    }
    if (core_take_request(m->programme_requests, m->honoured_programme)) {
        programme_clear(m);
        cleared = true;
    }
    // A reset may be requested from another thread while the reader is
    // recomputing; the old programme's result it stores afterwards is
    // replaced by a recomputation over the new programme.
    if (cleared) m->recompute_due = true;
    const bool was_integrating = m->latched_integrating;
    m->latched_integrating = m->integrating.load(std::memory_order_acquire);
    // Integration stopped: the reader recomputes over everything integrated.
    if (was_integrating && !m->latched_integrating) m->recompute_due = true;
    m->latched_tp = m->tp_enabled.load(std::memory_order_acquire);
}

// --- the measuring path ---

void stream_end(loud_meter* m, loud_stream& s, bool displayed) {
    const double n = double(s.length);
    ring_push(s, s.sum_r / n + s.sum_l / n + s.sum_s / n);
    s.sum_l = s.sum_r = s.sum_s = 0.0;
    s.count = 0;
    if (displayed) {
        m->momentary = window_loudness(s, 4 * m->config.subblocks);
        m->short_term = window_loudness(s, 30 * m->config.subblocks);
        if (m->config.max_subblocks == m->config.subblocks && m->momentary > m->max_momentary)
            m->max_momentary = m->momentary;
    } else {
        const double mm = window_loudness(s, 4 * m->config.max_subblocks);
        if (mm > m->max_momentary) m->max_momentary = mm;
    }
}

void block_end(loud_meter* m) {
    const double n = double(m->block_len);
    const double g = m->block_r / n + m->block_l / n + m->block_s / n;
    m->block_l = m->block_r = m->block_s = 0.0;
    m->block_count = 0;
    if (!m->latched_integrating) return;
    if (m->history_len < m->config.integrated_capacity) {
        m->history[m->history_len].store(g, std::memory_order_relaxed);
        ++m->history_len;
    }
    m->duration_s += 0.1;
    if (m->history_len % 10 == 0) m->recompute_due = true;
}

// One biquad pair (shelf then high-pass), transposed direct form II.
struct kfilter {
    double s0, s1, s2, s3;
    inline double run(const loud_biquad& a, const loud_biquad& b, double x) {
        const double y = a.b0 * x + s0;
        s0 = a.b1 * x - a.a1 * y + s1;
        s1 = a.b2 * x - a.a2 * y;
        const double z = b.b0 * y + s2;
        s2 = b.b1 * y - b.a1 * z + s3;
        s3 = b.b2 * y - b.a2 * z;
        return z;
    }
};

inline kfilter load_state(const double* s) { return kfilter{s[0], s[1], s[2], s[3]}; }
inline void store_state(const kfilter& f, double* s) {
    s[0] = f.s0;
    s[1] = f.s1;
    s[2] = f.s2;
    s[3] = f.s3;
}

// Samples up to the next sub-block or block boundary.
inline int segment_length(const loud_meter* m, int available) {
    int r = available;
    const int a = m->stream_a.length - m->stream_a.count;
    if (a < r) r = a;
    if (m->config.max_subblocks != m->config.subblocks) {
        const int b = m->stream_b.length - m->stream_b.count;
        if (b < r) r = b;
    }
    const int blk = m->block_len - m->block_count;
    if (blk < r) r = blk;
    return r;
}

void add_segment(loud_meter* m, double sl, double sr, double ss, int r) {
    const bool stream_b = m->config.max_subblocks != m->config.subblocks;
    m->block_l += sl;
    m->block_r += sr;
    m->block_s += ss;
    m->block_count += r;
    m->stream_a.sum_l += sl;
    m->stream_a.sum_r += sr;
    m->stream_a.sum_s += ss;
    m->stream_a.count += r;
    if (stream_b) {
        m->stream_b.sum_l += sl;
        m->stream_b.sum_r += sr;
        m->stream_b.sum_s += ss;
        m->stream_b.count += r;
        if (m->stream_b.count == m->stream_b.length) stream_end(m, m->stream_b, false);
    }
    if (m->stream_a.count == m->stream_a.length) stream_end(m, m->stream_a, true);
    if (m->block_count == m->block_len) block_end(m);
}

inline __attribute__((always_inline)) void convert(const float* src, double* dst, int n) {
    for (int i = 0; i < n; ++i) dst[i] = double(finite_or_zero(src[i]));
}

typedef double v2d __attribute__((vector_size(16)));
typedef double v4d __attribute__((vector_size(32)));
typedef double v8d __attribute__((vector_size(64)));

// Hides a value from the compiler's fusing of products into later sums, so
// that the product fused is the one that waits on the newest output.
template <typename T>
inline __attribute__((always_inline)) T unfused(T v) {
    asm("" : "+v"(v));
    return v;
}

// One biquad stage for L and R side by side (lane 0 left, lane 1 right):
// transposed direct form II, y = b0 x + s1, s1 = b1 x - a1 y + s2,
// s2 = b2 x - a2 y, evaluated with the sums regrouped so that the recursion
// waits as little as possible: s1 is formed within the next sample as
// (b0 x + b1 x') + s2' - a1 y' from the previous input x', output y' and the
// s2' of the sample before, so each output waits on one product-subtraction
// after the previous output.
struct pair_stage {
    v2d b0, b1, b2, a1, a2;
    v2d x1, y1;  // previous input and output
    v2d s2a;     // s2 after the sample before the previous one
    v2d s2b;     // s2 after the previous sample

    // From the state pair (s1, s2) of transposed direct form II.
    inline __attribute__((always_inline)) void load(const loud_biquad& c, v2d s1, v2d s2) {
        b0 = v2d{c.b0, c.b0};
        b1 = v2d{c.b1, c.b1};
        b2 = v2d{c.b2, c.b2};
        a1 = v2d{c.a1, c.a1};
        a2 = v2d{c.a2, c.a2};
        x1 = y1 = v2d{0.0, 0.0};  // y = b0 x + s1 for the first sample
        s2a = s1;
        s2b = s2;
    }
    inline __attribute__((always_inline)) v2d run(v2d x) {
        const v2d y = ((unfused(b0 * x) + b1 * x1) + s2a) - a1 * y1;
        s2a = s2b;
        s2b = unfused(b2 * x) - a2 * y;
        x1 = x;
        y1 = y;
        return y;
    }
    inline __attribute__((always_inline)) v2d s1() const { return (b1 * x1 + s2a) - a1 * y1; }
};

// Feeds count (L, R) pairs from float input; a null channel is silence and
// copy_left feeds the left channel to both. With TP the raw samples also
// pass the true-peak interpolators, N outputs per vector V, in the same pass
// as the filters so that the vector work fills the filters' waiting time.
template <typename V, int N, bool TP>
inline __attribute__((always_inline)) void feed_pairs_body(loud_meter* m, const float* left, const float* right,
                                                           bool copy_left, int count) {
    enum { kPast = TRUE_PEAK_TAPS - 1 };
    // Per channel: the 11 samples before the chunk, the chunk, and room for
    // the last vector group to read past its end (those lanes are dropped).
    double bl[kPast + kChunk + N], br[kPast + kChunk + N];
    double* const xl = bl + kPast;
    double* const xr = br + kPast;
    const true_peak_folded& fold = *true_peak_fold(true_peak_fir(1));
    V ml, mr;  // twice the running maxima
    if (TP) {
        for (int k = 0; k < kPast; ++k) {
            bl[k] = m->tp_history[kTpL][(m->tp_index[kTpL] + 1 + k) % TRUE_PEAK_TAPS];
            br[k] = m->tp_history[kTpR][(m->tp_index[kTpR] + 1 + k) % TRUE_PEAK_TAPS];
        }
        for (int q = 0; q < N; ++q) {
            ml[q] = 2.0 * m->tp_maximum[kTpL];
            mr[q] = 2.0 * m->tp_maximum[kTpR];
        }
    }
    const loud_biquad& a = m->shelf;
    const loud_biquad& b = m->highpass;
    double* const fl = m->filter_state[kL];
    double* const fr = m->filter_state[kR];
    pair_stage shelf, highpass;
    shelf.load(a, v2d{fl[0], fr[0]}, v2d{fl[1], fr[1]});
    highpass.load(b, v2d{fl[2], fr[2]}, v2d{fl[3], fr[3]});

    for (int done = 0; done < count;) {
        const int n = count - done < kChunk ? count - done : kChunk;
        if (left != nullptr)
            convert(left + done, xl, n);
        else
            std::memset(xl, 0, sizeof(double) * std::size_t(n));
        if (right != nullptr)
            convert(right + done, xr, n);
        else if (copy_left)
            std::memcpy(xr, xl, sizeof(double) * std::size_t(n));
        else
            std::memset(xr, 0, sizeof(double) * std::size_t(n));
        for (int q = 0; q < N; ++q) xl[n + q] = xr[n + q] = 0.0;

        for (int i = 0; i < n;) {
            const int end = i + segment_length(m, n - i);
            v2d sum = {0.0, 0.0};
            int g = i;
            // Whole vector groups: the filters' samples interleaved with the
            // interpolator's steps, so that both keep the processor busy.
            for (; g + N <= end; g += N) {
                // The twelve interpolator steps (six for L, then six for R)
                // spread evenly over the N filter samples.
                true_peak_fold_sums<V> tl, tr;
#pragma GCC unroll 8
                for (int k = 0; k < N; ++k) {
                    const v2d z = highpass.run(shelf.run(v2d{xl[g + k], xr[g + k]}));
                    sum += z * z;
                    if (TP) {
#pragma GCC unroll 12
                        for (int t = 12 * k / N; t < 12 * (k + 1) / N; ++t) {
                            if (t < 6) {
                                tl.step(fold, bl + g, t);
                                if (t == 5) tl.finish(&ml);
                            } else {
                                tr.step(fold, br + g, t - 6);
                                if (t == 11) tr.finish(&mr);
                            }
                        }
                    }
                }
            }
            if (g < end) {  // a part group at the segment's end: the lanes past it dropped
                if (TP) {
                    V tl = {}, tr = {};
                    true_peak_fold_max(fold, bl + g, &tl);
                    true_peak_fold_max(fold, br + g, &tr);
                    for (int q = end - g; q < N; ++q) tl[q] = tr[q] = 0.0;
                    ml = tl > ml ? tl : ml;
                    mr = tr > mr ? tr : mr;
                }
                for (int k = g; k < end; ++k) {
                    const v2d z = highpass.run(shelf.run(v2d{xl[k], xr[k]}));
                    sum += z * z;
                }
            }
            add_segment(m, sum[0], sum[1], 0.0, end - i);
            i = end;
        }
        if (TP) {
            if (done + n == count) {
                // The newest 12 samples, oldest first, with the index on the oldest.
                for (int k = 0; k < TRUE_PEAK_TAPS; ++k) {
                    m->tp_history[kTpL][k] = bl[n - 1 + k];
                    m->tp_history[kTpR][k] = br[n - 1 + k];
                }
                m->tp_index[kTpL] = m->tp_index[kTpR] = 0;
            }
            for (int k = 0; k < kPast; ++k) {
                bl[k] = bl[n + k];
                br[k] = br[n + k];
            }
        }
        done += n;
    }
    if (TP) {
        double tl = m->tp_maximum[kTpL], tr = m->tp_maximum[kTpR];
        for (int q = 0; q < N; ++q) {
            tl = 0.5 * ml[q] > tl ? 0.5 * ml[q] : tl;
            tr = 0.5 * mr[q] > tr ? 0.5 * mr[q] : tr;
        }
        m->tp_maximum[kTpL] = tl;
        m->tp_maximum[kTpR] = tr;
    }
    if (count > 0) {
        const v2d s0 = shelf.s1(), s2 = highpass.s1();
        fl[0] = s0[0], fl[1] = shelf.s2b[0], fl[2] = s2[0], fl[3] = highpass.s2b[0];
        fr[0] = s0[1], fr[1] = shelf.s2b[1], fr[2] = s2[1], fr[3] = highpass.s2b[1];
    }
}

template <bool TP>
void feed_pairs_sse2(loud_meter* m, const float* left, const float* right, bool copy_left, int count) {
    feed_pairs_body<v2d, 2, TP>(m, left, right, copy_left, count);
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// Products and sums fuse into single roundings where the processor can.
template <bool TP>
__attribute__((target("avx2,fma"), optimize("fp-contract=fast"))) void feed_pairs_avx2(
    loud_meter* m, const float* left, const float* right, bool copy_left, int count) {
    feed_pairs_body<v4d, 4, TP>(m, left, right, copy_left, count);
}

template <bool TP>
__attribute__((target("avx2,fma,avx512f,avx512vl"), optimize("fp-contract=fast"))) void feed_pairs_avx512(
    loud_meter* m, const float* left, const float* right, bool copy_left, int count) {
    feed_pairs_body<v8d, 8, TP>(m, left, right, copy_left, count);
}
#endif

struct feed_pairs_set {
    loud_feed_pairs_fn with_tp, without_tp;
};

feed_pairs_set pick_feed_pairs(int level) {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    if (level >= CORE_ISA_AVX512) return {feed_pairs_avx512<true>, feed_pairs_avx512<false>};
    if (level >= CORE_ISA_AVX2) return {feed_pairs_avx2<true>, feed_pairs_avx2<false>};
#endif
    (void)level;
    return {feed_pairs_sse2<true>, feed_pairs_sse2<false>};
}

// Chosen during static initialisation, so the feeding thread never waits on
// a first-use guard.
const feed_pairs_set chosen_feed_pairs = pick_feed_pairs(core_isa_level());

void feed_pairs(loud_meter* m, const float* left, const float* right, bool copy_left, int count) {
    const feed_pairs_set& s = chosen_feed_pairs.with_tp != nullptr ? chosen_feed_pairs : feed_pairs_set{
        feed_pairs_sse2<true>, feed_pairs_sse2<false>};
    (m->latched_tp ? s.with_tp : s.without_tp)(m, left, right, copy_left, count);
}

// A chunk of six-channel frames (L, R, C, LFE, Ls, Rs), free of non-finite values.
void feed_frames(loud_meter* m, const double* const* x, int n) {
    if (m->latched_tp) {
        const true_peak_table* t = true_peak_fir(1);
        for (int c = 0; c < LOUD_CHANNELS; ++c)
            true_peak_run(t, x[c], n, m->tp_history[c], &m->tp_index[c], &m->tp_maximum[c]);
    }
    const loud_biquad sh = m->shelf, hp = m->highpass;
    kfilter fl = load_state(m->filter_state[kL]);
    kfilter fr = load_state(m->filter_state[kR]);
    kfilter fc = load_state(m->filter_state[kC]);
    kfilter fls = load_state(m->filter_state[kLs]);
    kfilter frs = load_state(m->filter_state[kRs]);
    const double* l = x[kTpL];
    const double* r = x[kTpR];
    const double* c = x[kTpC];
    const double* ls = x[kTpLs];
    const double* rs = x[kTpRs];
    int i = 0;
    while (i < n) {
        const int len = segment_length(m, n - i);
        double sl = 0.0, sr = 0.0, ss = 0.0;
        for (int k = i; k < i + len; ++k) {
            const double yl = fl.run(sh, hp, l[k]);
            const double yr = fr.run(sh, hp, r[k]);
            const double yc = fc.run(sh, hp, c[k]);
            const double yls = fls.run(sh, hp, ls[k]);
            const double yrs = frs.run(sh, hp, rs[k]);
            sl += yl * yl;
            sr += yr * yr;
            ss += yc * yc + 1.41 * (yls * yls + yrs * yrs);
        }
        add_segment(m, sl, sr, ss, len);
        i += len;
    }
    store_state(fl, m->filter_state[kL]);
    store_state(fr, m->filter_state[kR]);
    store_state(fc, m->filter_state[kC]);
    store_state(fls, m->filter_state[kLs]);
    store_state(frs, m->filter_state[kRs]);
}

// --- gating ---

void sift_down(double* a, long start, long end) {
    long root = start;
    for (;;) {
        long child = 2 * root + 1;
        if (child > end) return;
        if (child + 1 <= end && a[child] < a[child + 1]) ++child;
        if (a[root] < a[child]) {
            const double t = a[root];
            a[root] = a[child];
            a[child] = t;
            root = child;
        } else {
            return;
        }
    }
}

void heap_sort(double* a, long m) {
    if (m < 2) return;
    for (long start = (m - 2) / 2; start >= 0; --start) sift_down(a, start, m - 1);
    for (long end = m - 1; end > 0; --end) {
        const double t = a[0];
        a[0] = a[end];
        a[end] = t;
        sift_down(a, 0, end - 1);
    }
}

// Integrated loudness (absolute and relative gates of BS.1770) and loudness
// range (EBU Tech 3342) of the first n block mean squares.
void gate(const std::atomic<double>* history, long n, double* v, double* integrated, double* range) {
    *integrated = kNegInf;
    *range = 0.0;
    if (n < 4) return;
    for (long k = 0; k < n; ++k) v[k] = history[k].load(std::memory_order_relaxed);
    const double ga = absolute_gate();

    double sum = 0.0;
    long count = 0;
    for (long k = 0; k + 3 < n; ++k) {
        const double w = (v[k] + v[k + 1] + v[k + 2] + v[k + 3]) * 0.25;
        if (w > ga) {
            sum += w;
            ++count;
        }
    }
    if (count == 0) return;
    const double la = loudness_of(sum / double(count));
    const double gr = std::pow(10.0, (la - 10.0 + 0.691) / 10.0);
    sum = 0.0;
    count = 0;
    for (long k = 0; k + 3 < n; ++k) {
        const double w = (v[k] + v[k + 1] + v[k + 2] + v[k + 3]) * 0.25;
        if (w > gr && w > ga) {
            sum += w;
            ++count;
        }
    }
    if (count == 0) return;
    *integrated = loudness_of(sum / double(count));

    if (n < 30) return;
    // 3 s windows one block apart; their loudness replaces the block values
    // in place (window k only needs entries k and later).
    long kept = 0;
    double kept_sum = 0.0;
    for (long k = 0; k + 29 < n; ++k) {
        double s = 0.0;
        for (int j = 0; j < 30; ++j) s += v[k + j];
        s /= 30.0;
        if (s >= ga) {
            v[kept++] = 10.0 * std::log10(s) - 0.691;
            kept_sum += s;
        }
    }
    if (kept < 2) return;
    const double lr = loudness_of(kept_sum / double(kept));
    long m = 0;
    for (long k = 0; k < kept; ++k)
        if (v[k] >= lr - 20.0) v[m++] = v[k];
    if (m < 2) return;
    heap_sort(v, m);
    long hi = static_cast<long>((m - 1) * 0.95 + 0.5);
    if (hi > m - 1) hi = m - 1;
    const long lo = static_cast<long>((m - 1) * 0.1 + 0.5);
    *range = v[hi] - v[lo];
}

// Runs on the reader's thread; honoured_* are the counters of the block the
// reader accepted.
void recompute(loud_meter* m, std::int32_t honoured_full, std::int32_t honoured_programme) {
    auto pending = [&] {
        return m->full_requests.load(std::memory_order_acquire) != honoured_full ||
               m->programme_requests.load(std::memory_order_acquire) != honoured_programme;
    };
    if (pending()) {
        m->integrated.store(kNegInf, std::memory_order_relaxed);
        m->lra.store(0.0, std::memory_order_relaxed);
        return;
    }
    const std::int32_t generation = m->programme_generation.load(std::memory_order_acquire);
    const std::int32_t n = m->published_history_len.load(std::memory_order_acquire);
    double integrated = kNegInf, range = 0.0;
    gate(m->history, n, m->scratch, &integrated, &range);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (m->programme_generation.load(std::memory_order_relaxed) != generation || pending()) {
        integrated = kNegInf;
        range = 0.0;
    }
    m->integrated.store(integrated, std::memory_order_relaxed);
    m->lra.store(range, std::memory_order_relaxed);
}

}  // namespace

loud_config* loud_config_default(loud_config* config) {
    if (config == nullptr) return nullptr;
    config->sample_rate = 48000.0;
    config->subblocks = 10;
    config->max_subblocks = 10;
    config->dual_mono = 0;
    config->true_peak = true;
    config->integrated_capacity = 144000;
    return config;
}

core_status loud_config_check(const loud_config* config) {
    if (config == nullptr) return CORE_ERR_ARG;
    const double rate = config->sample_rate;
    if (!(rate >= 8000.0 && rate <= 768000.0)) return CORE_ERR_RATE;
    if (config->dual_mono < 0 || config->dual_mono > 1) return CORE_ERR_ARG;
    if (config->integrated_capacity < 1 || config->integrated_capacity > 100000000) return CORE_ERR_ARG;
    if (config->subblocks < 1 || config->subblocks > 10) return CORE_ERR_ARG;
    if (config->max_subblocks < 1 || config->max_subblocks > 10) return CORE_ERR_ARG;
    const std::int32_t n = static_cast<std::int32_t>(rate * 0.1);
    if (n % config->subblocks != 0 || n % config->max_subblocks != 0) return CORE_ERR_RATE;
    return CORE_OK;
}

loud_meter* loud_create(const loud_config* config, core_status* status) {
    const core_status s = loud_config_check(config);
    if (s != CORE_OK) {
        core_set_status(status, s);
        return nullptr;
    }
    loud_meter* m = core_alloc_object<loud_meter>();
    if (m == nullptr || !alloc_arrays(config->integrated_capacity, &m->history, &m->scratch)) {
        std::free(m);
        core_set_status(status, CORE_ERR_NOMEM);
        return nullptr;
    }
    m->config = *config;
    derive(m);
    m->integrating.store(false);
    m->full_requests.store(0);
    m->programme_requests.store(0);
    m->tp_enabled.store(config->true_peak);
    m->channel_mode.store(1);
    m->latched_mode = 1;
    m->target.store(-23.0);
    reset(m);
    core_set_status(status, CORE_OK);
    return m;
}

core_status loud_configure(loud_meter* meter, const loud_config* config) {
    if (meter == nullptr || config == nullptr) return CORE_ERR_ARG;
    const core_status s = loud_config_check(config);
    if (s != CORE_OK) return s;
    if (config->integrated_capacity != meter->config.integrated_capacity) {
        std::atomic<double>* history = nullptr;
        double* scratch = nullptr;
        if (!alloc_arrays(config->integrated_capacity, &history, &scratch)) return CORE_ERR_NOMEM;
        std::free(meter->history);
        std::free(meter->scratch);
        meter->history = history;
        meter->scratch = scratch;
    }
    const bool tp_changed = config->true_peak != meter->config.true_peak;
    meter->config = *config;
    derive(meter);
    if (tp_changed) meter->tp_enabled.store(config->true_peak);
    reset(meter);
    return CORE_OK;
}

core_status loud_get_config(const loud_meter* meter, loud_config* config) {
    if (meter == nullptr || config == nullptr) return CORE_ERR_ARG;
    *config = meter->config;
    return CORE_OK;
}

void loud_destroy(loud_meter* meter) {
    if (meter == nullptr) return;
    std::free(meter->history);
    std::free(meter->scratch);
    std::free(meter);
}

core_status loud_process_stereo(loud_meter* meter, const float* left, const float* right, int count) {
    if (meter == nullptr || count < 0 || (left == nullptr && count > 0)) return CORE_ERR_ARG;
    apply_requests(meter);
    feed_pairs(meter, left, right, right == nullptr && meter->config.dual_mono == 1, count);
    publish(meter);
    return CORE_OK;
}

core_status loud_process_multi(loud_meter* meter, const float* const* channels, int channel_count, int count) {
    if (meter == nullptr || count < 0 || channel_count < 0 || (channels == nullptr && channel_count > 0))
        return CORE_ERR_ARG;
    apply_requests(meter);
    const std::int32_t mode = meter->channel_mode.load(std::memory_order_acquire);
    if (mode != meter->latched_mode) {
        // The channels outside L and R start afresh in the new layout.
        for (int c : {kC, kLs, kRs})
            for (double& s : meter->filter_state[c]) s = 0.0;
        meter->block_s = meter->stream_a.sum_s = meter->stream_b.sum_s = 0.0;
        for (int c : {kTpC, kTpLfe, kTpLs, kTpRs}) {
            for (double& h : meter->tp_history[c]) h = 0.0;
            meter->tp_index[c] = 0;
        }
        meter->latched_mode = mode;
    }
    auto channel = [&](int i) -> const float* { return i < channel_count ? channels[i] : nullptr; };

    if (mode == 2) {
        double buf[LOUD_CHANNELS][kChunk];
        const double* x[LOUD_CHANNELS];
        for (int c = 0; c < LOUD_CHANNELS; ++c) {
            x[c] = buf[c];
            if (channel(c) == nullptr) std::memset(buf[c], 0, sizeof(buf[c]));
        }
        for (int done = 0; done < count;) {
            const int n = count - done < kChunk ? count - done : kChunk;
            for (int c = 0; c < LOUD_CHANNELS; ++c)
                if (channel(c) != nullptr) convert(channel(c) + done, buf[c], n);
            feed_frames(meter, x, n);
            done += n;
        }
    } else {
        const float* a = channel(0);
        const float* b = mode == 1 ? channel(1) : nullptr;
        feed_pairs(meter, a, b, mode == 0 && a != nullptr && meter->config.dual_mono == 1, count);
    }
    publish(meter);
    return CORE_OK;
}

core_status loud_set_channel_mode(loud_meter* meter, int mode) {
    if (meter == nullptr || mode < 0 || mode > 2) return CORE_ERR_ARG;
    meter->channel_mode.store(mode, std::memory_order_release);
    return CORE_OK;
}

core_status loud_set_target(loud_meter* meter, int kind, double value) {
    if (meter == nullptr) return CORE_ERR_ARG;
    double t;
    switch (kind) {
        case 0: t = -23.0; break;
        case 1: t = -24.0; break;
        case 2: t = -16.0; break;
        case 3: t = value; break;
        default: return CORE_ERR_ARG;
    }
    meter->target.store(t, std::memory_order_relaxed);
    return CORE_OK;
}

core_status loud_start(loud_meter* meter) {
    if (meter == nullptr) return CORE_ERR_ARG;
    meter->integrating.store(true, std::memory_order_release);
    return CORE_OK;
}

core_status loud_stop(loud_meter* meter) {
    if (meter == nullptr) return CORE_ERR_ARG;
    // The recomputation runs on the reader's thread at its next read (the
    // feed flags it again when it takes the stop, in case a block was still
    // being integrated), so any thread may stop integration.
    if (meter->integrating.exchange(false, std::memory_order_acq_rel))
        meter->recompute_flag.store(true, std::memory_order_release);
    return CORE_OK;
}

namespace {
// Both reset kinds stop integrating and empty the gated results at once; the
// feed performs the reset itself when it sees the counter move.
core_status request_reset(loud_meter* meter, std::atomic<std::int32_t> loud_meter::*counter) {
    if (meter == nullptr) return CORE_ERR_ARG;
    meter->integrating.exchange(false, std::memory_order_acq_rel);
    (meter->*counter).fetch_add(1, std::memory_order_acq_rel);
    meter->integrated.store(kNegInf, std::memory_order_relaxed);
    meter->lra.store(0.0, std::memory_order_relaxed);
    return CORE_OK;
}
}  // namespace

core_status loud_request_full_reset(loud_meter* meter) { return request_reset(meter, &loud_meter::full_requests); }

core_status loud_request_programme_reset(loud_meter* meter) {
    return request_reset(meter, &loud_meter::programme_requests);
}

core_status loud_read(loud_meter* meter, loud_snapshot* reading) { return loud_read_ex(meter, reading, nullptr); }

core_status loud_read_ex(loud_meter* meter, loud_snapshot* reading, loud_peaks* peaks) {
    if (meter == nullptr || reading == nullptr) return CORE_ERR_ARG;
    loud_published p;
    if (!meter->pub.read_bounded(p, 1001)) return CORE_NOTHING;
    if (meter->recompute_flag.exchange(false, std::memory_order_acq_rel))
        recompute(meter, p.honoured_full, p.honoured_programme);

    const bool full_pending = meter->full_requests.load(std::memory_order_acquire) != p.honoured_full;
    const bool programme_pending = meter->programme_requests.load(std::memory_order_acquire) != p.honoured_programme;
    if (full_pending) p.momentary = p.short_term = kNegInf;
    if (full_pending || programme_pending) {
        meter->integrated.store(kNegInf, std::memory_order_relaxed);
        meter->lra.store(0.0, std::memory_order_relaxed);
        for (double& t : p.tp_db) t = kNegInf;
        p.max_momentary = kNegInf;
        p.duration_s = 0.0;
    }
    if (!meter->tp_enabled.load(std::memory_order_acquire))
        for (double& t : p.tp_db) t = kNegInf;

    double tp_max = kNegInf, tp_no_lfe = kNegInf;
    for (int c = 0; c < LOUD_CHANNELS; ++c) {
        if (p.tp_db[c] > tp_max) tp_max = p.tp_db[c];
        if (c != kTpLfe && p.tp_db[c] > tp_no_lfe) tp_no_lfe = p.tp_db[c];
    }
    reading->momentary = p.momentary;
    reading->short_term = p.short_term;
    reading->integrated = meter->integrated.load(std::memory_order_relaxed);
    reading->lra = meter->lra.load(std::memory_order_relaxed);
    reading->tp_max = tp_max;
    reading->target = meter->target.load(std::memory_order_relaxed);
    reading->duration_s = p.duration_s;
    reading->max_momentary = p.max_momentary;
    if (peaks != nullptr) {
        peaks->tp_lfe = p.tp_db[kTpLfe];
        peaks->tp_max_no_lfe = tp_no_lfe;
    }
    return CORE_OK;
}

loud_feed_pairs_fn loud_feed_pairs_kernel(int level, bool true_peak) {
    if (!core_isa_supported(level)) return nullptr;
    const feed_pairs_set s = pick_feed_pairs(level);
    return true_peak ? s.with_tp : s.without_tp;
}
