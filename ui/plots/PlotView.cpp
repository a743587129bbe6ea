#include "ui/plots/PlotView.h"

#include "ui/Theme.h"

namespace vanalume {

PlotView::PlotView() : theme(getTheme(false, 0)) {}

void PlotView::setOptions(const SpectrumOptions& newOptions) { options = newOptions; }

void PlotView::setZoomState(const ZoomState& zoom) {
    loHz = zoom.loHz;
    hiHz = zoom.hiHz;
    levelZoomed = zoom.levelZoomed;
    loDb = zoom.loDb;
    hiDb = zoom.hiDb;
    split = zoom.split;
}

void PlotView::spectrumArrived() {}

void PlotView::paint(juce::Graphics&) {
    const double start = juce::Time::getMillisecondCounterHiRes();
    lastPaintMs = juce::Time::getMillisecondCounterHiRes() - start;
    ++paintCount;
}

}  // namespace vanalume
