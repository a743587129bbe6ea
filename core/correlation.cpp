#include "correlation.h"

#include <cmath>

namespace {

const double kFlush = 1e-30;
const double kInvSqrt2 = 0.7071067811865476;

core_status corr_check(const corr_config* config) {
    if (config == nullptr) return CORE_ERR_ARG;
    if (config->sample_rate < 8000 || config->sample_rate > 768000) return CORE_ERR_RATE;
    if (!core_real_ok(config->time_constant) || config->time_constant < 0.001 || config->time_constant > 10.0)
        return CORE_ERR_ARG;
    if (!core_real_ok(config->threshold) || config->threshold < 0.0 || config->threshold > 1.0) return CORE_ERR_ARG;
    return CORE_OK;
}

void corr_publish(corr_meter* m) {
    corr_published p{};
    const double lr = m->sum_lr, ll = m->sum_ll, rr = m->sum_rr, th = m->config.threshold;
    bool valid = std::isfinite(lr) && std::isfinite(ll) && std::isfinite(rr) && std::isfinite(th) && ll > th &&
                 rr > th && ll > 0.0 && rr > 0.0;
    double q = 0.0;
    if (valid) {
        const double d = std::sqrt(ll * rr);
        valid = std::isfinite(d) && d > 0.0;
        if (valid) {
            q = lr / d;
            valid = std::isfinite(q);
        }
    }
    if (valid) {
        p.correlation = q < -1.0 ? -1.0 : (q > 1.0 ? 1.0 : q);
        p.valid = true;
    } else {
        p.correlation = 0.0;
        p.valid = false;
    }
    m->pub.publish(p);
}

void corr_apply(corr_meter* m, const corr_config* config) {
    m->config = *config;
    const double rate = double(config->sample_rate);
    const double tc = config->time_constant;
    if (!std::isfinite(tc) || tc <= 0.0 || rate < 1.0)
        m->coef_a = 0.0;
    else
        m->coef_a = std::exp(-1.0 / (rate * tc));
    m->coef_b = 1.0 - m->coef_a;
    m->sum_lr = m->sum_ll = m->sum_rr = 0.0;
    corr_publish(m);
}

inline double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace

corr_config* corr_config_default(corr_config* config, std::int32_t sample_rate) {
    if (config == nullptr) return nullptr;
    config->sample_rate = sample_rate;
    config->time_constant = 0.3;
    config->threshold = 1e-10;
    return config;
}

corr_meter* corr_create(const corr_config* config, core_status* status) {
    const core_status s = corr_check(config);
    if (s != CORE_OK) {
        core_set_status(status, s);
        return nullptr;
    }
    corr_meter* m = core_alloc_object<corr_meter>();
    if (m == nullptr) {
        core_set_status(status, CORE_ERR_NOMEM);
        return nullptr;
    }
    corr_apply(m, config);
    core_set_status(status, CORE_OK);
    return m;
}

core_status corr_configure(corr_meter* meter, const corr_config* config) {
    if (meter == nullptr || config == nullptr) return CORE_ERR_ARG;
    const core_status s = corr_check(config);
    if (s != CORE_OK) return s;
    corr_apply(meter, config);
    return CORE_OK;
}

core_status corr_process(corr_meter* meter, const float* left, const float* right, int count) {
    if (meter == nullptr || count < 0) return CORE_ERR_ARG;
    const double a = meter->coef_a, b = meter->coef_b;
    double lr = meter->sum_lr, ll = meter->sum_ll, rr = meter->sum_rr;
    for (int i = 0; i < count; ++i) {
        const double l = left != nullptr ? finite_or_zero(double(left[i])) : 0.0;
        const double r = right != nullptr ? finite_or_zero(double(right[i])) : 0.0;
        ll = a * ll + b * l * l;
        rr = a * rr + b * r * r;
        lr = a * lr + b * l * r;
    }
    // Long silences leave tiny sums: flush them so the reading turns invalid
    // instead of dividing vanishing numbers.
    if (std::fabs(lr) < kFlush) lr = 0.0;
    if (ll < kFlush) ll = 0.0;
    if (rr < kFlush) rr = 0.0;
    meter->sum_lr = lr;
    meter->sum_ll = ll;
    meter->sum_rr = rr;
    corr_publish(meter);
    return CORE_OK;
}

core_status corr_reset(corr_meter* meter) {
    if (meter == nullptr) return CORE_ERR_ARG;
    meter->sum_lr = meter->sum_ll = meter->sum_rr = 0.0;
    corr_publish(meter);
    return CORE_OK;
}

core_status corr_read(const corr_meter* meter, corr_snapshot* snapshot) {
    if (meter == nullptr || snapshot == nullptr) return CORE_ERR_ARG;
    corr_published p{};
    meter->pub.read(p);
    snapshot->correlation = p.correlation;
    snapshot->valid = p.valid;
    return CORE_OK;
}

void mid_side(double a, double b, double* difference, double* sum) {
    if (difference != nullptr) *difference = (b - a) * kInvSqrt2;
    if (sum != nullptr) *sum = (a + b) * kInvSqrt2;
}
