#include "vu.h"

#include <cmath>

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
        run_needle(meter->ch[0], meter->b0, meter->a1, meter->a2, left, count);
        if (meter->config.channels > 1) run_needle(meter->ch[1], meter->b0, meter->a1, meter->a2, right, count);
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
