#include "ppm_scale.h"

#include "conventions.h"

#include <cmath>
#include <cstring>

namespace {

const ppm_mark_def kDin[] = {
    {-50, "-50"}, {-40, "-40"}, {-30, "-30"}, {-20, "-20"}, {-10, "-10"}, {-5, "-5"}, {0, "0"}, {5, "+5"},
};

const ppm_mark_def kNordic[] = {
    {-42, "-42"}, {-36, "-36"}, {-30, "-30"}, {-24, "-24"}, {-18, "-18"}, {-12, "-12"},
    {-6, "-6"},   {0, "TEST"},  {6, "+6"},    {9, "+9"},    {12, "+12"},  {15, "+15"},
};

const ppm_mark_def kBbc[] = {
    {1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}, {5, "5"}, {6, "6"}, {7, "7"},
};

const ppm_mark_def kEbu[] = {
    {-12, "-12"}, {-10, ""}, {-8, "-8"}, {-6, ""}, {-4, "-4"}, {-2, ""}, {0, "TEST"},
    {2, ""},      {4, "+4"}, {6, ""},    {8, "+8"}, {9, ""},   {10, ""}, {12, "+12"},
};

// Scale values of the alignment level and of the top of each analogue scale,
// indexed by scale 1..4.
const double kAlignmentValue[5] = {0, -9, 0, 4, 0};
const double kTopValue[5] = {0, 0, 9, 6, 9};

constexpr double kTolerance = 1e-9;

bool arguments_ok(double reference_dbfs, const ppm_mark* marks, int capacity) {
    if (capacity < 0) return false;
    if (marks == nullptr && capacity > 0) return false;
    return core_real_ok_strict(reference_dbfs);
}

// Appends one mark (written only while the count is below the capacity; all
// marks are counted).
void append(int scale, double reference_dbfs, double value, const char* label, double top_dbfs, ppm_mark* marks,
            int capacity, int* count) {
    if (*count < capacity) {
        ppm_mark& m = marks[*count];
        m.scale_value = value;
        m.dbfs = ppm_scale_to_db(scale, reference_dbfs, value);
        std::memset(m.label, 0, sizeof m.label);
        if (label != nullptr) {
            for (std::size_t i = 0; i + 1 < sizeof m.label && label[i] != '\0'; ++i) m.label[i] = label[i];
        }
        m.is_alignment = std::fabs(m.dbfs - reference_dbfs) < kTolerance;
        m.is_top = std::fabs(m.dbfs - top_dbfs) < kTolerance;
    }
    ++*count;
}

// Builds the list from n table entries, inserting an unlabelled mark for the
// alignment level and one for the top of the scale where the table has none.
int scale_marks_build(int scale, double reference_dbfs, const ppm_mark_def* table, int n, ppm_mark* marks,
                      int capacity) {
    const double a = kAlignmentValue[scale];
    const double t = kTopValue[scale];
    const double top_dbfs = ppm_scale_to_db(scale, reference_dbfs, t);
    bool alignment_placed = false;
    bool top_placed = false;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const ppm_mark_def& e = table[i];
        if (!alignment_placed && a < e.value - kTolerance) {
            append(scale, reference_dbfs, a, "", top_dbfs, marks, capacity, &count);
            alignment_placed = true;
        }
        if (!top_placed && t < e.value - kTolerance) {
            append(scale, reference_dbfs, t, "", top_dbfs, marks, capacity, &count);
            top_placed = true;
        }
        append(scale, reference_dbfs, e.value, e.label, top_dbfs, marks, capacity, &count);
        if (std::fabs(a - e.value) < kTolerance) alignment_placed = true;
        if (std::fabs(t - e.value) < kTolerance) top_placed = true;
    }
    if (!alignment_placed) append(scale, reference_dbfs, a, "", top_dbfs, marks, capacity, &count);
    if (!top_placed) append(scale, reference_dbfs, t, "", top_dbfs, marks, capacity, &count);
    return count;
}

}  // namespace

int ppm_scale_marks(int scale, double reference_dbfs, ppm_mark* marks, int capacity) {
    if (!arguments_ok(reference_dbfs, marks, capacity)) return -1;
    switch (scale) {
        case PPM_SCALE_DIN:
            return scale_marks_build(scale, reference_dbfs, kDin, 8, marks, capacity);
        case PPM_SCALE_NORDIC:
            return scale_marks_build(scale, reference_dbfs, kNordic, 11, marks, capacity);
        case PPM_SCALE_BBC:
            return scale_marks_build(scale, reference_dbfs, kBbc, 7, marks, capacity);
        case PPM_SCALE_EBU:
            return scale_marks_build(scale, reference_dbfs, kEbu, 14, marks, capacity);
        default:
            return -1;
    }
}

int nordic_scale_marks(double reference_dbfs, double top, ppm_mark* marks, int capacity) {
    if (!arguments_ok(reference_dbfs, marks, capacity)) return -1;
    int n;
    if (top == 9.0)
        n = 10;
    else if (top == 12.0)
        n = 11;
    else if (top == 15.0)
        n = 12;
    else
        return -1;
    return scale_marks_build(PPM_SCALE_NORDIC, reference_dbfs, kNordic, n, marks, capacity);
}

double ppm_scale_to_db(int scale, double reference_dbfs, double value) {
    switch (scale) {
        case PPM_SCALE_DIN:
            return value + 9.0 + reference_dbfs;
        case PPM_SCALE_NORDIC:
        case PPM_SCALE_EBU:
            return value + reference_dbfs;
        case PPM_SCALE_BBC:
            return (value - 4.0) * 4.0 + reference_dbfs;
        default:
            return value;
    }
}

double ppm_db_to_scale(int scale, double reference_dbfs, double dbfs) {
    switch (scale) {
        case PPM_SCALE_DIN:
            return dbfs - reference_dbfs - 9.0;
        case PPM_SCALE_NORDIC:
        case PPM_SCALE_EBU:
            return dbfs - reference_dbfs;
        case PPM_SCALE_BBC:
            return (dbfs - reference_dbfs) * 0.25 + 4.0;
        default:
            return dbfs;
    }
}

double amp_to_db(double amplitude) {
    if (!(amplitude > 0.0)) return -200.0;
    const double db = 20.0 * std::log10(amplitude);
    return db > -200.0 ? db : -200.0;
}
