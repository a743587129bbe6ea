// Loudness meter after ITU-R BS.1770 and EBU R128: K-weighted momentary
// (400 ms) and short-term (3 s) loudness with the maximum momentary value,
// the 100 ms block history that gating turns into integrated loudness and
// loudness range (EBU Tech 3342), and the true peak of every channel.
//
// Threads: one feeding thread calls the process functions; one reader thread
// calls loud_read / loud_read_ex (they may recompute integrated loudness and
// range in a scratch array the meter owns); the request, start, stop, target
// and channel-mode functions may be called from any thread.
#pragma once

#include "conventions.h"
#include "true_peak.h"

#include <atomic>
#include <cstdint>

struct loud_config {
    double sample_rate;                // 8000..768000
    std::int32_t subblocks;            // 1..10 sub-blocks per 100 ms block for momentary and short-term
    std::int32_t max_subblocks;        // 1..10 sub-blocks per block for the maximum momentary stream
    std::int32_t dual_mono;            // 0..1: a single input channel counts in both left and right
    bool true_peak;                    // measure true peak
    std::int32_t integrated_capacity;  // 1..100000000 blocks of integrated history
};

// Channel order of the six true peaks: L, R, C, LFE, Ls, Rs.
enum { LOUD_CHANNELS = 6, LOUD_FILTERED_CHANNELS = 5, LOUD_RING = 300 };

struct loud_snapshot {
    double momentary;      // LUFS; -inf when none
    double short_term;     // LUFS; -inf when none
    double integrated;     // LUFS; -inf when none
    double lra;            // LU; 0 when none
    double tp_max;         // dBTP, largest of the six channels; -inf when none or true peak off
    double target;         // LUFS
    double duration_s;     // seconds integrated
    double max_momentary;  // LUFS since the last programme reset
};

struct loud_peaks {
    double tp_lfe;         // dBTP of the LFE channel
    double tp_max_no_lfe;  // dBTP, largest of L, R, C, Ls, Rs
};

// --- internals (plain data, allocated zero-filled by loud_create) ---

struct loud_biquad {
    double b0, b1, b2, a1, a2;
};

// Weighted-square sums of one stream of sub-blocks and its ring of values.
struct loud_stream {
    double sum_l, sum_r, sum_s;
    std::int32_t count;
    std::int32_t length;  // samples per sub-block
    std::int32_t write;
    std::int32_t fill;
    double ring[LOUD_RING];
};

struct loud_published {
    double momentary;
    double short_term;
    double max_momentary;
    double tp_db[LOUD_CHANNELS];
    double duration_s;
    std::int32_t honoured_full;
    std::int32_t honoured_programme;
};

struct loud_meter {
    loud_config config;
    std::int32_t block_len;
    std::int32_t subblock_len;
    std::int32_t max_subblock_len;

    loud_biquad shelf;
    loud_biquad highpass;
    // Per channel L, R, C, Ls, Rs: shelf s1, s2, high-pass s1, s2.
    double filter_state[LOUD_FILTERED_CHANNELS][4];

    double block_l, block_r, block_s;
    std::int32_t block_count;
    loud_stream stream_a;  // displayed momentary and short-term
    loud_stream stream_b;  // maximum momentary, when max_subblocks differs from subblocks

    double momentary;
    double short_term;
    double max_momentary;

    // Block mean squares; atomic so that the reader may gate the first n
    // entries while the feeding thread appends (or restarts after a clear).
    std::atomic<double>* history;
    std::int32_t history_len;
    double* scratch;
    double duration_s;

    double tp_history[LOUD_CHANNELS][TRUE_PEAK_TAPS];
    std::int32_t tp_index[LOUD_CHANNELS];
    double tp_maximum[LOUD_CHANNELS];

    // Settings and requests from other threads.
    std::atomic<bool> integrating;
    std::atomic<std::int32_t> full_requests;
    std::atomic<std::int32_t> programme_requests;
    std::atomic<bool> tp_enabled;
    std::atomic<std::int32_t> channel_mode;
    std::atomic<double> target;

    // What the feeding thread latched from them.
    std::int32_t honoured_full;
    std::int32_t honoured_programme;
    bool latched_integrating;
    bool latched_tp;
    std::int32_t latched_mode;

    std::atomic<std::int32_t> programme_generation;
    bool recompute_due;
    std::atomic<bool> recompute_flag;

    // Results of the last recomputation (reader's thread and request functions).
    std::atomic<double> integrated;
    std::atomic<double> lra;

    core_published<loud_published> pub;
    std::atomic<std::int32_t> published_history_len;
};

loud_config* loud_config_default(loud_config* config);

core_status loud_config_check(const loud_config* config);

loud_meter* loud_create(const loud_config* config, core_status* status);

// Between feed calls only. Ends in a full reset with integration stopped;
// target and channel mode keep their values.
core_status loud_configure(loud_meter* meter, const loud_config* config);

core_status loud_get_config(const loud_meter* meter, loud_config* config);

void loud_destroy(loud_meter* meter);

// Feeding thread. right may be null: then (left, left) with dual mono, else
// (left, 0). A count of 0 still applies the requests and publishes.
core_status loud_process_stereo(loud_meter* meter, const float* left, const float* right, int count);

// Feeding thread. channels holds channel_count pointers; a missing or null
// pointer is silence. The channel mode chooses one, two or six channels
// (L, R, C, LFE, Ls, Rs).
core_status loud_process_multi(loud_meter* meter, const float* const* channels, int channel_count, int count);

// 0: one channel, 1: two channels (L, R), 2: six channels. A new meter is in
// mode 1; the next loud_process_multi call takes the change.
core_status loud_set_channel_mode(loud_meter* meter, int mode);

// Kind 0: -23 LUFS, 1: -24 LUFS, 2: -16 LUFS, 3: value. A new meter has -23.
core_status loud_set_target(loud_meter* meter, int kind, double value);

core_status loud_start(loud_meter* meter);

// Stops integrating; the next read recomputes integrated loudness and range
// over everything integrated.
core_status loud_stop(loud_meter* meter);

core_status loud_request_full_reset(loud_meter* meter);

core_status loud_request_programme_reset(loud_meter* meter);

// CORE_NOTHING (reading untouched) when no consistent copy was obtained in
// 1001 attempts.
core_status loud_read(loud_meter* meter, loud_snapshot* reading);

core_status loud_read_ex(loud_meter* meter, loud_snapshot* reading, loud_peaks* peaks);

// The kernel of the two-channel feeding path: count (L, R) pairs through the
// K-weighting filters into the block sums and, for the true-peak kernel, the
// true-peak interpolators; a null channel is silence and copy_left feeds the
// left channel to both. The process functions pick the true-peak kernel when
// the meter has latched true peak on.
typedef void (*loud_feed_pairs_fn)(loud_meter* meter, const float* left, const float* right, bool copy_left,
                                   int count);

// The kernel the process functions use at a processor level (isa.h); null
// when the processor lacks the level. For tests that compare the kernels of
// all levels.
loud_feed_pairs_fn loud_feed_pairs_kernel(int level, bool true_peak);
