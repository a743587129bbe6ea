// The analysis engine as the processor sees it: preparation for a rate and a
// channel layout, the two feeding calls of the audio thread, and the flags and
// request counters that the processor writes. This form analyses nothing yet;
// it keeps the engine's interface and its preparation bookkeeping.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace vanalume {

struct ViewState;

class Analysis {
public:
    // The worker thread; it is created with the engine and not started.
    class Worker : public juce::Thread {
    public:
        explicit Worker(Analysis& owner);
        void run() override;

    private:
        Analysis* analysis;
    };

    explicit Analysis(ViewState& viewState);
    ~Analysis();

    // channels: 6 for an exact 5.1 input bus, else the input channel count clamped to 1..2.
    void prepare(double sampleRate, int channels);

    void pushStereo(const float* left, const float* right, int numSamples) noexcept;
    // Six pointers in the order L, R, C, LFE, Ls, Rs; any may be null.
    void pushSurround(const float* const* channels, int numSamples) noexcept;

    ViewState* viewState;

    std::atomic<bool> prepared{false};
    std::atomic<bool> dualMono{false};
    std::atomic<double> sampleRate{0.0};
    std::atomic<int> channelLayout{2};

    std::atomic<int> transportResetRequests{0};
    std::atomic<bool> hostInfoPresent{false};
    std::atomic<bool> hostPlaying{false};

    std::unique_ptr<Worker> worker;

    JUCE_DECLARE_NON_COPYABLE(Analysis)
};

}  // namespace vanalume
