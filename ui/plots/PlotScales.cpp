/*
 * Works out the plot's axis numbers without drawing anything: frequency labels and grid lines on
 * the log axis from 20 Hz to 20 kHz, label thinning, level-axis steps and values, and the clamp,
 * shift and zoom arithmetic for frequency and level ranges. Every frequency range that leaves this
 * code through clampFrequencyRange has been widened to at least a third octave and then moved
 * inside 20 Hz .. 20 kHz by moveFrequencyRangeInside, and zoomAroundFrequency ends in that same
 * clamp. Level ranges are kept inside limits the caller passes. The only shared state is the
 * constant label tables and the cached minus sign.
 */
#include "ui/plots/PlotScales.h"

#include <algorithm>
#include <cmath>

namespace vanalume {

// Octave points that double from 31.25 Hz; they are used unchanged whenever the range is the full
// axis.
const AxisLabel octaveLabels[10] = {
    {31.25, "32", true},  {62.5, "64", true}, {125.0, "125", true}, {250.0, "250", true},
    {500.0, "500", true}, {1000.0, "1k", true}, {2000.0, "2k", true}, {4000.0, "4k", true},
    {8000.0, "8k", true}, {16000.0, "16k", true},
};

// Indexed by i - kFirstThirdOctave, so the "1k" entry (index 17) belongs to i = 0.
const char* const thirdOctaveLabels[31] = {
    "20",  "25",  "31.5", "40",  "50",    "63",  "80",   "100",   "125", "160", "200",
    "250", "315", "400",  "500", "630",   "800", "1k",   "1.25k", "1.6k", "2k", "2.5k",
    "3.15k", "4k", "5k",  "6.3k", "8k",   "10k", "12.5k", "16k",  "20k",
};

const juce::String& minusSign() {
    static const juce::String text = juce::String::charToString(static_cast<juce::juce_wchar>(0x2212));
    return text;
}

namespace {
// A range reaching within 0.01 % of either end still counts as full, so ranges that went through
// floating-point zoom arithmetic can still match the full axis.
constexpr double kFullLo = 20.0 * 1.0001;
constexpr double kFullHi = 20000.0 / 1.0001;

// i = 0 gives 1000 Hz, i = -17 about 19.7 Hz and i = 13 about 20159 Hz, which is why the range
// tests below allow the 1.0001 tolerance.
double thirdOctaveFrequency(int i) { return 1000.0 * std::pow(2.0, i / 3.0); }
}  // namespace

bool isFullRange(double loHz, double hiHz) { return loHz <= kFullLo && hiHz >= kFullHi; }

std::vector<AxisLabel> buildFrequencyLabels(double lo, double hi, double pixels) {
    std::vector<AxisLabel> labels;
    if (isFullRange(lo, hi)) {
        labels.assign(std::begin(octaveLabels), std::end(octaveLabels));
        return labels;
    }
    // Pixels per third octave of the shown range; the max keeps a zero-width range from dividing
    // by zero. For example, 100 .. 1000 Hz over 300 px is about 10 thirds, so about 30 px each,
    // which gives stride 3.
    const double perThird = pixels / std::max(3.0 * std::log2(hi / lo), 1e-6);
    const int stride = perThird >= 40.0 ? 1 : (3.0 * perThird >= 40.0 ? 3 : 6);
    for (int i = kFirstThirdOctave; i <= kLastThirdOctave; ++i) {
        // C++ % keeps the sign of i, so adding stride first makes negative i work: with stride 3,
        // i = -17 gives (3 - 2) % 3 = 1 and is skipped, while i = -15 is kept. The kept labels
        // therefore always line up on 1 kHz.
        if ((stride + i % stride) % stride != 0) continue;
        const double f = thirdOctaveFrequency(i);
        if (f >= lo / 1.0001 && f <= hi * 1.0001)
            labels.push_back({f, thirdOctaveLabels[i - kFirstThirdOctave], true});
    }
    return labels;
}

std::vector<double> buildGridFrequencies(double lo, double hi) {
    std::vector<double> out;
    for (int i = kFirstThirdOctave; i <= kLastThirdOctave; ++i) {
        const double f = thirdOctaveFrequency(i);
        if (f >= lo / 1.0001 && f <= hi * 1.0001) out.push_back(f);
    }
    return out;
}

std::vector<bool> thinLabels(const std::vector<std::pair<float, float>>& iv, float gap, int keepIndex) {
    std::vector<bool> keep;
    thinLabels(iv, gap, keepIndex, keep);
    return keep;
}

// Tries strides s = 1, 2, ... and keeps every s-th label starting at p = keepIndex % s, so the
// label at keepIndex is always among those kept. The first stride at which each pair of kept
// neighbours is at least gap apart wins. Once s + p reaches n, at most one label is kept and the
// test passes, so the loop ends by s = n.
void thinLabels(const std::vector<std::pair<float, float>>& iv, float gap, int keepIndex, std::vector<bool>& keep) {
    const int n = static_cast<int>(iv.size());
    keep.assign(iv.size(), false);
    if (n == 0) return;
    for (int s = 1;; ++s) {
        const int p = (keepIndex >= 0 && keepIndex < n) ? keepIndex % s : 0;
        bool ok = true;
        if (s + p < n) {
            for (int a = p; a + s < n && ok; a += s) {
                const auto& x = iv[static_cast<size_t>(a)];
                const auto& y = iv[static_cast<size_t>(a + s)];
                // The distance between the two intervals whichever one comes first; it is negative
                // when they overlap.
                const float apart = std::max(x.first - y.second, y.first - x.second);
                ok = apart >= gap;
            }
        }
        if (ok) {
            for (int i = p; i < n; i += s) keep[static_cast<size_t>(i)] = true;
            return;
        }
    }
}

// Labels within 0.01 octave of 1 kHz match; returns -1 when there is none.
int findOneKilohertzLabel(const std::vector<AxisLabel>& labels) {
    for (size_t i = 0; i < labels.size(); ++i)
        if (std::abs(std::log2(labels[i].frequency / 1000.0)) < 0.01) return static_cast<int>(i);
    return -1;
}

// Each candidate is applied in turn while the step still spans under 16 px, and the max never
// lowers it. Example: at 0.3 px/dB a step of 20 becomes 40 (6 px), then 60 (12 px), and stops at
// 18 px.
float widenLevelStep(float step, float q) {
    for (float c : {40.0f, 60.0f, 100.0f, 200.0f})
        if (step * q < 16.0f) step = std::max(c, step);
    return step;
}

float levelLabelStep(float b, float t, float plotHeight) {
    // Pixels per dB, with the range treated as at least 1 dB.
    const float q = plotHeight / std::max(t - b, 1.0f);
    if (t - b >= 50.0f) return widenLevelStep(20.0f, q);
    float step = 20.0f;
    // Picks the smallest of 1, 2, 5 and 10 dB that spans at least 32 px. For example, 30 dB over
    // 300 px is 10 px/dB, so the step is 5. If none fits, it stays at 20.
    for (float s : {1.0f, 2.0f, 5.0f, 10.0f}) {
        if (s * q >= 32.0f) {
            step = s;
            break;
        }
    }
    return widenLevelStep(step, q);
}

void levelLabelValues(float b, float t, float step, bool zoomed, std::vector<float>& values) {
    values.clear();
    // The step must be positive or the loop never ends. Example: bottom -90 with step 20 starts at
    // k = -4 (-80, 10 dB up, kept), while bottom -85 also starts at -80 but only 5 dB up, so it is
    // skipped unless zoomed.
    for (auto k = static_cast<long>(std::ceil(b / step));; ++k) {
        const float v = static_cast<float>(k) * step;
        if (v > t + 0.001f) break;
        if (v - b < step / 2.0f && !zoomed) continue;
        values.push_back(v);
    }
}

float levelGridStep(float step) {
    if (step > 20.0f) return step / 2.0f;
    if (step == 20.0f) return 10.0f;
    return step;
}

std::pair<double, double> clampFrequencyRange(double a, double b) {
    // Non-positive, NaN or infinite ends give the full axis.
    if (!(a > 0.0) || !(b > 0.0) || !std::isfinite(a) || !std::isfinite(b)) return {20.0, 20000.0};
    double lo = std::min(a, b), hi = std::max(a, b);
    const double third = std::pow(2.0, 1.0 / 3.0);
    // A range narrower than a third octave becomes exactly a third octave around its geometric
    // centre, for example 990 .. 1010 Hz becomes about 891 .. 1122 Hz.
    if (hi / lo < third) {
        const double c = std::sqrt(lo * hi), half = std::pow(2.0, 1.0 / 6.0);
        lo = c / half;
        hi = c * half;
    }
    return moveFrequencyRangeInside(lo, hi);
}

// A range narrower than 6 dB is widened around its middle first and then,
// like any other, moved back inside the limits: a selection at the floor
// stays a valid zoom that a saved state can bring back.
std::pair<float, float> clampLevelRange(float a, float b, std::pair<float, float> limits) {
    const auto [L, H] = limits;
    float lo = std::min(a, b), hi = std::max(a, b);
    if (hi - lo < 6.0f) {
        const float mid = (lo + hi) * 0.5f;
        lo = mid - 3.0f;
        hi = mid + 3.0f;
    }
    // A range wider than the limits becomes the limits. Otherwise it is shifted, keeping its
    // width, until it fits.
    if (hi - lo > H - L) return {L, H};
    if (lo < L) {
        hi += L - lo;
        lo = L;
    }
    if (hi > H) {
        lo -= hi - H;
        hi = H;
    }
    return {lo, hi};
}

double positionToValue(double x, std::pair<double, double> v, double pA, double pB) {
    double span = pB - pA;
    // A zero span is replaced by 1 so the map never divides by zero.
    if (std::abs(span) < 1e-6) span = 1.0;
    return (x - pA) / span * (v.second - v.first) + v.first;
}

std::pair<double, double> zoomAroundFrequency(std::pair<double, double> range, double a, double k) {
    if (!(k > 0.0)) return range;
    const auto [lo, hi] = range;
    // Zooms in log space about the anchor, clamped into the range: each end's log distance from it
    // is divided by k. Example: 20 .. 20000 Hz about 1000 Hz with k = 2 gives about 141 .. 4472
    // Hz.
    const double e = std::clamp(a, std::min(lo, hi), std::max(lo, hi));
    double nlo = e * std::pow(lo / e, 1.0 / k);
    double nhi = e * std::pow(hi / e, 1.0 / k);
    // Zooming in below a third octave stops at exactly a third octave, with the anchor kept at the
    // same fraction r of the log span.
    if (nhi / nlo < std::pow(2.0, 1.0 / 3.0) && k > 1.0) {
        const double r = std::log(e / lo) / std::log(hi / lo);
        nlo = e * std::pow(2.0, -r / 3.0);
        nhi = e * std::pow(2.0, (1.0 - r) / 3.0);
    }
    return clampFrequencyRange(nlo, nhi);
}

std::pair<float, float> shiftLevelRange(std::pair<float, float> range, float delta, std::pair<float, float> limits) {
    const auto [L, H] = limits;
    float lo = range.first + delta, hi = range.second + delta;
    if (lo < L) {
        hi += L - lo;
        lo = L;
    }
    if (hi > H) {
        lo -= hi - H;
        hi = H;
    }
    // The final clamps trim a range wider than the limits, which the shifts alone cannot fit.
    return {std::max(lo, L), std::min(hi, H)};
}

int nearestEdgeIndex(const std::vector<double>& edges, double hz) {
    int best = -1;
    double bestDistance = 0.0;
    for (size_t i = 0; i < edges.size(); ++i) {
        // Distance in log ratio, so 500 Hz and 2 kHz are equally far from 1 kHz. Ties keep the
        // earlier edge, and an empty list gives -1.
        const double d = std::abs(std::log(edges[i] / hz));
        if (best < 0 || d < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    return best;
}

// Scaling both ends keeps their ratio. Only a ratio above 1000 is trimmed, by the final clamps.
std::pair<double, double> moveFrequencyRangeInside(double lo, double hi) {
    if (lo < 20.0) {
        const double k = 20.0 / lo;
        lo *= k;
        hi *= k;
    }
    if (hi > 20000.0) {
        const double k = 20000.0 / hi;
        lo *= k;
        hi *= k;
    }
    return {std::max(lo, 20.0), std::min(hi, 20000.0)};
}

juce::String trimTrailingZeros(juce::String t) {
    // Strings without a '.' are left alone, so "100" keeps its zeros, "2.50" becomes "2.5" and
    // "1.00" becomes "1".
    while (t.containsChar('.') && t.isNotEmpty()) {
        const auto last = t.getLastCharacter();
        if (last != '0' && last != '.') break;
        t = t.dropLastCharacters(1);
    }
    return t;
}

juce::String formatFrequency(double hz) {
    // 1250 Hz gives "1.25 kHz" and 12500 Hz gives "12.5 kHz". From 100 Hz up, values are rounded
    // to whole hertz, and below that one decimal is kept and trimmed, so 31.5 Hz gives "31.5 Hz"
    // and 40 Hz gives "40 Hz".
    if (hz >= 1000.0) {
        const double k = hz / 1000.0;
        return trimTrailingZeros(juce::String(k, k >= 10.0 ? 1 : 2)) + " kHz";
    }
    if (hz >= 100.0) return juce::String(static_cast<long long>(std::llround(hz))) + " Hz";
    return trimTrailingZeros(juce::String(hz, 1)) + " Hz";
}

juce::String mainTraceLabel(const SpectrumOptions& o) {
    return o.surround ? "L+R+C+Ls+Rs" : "M";
}

}  // namespace vanalume
