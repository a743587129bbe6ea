// What the analysis engine hands to the editor: the spectrum snapshot, the
// meter block, the spectrograph column queue and the goniometer ring, and the
// small locks that guard them.
//
// Threads: the worker fills the snapshots and the column queue, the audio
// thread fills the goniometer ring, the editor on the message thread reads.
// The two snapshots are exchanged under one spin lock (`SpinLock`), held
// only around plain copies and a pointer swap; the queue and the ring are
// lock-free with one writer and one reader.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace vanalume {

// Largest band count the band tables can hold, raw FFT bins (FFT size / 2 of
// the largest FFT), goniometer ring length, spectrograph queue slots.
constexpr int kMaxBands = 1636;
constexpr int kMaxRawBins = 16384;
constexpr int kGoniometerSize = 16384;
constexpr int kColumnSlots = 64;

// Calibration the engine adds to every band and bin level it reads from the
// spectrum analysers (dB).
constexpr float kSpectrumReadoutOffsetDb = 2.6970005f;

//==============================================================================
// One published spectrum: band curves, raw FFT levels and the band tables.
// Only the first `bandCount` band entries and the first `rawBinCount` raw
// entries are meaningful. Levels already carry the readout offset.
struct SpectrumSnapshot {
    std::int64_t sequence;          // publication number (previous + 1)
    int bandLayoutGeneration;       // changes whenever the band tables change
    std::int64_t configGeneration;  // changes whenever the curves must restart
    int channelCount;          // rows of bandLevel with data; 0 = nothing since prepare
    bool lfeTrace;             // row 1 is the LFE trace of a 5.1 layout
    int bandCount;             // 0..kMaxBands
    int bandsPerOctave;        // 1, 3, 6, 12, 24 or 48
    int bands;                 // the Bands setting the tables were built for
    int decay;                 // the Decay setting in force
    double framePeriod;        // seconds between two spectrum frames (0 without a hop)
    float bandCentre[kMaxBands];
    float bandLabel[kMaxBands];
    float bandLower[kMaxBands];
    float topFrequency;  // upper edge of the last band, Hz (0 without bands)
    int weighting;       // 0 Z, 1 A, 2 C
    float bandLevel[2][kMaxBands];
    bool hasRaw;      // rawLevel and rawBinCount are valid
    int rawBinCount;  // 0..kMaxRawBins
    double binWidth;  // Hz
    float rawLevel[2][kMaxRawBins];
};

// A new zero-filled snapshot with bands 3 (1/3 octave) and decay 3 (Slow).
std::unique_ptr<SpectrumSnapshot> makeSpectrumSnapshot();

// Copies the header, the meaningful band entries and, when the source has raw
// bins, the meaningful raw entries. Entries beyond the counts keep the
// destination's old contents.
void copySpectrumSnapshot(SpectrumSnapshot& destination, const SpectrumSnapshot& source);

//==============================================================================
// The meter block, copied whole. Per-channel arrays are indexed 0..5 in the
// order L R C LFE Ls Rs.
struct MeterSnapshot {
    // Level floor of the peak and VU readings, dB.
    static constexpr double kLevelFloorDb = -200.0;

    // Every level starts as "nothing measured": peak and VU levels at the
    // floor, loudness and true peaks minus infinity.
    MeterSnapshot();

    int channels = 2;  // 1, 2 or 6

    double vuLevelDb[2] = {};  // dB re 0 VU, floor -200
    double vuNeedle[2] = {};   // linear re 0 VU
    double vuMax[2] = {};      // max marker, linear re 0 VU
    double vuReference = -18.0;
    double vuMarkerSeconds = 0.0;
    bool vuMarkerHold = false;

    double ppmLevelDb[6] = {};
    double ppmHoldDb[6] = {};
    double peakSinceRead[6] = {};  // linear, since the editor's previous copy
    std::int64_t overs[6] = {};
    double ppmMarkerSeconds = 0.0;
    bool ppmHoldUntilReset = false;
    bool ppmTruePeak = true;
    int ppmScaleType = 0;
    int ppmTypeSetting = 0;
    double ppmAlignment = -18.0;

    int vuMeterCount = 2;
    int vuSource = -1;  // 5.1 VU source; -1 when not 5.1

    double momentary = 0.0;
    double shortTerm = 0.0;
    double integrated = 0.0;
    double loudnessRange = 0.0;
    double truePeakMax = 0.0;
    double target = 0.0;
    double loudnessSeconds = 0.0;
    double maxMomentary = 0.0;
    double truePeakMax51 = 0.0;
    double lfeTruePeak = 0.0;
    bool loudnessPausedByUser = false;
    bool loudnessHeldByTransport = false;
    double channelLoudness[6];  // LUFS, minus infinity when not measured

    double correlation = 0.0;
    bool correlationValid = false;
};

//==============================================================================
// One spectrograph row: un-averaged band levels with the band weighting.
struct SpectrographColumn {
    int bandLayoutGeneration;
    int bandCount;     // 0..kMaxBands
    int channelCount;  // 1 or 2
    float level[2][kMaxBands];
};

// Copies the header and, for each of the column's rows, its first bandCount
// levels (counts clamped to the arrays).
void copySpectrographColumn(SpectrographColumn& destination, const SpectrographColumn& source);

// Single-producer single-consumer index arithmetic over `size` slots: one
// slot always stays empty, so at most size - 1 items wait. Each side stores
// its own index (release) only after it has finished with the slot.
struct ColumnFifo {
    int size = kColumnSlots;
    std::atomic<int> readIndex{0};
    std::atomic<int> writeIndex{0};

    int readyCount() const;
    int freeCount() const;
};

// The spectrograph column queue: the fifo and its preallocated slots.
class ColumnQueue {
public:
    ColumnQueue();

    // Producer: copies the column into the next free slot; false (column
    // dropped) when the queue is full.
    bool push(const SpectrographColumn& column);
    // Consumer: copies the oldest column out; false when none waits.
    bool pop(SpectrographColumn& out);

    int readyCount() const { return fifo.readyCount(); }

    ColumnFifo fifo;
    std::vector<SpectrographColumn> slots;
};

//==============================================================================
// The newest stereo sample pairs (every n-th pair of the stream), written by
// the audio thread and read without a lock by the editor. Pair k lives at
// index k & (kGoniometerSize - 1). The writer publishes the end of a block
// (`writeEnd`, then a release fence) before it stores the block's samples,
// and the new `written` count last (release); a reader detects a lap by
// reading `writeEnd` after its copy. The samples are relaxed atomics so that
// a read racing with the writer is well defined; they compile to plain loads
// and stores.
struct GoniometerRing {
    std::atomic<float> left[kGoniometerSize];
    std::atomic<float> right[kGoniometerSize];
    std::atomic<std::int64_t> written{0};   // pairs ever written
    std::atomic<std::int64_t> writeEnd{0};  // pairs written once the block being written is complete
    int carry = 0;                         // decimation carry (audio thread only)

    GoniometerRing();
};

// The editor's goniometer read: copies at most maxPairs (at most the ring's
// size) of the newest pairs written since lastSeen into left/right, oldest
// first, and returns their number. lastSeen becomes the count seen. A copy
// that the writer lapped is discarded whole (0 is returned).
int readGoniometer(const GoniometerRing& ring, std::int64_t& lastSeen, float* left, float* right, int maxPairs);

//==============================================================================
// The spin lock that guards the published snapshots: 0 free, 1 held. It is
// held only for bounded plain copies and a pointer swap, so a waiter spins a
// little and then yields its time slice.
struct SpinLock {
    std::atomic<int> state{0};

    void lock();
    void unlock() { state.exchange(0, std::memory_order_release); }

    struct Scoped {
        explicit Scoped(SpinLock& l) : lock(l) { lock.lock(); }
        ~Scoped() { lock.unlock(); }
        Scoped(const Scoped&) = delete;
        Scoped& operator=(const Scoped&) = delete;
        SpinLock& lock;
    };
};

// Analyser try-locks: 0 free, 1 held by the audio thread, 2 held by the
// worker. The audio thread makes one attempt and skips the analyser for the
// block when it fails; the worker yields between attempts until it succeeds.
inline bool tryAcquireForAudio(std::atomic<int>& lock) {
    int expected = 0;
    return lock.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
}
void acquireForWorker(std::atomic<int>& lock);
inline void releaseAnalyserLock(std::atomic<int>& lock) { lock.store(0, std::memory_order_release); }

}  // namespace vanalume
