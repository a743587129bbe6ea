/*
 * Computes the editor's rectangles and size limits from an EditorLayoutInput, and picks a Window
 * size scale that fits a display. layoutEditor makes one pass: it adds the shown meter cards into
 * a column height and picks a LayoutMode. It then derives the logical window size and its limits,
 * and carves out the top bar, the body, the meter column and the left area for plots and phase.
 * computeEditorLayout runs one or two passes; in the automatic Meters setting it keeps a compact
 * latch that travels through the result and back in through the next input. fitWindowSize and
 * fitWindowOnOpen search the scale list downward through lowerScale.
 */
#include "ui/EditorLayout.h"

#include <algorithm>
#include <cmath>

namespace vanalume {
namespace {

// Indices into EditorLayoutInput::show, and the surroundView values that change card heights; any
// other surroundView value gets the default heights.
constexpr int kSpectrum = 0, kSpectrograph = 1, kVu = 2, kPpm = 3, kLufs = 4, kPhase = 5;
constexpr int kViewColumns = 1, kViewCombined = 2, kViewNumbers = 3, kViewBalance = 4;

int vuCardHeight(bool compact) { return compact ? 105 : 144; }

// A compact loudness card grows from 120 to 160 in a surround session; the normal one is 259
// either way.
int loudnessCardHeight(bool compact, bool surround) { return compact ? (surround ? 160 : 120) : 259; }

// Room a host's own frame around the plug-in's window may take (title bar,
// toolbar, borders), left free when a window size is fitted to a display.
constexpr int hostFrameWidth = 28;
constexpr int hostFrameHeight = 80;

// Down the Window sizes from `index`, largest scale first: the first at which
// `fits` holds (found), or the smallest when none does (not found; `index`
// itself when it is the smallest).
struct LowerScale {
    int index;
    bool found;
};

template <typename Fits>
LowerScale lowerScale(const std::vector<float>& scales, int index, const Fits& fits) {
    const int count = static_cast<int>(scales.size());
    int current = index;
    // Each step finds the largest scale strictly below the current one, so equal scales are
    // skipped; with scales {1.0, 1.5, 2.0} and index 2 the candidates are 1.5 then 1.0, and when
    // neither fits the result is {0, false}.
    for (;;) {
        int candidate = -1;
        for (int i = 0; i < count; ++i) {
            const float s = scales[static_cast<std::size_t>(i)];
            if (s < scales[static_cast<std::size_t>(current)] &&
                (candidate < 0 || s > scales[static_cast<std::size_t>(candidate)]))
                candidate = i;
        }
        if (candidate < 0) return {current, false};
        if (fits(candidate)) return {candidate, true};
        current = candidate;
    }
}

}  // namespace

// Any channel count below 6 other than exactly 1 gets the stereo height; a surroundView outside
// 1..4 falls to 218.
int ppmCardHeight(int channels, int surroundView) {
    if (channels < 6) return channels == 1 ? 146 : 174;
    switch (surroundView) {
        case kViewColumns: return 264;
        case kViewCombined: return 270;
        case kViewNumbers: return 210;
        case kViewBalance: return 230;
        default: return 218;
    }
}

int ppmCardHeightCompact(int channels, int surroundView) {
    if (channels < 6) return channels == 1 ? 91 : 107;
    return surroundView == kViewNumbers ? 155 : 171;
}

EditorLayout layoutEditor(const EditorLayoutInput& in, bool compact) {
    EditorLayout out;
    out.compact = compact;

    const bool plots = in.show[kSpectrum] || in.show[kSpectrograph];
    const bool phase = in.show[kPhase] && !in.monoInput;
    const bool left = plots || phase;
    // Both plots and phase need 300 + 220 + a 12 px gap = 532 logical pixels beside the meters.
    const int leftMinWidth = (plots ? 300 : 0) + (phase ? 220 : 0) + (plots && phase ? 12 : 0);

    const int channels = in.surroundSession ? 6 : (in.monoInput ? 1 : 2);
    const int vuHeight = vuCardHeight(compact);
    const int ppmHeight =
        compact ? ppmCardHeightCompact(channels, in.surroundView) : ppmCardHeight(channels, in.surroundView);
    const int lufsHeight = loudnessCardHeight(compact, in.surroundSession);

    int columnHeight = 0, meterCount = 0;
    if (in.show[kVu]) columnHeight += vuHeight, ++meterCount;
    if (in.show[kPpm]) columnHeight += ppmHeight, ++meterCount;
    if (in.show[kLufs]) columnHeight += lufsHeight, ++meterCount;
    // Cards stack with 12 px gaps between them: VU, PPM and loudness, normal and stereo, give 144
    // + 174 + 259 + 2 * 12 = 601.
    if (meterCount > 1) columnHeight += 12 * (meterCount - 1);

    out.mode = left ? (columnHeight > 0 ? plotsAndMeters : plotsOnly) : (columnHeight > 0 ? metersOnly : emptyLayout);
    const int meterWidth = compact ? 230 : 320;

    int W = 0, H = 0;
    switch (out.mode) {
        case plotsAndMeters:
            // The 48 is the two 18 px body margins plus the 12 px gap before the meter column, and
            // 69 is the vertical frame around the body; with 532 and 320 the minimum is 900 x 670,
            // and the stored size is only ever raised to it.
            out.minWidth = std::max(leftMinWidth + meterWidth + 48, in.topBarWidthFull + 4);
            out.minHeight = std::max(columnHeight, 160) + 69;
            W = std::max(out.minWidth, in.width);
            H = std::max(out.minHeight, in.height);
            out.maxWidth = 6000;
            out.maxHeight = 4000;
            break;
        case plotsOnly:
            out.minWidth = std::max(leftMinWidth + 36, in.topBarWidthFull + 4);
            out.minHeight = 229;
            // The stored width includes a meter column and its gap, so that is taken off here, and
            // the 5668 limit is 6000 less 332.
            W = std::max(out.minWidth, in.width - layout::meterColumnSpare);
            H = std::max(229, in.height);
            out.maxWidth = 5668;
            out.maxHeight = 4000;
            break;
        // Meters-only and empty windows get a fixed size: 356 and 266 are the 320 and 230 meter
        // widths plus the two 18 px margins.
        default: {
            out.hideStyle = true;
            out.resizable = false;
            if (!compact) {
                W = 356;
                out.showBrand = true;
            } else if (columnHeight > 0) {
                W = std::max({in.topBarWidthMinimal + 4, 266, in.settingsWidth});
                out.showBrand = false;
            } else {
                W = std::max(266, in.topBarWidthNoStyle + 4);
                out.showBrand = true;
            }
            H = (columnHeight > 0 ? columnHeight : 120) + 69;
            out.minWidth = out.maxWidth = W;
            out.minHeight = out.maxHeight = H;
            // A surround PPM in the columns or combined view is the one case that may grow taller;
            // it takes the stored meters-only height when that is at least the computed one,
            // capped at 4000.
            if (columnHeight > 0 && in.show[kPpm] && in.surroundSession &&
                (in.surroundView == kViewColumns || in.surroundView == kViewCombined)) {
                out.resizable = true;
                out.maxHeight = 4000;
                if (in.metersOnlyHeight >= H) H = std::min(in.metersOnlyHeight, 4000);
            }
            break;
        }
    }

    // Frame: top bar, the divider below it, the body.
    out.content = {0, 0, W, H};
    // The top bar is 44 high and inset 2 px, and a 1 px divider follows when the height allows;
    // for H = 680 the body starts at y = 57 and is 611 high, matching the 69 in the minimum
    // heights. d drops to 0, never below, once H - 4 is 44 or less.
    const int topBarHeight = std::min(std::max(H - 4, 0), 44);
    out.topBar = {2, 2, std::max(W - 4, 0), topBarHeight};
    const int d = std::min(1, std::max(H - 4, 0) - topBarHeight);
    juce::Rectangle<int> body(18, 12 + topBarHeight + d, std::max(W - 36, 0),
                              std::max(H - 24 - topBarHeight - d, 0));

    // Phase without plots: the phase card and the meter column are centred as a group.
    if (phase && !plots) {
        // The phase card wants about the body height plus 27 (67 in surround), clamped between 220
        // and what the meter column leaves; the unused width is split to both sides by narrowing
        // the body.
        const int desired = std::max(220, body.getHeight() + (in.surroundSession ? 67 : 27));
        const int meterPart = columnHeight > 0 ? meterWidth + 12 : 0;
        const int phaseWidth = std::min(desired, std::max(220, body.getWidth() - meterPart));
        const int slack = std::max(body.getWidth() - phaseWidth - meterPart, 0);
        body = {18 + slack / 2, body.getY(), body.getWidth() - slack, body.getHeight()};
    }

    juce::Rectangle<int> leftArea = body;
    if (columnHeight > 0) {
        juce::Rectangle<int> column;
        if (left) {
            const int cw = std::min(meterWidth, body.getWidth());
            column = {body.getRight() - cw, body.getY(), cw, body.getHeight()};
            const int rest = body.getWidth() - cw;
            // The gap shrinks with the leftover width, so the left area never gets a negative
            // width.
            leftArea = {body.getX(), body.getY(), rest - std::min(12, rest), body.getHeight()};
        } else {
            // Without a left area the column is centred at its full meter width.
            column = {body.getX() + (body.getWidth() - meterWidth) / 2, body.getY(), meterWidth, body.getHeight()};
        }

        int y = column.getY();
        int remaining = column.getHeight();
        // Places each card below the previous one, cut to the height still left, then skips up to
        // a 12 px gap; once the column is used up, later cards get zero height.
        auto place = [&](int cardHeight) {
            const int h = std::min(cardHeight, remaining);
            const juce::Rectangle<int> card(column.getX(), y, column.getWidth(), h);
            y += h;
            remaining -= h;
            const int gap = std::min(12, remaining);
            y += gap;
            remaining -= gap;
            return card;
        };
        if (in.show[kVu]) out.vu = place(vuHeight);
        if (in.show[kPpm]) {
            int h = ppmHeight;
            if (in.surroundSession && (in.surroundView == kViewColumns || (in.surroundView == kViewCombined && !left))) {
                // The reserve is the loudness card plus its gap (160 + 12 compact in surround, 259
                // + 12 normal), so a stretched PPM card still leaves the loudness card its full
                // height.
                const int reserve = in.show[kLufs] ? (compact ? 172 : 271) : 0;
                h = std::max(ppmHeight, remaining - reserve);
            }
            out.ppm = place(h);
        }
        // Beside plots, the normal loudness card takes whatever height is left, so the column's
        // bottom lines up with the body's.
        if (in.show[kLufs]) out.loudness = place(left && !compact ? remaining : lufsHeight);
    }

    if (plots && phase) {
        const int lw = leftArea.getWidth();
        // Phase gets at most half the left area and leaves plots at least 312 (300 + gap); with lw
        // = 752 and a 611 body, min(440, 376, 638) gives 376, and plots get 752 - 376 - 12 = 364.
        const int phaseWidth = std::min(
            lw, std::max(220, std::min({lw - 312, lw * 50 / 100,
                                        std::max(220, body.getHeight() + (in.surroundSession ? 67 : 27))})));
        out.phase = {leftArea.getRight() - phaseWidth, body.getY(), phaseWidth, body.getHeight()};
        const int rest = lw - phaseWidth;
        out.plots = {leftArea.getX(), body.getY(), rest - std::min(12, rest), body.getHeight()};
    } else if (plots) {
        out.plots = leftArea;
    } else if (phase) {
        out.phase = leftArea;
    } else if (columnHeight == 0) {
        // The message rectangle is set only when nothing at all is shown.
        out.message = body;
    }
    return out;
}

EditorLayout computeEditorLayout(const EditorLayoutInput& in) {
    if (in.metersMode == metersNormal) return layoutEditor(in, false);
    if (in.metersMode == metersCompact) return layoutEditor(in, true);

    EditorLayout normal = layoutEditor(in, false);
    // Auto only ever switches the plots-and-meters layout; other modes come back from the normal
    // pass with the latch fields at their defaults.
    if (normal.mode != plotsAndMeters) return normal;

    const bool widthShort = in.width < normal.minWidth;
    const bool heightShort = in.height < normal.minHeight;
    // Each result's latch fields must come back in the next input. With a normal minimum width of
    // 900, a width of 890 latches compact; the layout stays compact at 910 and returns to normal
    // only at 916, since width was the short side.
    bool latched = in.latchedCompact, wShort = in.latchedWidthShort, hShort = in.latchedHeightShort;
    if (!latched) {
        if (widthShort || heightShort) {
            latched = true;
            wShort = widthShort;
            hShort = heightShort;
        }
    } else {
        wShort = wShort || widthShort;
        hShort = hShort || heightShort;
        const int mx = wShort ? 16 : 0, my = hShort ? 16 : 0;
        if (in.width >= normal.minWidth + mx && in.height >= normal.minHeight + my) latched = wShort = hShort = false;
    }

    const EditorLayout compact = layoutEditor(in, true);
    EditorLayout out = latched ? compact : normal;
    // The minimums come from the compact pass even while the normal layout shows, so the window
    // limits allow shrinking below the normal minimum, which is what sets the latch.
    out.minWidth = compact.minWidth;
    out.minHeight = compact.minHeight;
    out.latchedCompact = latched;
    out.latchedWidthShort = wShort;
    out.latchedHeightShort = hShort;
    return out;
}

WindowSizeChoice fitWindowSize(juce::Rectangle<int> screen, juce::Rectangle<int> content,
                               juce::Rectangle<int> minimum, const std::vector<float>& scales, int index) {
    WindowSizeChoice r{index, content.getWidth(), content.getHeight(), false};
    const int count = static_cast<int>(scales.size());
    // An empty screen or an index outside the scale list gives the content size back unchanged.
    if (screen.getWidth() <= 0 || screen.getHeight() <= 0 || index < 0 || index >= count) return r;

    const int availableWidth = std::max(screen.getWidth() - hostFrameWidth, 0);
    const int availableHeight = std::max(screen.getHeight() - hostFrameHeight, 0);
    auto fits = [&](int i) {
        return juce::roundToInt(static_cast<float>(content.getWidth()) * scales[static_cast<std::size_t>(i)]) <=
                   availableWidth &&
               juce::roundToInt(static_cast<float>(content.getHeight()) * scales[static_cast<std::size_t>(i)]) <=
                   availableHeight;
    };
    // For a 1366 x 768 screen the room is 1338 x 688; content of 1120 x 680 at scales {1.0, 1.25,
    // 1.5} from index 2 needs 1680 and then 1400 wide and fails both, then fits at 1.0, so index 0
    // is returned with the logical size kept.
    if (fits(index)) return r;

    const auto lower = lowerScale(scales, index, fits);
    const int current = lower.index;
    if (lower.found) {
        r.index = current;
        r.changed = true;
        return r;
    }

    // No smaller scale fits: at the smallest scale the logical size is floored to the room divided
    // by the scale, kept at or below the content and at or above the minimum, so the result can
    // still exceed the screen when the minimum does.
    const float scale = scales[static_cast<std::size_t>(current)];
    r.index = current;
    r.width = std::max(minimum.getWidth(),
                       std::min(content.getWidth(), static_cast<int>(std::floor(availableWidth / scale))));
    r.height = std::max(minimum.getHeight(),
                        std::min(content.getHeight(), static_cast<int>(std::floor(availableHeight / scale))));
    r.changed = !(r.index == index && r.width == content.getWidth() && r.height == content.getHeight());
    return r;
}

WindowSizeChoice fitWindowOnOpen(const std::vector<DisplayArea>& displays, bool sizeChosen,
                                 juce::Rectangle<int> content, juce::Rectangle<int> minimum,
                                 const std::vector<float>& scales, int index) {
    const WindowSizeChoice unchanged{index, content.getWidth(), content.getHeight(), false};
    const auto main = std::find_if(displays.begin(), displays.end(), [](const DisplayArea& d) { return d.isMain; });
    if (main == displays.end()) return unchanged;
    if (!sizeChosen) return fitWindowSize(main->userArea, content, minimum, scales, index);

    // A chosen size stands wherever the window fits the display's user area,
    // as any size the user gave it there does. Beyond it (a saved state may
    // carry up to 6000 x 4000, 9000 x 6000 pixels at 150 %), the window is
    // fitted as on a first open: a logical size beyond the user area less room
    // for the host's frame is limited to that room, not below the layout's
    // minimum. The chosen Window size is kept when the window opens within the
    // user area so; otherwise the largest smaller one at which it opens there,
    // as it is or fitted, so that opening again on the same display changes
    // nothing. When none does, the smallest, fitted.
    const auto area = main->userArea;
    if (area.getWidth() <= 0 || area.getHeight() <= 0 || index < 0 || index >= static_cast<int>(scales.size()))
        return unchanged;
    const auto scaled = [&](int size, int i) {
        return juce::roundToInt(static_cast<float>(size) * scales[static_cast<std::size_t>(i)]);
    };
    const auto withinArea = [&](int width, int height, int i) {
        return scaled(width, i) <= area.getWidth() && scaled(height, i) <= area.getHeight();
    };
    // This test uses the whole user area, not the room left after the host frame, so a chosen size
    // that opened there once keeps opening unchanged.
    if (withinArea(content.getWidth(), content.getHeight(), index)) return unchanged;
    const int roomWidth = std::max(area.getWidth() - hostFrameWidth, 0);
    const int roomHeight = std::max(area.getHeight() - hostFrameHeight, 0);
    // At scale i the content size is kept when it fits the user area; otherwise each dimension
    // whose scaled size exceeds the room is floored to room / scale, between the minimum and the
    // content size, while a dimension within the room keeps its size.
    const auto fittedAt = [&](int i) {
        const float scale = scales[static_cast<std::size_t>(i)];
        const auto limit = [&](int size, int room, int least) {
            if (scaled(size, i) <= room) return size;
            return std::max(least, std::min(size, static_cast<int>(std::floor(room / static_cast<double>(scale)))));
        };
        WindowSizeChoice c{i, content.getWidth(), content.getHeight(), false};
        if (!withinArea(c.width, c.height, i)) {
            c.width = limit(content.getWidth(), roomWidth, minimum.getWidth());
            c.height = limit(content.getHeight(), roomHeight, minimum.getHeight());
        }
        c.changed = c.index != index || c.width != content.getWidth() || c.height != content.getHeight();
        return c;
    };
    const auto opensWithin = [&](int i) {
        const auto c = fittedAt(i);
        return withinArea(c.width, c.height, i);
    };
    // opensWithin runs fittedAt, so lowerScale picks the largest smaller scale whose fitted size
    // lies within the user area; when none does, its result is the smallest scale, and that one is
    // fitted anyway.
    if (opensWithin(index)) return fittedAt(index);
    return fittedAt(lowerScale(scales, index, opensWithin).index);
}

}  // namespace vanalume
