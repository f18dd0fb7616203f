/*
 * Supplies the option lists and the small layout and hit-test rules for menus and swatches. The
 * size lists are built on first use and returned by reference, while patterns and rectangles are
 * made anew for each call. popupMenuRow() tests against the rectangles of popupMenuRowRects(), so
 * a change to the row layout carries over to the hit test.
 */
#include "overlay/core/toolbar_state/option_lists.h"

#include <algorithm>
#include <cmath>

namespace tarnix {

using platform::Color;
using platform::Point;
using platform::Rect;

// The tolerance absorbs rounding yet keeps neighbouring 8-bit levels apart, as these differ by
// about 0.004.
bool colorsMatch(const Color& a, const Color& b) {
    return std::fabs(a.red - b.red) < 0.001 && std::fabs(a.green - b.green) < 0.001 &&
           std::fabs(a.blue - b.blue) < 0.001;
}

namespace SelectionToolbarState {

std::vector<StrokePatternOption> strokePatternOptions(OptionsToolbarKind kind) {
    using P = CaptureStrokePattern;
    std::vector<P> patterns;
    switch (kind) {
        case OptionsToolbarKind::shape:
        case OptionsToolbarKind::arrow:
        case OptionsToolbarKind::mosaic:
            patterns = {P::solid,         P::dashLong,    P::dashNarrow,
                        P::dashLongShort, P::sketchSolid, P::sketchDashed};
            break;
        case OptionsToolbarKind::brush:
            patterns = {P::solid, P::dashLong, P::dashNarrow, P::dashLongShort};
            break;
        // Kinds not named above get a one-entry list, so the result is never empty.
        default:
            patterns = {P::solid};
            break;
    }
    std::vector<StrokePatternOption> options;
    for (P p : patterns) options.push_back({p, true});
    return options;
}

const std::vector<double>& numberSizeOptions() {
    // Static storage keeps the returned reference valid after the call.
    static const std::vector<double> sizes = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                              12, 14, 16, 20, 24, 32, 40, 48, 60, 72};
    return sizes;
}

const std::vector<double>& textSizeOptions() {
    static const std::vector<double> sizes = [] {
        std::vector<double> s{3};
        for (int size = 4; size <= 72; ++size) s.push_back(size);
        return s;
    }();
    return sizes;
}

std::vector<Rect> popupMenuRowRects(int count, const Rect& menu) {
    std::vector<Rect> rows;
    const Rect m = menu.standardized();
    // With y pointing up, 28 is the 8 pt margin plus the row's own height of 20. A menu from y = 0
    // to 100 has its first row at 72 to 92 and the second at 48 to 68. A count of zero or less
    // gives no rows.
    for (int i = 0; i < count; ++i)
        rows.emplace_back(m.minX() + 4, m.maxY() - 28 - 24.0 * i, m.width() - 8, 20);
    return rows;
}

std::optional<int> popupMenuRow(Point point, int count, const Rect& menu) {
    // Rows are laid out by count without regard to the menu's height, so this check stops rows
    // that run past the bottom from being hit.
    if (!menu.contains(point)) return std::nullopt;
    const std::vector<Rect> rows = popupMenuRowRects(count, menu);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].contains(point)) return static_cast<int>(i);
    }
    return std::nullopt;
}

std::optional<std::optional<int>> colorSwatchHit(Point point, const std::vector<Rect>& swatches) {
    if (swatches.empty()) return std::nullopt;
    // The loop stops before the last rectangle, which is the custom swatch. Grown swatches can
    // overlap, and then the lower index wins.
    for (size_t i = 0; i + 1 < swatches.size(); ++i) {
        if (swatches[i].insetBy(-3, -3).contains(point)) return std::optional<int>(static_cast<int>(i));
    }
    // The outer optional is set and the inner one empty, so callers must test the outer one first
    // to tell this from a miss.
    if (swatches.back().insetBy(-2, -2).contains(point)) return std::optional<int>();
    return std::nullopt;
}

std::vector<Rect> rects(const std::vector<Rect>& rects, const Rect& reference) {
    std::vector<Rect> out;
    out.reserve(rects.size());
    for (const Rect& r : rects) {
        // Standardizing first turns negative sizes into positive ones, so the offset is taken from
        // the true minimum corner.
        const Rect s = r.standardized();
        out.emplace_back(s.minX() - reference.minX(), s.minY() - reference.minY(), s.width(), s.height());
    }
    return out;
}

}  // namespace SelectionToolbarState

}  // namespace tarnix
