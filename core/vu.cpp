#include "vu.h"

#include <cmath>
#include <cstring>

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

// The detector's input at rates up to this one is the signal interpolated to
// four times the rate. A steady tone at a simple fraction of the rate puts its
// samples on a few fixed points of the waveform, and the mean of their
// magnitudes depends on where those fall: at a quarter of the rate a sine of
// peak a samples 0, a, 0, -a at phase 0 (a mean of a/2 where the waveform's
// is 2a/pi) and 0.707a four times at 45 degrees. Four points per sample bring
// every tone up to 0.42 of the rate within about 0.2 dB of its RMS reading at
// any phase. Above this rate the plain samples are rectified: audio tones there
// sit far below a quarter of the rate.
constexpr int kInterpolateUpTo = 96000;

// The interpolator: with x[0..15] the newest 16 samples, oldest first, the
// detector averages the magnitudes of four points per sample: the newest
// sample itself and the outputs of three 16-tap fractional-delay filters at
// the positions 7.25, 7.5 and 7.75, a quarter of a sample apart. Each filter
// is the least-squares fit to its delay over 0 to 0.43 of the rate (it
// minimises the integral of |H(w) - exp(-j w d)|^2 there) under the
// constraint of unit gain at DC, so that a constant reads exactly as it
// would without interpolation. A steady tone's points cover the same phases
// whichever sample the fourth point is taken from; the newest one keeps the
// detector's mean lag (about 5.6 samples) small. The filter at 7.75 is the
// one at 7.25 reversed, and the one at 7.5 is symmetric.
constexpr int kTaps = VU_PAST + 1;
constexpr int kFold = kTaps / 2;
constexpr double kQuarter[kTaps] = {
    -0.0046099208906644294, 0.010200333192738859, -0.017982566481069159, 0.030706013923943887,
    -0.049983305547874918,  0.085337512446183886, -0.16999862715231329,  0.89604314358512516,
    0.29907198436424304,    -0.12172248940549894, 0.070185907621845539,  -0.043595884824731541,
    0.027743622960803498,   -0.016602335940801145, 0.0096005832790244661, -0.0043939711309551044,
};
constexpr double kHalf[kFold] = {  // the first half; the second mirrors it
    -0.0063503226014063529, 0.013959790839756809, -0.024367059512310076, 0.041139466879158322,
    -0.065729442246751368,  0.10870408594370816,  -0.20022749430305725,  0.63287097500090117,
};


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
    m->interpolate = config->sample_rate <= kInterpolateUpTo;
    return true;
}

// One channel's needle over a block; x null means silence.
void run_needle(vu_channel& ch, double b0, double a1, double a2, const double* x, int count) {
    double y1 = ch.y1, y2 = ch.y2;
    if (x != nullptr) {
        for (int i = 0; i < count; ++i) {
            double v = x[i];
            if (!std::isfinite(v)) v = 0.0;
            const double y = b0 * std::fabs(v) + a1 * y1 + a2 * y2;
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
// meter read to a tenth of a dB. Samples beyond +-1e30 count as +-1e30 so
// that the sums stay finite.
typedef float v4f __attribute__((vector_size(16)));
typedef std::int32_t v4i __attribute__((vector_size(16)));
constexpr float kLargest = 1e30f;

// The folded form. With u[j] = x[j] + x[15 - j] and d[j] = x[j] - x[15 - j]
// (j = 0..7), the filters at 7.25 and 7.75 give y1, y3 with
// y1 + y3 = S = sum (q[j] + q[15 - j]) u[j] and y1 - y3 = D = sum (q[j] -
// q[15 - j]) d[j], so |y1| + |y3| = max(|S|, |D|); the one at 7.5 gives
// sum h[j] u[j].
struct interp_folded {
    float sum[kFold], diff[kFold], half[kFold];
};

constexpr interp_folded fold_interp() {
    interp_folded f{};
    for (int j = 0; j < kFold; ++j) {
        f.sum[j] = float(kQuarter[j] + kQuarter[kTaps - 1 - j]);
        f.diff[j] = float(kQuarter[j] - kQuarter[kTaps - 1 - j]);
        f.half[j] = float(kHalf[j]);
    }
    return f;
}

constexpr interp_folded kInterp = fold_interp();

inline __attribute__((always_inline)) v4f magnitude(v4f v) {
    v4i b;
    std::memcpy(&b, &v, sizeof(b));
    b &= INT32_MAX;
    std::memcpy(&v, &b, sizeof(v));
    return v;
}

// The detector's input for four outputs: lane q is the mean magnitude of the
// four points for the sample x[15 + q]. Every lane computes exactly what it
// would in any other lane, so the values do not depend on where a block
// starts.
inline __attribute__((always_inline)) v4f rectified_mean(const float* x) {
    v4f s = v4f{}, d = v4f{}, h = v4f{};
    for (int j = 0; j < kFold; ++j) {
        v4f a, b;
        std::memcpy(&a, x + j, sizeof(a));
        std::memcpy(&b, x + kTaps - 1 - j, sizeof(b));
        const v4f u = a + b, e = a - b;
        s += kInterp.sum[j] * u;
        d += kInterp.diff[j] * e;
        h += kInterp.half[j] * u;
    }
    v4f c;
    std::memcpy(&c, x + kTaps - 1, sizeof(c));
    s = magnitude(s);
    d = magnitude(d);
    const v4f pair = s > d ? s : d;
    return 0.25f * (magnitude(c) + magnitude(h) + pair);
}

enum { kRun = 256, kLanes = 4 };

// One channel's samples for the interpolator: its past samples, then the run
// of n samples (x null: silence), then zeros up to a whole vector.
struct interp_input {
    float x[VU_PAST + kRun + kLanes];

    void fill(const vu_channel& ch, const double* in, int n) {
        std::memcpy(x, ch.past, sizeof(ch.past));
        for (int i = 0; i < n; ++i) {
            double v = in != nullptr ? in[i] : 0.0;
            if (!std::isfinite(v)) v = 0.0;
            v = v < -kLargest ? -kLargest : (v > kLargest ? kLargest : v);
            x[VU_PAST + i] = float(v);
        }
        for (int i = n; i < n + kLanes; ++i) x[VU_PAST + i] = 0.0f;
    }
    void keep(vu_channel& ch, int n) const { std::memcpy(ch.past, x + n, sizeof(ch.past)); }
};

// One step of the needle's recursion, its sum ordered so that each step
// waits on the previous one for one product and one addition only.
inline __attribute__((always_inline)) void needle_step(double v, double b0, double a1, double a2, double* y1,
                                                       double* y2) {
    const double y = a1 * *y1 + (b0 * v + a2 * *y2);
    *y2 = *y1;
    *y1 = y;
}

// The needles over the 4x interpolated signal. Both channels run in one loop,
// so that their recursions overlap each other and the interpolation.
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
        if (stereo) {
            in[1].fill(R, right != nullptr ? right + done : nullptr, n);
            for (int i = 0; i < n; i += kLanes) {
                const v4f l = rectified_mean(in[0].x + i);
                const v4f r = rectified_mean(in[1].x + i);
                const int lanes = n - i < kLanes ? n - i : kLanes;
                for (int q = 0; q < lanes; ++q) {
                    needle_step(double(l[q]), b0, a1, a2, &l1, &l2);
                    needle_step(double(r[q]), b0, a1, a2, &r1, &r2);
                }
            }
            in[1].keep(R, n);
        } else {
            for (int i = 0; i < n; i += kLanes) {
                const v4f l = rectified_mean(in[0].x + i);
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
        if (meter->interpolate) {
            run_needles_interpolated(meter, left, right, count);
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
