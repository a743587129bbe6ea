// Scale marks of the peak programme meter's analogue scales (DIN, Nordic,
// BBC, EBU), the conversions between dBFS and scale units, and the
// amplitude-to-dB conversion of the meter readings. Every function here is
// pure and may run on any thread.
#pragma once

#include <cstdint>

// Scale standards of the peak programme meter.
typedef std::int32_t ppm_scale;
enum : std::int32_t {
    PPM_SCALE_DIGITAL = 0,  // dBFS
    PPM_SCALE_DIN = 1,
    PPM_SCALE_NORDIC = 2,
    PPM_SCALE_BBC = 3,
    PPM_SCALE_EBU = 4
};

// One entry of a constant scale table: a value in scale units and its label
// (at most 7 characters, possibly empty).
struct ppm_mark_def {
    double value;
    const char* label;
};

// One mark of a built list.
struct ppm_mark {
    double scale_value;
    double dbfs;
    char label[8];      // zero-terminated; empty for an inserted mark
    bool is_alignment;  // |dbfs - reference| < 1e-9
    bool is_top;        // |dbfs - top of scale in dBFS| < 1e-9
};

// Builds the mark list of scale 1..4 for the alignment level reference_dbfs
// (the Nordic scale up to +12). Returns the full number of marks, of which
// only the first `capacity` are written; marks may be null with capacity 0 to
// ask for the count. -1 for a negative capacity, null marks with a positive
// capacity, a reference that is not a number strictly inside (-1e300, 1e300)
// or a scale outside 1..4.
int ppm_scale_marks(int scale, double reference_dbfs, ppm_mark* marks, int capacity);

// The Nordic list with a top of scale of exactly +9, +12 or +15 (the mark
// flagged as top stays at +9); -1 for any other top and for the faults above.
int nordic_scale_marks(double reference_dbfs, double top, ppm_mark* marks, int capacity);

// Conversions between scale units and dBFS for an alignment level; a scale
// outside 1..4 returns the value unchanged (the digital scale).
double ppm_scale_to_db(int scale, double reference_dbfs, double value);
double ppm_db_to_scale(int scale, double reference_dbfs, double dbfs);

// 20·log10(amplitude) with a floor of -200 dB; -200 for an amplitude that is
// not above 0.
double amp_to_db(double amplitude);
