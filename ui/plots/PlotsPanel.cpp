/*
 * Builds the header of the spectrum and spectrograph card and lays it out above the plot view. The
 * Bands and Decay drop-downs and the channel keys only forward a chosen index through the onBands,
 * onDecay and onChannelView callbacks. setOptions brings the state back: it sets the widgets'
 * selections and value texts, and it lays the header out again only when an option that changes it
 * differs. resized picks one or two header rows and places the widgets from the right edge
 * leftward. It leaves the title or legend bounds empty where they do not fit, and paint draws into
 * whatever bounds remain.
 */
#include "ui/plots/PlotsPanel.h"

#include "ui/Drawing.h"
#include "ui/JuceCompat.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace vanalume {

// setOptions shows entry b - 2 for a Bands value b in 2..7, so this order must match the values
// array in bandsChosen.
const char* const bandsChoices[6] = {"Octave", "1/3 oct", "1/6 oct", "1/12 oct", "1/24 oct", "1/48 oct"};
// The menu index is cast straight to Decay, so position i here must be Decay value i.
const char* const decayChoices[9] = {"F (Fast)", "0.25 s", "0.5 s", "S (Slow)", "2 s", "4 s", "10 s", "Peak", "Avg"};
const char* const decayShortLabels[9] = {"Fast", "0.25 s", "0.5 s", "Slow", "2 s", "4 s", "10 s", "Peak", "Avg"};

namespace {
// N is deduced from the array, so the vector gets every entry of the table.
template <size_t N>
std::vector<juce::String> textsOf(const char* const (&table)[N]) {
    return std::vector<juce::String>(std::begin(table), std::end(table));
}
}  // namespace

// The theme starts as a real palette because resized, legendWidth and paint dereference it before
// any setTheme call.
PlotsPanel::PlotsPanel()
    : theme(getTheme(false, 0)),
      bandsDropDown("Bands", textsOf(bandsChoices), DropDown::single),
      decayDropDown("Decay", textsOf(decayChoices), DropDown::single),
      channelTrack(KeyTrack::select, true, {"Stereo", "L", "R", "Sum"}) {
    setOpaque(true);
    addAndMakeVisible(bandsDropDown);
    addAndMakeVisible(decayDropDown);
    addAndMakeVisible(channelTrack);
    addAndMakeVisible(plotView);
    bandsDropDown.onChange = [this](int index) { bandsChosen(index); };
    decayDropDown.onChange = [this](int index) { decayChosen(index); };
    channelTrack.onClick = [this](int index) { channelChosen(index); };
}

PlotsPanel::~PlotsPanel() = default;

void PlotsPanel::bandsChosen(int index) {
    static constexpr Bands values[6] = {bandsOctave, bandsThird, bandsSixth, bandsTwelfth, bandsTwentyFourth,
                                        bandsFortyEighth};
    // The clamp maps any out-of-range index to the nearest end, for example -1 gives bandsOctave.
    if (onBands) onBands(values[std::clamp(index, 0, 5)]);
}

void PlotsPanel::decayChosen(int index) {
    if (onDecay) onDecay(static_cast<Decay>(std::clamp(index, 0, 8)));
}

void PlotsPanel::channelChosen(int index) {
    // This index is cast without a clamp, so it relies on the key track having exactly four keys.
    if (onChannelView) onChannelView(static_cast<ChannelView>(index));
}

void PlotsPanel::setTheme(const Theme* palette) {
    theme = palette;
    bandsDropDown.theme = palette;
    decayDropDown.theme = palette;
    channelTrack.theme = palette;
    bandsDropDown.repaint();
    decayDropDown.repaint();
    channelTrack.repaint();
    plotView.theme = palette;
    // Rebuilding the colour map also re-renders the spectrograph image in the new colours.
    plotView.spectrograph.rebuildColourMap(*palette);
    plotView.repaint();
    // Title and legend widths are measured with the theme's font, so the layout is redone.
    resized();
    repaint();
}

void PlotsPanel::setOptions(const SpectrumOptions& o, Bands bands, Decay decay) {
    // Only these fields change which widgets are shown or what the legend holds, so other option
    // changes skip the relayout.
    const bool relayout = o.showSpectrum != options.showSpectrum || o.showSpectrograph != options.showSpectrograph ||
                          o.singleTrace != options.singleTrace || o.surround != options.surround ||
                          o.showLfeTrace != options.showLfeTrace || o.channelView != options.channelView;
    options = o;

    const int b = static_cast<int>(bands);
    // For example, b = 4 selects index 2 and shows "1/6 oct". Outside 2..7 the old selection stays
    // and the closed drop-down shows empty text.
    if (b >= 2 && b <= 7) {
        if (static_cast<int>(bandsDropDown.options.size()) >= b - 1) bandsDropDown.selectedIndex = b - 2;
        bandsDropDown.setValueText(bandsChoices[b - 2]);
    } else {
        bandsDropDown.setValueText({});
    }
    const int d = static_cast<int>(decay);
    // An out-of-range d keeps the old selection, but the label is still clamped, so d = 12 shows
    // "Avg".
    if (d >= 0 && d < static_cast<int>(decayDropDown.options.size()) && d <= 8) decayDropDown.selectedIndex = d;
    decayDropDown.setValueText(decayShortLabels[std::clamp(d, 0, 8)]);
    if (o.channelView != channelTrack.selectedIndex) {
        channelTrack.selectedIndex = o.channelView;
        channelTrack.repaint();
    }
    plotView.setOptions(o);
    if (relayout) {
        resized();
        repaint();
    }
}

std::vector<LegendEntry> PlotsPanel::legendEntries() const {
    std::vector<LegendEntry> entries;
    const auto add = [&](juce::Colour c, const juce::String& label) { entries.push_back({c.getARGB(), label}); };
    if (options.singleTrace) {
        add(theme->accent, mainTraceLabel(options));
        if (options.surround && options.showLfeTrace && options.showSpectrum) add(theme->channelLfe, "LFE");
        return entries;
    }
    // Any other view, Stereo included, lists both L and R.
    switch (options.channelView) {
        case channelLeft:
            add(theme->accent, "L");
            break;
        case channelRight:
            add(theme->channel2, "R");
            break;
        case channelSum:
            add(theme->channelSum, "L+R");
            break;
        default:
            add(theme->accent, "L");
            add(theme->channel2, "R");
    }
    return entries;
}

int PlotsPanel::legendWidth() const {
    const auto font = theme->uiFont(11.0f, 2);
    const auto entries = legendEntries();
    float sum = 0.0f;
    // Each entry takes a 9 px swatch, a 5 px gap and its text, with 8 px between entries. For
    // example, labels 6 and 7 px wide give 20 + 21 + 8 = 49. paint steps by the same amounts.
    for (const auto& e : entries) sum += compat::textWidth(font, e.label) + 9.0f + 5.0f;
    return static_cast<int>(std::ceil(sum)) + 8 * std::max(static_cast<int>(entries.size()) - 1, 0);
}

int PlotsPanel::titleWidth() const {
    const juce::String title = options.showSpectrum ? "Spectrum" : "Spectrograph";
    return static_cast<int>(std::ceil(compat::textWidth(theme->uiFont(16.0f, 2, 0.1f), title.toUpperCase()) + 10.0f));
}

void PlotsPanel::resized() {
    const int w = getWidth(), h = getHeight();
    const int legendW = legendWidth();
    const int titleW = titleWidth();
    const int bandsW = bandsDropDown.getIdealWidth();
    const int decayW = options.showSpectrum ? decayDropDown.getIdealWidth() : 0;
    const int trackW = options.singleTrace ? 0 : channelTrack.getIdealWidth();
    const int total = bandsW + decayW + trackW;
    const int count = 1 + (options.showSpectrum ? 1 : 0) + (options.singleTrace ? 0 : 1);

    // Two rows happen only when the channel keys are shown. For example, widgets totalling 290 px
    // with two 8 px gaps do not fit a 300 px width.
    twoRows = !options.singleTrace && total + (count - 1) * 8 > w;
    const int H = std::min(h, twoRows ? 50 : 23);
    const int gap = std::min(h - H, 6);
    plotView.setBounds(0, H + gap, w, h - H - gap);

    // Bounds are reset on every pass so that hidden widgets and an earlier title or legend do not
    // linger.
    legendBounds = titleBounds = {};
    channelTrack.setVisible(!options.singleTrace);
    decayDropDown.setVisible(options.showSpectrum);
    bandsDropDown.setBounds({});
    decayDropDown.setBounds({});
    channelTrack.setBounds({});

    if (twoRows) {
        const int row1 = std::min(H, 23);
        // Row two starts 4 px below the 23 px first row and takes the rest of the header.
        const int row2y = std::min(row1 + 4, H);
        const int row2h = H - row2y;
        int x = w;
        if (options.showSpectrum) {
            const int dw = std::min(decayW, w);
            decayDropDown.setBounds(x - dw, 0, dw, row1);
            x -= dw + 8;
        }
        const int bw = std::min(bandsW, std::max(x, 0));
        bandsDropDown.setBounds(x - bw, 0, bw, row1);
        x -= bw + 8;
        const bool titlePlaced = x >= titleW;
        if (titlePlaced) titleBounds = {0, 0, x, row1};
        const int tw = std::min(trackW, w);
        channelTrack.setBounds(w - tw, row2y, tw, row2h);
        x = w - tw - 8;
        // The legend goes left of the keys only if the title was placed and the legend's width
        // fits.
        if (titlePlaced && x >= legendW) legendBounds = {x - legendW, row2y, legendW, row2h};
        return;
    }

    // For example, w = 600, titleW = 120, total = 300, count = 3 and legendW = 60 give free = 180.
    // Since 180 ≥ 48 + 60, the gaps are 16 px and the legend is placed.
    const int free = w - titleW - total;
    const int g = free >= count * 16 + legendW ? 16 : 8;
    int x = w;
    if (free >= count * g + legendW) {
        legendBounds = {w - legendW, 0, legendW, H};
        x -= legendW + g;
    }
    if (!options.singleTrace) {
        const int tw = std::min(trackW, std::max(x, 0));
        channelTrack.setBounds(x - tw, 0, tw, H);
        x -= tw + g;
    }
    if (options.showSpectrum) {
        const int dw = std::min(decayW, std::max(x, 0));
        decayDropDown.setBounds(x - dw, 0, dw, H);
        x -= dw + g;
    }
    const int bw = std::min(bandsW, std::max(x, 0));
    bandsDropDown.setBounds(x - bw, 0, bw, H);
    // The title shows only if the widgets' gaps fit, and it takes whatever lies left of the Bands
    // drop-down.
    if (free >= count * g) titleBounds = {0, 0, std::max(x - bw, 0), H};
}

void PlotsPanel::paint(juce::Graphics& g) {
    g.fillAll(theme->panelFill);
    if (!titleBounds.isEmpty())
        drawSectionHeader(g, options.showSpectrum ? "Spectrum" : "Spectrograph", titleBounds.toFloat(), *theme);
    if (legendBounds.isEmpty()) return;
    const auto font = theme->uiFont(11.0f, 2);
    g.setFont(font);
    float x = static_cast<float>(legendBounds.getX());
    // c is the header's vertical centre. The 9 px swatch and the 16 px text box are both centred
    // on it.
    const int c = legendBounds.getY() + legendBounds.getHeight() / 2;
    for (const auto& e : legendEntries()) {
        g.setColour(juce::Colour(e.colour));
        g.fillRoundedRectangle(x, static_cast<float>(c) - 4.5f, 9.0f, 9.0f, 2.0f);
        // 14 is the 9 px swatch plus a 5 px gap, matching legendWidth.
        x += 14.0f;
        const float lw = compat::textWidth(font, e.label);
        g.setColour(theme->textBody);
        g.drawText(e.label, juce::Rectangle<float>(x, static_cast<float>(c - 8), lw + 2.0f, 16.0f),
                   juce::Justification::centredLeft, false);
        x += lw + 8.0f;
    }
}

}  // namespace vanalume
