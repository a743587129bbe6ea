#include "ui/meters/PhasePanel.h"

#include "ui/Drawing.h"
#include "ui/Theme.h"

#include <algorithm>

namespace vanalume {

PhasePanel::PhasePanel() : theme(getTheme(false, 0)) {}

void PhasePanel::updateMeters(const MeterSnapshot&, const PpmScale&) {}

void PhasePanel::pushGoniometerSamples(const float* left, const float* right, int count) {
    if (left == nullptr || right == nullptr || count <= 0) return;
    fill = std::min(fill + count, 4096);
    newest = count;
}

void PhasePanel::paint(juce::Graphics& g) {
    drawSectionHeader(g, "Phase", getLocalBounds().toFloat().withHeight(23.0f), *theme);
}

}  // namespace vanalume
