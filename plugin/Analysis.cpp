/*
 * Carries host audio from the audio thread into the spectrum analysers, VU, PPM, loudness and
 * correlation meters and a goniometer ring, and lets a worker thread turn their state into
 * snapshots that readers copy. The push functions run on the audio thread and take each analyser's
 * lock only with a try-acquire, skipping that analyser for the block when the worker holds it for
 * a reconfiguration. The worker loops about every 5 ms: it applies settings whose ViewState
 * counter has moved, services reset counters, runs spectrum frames and publishes meters. prepare
 * stops the worker, reconfigures everything and restarts it, so it must come before any push is
 * honoured. Published snapshots are swapped or copied under publishLock; spectrograph columns go
 * through columnFifo.
 */
#include "plugin/Analysis.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <limits>

#if JUCE_LINUX
#include <pthread.h>
#endif

namespace vanalume {

namespace {

// Written as a 5.1 channel's loudness whenever that meter is not needed or its read fails.
constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
constexpr double kDownmixGain = 0.7071067811865476;  // -3.01 dB for C and the surrounds in Lo/Ro
// The push functions work in pieces of this many samples, so the chunk buffers and the resampler
// outputs, sized for chunkSize, always hold one piece.
constexpr int kChunk = ResamplerSet::chunkSize;
// Sentinel for empty bands and cleared peak holds; taking the max of it and a real level gives the
// real level.
constexpr float kNoLevel = -300.0f;

// Nearest integer with halves to even (the default floating-point rounding).
int roundToEven(double v) {
    if (!std::isfinite(v)) return 0;
    const double r = std::nearbyint(v);
    if (r > double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (r < double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

// Equality within the relative precision of a double.
bool approximatelyEqual(double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b)) return a == b;
    const double diff = std::abs(a - b);
    // The first test lets two values that both sit at or below the smallest normal double count as
    // equal.
    return diff <= std::numeric_limits<double>::min() ||
           diff <= std::max(std::abs(a), std::abs(b)) * std::numeric_limits<double>::epsilon();
}

// A sample that is not a finite number counts as silence (one infinity
// would stay in the spectrum's cumulative average for good).
inline double finiteOrZero(float v) { return std::isfinite(v) ? static_cast<double>(v) : 0.0; }

// Fills a chunk buffer from a host block, turning NaN and infinities into 0.
void toDouble(const float* in, double* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = finiteOrZero(in[i]);
}

// Compares only the fields applySpectrumConfig may change (and the rate), so spec_configure runs
// only when one of them differs.
bool sameSpectrumConfig(const spec_config& a, const spec_config& b) {
    return a.sample_rate == b.sample_rate && a.size_code == b.size_code && a.averaging == b.averaging &&
           a.band_code == b.band_code && a.weighting == b.weighting && a.average_curve == b.average_curve &&
           a.average_for_peaks == b.average_for_peaks && a.instant_bands == b.instant_bands;
}

// The per-channel loudness meters of the 5.1 views measure momentary loudness only.
loud_config channelLoudnessConfig(double rate, const ViewState& vs) {
    // Starts from the programme meter's config and strips it down to what a momentary reading
    // needs.
    loud_config c = loudnessConfigFor(rate, vs);
    c.dual_mono = 0;
    c.true_peak = false;
    c.integrated_capacity = 1;
    return c;
}

// A negative setting is read as option 0; the code and the value are looked up from the same
// option.
void applyLoudnessTarget(loud_meter* m, int settingValue) {
    const int option = settingValue < 0 ? 0 : settingValue;
    loud_set_target(m, optionValue(lufsTargetCodeTable, option), optionValue(lufsTargetTable, option));
}

}  // namespace

//==============================================================================
loud_config loudnessConfigFor(double rate, const ViewState& vs) {
    loud_config c;
    loud_config_default(&c);
    c.sample_rate = rate;
    // Setting value 1 of the mono rule turns dual mono on; every other value turns it off.
    c.dual_mono = vs.getSetting(rowMonoRule) == 1 ? 1 : 0;
    // A 100 ms block that does not split into ten sub-blocks (22050 Hz gives
    // 2205 samples) is measured with one sub-block per block.
    const double tenth = rate * 0.1;
    // Example: 48000 Hz gives 4800 samples, a multiple of ten, so the default sub-blocks stay; a
    // non-finite or absurd rate gives 0, which also keeps the defaults.
    const long long blockLength =
        std::isfinite(tenth) && std::abs(tenth) < 9.0e18 ? static_cast<long long>(tenth) : 0;
    if (blockLength % 10 != 0) {
        c.subblocks = 1;
        c.max_subblocks = 1;
    }
    return c;
}

// Marker seconds below 0 mean hold until reset, above 0 give the hold time, and exactly 0 makes
// the hold follow at once. Example: -1 gives hold_forever true and hold_s 0.
vu_config vuConfigFor(int rate, int channels, const ViewState& vs) {
    vu_config c;
    vu_config_default(&c, rate);
    c.channels = channels;
    c.reference_dbfs = optionValue(vuReferenceTable, vs.getSetting(rowVuReference));
    const double s = optionValue(markerSecondsTable, vs.getSetting(rowVuMaxMarker));
    c.hold_forever = s < 0.0;
    c.hold_s = s > 0.0 ? s : 0.0;
    return c;
}

ppm_config ppmConfigFor(int rate, int channels, const ViewState& vs) {
    ppm_config c;
    // A table value of 4 takes the plain defaults; any other value is handed to ppm_config_preset.
    const int preset = optionValue(ppmPresetTable, vs.getSetting(rowPpmType));
    if (preset == 4)
        ppm_config_default(&c, rate);
    else
        ppm_config_preset(&c, preset, rate);
    c.channels = channels;
    c.oversample = vs.getSetting(rowPpmTruePeak) != 0;
    const double s = optionValue(markerSecondsTable, vs.getSetting(rowPpmMarker));
    c.hold_forever = s < 0.0;
    // Same rule as the VU: a negative marker time holds until reset with hold_s 0.
    c.hold_s = std::max(s, 0.0);
    c.reference_dbfs = optionValue(ppmAlignmentTable, vs.getSetting(rowPpmAlignment));
    return c;
}

//==============================================================================
ResamplerSet::~ResamplerSet() { clear(); }

// Called for every slot, used or not; afterwards process returns 0 until a successful prepare.
void ResamplerSet::clear() {
    for (auto*& r : resampler) {
        rs_destroy(r);
        r = nullptr;
    }
    ready = false;
    passThrough = false;
    inputRate = 0;
    channels = 0;
    chunk = 0;
}

// Accepts a rate only if it lies above 0 and below 10 MHz, is whole within double precision and is
// supported by the resampler. Example: 44100.5 rounds to 44100 but fails the equality test, so r
// becomes 0 and prepare fails with everything cleared. Channel count is clamped to 1..2.
bool ResamplerSet::prepare(double rate, int requestedChannels) {
    const int n = std::clamp(requestedChannels, 1, 2);
    int r = 0;
    if (rate > 0.0 && rate < 10000000.0) {
        r = roundToEven(rate);
        if (!approximatelyEqual(rate, double(r)) || !rs_rate_supported(r)) r = 0;
    }
    // Same rate, channels and chunk as before: keeps the buffers and only resets each resampler's
    // state.
    if (ready && r == inputRate && n == channels && chunk == chunkSize) {
        for (auto* rs : resampler) rs_reset(rs);
        return true;
    }
    clear();
    if (r == 0) return false;
    // The analysers take 48 kHz input, so this rate needs no resampler and process hands back the
    // input itself.
    if (r == 48000) {
        passThrough = true;
    } else {
        for (int i = 0; i < n; ++i) {
            resampler[i] = rs_create(r, nullptr);
            // The output buffer gets room for the most one chunk can produce, so rs_process is
            // never short of space.
            const int cap = rs_max_output(resampler[i], chunkSize);
            if (resampler[i] == nullptr || cap <= 0) {
                clear();
                return false;
            }
            output[i].assign(static_cast<std::size_t>(cap), 0.0);
        }
    }
    inputRate = r;
    channels = n;
    chunk = chunkSize;
    ready = true;
    return true;
}

// Returns the number of samples in out and sets out, or returns 0 with out null when not ready,
// the index is not 0 or 1, or length is empty or longer than one chunk. On pass-through out points
// at the caller's input and is valid only as long as that buffer is.
int ResamplerSet::process(int i, const double* input, int length, const double*& out) {
    out = nullptr;
    if (!ready || input == nullptr || length <= 0 || length > chunk || i < 0 || i > 1) return 0;
    if (passThrough) {
        out = input;
        return length;
    }
    if (resampler[i] == nullptr) return 0;
    const int count =
        rs_process(resampler[i], input, length, output[i].data(), static_cast<int>(output[i].size()));
    if (count <= 0) return 0;
    out = output[i].data();
    return count;
}

//==============================================================================
Analysis::Worker::Worker(Analysis& owner) : juce::Thread("VanaLume analysis"), analysis(owner) {}

// Waits up to 2000 ms for the loop to see the exit request.
Analysis::Worker::~Worker() { stopThread(2000); }

void Analysis::Worker::run() {
#if JUCE_LINUX
    // Linux keeps at most 15 bytes of a thread's name and refuses longer
    // ones, so JUCE's attempt with the full name leaves the thread under the
    // host's name in top, perf and gdb. The worker names itself with a name
    // that fits; getThreadName still gives the full one.
    pthread_setname_np(pthread_self(), "VanaLume worker");
#endif
    // One worker pass, then a wait of up to 5 ms; the loop checks for an exit request between
    // passes.
    while (!threadShouldExit()) {
        analysis.runWorkerPass();
        wait(5);
    }
}

//==============================================================================
Analysis::Analysis(ViewState& vs) : viewState(&vs) {
    // Each scratch buffer holds exactly one chunk of doubles, matching the push loops' piece size.
    chunkLeft.assign(kChunk, 0.0);
    chunkRight.assign(kChunk, 0.0);
    chunkSum.assign(kChunk, 0.0);
    chunkLfe.assign(kChunk, 0.0);
    // Both peak-hold rows start cleared for every possible band.
    for (auto& p : peakHold) p.assign(kMaxBands, kNoLevel);
    workingSpectrum = makeSpectrumSnapshot();
    publishedSpectrum = makeSpectrumSnapshot();
    workingColumn.reset(new SpectrographColumn());
    goniometer = std::make_unique<GoniometerRing>();

    spec_config sc;
    spec_config_default(&sc);
    // Both analysers start from the defaults and enabled; the first worker pass after prepare
    // configures them from the settings.
    for (auto*& a : analysers) {
        a = spec_create(&sc, nullptr);
        if (a != nullptr) spec_set_enabled(a, true);
    }

    // The meters are first built for 48 kHz stereo; prepare reconfigures them for the host rate
    // and layout.
    const vu_config vc = vuConfigFor(48000, 2, vs);
    vuMeter = vu_create(&vc, nullptr);
    const ppm_config pc = ppmConfigFor(48000, 2, vs);
    ppmMeter = ppm_create(&pc, nullptr);
    vuReferenceDbfs = vc.reference_dbfs;
    ppmAlignmentDbfs = pc.reference_dbfs;

    const loud_config lc = loudnessConfigFor(48000.0, vs);
    loudnessMeter = loud_create(&lc, nullptr);

    const loud_config cc = channelLoudnessConfig(48000.0, vs);
    // Index 3, the LFE channel in pushSurround's channel order, is given no meter here.
    for (int i = 0; i < 6; ++i)
        if (i != 3) channelMeters[i] = loud_create(&cc, nullptr);

    corr_config corr;
    corr_config_default(&corr, 48000);
    correlationMeter = corr_create(&corr, nullptr);

    // The worker is created but not started; prepare starts it.
    worker = std::make_unique<Worker>(*this);
}

Analysis::~Analysis() {
    // The worker is stopped before anything it uses is freed, so no pass can touch a destroyed
    // meter.
    if (worker != nullptr) worker->stopThread(2000);
    worker.reset();
    for (auto*& a : analysers) {
        spec_destroy(a);
        a = nullptr;
    }
    std::free(vuMeter);
    vuMeter = nullptr;
    std::free(ppmMeter);
    ppmMeter = nullptr;
    loud_destroy(loudnessMeter);
    loudnessMeter = nullptr;
    for (auto*& m : channelMeters) {
        loud_destroy(m);
        m = nullptr;
    }
    std::free(correlationMeter);
    correlationMeter = nullptr;
    resamplers.clear();
}

//==============================================================================
bool Analysis::shown(int tool) const { return viewState->show[tool].load(std::memory_order_relaxed); }

int Analysis::setting(int row) const { return viewState->getSetting(row); }

// Loudness holds while the user has paused it, or while following the transport with host
// information present and the host stopped; without host information transport following never
// holds.
bool Analysis::loudnessShouldHold() const {
    return loudnessPaused.load() ||
           (setting(rowFollowTransport) != 0 && hostInfoPresent.load() && !hostPlaying.load());
}

// Runs on the audio thread under loudnessLock before each block, so the meter's running state
// follows loudnessShouldHold block by block.
void Analysis::followLoudnessHold() noexcept {
    // Also mends a start or stop that the worker sent on a state that has
    // changed since.
    if (loudnessShouldHold())
        loud_stop(loudnessMeter);
    else
        loud_start(loudnessMeter);
}

// Audio thread, on a transport jump: asks the loudness, PPM and VU meters to reset, records the
// PPM over counts as a baseline when the lock is free, then bumps transportResetRequests. The
// relaxed baseline stores come before the acq_rel increment, so a worker that sees the new count
// also sees them.
void Analysis::requestTransportReset() noexcept {
    if (loudnessMeter != nullptr) loud_request_programme_reset(loudnessMeter);
    if (ppmMeter != nullptr) {
        ppm_request_reset(ppmMeter, -1);
        // The over counts at this moment are the baseline. The PPM is read
        // only while no reconfiguration can run; otherwise the worker takes
        // the baseline itself.
        bool taken = false;
        if (tryAcquireForAudio(ppmLock)) {
            ppm_snapshot p{};
            ppm_read(ppmMeter, &p);
            for (int i = 0; i < 6; ++i) transportOverBaseline[i].store(p.overs[i], std::memory_order_relaxed);
            releaseAnalyserLock(ppmLock);
            taken = true;
        }
        // False tells serviceRequests to take its own reading of the over counts as the baseline.
        transportOverBaselineTaken.store(taken, std::memory_order_relaxed);
    }
    if (vuMeter != nullptr) vu_request_reset(vuMeter, -1);
    transportResetRequests.fetch_add(1, std::memory_order_acq_rel);
}

// Resets every band of one hold row to the empty level, so the next frame sets it afresh.
void Analysis::clearPeakHold(int row) { std::fill(peakHold[row].begin(), peakHold[row].end(), kNoLevel); }

// The PPM runs when shown, and also for a 5.1 layout whose phase view is shown outside dual mono.
bool Analysis::needsPpm() const {
    if (shown(toolPpm)) return true;
    return channelLayout.load() == 6 && shown(toolPhase) && !dualMono.load();
}

// Only a 5.1 layout uses the per-channel meters; views above 4 count as 4. Example: view 2 with
// PPM and LUFS both shown needs them, view 2 with LUFS hidden does not unless the phase view needs
// them.
bool Analysis::needsChannelLoudness() const {
    if (channelLayout.load() != 6) return false;
    int view = setting(rowSurroundView);
    if (view > 4) view = 4;
    if (shown(toolPpm) && (view == 4 || (view == 2 && shown(toolLufs)))) return true;
    return shown(toolPhase) && !dualMono.load();
}

//==============================================================================
bool Analysis::prepare(double rate, int channels) {
    // Stops the worker first, and prepared stays false until the end, so neither thread touches
    // the meters while they are rebuilt.
    if (worker != nullptr) worker->stopThread(2000);
    prepared = false;

    const bool is51 = channels == 6;
    // Six channels mean 5.1; any other count is clamped to 1..2. Example: 8 gives stereo, 0 gives
    // mono.
    const int layout = is51 ? 6 : std::clamp(channels, 1, 2);
    channelLayout = layout;
    sampleRate = rate;
    const int irate = roundToEven(rate);

    const int source = std::clamp(setting(rowVuSource), 0, 2);
    vuSource51 = source;
    if (vuMeter != nullptr) {
        // In 5.1, VU source 2 meters the centre alone with one channel and the other sources use
        // two; outside 5.1 the VU has as many channels as the layout.
        const int n = is51 ? (source == 2 ? 1 : 2) : layout;
        const vu_config vc = vuConfigFor(irate, n, *viewState);
        vu_configure(vuMeter, &vc);
    }
    if (ppmMeter != nullptr) {
        const ppm_config pc = ppmConfigFor(irate, layout, *viewState);
        ppm_configure(ppmMeter, &pc);
    }
    // Cached so applyMeterConfig can tell a reference change from a full reconfiguration.
    vuReferenceDbfs = optionValue(vuReferenceTable, setting(rowVuReference));
    ppmAlignmentDbfs = optionValue(ppmAlignmentTable, setting(rowPpmAlignment));

    // Switching into or out of 5.1 destroys and recreates the programme meter; the other branch
    // only reconfigures it.
    if (loudnessMeter != nullptr && is51 != loudnessIs51) {
        // The programme meter is rebuilt when the layout changes between 5.1
        // and not 5.1; a failed rebuild leaves loudness empty from now on.
        loud_destroy(loudnessMeter);
        const loud_config lc = loudnessConfigFor(rate, *viewState);
        loudnessMeter = loud_create(&lc, nullptr);
        loudnessIs51 = is51;
    }
    if (loudnessMeter != nullptr) {
        const loud_config lc = loudnessConfigFor(rate, *viewState);
        loud_configure(loudnessMeter, &lc);
        // A 5.1 programme meter is told channel mode 2 after every configure.
        if (is51) loud_set_channel_mode(loudnessMeter, 2);
        const int target = setting(rowLufsTarget);
        applyLoudnessTarget(loudnessMeter, target);
        // Remembered so applyMeterConfig re-sends the target only when the setting changes.
        appliedLufsTarget = target;
        const bool held = loudnessShouldHold();
        // When held, nothing is sent here; followLoudnessHold stops the meter with the first audio
        // block.
        if (!held) loud_start(loudnessMeter);
        loudnessHeld = held;
    }
    const loud_config cc = channelLoudnessConfig(rate, *viewState);
    for (auto* m : channelMeters)
        if (m != nullptr) loud_configure(m, &cc);
    // False here makes the first publish that needs the channel meters ask them for a full reset.
    channelMetersWereNeeded = false;
    // Marks the current meter settings as applied, so the first worker pass does not reconfigure
    // again.
    seenMeterConfig = viewState->meterConfigCounter.load();

    if (correlationMeter != nullptr) {
        corr_config corr;
        corr_config_default(&corr, irate);
        corr_configure(correlationMeter, &corr);
    }

    // Keeps the goniometer at about 48000 pairs a second. Example: 96000 Hz takes every 2nd pair,
    // 44100 Hz every pair, 192000 Hz every 4th.
    goniometerDecimation = std::max(1, roundToEven(rate / 48000.0));
    phaseFeedActive = false;
    lastCorrelationPair = -1;

    // 5.1 uses two resampled streams, the full-range sum and the LFE.
    const bool resampling = resamplers.prepare(rate, is51 ? 2 : layout);
    if (analysers[0] != nullptr && analysers[1] != nullptr && resampling) {
        spectrumActive = true;
        spec_reset(analysers[0]);
        spec_reset(analysers[1]);
    } else {
        spectrumActive = false;
    }

    // -1 makes the first worker pass apply the spectrum settings as forced, recomputing bands,
    // holds and weighting.
    seenSpectrumConfig = -1;
    std::fill(std::begin(overBaseline), std::end(overBaseline), std::int64_t(0));
    snapshotChannelDone[0] = snapshotChannelDone[1] = false;
    columnChannelReady[0] = columnChannelReady[1] = false;
    lfeTraceApplied = false;
    lfeTraceActive = false;
    lfeTraceFed = false;

    {
        SpinLock::Scoped guard(publishLock);
        publishedMeters = MeterSnapshot();
        publishedMeters.channels = layout;
        // A channel count of 0 makes copyPublishedSpectrum refuse copies until the first new
        // snapshot; the sequence bump marks the change.
        publishedSpectrum->channelCount = 0;
        publishedSpectrum->sequence += 1;
    }
    workingMeters = MeterSnapshot();
    lastLoudnessReadMs = 0.0;
    // The lock words are zeroed while the worker is stopped and pushes are ignored because
    // prepared is false, so no thread holds one.
    spectrumLock = 0;
    vuLock = 0;
    ppmLock = 0;
    loudnessLock = 0;

    // prepared is set before the worker starts; the result reports whether the worker thread is
    // running.
    prepared = true;
    if (worker == nullptr) return false;
    worker->startThread();
    return worker->isThreadRunning();
}

//==============================================================================
void Analysis::pushStereo(const float* left, const float* right, int n) noexcept {
    // Audio thread. Returns at once before prepare has finished or for an empty block.
    if (!prepared.load(std::memory_order_acquire) || left == nullptr || n < 1) return;
    const int layout = channelLayout.load(std::memory_order_relaxed);
    // A 5.1 layout is fed through pushSurround only.
    if (layout == 6) return;
    // Right is used only in a stereo layout; mono, or a missing right buffer, runs everything on
    // left alone.
    const float* r = (right != nullptr && layout == 2) ? right : nullptr;

    if (shown(toolPhase) && layout != 1 && !dualMono.load(std::memory_order_relaxed)) {
        if (r != nullptr && correlationMeter != nullptr) {
            // The correlation meter restarts whenever its feed resumes, so audio from before the
            // gap does not mix in.
            if (!phaseFeedActive) corr_reset(correlationMeter);
            corr_process(correlationMeter, left, r, n);
        }
        phaseFeedActive = r != nullptr;

        // Every d-th pair of the continuous stream, the carry spanning blocks.
        // (64-bit steps: a nonsensical host rate may give a huge decimation.)
        GoniometerRing& ring = *goniometer;
        const std::int64_t d = std::max(1, goniometerDecimation);
        // carry is the index in this block of the next pair to keep. Example: d = 2, carry 1, n =
        // 5 keeps indices 1 and 3, i ends at 5 and carry becomes 0; with n = 4 it keeps 1 and 3
        // and carry stays 1.
        std::int64_t i = std::min<std::int64_t>(ring.carry, d - 1);
        std::int64_t w = ring.written.load(std::memory_order_relaxed);
        // Without a right channel the left samples fill both sides of the ring.
        const float* rr = r != nullptr ? r : left;
        // The block's end goes out before its samples: a reader whose copy
        // overlaps the slots about to be written sees it lapped.
        const std::int64_t pairs = i < n ? (n - 1 - i) / d + 1 : 0;
        ring.writeEnd.store(w + pairs, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        while (i < n) {
            // The slot index wraps by masking, which needs kGoniometerSize to be a power of two.
            const auto slot = static_cast<std::size_t>(w & (kGoniometerSize - 1));
            ring.left[slot].store(left[i], std::memory_order_relaxed);
            ring.right[slot].store(rr[i], std::memory_order_relaxed);
            ++w;
            i += d;
        }
        ring.carry = static_cast<int>(i - n);
        // The release store of the new count publishes the slots written above.
        ring.written.store(w, std::memory_order_release);
    } else {
        phaseFeedActive = false;
    }

    const bool spectrumWanted =
        spectrumActive.load(std::memory_order_relaxed) && (shown(toolSpectrum) || shown(toolSpectrograph));
    bool vuWanted = shown(toolVu) && vuMeter != nullptr;

    // PPM and loudness each use their own lock; a block that finds a lock held by the worker is
    // skipped for that meter only.
    if (needsPpm() && ppmMeter != nullptr && tryAcquireForAudio(ppmLock)) {
        ppm_process_stereo(ppmMeter, left, r, n);
        releaseAnalyserLock(ppmLock);
    }
    if (shown(toolLufs) && loudnessMeter != nullptr && tryAcquireForAudio(loudnessLock)) {
        followLoudnessHold();
        loud_process_stereo(loudnessMeter, left, r, n);
        releaseAnalyserLock(loudnessLock);
    }
    // The VU lock, once taken, is held across the whole chunk loop and released after it.
    if (vuWanted && !tryAcquireForAudio(vuLock)) vuWanted = false;
    if (!spectrumWanted && !vuWanted) return;
    // Taken only when the spectrum is wanted; if the worker holds it, the resamplers still run but
    // nothing reaches the analysers.
    const bool spectrumLocked = spectrumWanted && tryAcquireForAudio(spectrumLock);

    for (int offset = 0; offset < n; offset += kChunk) {
        const int len = std::min(kChunk, n - offset);
        toDouble(left + offset, chunkLeft.data(), len);
        if (r != nullptr) toDouble(r + offset, chunkRight.data(), len);
        // The VU sees the same finite-or-zero doubles as the spectrum, one chunk per call.
        if (vuWanted) vu_process(vuMeter, chunkLeft.data(), r != nullptr ? chunkRight.data() : nullptr, len);
        if (spectrumWanted) {
            // The resamplers run even when the analysers are busy, so that
            // their phase stays continuous; only the push is skipped.
            const double* out = nullptr;
            int count = resamplers.process(0, chunkLeft.data(), len, out);
            if (spectrumLocked && count > 0) spec_push(analysers[0], out, count);
            if (r != nullptr) {
                count = resamplers.process(1, chunkRight.data(), len, out);
                if (spectrumLocked && count > 0) spec_push(analysers[1], out, count);
            }
        }
    }
    if (vuWanted) releaseAnalyserLock(vuLock);
    if (spectrumLocked) releaseAnalyserLock(spectrumLock);
}

void Analysis::pushSurround(const float* const* ch, int n) noexcept {
    // Audio thread, 5.1 only, channels in the order L, R, C, LFE, Ls, Rs; a null channel pointer
    // reads as silence in the VU and spectrum paths.
    if (!prepared.load(std::memory_order_acquire) || ch == nullptr || n < 1) return;
    if (channelLayout.load(std::memory_order_relaxed) != 6) return;

    const bool spectrumWanted =
        spectrumActive.load(std::memory_order_relaxed) && (shown(toolSpectrum) || shown(toolSpectrograph));
    bool vuWanted = shown(toolVu) && vuMeter != nullptr;

    if (needsPpm() && ppmMeter != nullptr && tryAcquireForAudio(ppmLock)) {
        ppm_process_multi(ppmMeter, ch, 6, n);
        releaseAnalyserLock(ppmLock);
    }
    if (shown(toolLufs) && loudnessMeter != nullptr && tryAcquireForAudio(loudnessLock)) {
        followLoudnessHold();
        loud_process_multi(loudnessMeter, ch, 6, n);
        releaseAnalyserLock(loudnessLock);
    }

    if (shown(toolPhase) && !dualMono.load(std::memory_order_relaxed) && correlationMeter != nullptr) {
        const int p = setting(rowPhasePair);
        const bool surroundPair = std::clamp(p, 0, 1) == 1;
        // Setting 1 correlates Ls with Rs, any other value L with R; the meter restarts when the
        // feed resumes or the pair setting changes.
        if (!phaseFeedActive || p != lastCorrelationPair) corr_reset(correlationMeter);
        corr_process(correlationMeter, surroundPair ? ch[4] : ch[0], surroundPair ? ch[5] : ch[1], n);
        lastCorrelationPair = p;
        phaseFeedActive = true;
    } else {
        phaseFeedActive = false;
    }

    if (needsChannelLoudness()) {
        // Each of the six channels is metered as its own mono signal; these calls take no analyser
        // lock.
        for (int i = 0; i < 6; ++i)
            if (channelMeters[i] != nullptr && ch[i] != nullptr)
                loud_process_stereo(channelMeters[i], ch[i], nullptr, n);
    }

    if (vuWanted && !tryAcquireForAudio(vuLock)) vuWanted = false;
    if (!spectrumWanted && !vuWanted) return;
    const bool spectrumLocked = spectrumWanted && tryAcquireForAudio(spectrumLock);

    // The LFE resampler is reset when the LFE trace starts being fed again, so its state from an
    // earlier stretch does not carry over.
    const bool lfeNow = spectrumWanted && lfeTraceActive.load(std::memory_order_acquire);
    if (lfeNow && !lfeTraceFed && resamplers.resampler[1] != nullptr) rs_reset(resamplers.resampler[1]);
    lfeTraceFed = lfeNow;

    // Source 2 meters the centre alone, source 0 a Lo/Ro downmix and any other value L and R.
    const int source = vuSource51.load(std::memory_order_relaxed);
    const float* L = ch[0];
    const float* R = ch[1];
    const float* C = ch[2];
    const float* LFE = ch[3];
    const float* Ls = ch[4];
    const float* Rs = ch[5];
    double* cl = chunkLeft.data();
    double* cr = chunkRight.data();
    double* cs = chunkSum.data();
    double* cf = chunkLfe.data();

    for (int offset = 0; offset < n; offset += kChunk) {
        const int len = std::min(kChunk, n - offset);
        auto at = [offset](const float* p, int i) { return p != nullptr ? finiteOrZero(p[offset + i]) : 0.0; };
        if (vuWanted) {
            if (source == 2) {
                for (int i = 0; i < len; ++i) cl[i] = at(C, i);
                vu_process(vuMeter, cl, nullptr, len);
            } else if (source == 0) {
                for (int i = 0; i < len; ++i) {
                    // Example: L 0.5, C 0.2 and Ls 0.1 give a left sample of 0.5 + 0.1414 +
                    // 0.0707, about 0.712.
                    const double c = kDownmixGain * at(C, i);
                    cl[i] = at(L, i) + c + kDownmixGain * at(Ls, i);
                    cr[i] = at(R, i) + c + kDownmixGain * at(Rs, i);
                }
                vu_process(vuMeter, cl, cr, len);
            } else {
                for (int i = 0; i < len; ++i) {
                    cl[i] = at(L, i);
                    cr[i] = at(R, i);
                }
                vu_process(vuMeter, cl, cr, len);
            }
        }
        if (spectrumWanted) {
            // The spectrum gets the plain sum of the five full-range channels, without gains and
            // without the LFE, in analyser 0.
            std::fill(cs, cs + len, 0.0);
            for (const float* p : {L, R, C, Ls, Rs})
                if (p != nullptr)
                    for (int i = 0; i < len; ++i) cs[i] += finiteOrZero(p[offset + i]);
            const double* out = nullptr;
            int count = resamplers.process(0, cs, len, out);
            if (spectrumLocked && count > 0) spec_push(analysers[0], out, count);
            // The LFE trace goes through resampler 1 into analyser 1.
            if (lfeNow) {
                for (int i = 0; i < len; ++i) cf[i] = at(LFE, i);
                count = resamplers.process(1, cf, len, out);
                if (spectrumLocked && count > 0) spec_push(analysers[1], out, count);
            }
        }
    }
    if (vuWanted) releaseAnalyserLock(vuLock);
    if (spectrumLocked) releaseAnalyserLock(spectrumLock);
}

//==============================================================================
void Analysis::runWorkerPass() {
    // Worker thread. Order: meter settings, reset requests, spectrum settings and frames, then the
    // meter snapshot; nothing runs before prepare finishes.
    if (!prepared.load(std::memory_order_acquire)) return;
    if (viewState->meterConfigCounter.load() != seenMeterConfig) applyMeterConfig();
    serviceRequests();
    if (spectrumActive.load()) {
        if (viewState->spectrumConfigCounter.load() != seenSpectrumConfig) applySpectrumConfig();
        // The second analyser runs only for stereo or while the LFE trace is applied.
        const bool second = channelLayout.load() == 2 || lfeTraceApplied;
        if (curvesWanted || columnsWanted) {
            const bool frame0 = spec_process(analysers[0]) == CORE_OK;
            const bool frame1 = second && spec_process(analysers[1]) == CORE_OK;
            // A snapshot is built only when at least one analyser completed a frame this pass.
            if (frame0 || frame1) publishSpectrum(frame0, frame1);
        }
    }
    publishMeters();
}

// Worker thread. Reconfigures a meter fully only when something other than its reference changed;
// a reference change alone is passed on without resetting the readings.
void Analysis::applyMeterConfig() {
    seenMeterConfig = viewState->meterConfigCounter.load();
    const int layout = channelLayout.load();
    const int irate = roundToEven(sampleRate.load());

    if (vuMeter != nullptr) {
        // Outside 5.1 the source setting is ignored and the stored source is kept.
        const int src = layout == 6 ? std::clamp(setting(rowVuSource), 0, 2) : vuSource51.load();
        const int n = layout == 6 ? (src == 2 ? 1 : 2) : layout;
        const vu_config next = vuConfigFor(irate, n, *viewState);
        vu_config cur;
        vu_get_config(vuMeter, &cur);
        // Same hold and channel count: a source change only resets the VU readings under its lock,
        // and a new reference goes through vu_set_reference.
        if (approximatelyEqual(next.hold_s, cur.hold_s) && next.hold_forever == cur.hold_forever &&
            next.channels == cur.channels) {
            if (src != vuSource51.load()) {
                acquireForWorker(vuLock);
                vuSource51 = src;
                vu_request_reset(vuMeter, -1);
                releaseAnalyserLock(vuLock);
            }
            if (!approximatelyEqual(next.reference_dbfs, vuReferenceDbfs))
                vu_set_reference(vuMeter, next.reference_dbfs);
        } else {
            acquireForWorker(vuLock);
            vu_configure(vuMeter, &next);
            vuSource51 = src;
            releaseAnalyserLock(vuLock);
        }
        vuReferenceDbfs = next.reference_dbfs;
    }

    if (ppmMeter != nullptr) {
        const ppm_config next = ppmConfigFor(irate, layout, *viewState);
        ppm_config cur;
        ppm_get_config(ppmMeter, &cur);
        // The alignment is left out of the comparison, so changing it alone only calls
        // ppm_set_reference.
        const bool same = next.mode == cur.mode && next.attack_tau1 == cur.attack_tau1 &&
                          next.attack_tau2 == cur.attack_tau2 && next.mix == cur.mix &&
                          next.release_db == cur.release_db && next.release_s == cur.release_s &&
                          next.oversample == cur.oversample && next.hold_s == cur.hold_s &&
                          next.hold_forever == cur.hold_forever && next.scale == cur.scale &&
                          next.channels == cur.channels;
        if (same) {
            if (!approximatelyEqual(next.reference_dbfs, ppmAlignmentDbfs))
                ppm_set_reference(ppmMeter, next.reference_dbfs);
        } else {
            acquireForWorker(ppmLock);
            ppm_configure(ppmMeter, &next);
            releaseAnalyserLock(ppmLock);
            // A full configure restarts the over counts, so the baseline restarts at zero too.
            std::fill(std::begin(overBaseline), std::end(overBaseline), std::int64_t(0));
        }
        ppmAlignmentDbfs = next.reference_dbfs;
    }

    if (loudnessMeter != nullptr) {
        const loud_config next = loudnessConfigFor(sampleRate.load(), *viewState);
        loud_config cur;
        loud_get_config(loudnessMeter, &cur);
        // Only a change of dual mono reconfigures the programme meter; the target is handled
        // separately below.
        if (next.dual_mono != cur.dual_mono) {
            acquireForWorker(loudnessLock);
            loud_configure(loudnessMeter, &next);
            releaseAnalyserLock(loudnessLock);
            // -1 makes the check below send the target again after the configure.
            appliedLufsTarget = -1;
            const bool held = loudnessShouldHold();
            if (!held) loud_start(loudnessMeter);
            loudnessHeld = held;
        }
        const int target = setting(rowLufsTarget);
        if (target != appliedLufsTarget) {
            applyLoudnessTarget(loudnessMeter, target);
            appliedLufsTarget = target;
        }
    }
}

// Worker thread. Settings are read before the lock is taken; the lock is held only while the
// analysers are reconfigured. Changes cascade: a new size counts as new bands, new bands as new
// weighting. Example: only the FFT size changes, so the band table is copied again, both holds are
// cleared and both generations move.
void Analysis::applySpectrumConfig() {
    const int counter = viewState->spectrumConfigCounter.load();
    const int bands = viewState->bands.load();
    const int decay = viewState->decay.load();
    const bool curves = shown(toolSpectrum);
    const bool columns = shown(toolSpectrograph);
    const bool raw = curves && (viewState->style.load() == styleBarsFft || setting(rowPeakTracking) != 0);
    // Maps the setting to size codes 1..5.
    const int sizeCode = std::clamp(setting(rowFftSize), 0, 4) + 1;
    const int weighting = std::clamp(setting(rowPlotWeighting), 0, 2);
    // Average decay uses cumulative averaging in the analysers; every other decay uses none.
    const int averaging = decay == decayAverage ? SPEC_AVG_CUMULATIVE : SPEC_AVG_NONE;
    const int layout = channelLayout.load();
    // The LFE trace needs 5.1, the spectrum curves shown and its setting on.
    const bool lfeNew = layout == 6 && curves && setting(rowLfeTrace) != 0;
    const bool lfeOld = lfeTraceApplied;

    acquireForWorker(spectrumLock);
    const bool forced = seenSpectrumConfig < 0;
    const bool sizeChanged = sizeCode != appliedSizeCode || forced;
    const bool bandsChanged = bands != appliedBands || sizeChanged;
    const bool decayChanged = decay != appliedDecay || forced;
    const bool weightingChanged = weighting != appliedWeighting || bandsChanged;

    for (int i = 0; i < 2; ++i) {
        spec_config cur;
        spec_get_config(analysers[i], &cur);
        spec_config next = cur;
        next.size_code = sizeCode;
        next.band_code = bands;
        next.averaging = averaging;
        next.weighting = weighting;
        next.average_curve = curves;
        next.average_for_peaks = raw;
        next.instant_bands = columns;
        // In 5.1 analyser 1 carries the LFE.
        if (i == 1 && layout == 6) {
            // The LFE trace has no raw bins and no spectrograph.
            next.average_for_peaks = false;
            next.instant_bands = false;
        }
        if (!sameSpectrumConfig(next, cur)) spec_configure(analysers[i], &next);
    }
    if (lfeNew != lfeOld) {
        // The LFE analyser is reset as the trace turns on, and the release store lets the audio
        // thread's acquire load see it only after that.
        if (lfeNew) spec_reset(analysers[1]);
        lfeTraceActive.store(lfeNew, std::memory_order_release);
    }
    releaseAnalyserLock(spectrumLock);

    if (lfeNew != lfeOld) {
        lfeTraceApplied = lfeNew;
        // Row 1 switches meaning, so its hold and any half-made column are dropped.
        clearPeakHold(1);
        columnChannelReady[1] = false;
    }
    appliedDecay = decay;
    appliedSizeCode = sizeCode;
    rawWanted = raw;
    columnsWanted = columns;
    appliedBands = bands;
    appliedWeighting = weighting;
    curvesWanted = curves;

    SpectrumSnapshot& s = *workingSpectrum;
    if (bandsChanged) {
        // The generation tells readers of snapshots and columns that band positions changed.
        bandLayoutGeneration += 1;
        const int copied = spec_copy_bands(analysers[0], s.bandLower, s.bandCentre, s.bandLabel, kMaxBands);
        s.bandCount = std::clamp(copied, 0, kMaxBands);
        s.bandsPerOctave = bands_per_octave(bands);
        // The top edge lies half a band above the last centre. Example: 3 bands per octave gives
        // 2^(1/6), about 1.122 times that centre.
        s.topFrequency = s.bandCount > 0 ? static_cast<float>(std::pow(2.0, 0.5 / std::max(1, s.bandsPerOctave))) *
                                               s.bandCentre[s.bandCount - 1]
                                         : 0.0f;
        std::fill(std::begin(s.bandLevel[0]), std::end(s.bandLevel[0]), kNoLevel);
        std::fill(std::begin(s.bandLevel[1]), std::end(s.bandLevel[1]), kNoLevel);
        // A half-made column belongs to the old layout.
        columnChannelReady[0] = columnChannelReady[1] = false;
    }
    // Per-band offsets later added to spectrograph column levels; weighting 0 gives 0 dB
    // everywhere.
    if (weightingChanged)
        for (int i = 0; i < s.bandCount; ++i)
            bandWeighting[i] = weighting == 0 ? 0.0f : weighting_db(weighting, s.bandCentre[i]);
    s.weighting = weighting;
    if (bandsChanged || decayChanged) {
        clearPeakHold(0);
        clearPeakHold(1);
    }
    if (bandsChanged || weightingChanged || decayChanged || lfeNew != lfeOld) configGeneration += 1;
    seenSpectrumConfig = counter;
    // Frames completed under the old settings do not count toward the next snapshot.
    snapshotChannelDone[0] = snapshotChannelDone[1] = false;
}

// Worker thread. Each request kind is a counter compared with the last value seen, so several
// requests between passes collapse into one reset.
void Analysis::serviceRequests() {
    if (loudnessMeter != nullptr) {
        const int requests = loudnessResetRequests.load();
        if (requests != seenLoudnessReset) {
            seenLoudnessReset = requests;
            resetLoudness();
        }
        const bool held = loudnessShouldHold();
        if (held != loudnessHeld) {
            if (held)
                loud_stop(loudnessMeter);
            else
                loud_start(loudnessMeter);
            loudnessHeld = held;
        }
    }
    const int ppmRequests = ppmResetRequests.load();
    if (ppmRequests != seenPpmReset) {
        seenPpmReset = ppmRequests;
        resetPpm();
    }
    const int vuRequests = vuResetRequests.load();
    if (vuRequests != seenVuReset && vuMeter != nullptr) {
        seenVuReset = vuRequests;
        // VU reset requests from the counter reset both channels.
        vu_request_reset(vuMeter, -1);
    }
    const int displayRequests = displayResetRequests.load();
    if (displayRequests != seenDisplayReset) {
        seenDisplayReset = displayRequests;
        clearPeakHold(0);
        clearPeakHold(1);
        // A display reset clears both peak-hold rows and moves the config generation.
        configGeneration += 1;
    }
    const int transportRequests = transportResetRequests.load();
    if (transportRequests != seenTransportReset) {
        seenTransportReset = transportRequests;
        // The audio thread has already asked the meters to reset, in the block
        // that detected the jump (requestTransportReset); what remains is the
        // bookkeeping.
        if (loudnessMeter != nullptr) {
            loudnessHeld = loudnessShouldHold();
            if (!loudnessHeld) loud_start(loudnessMeter);
        }
        if (ppmMeter != nullptr) {
            ppm_snapshot p{};
            ppm_read(ppmMeter, &p);
            const bool taken = transportOverBaselineTaken.load(std::memory_order_relaxed);
            for (int i = 0; i < 6; ++i) {
                const std::int64_t atReset = transportOverBaseline[i].load(std::memory_order_relaxed);
                // A reconfiguration since the reset restarted the counts.
                overBaseline[i] = taken ? std::min(atReset, p.overs[i]) : p.overs[i];
            }
        }
        clearPeakHold(0);
        clearPeakHold(1);
        configGeneration += 1;
        // Cumulative averaging is set again only while average decay is applied and the spectrum
        // settings have been applied since prepare.
        if (spectrumActive.load() && appliedDecay == decayAverage && seenSpectrumConfig >= 0) {
            acquireForWorker(spectrumLock);
            spec_set_averaging(analysers[0], SPEC_AVG_CUMULATIVE);
            spec_set_averaging(analysers[1], SPEC_AVG_CUMULATIVE);
            releaseAnalyserLock(spectrumLock);
        }
    }
}

// A programme reset keeps the hold state: the meter restarts only when loudness is not held.
void Analysis::resetLoudness() {
    if (loudnessMeter == nullptr) return;
    loud_request_programme_reset(loudnessMeter);
    if (loudnessShouldHold()) {
        loudnessHeld = true;
    } else {
        loud_start(loudnessMeter);
        loudnessHeld = false;
    }
}

void Analysis::resetPpm() {
    if (ppmMeter == nullptr) return;
    ppm_request_reset(ppmMeter, -1);
    ppm_snapshot p{};
    ppm_read(ppmMeter, &p);
    // The counts at the reset become the baseline, so published overs read 0 right after it.
    for (int i = 0; i < 6; ++i) overBaseline[i] = p.overs[i];
}

//==============================================================================
void Analysis::publishSpectrum(bool frame0, bool frame1) {
    SpectrumSnapshot& s = *workingSpectrum;
    const int layout = channelLayout.load();
    const int columnChannels = layout == 2 ? 2 : 1;
    const int rows = lfeTraceApplied ? 2 : columnChannels;
    const int n = std::clamp(s.bandCount, 0, kMaxBands);
    const int decay = appliedDecay;

    for (int i = 0; i < rows; ++i) {
        if (!(i == 0 ? frame0 : frame1)) continue;
        spec_analyzer* a = analysers[i];
        const bool isLfe = lfeTraceApplied && i == 1;
        if (curvesWanted) {
            float* hold = peakHold[i].data();
            for (int j = 0; j < n; ++j) {
                float v = spec_band_level(a, j, kSpectrumReadoutOffsetDb);
                if (!std::isfinite(v)) v = kNoLevel;  // the hold must never keep such a value
                if (decay == decayPeak) {
                    v = std::max(v, hold[j]);
                    hold[j] = v;
                }
                s.bandLevel[i][j] = v;
            }
        }
        // The LFE row gets neither raw bins nor spectrograph columns.
        if (rawWanted && !isLfe) {
            spec_info info{};
            spec_get_info(a, &info);
            s.binWidth = info.bin_hz;
            s.rawBinCount = std::clamp(int(info.bins), 0, kMaxRawBins);
            for (int j = 0; j < s.rawBinCount; ++j) s.rawLevel[i][j] = spec_bin_level(a, j, j, kSpectrumReadoutOffsetDb);
        }
        if (columnsWanted && !isLfe && spec_take_instant_ready(a)) {
            for (int j = 0; j < n; ++j)
                workingColumn->level[i][j] = spec_band_level_instant(a, j, kSpectrumReadoutOffsetDb) + bandWeighting[j];
            columnChannelReady[i] = true;
        }
    }
    if (frame0) snapshotChannelDone[0] = true;
    if (frame1) snapshotChannelDone[1] = true;

    // A column is pushed once every channel it needs has fresh levels; stereo needs both.
    if (columnsWanted && columnChannelReady[0] && (layout != 2 || columnChannelReady[1])) {
        workingColumn->bandLayoutGeneration = bandLayoutGeneration;
        workingColumn->bandCount = n;
        workingColumn->channelCount = columnChannels;
        columnFifo.push(*workingColumn);  // a full queue drops the column
        columnChannelReady[0] = columnChannelReady[1] = false;
    }

    // The snapshot goes out only once every row has a fresh frame; a one-row snapshot copies row 0
    // into row 1.
    if (snapshotChannelDone[0] && (rows == 1 || snapshotChannelDone[1])) {
        snapshotChannelDone[0] = snapshotChannelDone[1] = false;
        s.channelCount = rows;
        s.lfeTrace = lfeTraceApplied;
        s.bandLayoutGeneration = bandLayoutGeneration;
        s.configGeneration = configGeneration;
        s.bands = appliedBands;
        s.decay = appliedDecay;
        s.hasRaw = rawWanted;
        spec_info info{};
        spec_get_info(analysers[0], &info);
        // The hop is counted at the analysers' 48 kHz rate. Example: a hop of 1024 gives about
        // 21.3 ms.
        s.framePeriod = info.hop > 0 ? double(info.hop) / 48000.0 : 0.0;
        if (rows == 1) std::copy(s.bandLevel[0], s.bandLevel[0] + n, s.bandLevel[1]);

        SpinLock::Scoped guard(publishLock);
        // The sequence moves by one on every publish, which copyPublishedSpectrum uses to skip
        // unchanged data.
        s.sequence = publishedSpectrum->sequence + 1;
        std::swap(workingSpectrum, publishedSpectrum);
        // The new working snapshot starts as a copy of what was just published, so band tables and
        // levels carry over to the next frame.
        copySpectrumSnapshot(*workingSpectrum, *publishedSpectrum);
    }
}

// Worker thread. workingMeters persists, so a meter that is hidden or not due keeps its last
// values. Peaks taken here are merged into peakSinceRead, which only takePublishedMeters clears.
void Analysis::publishMeters() {
    MeterSnapshot& w = workingMeters;
    w.channels = channelLayout.load();
    double peaks[6] = {};

    if (vuMeter != nullptr && shown(toolVu)) {
        vu_snapshot r{};
        vu_read(vuMeter, &r);
        vu_config c{};
        vu_get_config(vuMeter, &c);
        for (int i = 0; i < 2; ++i) {
            w.vuLevelDb[i] = r.level_vu[i];
            w.vuNeedle[i] = r.level_rel[i];
            w.vuMax[i] = r.hold_rel[i];
        }
        w.vuMeterCount = c.channels;
        w.vuMarkerHold = c.hold_forever;
        w.vuMarkerSeconds = c.hold_s;
        // -1 marks a layout where the 5.1 VU source does not apply.
        w.vuSource = w.channels == 6 ? vuSource51.load() : -1;
        w.vuReference = vuReferenceDbfs;
    }

    if (ppmMeter != nullptr && needsPpm()) {
        ppm_snapshot p{};
        ppm_read(ppmMeter, &p);
        for (int i = 0; i < 6; ++i) {
            w.ppmLevelDb[i] = p.level_db[i];
            w.ppmHoldDb[i] = p.hold_db[i];
        }
        // Peaks are taken only for channels in the current layout, at most six.
        for (int i = 0; i < std::min(w.channels, 6); ++i) {
            peaks[i] = ppm_take_peak(ppmMeter, i);
            // Published overs count from the last reset's baseline.
            w.overs[i] = p.overs[i] - overBaseline[i];
        }
        ppm_config c{};
        ppm_get_config(ppmMeter, &c);
        w.ppmHoldUntilReset = c.hold_forever;
        w.ppmTruePeak = c.oversample;
        w.ppmScaleType = c.scale;
        w.ppmMarkerSeconds = c.hold_s;
        w.ppmAlignment = ppmAlignmentDbfs;
        w.ppmTypeSetting = viewState->settings[rowPpmType].load();
    }

    const double now = clockMs();
    // Loudness is read on the first pass and then at most every 50 ms.
    const bool due = now - lastLoudnessReadMs >= 50.0 || lastLoudnessReadMs == 0.0;
    if (due) lastLoudnessReadMs = now;

    if (loudnessMeter != nullptr && due) {
        loud_snapshot reading{};
        loud_peaks lp{};
        // A failed read keeps the previous values.
        reading.momentary = w.momentary;
        reading.short_term = w.shortTerm;
        reading.integrated = w.integrated;
        reading.lra = w.loudnessRange;
        reading.tp_max = w.truePeakMax;
        reading.target = w.target;
        reading.duration_s = w.loudnessSeconds;
        reading.max_momentary = w.maxMomentary;
        lp.tp_max_no_lfe = w.truePeakMax51;
        lp.tp_lfe = w.lfeTruePeak;
        if (loudnessIs51)
            loud_read_ex(loudnessMeter, &reading, &lp);
        else
            loud_read(loudnessMeter, &reading);
        w.momentary = reading.momentary;
        w.shortTerm = reading.short_term;
        w.integrated = reading.integrated;
        w.loudnessRange = reading.lra;
        w.truePeakMax = reading.tp_max;
        w.target = reading.target;
        w.loudnessSeconds = reading.duration_s;
        w.maxMomentary = reading.max_momentary;
        if (loudnessIs51) {
            w.truePeakMax51 = lp.tp_max_no_lfe;
            w.lfeTruePeak = lp.tp_lfe;
        }
        w.loudnessPausedByUser = loudnessPaused.load();
        w.loudnessHeldByTransport = loudnessHeld && !loudnessPaused.load();
    }

    const bool needed = needsChannelLoudness();
    // When the per-channel meters become needed they get a full reset, so earlier audio does not
    // count.
    if (needed && !channelMetersWereNeeded)
        for (auto* m : channelMeters)
            if (m != nullptr) loud_request_full_reset(m);
    // Readings are refreshed when due or when the need just changed; while not needed every
    // channel reads minus infinity.
    if (due || needed != channelMetersWereNeeded) {
        for (int i = 0; i < 6; ++i) {
            double value = kMinusInfinity;
            loud_snapshot r{};
            if (needed && channelMeters[i] != nullptr && loud_read(channelMeters[i], &r) == CORE_OK)
                value = r.momentary;
            w.channelLoudness[i] = value;
        }
    }
    channelMetersWereNeeded = needed;

    // Correlation is invalid unless this pass reads it.
    w.correlation = 0.0;
    w.correlationValid = false;
    if (correlationMeter != nullptr && shown(toolPhase) && channelLayout.load() != 1 && !dualMono.load() &&
        w.channels != 1) {
        corr_snapshot c{};
        corr_read(correlationMeter, &c);
        w.correlation = c.correlation;
        w.correlationValid = c.valid;
    }

    SpinLock::Scoped guard(publishLock);
    double kept[6];
    // A peak not yet taken by a reader is kept, so publishing does not drop it before
    // takePublishedMeters sees it.
    std::copy(std::begin(publishedMeters.peakSinceRead), std::end(publishedMeters.peakSinceRead), kept);
    publishedMeters = w;
    for (int i = 0; i < 6; ++i) publishedMeters.peakSinceRead[i] = std::max(peaks[i], kept[i]);
}

//==============================================================================
bool Analysis::copyPublishedSpectrum(SpectrumSnapshot& copy) {
    SpinLock::Scoped guard(publishLock);
    // Nothing is copied when the copy's sequence matches the published one or nothing has been
    // published since prepare.
    if (publishedSpectrum->sequence == copy.sequence || publishedSpectrum->channelCount == 0) return false;
    copySpectrumSnapshot(copy, *publishedSpectrum);
    return true;
}

void Analysis::takePublishedMeters(MeterSnapshot& copy) {
    SpinLock::Scoped guard(publishLock);
    copy = publishedMeters;
    // Each peak is reported to one reader call and then starts over from 0.
    std::fill(std::begin(publishedMeters.peakSinceRead), std::end(publishedMeters.peakSinceRead), 0.0);
}

bool Analysis::popSpectrographColumn(SpectrographColumn& out) { return columnFifo.pop(out); }

}  // namespace vanalume
