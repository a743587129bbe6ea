#include "spectrum.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

const double kPi = 3.14159265358979323846;
const double kRate = 48000.0;
const double kBandCalibrationDb = -32.8;
const int kMaxBins = SPEC_MAX_FFT / 2 + 1;

// Calibration of the bin levels per FFT size (2048 ... 32768).
const float kSizeCalibrationDb[5] = {-22.0103f, -24.5f, -25.6f, -24.4f, -27.5f};

bool valid_size_code(int c) { return c >= 1 && c <= 5; }
bool valid_averaging(int m) { return m == SPEC_AVG_NONE || m == SPEC_AVG_CUMULATIVE; }
bool valid_band_code(int c) { return c >= 2 && c <= 7; }
bool valid_weighting(int w) { return w >= WEIGHTING_Z && w <= WEIGHTING_C; }

void release(spec_analyzer* a) {
    if (a == nullptr) return;
    fft_destroy_plan(a->plan);
    std::free(a->ring);
    std::free(a->fft_in);
    std::free(a->fft_out);
    std::free(a->window);
    std::free(a->avg_power);
    std::free(a->inst_power);
    std::free(a);
}

void clear_doubles(double* p, int count) { std::memset(p, 0, sizeof(double) * std::size_t(count)); }

void restart_average(spec_analyzer* a, bool clear_power) {
    a->avg_frames = 0;
    if (clear_power) clear_doubles(a->avg_power, SPEC_MAX_FFT);
}

// Frames every tenth of the FFT size (overlap 0.9): the single-precision
// difference, raised to the double-precision product when that is larger.
void set_hop(spec_analyzer* a) {
    const float nf = float(a->n);
    int hop = int(nf - nf * 0.9f);
    const int alt = int((1.0 - 0.9) * double(a->n));
    if (alt > hop) hop = alt;
    a->hop = hop;
    a->hop_count = 0;
}

// FFT size, plan, bands and window for the configured size code; false when
// the plan cannot be made (the analyser is then left without a plan).
bool set_fft_size(spec_analyzer* a) {
    const int code = a->config.size_code;
    const int n = 1024 << code;
    a->n = n;
    a->power_norm = 4096.0 / (double(n) * double(n));
    a->calibration_db = kSizeCalibrationDb[code - 1];

    fft_destroy_plan(a->plan);
    std::memset(a->fft_out, 0, sizeof(fft_complex) * std::size_t(kMaxBins));
    a->plan = fft_plan_r2c(n, a->fft_in, a->fft_out);

    spec_build_bands(a);
    clear_doubles(a->avg_power, SPEC_MAX_FFT);

    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(n));
        a->window[i] = w;
        sum += w * w;
    }
    a->window_gain = sum > 0.0 ? double(n) / sum : 1.0;
    return a->plan != nullptr;
}

bool clear(spec_analyzer* a) {
    a->ring_pos.store(0, std::memory_order_relaxed);
    a->samples_pushed.store(0, std::memory_order_relaxed);
    a->hop_count = 0;
    a->hold_countdown = 0;
    a->frame_ready.store(false, std::memory_order_relaxed);
    a->busy.store(false, std::memory_order_relaxed);
    a->frame_taken = false;
    a->frame_samples = 0;
    for (int i = 0; i < SPEC_RING_SIZE; ++i) a->ring[i].store(0.0, std::memory_order_relaxed);
    clear_doubles(a->fft_in, SPEC_MAX_FFT);
    clear_doubles(a->avg_power, SPEC_MAX_FFT);
    clear_doubles(a->inst_power, SPEC_MAX_FFT);
    a->avg_frames = 0;
    a->peak_hz = 0.0f;
    a->instant_ready = false;
    const bool ok = set_fft_size(a);
    set_hop(a);
    std::atomic_thread_fence(std::memory_order_release);
    return ok;
}

// Integrates a power array (P[j] at j * df, df = 48000 / n, zero from n/2
// on) over the bands, the power interpolated linearly inside each bin
// segment, and converts the sums to dB.
void band_integrate(const spec_analyzer* a, const double* power, double* level) {
    const int count = a->band_count;
    const int n = a->n;
    const int half = n / 2;
    const double df = kRate / double(n);
    const float* lower = a->bands.lower;
    const float* upper = a->bands.upper;
    double sum[BAND_MAX];
    for (int b = 0; b < count; ++b) sum[b] = 0.0;

    int cursor = 0;
    for (int j = 0; j + 1 < n && cursor < count; ++j) {
        const double fs = double(j) * df;
        const double fe = double(j + 1) * df;
        while (cursor < count && double(upper[cursor]) <= fs) ++cursor;
        const double p0 = j < half ? power[j] : 0.0;
        const double p1 = j + 1 < half ? power[j + 1] : 0.0;
        for (int b = cursor; b < count; ++b) {
            const double lo_edge = lower[b];
            if (lo_edge >= fe) break;
            const double hi_edge = upper[b];
            if (hi_edge <= fs) continue;
            const double lo = lo_edge > fs ? lo_edge : fs;
            const double hi = hi_edge < fe ? hi_edge : fe;
            sum[b] += (hi - lo) / df * (p0 + (p1 - p0) * (hi - fs) / df);
        }
    }
    for (int b = 0; b < count; ++b) level[b] = 10.0 * std::log10(sum[b] > 1e-30 ? sum[b] : 1e-30);
}

}  // namespace

spec_config* spec_config_default(spec_config* c) {
    if (c == nullptr) return nullptr;
    std::memset(c, 0, sizeof(*c));
    c->sample_rate = 48000;
    c->size_code = 4;
    c->averaging = SPEC_AVG_NONE;
    c->band_code = 2;
    c->weighting = WEIGHTING_Z;
    c->average_curve = true;
    c->average_for_peaks = false;
    c->instant_bands = false;
    return c;
}

core_status spec_config_check(const spec_config* c) {
    if (c == nullptr) return CORE_ERR_ARG;
    if (c->sample_rate != 48000) return CORE_ERR_RATE;
    if (!valid_size_code(c->size_code) || !valid_averaging(c->averaging) || !valid_band_code(c->band_code) ||
        !valid_weighting(c->weighting))
        return CORE_ERR_ARG;
    return CORE_OK;
}

spec_analyzer* spec_create(const spec_config* config, core_status* status) {
    const core_status st = spec_config_check(config);
    if (st != CORE_OK) {
        core_set_status(status, st);
        return nullptr;
    }
    spec_analyzer* a = core_alloc_object<spec_analyzer>();
    if (a == nullptr) {
        core_set_status(status, CORE_ERR_NOMEM);
        return nullptr;
    }
    void* ring = std::calloc(SPEC_RING_SIZE, sizeof(std::atomic<double>));
    if (ring != nullptr) {
        a->ring = static_cast<std::atomic<double>*>(ring);
        for (int i = 0; i < SPEC_RING_SIZE; ++i) ::new (&a->ring[i]) std::atomic<double>(0.0);
    }
    a->fft_in = static_cast<double*>(fft_malloc(sizeof(double) * SPEC_MAX_FFT));
    a->fft_out = static_cast<fft_complex*>(fft_malloc(sizeof(fft_complex) * kMaxBins));
    a->window = core_alloc_array<double>(SPEC_MAX_FFT);
    a->avg_power = core_alloc_array<double>(SPEC_MAX_FFT);
    a->inst_power = core_alloc_array<double>(SPEC_MAX_FFT);
    if (a->ring == nullptr || a->fft_in == nullptr || a->fft_out == nullptr || a->window == nullptr ||
        a->avg_power == nullptr || a->inst_power == nullptr) {
        release(a);
        core_set_status(status, CORE_ERR_NOMEM);
        return nullptr;
    }
    a->config = *config;
    a->enabled.store(false, std::memory_order_relaxed);
    if (!clear(a)) {
        release(a);
        core_set_status(status, CORE_ERR_NOMEM);
        return nullptr;
    }
    core_set_status(status, CORE_OK);
    return a;
}

void spec_destroy(spec_analyzer* a) { release(a); }

core_status spec_get_config(const spec_analyzer* a, spec_config* config) {
    if (a == nullptr || config == nullptr) return CORE_ERR_ARG;
    *config = a->config;
    return CORE_OK;
}

core_status spec_configure(spec_analyzer* a, const spec_config* config) {
    if (a == nullptr) return CORE_ERR_ARG;
    const core_status st = spec_config_check(config);
    if (st != CORE_OK) return st;

    const spec_config old = a->config;
    a->config = *config;
    core_status result = CORE_OK;
    if (config->size_code != old.size_code) {
        if (!set_fft_size(a)) result = CORE_ERR_NOMEM;
        restart_average(a, true);
        set_hop(a);
    }
    if (config->band_code != old.band_code) {
        spec_build_bands(a);
        restart_average(a, false);
        spec_build_weighting(a);
    }
    if (config->averaging != old.averaging) {
        restart_average(a, true);
        a->hop_count = 0;
    }
    if (config->weighting != old.weighting) spec_build_weighting(a);
    return result;
}

core_status spec_reset(spec_analyzer* a) {
    if (a == nullptr) return CORE_ERR_ARG;
    return clear(a) ? CORE_OK : CORE_ERR_NOMEM;
}

core_status spec_set_enabled(spec_analyzer* a, bool enabled) {
    if (a == nullptr) return CORE_ERR_ARG;
    a->enabled.store(enabled, std::memory_order_release);
    return CORE_OK;
}

core_status spec_set_averaging(spec_analyzer* a, int mode) {
    if (a == nullptr || !valid_averaging(mode)) return CORE_ERR_ARG;
    a->config.averaging = mode;
    restart_average(a, true);
    a->hop_count = 0;
    return CORE_OK;
}

core_status spec_push(spec_analyzer* a, const double* samples, int count) {
    if (a == nullptr || count < 0 || (samples == nullptr && count > 0)) return CORE_ERR_ARG;
    if (count == 0) return CORE_OK;

    // While the worker copies a frame, and during the following call, no new
    // frame is signalled.
    if (a->busy.load(std::memory_order_acquire)) a->hold_countdown = 3;
    if (a->hold_countdown > 0) --a->hold_countdown;

    std::int32_t pos = a->ring_pos.load(std::memory_order_relaxed);
    const std::int64_t pushed = a->samples_pushed.load(std::memory_order_relaxed);
    std::atomic<double>* ring = a->ring;
    const int hop = a->hop;
    int hop_count = a->hop_count;
    const bool hold = a->hold_countdown > 0;
    bool signal = false;
    for (int i = 0; i < count; ++i) {
        ring[pos].store(double(float(samples[i])), std::memory_order_relaxed);
        if (++pos == SPEC_RING_SIZE) pos = 0;
        if (++hop_count >= hop && !hold) {
            signal = true;
            hop_count = 0;
        }
    }
    a->hop_count = hop_count;
    a->ring_pos.store(pos, std::memory_order_release);
    a->samples_pushed.store(pushed + count, std::memory_order_release);
    if (signal) a->frame_ready.store(true, std::memory_order_release);
    return CORE_OK;
}

core_status spec_take_frame(spec_analyzer* a) {
    if (a == nullptr) return CORE_ERR_ARG;
    if (!a->frame_ready.load(std::memory_order_acquire)) return CORE_NOTHING;
    a->busy.store(true, std::memory_order_seq_cst);
    if (a->enabled.load(std::memory_order_acquire)) {
        a->frame_samples = a->samples_pushed.load(std::memory_order_acquire);
        const int n = a->n;
        int start = a->ring_pos.load(std::memory_order_acquire) - n;
        if (start < 0) start += SPEC_RING_SIZE;
        const std::atomic<double>* ring = a->ring;
        const double* w = a->window;
        double* in = a->fft_in;
        // Oldest first; the ring wraps at most once inside a frame.
        const int first = SPEC_RING_SIZE - start < n ? SPEC_RING_SIZE - start : n;
        for (int i = 0; i < first; ++i) in[i] = ring[start + i].load(std::memory_order_relaxed) * w[i];
        for (int i = first; i < n; ++i) in[i] = ring[i - first].load(std::memory_order_relaxed) * w[i];
        fft_execute(a->plan);
    }
    a->frame_taken = true;
    a->frame_ready.store(false, std::memory_order_release);
    a->busy.store(false, std::memory_order_release);
    return CORE_OK;
}

core_status spec_compute(spec_analyzer* a) {
    if (a == nullptr) return CORE_ERR_ARG;
    if (!a->frame_taken) return CORE_NOTHING;
    a->frame_taken = false;

    if (a->enabled.load(std::memory_order_acquire)) {
        a->avg_frames += 1;
        const int half = a->n / 2;
        const double c = a->power_norm * a->window_gain;
        const bool keep_average = a->config.average_curve || a->config.average_for_peaks;
        const bool cumulative = a->config.averaging == SPEC_AVG_CUMULATIVE;
        const bool instant = a->config.instant_bands;
        const double u = double(a->avg_frames);
        const fft_complex* X = a->fft_out;
        double* avg = a->avg_power;
        double* inst = a->inst_power;
        double strongest = 0.0;
        int strongest_bin = 0;
        for (int i = 0; i < half; ++i) {
            // A power that is not a number or overflows single precision
            // counts as none: the average would keep it for good.
            double p = double(float((X[i][0] * X[i][0] + X[i][1] * X[i][1]) * c));
            if (!std::isfinite(p)) p = 0.0;
            if (p > strongest) {
                strongest = p;
                strongest_bin = i;
            }
            if (keep_average) {
                const double v = p > 0.0 ? p : 0.0;
                if (cumulative) {
                    const double m = double(float(((u - 1.0) * avg[i] + v) / u));
                    avg[i] = m > 0.0 ? m : 0.0;
                } else {
                    avg[i] = v;
                }
            }
            if (instant) inst[i] = p;
        }
        if (strongest_bin != 0) {
            const float bin_hz = float(kRate / double(a->n));
            a->peak_hz = float(double(bin_hz) * 0.9 * double(strongest_bin) + double(a->peak_hz) * 0.1);
        }
    }

    band_integrate(a, a->avg_power, a->band_level);
    if (a->config.instant_bands) {
        a->instant_ready = true;
        band_integrate(a, a->inst_power, a->band_level_inst);
    }
    return CORE_OK;
}

core_status spec_process(spec_analyzer* a) {
    const core_status st = spec_take_frame(a);
    if (st != CORE_OK) return st;
    return spec_compute(a);
}

void spec_build_weighting(spec_analyzer* a) {
    if (a == nullptr) return;
    const int w = a->config.weighting;
    for (int b = 0; b < BAND_MAX; ++b)
        a->band_weight[b] = (w == WEIGHTING_Z || b >= a->band_count) ? 0.0f : weighting_db(w, a->band_centre[b]);
}

void spec_build_bands(spec_analyzer* a) {
    if (a == nullptr) return;
    const int count = bands_iso(&a->bands, a->n, bands_per_octave(a->config.band_code));
    a->band_count = count;
    band_table_copy(&a->bands, count, a->band_lower, nullptr, a->band_centre, a->band_nominal);
    spec_build_weighting(a);
    for (int b = 0; b < BAND_MAX; ++b) {
        a->band_level[b] = 0.0;
        a->band_level_inst[b] = b < count ? -100.0 : 0.0;
    }
}

int spec_copy_bands(const spec_analyzer* a, float* lower, float* centre, float* nominal, int capacity) {
    if (a == nullptr || capacity < a->band_count) return -1;
    for (int b = 0; b < a->band_count; ++b) {
        if (lower != nullptr) lower[b] = a->band_lower[b];
        if (centre != nullptr) centre[b] = a->band_centre[b];
        if (nominal != nullptr) nominal[b] = a->band_nominal[b];
    }
    return a->band_count;
}

float spec_band_level(const spec_analyzer* a, int band, double offset) {
    if (a == nullptr || a->band_count <= 0) return -200.0f;
    if (band < 0) band = 0;
    if (band >= a->band_count) band = a->band_count - 1;
    return float(offset + a->band_level[band] + kBandCalibrationDb + double(a->band_weight[band]));
}

float spec_band_level_instant(const spec_analyzer* a, int band, double offset) {
    if (a == nullptr || band < 0 || band >= BAND_MAX) return -200.0f;
    const double level = band < a->band_count ? a->band_level_inst[band] : 0.0;
    return float(offset + level + kBandCalibrationDb);
}

bool spec_take_instant_ready(spec_analyzer* a) {
    if (a == nullptr) return false;
    const bool r = a->instant_ready;
    a->instant_ready = false;
    return r;
}

float spec_bin_level(const spec_analyzer* a, int first, int last, double offset) {
    if (a == nullptr) return -200.0f;
    const int n = a->n;
    if (first > n || last > n) return 0.0f;
    if (first < 0) first = 0;
    // last may name bin n, one past the array at the largest size: the
    // power there is zero (nothing is stored from n/2 on), so it is not read.
    const int top = last < n - 1 ? last : n - 1;
    double sum = 0.0;
    for (int i = first; i <= top; ++i) sum += a->avg_power[i];
    const float s = float(sum);
    const double root = std::sqrt(double(s));
    const double level = root > 0.0 ? 20.0 * std::log10(root) + offset : -999.9;
    return float(double(a->calibration_db) - 4.0 + level);
}

float spec_peak_frequency(const spec_analyzer* a) { return a == nullptr ? 0.0f : a->peak_hz; }

core_status spec_get_info(const spec_analyzer* a, spec_info* info) {
    if (a == nullptr || info == nullptr) return CORE_ERR_ARG;
    std::memset(info, 0, sizeof(*info));
    info->bins = a->n / 2;
    info->bin_hz = kRate / double(a->n);
    info->hop = a->hop;
    return CORE_OK;
}

double db_power_mean(double a, double b) {
    const double hi = a > b ? a : b;
    const double lo = a > b ? b : a;
    return 10.0 * std::log10((std::pow(10.0, (lo - hi) / 10.0) + 1.0) * 0.5) + hi;
}
