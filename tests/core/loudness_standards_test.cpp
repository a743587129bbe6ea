// The loudness meter against the published test cases of EBU Tech 3341
// (loudness metering) and Tech 3342 (loudness range), and against libebur128
// on the same signals.
#include "loudness_signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

using namespace loudtest;

struct IntegratedCase {
    const char* name;
    std::vector<Segment> segments;
    double expect_i;
    bool check_ms;  // momentary and short-term at the end as well
};

std::vector<IntegratedCase> tech3341_integrated() {
    auto st = [](std::vector<std::pair<double, double>> ls) {
        std::vector<Segment> s;
        for (auto& p : ls) s.push_back({{p.first, p.first}, p.second});
        return s;
    };
    return {
        {"3341-1", st({{-23, 20}}), -23, true},
        {"3341-2", st({{-33, 20}}), -33, true},
        {"3341-3", st({{-36, 10}, {-23, 60}, {-36, 10}}), -23, false},
        {"3341-4", st({{-72, 10}, {-36, 10}, {-23, 60}, {-36, 10}, {-72, 10}}), -23, false},
        {"3341-5", st({{-26, 20}, {-20, 20.1}, {-26, 20}}), -23, false},
        // 5.0 layout with a silent LFE: L, R -28; C -24; Ls, Rs -30 dBFS.
        {"3341-6", {{{-28, -28, -24, kSilent, -30, -30}, 20}}, -23, false},
    };
}

// Cases 1-6: integrated loudness -23.0 (-33.0) +-0.1 LU; cases 1 and 2 also
// momentary and short-term. Every case also through libebur128: integrated
// within 0.05 LU.
void integrated_cases(double rate, const std::vector<std::string>& names) {
    for (const auto& c : tech3341_integrated()) {
        if (std::find(names.begin(), names.end(), c.name) == names.end()) continue;
        const Signal x = tone(rate, c.segments);
        const loud_snapshot r = integrate(config(rate), x);
        EXPECT_NEAR(r.integrated, c.expect_i, 0.1) << c.name << " at " << rate;
        if (c.check_ms) {
            EXPECT_NEAR(r.momentary, c.expect_i, 0.1) << c.name << " at " << rate;
            EXPECT_NEAR(r.short_term, c.expect_i, 0.1) << c.name << " at " << rate;
            EXPECT_NEAR(r.lra, 0.0, 1e-6) << c.name << " at " << rate;  // a constant tone has no range
        }
        const Reference ref = ebur128_measure(rate, x);
        EXPECT_NEAR(r.integrated, ref.integrated, 0.05) << c.name << " at " << rate;
    }
}

TEST(LoudnessTech3341, IntegratedCases1To6At48k) {
    integrated_cases(48000, {"3341-1", "3341-2", "3341-3", "3341-4", "3341-5", "3341-6"});
}

TEST(LoudnessTech3341, IntegratedCasesAt44k1And96k) {
    for (double rate : {44100.0, 96000.0}) integrated_cases(rate, {"3341-1", "3341-5", "3341-6"});
}

// Reads taken after every 50 ms of audio, as the engine's worker reads.
void poll(loud_meter* m, const Signal& x, double rate, const std::function<void(double, const loud_snapshot&)>& f) {
    const int block = int(rate * 0.05);
    feed(m, x, block, [&](long end) { f(double(end) / rate, read(m)); });
}

// Case 9: short-term loudness constant at -23.0 +-0.1 after 3 s for 1.34 s at
// -20 dBFS alternating with 1.66 s at -30 dBFS. Case 12: momentary constant at
// -23.0 +-0.1 after 1 s for 0.18 s at -20 alternating with 0.22 s at -30.
TEST(LoudnessTech3341, ConstantShortTermAndMomentaryCases9And12) {
    for (double rate : {48000.0, 44100.0, 96000.0}) {
        std::vector<std::pair<double, double>> c9, c12;
        for (int i = 0; i < 5; ++i) {
            c9.push_back({-20, 1.34});
            c9.push_back({-30, 1.66});
        }
        for (int i = 0; i < 25; ++i) {
            c12.push_back({-20, 0.18});
            c12.push_back({-30, 0.22});
        }
        auto m9 = make(config(rate));
        int n9 = 0;
        poll(m9.get(), stereo_tone(rate, c9), rate, [&](double t, const loud_snapshot& r) {
            if (t < 3.0) return;
            ++n9;
            EXPECT_NEAR(r.short_term, -23.0, 0.1) << "case 9 at " << t << " s, " << rate;
        });
        EXPECT_GT(n9, 200);
        auto m12 = make(config(rate));
        int n12 = 0;
        poll(m12.get(), stereo_tone(rate, c12), rate, [&](double t, const loud_snapshot& r) {
            if (t < 1.0) return;
            ++n12;
            EXPECT_NEAR(r.momentary, -23.0, 0.1) << "case 12 at " << t << " s, " << rate;
        });
        EXPECT_GT(n12, 150);
    }
}

// Cases 10 and 11: twenty 3 s bursts, each after i x 0.15 s of silence and
// followed by 1 s of silence, at -23 dBFS (case 10) or at -38, -37, ..., -19
// dBFS (case 11); the largest short-term value of each burst reads its level
// +-0.1. The meter's short-term value moves every 10 ms; it is read every
// 50 ms.
TEST(LoudnessTech3341, MaximumShortTermCases10And11) {
    for (double rate : {48000.0, 44100.0}) {
        for (int which : {10, 11}) {
            auto m = make(config(rate));
            for (int i = 0; i < 20; ++i) {
                const double level = which == 10 ? -23.0 : -38.0 + i;
                const Signal x = stereo_tone(rate, {{kSilent, 0.15 * i}, {level, 3.0}, {kSilent, 1.0}});
                double max_s = kSilent;
                poll(m.get(), x, rate, [&](double, const loud_snapshot& r) { max_s = std::max(max_s, r.short_term); });
                EXPECT_NEAR(max_s, level, 0.1) << "case " << which << " burst " << i + 1 << " at " << rate;
            }
        }
    }
}

// Cases 13 and 14: twenty 0.4 s bursts, each after i x 0.2 s of silence and
// followed by 1 s of silence, at -23 dBFS (case 13) or at -38 ... -19 dBFS
// (case 14). The meter tracks the maximum momentary loudness itself, so a
// reader polling only every 100 ms reads it in full. A programme reset
// between the bursts restarts the maximum.
TEST(LoudnessTech3341, MaximumMomentaryCases13And14) {
    for (double rate : {48000.0, 44100.0, 96000.0}) {
        for (int which : {13, 14}) {
            auto m = make(config(rate));
            for (int i = 0; i < 20; ++i) {
                const double level = which == 13 ? -23.0 : -38.0 + i;
                const Signal x = stereo_tone(rate, {{kSilent, 0.2 * i}, {level, 0.4}, {kSilent, 1.0}});
                feed(m.get(), x, int(rate * 0.1));
                EXPECT_NEAR(read(m.get()).max_momentary, level, 0.1) << "case " << which << " burst " << i + 1;
                loud_request_programme_reset(m.get());
            }
        }
    }
}

// Tech 3342 cases 1-4: loudness range 10, 5, 20 and 15 LU +-1 LU; with
// libebur128 on the same signal within 0.5 LU, and integrated loudness
// within 0.05 LU.
TEST(LoudnessTech3342, RangeCases1To4) {
    const struct { const char* name; std::vector<std::pair<double, double>> segs; double lra; } cases[] = {
        {"3342-1", {{-20, 20}, {-30, 20}}, 10},
        {"3342-2", {{-20, 20}, {-15, 20}}, 5},
        {"3342-3", {{-40, 20}, {-20, 20}}, 20},
        {"3342-4", {{-50, 20}, {-35, 20}, {-20, 20}, {-35, 20}, {-50, 20}}, 15},
    };
    for (double rate : {48000.0, 44100.0, 96000.0}) {
        for (const auto& c : cases) {
            if (rate != 48000.0 && c.name != std::string("3342-1")) continue;
            const Signal x = stereo_tone(rate, c.segs);
            const loud_snapshot r = integrate(config(rate), x);
            EXPECT_NEAR(r.lra, c.lra, 1.0) << c.name << " at " << rate;
            const Reference ref = ebur128_measure(rate, x);
            EXPECT_NEAR(r.lra, ref.lra, 0.5) << c.name << " at " << rate;
            EXPECT_NEAR(r.integrated, ref.integrated, 0.05) << c.name << " at " << rate;
        }
    }
}

// A programme with some life in it: band-limited noise and tones at levels
// held for 7 s each with 1 s transitions, one of them a pause that the gates
// drop, in stereo and 5.1, against libebur128. (libebur128 steps its 3 s
// range windows by 1 s, this meter by 0.1 s; held levels keep both samplings
// of the short-term distribution alike, while a level that never rests can
// differ by more than 0.5 LU between the two samplings alone.)
TEST(LoudnessLibebur128, VaryingProgramme) {
    const double levels[] = {-30, -22, -35, -18, -26, -40, -20, -28, -90, -33, -24};
    auto level_at = [&](double t) {
        const int i = std::min(int(t / 8), 10);
        const double a = levels[i], b = levels[std::min(i + 1, 10)], f = t - 8 * i;
        return f < 7 ? a : a + (b - a) * (0.5 - 0.5 * std::cos(M_PI * (f - 7)));
    };
    const struct { double rate; int nch; } runs[] = {{48000, 2}, {48000, 6}, {44100, 2}};
    for (const auto& run : runs) {
        const double rate = run.rate;
        const int nch = run.nch;
        // Generator state, restarted whenever a pass begins at frame 0.
        struct State {
            std::minstd_rand rng;
            std::vector<double> lp, re, im;
        };
        auto st = std::make_shared<State>();
        std::vector<double> cw(nch), sw(nch);
        for (int c = 0; c < nch; ++c) {
            cw[c] = std::cos(2 * M_PI * (200.0 + 150 * c) / rate);
            sw[c] = std::sin(2 * M_PI * (200.0 + 150 * c) / rate);
        }
        const Signal x{nch, long(rate * 88), [=](long start, int n, Block& out) {
                           if (start == 0) *st = State{std::minstd_rand(7), std::vector<double>(nch, 0.0),
                                                       std::vector<double>(nch, 1.0), std::vector<double>(nch, 0.0)};
                           std::uniform_real_distribution<float> u(-1.f, 1.f);
                           double gain = 0;
                           for (int i = 0; i < n; ++i) {
                               if (i % 32 == 0) gain = std::pow(10, level_at(double(start + i) / rate) / 20);
                               for (int c = 0; c < nch; ++c) {
                                   if (nch == 6 && c == 3) {  // LFE carries no loudness
                                       out[c][i] = 0.f;
                                       continue;
                                   }
                                   st->lp[c] = 0.9 * st->lp[c] + 0.35 * u(st->rng);
                                   // A tone per channel from a rotating phasor.
                                   const double r2 = st->re[c] * cw[c] - st->im[c] * sw[c];
                                   st->im[c] = st->re[c] * sw[c] + st->im[c] * cw[c];
                                   st->re[c] = r2;
                                   out[c][i] = float(gain * (2.0 * st->lp[c] + 0.3 * st->im[c]));
                               }
                           }
                       }};
        const loud_snapshot r = integrate(config(rate), x);
        const Reference ref = ebur128_measure(rate, x);
        EXPECT_NEAR(r.integrated, ref.integrated, 0.05) << nch << " channels at " << rate;
        EXPECT_NEAR(r.lra, ref.lra, 0.5) << nch << " channels at " << rate;
        EXPECT_GT(r.lra, 10.0);
    }
}

}  // namespace
