#include "plugin/Published.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace vanalume {

namespace {

int clampCount(int n, int limit) { return std::min(std::max(n, 0), limit); }

}  // namespace

//==============================================================================
std::unique_ptr<SpectrumSnapshot> makeSpectrumSnapshot() {
    std::unique_ptr<SpectrumSnapshot> s(new SpectrumSnapshot());  // value-initialised: all zero
    s->bands = 3;
    s->decay = 3;
    return s;
}

void copySpectrumSnapshot(SpectrumSnapshot& d, const SpectrumSnapshot& s) {
    if (&d == &s) return;
    d.sequence = s.sequence;
    d.bandLayoutGeneration = s.bandLayoutGeneration;
    d.configGeneration = s.configGeneration;
    d.channelCount = s.channelCount;
    d.lfeTrace = s.lfeTrace;
    d.bandCount = s.bandCount;
    d.bandsPerOctave = s.bandsPerOctave;
    d.bands = s.bands;
    d.decay = s.decay;
    d.framePeriod = s.framePeriod;
    d.topFrequency = s.topFrequency;
    d.weighting = s.weighting;
    d.hasRaw = s.hasRaw;
    d.rawBinCount = s.rawBinCount;
    d.binWidth = s.binWidth;

    const auto n = static_cast<std::size_t>(clampCount(s.bandCount, kMaxBands));
    std::memcpy(d.bandCentre, s.bandCentre, n * sizeof(float));
    std::memcpy(d.bandLabel, s.bandLabel, n * sizeof(float));
    std::memcpy(d.bandLower, s.bandLower, n * sizeof(float));
    std::memcpy(d.bandLevel[0], s.bandLevel[0], n * sizeof(float));
    std::memcpy(d.bandLevel[1], s.bandLevel[1], n * sizeof(float));
    if (s.hasRaw) {
        const auto r = static_cast<std::size_t>(clampCount(s.rawBinCount, kMaxRawBins));
        std::memcpy(d.rawLevel[0], s.rawLevel[0], r * sizeof(float));
        std::memcpy(d.rawLevel[1], s.rawLevel[1], r * sizeof(float));
    }
}

//==============================================================================
MeterSnapshot::MeterSnapshot() {
    // Nothing measured yet reads as nothing, never as full scale: the floors
    // and "none" values the meters themselves publish before any signal.
    constexpr double none = -std::numeric_limits<double>::infinity();
    for (double& v : vuLevelDb) v = kLevelFloorDb;
    for (double& v : ppmLevelDb) v = kLevelFloorDb;
    for (double& v : ppmHoldDb) v = kLevelFloorDb;
    momentary = shortTerm = integrated = none;
    truePeakMax = maxMomentary = truePeakMax51 = lfeTruePeak = none;
    for (double& v : channelLoudness) v = none;
}

//==============================================================================
void copySpectrographColumn(SpectrographColumn& d, const SpectrographColumn& s) {
    if (&d == &s) return;
    d.bandLayoutGeneration = s.bandLayoutGeneration;
    d.bandCount = s.bandCount;
    d.channelCount = s.channelCount;
    const auto n = static_cast<std::size_t>(clampCount(s.bandCount, kMaxBands));
    const int rows = clampCount(s.channelCount, 2);
    for (int c = 0; c < rows; ++c) std::memcpy(d.level[c], s.level[c], n * sizeof(float));
}

int ColumnFifo::readyCount() const {
    const int ready = writeIndex.load(std::memory_order_acquire) - readIndex.load(std::memory_order_acquire);
    return ready < 0 ? ready + size : ready;
}

int ColumnFifo::freeCount() const { return size - 1 - readyCount(); }

ColumnQueue::ColumnQueue() : slots(static_cast<std::size_t>(kColumnSlots)) {
    // Value-initialised slots are all zero; touch them now so that no page is
    // first written on the worker.
    for (auto& s : slots) std::memset(&s, 0, sizeof(s));
}

bool ColumnQueue::push(const SpectrographColumn& column) {
    const int w = fifo.writeIndex.load(std::memory_order_relaxed);  // only this side writes it
    const int r = fifo.readIndex.load(std::memory_order_acquire);   // the reader is done with its slots
    int ready = w - r;
    if (ready < 0) ready += fifo.size;
    if (fifo.size - 1 - ready <= 0) return false;
    copySpectrographColumn(slots[static_cast<std::size_t>(w)], column);
    fifo.writeIndex.store((w + 1) % fifo.size, std::memory_order_release);
    return true;
}

bool ColumnQueue::pop(SpectrographColumn& out) {
    const int r = fifo.readIndex.load(std::memory_order_relaxed);   // only this side writes it
    const int w = fifo.writeIndex.load(std::memory_order_acquire);  // the writer has filled its slots
    if (w == r) return false;
    copySpectrographColumn(out, slots[static_cast<std::size_t>(r)]);
    fifo.readIndex.store((r + 1) % fifo.size, std::memory_order_release);
    return true;
}

//==============================================================================
GoniometerRing::GoniometerRing() {
    for (int i = 0; i < kGoniometerSize; ++i) {
        left[i].store(0.0f, std::memory_order_relaxed);
        right[i].store(0.0f, std::memory_order_relaxed);
    }
}

int readGoniometer(const GoniometerRing& ring, std::int64_t& lastSeen, float* left, float* right, int maxPairs) {
    const std::int64_t w = ring.written.load(std::memory_order_acquire);
    if (w <= lastSeen || left == nullptr || right == nullptr || maxPairs <= 0) {
        lastSeen = w;
        return 0;
    }
    const std::int64_t count = std::min<std::int64_t>(std::min(w - lastSeen, std::int64_t(maxPairs)), kGoniometerSize);
    const std::int64_t start = w - count;
    for (std::int64_t k = start; k < w; ++k) {
        const auto idx = static_cast<std::size_t>(k & (kGoniometerSize - 1));
        left[k - start] = ring.left[idx].load(std::memory_order_relaxed);
        right[k - start] = ring.right[idx].load(std::memory_order_relaxed);
    }
    lastSeen = w;
    // The samples read above must not be taken as valid when the writer has
    // meanwhile overwritten the oldest of them, or is overwriting them now:
    // it announces a block's end before it writes the block.
    std::atomic_thread_fence(std::memory_order_acquire);
    const std::int64_t after = ring.writeEnd.load(std::memory_order_relaxed);
    if (after > start + kGoniometerSize) return 0;
    return static_cast<int>(count);
}

//==============================================================================
void SpinLock::lock() {
    int expected = 0;
    if (state.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) return;
    for (int i = 0; i < 20; ++i) {
        expected = 0;
        if (state.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
    }
    for (;;) {
        expected = 0;
        if (state.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        std::this_thread::yield();
    }
}

void acquireForWorker(std::atomic<int>& lock) {
    for (;;) {
        int expected = 0;
        if (lock.compare_exchange_strong(expected, 2, std::memory_order_acquire, std::memory_order_relaxed)) return;
        std::this_thread::yield();
    }
}

}  // namespace vanalume
