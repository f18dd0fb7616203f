/*
 * Draws annotations, whose geometry is in points, into a y-up pixel context, and works out how far
 * each drawing reaches. drawAnnotation picks one routine by kind and payload; the shape, brush and
 * marker routines here convert geometry with toPixels and scale widths by the average of the two
 * scales, between a saved and a restored graphics state. Sketch strokes take a longer path: an
 * outline becomes a point list, sketchJitter displaces the points, and the result is stroked as a
 * polygon. Separately, visualBounds gives extents in points, and dependencyRegion walks the
 * annotation list backwards over them to grow the area a partial render needs. No state is held
 * here between calls.
 */
#include "annotation/annotation_drawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "annotation/arrow_drawing.h"
#include "annotation/capture_arrow_vector_geometry.h"
#include "annotation/magnifier.h"
#include "annotation/number_mark.h"
#include "annotation/text_annotation.h"
#include "annotation/watermark_renderer.h"
#include "settings/selection_toolbar_state.h"

namespace tarnix::CaptureAnnotationRenderer {

using platform::Point;
using platform::Rect;

namespace {

// Largest gap between neighbouring samples on a straight sketch edge, in the units of the geometry
// passed in, which are pixels when drawShape calls.
constexpr double kSketchSpacing = 7;

Point toPixels(Point p, double sx, double sy) {
    return {p.x * sx, p.y * sy};
}

Rect toPixels(const Rect& r, double sx, double sy) {
    Rect s = r.standardized();
    return Rect(s.origin.x * sx, s.origin.y * sy, s.size.width * sx, s.size.height * sy).standardized();
}

platform::Path closedPolyline(const std::vector<Point>& points) {
    if (points.empty()) return {};
    return platform::Path::polygon(points, true);
}

void drawShape(const CaptureAnnotation& a, platform::GraphicsContext& ctx, double sx, double sy, double avg) {
    const CaptureAnnotationStyle& s = a.style;
    // Strokes are centred on their path, so moving in by half the width keeps the outer edge on
    // the annotation's rectangle: a 100 x 60 rectangle with stroke 4 is traced as 96 x 56.
    Rect inset = a.rect.standardized().insetBy(s.strokeWidth / 2, s.strokeWidth / 2);
    if (inset.isNull()) return;  // narrower than its own stroke: nothing left to draw
    const Rect r = toPixels(inset, sx, sy);
    const bool isRectangle = a.kind == CaptureAnnotationKind::rectangle;
    platform::Path shape =
        isRectangle
            ? (s.cornerRadius > 0 ? platform::Path::roundedRect(r, s.cornerRadius * sx, s.cornerRadius * sy)
                                  : platform::Path::rect(r))
            : platform::Path::ellipse(r);
    ctx.saveGState();
    // The fill goes first so that the stroke covers its edge. It uses the smooth shape even for
    // sketch patterns; just the stroke wobbles.
    if (s.fillEnabled) {
        ctx.setFillColor(sRGBCGColor(s.fillColor));
        ctx.fillPath(shape, platform::FillRule::nonZero);
    }
    const double w = avg * s.strokeWidth;
    platform::Path stroke = shape;
    if (s.strokePattern == CaptureStrokePattern::sketchSolid ||
        s.strokePattern == CaptureStrokePattern::sketchDashed) {
        std::vector<Point> outline;
        // A shape with no width or height leaves the outline empty, so closedPolyline returns an
        // empty path and the sketch stroke draws nothing.
        if (r.width() > 0 && r.height() > 0) {
            // The outline functions take a single radius, hence the average scale here, while the
            // smooth path above has separate x and y radii.
            const double radius = s.cornerRadius * avg;
            if (isRectangle && radius > 0)
                outline = roundedRectangleOutline(r, radius);
            else if (isRectangle)
                outline = rectangleOutline(r);
            else
                outline = ellipseOutline(r);
        }
        stroke = closedPolyline(sketchJitter(outline, w));
    }
    applyStrokeStyle(ctx, s, avg);
    ctx.strokePath(stroke);
    ctx.restoreGState();
}

void drawBrush(const CaptureAnnotation& a, platform::GraphicsContext& ctx, double sx, double sy, double avg) {
    // The empty check must come before points.front(), which is undefined on an empty list.
    if (!a.brushPath || a.brushPath->points.empty()) return;
    const auto& points = a.brushPath->points;
    ctx.saveGState();
    applyStrokeStyle(ctx, a.style, avg);
    platform::Path path;
    Point first = toPixels(points.front(), sx, sy);
    path.moveTo(first);
    if (points.size() == 1)
        path.lineTo({first.x + 0.01, first.y + 0.01});  // a click shows as a round dot
    else
        for (size_t i = 1; i < points.size(); ++i) path.lineTo(toPixels(points[i], sx, sy));
    ctx.strokePath(path);
    ctx.restoreGState();
}

void drawMarker(const CaptureAnnotation& a, platform::GraphicsContext& ctx, const platform::Image& source,
                double sx, double sy, double avg) {
    if (!a.markerLine) return;
    ctx.saveGState();
    const bool dark = markerBackgroundIsDark(source, a.markerLine->start, a.markerLine->end, sx, sy);
    platform::Color color = a.style.strokeColor;
    // On a dark background multiply would leave the highlight almost invisible, so a faint normal
    // blend lightens it instead. A stroke colour that is itself nearly black becomes white first,
    // or it would not show. On a light background, full-strength multiply tints the paper and
    // leaves dark text readable. Both branches replace the alpha stored in the style.
    if (dark) {
        if (luminance(color) < 0.18) color = platform::Color::white();
        color = color.withAlpha(0.15);
        ctx.setBlendMode(platform::BlendMode::normal);
    } else {
        color = color.withAlpha(1.0);
        ctx.setBlendMode(platform::BlendMode::multiply);
    }
    const double w = avg * a.style.strokeWidth;
    ctx.setStrokeColor(sRGBCGColor(color));
    ctx.setFillColor(sRGBCGColor(color));
    ctx.setLineWidth(w);
    ctx.setLineJoin(platform::LineJoin::round);
    ctx.setLineCap(platform::LineCap::round);
    // Clears the dash pattern, since a highlighter is solid whatever the context was set to
    // before.
    ctx.setLineDash(0, {});
    Point p0 = toPixels(a.markerLine->start, sx, sy), p1 = toPixels(a.markerLine->end, sx, sy);
    // A line shorter than half a pixel is drawn as a filled circle one stroke width across, which
    // is why the fill colour is set above as well.
    if (std::hypot(p1.x - p0.x, p1.y - p0.y) < 0.5) {
        ctx.fillEllipse(Rect(p0.x - w / 2, p0.y - w / 2, w, w));
    } else {
        platform::Path line;
        line.moveTo(p0);
        line.lineTo(p1);
        ctx.strokePath(line);
    }
    ctx.restoreGState();
}

// Fractional part counted up from the floor, so negative input also gives a non-negative result:
// -0.25 gives 0.75. sketchJitter relies on this because its sine values have either sign.
double fraction(double v) {
    return v - std::floor(v);
}

// Turns the four corners about the centre by an angle in radians and returns the upright box
// around them. A 100 x 20 box turned by a quarter circle becomes 20 x 100 about the same centre.
Rect rotatedBounds(const Rect& b, double angle) {
    const double cx = b.midX(), cy = b.midY(), c = std::cos(angle), s = std::sin(angle);
    const Point corners[4] = {
        {b.minX(), b.minY()}, {b.maxX(), b.minY()}, {b.minX(), b.maxY()}, {b.maxX(), b.maxY()}};
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (Point p : corners) {
        double dx = p.x - cx, dy = p.y - cy;
        double x = cx + dx * c - dy * s, y = cy + dx * s + dy * c;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// The stroke width as the extent computations use it: limited to 0...512, 64 when not finite.
double safeWidth(double w) {
    return std::isfinite(w) ? std::clamp(w, 0.0, 512.0) : 64.0;
}

bool isMosaic(CaptureAnnotationKind kind) {
    return kind == CaptureAnnotationKind::mosaicStroke || kind == CaptureAnnotationKind::mosaicRectangle;
}

Rect spanned(Point a, Point b) {
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

}  // namespace

void applyStrokeStyle(platform::GraphicsContext& ctx, const CaptureAnnotationStyle& s, double avg) {
    ctx.setStrokeColor(sRGBCGColor(s.strokeColor));
    ctx.setLineWidth(avg * s.strokeWidth);
    ctx.setLineJoin(platform::LineJoin::round);
    ctx.setLineCap(platform::LineCap::round);
    // The pattern is built from the unscaled width in points and then scaled once. Passing the
    // pixel width and multiplying as well would apply the scale twice.
    auto dashes = dashPattern(s.strokePattern, s.strokeWidth);
    for (double& d : dashes) d *= avg;
    ctx.setLineDash(0, std::move(dashes));
}

void drawAnnotation(const CaptureAnnotation& a, platform::GraphicsContext& ctx, const platform::Image& source,
                    double sx, double sy, double ox, double oy, double cw, double ch) {
    const double avg = (sx + sy) / 2;
    if (a.watermark && a.kind == CaptureAnnotationKind::watermark) {
        ctx.saveGState();
        // The watermark is laid out in points from the unscaled rectangle, so the context is
        // scaled instead of the geometry.
        ctx.scale(sx, sy);
        WatermarkRenderer::draw(*a.watermark, ctx, a.rect);
        ctx.restoreGState();
        return;
    }
    if (isMosaic(a.kind)) return;
    if (a.kind == CaptureAnnotationKind::magnifier) {
        drawMagnifier(a, ctx, source, sx, sy, ox, oy, cw, ch);
        return;
    }
    // Tested before the switch, so an annotation carrying a number mark type is drawn as a number
    // mark even if its kind names another shape. A numberSequence without that type still reaches
    // drawNumberMark below.
    if (a.numberMarkType) {
        drawNumberMark(a, ctx, sx, sy);
        return;
    }
    switch (a.kind) {
        case CaptureAnnotationKind::arrowLine:
            drawArrowLine(a, ctx, sx, sy, avg);
            break;
        case CaptureAnnotationKind::brush:
            drawBrush(a, ctx, sx, sy, avg);
            break;
        case CaptureAnnotationKind::marker:
            drawMarker(a, ctx, source, sx, sy, avg);
            break;
        case CaptureAnnotationKind::text:
            drawTextAnnotation(a, ctx, sx, sy);
            break;
        case CaptureAnnotationKind::numberSequence:
            drawNumberMark(a, ctx, sx, sy);
            break;
        case CaptureAnnotationKind::rectangle:
        case CaptureAnnotationKind::ellipse:
            drawShape(a, ctx, sx, sy, avg);
            break;
        // A watermark annotation without its payload ends up here and draws nothing.
        default:
            break;
    }
}

platform::Color sRGBCGColor(const platform::Color& color) {
    return color;
}

// Weighted sum of the stored components with no gamma conversion; the weights add up to 1. Pure
// blue gives 0.0722, so it counts as dark both for a sampled background (below 0.12) and for a
// marker colour (below 0.18).
double luminance(const platform::Color& c) {
    return 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue;
}

bool markerBackgroundIsDark(const platform::Image& image, Point from, Point to, double sx, double sy) {
    if (image.isNull()) return false;
    const int W = image.pixelWidth(), H = image.pixelHeight();
    int dark = 0;
    for (int j = 0; j <= 16; ++j) {
        const double t = j / 16.0;
        const double x = from.x + t * (to.x - from.x), y = from.y + t * (to.y - from.y);
        // Image rows count down from the top while y grows upward, hence the flip: with H = 100
        // and sy = 2, y = 10 falls on row 80. y = 0 gives row H, one past the last, which the
        // clamp below pulls back.
        const double column = std::round(x * sx), row = std::round(H - y * sy);
        // A non-finite position cannot be converted to int. Skipped samples count as not dark,
        // because the threshold stays at 12 however many were read.
        if (!std::isfinite(column) || !std::isfinite(row)) continue;
        const int px = int(std::clamp(column, 0.0, double(W - 1)));
        const int py = int(std::clamp(row, 0.0, double(H - 1)));
        auto color = SelectionToolbarState::bitmapColor(px, py, image);
        if (!color) continue;
        if (luminance(*color) < 0.12) ++dark;
    }
    return dark >= 12;
}

// Splits the segment into equal steps no longer than d, unless the cap of a million steps is
// reached. A length of 20 with d = 7 gives 3 steps of about 6.67, so points at 0, 6.67 and 13.33,
// plus 20 when the end is included. A zero length or a non-finite count still gives one step, so
// the start point is present.
std::vector<Point> segmentPoints(Point a, Point b, double d, bool includingEnd) {
    double wanted = std::ceil(std::hypot(b.x - a.x, b.y - a.y) / d);
    int n = std::isfinite(wanted) ? int(std::clamp(wanted, 1.0, 1.0e6)) : 1;
    std::vector<Point> points;
    for (int j = 0; j < n + (includingEnd ? 1 : 0); ++j) {
        double t = double(j) / n;
        points.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
    }
    return points;
}

std::vector<Point> rectangleOutline(const Rect& r) {
    const Point corners[5] = {{r.minX(), r.maxY()},
                              {r.maxX(), r.maxY()},
                              {r.maxX(), r.minY()},
                              {r.minX(), r.minY()},
                              {r.minX(), r.maxY()}};
    std::vector<Point> points;
    for (int i = 0; i < 4; ++i) {
        // Each side leaves out its end, which the next side supplies as its start. A corner listed
        // twice would be jittered by two different indexes and show as a small spur.
        auto side = segmentPoints(corners[i], corners[i + 1], kSketchSpacing, false);
        points.insert(points.end(), side.begin(), side.end());
    }
    return points;
}

std::vector<Point> roundedRectangleOutline(const Rect& r, double c) {
    // The radius is limited to half the shorter side, so opposite arcs cannot overlap.
    const double rho = std::min({r.width() / 2, r.height() / 2, c});
    if (!(rho > 0)) return rectangleOutline(r);
    // Arc steps are at most about 5 units long, with at least two per corner: radius 20 gives
    // ceil(6.28) = 7 steps.
    const int m = std::max(int(std::ceil((std::numbers::pi / 2) * rho / 5)), 2);
    std::vector<Point> points;
    auto side = [&](Point a, Point b) {
        auto s = segmentPoints(a, b, kSketchSpacing, false);
        points.insert(points.end(), s.begin(), s.end());
    };
    // Sweeps a quarter turn clockwise from theta0 and omits the last point, because the following
    // side begins there. When the radius uses up a whole side, that side has zero length but still
    // yields its one point, so the outline has no gap.
    auto arc = [&](Point centre, double theta0) {
        for (int j = 0; j < m; ++j) {
            double theta = theta0 - (double(j) / m) * std::numbers::pi / 2;
            points.push_back({centre.x + rho * std::cos(theta), centre.y + rho * std::sin(theta)});
        }
    };
    const double x0 = r.minX(), x1 = r.maxX(), y0 = r.minY(), y1 = r.maxY();
    side({x0 + rho, y1}, {x1 - rho, y1});
    arc({x1 - rho, y1 - rho}, std::numbers::pi / 2);
    side({x1, y1 - rho}, {x1, y0 + rho});
    arc({x1 - rho, y0 + rho}, 0);
    side({x1 - rho, y0}, {x0 + rho, y0});
    arc({x0 + rho, y0 + rho}, -std::numbers::pi / 2);
    side({x0, y0 + rho}, {x0, y1 - rho});
    arc({x0 + rho, y1 - rho}, std::numbers::pi);
    return points;
}

std::vector<Point> ellipseOutline(const Rect& r) {
    // About one point per 3 units of width plus height, and at least 40 so that small ellipses
    // stay round: 300 x 150 gives 150 points, 60 x 30 gives 40.
    double wanted = std::ceil((r.width() + r.height()) / 3);
    int n = std::isfinite(wanted) ? int(std::clamp(wanted, 40.0, 1.0e6)) : 40;
    std::vector<Point> points;
    points.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        double theta = 2 * std::numbers::pi * i / n;
        points.push_back(
            {r.midX() + (r.width() / 2) * std::cos(theta), r.midY() + (r.height() / 2) * std::sin(theta)});
    }
    return points;
}

std::vector<Point> sketchJitter(const std::vector<Point>& points, double amplitude) {
    double a = 0.35 * amplitude;
    // Limits the wobble for thin and thick strokes: amplitude 4 gives 1.4, amplitude 10 would give
    // 3.5 and is held at 2.2. NaN needs its own test because std::clamp would pass it through.
    a = std::isnan(a) ? 0.7 : std::clamp(a, 0.7, 2.2);
    std::vector<Point> out;
    out.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const double k = double(i + 1) * 12.9898;
        // The sine scaled by a large factor and cut to its fraction acts as a repeatable
        // pseudo-random number. It is then mapped from 0...1 to -1...1, so with a = 1.4 a point
        // moves up to 0.77 sideways and 1.4 vertically.
        const double fx = fraction(std::sin(k + 14.86427) * 43758.5453);
        const double fy = fraction(std::sin(k + 57.11009) * 43758.5453);
        out.push_back({points[i].x + (2 * fx - 1) * a * 0.55, points[i].y + (2 * fy - 1) * a});
    }
    return out;
}

// The end points are displaced like the others, so the path may start and finish slightly off the
// given positions.
platform::Path sketchLinePath(Point from, Point to, double amplitude) {
    auto points = sketchJitter(segmentPoints(from, to, kSketchSpacing, true), amplitude);
    return platform::Path::polygon(points, false);
}

Rect visualBounds(const CaptureAnnotation& a) {
    if (a.kind == CaptureAnnotationKind::watermark) return a.rect.standardized();
    Rect b = a.rect.standardized();
    if (a.arrowLine) {
        const auto& l = *a.arrowLine;
        b = b.unionWith(boundingRect({l.start, l.end, l.control}));
    }
    if (a.brushPath) b = b.unionWith(boundingRect(a.brushPath->points));
    if (a.markerLine) b = b.unionWith(spanned(a.markerLine->start, a.markerLine->end));
    if (a.mosaicStroke) b = b.unionWith(boundingRect(a.mosaicStroke->points));
    // Arrow heads can stick out beyond the line, so a square of each head's reach is added around
    // its end.
    if (a.kind == CaptureAnnotationKind::arrowLine && a.arrowLine) {
        const auto& l = *a.arrowLine;
        const double rs = arrowHeadReach(l.startArrowType, a.style.strokeWidth);
        const double re = arrowHeadReach(l.endArrowType, a.style.strokeWidth);
        b = b.unionWith(Rect(l.start.x - rs, l.start.y - rs, 2 * rs, 2 * rs));
        b = b.unionWith(Rect(l.end.x - re, l.end.y - re, 2 * re, 2 * re));
    }
    // Rotation comes before the margin, so the margin is added evenly around the turned box.
    if (a.rotationAngle != 0) b = rotatedBounds(b, a.rotationAngle);
    const double safe = safeWidth(a.style.strokeWidth);
    // The largest applicable margin wins. Stroke width 3 gives 6, text of size 20 raises it to 60,
    // and a mosaic of value 10 with width 20 gets max(40, 20 + 40) = 60.
    double margin = std::max(2 * safe, 4.0);
    if (a.kind == CaptureAnnotationKind::text) margin = std::max(margin, 3 * a.style.textSize);
    if (a.mosaicRedaction) margin = std::max(margin, safe + 4.0 * std::max(a.mosaicRedaction->value, 1));
    return b.insetBy(-margin, -margin);
}

DependencyRegion dependencyRegion(const Rect& rect, const std::vector<CaptureAnnotation>& annotations,
                                  double W, double H) {
    const Rect canvas(0, 0, W, H);
    Rect region = rect.standardized().intersection(canvas);
    std::vector<Rect> bounds;
    std::vector<bool> direct;
    bounds.reserve(annotations.size());
    for (const auto& a : annotations) {
        bounds.push_back(visualBounds(a).intersection(canvas));
        direct.push_back(bounds.back().intersects(region));
    }
    DependencyRegion result;
    // Going from last to first lets the area added for one annotation pull in those earlier in the
    // list, whose output it may read. A forward walk would test the earlier ones before the region
    // had grown.
    for (size_t k = annotations.size(); k-- > 0;) {
        const CaptureAnnotation& a = annotations[k];
        if (!direct[k] && !bounds[k].intersects(region)) continue;
        result.annotationIDs.insert(a.id);
        std::optional<Rect> source;
        // Mosaics and magnifiers are the kinds that enlarge the region, since they read pixels
        // outside the part being rendered. Others just have their id recorded.
        if (isMosaic(a.kind)) {
            Rect overlap = region.intersection(bounds[k]);
            if (!overlap.isNull() && !overlap.isEmpty()) {
                const bool blur =
                    a.mosaicRedaction && a.mosaicRedaction->type == CaptureMosaicRedactionType::gaussianBlur;
                const int value = a.mosaicRedaction ? a.mosaicRedaction->value : 1;
                // Reach of the effect around a pixel. For value 10 and stroke width 20 the pad is
                // 50 with a Gaussian blur and 60 otherwise; a missing redaction counts as value 1.
                const double pad = std::max(value, 1) * (blur ? 3.0 : 4.0) + safeWidth(a.style.strokeWidth);
                // When the mosaic exceeds the overlap by no more than the pad on both sides, it is
                // taken whole. With pad 60 and a 100 x 100 overlap, that covers mosaics up to 220
                // x 220; larger ones contribute just the padded overlap, clipped to their bounds.
                if (bounds[k].height() <= overlap.height() + 2 * pad &&
                    bounds[k].width() <= overlap.width() + 2 * pad)
                    source = bounds[k];
                else
                    source = overlap.insetBy(-pad, -pad).intersection(bounds[k]);
            }
        } else if (a.kind == CaptureAnnotationKind::magnifier) {
            // The magnifier shows pixels from elsewhere on the canvas, so the area it enlarges is
            // added. Without a geometry the region stays as it was.
            auto geometry =
                magnifierGeometry(a.rect.standardized(), a.magnifierZoom.value_or(kMagnifierDefaultZoom),
                                  canvas, kMagnifierSourceShift, kMagnifierDestinationLift);
            if (geometry) source = geometry->source;
        }
        // The union is one rectangle, so it also takes in the space between: x 0...100 joined with
        // 300...400 becomes 0...400, and earlier annotations in the gap are then included too.
        if (source) region = region.unionWith(*source).intersection(canvas);
    }
    Rect final = region.intersection(canvas);
    result.rect = final.isNull() ? final : final.integral();
    return result;
}

}  // namespace tarnix::CaptureAnnotationRenderer
