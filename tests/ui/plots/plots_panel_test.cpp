// Plots panel: the handlers forward the menu choices, the header takes one
// or two rows, and the legend follows the channel view.
#include "ui/plots/PlotsPanel.h"

#include <gtest/gtest.h>

namespace vanalume {
namespace {

struct Panel {
    Panel() {
        panel.onBands = [this](Bands b) { bands = b; };
        panel.onDecay = [this](Decay d) { decay = d; };
        panel.onChannelView = [this](ChannelView c) { view = c; };
    }
    PlotsPanel panel;
    int bands = -1, decay = -1, view = -1;
};

TEST(PlotsPanel, HandlersOnlyForward) {
    Panel p;
    DropDown::menuResult(&p.panel.bandsDropDown, 4);  // "1/12 oct", menu index 3
    EXPECT_EQ(p.bands, bandsTwelfth);
    DropDown::menuResult(&p.panel.decayDropDown, 9);  // "Avg", menu index 8
    EXPECT_EQ(p.decay, decayAverage);
    p.panel.channelChosen(3);
    EXPECT_EQ(p.view, channelSum);
    // The value texts and the key come back only with the options.
    EXPECT_EQ(p.panel.bandsDropDown.valueText, "Octave");
    EXPECT_EQ(p.panel.channelTrack.selectedIndex, 0);

    auto o = p.panel.options;
    o.channelView = channelSum;
    p.panel.setOptions(o, bandsTwelfth, decayAverage);
    EXPECT_EQ(p.panel.bandsDropDown.valueText, "1/12 oct");
    EXPECT_EQ(p.panel.bandsDropDown.selectedIndex, 3);
    EXPECT_EQ(p.panel.decayDropDown.valueText, "Avg");
    EXPECT_EQ(p.panel.channelTrack.selectedIndex, 3);
    EXPECT_EQ(p.panel.plotView.options.channelView, channelSum);
    // No band resolution: no value text, the selection stays.
    p.panel.setOptions(o, static_cast<Bands>(1), decaySlow);
    EXPECT_TRUE(p.panel.bandsDropDown.valueText.isEmpty());
    EXPECT_EQ(p.panel.bandsDropDown.selectedIndex, 3);
    EXPECT_EQ(p.panel.decayDropDown.valueText, "Slow");
}

TEST(PlotsPanel, HeaderRows) {
    Panel p;
    p.panel.setSize(1000, 400);
    EXPECT_FALSE(p.panel.twoRows);
    EXPECT_EQ(p.panel.plotView.getBounds(), juce::Rectangle<int>(0, 29, 1000, 371));
    EXPECT_FALSE(p.panel.titleBounds.isEmpty());
    EXPECT_FALSE(p.panel.legendBounds.isEmpty());
    EXPECT_EQ(p.panel.legendBounds.getRight(), 1000);

    // Narrower than the three controls and their gaps: two rows.
    const int controls = p.panel.bandsDropDown.getIdealWidth() + p.panel.decayDropDown.getIdealWidth() +
                         p.panel.channelTrack.getIdealWidth() + 16;
    p.panel.setSize(controls - 1, 400);
    EXPECT_TRUE(p.panel.twoRows);
    EXPECT_EQ(p.panel.plotView.getY(), 56);
    EXPECT_EQ(p.panel.plotView.getHeight(), 400 - 56);
    EXPECT_EQ(p.panel.channelTrack.getY(), 27);
    p.panel.setSize(controls, 400);
    EXPECT_FALSE(p.panel.twoRows);

    // 20 px high: the header takes everything, the plot view nothing.
    p.panel.setSize(200, 20);
    EXPECT_EQ(p.panel.plotView.getY(), 20);
    EXPECT_EQ(p.panel.plotView.getHeight(), 0);

    // A single trace never takes two rows and hides the key track.
    auto o = p.panel.options;
    o.singleTrace = true;
    p.panel.setOptions(o, bandsThird, decaySlow);
    p.panel.setSize(120, 300);
    EXPECT_FALSE(p.panel.twoRows);
    EXPECT_FALSE(p.panel.channelTrack.isVisible());

    // Spectrum hidden: no Decay drop-down, title "Spectrograph".
    o.singleTrace = false;
    o.showSpectrum = false;
    p.panel.setOptions(o, bandsThird, decaySlow);
    p.panel.setSize(1000, 400);
    EXPECT_FALSE(p.panel.decayDropDown.isVisible());
    EXPECT_TRUE(p.panel.channelTrack.isVisible());
}

TEST(PlotsPanel, Legend) {
    Panel p;
    const auto labels = [&] {
        juce::StringArray out;
        for (const auto& e : p.panel.legendEntries()) out.add(e.label);
        return out.joinIntoString(",");
    };
    EXPECT_EQ(labels(), "L,R");
    auto o = p.panel.options;
    o.channelView = channelSum;
    p.panel.setOptions(o, bandsThird, decaySlow);
    EXPECT_EQ(labels(), "L+R");
    EXPECT_EQ(p.panel.legendEntries()[0].colour, p.panel.theme->channelSum.getARGB());
    o.singleTrace = true;
    p.panel.setOptions(o, bandsThird, decaySlow);
    EXPECT_EQ(labels(), "M");
    o.surround = o.showLfeTrace = true;
    p.panel.setOptions(o, bandsThird, decaySlow);
    EXPECT_EQ(mainTraceLabel(o), "L+R+C+Ls+Rs");
    EXPECT_EQ(labels(), "L+R+C+Ls+Rs,LFE");
    o.showSpectrum = false;  // the LFE trace is part of the spectrum only
    p.panel.setOptions(o, bandsThird, decaySlow);
    EXPECT_EQ(labels(), "L+R+C+Ls+Rs");
}

// At every width and in every header variant the title, the legend and the
// controls stay inside the panel and apart from each other.
TEST(PlotsPanel, HeaderPiecesNeverOverlap) {
    struct Variant {
        bool singleTrace, surround, showSpectrum;
        int channelView;
    };
    const Variant variants[] = {{false, false, true, channelStereo},
                                {false, false, false, channelSum},
                                {true, true, true, channelStereo},
                                {true, false, true, channelStereo}};
    for (const auto& v : variants) {
        Panel p;
        auto o = p.panel.options;
        o.singleTrace = v.singleTrace;
        o.surround = v.surround;
        o.showLfeTrace = v.surround;
        o.showSpectrum = v.showSpectrum;
        o.channelView = v.channelView;
        p.panel.setOptions(o, bandsThird, decaySlow);
        for (int w = 60; w <= 1200; w += 7) {
            p.panel.setSize(w, 400);
            std::vector<juce::Rectangle<int>> pieces{p.panel.titleBounds, p.panel.legendBounds};
            for (juce::Component* c : {static_cast<juce::Component*>(&p.panel.bandsDropDown),
                                       static_cast<juce::Component*>(&p.panel.decayDropDown),
                                       static_cast<juce::Component*>(&p.panel.channelTrack)})
                if (c->isVisible()) pieces.push_back(c->getBounds());
            for (size_t i = 0; i < pieces.size(); ++i) {
                if (pieces[i].isEmpty()) continue;
                EXPECT_TRUE(p.panel.getLocalBounds().contains(pieces[i])) << "width " << w << " piece " << i;
                for (size_t j = i + 1; j < pieces.size(); ++j)
                    EXPECT_FALSE(pieces[i].intersects(pieces[j])) << "width " << w << " pieces " << i << " " << j;
            }
        }
    }
}

}  // namespace
}  // namespace vanalume
