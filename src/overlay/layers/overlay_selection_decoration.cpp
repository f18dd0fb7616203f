/*
 * Draws the marks around a selected annotation, the small glyphs of the overlay's buttons and the
 * text of the selection's size label. The free functions take a rectangle or point already in view
 * space and paint in layers, usually white beneath blue, so later fills cover earlier ones. The
 * view's methods convert the annotation to view space, choose outline and handles by its kind, and
 * pass the resulting rectangles to those functions. Most drawing functions save and restore the
 * graphics state around their changes; strokeRound and drawChromeButtonBackground leave theirs set
 * for the caller.
 */
#include "overlay/layers/overlay_selection_decoration.h"

#include <QLocale>
#include <cmath>
#include <numbers>

#include "overlay/layers/overlay_layer_geometry.h"
#include "overlay/selection/selection_overlay_view.h"

namespace tarnix {

using platform::Color;
using platform::Path;
using platform::Point;
using platform::Rect;
using namespace decoration;

namespace {

constexpr double kPi = std::numbers::pi;

// The saved state confines the dash pattern to this stroke; otherwise later solid strokes in the
// same context would come out dashed.
void strokeDashed(platform::GraphicsContext& g, const Path& path, double width, std::vector<double> dashes) {
    g.saveGState();
    g.setStrokeColor(kSystemBlue);
    g.setLineWidth(width);
    g.setLineDash(0, std::move(dashes));
    g.strokePath(path);
    g.restoreGState();
}

// Raises a quadratic curve to a cubic of the same shape by placing both control points two thirds
// of the way from an end to c. For s (0,0), c (3,6), e (6,0) they are (2,4) and (4,4), and both
// forms pass through (3,3) halfway.
Path quadraticAsCubic(Point s, Point c, Point e) {
    Path p;
    p.moveTo(s);
    p.cubicTo({s.x + 2.0 / 3 * (c.x - s.x), s.y + 2.0 / 3 * (c.y - s.y)},
              {e.x + 2.0 / 3 * (c.x - e.x), e.y + 2.0 / 3 * (c.y - e.y)}, e);
    return p;
}

}  // namespace

// Colour, width, caps, joins and the cleared dash stay set afterwards, so the callers here wrap it
// in their own saved state. Clearing the dash keeps a pattern set earlier from breaking up a
// glyph.
void strokeRound(platform::GraphicsContext& g, const Path& path, const Color& color, double width) {
    g.setStrokeColor(color);
    g.setLineWidth(width);
    g.setLineCap(platform::LineCap::round);
    g.setLineJoin(platform::LineJoin::round);
    g.setLineDash(0, {});
    g.strokePath(path);
}

void drawDeleteBadge(platform::GraphicsContext& g, const Rect& r) {
    g.saveGState();
    g.setFillColor(Color::white());
    // A negative inset enlarges the circle, so a white ring one point wide remains visible around
    // the blue one drawn over it.
    g.fillEllipse(r.insetBy(-1, -1));
    g.setFillColor(kSystemBlue);
    g.fillEllipse(r);
    Path cross;
    cross.moveTo({r.minX() + 4, r.minY() + 4});
    cross.lineTo({r.maxX() - 4, r.maxY() - 4});
    cross.moveTo({r.minX() + 4, r.maxY() - 4});
    cross.lineTo({r.maxX() - 4, r.minY() + 4});
    strokeRound(g, cross, Color::white(), 1.6);
    g.restoreGState();
}

void drawHandleKnobsAndDeleteBadge(platform::GraphicsContext& g, CaptureAnnotationKind kind, const Rect& rect,
                                   double rotation) {
    const std::vector<Point> points = resizeHandlePoints(rect, rotation);
    g.saveGState();
    // Width and dash are set once for the whole loop. The delete badge changes both, but restores
    // its state before returning, so the knobs after it still get a one-point outline.
    g.setLineWidth(1);
    g.setLineDash(0, {});
    for (size_t i = 0; i < points.size(); ++i) {
        // On a text annotation the handle point at index 2 gives its place to the delete badge.
        // The order of resizeHandlePoints therefore decides where the badge appears.
        if (kind == CaptureAnnotationKind::text && i == 2) {
            drawDeleteBadge(g, squareAround(points[i], kDeleteBadgeSide));
            continue;
        }
        const Rect knob = squareAround(points[i], kResizeKnobSide);
        g.setFillColor(kSystemBlue);
        g.fillEllipse(knob);
        g.setStrokeColor(Color::white());
        g.strokeEllipse(knob);
    }
    g.restoreGState();
}

void drawControlKnob(platform::GraphicsContext& g, Point at, double radius) {
    const Rect knob = squareAround(at, 2 * radius);
    g.saveGState();
    g.setFillColor(kSystemBlue);
    g.fillEllipse(knob);
    g.setStrokeColor(Color::white());
    g.setLineWidth(1);
    g.setLineDash(0, {});
    g.strokeEllipse(knob);
    g.restoreGState();
}

void drawRotationHandleGlyph(platform::GraphicsContext& g, const Rect& r) {
    g.saveGState();
    g.setFillColor(Color::white());
    g.fillEllipse(r.insetBy(-1.5, -1.5));
    const Point c(r.midX(), r.midY());
    const double radius = r.width() * 0.32;
    Path arc;
    // The arc runs counter-clockwise from 108 to 405 degrees, a sweep of 297, and leaves a gap for
    // the arrowhead at 45 degrees.
    arc.addArc(c, radius, kPi * 0.6, kPi * 2.25, false);
    strokeRound(g, arc, kSystemBlue, 1.4);
    const double a = kPi * 2.25;
    const Point tip(c.x + radius * std::cos(a), c.y + radius * std::sin(a));
    const Point along(-std::sin(a), std::cos(a));  // counter-clockwise tangent
    const Point out(std::cos(a), std::sin(a));
    const double k = r.width() * 0.22;
    g.setFillColor(kSystemBlue);
    // The arc's end is the middle of the arrowhead's base, and the point lies k further along the
    // tangent. For a width of 20 the radius is 6.4, k is 4.4, and the base reaches 3.52 to either
    // side.
    g.fillPath(Path::polygon({{tip.x + along.x * k, tip.y + along.y * k},
                              {tip.x + out.x * k * 0.8, tip.y + out.y * k * 0.8},
                              {tip.x - out.x * k * 0.8, tip.y - out.y * k * 0.8}}));
    g.restoreGState();
}

void drawNumberMarkDeleteControl(platform::GraphicsContext& g, bool enabled, const Rect& r) {
    g.saveGState();
    g.setFillColor(Color::white());
    g.fillEllipse(r.insetBy(-1, -1));
    g.setFillColor(enabled ? kSystemBlue : kDisabled);
    g.fillEllipse(r);
    drawCenteredBoldText(g, "\u00d7", Color::white(), r.insetBy(2, 2));
    g.restoreGState();
}

// The horizontal bar serves both signs, and increment adds the vertical one to make a plus. With a
// 16-point square, the inset of 4.5 leaves bars 7 points long. Border and sign share one colour,
// so a disabled control changes as a whole.
void drawNumberMarkStepControl(platform::GraphicsContext& g, bool increment, bool enabled, const Rect& r) {
    const Color color = enabled ? kSystemBlue : kDisabled;
    g.saveGState();
    g.setFillColor(Color::white());
    g.fillRect(r);
    g.setStrokeColor(color);
    g.setLineWidth(1.2);
    g.setLineDash(0, {});
    g.strokeRect(r.insetBy(1, 1));
    const Rect bar = r.insetBy(4.5, 4.5);
    Path sign;
    sign.moveTo({bar.minX(), r.midY()});
    sign.lineTo({bar.maxX(), r.midY()});
    if (increment) {
        sign.moveTo({r.midX(), bar.minY()});
        sign.lineTo({r.midX(), bar.maxY()});
    }
    strokeRound(g, sign, color, 1.4);
    g.restoreGState();
}

void drawRestartNumberingGlyph(platform::GraphicsContext& g, const Color& color, const Rect& rect,
                               double lineWidth) {
    // Everything below is a fraction of this inset square, so the glyph scales with rect. A
    // 21-point rect leaves 16 points, which makes the arc's radius 5.
    const Rect G = rect.insetBy(2.5, 2.5);
    const double W = G.width(), H = G.height(), x0 = G.minX(), y1 = G.maxY();
    g.saveGState();
    Path arc;
    arc.addArc({G.midX(), G.midY()}, 0.3125 * W, 48 * kPi / 180, 334 * kPi / 180, false);
    strokeRound(g, arc, color, lineWidth);
    g.setFillColor(color);
    // The arrowhead's x is measured from the left edge and its y down from the top. At 16 points
    // its right-hand tip is about 10.8 across and 2.5 down, near the start of the arc at 48
    // degrees.
    g.fillPath(Path::polygon({{x0 + 0.5 * W, y1 - 0.279125 * H},
                              {x0 + 0.5 * W, y1 - 0.033375 * H},
                              {x0 + 0.673125 * W, y1 - 0.15625 * H},
                              {x0 + 0.525625 * W, y1 - 0.291125 * H}}));
    g.restoreGState();
}

// The fill colour is left changed in the context, so a caller that fills something next must set
// its own.
void drawChromeButtonBackground(platform::GraphicsContext& g, bool highlighted, const Rect& r) {
    g.setFillColor(Color::white().withAlpha(highlighted ? 0.34 : 0.06));
    g.fillPath(Path::roundedRect(r, 4, 4));
}

void drawCornerStyleGlyph(platform::GraphicsContext& g, bool rounded, const Rect& r) {
    Path p;
    if (rounded) {
        const double k = 0.34 * std::min(r.width(), r.height());
        p.moveTo({r.minX() + 2, r.minY() + 2});
        p.lineTo({r.minX() + 2, r.maxY() - 2 - k});
        // Both control points sit on the square corner, which pulls the curve towards it. In a 20
        // by 20 rect k is 6.8: the upright ends 11.2 above the bottom and the top edge begins 8.8
        // from the left.
        p.cubicTo({r.minX() + 2, r.maxY() - 2}, {r.minX() + 2, r.maxY() - 2},
                  {r.minX() + 2 + k, r.maxY() - 2});
        p.lineTo({r.maxX() - 2, r.maxY() - 2});
    } else {
        p.moveTo({r.minX() + 1, r.minY() + 1});
        p.lineTo({r.minX() + 1, r.maxY() - 1});
        p.lineTo({r.maxX() - 1, r.maxY() - 1});
    }
    g.saveGState();
    strokeRound(g, p, Color::white(), 1.8);
    g.restoreGState();
}

void drawAspectRatioGlyph(platform::GraphicsContext& g, bool active, const Rect& r) {
    g.saveGState();
    const Path frame = Path::roundedRect(r, 2, 2);
    if (active) {
        g.setFillColor(Color::white().withAlpha(0.18));
        g.fillPath(frame);
    }
    g.setStrokeColor(Color::white());
    g.setLineWidth(1.2);
    g.setLineDash(0, {});
    g.strokePath(frame);
    // The two hooks are the same shape turned by half a circle about the centre, so a change to
    // one needs the opposite change in the other.
    Path arrows;
    arrows.moveTo({r.minX() + 3, r.midY()});
    arrows.lineTo({r.minX() + 3, r.maxY() - 3});
    arrows.lineTo({r.midX(), r.maxY() - 3});
    arrows.moveTo({r.maxX() - 3, r.midY()});
    arrows.lineTo({r.maxX() - 3, r.minY() + 3});
    arrows.lineTo({r.midX(), r.minY() + 3});
    strokeRound(g, arrows, Color::white(), 1.6);
    g.restoreGState();
}

void drawRefreshGlyph(platform::GraphicsContext& g, const Rect& r) {
    const Point c(r.midX(), r.midY());
    const double radius = 0.34 * r.width();
    g.saveGState();
    Path arcs;
    arcs.addArc(c, radius, 100 * kPi / 180, 190 * kPi / 180, false);
    Path second;
    // The second arc is the first turned by 180 degrees, and its end at 370 is 10 degrees past a
    // full turn. It is built as a path of its own before being appended, so that it starts apart
    // from the first arc's end.
    second.addArc(c, radius, 280 * kPi / 180, 370 * kPi / 180, false);
    arcs.addPath(second);
    strokeRound(g, arcs, Color::white(), 1.6);
    Path heads;
    // The heads use fixed offsets of 3 and 7 points from the edges and the middle, whereas the
    // arcs scale with the width.
    heads.moveTo({r.minX() + 3, r.midY() + 3});
    heads.lineTo({r.minX() + 3, r.midY() + 7});
    heads.lineTo({r.minX() + 7, r.midY() + 7});
    heads.moveTo({r.maxX() - 3, r.midY() - 3});
    heads.lineTo({r.maxX() - 3, r.midY() - 7});
    heads.lineTo({r.maxX() - 7, r.midY() - 7});
    strokeRound(g, heads, Color::white(), 1.6);
    g.restoreGState();
}

// Arrow lines and number marks have their own decoration, and watermarks and mosaic strokes get
// none. The other kinds get resize knobs in any case, but an outline only when the active tool can
// select them. For mosaic rectangles the configuration must allow the outline too.
void SelectionOverlayView::drawSelectionDecoration(platform::GraphicsContext& g,
                                                   const CaptureAnnotation& annotation) {
    if (annotation.kind == CaptureAnnotationKind::arrowLine) {
        drawArrowLineDecoration(g, annotation);
        return;
    }
    if (annotation.kind == CaptureAnnotationKind::numberSequence) {
        drawNumberMarkDecoration(g, annotation);
        return;
    }
    const CaptureAnnotationKind kind = annotation.kind;
    if (kind == CaptureAnnotationKind::watermark || kind == CaptureAnnotationKind::mosaicStroke) return;
    const Rect R = viewSpaceAnnotation(annotation).rect;
    if (isSelectableByActiveTool(kind)) {
        if (kind == CaptureAnnotationKind::mosaicRectangle) {
            if (configuration_.showsMosaicRectangleSelectionOutline) drawDashedOutline(g, annotation);
        } else {
            const Path frame = kind == CaptureAnnotationKind::ellipse ? Path::ellipse(R)
                               : kind == CaptureAnnotationKind::text
                                   ? rotatedRectPath(R, annotation.rotationAngle)
                                   : Path::rect(R);
            strokeDashed(g, frame, 1.5, {4, 3});
        }
    }
    const bool rotates =
        kind == CaptureAnnotationKind::text || kind == CaptureAnnotationKind::mosaicRectangle;
    // Kinds other than text and mosaic rectangles pass angle 0, whatever their rotationAngle
    // holds, so that the knobs match the unrotated frame drawn above.
    drawHandleKnobsAndDeleteBadge(g, kind, R, rotates ? annotation.rotationAngle : 0);
    if (!rotates) return;
    if (const std::optional<Point> p = rotationHandlePosition(annotation))
        drawRotationHandleGlyph(g, squareAround(*p, kRotationHandleSide));
}

void SelectionOverlayView::drawDashedOutline(platform::GraphicsContext& g,
                                             const CaptureAnnotation& annotation) {
    const Rect R = viewSpaceAnnotation(annotation).rect;
    strokeDashed(g, rotatedRectPath(R, annotation.rotationAngle), 0.6, {3, 2});
}

void SelectionOverlayView::drawArrowLineDecoration(platform::GraphicsContext& g,
                                                   const CaptureAnnotation& annotation) {
    // The converted annotation must stay in a local variable, because line refers into it until
    // the last knob is drawn.
    const CaptureAnnotation view = viewSpaceAnnotation(annotation);
    if (!view.arrowLine) return;
    const CaptureArrowLine& line = *view.arrowLine;
    strokeDashed(g, quadraticAsCubic(line.start, line.control, line.end), 1.2, {4, 3});
    drawControlKnob(g, line.start, 4);
    drawControlKnob(g, line.end, 4);
    // The smaller knob marks the curve's control point, which lies off the curve unless the line
    // is straight. The knobs come after the dashes so that they cover them.
    drawControlKnob(g, line.control, 3.5);
}

void SelectionOverlayView::drawNumberMarkDecoration(platform::GraphicsContext& g,
                                                    const CaptureAnnotation& annotation) {
    // Standardizing comes first so that a rectangle with a negative width or height still grows by
    // 4 points on each side.
    const Rect R = viewSpaceAnnotation(annotation).rect.standardized().insetBy(-4, -4);
    strokeDashed(g, Path::rect(R), 1.5, {4, 3});
    // Without a selected number mark the dashed frame is all that is drawn. The controls below
    // depend on the selection, since canStepSelectedNumberMark asks about the selected mark and
    // not about the annotation passed in.
    if (!selectedAnnotationIsNumberMark()) return;
    if (auto r = numberMarkControlRect(annotation, NumberMarkControl::remove))
        drawNumberMarkDeleteControl(g, true, *r);
    // Here the white ring lies inside r, 1.2 points wide, whereas the delete control's ring
    // reaches one point beyond its rectangle.
    auto badgeControl = [&](const Rect& r) {
        g.saveGState();
        g.setFillColor(Color::white());
        g.fillEllipse(r);
        g.setFillColor(kSystemBlue);
        g.fillEllipse(r.insetBy(1.2, 1.2));
        g.restoreGState();
    };
    if (auto r = numberMarkControlRect(annotation, NumberMarkControl::resize)) badgeControl(*r);
    // A mark without a type counts as a number and so gets the step controls.
    const bool isNumber =
        !annotation.numberMarkType || *annotation.numberMarkType == CaptureNumberMarkType::number;
    if (isNumber) {
        if (auto r = numberMarkControlRect(annotation, NumberMarkControl::increment))
            drawNumberMarkStepControl(g, true, canStepSelectedNumberMark(1), *r);
        if (auto r = numberMarkControlRect(annotation, NumberMarkControl::decrement))
            drawNumberMarkStepControl(g, false, canStepSelectedNumberMark(-1), *r);
    }
    // Restarting is offered from index 2 upwards; a mark with index 1 or without an index has no
    // such control.
    if (annotation.numberSequenceIndex && *annotation.numberSequenceIndex > 1) {
        if (auto r = numberMarkControlRect(annotation, NumberMarkControl::restartNumbering)) {
            badgeControl(*r);
            drawRestartNumberingGlyph(g, Color::white(), *r, 1.7);
        }
    }
}

// ---- The selection's size label ----

namespace {

// The grouped decimal form of the height in the interface language's convention; one
// formatter per language, made once.
std::string groupedNumber(int64_t value, AppLanguage language) {
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    static const QLocale chinese(QLocale::Chinese, QLocale::China);
    // The cast picks one overload of toString on platforms where int64_t is long rather than long
    // long. Languages other than English use the Chinese locale, and an empty result falls back to
    // plain digits.
    const QString text = (language == AppLanguage::english ? english : chinese).toString(qlonglong(value));
    return text.isEmpty() ? std::to_string(value) : text.toStdString();
}

}  // namespace

std::string SelectionOverlayView::selectionSizeLabelText(const Rect& rect) const {
    // Fractions are cut off, not rounded, so a width of 640.9 reads 640. With an active scroll
    // capture of height 12345 the English label becomes "640 x 480  px    Scroll height: 12,345
    // px".
    const auto w = static_cast<long long>(std::trunc(rect.width()));
    const auto h = static_cast<long long>(std::trunc(rect.height()));
    std::string text = std::to_string(w) + " x " + std::to_string(h) + "  px";
    if (scrollCaptureOverlayState_.isActive() && scrollCaptureOutputHeight_) {
        const bool english = settings_.language == AppLanguage::english;
        text += "    ";
        text += english ? "Scroll height: " : "滚动高度：";
        text += groupedNumber(*scrollCaptureOutputHeight_, settings_.language) + " px";
    }
    return text;
}

void SelectionOverlayView::setScrollCaptureOutputHeight(std::optional<int64_t> height) {
    if (scrollCaptureOutputHeight_ == height) return;
    scrollCaptureOutputHeight_ = height;
    // The height is stored even while scroll capture is inactive, but the label shows it only
    // during one, so a repaint is requested only then. An unchanged value, including none after
    // none, returns earlier.
    if (scrollCaptureOverlayState_.isActive()) setNeedsDisplay();
}

}  // namespace tarnix
