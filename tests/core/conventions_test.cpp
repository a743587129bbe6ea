#include "conventions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace {

struct Block {
    double a, b, c;
    int n;
};

TEST(Conventions, RealValidation) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { double v; bool ok; bool strict; } cases[] = {
        {0.0, true, true}, {-1e299, true, true}, {1e300, true, false}, {-1e300, true, false},
        {inf, false, false}, {-inf, false, false}, {nan, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core_real_ok(c.v), c.ok) << c.v;
        EXPECT_EQ(core_real_ok_strict(c.v), c.strict) << c.v;
    }
}

TEST(Conventions, RequestsCollapse) {
    std::atomic<std::int32_t> counter{0};
    std::int32_t honoured = 0;
    EXPECT_FALSE(core_take_request(counter, honoured));
    counter.fetch_add(1);
    counter.fetch_add(1);
    EXPECT_TRUE(core_take_request(counter, honoured));
    EXPECT_FALSE(core_take_request(counter, honoured));
}

TEST(Conventions, BoundedReadGivesUpOnOddGeneration) {
    core_published<Block> pub{};
    pub.publish(Block{1, 2, 3, 4});
    Block out{9, 9, 9, 9};
    ASSERT_TRUE(pub.read_bounded(out, 1001));
    EXPECT_EQ(out.n, 4);
    pub.generation.fetch_add(1);  // a writer that never finishes
    Block keep{7, 7, 7, 7};
    EXPECT_FALSE(pub.read_bounded(keep, 1001));
    EXPECT_EQ(keep.n, 7);
}

// A writer publishes blocks whose fields all carry the same value; a reader
// must never see a torn block.
TEST(ConventionsStress, SequenceLockNeverTears) {
    core_published<Block> pub{};
    std::atomic<bool> stop{false}, reading{false};
    std::thread writer([&] {
        while (!reading.load()) std::this_thread::yield();
        for (int i = 1; i < 200000; ++i) pub.publish(Block{double(i), double(i), double(i), i});
        stop = true;
    });
    long torn = 0, reads = 0;
    reading = true;
    while (!stop.load()) {
        Block b{};
        pub.read(b);
        ++reads;
        if (b.a != b.b || b.b != b.c || b.c != double(b.n)) ++torn;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(reads, 0);
}

}  // namespace
