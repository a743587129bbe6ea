#include "plugin/Analysis.h"

#include "plugin/ViewState.h"

namespace vanalume {

Analysis::Worker::Worker(Analysis& owner) : juce::Thread("VanaLume analysis"), analysis(&owner) {}

void Analysis::Worker::run() {
    while (!threadShouldExit()) wait(5);
}

Analysis::Analysis(ViewState& vs) : viewState(&vs), worker(std::make_unique<Worker>(*this)) {}

Analysis::~Analysis() {
    if (worker != nullptr) worker->stopThread(2000);
}

void Analysis::prepare(double rate, int channels) {
    if (worker != nullptr) worker->stopThread(2000);
    prepared.exchange(false);
    channelLayout.store(channels == 6 ? 6 : juce::jlimit(1, 2, channels));
    sampleRate.store(rate);
    prepared.exchange(true);
}

void Analysis::pushStereo(const float*, const float*, int) noexcept {}

void Analysis::pushSurround(const float* const*, int) noexcept {}

}  // namespace vanalume
