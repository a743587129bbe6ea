// Spectrum analyser: one channel at 48 kHz. The audio thread pushes samples
// into a ring and raises a frame-ready flag every hop; the worker takes the
// newest FFT-size samples, windows and transforms them, then computes the
// power per bin, the averaged power, the peak frequency and the
// fractional-octave band levels.
#pragma once

#include <atomic>
#include <cstdint>

#include "bands.h"
#include "conventions.h"
#include "fft.h"

enum : int {
    SPEC_RING_SIZE = 40960,   // input ring, samples
    SPEC_MAX_FFT = 32768,     // largest transform size
    SPEC_AVG_NONE = 0,        // no averaging: the last frame's power
    SPEC_AVG_CUMULATIVE = 12  // cumulative mean since the last restart
};

struct spec_config {
    std::int32_t sample_rate;  // 48000 only
    std::int32_t size_code;    // 1..5: FFT size 1024 << size_code
    std::int32_t averaging;    // SPEC_AVG_NONE or SPEC_AVG_CUMULATIVE
    std::int32_t band_code;    // 2..7: 1, 3, 6, 12, 24, 48 bands per octave
    std::int32_t weighting;    // WEIGHTING_Z, WEIGHTING_A or WEIGHTING_C (averaged bands)
    bool average_curve;        // keep the averaged power up to date
    bool average_for_peaks;    // likewise, for the peak display
    bool instant_bands;        // also compute band levels of each single frame
};

struct spec_info {
    std::int32_t bins;  // n / 2
    double bin_hz;      // 48000 / n
    std::int32_t hop;   // samples between frames
};

struct spec_analyzer {
    spec_config config;
    std::int32_t n;    // FFT size
    std::int32_t hop;  // samples between frames

    // Input ring, written only by the audio thread. The elements are relaxed
    // atomics so that the worker's copy of the newest samples is well defined
    // even while new samples land in other slots.
    std::atomic<double>* ring;
    std::atomic<std::int32_t> ring_pos;         // next write index
    std::atomic<std::int64_t> samples_pushed;
    std::int32_t hop_count;                     // samples since the last signalled frame
    std::int32_t hold_countdown;                // calls left before frames may be signalled again

    std::atomic<bool> frame_ready;  // set by the audio thread, cleared by the worker
    std::atomic<bool> busy;         // the worker is copying a frame
    std::atomic<bool> enabled;      // the worker transforms and computes power
    bool frame_taken;               // a transformed frame waits for spec_compute
    std::int64_t frame_samples;     // samples_pushed when the last frame was taken

    double* fft_in;        // SPEC_MAX_FFT doubles
    fft_complex* fft_out;  // SPEC_MAX_FFT / 2 + 1 complex values
    fft_plan* plan;
    double* window;        // SPEC_MAX_FFT doubles (periodic Hann of size n)
    double window_gain;    // n / sum(w^2)

    double power_norm;     // 4096 / n^2
    float calibration_db;  // per FFT size, for bin levels

    double* avg_power;     // SPEC_MAX_FFT doubles, n / 2 used
    double* inst_power;    // SPEC_MAX_FFT doubles, n / 2 used
    std::int64_t avg_frames;
    float peak_hz;

    band_table bands;
    std::int32_t band_count;
    float band_lower[BAND_MAX];
    float band_centre[BAND_MAX];
    float band_nominal[BAND_MAX];
    float band_weight[BAND_MAX];       // dB added to the averaged band levels
    double band_level[BAND_MAX];       // averaged, dB
    double band_level_inst[BAND_MAX];  // last frame, dB
    bool instant_ready;
};

// Configuration.
spec_config* spec_config_default(spec_config* config);
core_status spec_config_check(const spec_config* config);

// Life cycle. The analyser starts disabled.
spec_analyzer* spec_create(const spec_config* config, core_status* status);
void spec_destroy(spec_analyzer* a);
core_status spec_get_config(const spec_analyzer* a, spec_config* config);
core_status spec_configure(spec_analyzer* a, const spec_config* config);
core_status spec_reset(spec_analyzer* a);
core_status spec_set_enabled(spec_analyzer* a, bool enabled);
core_status spec_set_averaging(spec_analyzer* a, int mode);

// Audio thread: samples at 48 kHz.
core_status spec_push(spec_analyzer* a, const double* samples, int count);

// Worker: take the newest frame (CORE_NOTHING when none is ready), compute
// power and bands (CORE_NOTHING when no transformed frame waits), or both.
core_status spec_take_frame(spec_analyzer* a);
core_status spec_compute(spec_analyzer* a);
core_status spec_process(spec_analyzer* a);

// Bands of the analyser (worker).
void spec_build_bands(spec_analyzer* a);
void spec_build_weighting(spec_analyzer* a);
int spec_copy_bands(const spec_analyzer* a, float* lower, float* centre, float* nominal, int capacity);

// Readouts (worker). Band levels include -32.8 dB plus the offset (and the
// weighting for averaged bands); bin levels the FFT size's calibration
// minus 4 dB plus the offset.
float spec_band_level(const spec_analyzer* a, int band, double offset);
float spec_band_level_instant(const spec_analyzer* a, int band, double offset);
bool spec_take_instant_ready(spec_analyzer* a);
float spec_bin_level(const spec_analyzer* a, int first, int last, double offset);
float spec_peak_frequency(const spec_analyzer* a);
core_status spec_get_info(const spec_analyzer* a, spec_info* info);

// Power mean of two dB values: 10 log10((10^(a/10) + 10^(b/10)) / 2).
double db_power_mean(double a, double b);
