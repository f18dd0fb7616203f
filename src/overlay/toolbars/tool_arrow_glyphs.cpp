// The line-end glyphs of the arrow tool's pickers and menus: a short line with its end drawn
// at one side, or the arrowhead alone, and the closed picker control around it.

#include <algorithm>

#include "annotation/capture_arrow_vector_geometry.h"
#include "overlay/core/selection_geometry.h"
#include "overlay/core/toolbar_state/toolbar_geometry.h"
#include "overlay/toolbars/main_toolbar.h"
#include "overlay/toolbars/options_toolbar.h"

namespace tarnix {

using platform::Color;
using platform::GraphicsContext;
using platform::Path;
using platform::Point;
using platform::Rect;
using A = CaptureArrowType;

// The three head-only types are scaled to the rectangle and ignore the line width w; the other
// types draw a line whose end mark grows with w. Mirroring is done by choosing the side and the
// sign, not by transforming the context.
void OptionsToolbar::drawArrowTypeGlyph(GraphicsContext& g, CaptureArrowType type, bool pointsRight,
                                        const Color& color, const Rect& rect, double w) {
    const Rect r = rect.standardized();
    g.saveGState();
    g.setFillColor(color);
    g.setStrokeColor(color);
    if (type == A::normal || type == A::solidArrow || type == A::hollowArrow) {
        // The tighter of height and width sets the scale, with 0.6 as the floor. An 18 by 10
        // rectangle gives min(8/8, 16/16) = 1, which puts the head's anchor 8 from the middle, 1
        // short of the edge.
        const double s = std::max(std::min((r.height() - 2) / 8, (r.width() - 2) / 16), 0.6);
        const double d = pointsRight ? 1 : -1;
        const auto head = CaptureArrowVectorGeometry::headBezierPath(
            type, Point(r.midX() + 8 * d * s, r.midY()), Point(d, 0), s);
        // A type without a head path draws nothing, but the saved state must still be restored
        // before the early return.
        if (head) g.fillPath(head->path, head->fillRule);
        g.restoreGState();
        return;
    }
    // The line stops 5 short of the pointed side, and the end mark is placed from this x.
    const double e = pointsRight ? r.maxX() - 5 : r.minX() + 5;
    Path line;
    line.moveTo({pointsRight ? r.minX() : r.maxX(), r.midY()});
    line.lineTo({e, r.midY()});
    g.setLineWidth(w);
    g.setLineCap(platform::LineCap::round);
    g.setLineJoin(platform::LineJoin::round);
    g.strokePath(line);
    if (type == A::bar) {
        // The minimums keep the marks readable on thin lines. At w = 1.6 the half-height would be
        // 3.36, so 4 is used.
        const double u = std::max(2.1 * w, 4.0);
        Path bar;
        bar.moveTo({e, r.midY() + u});
        bar.lineTo({e, r.midY() - u});
        g.setLineWidth(std::max(w, 1.5));
        // A butt cap keeps the bar exactly 2u tall; the round cap set for the line would lengthen
        // it.
        g.setLineCap(platform::LineCap::butt);
        g.strokePath(bar);
    } else if (type == A::dot) {
        const double radius = std::max(1.45 * w, 3.0);
        g.fillEllipse(Rect(e - radius, r.midY() - radius, 2 * radius, 2 * radius));
    } else if (type == A::diamond) {
        // The sign makes the diamond reach back over the line from its tip at e, whichever way it
        // points. At w = 1.6 the length is 8, not 5.44.
        const double length = std::max(3.4 * w, 8.0) * (pointsRight ? 1 : -1);
        const double h = std::max(1.6 * w, 3.5);
        g.fillPath(Path::polygon({{e, r.midY()},
                                  {e - length / 2, r.midY() + h},
                                  {e - length, r.midY()},
                                  {e - length / 2, r.midY() - h}}));
    }
    g.restoreGState();
}

void OptionsToolbar::drawArrowTypePicker(GraphicsContext& g, CaptureArrowType type, bool pointsRight,
                                         const Rect& rect) {
    constexpr Color kControlBackground{1, 1, 1, 1};
    constexpr Color kSeparator{0, 0, 0, 0.1};
    constexpr Color kLabel{0, 0, 0, 0.85};
    const Rect c = rect.standardized();
    g.saveGState();
    const Path box = Path::roundedRect(c, 4, 4);
    g.setFillColor(kControlBackground);
    g.fillPath(box);
    g.setStrokeColor(kSeparator);
    g.setLineWidth(1);
    g.strokePath(box);
    drawArrowTypeGlyph(g, type, pointsRight, kLabel, SelectionToolbarState::arrowTypeGlyphRect(c), 1.6);
    const Rect t(c.maxX() - 10, c.midY() - 2.5, 6, 4);
    // The glyph restored the state it saved, so the fill is the white background again here.
    // Without this the triangle would vanish into the box.
    g.setFillColor(kLabel);
    g.fillPath(Path::polygon({{t.minX(), t.maxY()}, {t.maxX(), t.maxY()}, {t.midX(), t.minY()}}));
    g.restoreGState();
}

}  // namespace tarnix
