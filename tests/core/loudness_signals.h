// Test signals and helpers for the loudness meter tests: sine segments as the
// EBU loudness test cases describe them, generated a block at a time and fed
// to the meter (and, for comparison, to libebur128) without holding whole
// signals in memory.
#pragma once

#include "core/loudness.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

namespace loudtest {

const double kSilent = -std::numeric_limits<double>::infinity();

using Block = std::vector<std::vector<float>>;

// A signal of `frames` frames in `channels` channels (2: L R; 6: L R C LFE
// Ls Rs); fill(start, n, out) writes frames [start, start + n) into out[c].
struct Signal {
    int channels;
    long frames;
    std::function<void(long, int, Block&)> fill;
};

// One segment: a level in dBFS (peak of the sine) per channel, held for a
// duration.
struct Segment {
    std::vector<double> dbfs;
    double seconds;
};

// Sine segments at freq with continuous phase; segment lengths rounded to
// whole samples. The sampled sine repeats after rate / gcd(rate, freq)
// samples, so one period is tabulated.
inline Signal tone(double rate, const std::vector<Segment>& segments, double freq = 1000.0) {
    struct Seg {
        long end;
        std::vector<double> amp;
    };
    auto segs = std::make_shared<std::vector<Seg>>();
    long end = 0;
    for (const auto& s : segments) {
        end += std::lround(s.seconds * rate);
        Seg g{end, {}};
        for (double d : s.dbfs) g.amp.push_back(std::isinf(d) ? 0.0 : std::pow(10.0, d / 20));
        segs->push_back(g);
    }
    const long period = long(rate) / std::gcd(long(rate), long(freq));
    auto table = std::make_shared<std::vector<double>>(period);
    for (long i = 0; i < period; ++i) (*table)[i] = std::sin(2 * M_PI * freq * double(i) / rate);
    const int nch = int(segments.front().dbfs.size());
    return Signal{nch, end, [segs, table, period](long start, int n, Block& out) {
                      size_t s = 0;
                      for (int i = 0; i < n; ++i) {
                          const long k = start + i;
                          while ((*segs)[s].end <= k) ++s;
                          const double v = (*table)[k % period];
                          for (size_t c = 0; c < out.size(); ++c) out[c][i] = float((*segs)[s].amp[c] * v);
                      }
                  }};
}

inline Signal stereo_tone(double rate, const std::vector<std::pair<double, double>>& level_seconds,
                          double freq = 1000.0) {
    std::vector<Segment> segs;
    for (const auto& ls : level_seconds) segs.push_back({{ls.first, ls.first}, ls.second});
    return tone(rate, segs, freq);
}

struct MeterDeleter {
    void operator()(loud_meter* m) const { loud_destroy(m); }
};
using MeterPtr = std::unique_ptr<loud_meter, MeterDeleter>;

inline loud_config config(double rate, int subblocks = 10, int capacity = 144000) {
    loud_config c;
    loud_config_default(&c);
    c.sample_rate = rate;
    c.subblocks = subblocks;
    c.max_subblocks = subblocks;
    c.integrated_capacity = capacity;
    return c;
}

inline MeterPtr make(const loud_config& c) {
    core_status s = -99;
    MeterPtr m(loud_create(&c, &s));
    EXPECT_EQ(s, CORE_OK);
    return m;
}

inline loud_snapshot read(loud_meter* m, loud_peaks* peaks = nullptr) {
    loud_snapshot r{};
    EXPECT_EQ(loud_read_ex(m, &r, peaks), CORE_OK);
    return r;
}

// Feeds the signal in blocks (stereo through loud_process_stereo, six
// channels through loud_process_multi in six-channel mode); after every block
// calls after(end_frame).
inline void feed(loud_meter* m, const Signal& x, int block, const std::function<void(long)>& after = {}) {
    Block buf(x.channels, std::vector<float>(block));
    if (x.channels == 6) loud_set_channel_mode(m, 2);
    for (long pos = 0; pos < x.frames; pos += block) {
        const int len = int(std::min<long>(block, x.frames - pos));
        x.fill(pos, len, buf);
        if (x.channels == 2) {
            ASSERT_EQ(loud_process_stereo(m, buf[0].data(), buf[1].data(), len), CORE_OK);
        } else {
            const float* p[6];
            for (int c = 0; c < 6; ++c) p[c] = buf[c].data();
            ASSERT_EQ(loud_process_multi(m, p, 6, len), CORE_OK);
        }
        if (after) after(pos + len);
    }
}

// Integrates the whole signal and returns the final reading.
inline loud_snapshot integrate(const loud_config& c, const Signal& x, int block = 512) {
    auto m = make(c);
    loud_start(m.get());
    feed(m.get(), x, block);
    loud_stop(m.get());
    return read(m.get());
}

struct Reference {
    double integrated;
    double lra;
};

// The same signal through libebur128 (six channels: L R C LFE Ls Rs, the LFE
// unused, surrounds weighted 1.41 as in BS.1770).
inline Reference ebur128_measure(double rate, const Signal& x) {
    const int nch = x.channels;
    ebur128_state* st = ebur128_init(unsigned(nch), static_cast<unsigned long>(rate), EBUR128_MODE_I | EBUR128_MODE_LRA);
    if (nch == 6) {
        ebur128_set_channel(st, 0, EBUR128_LEFT);
        ebur128_set_channel(st, 1, EBUR128_RIGHT);
        ebur128_set_channel(st, 2, EBUR128_CENTER);
        ebur128_set_channel(st, 3, EBUR128_UNUSED);
        ebur128_set_channel(st, 4, EBUR128_LEFT_SURROUND);
        ebur128_set_channel(st, 5, EBUR128_RIGHT_SURROUND);
    }
    const int chunk = 4096;
    Block buf(nch, std::vector<float>(chunk));
    std::vector<float> inter(size_t(nch) * chunk);
    for (long pos = 0; pos < x.frames; pos += chunk) {
        const int len = int(std::min<long>(chunk, x.frames - pos));
        x.fill(pos, len, buf);
        for (int i = 0; i < len; ++i)
            for (int c = 0; c < nch; ++c) inter[size_t(i) * nch + c] = buf[c][i];
        ebur128_add_frames_float(st, inter.data(), size_t(len));
    }
    Reference r{};
    ebur128_loudness_global(st, &r.integrated);
    ebur128_loudness_range(st, &r.lra);
    ebur128_destroy(&st);
    return r;
}

}  // namespace loudtest
