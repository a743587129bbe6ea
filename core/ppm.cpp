#include "ppm.h"

#include <cmath>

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

// The detector's coefficients, passed by value into the inner loops.
struct detector {
    double attack1, attack2, weight1, weight2, release;
    const true_peak_table* fir;
};

// One detector step on a magnitude v >= 0.
template <int Mode>
inline void step(ppm_channel& ch, const detector& d, double v) {
    if (Mode == PPM_MODE_SAMPLE_PEAK) {
        const double r = ch.state1 * d.release;
        ch.state1 = v > r ? v : r;
    } else {
        double s1 = ch.state1 * d.release;
        if (v > s1) s1 += (v - s1) * d.attack1;
        double s2 = ch.state2 * d.release;
        if (v > s2) s2 += (v - s2) * d.attack2;
        ch.state1 = s1;
        ch.state2 = s2;
    }
}

// The four phase outputs of the interpolator in one pass over the history:
// each phase is summed in the same order as true_peak_phase (oldest sample
// first), so the values are the same, but the four sums share the loads and
// run side by side.
inline void interpolate(const true_peak_table& c, const double* history, std::int32_t index, double y[4]) {
    double y0 = 0.0, y1 = 0.0, y2 = 0.0, y3 = 0.0;
    std::int32_t k = index;
    for (int j = 0; j < TRUE_PEAK_TAPS; ++j) {
        const double h = history[k];
        y0 += c[0][j] * h;
        y1 += c[1][j] * h;
        y2 += c[2][j] * h;
        y3 += c[3][j] * h;
        k = (k + 1 == TRUE_PEAK_TAPS) ? 0 : k + 1;
    }
    y[0] = y0;
    y[1] = y1;
    y[2] = y2;
    y[3] = y3;
}

// The detector for one input sample x (finite); returns the new level.
template <int Mode, bool Oversample>
inline double detect(ppm_channel& ch, const detector& d, double x) {
    if (!Oversample) {
        step<Mode>(ch, d, std::fabs(x));
    } else {
        true_peak_push(x, ch.history, &ch.index);
        double y[4];
        interpolate(*d.fir, ch.history, ch.index, y);
        // The four interpolated values in time order: phases 3, 2, 1, 0.
        for (int p = 3; p >= 1; --p) step<Mode>(ch, d, std::fabs(y[p]));
        const double y0 = std::fabs(y[0]);
        if (Mode == PPM_MODE_SAMPLE_PEAK) {
            // Phase 0 lies on the input sample five samples back; the sample
            // itself is included so that the oversampled reading never falls
            // below the sample peak.
            const double h = std::fabs(ch.history[(ch.index + 6) % TRUE_PEAK_TAPS]);
            const double r = ch.state1 * d.release;
            double s = h > y0 ? h : y0;
            ch.state1 = s > r ? s : r;
        } else {
            step<Mode>(ch, d, y0);
        }
    }
    if (ch.state1 < kFlush) ch.state1 = 0.0;
    if (Mode == PPM_MODE_SAMPLE_PEAK) return ch.level = ch.state1;
    if (ch.state2 < kFlush) ch.state2 = 0.0;
    return ch.level = ch.state2 * d.weight2 + ch.state1 * d.weight1;
}

struct channel_run {
    double over_threshold;
    std::int32_t over_samples;
    std::int64_t hold_samples;
    bool hold_forever;
};

// One channel over a block; x null means silence.
template <int Mode, bool Oversample>
void run_channel(ppm_channel& ch, const detector& d, const channel_run& k, const float* x, int count) {
    ppm_channel c = ch;  // work on a local copy: keeps the state in registers
    for (int i = 0; i < count; ++i) {
        double v = 0.0;
        if (x != nullptr) {
            const float f = x[i];
            if (std::isfinite(f)) v = f;
        }
        if (std::fabs(v) >= k.over_threshold) {
            if (c.over_run < k.over_samples) {
                if (++c.over_run == k.over_samples) ++c.over_events;
            }
        } else {
            c.over_run = 0;
        }
        const double level = detect<Mode, Oversample>(c, d, v);
        if (level >= c.hold) {
            c.hold = level;
            c.hold_age = 0;
        } else if (!k.hold_forever) {
            if (c.hold_age < k.hold_samples) ++c.hold_age;
            if (c.hold_age >= k.hold_samples) c.hold = level;
        }
        if (level > c.block_peak) c.block_peak = level;
    }
    ch = c;
}

void run(ppm_meter* m, int channel, const float* x, int count) {
    const detector d{m->attack1, m->attack2, m->weight1, m->weight2, m->release_factor, m->fir};
    const channel_run k{m->config.over_threshold, m->config.over_samples, m->hold_samples, m->config.hold_forever};
    ppm_channel& ch = m->ch[channel];
    const bool os = m->os == 4;
    if (m->config.mode == PPM_MODE_SAMPLE_PEAK) {
        if (os)
            run_channel<PPM_MODE_SAMPLE_PEAK, true>(ch, d, k, x, count);
        else
            run_channel<PPM_MODE_SAMPLE_PEAK, false>(ch, d, k, x, count);
    } else {
        if (os)
            run_channel<PPM_MODE_QUASI_PEAK, true>(ch, d, k, x, count);
        else
            run_channel<PPM_MODE_QUASI_PEAK, false>(ch, d, k, x, count);
    }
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
// the uncalibrated weights; returns the highest level of its last 10 ms.
template <bool Oversample>
double calibration_reading(const ppm_meter* m) {
    const double fs = double(m->config.sample_rate);
    const detector d{m->attack1, m->attack2, m->weight1, m->weight2, m->release_factor, m->fir};
    ppm_channel scratch{};
    const long n = static_cast<long>(std::floor(fs * 0.25 + 0.5));
    const long window = static_cast<long>(std::floor(fs * 0.01 + 0.5));
    double r = 0.0;
    for (long i = 0; i < n; ++i) {
        const double level = detect<PPM_MODE_QUASI_PEAK, Oversample>(scratch, d, std::sin(6283.185307179586 / fs * double(i)));
        if (i >= n - window && level > r) r = level;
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
    begin_block(meter);
    for (int c = 0; c < meter->config.channels; ++c) run(meter, c, c == 0 ? left : (c == 1 ? right : nullptr), count);
    end_block(meter);
    return CORE_OK;
}

core_status ppm_process_multi(ppm_meter* meter, const float* const* channels, int channel_count, int count) {
    if (meter == nullptr || channel_count < 0 || count < 0) return CORE_ERR_ARG;
    if (channels == nullptr && channel_count > 0 && count > 0) return CORE_ERR_ARG;
    if (count == 0) return CORE_OK;
    begin_block(meter);
    for (int c = 0; c < meter->config.channels; ++c)
        run(meter, c, (channels != nullptr && c < channel_count) ? channels[c] : nullptr, count);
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
