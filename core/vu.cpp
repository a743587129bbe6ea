#include "vu.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double kRiseTime = 0.3;    // seconds to 99 % of a step
constexpr double kOvershoot = 1.25;  // percent
// The mean of a full-wave rectified sine times this scale is its RMS value:
// pi / (2 sqrt 2).
constexpr double kDetectorScale = 1.1107207345395915;
// Added to 20 log10 of the (RMS) level so that a sine whose peak sits at the
// reference reads 0 VU.
constexpr double kSineOffsetDb = 3.010299956639812;
constexpr double kPi = 3.14159265358979323846;

// The detector rectifies the signal interpolated to a number of points per
// sample that depends on the rate, so that the points per period of any
// audio tone (up to 20 kHz, or up to 0.4535 of the rate below 44.1 kHz) are
// at least about 17.6. A steady tone at a simple fraction of the rate puts its
// points on a few fixed places of the waveform, and the mean of their
// magnitudes depends on where those fall: at a quarter of the rate a sine of
// peak a samples 0, a, 0, -a at phase 0 (a mean of a/2 where the waveform's
// is 2a/pi) and 0.707a four times at 45 degrees. With P points per period the
// worst case is an even P at the least favourable phase; at P = 18 that is
// 0.09 dB low, at P = 10 0.29 dB low.
//
//   rate           points per sample
//   below 176.4k   8: a half-sample filter doubles the rate, then three
//                     quarter-point filters on the doubled signal
//   below 352.8k   2: the sample and the half-sample point
//   from 352.8k    1: the samples themselves
// The half-sample filter is good to 0.46 of the rate, so at the rates of the
// first two rows ultrasonic tones read right too, as far as their points per
// period allow. The filters delay what the needle sees by about 17 samples
// (2.1 ms at 8 kHz, 0.4 ms at 44.1 kHz), far inside the needle's tolerances.
constexpr int kEightPointsBelow = 176400;
constexpr int kTwoPointsBelow = 352800;

// The half-sample filter: 32 taps, the least-squares fit to a delay of half a
// sample over 0 to 0.46 of the rate (it minimises the integral of
// |H(w) - exp(-j w d)|^2 there) under the constraint of unit gain at DC, so
// that a constant reads exactly as it would without interpolation. It is
// symmetric; this is its first half.
constexpr int kHalfTaps = 32;
constexpr int kHalfFold = kHalfTaps / 2;
constexpr double kHalfBand[kHalfFold] = {
    -0.0017491518840864538, 0.0030274168562191704, -0.0045254698782703894, 0.0066333742771987883,
    -0.0091170101610823055, 0.01240211005674032,   -0.016310739331730745,  0.021360470784524285,
    -0.027529363054325375,  0.035612642266206938,  -0.046114308119220591,  0.060915912529152239,
    -0.08306467895011424,   0.12166865882611549,   -0.20871127571372475,   0.63550141149639761,
};

// The quarter-point filters for the doubled signal: 6 taps each, fitted in
// the same way over 0 to 0.25 of their input's rate (where every audio tone
// lies once the rate is doubled), for the positions 2.25, 2.5 and 2.75 of the
// window x[0..5] (oldest first). The one at 2.75 is the one at 2.25 reversed,
// and the one at 2.5 is symmetric (its first half here).
constexpr int kQuarterTaps = 6;
constexpr int kQuarterFold = kQuarterTaps / 2;
constexpr double kQuarter[kQuarterTaps] = {
    0.018005831093345574,  -0.10593611926424289, 0.86152840677429499,
    0.28782292140604149,   -0.076328796947513489, 0.014907756938074323,
};
constexpr double kMidPoint[kQuarterFold] = {0.022713141951447899, -0.12352917797699359, 0.60081603602554567};

static_assert(VU_PAST == kHalfTaps - 1, "the history holds the half-sample filter's window");

// Second-order needle: natural frequency and damping chosen so that the step
// response reaches 99 % at tr with the given overshoot, discretised by
// matching the poles (the gain at DC is exactly 1).
bool design_needle(double tr, double overshoot_percent, double fs, double* b0, double* a1, double* a2) {
    if (!(tr > 0.0 && tr <= 10.0) || !(overshoot_percent > 0.0 && overshoot_percent < 50.0)) return false;
    const double c = std::log(overshoot_percent / 100.0);
    const double zeta = -c / std::sqrt(c * c + kPi * kPi);
    const double g = std::sqrt(1.0 - zeta * zeta);
    // Normalised step response (natural frequency 1); it rises monotonically
    // up to its first peak at pi/g, so bisection finds the 99 % time there.
    auto step = [&](double t) { return 1.0 - std::exp(-zeta * t) * (std::cos(g * t) + (zeta / g) * std::sin(g * t)); };
    double lo = 0.0, hi = kPi / g;
    for (int i = 0; i < 200; ++i) {
        const double r = 0.5 * (lo + hi);
        if (step(r) >= 0.99)
            hi = r;
        else
            lo = r;
    }
    const double wn = hi / tr;
    const double T = 1.0 / fs;
    const double m = std::exp(-zeta * wn * T);
    const double wd = wn * g;
    const double s = std::sin(wd * T / 2.0);
    *b0 = (1.0 - m) * (1.0 - m) + 4.0 * m * s * s;
    *a1 = 2.0 * m * std::cos(wd * T);
    *a2 = -m * m;
    return true;
}

double to_vu(double a, double reference) {
    if (!(a > 0.0)) return -200.0;
    const double v = 20.0 * std::log10(a) + kSineOffsetDb - reference;
    return v > -200.0 ? v : -200.0;
}

void publish(vu_meter* m) {
    const double reference = m->reference.load(std::memory_order_acquire);
    const double k = std::pow(10.0, (kSineOffsetDb - reference) / 20.0);
    vu_published block;
    for (int c = 0; c < VU_MAX_CHANNELS; ++c) {
        if (c < m->config.channels) {
            vu_channel& ch = m->ch[c];
            ch.level = (ch.y1 > 0.0 ? ch.y1 : 0.0) * kDetectorScale;
            if (m->clock > 0) {
                ch.level_vu = to_vu(ch.level, reference);
                if (ch.hold <= ch.level) {
                    ch.hold = ch.level;
                    ch.hold_time = m->clock;
                } else if (!m->config.hold_forever && m->clock - ch.hold_time >= m->hold_samples) {
                    ch.hold = ch.level;  // follows the level down until it rises above the hold again
                }
            }
            block.level_vu[c] = ch.level_vu;
            block.level_rel[c] = ch.level * k;
            block.hold_rel[c] = ch.hold * k;
        } else {
            block.level_vu[c] = -200.0;
            block.level_rel[c] = 0.0;
            block.hold_rel[c] = 0.0;
        }
        block.honoured[c] = m->reset_honoured[c];
    }
    m->published.publish(block);
}

void reset(vu_meter* m) {
    for (int c = 0; c < VU_MAX_CHANNELS; ++c) {
        m->ch[c] = vu_channel{};
        m->ch[c].level_vu = -200.0;
        m->reset_honoured[c] = m->reset_live[c].load(std::memory_order_acquire);
    }
    m->clock = 0;
    m->reference.store(m->config.reference_dbfs, std::memory_order_release);
    publish(m);
}

// Copies the configuration and derives the needle coefficients.
bool apply_config(vu_meter* m, const vu_config* config) {
    double b0, a1, a2;
    if (!design_needle(kRiseTime, kOvershoot, double(config->sample_rate), &b0, &a1, &a2)) return false;
    m->config = *config;
    m->b0 = b0;
    m->a1 = a1;
    m->a2 = a2;
    m->hold_samples = static_cast<std::int64_t>(std::floor(config->hold_s * config->sample_rate + 0.5));
    const int rate = config->sample_rate;
    m->points = rate < kEightPointsBelow ? 8 : rate < kTwoPointsBelow ? 2 : 1;
    return true;
}

// A sample as the detector takes it, on every path: beyond +-1e30 it counts
// as +-1e30, so that the interpolator's single-precision sums and the
// needle's state stay finite (a needle driven there falls back within
// seconds: its envelope falls by 95 dB a second); NaN and infinities count
// as silence. Its magnitude is clamped as a double, and the sign put back
// after, so that a conversion to float is always in range. Selects on
// comparisons made in any case, with no branch and no conversion between
// them, so that a loop over the samples runs in vectors (g++ would otherwise
// move the conversion into the arms and leave the loop scalar): NaN fails
// both comparisons and an infinity the second.
constexpr double kLargest = 1e30;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

inline double bounded_magnitude(double v) {
    const double a = std::fabs(v);
    const double m = a < kLargest ? a : kLargest;
    return a < kInfinity ? m : 0.0;
}

inline double bounded(double v) { return std::copysign(bounded_magnitude(v), v); }

// One channel's needle over a block; x null means silence.
void run_needle(vu_channel& ch, double b0, double a1, double a2, const double* x, int count) {
    double y1 = ch.y1, y2 = ch.y2;
    if (x != nullptr) {
        for (int i = 0; i < count; ++i) {
            const double y = b0 * bounded_magnitude(x[i]) + a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
        }
    } else {
        for (int i = 0; i < count; ++i) {
            const double y = a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
        }
    }
    ch.y1 = y1;
    ch.y2 = y2;
}

// The interpolation runs in single precision, four outputs at a time in one
// SSE register (any x86-64): twice the lanes of doubles, and plenty for a
// meter read to a hundredth of a dB.
typedef float v4f __attribute__((vector_size(16)));
typedef std::int32_t v4i __attribute__((vector_size(16)));

// The filters in folded form. A 6-value window w[0..5] has the sums
// u[j] = w[j] + w[5 - j] and the differences d[j] = w[j] - w[5 - j]
// (j = 0..2). The quarter points y1 (2.25) and y3 (2.75) then give
// y1 + y3 = S = sum (q[j] + q[5 - j]) u[j] and y1 - y3 = D = sum (q[j] -
// q[5 - j]) d[j], so |y1| + |y3| = max(|S|, |D|); the mid point is
// sum m[j] u[j].
struct folded_filters {
    float half[kHalfFold];
    float sum[kQuarterFold], diff[kQuarterFold], mid[kQuarterFold];
};

constexpr folded_filters fold_filters() {
    folded_filters f{};
    for (int j = 0; j < kHalfFold; ++j) f.half[j] = float(kHalfBand[j]);
    for (int j = 0; j < kQuarterFold; ++j) {
        f.sum[j] = float(kQuarter[j] + kQuarter[kQuarterTaps - 1 - j]);
        f.diff[j] = float(kQuarter[j] - kQuarter[kQuarterTaps - 1 - j]);
        f.mid[j] = float(kMidPoint[j]);
    }
    return f;
}

constexpr folded_filters kFilters = fold_filters();

inline __attribute__((always_inline)) v4f load(const float* p) {
    v4f v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

inline __attribute__((always_inline)) v4f magnitude(v4f v) {
    v4i b;
    std::memcpy(&b, &v, sizeof(b));
    b &= INT32_MAX;
    std::memcpy(&v, &b, sizeof(v));
    return v;
}

// The sum of the magnitudes of a window's four points: its sample w2 and the
// three points a quarter, a half and three quarters of the way to w3.
inline __attribute__((always_inline)) v4f window_points(v4f w0, v4f w1, v4f w2, v4f w3, v4f w4, v4f w5) {
    const v4f u0 = w0 + w5, u1 = w1 + w4, u2 = w2 + w3;
    const v4f d0 = w0 - w5, d1 = w1 - w4, d2 = w2 - w3;
    const v4f mid = kFilters.mid[0] * u0 + kFilters.mid[1] * u1 + kFilters.mid[2] * u2;
    const v4f s = magnitude(kFilters.sum[0] * u0 + kFilters.sum[1] * u1 + kFilters.sum[2] * u2);
    const v4f d = magnitude(kFilters.diff[0] * d0 + kFilters.diff[1] * d1 + kFilters.diff[2] * d2);
    return magnitude(w2) + magnitude(mid) + (s > d ? s : d);
}

enum { kRun = 256, kLanes = 4 };

// One channel's samples for the interpolator: its past samples, then the run
// of n samples (x null: silence), then zeros up to a whole vector; and the
// half-sample points, h[3 + i] lying half a sample before x[VU_PAST - 15 + i]
// (the middle of the 32 samples that end with x[VU_PAST + i]).
struct interp_input {
    float x[VU_PAST + kRun + kLanes];
    float h[VU_PAST_HALF + kRun + kLanes];

    void fill(const vu_channel& ch, const double* in, int n) {
        std::memcpy(x, ch.past, sizeof(ch.past));
        std::memcpy(h, ch.past_half, sizeof(ch.past_half));
        float* to = x + VU_PAST;
        if (in != nullptr) {
            // Clamped on the double and then converted, so that every
            // conversion is in range; the loop runs in vectors.
            for (int i = 0; i < n; ++i) to[i] = float(bounded(in[i]));
        } else {
            for (int i = 0; i < n; ++i) to[i] = 0.0f;
        }
        for (int i = n; i < n + kLanes; ++i) to[i] = 0.0f;
    }
    // The half-sample points of the run's samples.
    void halve(int n) {
        for (int i = 0; i < n; i += kLanes) {
            v4f acc = v4f{};
            for (int j = 0; j < kHalfFold; ++j) acc += kFilters.half[j] * (load(x + i + j) + load(x + i + kHalfTaps - 1 - j));
            std::memcpy(h + VU_PAST_HALF + i, &acc, sizeof(acc));
        }
    }
    void keep(vu_channel& ch, int n) const {
        std::memcpy(ch.past, x + n, sizeof(ch.past));
        std::memcpy(ch.past_half, h + n, sizeof(ch.past_half));
    }

    // The detector's input for the four samples x[VU_PAST + i ..]: the mean
    // magnitude of the points of each. Every lane computes exactly what it
    // would in any other lane, so the values do not depend on where a block
    // starts.
    template <int Points>
    inline __attribute__((always_inline)) v4f detect(int i) const {
        if (Points == 8) {
            // The doubled signal interleaves the samples with the half points:
            // ..., x[13], h[1], x[14], h[2], x[15], h[3] (relative to i), h[3]
            // the newest. Its last two 6-value windows give the eight points
            // of a sample, spaced an eighth of a sample apart.
            const v4f x13 = load(x + i + 13), x14 = load(x + i + 14), x15 = load(x + i + 15);
            const v4f h0 = load(h + i), h1 = load(h + i + 1), h2 = load(h + i + 2), h3 = load(h + i + 3);
            return 0.125f * (window_points(h0, x13, h1, x14, h2, x15) + window_points(x13, h1, x14, h2, x15, h3));
        }
        // The newest half point and the sample half a sample after it.
        return 0.5f * (magnitude(load(x + i + 16)) + magnitude(load(h + i + 3)));
    }
};

// One step of the needle's recursion, its sum ordered so that each step
// waits on the previous one for one product and one addition only.
inline __attribute__((always_inline)) void needle_step(double v, double b0, double a1, double a2, double* y1,
                                                       double* y2) {
    const double y = a1 * *y1 + (b0 * v + a2 * *y2);
    *y2 = *y1;
    *y1 = y;
}

// The needles over the interpolated signal. Both channels run in one loop,
// so that their recursions overlap each other and the interpolation.
template <int Points>
void run_needles_interpolated(vu_meter* m, const double* left, const double* right, int count) {
    interp_input in[VU_MAX_CHANNELS];
    const double b0 = m->b0, a1 = m->a1, a2 = m->a2;
    vu_channel& L = m->ch[0];
    vu_channel& R = m->ch[1];
    const bool stereo = m->config.channels > 1;
    double l1 = L.y1, l2 = L.y2, r1 = R.y1, r2 = R.y2;
    for (int done = 0; done < count;) {
        const int n = count - done < kRun ? count - done : kRun;
        in[0].fill(L, left + done, n);
        in[0].halve(n);
        if (stereo) {
            in[1].fill(R, right != nullptr ? right + done : nullptr, n);
            in[1].halve(n);
            for (int i = 0; i < n; i += kLanes) {
                const v4f l = in[0].detect<Points>(i);
                const v4f r = in[1].detect<Points>(i);
                const int lanes = n - i < kLanes ? n - i : kLanes;
                for (int q = 0; q < lanes; ++q) {
                    needle_step(double(l[q]), b0, a1, a2, &l1, &l2);
                    needle_step(double(r[q]), b0, a1, a2, &r1, &r2);
                }
            }
            in[1].keep(R, n);
        } else {
            for (int i = 0; i < n; i += kLanes) {
                const v4f l = in[0].detect<Points>(i);
                const int lanes = n - i < kLanes ? n - i : kLanes;
                for (int q = 0; q < lanes; ++q) needle_step(double(l[q]), b0, a1, a2, &l1, &l2);
            }
        }
        in[0].keep(L, n);
        done += n;
    }
    L.y1 = l1;
    L.y2 = l2;
    if (stereo) {
        R.y1 = r1;
        R.y2 = r2;
    }
}

}  // namespace

vu_config* vu_config_default(vu_config* config, int sample_rate) {
    if (config == nullptr) return nullptr;
    *config = vu_config{};
    config->sample_rate = sample_rate;
    config->channels = 2;
    config->reference_dbfs = -18.0;
    config->hold_s = 0.0;
    config->hold_forever = false;
    return config;
}

core_status vu_config_check(const vu_config* config) {
    if (config == nullptr) return CORE_ERR_ARG;
    if (config->sample_rate < 8000 || config->sample_rate > 768000) return CORE_ERR_RATE;
    if (config->channels < 1 || config->channels > VU_MAX_CHANNELS) return CORE_ERR_ARG;
    if (!core_real_ok_strict(config->reference_dbfs)) return CORE_ERR_ARG;
    if (!core_real_ok_strict(config->hold_s) || config->hold_s < 0.0 || config->hold_s > 3600.0) return CORE_ERR_ARG;
    return CORE_OK;
}

vu_meter* vu_create(const vu_config* config, core_status* status) {
    const core_status s = vu_config_check(config);
    if (s != CORE_OK) {
        core_set_status(status, s);
        return nullptr;
    }
    vu_meter* m = core_alloc_object<vu_meter>();
    if (m == nullptr) {
        core_set_status(status, CORE_ERR_NOMEM);
        return nullptr;
    }
    if (!apply_config(m, config)) {
        std::free(m);
        core_set_status(status, CORE_ERR_ARG);
        return nullptr;
    }
    reset(m);
    core_set_status(status, CORE_OK);
    return m;
}

core_status vu_configure(vu_meter* meter, const vu_config* config) {
    if (meter == nullptr) return CORE_ERR_ARG;
    const core_status s = vu_config_check(config);
    if (s != CORE_OK) return s;
    if (!apply_config(meter, config)) return CORE_ERR_ARG;
    reset(meter);
    return CORE_OK;
}

core_status vu_get_config(const vu_meter* meter, vu_config* config) {
    if (meter == nullptr || config == nullptr) return CORE_ERR_ARG;
    *config = meter->config;
    // The live reference is kept in its atomic alone, so that a reference
    // change never races with a copy of the configuration.
    config->reference_dbfs = meter->reference.load(std::memory_order_acquire);
    return CORE_OK;
}

core_status vu_set_reference(vu_meter* meter, double reference_dbfs) {
    if (meter == nullptr || !core_real_ok_strict(reference_dbfs)) return CORE_ERR_ARG;
    meter->reference.store(reference_dbfs, std::memory_order_release);
    return CORE_OK;
}

core_status vu_request_reset(vu_meter* meter, int channel) {
    if (meter == nullptr || channel < -1 || channel >= VU_MAX_CHANNELS) return CORE_ERR_ARG;
    for (int c = 0; c < VU_MAX_CHANNELS; ++c)
        if (channel == -1 || channel == c) meter->reset_live[c].fetch_add(1, std::memory_order_acq_rel);
    return CORE_OK;
}

core_status vu_process(vu_meter* meter, const double* left, const double* right, int count) {
    if (meter == nullptr || count < 0 || (left == nullptr && count > 0)) return CORE_ERR_ARG;
    for (int c = 0; c < VU_MAX_CHANNELS; ++c) {
        if (core_take_request(meter->reset_live[c], meter->reset_honoured[c])) {
            meter->ch[c].hold = meter->ch[c].level;
            meter->ch[c].hold_time = meter->clock;
        }
    }
    if (count > 0) {
        if (meter->points == 8) {
            run_needles_interpolated<8>(meter, left, right, count);
        } else if (meter->points == 2) {
            run_needles_interpolated<2>(meter, left, right, count);
        } else {
            run_needle(meter->ch[0], meter->b0, meter->a1, meter->a2, left, count);
            if (meter->config.channels > 1) run_needle(meter->ch[1], meter->b0, meter->a1, meter->a2, right, count);
        }
        meter->clock += count;
    }
    publish(meter);
    return CORE_OK;
}

core_status vu_read(const vu_meter* meter, vu_snapshot* snapshot) {
    if (meter == nullptr || snapshot == nullptr) return CORE_ERR_ARG;
    vu_published block;
    meter->published.read(block);
    for (int c = 0; c < VU_MAX_CHANNELS; ++c) {
        snapshot->level_vu[c] = block.level_vu[c];
        snapshot->level_rel[c] = block.level_rel[c];
        const bool reset_pending = meter->reset_live[c].load(std::memory_order_acquire) != block.honoured[c];
        snapshot->hold_rel[c] = reset_pending ? block.level_rel[c] : block.hold_rel[c];
    }
    return CORE_OK;
}
