// The PPM's feed path (several channels at once, in runs) against the
// detector written out one sample and one channel at a time, exactly as the
// meter's ballistics define it: every reading must agree to the last bit,
// in every mode, channel layout and block size, through silence, non-finite
// samples, overs and holds.
#include "core/ppm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

struct PpmDeleter {
    void operator()(ppm_meter* m) const { std::free(m); }
};
using PpmPtr = std::unique_ptr<ppm_meter, PpmDeleter>;

// One channel of the meter, step by step.
struct Reference {
    double history[TRUE_PEAK_TAPS] = {};
    std::int32_t index = 0;
    double state1 = 0.0, state2 = 0.0, level = 0.0, hold = 0.0;
    std::int64_t holdAge = 0, overEvents = 0;
    std::int32_t overRun = 0;
};

struct Coefficients {
    int mode;
    bool oversample;
    double attack1, attack2, weight1, weight2, release;
};

void step(Reference& r, const Coefficients& k, double v) {
    if (k.mode == PPM_MODE_SAMPLE_PEAK) {
        r.state1 = std::fmax(v, r.state1 * k.release);
        return;
    }
    double s1 = r.state1 * k.release;
    if (v > s1) s1 += (v - s1) * k.attack1;
    double s2 = r.state2 * k.release;
    if (v > s2) s2 += (v - s2) * k.attack2;
    r.state1 = s1;
    r.state2 = s2;
}

// The detector for one finite input sample; returns the level.
double detect(Reference& r, const Coefficients& k, double x) {
    if (!k.oversample) {
        step(r, k, std::fabs(x));
    } else {
        true_peak_push(x, r.history, &r.index);
        const auto& table = *true_peak_fir(1);
        for (int p = 3; p >= 1; --p) step(r, k, std::fabs(true_peak_phase(table, p, r.history, r.index)));
        const double y0 = std::fabs(true_peak_phase(table, 0, r.history, r.index));
        if (k.mode == PPM_MODE_SAMPLE_PEAK)
            r.state1 = std::fmax(std::fmax(std::fabs(r.history[(r.index + 6) % TRUE_PEAK_TAPS]), y0),
                                 r.state1 * k.release);
        else
            step(r, k, y0);
    }
    if (r.state1 < 1e-20) r.state1 = 0.0;
    if (r.state2 < 1e-20) r.state2 = 0.0;
    r.level = k.mode == PPM_MODE_SAMPLE_PEAK ? r.state1 : r.state2 * k.weight2 + r.state1 * k.weight1;
    return r.level;
}

// One input sample through overs, detector and hold; returns the level.
double feedOne(Reference& r, const Coefficients& k, const ppm_config& c, std::int64_t holdSamples, float f) {
    const double x = std::isfinite(f) ? double(f) : 0.0;
    if (std::fabs(x) >= c.over_threshold) {
        if (r.overRun < c.over_samples && ++r.overRun == c.over_samples) ++r.overEvents;
    } else {
        r.overRun = 0;
    }
    const double level = detect(r, k, x);
    if (level >= r.hold) {
        r.hold = level;
        r.holdAge = 0;
    } else if (!c.hold_forever) {
        if (r.holdAge < holdSamples) ++r.holdAge;
        if (r.holdAge >= holdSamples) r.hold = level;
    }
    return level;
}

// The calibration run: a 1 kHz sine of amplitude 1 for 250 ms through the
// uncalibrated quasi-peak detector; the largest level of its last 10 ms.
double calibrationReading(const Coefficients& k, int rate) {
    Reference r;
    const long n = std::lround(rate * 0.25), window = std::lround(rate * 0.01);
    double top = 0.0;
    for (long i = 0; i < n; ++i) {
        const double level = detect(r, k, std::sin(6283.185307179586 / rate * double(i)));
        if (i >= n - window) top = std::fmax(top, level);
    }
    return top;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(PpmFeed, MatchesTheDetectorStepByStep) {
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const int blockSizes[] = {1, 5, 12, 31, 32, 33, 100, 480, 3};
    const int kLength = 4000;
    for (int type : {-1, int(PPM_PRESET_DIN), int(PPM_PRESET_BBC)})
        for (int rate : {8000, 48000, 192000})
            for (bool os : {false, true})
                for (int channels : {1, 2, 6}) {
                    SCOPED_TRACE(testing::Message() << "type " << type << " rate " << rate << " oversample " << os
                                                    << " channels " << channels);
                    ppm_config c;
                    if (type < 0)
                        ppm_config_default(&c, rate);
                    else
                        ppm_config_preset(&c, type, rate);
                    c.oversample = os;
                    c.channels = channels;
                    c.hold_s = 0.004;
                    c.hold_forever = type == PPM_PRESET_BBC && channels == 2;
                    c.over_threshold = 0.75;
                    c.over_samples = 3;
                    PpmPtr m(ppm_create(&c, nullptr));
                    ASSERT_NE(m, nullptr);
                    const Coefficients k{c.mode, os, m->attack1, m->attack2, m->weight1, m->weight2, m->release_factor};
                    if (c.mode == PPM_MODE_QUASI_PEAK) {
                        // The calibration run uses the weights before calibration.
                        Coefficients raw = k;
                        raw.weight1 = c.mix;
                        raw.weight2 = 1.0 - c.mix;
                        EXPECT_TRUE(sameBits(m->calibration, 1.0 / calibrationReading(raw, rate)));
                    }

                    // Programme with loud and quiet passages, gaps of silence
                    // (the levels fall to the flush threshold), overs and
                    // non-finite samples; a different one on every channel.
                    std::vector<std::vector<float>> x(6, std::vector<float>(kLength));
                    for (int ch = 0; ch < 6; ++ch)
                        for (int i = 0; i < kLength; ++i) {
                            const double gain = (i / 700) % 2 ? 0.9 : 0.05;
                            float v = float(gain * std::sin(0.013 * (ch + 1) * i)) + noise(rng);
                            if ((i / 450) % 4 == 3) v = 0.0f;
                            if (i % 331 >= 17 + ch && i % 331 < 19 + ch + (i / 331) % 3)  // runs of 2 to 4 overs
                                v = (i / 331) % 2 ? 1.25f : -0.75f;  // or exactly at the threshold
                            if (i % 997 == 5) v = nan;
                            if (i % 1409 == 7 + ch) v = -inf;
                            x[ch][i] = v;
                        }

                    Reference ref[6];
                    for (int done = 0, call = 0; done < kLength; ++call) {
                        const int n = std::min(blockSizes[call % 9], kLength - done);
                        const float* src[6];
                        for (int ch = 0; ch < 6; ++ch) src[ch] = x[ch].data() + done;
                        if (call % 5 == 2) src[1] = nullptr;  // silence
                        int given = 6;
                        if (call % 3 == 0) {
                            ASSERT_EQ(ppm_process_stereo(m.get(), src[0], src[1], n), CORE_OK);
                            given = 2;
                        } else {
                            given = call % 4 == 1 ? 4 : 6;
                            ASSERT_EQ(ppm_process_multi(m.get(), src, given, n), CORE_OK);
                        }
                        for (int ch = 0; ch < channels; ++ch) {
                            const float* in = ch < given ? src[ch] : nullptr;
                            double peak = 0.0;
                            for (int i = 0; i < n; ++i)
                                peak = std::fmax(peak, feedOne(ref[ch], k, c, m->hold_samples, in ? in[i] : 0.0f));
                            const ppm_channel& got = m->ch[ch];
                            ASSERT_TRUE(sameBits(got.level, ref[ch].level)) << "channel " << ch << " at " << done;
                            ASSERT_TRUE(sameBits(got.hold, ref[ch].hold)) << "channel " << ch << " at " << done;
                            ASSERT_TRUE(sameBits(got.state1, ref[ch].state1)) << "channel " << ch << " at " << done;
                            ASSERT_TRUE(sameBits(got.state2, ref[ch].state2)) << "channel " << ch << " at " << done;
                            ASSERT_EQ(got.hold_age, ref[ch].holdAge);
                            ASSERT_EQ(got.over_events, ref[ch].overEvents);
                            ASSERT_EQ(got.over_run, ref[ch].overRun);
                            ASSERT_TRUE(sameBits(ppm_take_peak(m.get(), ch), peak)) << "channel " << ch;
                        }
                        done += n;
                    }
                }
}

}  // namespace
