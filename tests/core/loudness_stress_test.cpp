// The loudness meter under concurrent use: one thread feeds (stereo and six
// channels, varying block sizes), one reads (and stops integration), one
// sends reset requests, starts and stops and settings. Built and run under
// ThreadSanitizer as well.
#include "loudness_signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace loudtest;

TEST(LoudnessStress, FeedReadAndRequests) {
    auto m = make(config(48000, 10, 600));
    loud_start(m.get());
    std::atomic<bool> stop{false};
    std::atomic<long> fed{0};

    std::thread feeder([&] {
        std::mt19937 rng(1);
        std::uniform_int_distribution<int> len(0, 1500);
        std::normal_distribution<float> g(0.f, 0.1f);
        std::vector<std::vector<float>> x(6, std::vector<float>(1500));
        long total = 0;
        for (int call = 0; total < 48000L * 40; ++call) {
            const int n = len(rng);
            const float gain = (call / 40) % 3 == 0 ? 0.01f : 1.f;
            for (auto& c : x)
                for (int i = 0; i < n; ++i) c[i] = gain * g(rng);
            if (call % 5 == 4) {
                const float* p[6] = {x[0].data(), x[1].data(), x[2].data(), x[3].data(), x[4].data(), x[5].data()};
                ASSERT_EQ(loud_process_multi(m.get(), p, 6, n), CORE_OK);
            } else {
                ASSERT_EQ(loud_process_stereo(m.get(), x[0].data(), call % 7 ? x[1].data() : nullptr, n), CORE_OK);
            }
            total += n;
            fed.store(total);
        }
        stop = true;
    });

    std::thread requester([&] {
        int k = 0;
        while (!stop.load()) {
            switch (k++ % 6) {
                case 0: loud_request_programme_reset(m.get()); break;
                case 1: loud_start(m.get()); break;
                case 2: loud_set_channel_mode(m.get(), k % 3); break;
                case 3: loud_set_target(m.get(), k % 4, -20); break;
                case 4: if (k % 24 == 4) loud_request_full_reset(m.get()); break;
                default: loud_stop(m.get()); break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });

    long reads = 0, bad = 0;
    while (!stop.load()) {
        loud_snapshot r{};
        loud_peaks pk{};
        const core_status s = loud_read_ex(m.get(), &r, &pk);
        if (s == CORE_OK) {
            ++reads;
            const bool ok = !std::isnan(r.momentary) && !std::isnan(r.short_term) && !std::isnan(r.integrated) &&
                            r.lra >= 0 && r.lra < 100 && r.duration_s >= 0 && r.momentary < 10 &&
                            (std::isinf(r.integrated) || (r.integrated > -80 && r.integrated < 10)) &&
                            !std::isnan(r.tp_max) && !std::isnan(pk.tp_lfe) && r.tp_max >= pk.tp_max_no_lfe;
            if (!ok) ++bad;
        } else if (s != CORE_NOTHING) {
            ++bad;
        }
        if (reads % 50 == 0) loud_stop(m.get());
    }
    feeder.join();
    requester.join();
    EXPECT_EQ(bad, 0);
    EXPECT_GT(reads, 10);
    EXPECT_GT(fed.load(), 0);
}

}  // namespace
