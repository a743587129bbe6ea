// The analysis engine: owns every analyser of the analysis core, feeds them on
// the host's audio thread, runs the worker thread that reconfigures them,
// services reset requests and publishes the results for the editor.
//
// Threads:
// - audio thread: pushStereo / pushSurround only. It never waits and never
//   allocates: the spectrum analysers, the VU meter, the PPM and the
//   programme loudness meter each sit behind an integer try-lock, and a busy
//   one skips the block.
// - worker ("VanaLume analysis"; "VanaLume worker" to the system on Linux,
//   whose thread names hold 15 bytes): applies changed settings, honours
//   reset requests and the loudness pause, runs the spectrum frames and
//   publishes.
// - message thread: reads what is published (publishLock, the column queue,
//   the goniometer ring) and increments the request counters.
// prepare() runs on the host's thread while audio processing is stopped and
// with the worker stopped.
#pragma once

#include "plugin/Published.h"
#include "plugin/ViewState.h"

#include "core/correlation.h"
#include "core/loudness.h"
#include "core/ppm.h"
#include "core/resampler.h"
#include "core/spectrum.h"
#include "core/vu.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vanalume {

// Analyser configurations derived from the settings.
loud_config loudnessConfigFor(double rate, const ViewState& viewState);
vu_config vuConfigFor(int rate, int channels, const ViewState& viewState);
ppm_config ppmConfigFor(int rate, int channels, const ViewState& viewState);

// The resamplers that bring the spectrum's input to 48 kHz, one per spectrum
// channel, each converting one chunk of at most 1024 samples at a time. At
// 48 kHz none exists and the input is used unchanged.
struct ResamplerSet {
    static constexpr int chunkSize = 1024;

    rs_resampler* resampler[2] = {nullptr, nullptr};
    std::vector<double> output[2];
    int inputRate = 0;
    int channels = 0;
    int chunk = 0;
    bool ready = false;
    bool passThrough = false;

    ResamplerSet() = default;
    ~ResamplerSet();
    ResamplerSet(const ResamplerSet&) = delete;
    ResamplerSet& operator=(const ResamplerSet&) = delete;

    // Builds (or, for the same rate and channel count, only resets) the
    // resamplers; false when the rate is not one the spectrum accepts.
    bool prepare(double rate, int channels);
    void clear();

    // Resamples one chunk of channel i; out points at the 48 kHz samples.
    // Returns their number (0 when nothing is to be pushed).
    int process(int i, const double* input, int length, const double*& out);
};

class Analysis {
public:
    explicit Analysis(ViewState& viewState);
    ~Analysis();

    // Host thread, audio stopped: reconfigure for the rate and layout (1, 2,
    // or 6 for L R C LFE Ls Rs) and restart the worker. Returns whether the
    // worker started.
    bool prepare(double sampleRate, int channels);

    // Audio thread.
    void pushStereo(const float* left, const float* right, int numSamples) noexcept;
    void pushSurround(const float* const* channels, int numSamples) noexcept;

    // Audio thread, before the block that detected a transport jump or loop
    // wrap is fed: asks the programme loudness, the PPM and the VU meter to
    // reset, so that the reset lands in that very block however much faster
    // than real time the host runs, then tells the worker (transportResetRequests),
    // which does the rest of the bookkeeping.
    void requestTransportReset() noexcept;

    // Whether the PPM / the five per-channel loudness meters are needed by a
    // shown view (audio thread and worker).
    bool needsPpm() const;
    bool needsChannelLoudness() const;

    // Message thread: the editor's reads of the published blocks.
    // Copies the published spectrum into `copy` when its sequence differs
    // from the copy's and it carries data; true when it copied.
    bool copyPublishedSpectrum(SpectrumSnapshot& copy);
    // Copies the meter block and clears its level maxima.
    void takePublishedMeters(MeterSnapshot& copy);
    // Takes the oldest queued spectrograph column; false when none waits.
    bool popSpectrographColumn(SpectrographColumn& out);

    // Worker operations.
    void applyMeterConfig();
    void applySpectrumConfig();
    void serviceRequests();
    void resetLoudness();
    void resetPpm();
    void publishSpectrum(bool frame0, bool frame1);
    void publishMeters();
    // One pass of the worker's loop (without the wait).
    void runWorkerPass();

    class Worker : public juce::Thread {
    public:
        explicit Worker(Analysis& owner);
        ~Worker() override;
        void run() override;

    private:
        Analysis& analysis;
    };

    // Analysers and their owners.
    ViewState* viewState;
    spec_analyzer* analysers[2] = {nullptr, nullptr};  // 0: L / mono / 5.1 sum; 1: R / LFE trace
    vu_meter* vuMeter = nullptr;
    ppm_meter* ppmMeter = nullptr;
    loud_meter* loudnessMeter = nullptr;
    bool loudnessIs51 = false;
    loud_meter* channelMeters[6] = {};  // L R C LFE Ls Rs; the LFE slot stays null
    corr_meter* correlationMeter = nullptr;
    std::unique_ptr<GoniometerRing> goniometer;

    // Audio-thread state.
    int goniometerDecimation = 1;
    bool phaseFeedActive = false;
    int lastCorrelationPair = -1;
    bool channelMetersWereNeeded = false;  // worker
    std::atomic<bool> prepared{false};
    std::atomic<bool> spectrumActive{false};
    std::atomic<bool> dualMono{false};
    std::atomic<double> sampleRate{0.0};
    std::atomic<int> channelLayout{2};
    std::atomic<int> vuSource51{0};
    std::atomic<bool> lfeTraceActive{false};  // written by the worker, read by the audio thread
    std::vector<double> chunkLeft, chunkRight, chunkSum, chunkLfe;
    bool lfeTraceFed = false;
    ResamplerSet resamplers;
    std::atomic<int> spectrumLock{0}, vuLock{0}, ppmLock{0}, loudnessLock{0};

    // Worker state.
    int seenSpectrumConfig = -1;
    int bandLayoutGeneration = 0;
    std::int64_t configGeneration = 0;
    int appliedBands = 0;
    int appliedSizeCode = -1;
    int appliedWeighting = -1;
    int appliedDecay = 3;
    int seenMeterConfig = -1;
    double vuReferenceDbfs = -18.0;
    double ppmAlignmentDbfs = -18.0;
    int appliedLufsTarget = -1;
    float bandWeighting[kMaxBands] = {};
    bool rawWanted = false, columnsWanted = false, curvesWanted = false, lfeTraceApplied = false;
    bool snapshotChannelDone[2] = {false, false};
    bool columnChannelReady[2] = {false, false};
    bool loudnessHeld = false;
    int seenLoudnessReset = 0, seenPpmReset = 0, seenDisplayReset = 0, seenVuReset = 0, seenTransportReset = 0;
    std::int64_t overBaseline[6] = {};
    std::vector<float> peakHold[2];
    std::unique_ptr<SpectrumSnapshot> workingSpectrum;
    std::unique_ptr<SpectrographColumn> workingColumn;
    MeterSnapshot workingMeters;
    double lastLoudnessReadMs = 0.0;
    // The worker's clock in milliseconds, for the loudness reads' spacing; a
    // test may set its own before the worker runs.
    double (*clockMs)() = [] { return juce::Time::getMillisecondCounterHiRes(); };

    // Shared with other threads.
    std::atomic<int> loudnessResetRequests{0}, ppmResetRequests{0}, displayResetRequests{0}, vuResetRequests{0},
        transportResetRequests{0};
    std::atomic<bool> loudnessPaused{false};
    // The PPM's over counts when the audio thread last asked it to reset for
    // the transport (valid when taken); the worker counts overs from them.
    std::atomic<std::int64_t> transportOverBaseline[6] = {};
    std::atomic<bool> transportOverBaselineTaken{false};
    std::atomic<bool> hostInfoPresent{false}, hostPlaying{false};
    SpinLock publishLock;
    std::unique_ptr<SpectrumSnapshot> publishedSpectrum;  // guarded by publishLock
    MeterSnapshot publishedMeters;                        // guarded by publishLock
    ColumnQueue columnFifo;
    std::unique_ptr<Worker> worker;

private:
    // Loudness integration is held by the user's pause or, with Follow
    // transport on, while the host reports a stopped transport.
    bool loudnessShouldHold() const;
    // Audio thread, holding loudnessLock: starts or stops integration as the
    // pause and the transport of this block want it, before the block is fed.
    void followLoudnessHold() noexcept;
    bool shown(int tool) const;
    int setting(int row) const;
    void clearPeakHold(int row);

    JUCE_DECLARE_NON_COPYABLE(Analysis)
};

}  // namespace vanalume
