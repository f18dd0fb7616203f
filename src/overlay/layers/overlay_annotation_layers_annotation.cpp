// Drawing one annotation into the overlay's frame: the dispatcher every layer pass uses, and
// the highlighter (marker) with its per-frame contrast sampling. Shapes, arrows, pen strokes
// and text are drawn by the final-image renderer's own per-kind drawing at one pixel per
// point of the view, so that what the user edits and the finished image are the same picture.

#include <algorithm>
#include <cmath>

#include "annotation/capture_annotation_renderer.h"
#include "annotation/watermark_renderer.h"
#include "overlay/core/overlay_layer_geometry.h"
#include "overlay/layers/overlay_annotation_layers.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

namespace {

// Absent, empty and whitespace-only text all count as nothing to draw. The unsigned char parameter
// matters: std::isspace is undefined for negative values, which a plain char can hold.
bool hasVisibleText(const CaptureAnnotation& a) {
    if (!a.text) return false;
    return std::any_of(a.text->begin(), a.text->end(),
                       [](unsigned char c) { return !std::isspace(c) && c != 0x0B && c != 0x0C; });
}

bool isShapeDrag(OverlayInteractionMode mode) {
    return mode == OverlayInteractionMode::drawingShape || mode == OverlayInteractionMode::movingShape;
}

}  // namespace

void OverlayAnnotationLayers::drawAnnotation(platform::GraphicsContext& g,
                                             const CaptureAnnotation& annotation, bool inSelectionSpace,
                                             bool cullsToDirtyRect) {
    // Only a is converted to view space. The marker, number and magnifier helpers get the
    // unconverted annotation plus the flag, so passing them a would convert it twice.
    const CaptureAnnotation a = inSelectionSpace ? viewSpaceAnnotation(annotation) : annotation;
    // Watermarks leave before the text editor and dirty-rect tests, so neither can skip them.
    if (annotation.kind == CaptureAnnotationKind::watermark) {
        if (a.watermark) WatermarkRenderer::draw(*a.watermark, g, a.rect);
        return;
    }
    if (inSelectionSpace && source_.isDrawnByTextEditor(annotation)) return;
    // Skipping by dirty rect needs every condition here; an absent or empty dirty rect means the
    // annotation is drawn. The presence test must come before the dereferences.
    if (inSelectionSpace && cullsToDirtyRect && isShapeDrag(source_.interactionMode()) &&
        source_.drawingDirtyRect() && !source_.drawingDirtyRect()->isEmpty() &&
        !source_.clippedDrawingBounds(annotation).intersects(*source_.drawingDirtyRect())) {
        return;
    }
    switch (annotation.kind) {
        case CaptureAnnotationKind::marker:
            drawMarkerAnnotation(g, annotation, inSelectionSpace);
            return;
        case CaptureAnnotationKind::numberSequence:
            source_.drawNumberMark(g, annotation, inSelectionSpace, false);
            return;
        case CaptureAnnotationKind::magnifier:
            drawMagnifierAnnotation(g, annotation, inSelectionSpace);
            return;
        case CaptureAnnotationKind::mosaicStroke:
        case CaptureAnnotationKind::mosaicRectangle: {
            const auto composite = mosaicPreviewComposite({annotation}, true);
            if (!composite) return;
            const auto& [image, rect] = *composite;
            g.saveGState();
            // Copy replaces the pixels in rect instead of blending with them, so what was drawn
            // there before does not show through. The saved state keeps this mode from reaching
            // later drawing.
            g.setBlendMode(platform::BlendMode::copy);
            g.drawImage(image, rect);
            g.restoreGState();
            return;
        }
        case CaptureAnnotationKind::text:
            if (!hasVisibleText(a)) return;
            break;
        default:
            break;
    }
    // Reached by text with visible characters and by kinds that have no case of their own above.
    const Rect b = source_.bounds();
    CaptureAnnotationRenderer::drawAnnotation(a, g, platform::Image(), 1, 1, 0, 0, b.width(), b.height());
}

void OverlayAnnotationLayers::drawMarkerAnnotation(platform::GraphicsContext& g,
                                                   const CaptureAnnotation& annotation,
                                                   bool inSelectionSpace) {
    if (!annotation.markerLine) return;
    // Converted even when inSelectionSpace is false, because the contrast sampling below needs
    // view coordinates whichever space the stroke is painted in.
    const CaptureAnnotation view = viewSpaceAnnotation(annotation);
    const Point s = inSelectionSpace ? view.markerLine->start : annotation.markerLine->start;
    const Point e = inSelectionSpace ? view.markerLine->end : annotation.markerLine->end;
    // The samples are always taken where the stroke lies on the screen.
    const MarkerContrast contrast =
        markerContrast(source_.backgroundBitmap(), source_.backgroundSamplingImageSize(),
                       view.markerLine->start, view.markerLine->end);
    // A false result means nothing was painted, and the ordinary stroke below takes over.
    if (inSelectionSpace && source_.configuration().isTeachingPen &&
        drawMarkerFromSamplingComposite(g, annotation, s, e))
        return;
    const MarkerPaint paint = markerPaint(annotation.style.strokeColor, contrast.isDark());
    const double w = annotation.style.strokeWidth;
    g.saveGState();
    g.setBlendMode(paint.blendMode);
    g.setFillColor(paint.color);
    g.setStrokeColor(paint.color);
    // A stroke shorter than half a point becomes a filled circle as wide as the stroke, so a click
    // without a drag still leaves a mark. markerShape uses the same threshold, and the two must
    // agree.
    if (std::hypot(e.x - s.x, e.y - s.y) < 0.5) {
        g.fillEllipse(Rect(s.x - w / 2, s.y - w / 2, w, w));
    } else {
        g.setLineWidth(w);
        g.setLineCap(platform::LineCap::round);
        g.setLineJoin(platform::LineJoin::round);
        // Clears any dash pattern the context still carries from earlier drawing.
        g.setLineDash(0, {});
        platform::Path line;
        line.moveTo(s);
        line.lineTo(e);
        g.strokePath(line);
    }
    g.restoreGState();
}

namespace {

// The annotations a presentation-pen marker is painted over: everything up to and including
// it (all, then the marker, while it is still being drawn), without suppressed ones.
std::vector<CaptureAnnotation> annotationsThroughMarker(const std::vector<CaptureAnnotation>& annotations,
                                                        const CaptureAnnotation& marker) {
    std::vector<CaptureAnnotation> list;
    for (const CaptureAnnotation& a : annotations) {
        list.push_back(a);
        // Stops at the first matching id, so annotations stacked above the marker are left out:
        // with ids 1, 2, 3 and marker 2, the result is 1, 2.
        if (a.id == marker.id) return list;
    }
    list.push_back(marker);
    return list;
}

// Gives the area that drawMarkerAnnotation would paint, as an outline. A clip needs an area, and a
// bare line has none.
platform::Path markerShape(Point s, Point e, double w) {
    if (std::hypot(e.x - s.x, e.y - s.y) < 0.5)
        return platform::Path::ellipse(Rect(s.x - w / 2, s.y - w / 2, w, w));
    platform::Path line;
    line.moveTo(s);
    line.lineTo(e);
    platform::Path::StrokeOptions options;
    options.width = w;
    options.cap = platform::LineCap::round;
    options.join = platform::LineJoin::round;
    return line.strokedOutline(options);
}

}  // namespace

// Returns true only after painting. Each false return comes before the graphics state is touched,
// so the caller can fall back on an unchanged context.
bool OverlayAnnotationLayers::drawMarkerFromSamplingComposite(platform::GraphicsContext& g,
                                                              const CaptureAnnotation& marker, Point s,
                                                              Point e) {
    if (!source_.backgroundSamplingImage()) return false;
    const double H = source_.backgroundSamplingImage()->pointSize().height;
    const double w = marker.style.strokeWidth, pad = w / 2 + 1;
    // The padding covers half the stroke width plus one point on each side. From (10, 20) to (50,
    // 20) with width 8, pad is 5 and the region is (5, 15, 50, 10) before it is cut to the bounds.
    const Rect region = Rect(std::min(s.x, e.x) - pad, std::min(s.y, e.y) - pad, std::fabs(e.x - s.x) + w + 2,
                             std::fabs(e.y - s.y) + w + 2)
                            .intersection(source_.bounds());
    if (region.isNull() || region.isEmpty()) return false;
    std::vector<CaptureAnnotation> list;
    for (const CaptureAnnotation& a : annotationsThroughMarker(source_.annotations(), marker)) {
        // Suppressed annotations are dropped here, since the helper returns them too. Each
        // remaining one goes to view space first and is then flipped, because H is measured in the
        // view.
        if (!source_.suppressedAnnotationIDs().contains(a.id))
            list.push_back(viewSpaceAnnotation(a).flippedVertically(H));
    }
    const Point origin = source_.lockedSelectionRect() ? source_.lockedSelectionRect()->origin : Point();
    std::vector<EraserMask> masks = source_.eraserMasks();
    for (EraserMask& m : masks) {
        // Mask rectangles are relative to the selection's origin, so they are shifted into the
        // view before flipping. Without a locked selection the shift is zero.
        const Rect r = m.rect.offsetBy(origin.x, origin.y);
        m.rect = Rect(r.minX(), H - r.maxY(), r.width(), r.height());
    }
    // The same flip as for the masks: with H 100, a region from y 15 to 25 starts at 75.
    const Rect flipped(region.minX(), H - region.maxY(), region.width(), region.height());
    auto rendered =
        CaptureAnnotationRenderer::renderRegion(*source_.backgroundSamplingImage(), list, masks, flipped);
    // If rendering yields nothing, the whole sampling image takes its place, and the size test
    // below accepts it only when the region is about that large.
    const platform::Image result = rendered ? *rendered : *source_.backgroundSamplingImage();
    // A larger mismatch would stretch the picture when it is drawn into region; one point per side
    // is tolerated for rounding.
    if (std::fabs(result.pointSize().width - region.width()) > 1 ||
        std::fabs(result.pointSize().height - region.height()) > 1)
        return false;
    g.saveGState();
    g.clipToPath(markerShape(s, e, w));
    // Uses the source's unflipped masks, because g draws in view orientation. Under the even-odd
    // rule each mask becomes a hole in the bounds, and successive clips intersect, so the holes
    // add up.
    for (const EraserMask& m : source_.eraserMasks()) {
        if (!m.affectedAnnotationIDs.contains(marker.id)) continue;
        platform::Path cut = platform::Path::rect(source_.bounds());
        cut.addRect(m.rect.offsetBy(origin.x, origin.y).standardized().insetBy(-1, -1));
        g.clipToPath(cut, platform::FillRule::evenOdd);
    }
    // The result already holds the background with the marker on it, so blending it again would
    // apply the marker's colour twice.
    g.setBlendMode(platform::BlendMode::copy);
    g.drawImage(result, region);
    g.restoreGState();
    return true;
}

}  // namespace tarnix
