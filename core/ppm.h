// Peak programme meter: up to six channels followed with the ballistics of a
// broadcast standard (a quasi-peak detector of two attack integrators with a
// common logarithmic release) or a sample-peak detector with the same kind of
// release, optionally on the 4x oversampled signal. Per channel a peak hold,
// an over count and the highest level since the worker last took it.
#pragma once

#include "conventions.h"
#include "ppm_scale.h"
#include "true_peak.h"

#include <atomic>
#include <cstdint>

enum { PPM_MAX_CHANNELS = 6 };  // L, R, C, LFE, Ls, Rs

typedef std::int32_t ppm_mode;
enum : std::int32_t { PPM_MODE_QUASI_PEAK = 0, PPM_MODE_SAMPLE_PEAK = 1 };

// Ballistics presets of ppm_config_preset; any other number gives the
// sample-peak (digital) ballistics.
typedef std::int32_t ppm_preset;
enum : std::int32_t { PPM_PRESET_DIN = 0, PPM_PRESET_NORDIC = 1, PPM_PRESET_BBC = 2, PPM_PRESET_EBU = 3 };

struct ppm_config {
    std::int32_t sample_rate;   // 8000..768000
    std::int32_t channels;      // 1, 2 or 6
    std::int32_t mode;          // ppm_mode
    double attack_tau1;         // s, fast attack integrator (1e-6..1 in quasi-peak mode)
    double attack_tau2;         // s, slow attack integrator (1e-6..1 in quasi-peak mode)
    double mix;                 // weight of the fast integrator (0..1 in quasi-peak mode)
    double release_db;          // the level falls by release_db (1..120) ...
    double release_s;           // ... in release_s seconds (0.001..60)
    bool oversample;            // detect on the 4x interpolated signal
    double hold_s;              // 0..3600 seconds before the hold follows the level
    bool hold_forever;          // the hold never falls until reset
    double over_threshold;      // linear magnitude at or above which a sample is over (> 0)
    std::int32_t over_samples;  // consecutive over samples that make one event (1..1000000)
    double reference_dbfs;      // alignment level, -200..50 dBFS
    std::int32_t scale;         // ppm_scale 0..4, for the panel's scale
};

// A reader's copy, indexed by channel 0..5; channels the meter does not have
// read -200 dB and 0 overs.
struct ppm_snapshot {
    double level_db[PPM_MAX_CHANNELS];  // 20 log10(level), floor -200 (1.0 = full scale)
    double hold_db[PPM_MAX_CHANNELS];   // 20 log10(hold), floor -200
    std::int64_t overs[PPM_MAX_CHANNELS];  // over events since the last reset
};

struct ppm_channel {
    double history[TRUE_PEAK_TAPS];  // newest input samples, circular
    std::int32_t index;              // oldest sample of the history
    double state1, state2;           // the two integrators
    double level;                    // detector output, linear
    double hold;
    std::int64_t hold_age;  // samples since the hold was last raised
    std::int32_t over_run;
    std::int64_t over_events;
    double block_peak;  // highest level within the current process call
};

struct ppm_published {
    double level[PPM_MAX_CHANNELS];
    double hold[PPM_MAX_CHANNELS];
    std::int64_t over_events[PPM_MAX_CHANNELS];
    std::int32_t honoured[PPM_MAX_CHANNELS];
};

struct ppm_meter {
    ppm_config config;
    std::int32_t os;  // detector steps per input sample: 4 with oversampling, else 1
    double attack1, attack2, weight1, weight2, release_factor, calibration;
    std::int64_t hold_samples;
    const true_peak_table* fir;
    ppm_channel ch[PPM_MAX_CHANNELS];
    std::atomic<double> reference;  // live alignment level
    std::atomic<std::int32_t> reset_live[PPM_MAX_CHANNELS];
    std::int32_t reset_honoured[PPM_MAX_CHANNELS];
    std::atomic<double> peak_since_take[PPM_MAX_CHANNELS];
    core_published<ppm_published> published;
};

// Digital (sample-peak) defaults with a 2 s hold.
ppm_config* ppm_config_default(ppm_config* config, int sample_rate);
// The ballistics of a preset (ppm_preset); any other preset gives sample peak.
ppm_config* ppm_config_preset(ppm_config* config, int preset, int sample_rate);
core_status ppm_config_check(const ppm_config* config);
ppm_meter* ppm_create(const ppm_config* config, core_status* status);
core_status ppm_configure(ppm_meter* meter, const ppm_config* config);
// The copy's reference_dbfs is the live alignment level.
core_status ppm_get_config(const ppm_meter* meter, ppm_config* config);
// New alignment level (-200..50) without a reset.
core_status ppm_set_reference(ppm_meter* meter, double reference_dbfs);
// Audio thread. Channel 0 takes left, channel 1 right (silence when null),
// channels 2..5 of a six-channel meter silence. A count of 0 returns at once.
core_status ppm_process_stereo(ppm_meter* meter, const float* left, const float* right, int count);
// Audio thread. Channel i takes channels[i]; a missing or null pointer is
// silence. A count of 0 returns at once.
core_status ppm_process_multi(ppm_meter* meter, const float* const* channels, int channel_count, int count);
core_status ppm_read(const ppm_meter* meter, ppm_snapshot* snapshot);
// The highest linear level since the previous take, and sets it to 0; 0 for a
// null meter or a channel outside 0..L-1 (L = 6 for a six-channel meter, else 2).
double ppm_take_peak(ppm_meter* meter, int channel);
// Channel -1 (all six) or 0..L-1 as above.
core_status ppm_request_reset(ppm_meter* meter, int channel);

// The kernel of the process functions: the meter's channels over one call,
// src[c] null being silence (c < the meter's channel count). It updates the
// detector, hold, block peak and over state of every channel; the process
// functions take the reset requests and clear the block peaks before it and
// publish after it.
typedef void (*ppm_process_fn)(ppm_meter* meter, const float* const* src, int count);

// The kernel the process functions use for the meter's present configuration
// at a processor level (isa.h); null for a null meter or when the processor
// lacks the level. For tests that compare the kernels of all levels.
ppm_process_fn ppm_process_kernel(const ppm_meter* meter, int level);
