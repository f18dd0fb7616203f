// Drawing one annotation into the overlay's frame: the dispatcher every layer pass uses, and
// the highlighter (marker) with its per-frame contrast sampling. Shapes, arrows, pen strokes
// and text are drawn by the final-image renderer's own per-kind drawing at one pixel per
// point of the view, so that what the user edits and the finished image are the same picture.

#include <algorithm>
#include <cmath>

#include "annotation/capture_annotation_renderer.h"
#include "annotation/watermark_renderer.h"
#include "overlay/layers/overlay_layer_geometry.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/tools/number_mark_tool.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

namespace {

// False for text that is absent, empty or only white space. The bytes are taken as unsigned char
// because std::isspace is undefined for negative values other than EOF.
bool hasVisibleText(const CaptureAnnotation& a) {
    if (!a.text) return false;
    return std::any_of(a.text->begin(), a.text->end(),
                       [](unsigned char c) { return !std::isspace(c) && c != 0x0B && c != 0x0C; });
}

bool isShapeDrag(SelectionOverlayView::InteractionMode mode) {
    return mode == SelectionOverlayView::InteractionMode::drawingShape ||
           mode == SelectionOverlayView::InteractionMode::movingShape;
}

}  // namespace

void SelectionOverlayView::drawAnnotation(platform::GraphicsContext& g, const CaptureAnnotation& annotation,
                                          bool inSelectionSpace, bool cullsToDirtyRect) {
    // drawMarkerAnnotation converts to view space itself, so it is handed annotation; given a, it
    // would convert twice.
    const CaptureAnnotation a = inSelectionSpace ? viewSpaceAnnotation(annotation) : annotation;
    if (annotation.kind == CaptureAnnotationKind::watermark) {
        if (a.watermark) WatermarkRenderer::draw(*a.watermark, g, a.rect);
        return;
    }
    if (inSelectionSpace && isDrawnByTextEditor(annotation)) return;
    // Culling applies only while a shape is drawn or moved and a non-empty dirty rectangle is
    // known. Watermarks have already returned above, so they are not culled here.
    if (inSelectionSpace && cullsToDirtyRect && isShapeDrag(interactionMode_) && currentDrawingDirtyRect_ &&
        !currentDrawingDirtyRect_->isEmpty() &&
        !clippedDrawingBounds(annotation).intersects(*currentDrawingDirtyRect_)) {
        return;
    }
    switch (annotation.kind) {
        case CaptureAnnotationKind::marker:
            drawMarkerAnnotation(g, annotation, inSelectionSpace);
            return;
        case CaptureAnnotationKind::numberSequence: {
            const NumberMarkTool* tool = numberMarkTool();
            drawOverlayNumberMark(g, inSelectionSpace ? viewSpaceAnnotation(annotation) : annotation,
                                  tool ? tool->editLookOf(annotation) : std::nullopt, false);
            return;
        }
        case CaptureAnnotationKind::magnifier:
            drawMagnifierAnnotation(g, annotation, inSelectionSpace);
            return;
        case CaptureAnnotationKind::mosaicStroke:
        case CaptureAnnotationKind::mosaicRectangle: {
            const auto composite = mosaicPreviewComposite({annotation}, true);
            if (!composite) return;
            const auto& [image, rect] = *composite;
            g.saveGState();
            // Copy replaces the frame's pixels under rect instead of mixing the composite with
            // them.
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
    const Rect b = bounds();
    // Whatever reaches this point is drawn from a, which is already in the space the caller asked
    // for.
    CaptureAnnotationRenderer::drawAnnotation(a, g, platform::Image(), 1, 1, 0, 0, b.width(), b.height());
}

void SelectionOverlayView::drawMarkerAnnotation(platform::GraphicsContext& g,
                                                const CaptureAnnotation& annotation, bool inSelectionSpace) {
    if (!annotation.markerLine) return;
    const CaptureAnnotation view = viewSpaceAnnotation(annotation);
    const Point s = inSelectionSpace ? view.markerLine->start : annotation.markerLine->start;
    const Point e = inSelectionSpace ? view.markerLine->end : annotation.markerLine->end;
    // The samples are always taken where the stroke lies on the screen.
    const MarkerContrast contrast = markerContrast(backgroundBitmap(), backgroundSamplingImageSize_,
                                                   view.markerLine->start, view.markerLine->end);
    // The composite path may decline by returning false; the stroke is then painted below like any
    // other marker.
    if (inSelectionSpace && configuration_.isTeachingPen &&
        drawMarkerFromSamplingComposite(g, annotation, s, e))
        return;
    const MarkerPaint paint = markerPaint(annotation.style.strokeColor, contrast.isDark());
    const double w = annotation.style.strokeWidth;
    g.saveGState();
    g.setBlendMode(paint.blendMode);
    g.setFillColor(paint.color);
    g.setStrokeColor(paint.color);
    // A stroke shorter than half a point becomes a disc as wide as the line: with w = 12 at (50,
    // 40) the ellipse fills (44, 34, 12, 12).
    if (std::hypot(e.x - s.x, e.y - s.y) < 0.5) {
        g.fillEllipse(Rect(s.x - w / 2, s.y - w / 2, w, w));
    } else {
        g.setLineWidth(w);
        g.setLineCap(platform::LineCap::round);
        g.setLineJoin(platform::LineJoin::round);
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
        // Stops at the marker's own entry and uses the list's copy of it, so annotations above it
        // are left out. Suppressed ones are still in the list here; the caller drops them.
        if (a.id == marker.id) return list;
    }
    list.push_back(marker);
    return list;
}

// Makes the same choice of dot or line as drawMarkerAnnotation, but as an outline to clip to. The
// 0.5 limit and the round ends must stay alike in both, or a marker would change shape with the
// way it is drawn.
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

// Renders the background and the annotations up to the marker for the area around the stroke, then
// copies that picture into the frame through the stroke's outline. Each false return comes before
// g is touched, so the caller can still paint the plain stroke.
bool SelectionOverlayView::drawMarkerFromSamplingComposite(platform::GraphicsContext& g,
                                                           const CaptureAnnotation& marker, Point s,
                                                           Point e) {
    if (!backgroundSamplingImage_) return false;
    const double H = backgroundSamplingImage_->pointSize().height;
    const double w = marker.style.strokeWidth, pad = w / 2 + 1;
    // Leaves half the width plus one point on every side. From (100, 50) to (160, 50) with w = 20,
    // pad is 11 and the region is (89, 39, 82, 22) before it is cut to the view.
    const Rect region = Rect(std::min(s.x, e.x) - pad, std::min(s.y, e.y) - pad, std::fabs(e.x - s.x) + w + 2,
                             std::fabs(e.y - s.y) + w + 2)
                            .intersection(bounds());
    if (region.isNull() || region.isEmpty()) return false;
    std::vector<CaptureAnnotation> list;
    for (const CaptureAnnotation& a : annotationsThroughMarker(annotations_, marker)) {
        if (!suppressedAnnotationIDs_.contains(a.id))
            list.push_back(viewSpaceAnnotation(a).flippedVertically(H));
    }
    const Point origin = lockedSelectionRect_ ? lockedSelectionRect_->origin : Point();
    std::vector<EraserMask> masks = eraserMasks_;
    // The masks are relative to the selection's origin, so they are shifted into the view first
    // and then mirrored by H like the annotations. With H = 1000, y 39 to 61 becomes 939 to 961.
    for (EraserMask& m : masks) {
        const Rect r = m.rect.offsetBy(origin.x, origin.y);
        m.rect = Rect(r.minX(), H - r.maxY(), r.width(), r.height());
    }
    const Rect flipped(region.minX(), H - region.maxY(), region.width(), region.height());
    auto rendered = CaptureAnnotationRenderer::renderRegion(*backgroundSamplingImage_, list, masks, flipped);
    const platform::Image result = rendered ? *rendered : *backgroundSamplingImage_;
    // After a failed render, result is the whole sampling image, which would be squeezed into
    // region. This test turns it away unless region is within one point of the same size.
    if (std::fabs(result.pointSize().width - region.width()) > 1 ||
        std::fabs(result.pointSize().height - region.height()) > 1)
        return false;
    g.saveGState();
    g.clipToPath(markerShape(s, e, w));
    for (const EraserMask& m : eraserMasks_) {
        if (!m.affectedAnnotationIDs.contains(marker.id)) continue;
        // Under the even-odd rule the mask's rectangle inside bounds counts twice and becomes a
        // hole, one point larger on each side than the mask. Each mask needs a clip of its own: in
        // a shared path, the overlap of two masks would count three times and the marker would
        // show there again.
        platform::Path cut = platform::Path::rect(bounds());
        cut.addRect(m.rect.offsetBy(origin.x, origin.y).standardized().insetBy(-1, -1));
        g.clipToPath(cut, platform::FillRule::evenOdd);
    }
    // The picture already contains the background, so it replaces the frame's pixels instead of
    // being blended over them.
    g.setBlendMode(platform::BlendMode::copy);
    g.drawImage(result, region);
    g.restoreGState();
    return true;
}

}  // namespace tarnix
