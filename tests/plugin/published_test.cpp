// The blocks the engine publishes to the editor: snapshot copies, the column
// queue's capacity and order, the goniometer reader and the locks.
#include "plugin/Analysis.h"
#include "plugin/Published.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace vanalume;

namespace {

// Tests the blocks the analysis engine shares with the editor: snapshot defaults,
// copySpectrumSnapshot's bounded copy, the ColumnQueue of spectrograph columns, the goniometer
// ring with its reader, and the spin and try locks. Goniometer writers follow one protocol: store
// writeEnd, issue a release fence, store the samples, then advance written; readGoniometer depends
// on that order to reject copies a writer may have overwritten. Two stress tests run a writer
// thread against the reader and count any copy whose pairs are not consecutive as torn. The other
// tests run on one thread and check values only.
TEST(PublishedBlocks, FreshSnapshotsHoldTheirDefaults) {
    auto s = makeSpectrumSnapshot();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->bands, 3);
    EXPECT_EQ(s->decay, 3);
    EXPECT_EQ(s->sequence, 0);
    EXPECT_EQ(s->channelCount, 0);
    EXPECT_EQ(s->bandCount, 0);
    EXPECT_FALSE(s->hasRaw);
    EXPECT_EQ(s->bandLevel[1][kMaxBands - 1], 0.0f);
    EXPECT_EQ(s->rawLevel[1][kMaxRawBins - 1], 0.0f);

    MeterSnapshot m;
    EXPECT_EQ(m.channels, 2);
    EXPECT_EQ(m.vuReference, -18.0);
    EXPECT_TRUE(m.ppmTruePeak);
    EXPECT_EQ(m.ppmAlignment, -18.0);
    EXPECT_EQ(m.vuMeterCount, 2);
    EXPECT_EQ(m.vuSource, -1);
    // Loudness and peak fields that have measured nothing hold negative infinity, so no meter can
    // show them as a reading.
    for (double v : m.channelLoudness) EXPECT_TRUE(std::isinf(v) && v < 0);
    // Nothing measured must never read as full scale (0 dBFS, 0 LUFS, 0 dBTP).
    for (double v : {m.momentary, m.shortTerm, m.integrated, m.truePeakMax, m.maxMomentary,
                     m.truePeakMax51, m.lfeTruePeak})
        EXPECT_TRUE(std::isinf(v) && v < 0);
    // Levels and holds of all six channels start at or below -199 dB, which meters treat as
    // silence.
    for (int c = 0; c < 6; ++c) {
        EXPECT_LE(m.ppmLevelDb[c], -199.0);
        EXPECT_LE(m.ppmHoldDb[c], -199.0);
    }
    EXPECT_LE(m.vuLevelDb[0], -199.0);
    EXPECT_EQ(m.vuNeedle[0], 0.0);
    EXPECT_EQ(m.loudnessRange, 0.0);
    EXPECT_EQ(m.overs[5], 0);
    EXPECT_FALSE(m.correlationValid);
}

// Entries beyond the counts keep the destination's contents; raw rows are
// copied only when the source has them; absurd counts are clamped.
TEST(PublishedBlocks, SnapshotCopyTakesOnlyTheMeaningfulEntries) {
    // dst is filled with -1 and src with each entry's index, so a copied entry reads as its index
    // and an untouched one as -1.
    auto src = makeSpectrumSnapshot();
    auto dst = makeSpectrumSnapshot();
    for (int i = 0; i < kMaxBands; ++i) {
        dst->bandCentre[i] = dst->bandLabel[i] = dst->bandLower[i] = -1.0f;
        dst->bandLevel[0][i] = dst->bandLevel[1][i] = -1.0f;
        src->bandCentre[i] = src->bandLabel[i] = src->bandLower[i] = float(i);
        src->bandLevel[0][i] = src->bandLevel[1][i] = float(i);
    }
    for (int i = 0; i < kMaxRawBins; ++i) {
        dst->rawLevel[0][i] = dst->rawLevel[1][i] = -1.0f;
        src->rawLevel[0][i] = src->rawLevel[1][i] = float(i);
    }
    src->sequence = 7;
    src->bandLayoutGeneration = 3;
    src->configGeneration = 4;
    src->channelCount = 2;
    src->lfeTrace = true;
    src->bandCount = 31;
    src->bandsPerOctave = 3;
    src->bands = 3;
    src->decay = 7;
    src->framePeriod = 0.034125;
    src->topFrequency = 22000.0f;
    src->weighting = 1;
    src->rawBinCount = 100;
    src->binWidth = 2.9296875;

    // Without raw rows the header, rawBinCount included, is still copied while dst's raw rows keep
    // -1.
    src->hasRaw = false;
    copySpectrumSnapshot(*dst, *src);
    EXPECT_EQ(dst->sequence, 7);
    EXPECT_EQ(dst->bandLayoutGeneration, 3);
    EXPECT_EQ(dst->configGeneration, 4);
    EXPECT_EQ(dst->channelCount, 2);
    EXPECT_TRUE(dst->lfeTrace);
    EXPECT_EQ(dst->decay, 7);
    EXPECT_EQ(dst->framePeriod, 0.034125);
    EXPECT_EQ(dst->topFrequency, 22000.0f);
    EXPECT_EQ(dst->weighting, 1);
    EXPECT_EQ(dst->rawBinCount, 100);  // header copied even without raw rows
    // A bandCount of 31 copies entries 0 to 30; entry 31 keeps its -1.
    EXPECT_EQ(dst->bandLevel[1][30], 30.0f);
    EXPECT_EQ(dst->bandLower[30], 30.0f);
    EXPECT_EQ(dst->bandLevel[1][31], -1.0f);
    EXPECT_EQ(dst->bandLabel[31], -1.0f);
    EXPECT_EQ(dst->rawLevel[0][0], -1.0f);

    src->hasRaw = true;
    copySpectrumSnapshot(*dst, *src);
    EXPECT_EQ(dst->rawLevel[1][99], 99.0f);
    EXPECT_EQ(dst->rawLevel[1][100], -1.0f);

    // A negative band count is clamped to none, so a fresh destination keeps its 0 levels; a raw
    // count past kMaxRawBins is clamped to it, so the last raw entry is copied.
    src->bandCount = -5;
    src->rawBinCount = kMaxRawBins + 9;
    auto dst2 = makeSpectrumSnapshot();
    copySpectrumSnapshot(*dst2, *src);
    EXPECT_EQ(dst2->bandLevel[0][0], 0.0f);
    EXPECT_EQ(dst2->rawLevel[1][kMaxRawBins - 1], float(kMaxRawBins - 1));
}

// bandLayoutGeneration serves as a mark, and every level entry is set to it, so a popped column
// shows which push it came from.
SpectrographColumn columnWithMark(int mark, int bands, int channels) {
    SpectrographColumn c{};
    c.bandLayoutGeneration = mark;
    c.bandCount = bands;
    c.channelCount = channels;
    for (int i = 0; i < kMaxBands; ++i) c.level[0][i] = c.level[1][i] = float(mark);
    return c;
}

// Only 63 of 64 pushes are accepted: the queue keeps one slot free, and a full queue rejects a
// push instead of overwriting its oldest column.
TEST(PublishedBlocks, ColumnQueueHoldsAtMostSixtyThree) {
    ColumnQueue q;
    int accepted = 0;
    for (int i = 0; i < 64; ++i) accepted += q.push(columnWithMark(i, 10, 2)) ? 1 : 0;
    EXPECT_EQ(accepted, 63);
    EXPECT_EQ(q.readyCount(), 63);
    EXPECT_EQ(q.fifo.freeCount(), 0);
    EXPECT_FALSE(q.push(columnWithMark(99, 10, 2)));

    auto out = std::make_unique<SpectrographColumn>();
    for (int i = 0; i < 63; ++i) {
        ASSERT_TRUE(q.pop(*out));
        EXPECT_EQ(out->bandLayoutGeneration, i);  // oldest first; the 64th was dropped
    }
    EXPECT_FALSE(q.pop(*out));
    EXPECT_EQ(q.readyCount(), 0);

    // Wrapping round the slot array keeps the order.
    for (int round = 0; round < 200; ++round) {
        ASSERT_TRUE(q.push(columnWithMark(1000 + round, 5, 1)));
        ASSERT_TRUE(q.pop(*out));
        EXPECT_EQ(out->bandLayoutGeneration, 1000 + round);
    }
}

// pop copies bandCount levels for channelCount rows only; every other entry of out keeps its -7.
TEST(PublishedBlocks, ColumnPopCopiesOnlyTheColumnsRowsAndBands) {
    ColumnQueue q;
    auto out = std::make_unique<SpectrographColumn>();
    for (int i = 0; i < kMaxBands; ++i) out->level[0][i] = out->level[1][i] = -7.0f;
    ASSERT_TRUE(q.push(columnWithMark(5, 12, 1)));
    ASSERT_TRUE(q.pop(*out));
    EXPECT_EQ(out->bandCount, 12);
    EXPECT_EQ(out->channelCount, 1);
    EXPECT_EQ(out->level[0][11], 5.0f);
    EXPECT_EQ(out->level[0][12], -7.0f);
    EXPECT_EQ(out->level[1][0], -7.0f);
}

// Writes as the engine does: the block's end first, the samples, the count.
void writePairs(GoniometerRing& ring, std::int64_t count) {
    std::int64_t w = ring.written.load();
    // writeEnd is published before any sample, and the release fence orders it ahead of them, so a
    // reader that then sees writeEnd past its range knows those slots may already be overwritten.
    ring.writeEnd.store(w + count, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (std::int64_t k = 0; k < count; ++k, ++w) {
        ring.left[w & (kGoniometerSize - 1)].store(float(w));
        ring.right[w & (kGoniometerSize - 1)].store(-float(w));
    }
    ring.written.store(w);
}

// The reader returns how many pairs it copied and advances seen; when more than 4096 pairs are
// waiting it takes the newest 4096, oldest first: after 50010 pairs, l[0] is 50010 - 4096 = 45914.
TEST(PublishedBlocks, GoniometerReaderTakesTheNewestPairsOldestFirst) {
    auto ring = std::make_unique<GoniometerRing>();
    std::vector<float> l(4096), r(4096);
    std::int64_t seen = 0;
    EXPECT_EQ(readGoniometer(*ring, seen, l.data(), r.data(), 4096), 0);

    writePairs(*ring, 10);
    EXPECT_EQ(readGoniometer(*ring, seen, l.data(), r.data(), 4096), 10);
    EXPECT_EQ(seen, 10);
    EXPECT_EQ(l[0], 0.0f);
    EXPECT_EQ(r[9], -9.0f);
    EXPECT_EQ(readGoniometer(*ring, seen, l.data(), r.data(), 4096), 0);

    // A reader that was away for longer than the ring gets the 4096 newest.
    writePairs(*ring, 50000);
    EXPECT_EQ(readGoniometer(*ring, seen, l.data(), r.data(), 4096), 4096);
    EXPECT_EQ(seen, 50010);
    EXPECT_EQ(l[0], float(50010 - 4096));
    EXPECT_EQ(l[4095], 50009.0f);
    EXPECT_EQ(r[4095], -50009.0f);
}

// The editor's lap test under a real concurrent writer: every copy that is
// accepted holds consecutive pairs (the writer stores pair k as k).
TEST(PublishedBlocksStress, GoniometerCopiesAreNeverTorn) {
    auto ring = std::make_unique<GoniometerRing>();
    // 2^20 stays below 2^24, the point up to which every integer has an exact float, so the
    // differences checked below are exactly 1.
    constexpr std::int64_t kTotal = 1 << 20;  // pair numbers stay exact as floats
    std::thread writer([&] {
        while (ring->written.load() < kTotal) {
            writePairs(*ring, 1500);
            std::this_thread::yield();
        }
    });
    std::vector<float> l(4096), r(4096);
    std::int64_t seen = 0;
    int accepted = 0, torn = 0;
    while (seen < kTotal) {
        const int n = readGoniometer(*ring, seen, l.data(), r.data(), 4096);
        const float* left = l.data();
        const float* right = r.data();
        // A copy is torn when one left value does not follow the previous one by exactly 1, or a
        // right value is not the left one negated.
        for (int i = 1; i < n; ++i) torn += (left[i] - left[i - 1] != 1.0f || right[i] != -left[i]) ? 1 : 0;
        accepted += n > 0 ? 1 : 0;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(accepted, 0);
}

// The engine's own writer with blocks of more pairs than the ring can hold
// besides a 4096-pair copy: a reader that copies while such a block is being
// written must see the copy as lapped.
TEST(PublishedBlocksStress, GoniometerCopiesDuringLargeBlocksAreNeverTorn) {
    ViewState vs;
    for (auto& shown : vs.show) shown.store(false);
    vs.show[toolPhase].store(true);
    Analysis engine(vs);
    engine.prepare(48000.0, 2);
    // The worker is stopped after prepare so that it does not run during the test, leaving this
    // writer and the reader below on the ring.
    engine.worker->stopThread(2000);
    const GoniometerRing& ring = *engine.goniometer;
    constexpr int kBlock = 16000;
    constexpr std::int64_t kTotal = 1 << 23;  // pair numbers stay exact as floats
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::vector<float> l(kBlock), r(kBlock);
        for (std::int64_t w = 0; w < kTotal; w += kBlock) {
            for (int i = 0; i < kBlock; ++i) {
                l[size_t(i)] = float(w + i);
                r[size_t(i)] = -float(w + i);
            }
            engine.pushStereo(l.data(), r.data(), kBlock);
        }
        done = true;
    });
    std::vector<float> l(4096), r(4096);
    std::int64_t seen = 0;
    int accepted = 0, torn = 0;
    while (!done.load()) {
        const int n = readGoniometer(ring, seen, l.data(), r.data(), 4096);
        bool bad = false;
        for (int i = 1; i < n; ++i) bad = bad || l[size_t(i)] - l[size_t(i - 1)] != 1.0f || r[size_t(i)] != -l[size_t(i)];
        torn += bad ? 1 : 0;
        accepted += n > 0 ? 1 : 0;
        // Rewinding seen by up to 4096 makes each pass copy the newest pairs again, so copies keep
        // overlapping the writer's large blocks.
        seen = std::max<std::int64_t>(0, seen - 4096);  // copy again what was just copied
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(accepted, 0);
}

// Two threads take the SpinLock 20000 times each, so an exact total of 40000 shows no increment
// was lost. The audio try-lock may be skipped while the worker's blocking acquire always succeeds,
// so counted plus skipped must equal 22000. The worker must see the lock value 2 while it holds
// the lock, and both locks must be back at 0 once all threads finish.
TEST(PublishedBlocksStress, SpinLockAndTryLocksAreExclusive) {
    SpinLock lock;
    long counter = 0;  // guarded by lock
    std::atomic<int> analyser{0};
    long analyserCounter = 0;  // guarded by the analyser try-lock
    std::atomic<long> skipped{0};
    auto locker = [&] {
        for (int i = 0; i < 20000; ++i) {
            SpinLock::Scoped g(lock);
            ++counter;
        }
    };
    std::thread a(locker), b(locker);
    std::thread audio([&] {
        for (int i = 0; i < 20000; ++i) {
            if (tryAcquireForAudio(analyser)) {
                ++analyserCounter;
                releaseAnalyserLock(analyser);
            } else {
                ++skipped;
            }
        }
    });
    std::thread worker([&] {
        for (int i = 0; i < 2000; ++i) {
            acquireForWorker(analyser);
            EXPECT_EQ(analyser.load(), 2);
            ++analyserCounter;
            releaseAnalyserLock(analyser);
        }
    });
    a.join();
    b.join();
    audio.join();
    worker.join();
    EXPECT_EQ(counter, 40000);
    EXPECT_EQ(analyserCounter + skipped.load(), 22000);
    EXPECT_EQ(lock.state.load(), 0);
    EXPECT_EQ(analyser.load(), 0);
}

}  // namespace
