// VU meter: the full-wave rectified signal drives a second-order needle whose
// step response reaches 99 % in 0.3 s with 1.25 % overshoot, scaled so that a
// sine reads its RMS value, and read in dB relative to a 0 VU reference level.
// One or two channels, each with a peak hold. Below 352.8 kHz the detector
// rectifies the signal interpolated to 8 points per sample (below 176.4 kHz)
// or 2, so that a steady tone whose period is a few samples reads right at
// any phase; from 352.8 kHz it rectifies the samples themselves.
#pragma once

#include "conventions.h"

#include <atomic>
#include <cstdint>

enum { VU_MAX_CHANNELS = 2, VU_PAST = 31, VU_PAST_HALF = 3 };

struct vu_config {
    std::int32_t sample_rate;  // 8000..768000
    std::int32_t channels;     // 1..2
    double reference_dbfs;     // sine peak level in dBFS that reads 0 VU
    double hold_s;             // 0..3600 seconds before the hold follows the level
    bool hold_forever;         // the hold never falls until reset
};

// A reader's copy of the readings, indexed by channel; an absent channel reads
// level_vu -200 and level_rel, hold_rel 0.
struct vu_snapshot {
    double level_vu[VU_MAX_CHANNELS];   // dB relative to 0 VU, floor -200
    double level_rel[VU_MAX_CHANNELS];  // linear, 1.0 = 0 VU
    double hold_rel[VU_MAX_CHANNELS];   // linear hold, 1.0 = 0 VU
};

struct vu_channel {
    double y1, y2;     // needle state
    double level;      // linear, scaled needle reading
    double level_vu;
    double hold;       // linear
    std::int64_t hold_time;  // sample clock when the hold was last raised
    float past[VU_PAST];     // the interpolator's last input samples, oldest first
    float past_half[VU_PAST_HALF];  // its last half-sample points, oldest first
};

struct vu_published {
    double level_vu[VU_MAX_CHANNELS];
    double level_rel[VU_MAX_CHANNELS];
    double hold_rel[VU_MAX_CHANNELS];
    std::int32_t honoured[VU_MAX_CHANNELS];
};

struct vu_meter {
    vu_config config;
    double b0, a1, a2;
    int points;  // the detector's points per sample: 8, 2 or 1
    std::int64_t hold_samples;
    vu_channel ch[VU_MAX_CHANNELS];
    std::int64_t clock;  // samples processed since the reset
    std::atomic<double> reference;
    std::atomic<std::int32_t> reset_live[VU_MAX_CHANNELS];
    std::int32_t reset_honoured[VU_MAX_CHANNELS];
    core_published<vu_published> published;
};

vu_config* vu_config_default(vu_config* config, int sample_rate);
core_status vu_config_check(const vu_config* config);
vu_meter* vu_create(const vu_config* config, core_status* status);
core_status vu_configure(vu_meter* meter, const vu_config* config);
// The copy's reference_dbfs follows vu_set_reference.
core_status vu_get_config(const vu_meter* meter, vu_config* config);
// New reference without a reset, used from the next publish on.
core_status vu_set_reference(vu_meter* meter, double reference_dbfs);
// Channel -1 (both), 0 or 1.
core_status vu_request_reset(vu_meter* meter, int channel);
// Audio thread. right may be null (channel 1 then reads silence). NaN and
// infinite samples count as silence, finite ones beyond +-1e30 as +-1e30.
// Publishes on every call, also for a count of 0.
core_status vu_process(vu_meter* meter, const double* left, const double* right, int count);
core_status vu_read(const vu_meter* meter, vu_snapshot* snapshot);
