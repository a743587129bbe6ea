#include "bands.h"

#include <cmath>

namespace {

// The preferred numbers of one decade, used for band labels.
const double kPreferred[10] = {100, 125, 160, 200, 250, 315, 400, 500, 630, 800};

int floor_div(int a, int b) {
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// 2^(num / den) as 2^(whole part) * 2^(fraction), so that whole octaves are
// exact powers of two.
double pow2_ratio(int num, int den) {
    const int whole = floor_div(num, den);
    const int rest = num - whole * den;
    const double frac = rest == 0 ? 1.0 : std::pow(2.0, double(rest) / double(den));
    return std::ldexp(frac, whole);
}

// Rounds a positive frequency to three significant digits, halves up.
double round3(double f) {
    if (!(f > 0.0)) return 0.0;
    int e = 0;
    double v = f;
    while (v >= 1000.0) {
        v /= 10.0;
        ++e;
    }
    while (v < 100.0) {
        v *= 10.0;
        --e;
    }
    const double r = std::floor(v + 0.5);
    return e >= 0 ? r * pow10i(e) : r / pow10i(-e);
}

}  // namespace

double pow10i(int k) {
    double r = 1.0;
    while (k >= 8) {
        r *= 1e8;
        k -= 8;
    }
    while (k > 0) {
        r *= 10.0;
        --k;
    }
    return r;
}

int bands_per_octave(int band_code) {
    switch (band_code) {
        case 0:
        case 1: return 48;
        case 2: return 1;
        case 3: return 3;
        case 4: return 6;
        case 5: return 12;
        case 6: return 24;
        case 7: return 48;
        default: return 1;
    }
}

int bands_iso(band_table* table, int fft_size, int b) {
    if (table == nullptr) return 0;
    table->count = 0;
    if (b < 1 || fft_size < 1) return 0;
    table->sample_rate = 48000;
    table->fft_size = fft_size;
    table->bands_per_octave = b;

    // Centres allowed from 20 / c to 20000 * c: half a band beyond the audio
    // range, at least a sixth of an octave.
    const int half_steps = 2 * (b > 3 ? b : 3);
    const double c = std::pow(2.0, 1.0 / double(half_steps));
    const double lo_limit = 20.0 / c;
    const double hi_limit = 20000.0 * c;

    int count = 0;
    for (int i = -12 * b; i <= 5 * b; ++i) {
        const double fc = 1000.0 * pow2_ratio(i, b);
        if (fc < lo_limit || fc > hi_limit) continue;
        if (count >= BAND_MAX) {
            table->count = 0;
            return 0;
        }
        double nominal;
        if ((3 * i) % b == 0) {
            // On a tenth-of-a-decade step: label from the preferred numbers.
            const int k = 3 * i / b;
            const int decade = floor_div(k, 10);
            const int e = decade + 1;
            const double p = kPreferred[k - 10 * decade];
            nominal = e >= 0 ? p * pow10i(e) : p / pow10i(-e);
        } else {
            nominal = round3(fc);
        }
        table->centre[count] = float(fc);
        table->lower[count] = float(1000.0 * pow2_ratio(2 * i - 1, 2 * b));
        table->upper[count] = float(1000.0 * pow2_ratio(2 * i + 1, 2 * b));
        table->nominal[count] = float(nominal);
        ++count;
    }
    table->count = count;
    return count;
}

bool band_table_copy(const band_table* table, int count, float* lower, float* upper, float* centre,
                     float* nominal) {
    if (table == nullptr || table->count != count) return false;
    for (int i = 0; i < count; ++i) {
        if (lower != nullptr) lower[i] = table->lower[i];
        if (upper != nullptr) upper[i] = table->upper[i];
        if (centre != nullptr) centre[i] = table->centre[i];
        if (nominal != nullptr) nominal[i] = table->nominal[i];
    }
    return true;
}

float weighting_db(int code, double frequency) {
    if (code != WEIGHTING_A && code != WEIGHTING_C) return 0.0f;
    if (!(frequency >= 2.0 && frequency <= 22000.0)) return 0.0f;
    // Squared pole frequencies: 20.6 Hz, 107.7 Hz, 737.9 Hz, 12200 Hz.
    const float f = float(frequency);
    const double f2 = double(f * f);
    if (code == WEIGHTING_C) {
        const double r = f2 * 1.4884e8 / ((f2 + 1.4884e8) * (f2 + 424.36));
        return float(20.0 * double(std::log10(float(r))) + 0.06);
    }
    const float root = std::sqrt(float((f2 + 544496.41) * (f2 + 11599.29)));
    const double r = f2 * f2 * 1.4884e8 / (double(root) * (f2 + 424.36) * (f2 + 1.4884e8));
    return float(20.0 * double(std::log10(float(r))) + 2.0);
}
