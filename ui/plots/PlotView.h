// The spectrum plot, the frequency strip and the spectrograph in one
// component, each part optional. The editor hands it the options, the zoom,
// its display copy of the spectrum snapshot and the spectrograph columns; the
// view reports user zoom, pan and split changes through onZoomChanged.
#pragma once

#include "plugin/Published.h"
#include "plugin/ViewState.h"
#include "ui/plots/LineMask.h"
#include "ui/plots/PlotScales.h"
#include "ui/plots/Spectrograph.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vanalume {

struct Theme;

enum HitZone : int { plotArea = 0, frequencyAxis = 1, levelAxis = 2 };

enum DragMode : int { dragNone = 0, selectFrequency = 1, selectLevel = 2, pan = 3, panLevel = 4, moveSplit = 5 };

// One cell of the hover readout: a text in its colour.
struct ReadoutCell {
    juce::String text;
    juce::uint32 colour = 0;
};

// The FFT trace is stroked in pieces of this many columns; the columns of
// piece k of a trace of the given width.
constexpr int kFftPieceColumns = 48;
int fftPieceColumns(int columns, int piece);

class PlotView : public juce::Component {
public:
    PlotView();
    ~PlotView() override;

    std::function<void(const ZoomState&)> onZoomChanged;
    const Theme* theme;
    SpectrumOptions options;
    const SpectrumSnapshot* snapshot = nullptr;
    Spectrograph spectrograph;

    juce::Rectangle<int> spectrumArea, spectrumPlot, strip, spectrographArea, spectrographPlot, timeStrip;
    int plotLeft = 0, plotRight = 0;
    double loHz = 20.0, hiHz = 20000.0;
    bool levelZoomed = false;
    float loDb = -90.0f, hiDb = 0.0f;
    std::vector<AxisLabel> horizontalLabels, verticalLabels;
    std::vector<double> gridFrequencies;
    std::vector<double> bandEdges;
    int bandEdgesGeneration = -1;

    // Drag state.
    DragMode dragMode = dragNone;
    juce::Point<float> pressPoint, currentPoint;
    double anchorHz = 0.0, endHz = 0.0;
    float anchorDb = 0.0f, endDb = 0.0f;
    double startLoHz = 20.0, startHiHz = 20000.0;
    float startLoDb = -90.0f, startHiDb = 0.0f;
    float split = 0.6f, startSplit = 0.6f;
    bool splitPending = false, startLevelZoomed = false, dragOnVerticalAxis = false;

    // FFT column map and its keys (binMapWidth -1: stale).
    std::vector<int> firstBin, lastBin;
    std::vector<float> fractionalBin, weightingOffset;
    int binMapBinCount = 0, binMapWidth = -1, binMapWeighting = 0;
    double binMapBinWidth = 0.0;

    juce::Path tracePaths[2];
    juce::RectangleList<float> barRects, hoveredBarRects, secondBarRects, secondCapRects;

    // Spectrograph pixel-map keys (sgMapWidth -1: stale).
    int sgMapWidth = -1, sgMapHeight = 0, sgMapGeneration = -1;
    bool sgMapHorizontal = false;
    float sgMapScale = 1.0f;

    int hoverBand = -1;
    double hoverHz = 0.0;
    double lastPaintMs = 0.0;
    int paintCount = 0;
    // Paint shortcuts that give the same pixels for less work: at one or two
    // device pixels per point the translucent bars are filled as the opaque
    // colours of their blends over the plot's background and grid, and these
    // opaque fills (with the panel's and the spectrograph's unwritten part)
    // go straight into the renderer's target (see DevicePixels); trace
    // pieces are stroked in a clip narrowed to them; the spectrograph draws
    // only its written rows. false: the plain way (the reference the tests
    // compare with).
    bool fastPaths = true;
    // At one or two device pixels per point the spectrum's lines (the band
    // line, the FFT traces) are rasterised by the view itself (see LineMask)
    // rather than stroked by the renderer: the same lines, anti-aliased a
    // little differently, for a fraction of the work. false: stroked.
    bool ownLines = true;

    // Options and zoom from the editor (setZoomState never calls onZoomChanged).
    void setOptions(const SpectrumOptions& o);
    void setZoomState(const ZoomState& z);

    void updateLayout();
    void updateAxisLabels();
    void syncColourRange();

    // Coordinate maps.
    float frequencyToX(double hz) const;
    double xToFrequency(float x) const;
    float levelToY(float db) const;
    double yToFrequency(float y) const;
    float frequencyToY(double hz) const;  // on the horizontal spectrograph's frequency axis
    bool usesVerticalFrequencyAxis(juce::Point<float> p) const;
    double frequencyAt(juce::Point<float> p) const;

    // Shown level range and the limits of a level zoom.
    std::pair<float, float> shownLevelRange() const;
    std::pair<float, float> levelLimits() const;

    // Spectrum drawing.
    void spectrumArrived();
    void paintSpectrum(juce::Graphics& g, float scale);
    void paintLevelAxis(juce::Graphics& g, float scale);
    void paintFrequencyStrip(juce::Graphics& g, float scale);
    void drawTimeLabels(juce::Graphics& g, juce::Rectangle<int> box);
    void strokeLine(juce::Graphics& g, const juce::Path& path, juce::Colour colour);
    void strokeFftTrace(juce::Graphics& g, juce::Path& path, int channel, juce::Colour colour, bool sum);
    void buildBinMap();
    float columnLevel(int column, int channel) const;
    float bandLevel(int band) const;
    // The traces the snapshot shows under the current options (the snapshot
    // must be set): two channels, the LFE, and a second trace for either.
    struct Traces {
        bool twoChannels = false, lfe = false, second = false;
    };
    Traces traces() const;
    void drawMessage(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text);
    void drawMessageBox(juce::Graphics& g, juce::Rectangle<float> box);

    // Spectrograph drawing.
    void buildSpectrographMap(float scale);
    void paintSpectrograph(juce::Graphics& g, float scale);

    // Interaction.
    HitZone getHitZone(juce::Point<float> p) const;
    bool isInPlot(juce::Point<float> p) const;
    void pointerMoved(juce::Point<float> p);
    void pressAt(juce::Point<float> p, bool alt);
    void releaseAt(juce::Point<float> p);
    void doubleClickAt(juce::Point<float> p);
    void beginAxisDrag(HitZone zone, juce::Point<float> p, bool alt);
    void updateDrag(juce::Point<float> p);
    void applyWheel(juce::Point<float> p, float dx, float dy, bool shift);
    void applyMagnify(juce::Point<float> p, float factor);
    void zoomToFrequencies(std::pair<double, double> range, bool snap);
    void setLevelZoom(std::pair<float, float> range);
    void zoomChanged();
    void setHoverFrequency(double hz);
    void clearHover();

    // Overlays.
    void paintReadout(juce::Graphics& g, float scale);
    void paintPeakMarker(juce::Graphics& g, float scale);
    // The peak the marker shows: band -1 when there is none.
    struct Peak {
        int band = -1;
        double frequency = 0.0;
        float level = 0.0f;
    };
    Peak findPeak() const;
    void paintSelection(juce::Graphics& g, float scale);
    void drawReadoutDot(juce::Graphics& g, float level, juce::Colour colour);
    // Returns the tag's box (after the clamps) for callers and tests.
    juce::Rectangle<float> drawTag(juce::Graphics& g, juce::Point<float> anchor, const juce::String& text, bool right,
                                   bool raised, float scale);
    // Size of the hover readout box for the current band, options and snapshot.
    // flipped: the box lies left of the hover line.
    juce::Rectangle<float> readoutBox(float scale, bool* flipped = nullptr) const;
    int readoutRows(ReadoutCell cells[3][3]) const;
    // The box for rows already worked out (the paint has them at hand).
    juce::Rectangle<float> readoutBox(const ReadoutCell (&cells)[3][3], int n, float scale, bool* flipped) const;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify(const juce::MouseEvent& e, float scaleFactor) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void markMapsStale();
    // Label boxes, intervals and survivors of one paint (reused).
    std::vector<juce::Rectangle<float>> stripBoxes;
    std::vector<std::pair<float, float>> stripIntervals;
    std::vector<bool> stripKeep;
    std::vector<float> levelLabels;
    juce::Path readoutShape, readoutOutline, linePiece, markerShape, strokeOutline;
    void updateCursor(juce::Point<float> p);
    float readoutX(float scale, float w) const;
    std::vector<float> bandIndexScratch;

    // Grid rectangles of the spectrum plot as the level axis filled them.
    std::vector<juce::Rectangle<float>> gridRects;
    juce::RectangleList<int> deviceBarRects;
    // The opaque results of a bar colour over the panel fill and over the grid.
    struct OpaqueBlend {
        juce::uint32 panel = 0, grid = 0, colour = 0;
        bool valid = false;
        juce::Colour onPanel, onGrid;
    };
    OpaqueBlend opaqueBlends[3];
    juce::Image blendProbe;
    const OpaqueBlend& opaqueBlend(int slot, juce::Colour colour);
    void fillBarsOpaque(juce::Graphics& g, const juce::RectangleList<float>& list, int slot, juce::Colour colour,
                        float scale);
    // Bar layout of one paint; barsOpaque: the bars are filled as opaque
    // device rectangles, and the panel fill leaves their area out.
    bool layoutBars(float scale);
    void fillAroundBars(juce::Graphics& g, float scale);
    bool barsOverlap = false, barsOpaque = false;
    std::vector<juce::Rectangle<int>> barColumns;
    // Histogram fills (column edges and heights, open columns), reused.
    std::vector<int> columnEdges, columnHeights;
    std::vector<std::pair<int, int>> openColumns;
    // The lines rasterised by the view: the mask over the spectrum plot and
    // the two rows above it, and one line's points.
    LineMask lineMask;
    std::vector<float> lineXs, lineYs;
    // Draws the line through (lineXs, lineYs), in points, width points wide
    // through the mask: false when this paint strokes lines instead.
    bool drawOwnLine(juce::Graphics& g, float width, juce::Colour colour);
};

}  // namespace vanalume
