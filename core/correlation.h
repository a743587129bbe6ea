// Phase correlation meter: how alike the left and right channels are, from
// -1 (opposite) through 0 (unrelated) to +1 (identical), measured with
// exponentially weighted running sums of the channel products. Also the
// mid/side rotation the goniometer applies to every sample pair.
#pragma once

#include "conventions.h"

#include <cstdint>

struct corr_config {
    std::int32_t sample_rate;  // 8000..768000
    double time_constant;      // seconds, 0.001..10
    double threshold;          // 0..1: both channel energies must exceed it
};

struct corr_snapshot {
    double correlation;  // -1..1, 0 when not valid
    bool valid;
};

struct corr_published {
    double correlation;
    bool valid;
};

// One block without pointers: the owner releases it with std::free.
struct corr_meter {
    corr_config config;
    double coef_a;
    double coef_b;
    double sum_lr;
    double sum_ll;
    double sum_rr;
    core_published<corr_published> pub;
};

corr_config* corr_config_default(corr_config* config, std::int32_t sample_rate);

corr_meter* corr_create(const corr_config* config, core_status* status);

core_status corr_configure(corr_meter* meter, const corr_config* config);

// Audio thread. Either channel pointer may be null and then stands for
// silence; a count of 0 only republishes.
core_status corr_process(corr_meter* meter, const float* left, const float* right, int count);

// Clears the running sums; called only by the feeding thread.
core_status corr_reset(corr_meter* meter);

core_status corr_read(const corr_meter* meter, corr_snapshot* snapshot);

// Rotation by 45 degrees: difference = (b - a) / sqrt 2, sum = (a + b) / sqrt 2.
// Either output may be null.
void mid_side(double a, double b, double* difference, double* sum);
