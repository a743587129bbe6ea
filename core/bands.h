// Fractional-octave band tables (base-2 centres from 1 kHz, limited to the
// audio range, with preferred-number labels) and the A and C frequency
// weightings.
#pragma once

#include <cstdint>

enum : int { BAND_MAX = 1636 };

// Frequency weighting codes.
enum : int { WEIGHTING_Z = 0, WEIGHTING_A = 1, WEIGHTING_C = 2 };

struct band_table {
    std::int32_t count;             // number of bands, at most BAND_MAX
    std::int32_t sample_rate;       // 48000
    std::int32_t fft_size;
    std::int32_t bands_per_octave;
    float lower[BAND_MAX];          // lower edge (Hz)
    float upper[BAND_MAX];          // upper edge (Hz)
    float centre[BAND_MAX];         // exact centre (Hz)
    float nominal[BAND_MAX];        // frequency printed as the band's label (Hz)
};

// Bands per octave for a band code: 2..7 give 1, 3, 6, 12, 24, 48; codes 0
// and 1 give 48; any other code 1.
int bands_per_octave(int band_code);

// Builds the table for b bands per octave. Returns the band count: 0 for
// b < 1 or fft_size < 1, and 0 (with count 0) when more than BAND_MAX bands
// would result.
int bands_iso(band_table* table, int fft_size, int b);

// Copies the columns of a table holding exactly `count` bands into the given
// arrays (any may be null); false when the counts differ or table is null.
bool band_table_copy(const band_table* table, int count, float* lower, float* upper, float* centre,
                     float* nominal);

// Weighting gain in dB: A for code 1, C for code 2; 0 for any other code and
// for frequencies below 2 Hz or above 22000 Hz.
float weighting_db(int code, double frequency);

// 10^k for k >= 0 by repeated multiplication; 1 for k <= 0.
double pow10i(int k);
