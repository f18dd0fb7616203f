/*
 * Turns a toolbar kind, a colour count and a frame into control rectangles, and places bars and
 * pop-ups on screen. A bar is sized first, then placed by one of the frame functions, and the
 * resulting frame goes to optionsToolbarLayout or verticalOptionsToolbarLayout. Sizing and layout
 * must be given the same kind and colour count, or the swatches will not match the space reserved
 * for them. No state is kept between calls, so offsets that appear in several functions have to be
 * changed together.
 */
#include "overlay/core/toolbar_state/options_toolbar_layout.h"

#include <algorithm>
#include <cmath>

#include "overlay/core/selection_geometry.h"

namespace tarnix::SelectionToolbarState {

using platform::Rect;
using platform::Size;
using OptionsKind = OptionsToolbarKind;

namespace {

constexpr double kSwatchPitch = 16;
constexpr double kSwatchSide = 12;

// The kinds refused here must stay the ones for which optionsSwatchStart gives no start: the bar
// height and the vertical palette ask this function, the horizontal swatches ask that one.
bool hasSwatches(OptionsKind kind) {
    return kind != OptionsKind::mosaic && kind != OptionsKind::magnifier && kind != OptionsKind::eraser;
}

bool hasStrokeWidths(OptionsKind kind) {
    return kind == OptionsKind::shape || kind == OptionsKind::arrow || kind == OptionsKind::brush ||
           kind == OptionsKind::marker || kind == OptionsKind::mosaic;
}

// A control of the horizontal bar: x offset from the frame's left edge, centred vertically.
Rect control(const Rect& f, double x, double w, double h = 20) {
    return Rect(f.minX() + x, f.midY() - h / 2, w, h);
}

}  // namespace

int optionsSwatchColumns(int count) {
    // Adding rows - 1 before dividing rounds up, so 11 swatches give (11 + 1) / 2 = 6 columns and
    // 20 give 10. A zero or negative count still yields one column.
    const int rows = count <= 10 ? 1 : 2;
    const int n = std::max(count, 0);
    return std::max(1, (n + rows - 1) / rows);
}

// Each start lies 20 to 24 points past the kind's last control in optionsToolbarLayout: shape's
// stroke style ends at 204 + 102 = 306 and its swatches begin at 329. Widening a control there
// means moving the start here, which also widens the bar.
std::optional<double> optionsSwatchStart(OptionsToolbarKind kind) {
    switch (kind) {
        case OptionsKind::shape:
            return 329;
        case OptionsKind::arrow:
        case OptionsKind::text:
            return 322;
        case OptionsKind::brush:
            return 214;
        case OptionsKind::marker:
            return 102;
        case OptionsKind::number:
            return 148;
        default:
            return std::nullopt;
    }
}

double optionsToolbarWidth(int colorCount, OptionsToolbarKind kind) {
    switch (kind) {
        case OptionsKind::mosaic:
            return 252;
        case OptionsKind::magnifier:
            return 146;
        case OptionsKind::eraser:
            return 100;
        default:
            break;
    }
    const int m = std::clamp(colorCount, 4, 20);
    // Mirrors colorSwatchRects: the columns, a 2-point gap, the custom swatch, then a 10-point
    // margin. Shape with ten colours gives 160 + 329 + 2 + 20 + 10 = 521. The start can be
    // dereferenced because the kinds without one have returned above.
    return kSwatchPitch * optionsSwatchColumns(m) + *optionsSwatchStart(kind) + 2 +
           (colorCount <= 10 ? 20 : 32) + 10;
}

double optionsToolbarHeight(int colorCount, OptionsToolbarKind kind) {
    if (!hasSwatches(kind)) return 28;
    return colorCount <= 10 ? 30 : 40;
}

std::vector<Rect> strokeWidthRects(const Rect& f) {
    return {control(f, 10, 20), control(f, 34, 20), control(f, 58, 20)};
}

std::optional<Rect> modeButtonRect(OptionsToolbarKind kind, const Rect& f) {
    switch (kind) {
        case OptionsKind::shape:
            return control(f, 130, 26);
        case OptionsKind::mosaic:
            return control(f, 88, 20);
        case OptionsKind::magnifier:
            return control(f, 10, 26);
        default:
            return std::nullopt;
    }
}

// Rebuilds both neighbours from the offsets of the eraser case in optionsToolbarLayout and centres
// the line between them. In a 100-point bar at x 0 the gap runs from 52 to 72, so the line starts
// at 62.25. Flooring first keeps that quarter-point fraction wherever the bar stands.
Rect eraserClearAllSeparatorRect(const Rect& f) {
    const Rect r = control(f, 32, 20);
    const Rect c = Rect(f.maxX() - 28, f.midY() - 10, 20, 20);
    return Rect(std::floor(r.maxX() + (c.minX() - r.maxX()) / 2) + 0.25, f.midY() - 6, 1.5, 12);
}

std::vector<Rect> colorSwatchRects(int count, OptionsToolbarKind kind, const Rect& f) {
    const auto start = optionsSwatchStart(kind);
    if (!start) return {};
    const int n = std::max(count, 0);
    const int k = optionsSwatchColumns(n);
    const double x0 = f.minX() + *start;
    std::vector<Rect> rects;
    rects.reserve(size_t(n) + 1);
    for (int i = 0; i < n; ++i) {
        if (n <= 10) {
            rects.emplace_back(x0 + kSwatchPitch * i, f.midY() - 6, kSwatchSide, kSwatchSide);
        } else {
            // Row 0 is the upper one because y grows upward: in a 40-point bar it spans 23 to 35
            // and row 1 spans 7 to 19. With 11 swatches, index 6 starts the second row.
            const int r = i / k, c = i % k;
            rects.emplace_back(x0 + kSwatchPitch * c, f.minY() + 23 - 16 * r, kSwatchSide, kSwatchSide);
        }
    }
    const double s = n <= 10 ? 20 : 32;
    // Placed after the last column rather than the last swatch, so a part-filled second row does
    // not shift it.
    rects.emplace_back(x0 + kSwatchPitch * k + 2, f.midY() - s / 2, s, s);
    return rects;
}

OptionsToolbarLayout optionsToolbarLayout(int colorCount, OptionsToolbarKind kind, const Rect& f) {
    OptionsToolbarLayout l;
    if (hasStrokeWidths(kind)) l.strokeWidths = strokeWidthRects(f);
    switch (kind) {
        case OptionsKind::shape:
            l.fillToggle = control(f, 90, 20);
            l.rectangleMode = modeButtonRect(kind, f);
            l.ellipseMode = control(f, 162, 22);
            l.strokeStyle = control(f, 204, 102);
            break;
        case OptionsKind::arrow:
            l.strokeStyle = control(f, 96, 94);
            l.startArrowType = control(f, 208, 42);
            l.endArrowType = control(f, 256, 42);
            break;
        case OptionsKind::brush:
            l.strokeStyle = control(f, 96, 94);
            break;
        case OptionsKind::marker:
            break;
        case OptionsKind::mosaic:
            l.rectangleMode = modeButtonRect(kind, f);
            break;
        case OptionsKind::text:
            l.textBold = control(f, 10, 22);
            l.textItalic = control(f, 38, 22);
            l.textFont = control(f, 80, 154);
            l.textSize = control(f, 254, 48);
            l.textSizes = {l.textSize};
            break;
        case OptionsKind::number:
            l.numberMarkType = control(f, 10, 48);
            l.numberSize = control(f, 78, 48);
            break;
        case OptionsKind::magnifier:
            l.rectangleMode = modeButtonRect(kind, f);
            l.ellipseMode = control(f, 42, 22);
            l.magnifierZoom = control(f, 78, 58);
            break;
        case OptionsKind::eraser:
            l.eraserPointMode = control(f, 8, 20);
            l.eraserRectangleMode = control(f, 32, 20);
            l.eraserClearAll = Rect(f.maxX() - 28, f.midY() - 10, 20, 20);
            l.eraserClearAllSeparator = eraserClearAllSeparatorRect(f);
            break;
    }
    l.colorSwatches = colorSwatchRects(colorCount, kind, f);
    return l;
}

// Has to equal the highest row index the kind uses in verticalOptionsToolbarLayout plus one;
// otherwise the swatches, which start below these rows, would cover controls or leave a gap.
int verticalOptionsRowCount(OptionsToolbarKind kind) {
    switch (kind) {
        case OptionsKind::arrow:
            return 4;
        case OptionsKind::shape:
        case OptionsKind::mosaic:
        case OptionsKind::text:
            return 3;
        case OptionsKind::marker:
            return 1;
        default:
            return 2;
    }
}

Size verticalOptionsToolbarSize(int colorCount, OptionsToolbarKind kind) {
    const int rows = verticalOptionsRowCount(kind);
    // The 1 is the custom swatch and the 3 rounds up to rows of four. Twenty colours need 24 / 4 =
    // 6 rows, so a shape palette is 3 * 26 + 8 + 6 * 12 = 158 high.
    const int swatchRows = hasSwatches(kind) ? (std::max(colorCount, 0) + 1 + 3) / 4 : 0;
    return Size(56, std::max(60.0, rows * 26.0 + 8 + swatchRows * 12.0));
}

// Here t is the height of the control rows above, so the first swatch row begins where the next
// control row would. The kind is not consulted; the caller decides whether swatches are wanted.
std::vector<Rect> verticalSwatchRects(int colorCount, const Rect& f, double t) {
    const int n = std::max(colorCount, 0);
    std::vector<Rect> rects;
    rects.reserve(size_t(n) + 1);
    for (int i = 0; i < n; ++i)
        rects.emplace_back(f.minX() + 4 + 12 * (i % 4), f.maxY() - 14 - t - 12 * (i / 4), 10, 10);
    // The custom strip takes the row after the last full row of four; when the last row is
    // not full it becomes the next cell of the grid instead, so that it covers no swatch.
    if (n % 4 == 0) {
        rects.emplace_back(f.minX() + 4, f.maxY() - 14 - t - 12 * (n / 4), f.width() - 8, 10);
    } else {
        rects.emplace_back(f.minX() + 4 + 12 * (n % 4), f.maxY() - 14 - t - 12 * (n / 4), 10, 10);
    }
    return rects;
}

OptionsToolbarLayout verticalOptionsToolbarLayout(int colorCount, OptionsToolbarKind kind, const Rect& f) {
    const double inner = f.width() - 8;
    auto rowY = [&](int k) { return f.maxY() - 24 - 26 * k; };
    auto triple = [&](int k) {
        // The 42 is three 14-point cells and the rest forms two gaps: in a 56-point palette inner
        // is 48 and g is 3, so the cells start at 4, 21 and 38.
        const double g = (inner - 42) / 2;
        std::vector<Rect> cells;
        for (int j = 0; j < 3; ++j) cells.emplace_back(f.minX() + 4 + j * (14 + g), rowY(k), 14, 20);
        return cells;
    };
    auto left = [&](int k) { return Rect(f.minX() + 4, rowY(k), 20, 20); };
    auto right = [&](int k) { return Rect(f.maxX() - 24, rowY(k), 20, 20); };
    auto full = [&](int k) { return Rect(f.minX() + 4, rowY(k), inner, 20); };
    OptionsToolbarLayout l;
    switch (kind) {
        case OptionsKind::shape: {
            l.strokeWidths = triple(0);
            const auto cells = triple(1);
            l.fillToggle = cells[0];
            l.rectangleMode = cells[1];
            l.ellipseMode = cells[2];
            l.strokeStyle = full(2);
            break;
        }
        case OptionsKind::arrow:
            l.strokeWidths = triple(0);
            l.strokeStyle = full(1);
            l.startArrowType = full(2);
            l.endArrowType = full(3);
            break;
        case OptionsKind::brush:
            l.strokeWidths = triple(0);
            l.strokeStyle = full(1);
            break;
        case OptionsKind::marker:
            l.strokeWidths = triple(0);
            break;
        // The mosaic borrows two fields from other kinds: fillToggle holds its type toggle and
        // strokeStyle its strength slider. Code reading these fields has to check the kind first.
        case OptionsKind::mosaic:
            l.strokeWidths = triple(0);
            l.rectangleMode = left(1);
            l.fillToggle = right(1);
            l.strokeStyle = full(2);
            break;
        case OptionsKind::text:
            l.textBold = left(0);
            l.textItalic = right(0);
            l.textFont = full(1);
            l.textSize = full(2);
            l.textSizes = {l.textSize};
            break;
        case OptionsKind::number:
            l.numberMarkType = full(0);
            l.numberSize = full(1);
            break;
        case OptionsKind::magnifier:
            l.rectangleMode = left(0);
            l.ellipseMode = right(0);
            l.magnifierZoom = full(1);
            break;
        case OptionsKind::eraser: {
            const double x = f.minX() + 4 + (inner - 20) / 2;
            l.eraserPointMode = Rect(x, rowY(0), 20, 20);
            l.eraserRectangleMode = Rect(x, rowY(1), 20, 20);
            break;
        }
    }
    if (hasSwatches(kind))
        l.colorSwatches = verticalSwatchRects(colorCount, f, 26.0 * verticalOptionsRowCount(kind));
    return l;
}

Rect mosaicTypeToggleRect(const Rect& f) {
    return Rect(f.minX() + 118, f.midY() - 10, 20, 20);
}

Rect mosaicValueSliderRect(const Rect& f) {
    return Rect(f.minX() + 148, f.midY() - 10, 94, 20);
}

Rect mosaicValueSliderTrackRect(const Rect& r) {
    // The width tells the two bars apart, with the same threshold as mosaicValueTextRect. The
    // horizontal 94-point control has its track from 8 to 62 and the number from 70; the palette's
    // 48-point one has them from 4 to 28 and from 32.
    if (r.width() <= 56) return Rect(r.minX() + 4, r.midY() - 2, std::max(r.width() - 24, 16.0), 4);
    return Rect(r.minX() + 8, r.midY() - 2, std::max(r.width() - 40, 24.0), 4);
}

Rect mosaicValueTextRect(const Rect& r) {
    const double width = r.width() <= 56 ? 16 : 24;
    return Rect(r.maxX() - width, r.minY(), width, r.height());
}

CornerRadiusPanelLayout cornerRadiusPanelLayout(const Rect& p, double labelWidth) {
    CornerRadiusPanelLayout parts;
    parts.valueBox = Rect(p.maxX() - 55, p.minY() + 3, 52, 24);
    const Rect& v = parts.valueBox;
    parts.up = Rect(v.maxX() - 17, v.midY(), 18, v.height() / 2);
    parts.down = Rect(v.maxX() - 17, v.minY(), 18, v.height() / 2);
    // The track stops 8 points before the value box: a 200-point panel with a 60-point label gives
    // 145 - 60 - 8 = 77. The panel must be wider than labelWidth + 63 for the track to have any
    // length.
    parts.track = Rect(p.minX() + labelWidth, p.minY() + 13, v.minX() - p.minX() - labelWidth - 8, 4);
    return parts;
}

Rect cornerRadiusOpenerRect(const Rect& button) {
    const double maxX = button.maxX() + 3, minY = button.minY() - 4;
    return Rect(maxX - 12, minY, 12, 12);
}

namespace {

Rect inset8(const Rect& area) {
    return Rect(area.minX() + 8, area.minY() + 8, std::max(area.width() - 16, 0.0),
                std::max(area.height() - 16, 0.0));
}

bool containsRect(const Rect& outer, const Rect& inner) {
    return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY() &&
           inner.maxY() <= outer.maxY();
}

// When the bar is wider than the area, hi falls below lo and lo wins, pinning the left edge. A
// plain std::clamp requires ordered bounds.
double clampX(double x, double lo, double hi) {
    return std::max(lo, std::min(x, std::max(lo, hi)));
}

}  // namespace

Rect optionsToolbarFrameBelow(const Rect& a, Size size, const Rect& area) {
    const Rect b = inset8(area);
    const double x = clampX(a.minX(), b.minX(), b.maxX() - size.width);
    const Rect below(x, a.minY() - 8 - size.height, size.width, size.height);
    // The whole rectangle must fit, touching edges included. In an area starting at y 0, an anchor
    // at 20 with a 30-point bar gives -18, under the inset bottom of 8, so the place above is
    // tried.
    if (containsRect(b, below)) return below;
    const Rect above(x, a.maxY() + 8, size.width, size.height);
    if (containsRect(b, above)) return above;
    return clampedRect(below, b);
}

Rect optionsToolbarFrameUnder(const Rect& r, Size size, const Rect& m, const Rect& area) {
    const Rect b = inset8(area);
    double x = r.midX() - size.width / 2;
    // A main toolbar at least as wide as the bar keeps it within its own span, and this test also
    // guarantees the ordered bounds std::clamp needs. Otherwise the inset area is the limit.
    if (m.width() >= size.width) {
        x = std::clamp(x, m.minX(), m.maxX() - size.width);
    } else {
        x = clampX(x, b.minX(), b.maxX() - size.width);
    }
    const Rect below(x, r.minY() - 8 - size.height, size.width, size.height);
    if (containsRect(b, below)) return below;
    const Rect above(x, r.maxY() + 8, size.width, size.height);
    if (containsRect(b, above)) return above;
    return clampedRect(below, b);
}

Rect verticalOptionsToolbarFrame(const Rect& p, Size size, const Rect& screen) {
    const Rect s = screen.insetBy(4, 4);
    const double rightX = p.maxX() + 4, leftX = p.minX() - 4 - size.width;
    double x;
    if (rightX + size.width <= s.maxX()) {
        x = rightX;
    } else if (leftX >= s.minX()) {
        x = leftX;
    } else {
        // With room on neither side the roomier one is taken, and a tie goes to the right.
        x = (p.minX() - s.minX() > s.maxX() - p.maxX()) ? leftX : rightX;
    }
    return clampedRect(Rect(x, p.maxY() - size.height, size.width, size.height), s);
}

Rect popupRect(const Rect& anchor, Size size, const Rect& area) {
    const Rect a = inset8(area);
    double y = anchor.minY() - 8 - size.height;
    // Only the bottom edge is tested: with an inset bottom of 8, an anchor at 50 and a 40-point
    // pop-up give 2, so it flips above. Whatever does not fit there is left to clampedRect.
    if (a.minY() > y) y = anchor.maxY() + 8;
    return clampedRect(Rect(anchor.midX() - size.width / 2, y, size.width, size.height), a);
}

std::vector<double> optionsStrokeWidths(OptionsToolbarKind kind) {
    switch (kind) {
        case OptionsToolbarKind::shape:
            return {2, 4, 7};
        case OptionsToolbarKind::arrow:
            return {3, 4, 6};
        case OptionsToolbarKind::brush:
            return {3, 5, 7};
        case OptionsToolbarKind::marker:
            return {14, 18, 22};
        case OptionsToolbarKind::mosaic:
            return {15, 25, 35};
        default:
            return {};
    }
}

}  // namespace tarnix::SelectionToolbarState
