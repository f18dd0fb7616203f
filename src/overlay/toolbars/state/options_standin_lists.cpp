// stand-in until toolbar lands (see options_standin_lists.h).

#include "overlay/toolbars/state/options_standin_lists.h"

#include <cmath>

#include "overlay/selection/selection_geometry.h"

namespace tarnix {

// Alpha is left out, so two colours that differ only in opacity match. The tolerance absorbs
// rounding but not a real step: with channels from 0 to 1, neighbouring 8-bit values differ by
// about 0.0039 and stay distinct.
bool colorsMatch(const platform::Color& a, const platform::Color& b) {
    return std::fabs(a.red - b.red) < 0.001 && std::fabs(a.green - b.green) < 0.001 &&
           std::fabs(a.blue - b.blue) < 0.001;
}

namespace SelectionToolbarState {

std::vector<StrokePatternOption> strokePatternOptions(OptionsToolbarKind kind) {
    using P = CaptureStrokePattern;
    switch (kind) {
        case OptionsToolbarKind::shape:
        case OptionsToolbarKind::arrow:
        case OptionsToolbarKind::mosaic:
            return {{P::solid},         {P::dashLong},    {P::dashNarrow},
                    {P::dashLongShort}, {P::sketchSolid}, {P::sketchDashed}};
        case OptionsToolbarKind::brush:
            return {{P::solid}, {P::dashLong}, {P::dashNarrow}, {P::dashLongShort}};
        // Every other kind still gets one entry, so the list is never empty.
        default:
            return {{P::solid}};
    }
}

// Entry i holds 3 + i, up to 72, which makes 70 entries. The list is built on the first call and
// shared afterwards, so the returned reference stays valid.
const std::vector<double>& textSizeOptions() {
    static const std::vector<double> sizes = [] {
        std::vector<double> v{3};
        for (int s = 4; s <= 72; ++s) v.push_back(s);
        return v;
    }();
    return sizes;
}

// Row 0 lies nearest maxY and later rows step towards minY. With maxY at 100, row 0 spans 72 to 92
// and row 1 spans 48 to 68, leaving a gap of 4 between them. A count of zero or less gives no
// rows.
std::vector<platform::Rect> popupMenuRowRects(int count, const platform::Rect& m) {
    std::vector<platform::Rect> rows;
    for (int i = 0; i < count; ++i)
        rows.emplace_back(m.minX() + 4, m.maxY() - 28 - 24 * i, m.width() - 8, 20);
    return rows;
}

// A point in the menu's border or in the gap between two rows hits nothing, because only the row
// rectangles count.
std::optional<int> popupMenuRow(platform::Point p, int count, const platform::Rect& m) {
    if (!m.contains(p)) return std::nullopt;
    const auto rows = popupMenuRowRects(count, m);
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].contains(p)) return int(i);
    return std::nullopt;
}

std::optional<std::optional<int>> colorSwatchHit(platform::Point p,
                                                 const std::vector<platform::Rect>& swatches) {
    if (swatches.empty()) return std::nullopt;
    // The last swatch is the custom one and is tested separately below. Where grown swatches
    // overlap, the lowest index wins.
    for (size_t i = 0; i + 1 < swatches.size(); ++i)
        if (swatches[i].insetBy(-3, -3).contains(p))
            return std::optional<std::optional<int>>(std::in_place, int(i));
    // Constructing in place with no value gives a filled outer optional around an empty inner one.
    // That is how a custom hit differs from a miss.
    if (swatches.back().insetBy(-2, -2).contains(p)) return std::optional<std::optional<int>>(std::in_place);
    return std::nullopt;
}

}  // namespace SelectionToolbarState

}  // namespace tarnix

namespace tarnix::SelectionToolbarState {

// Candidates are tried in order and the first that fits wins. For a 200 by 40 panel around x 100
// to 400, y 50 to 250, the first has y = 50 - 8 - 40 = 2, which breaks the margin of 8, so the
// second at y = 258 is taken if it fits.
platform::Rect toolbarFrame(platform::Size size, const platform::Rect& around, const platform::Rect& within,
                            bool allowsInside) {
    using platform::Rect;
    const Rect u = within.insetBy(8, 8);
    const Rect s = around.standardized();
    const double w = size.width, h = size.height;
    std::vector<Rect> candidates = {
        Rect(s.maxX() - w, s.minY() - 8 - h, w, h), Rect(s.maxX() - w, s.maxY() + 8, w, h),
        Rect(s.maxX() + 8, s.minY() + 8, w, h),     Rect(s.maxX() + 8, s.maxY() - 8 - h, w, h),
        Rect(s.minX() - 8 - w, s.minY() + 8, w, h), Rect(s.minX() - 8 - w, s.maxY() - 8 - h, w, h)};
    if (allowsInside) {
        candidates.emplace_back(s.maxX() - w - 8, s.minY() + 8, w, h);
        candidates.emplace_back(s.maxX() - w - 8, s.maxY() - 8 - h, w, h);
    }
    auto inside = [&](const Rect& r) {
        return r.minX() >= u.minX() && r.maxX() <= u.maxX() && r.minY() >= u.minY() && r.maxY() <= u.maxY();
    };
    for (const Rect& c : candidates)
        if (inside(c)) return c;
    // Nothing fits unmoved, so each outside position is pushed into the area and kept only if it
    // clears the selection.
    if (!allowsInside) {
        for (size_t i = 0; i < 6; ++i) {
            const Rect c = clampedRect(candidates[i], u);
            if (!c.intersects(s)) return c;
        }
    }
    // As a last resort the panel may cover the selection.
    return clampedRect(candidates[0], u);
}

}  // namespace tarnix::SelectionToolbarState
