// The cursor a point shows, the hit tests of annotations as the view answers them
// (AnnotationHitTesting over the view's state), and annotation geometry in view space.

#include <cmath>

#include "annotation/annotation_drawing.h"
#include "overlay/selection/overlay_view_tool_host.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/tools/annotation_hit_testing.h"
#include "settings/selection_toolbar_state.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

// ---- geometry in view space ---------------------------------------------------------------

CaptureAnnotation SelectionOverlayView::viewSpaceAnnotation(const CaptureAnnotation& annotation) const {
    return AnnotationGeometry::toViewSpace(annotation, lockedSelectionRect_);
}

// While a shape is being moved or drawn, bounds recorded under the annotation's id in
// annotationMove_ are used, and such an annotation is not measured again. Without a record, or in
// another mode, the visual bounds are worked out in view space and cut to the view.
Rect SelectionOverlayView::clippedDrawingBounds(const CaptureAnnotation& annotation) const {
    if (interactionMode_ == InteractionMode::movingShape ||
        interactionMode_ == InteractionMode::drawingShape) {
        if (auto it = annotationMove_.staticDrawingBounds.find(annotation.id);
            it != annotationMove_.staticDrawingBounds.end()) {
            // Returned as recorded: the clipping to the view below is not applied on this path.
            return it->second;
        }
    }
    return CaptureAnnotationRenderer::visualBounds(viewSpaceAnnotation(annotation))
        .intersection(bounds())
        .standardized();
}

// ---- hit tests ----------------------------------------------------------------------------

AnnotationHitTesting SelectionOverlayView::hitTesting() const {
    AnnotationHitTool tool{activeTool_.isText(),    activeTool_.isNumberMark(),     activeTool_.isMagnifier(),
                           activeTool_.isDrawing(), toolSettings_.currentShapeKind, 0};
    // The loop sets one bit for each kind the active tool may select, starting from a mask of
    // zero. It ends at mosaicRectangle, so a kind with a higher value would get no bit here.
    for (int kind = 0; kind <= static_cast<int>(CaptureAnnotationKind::mosaicRectangle); ++kind)
        if (isSelectableByActiveTool(CaptureAnnotationKind(kind)))
            tool.selectableKinds |= selectableKindBit(CaptureAnnotationKind(kind));
    return AnnotationHitTesting({annotations_, eraserMasks_, eraserMasksByAnnotationID_, lockedSelectionRect_,
                                 selectedAnnotationIndex_, interactionMode_ == InteractionMode::annotating,
                                 tool});
}

// ---- the cursor ---------------------------------------------------------------------------

namespace {

// Whether the pixel of the picture under a point is dark; none without a pixel to read.
std::optional<bool> isDarkAt(const platform::Image* image, const platform::Size& pointSize, Point p) {
    if (!image || image->isNull()) return std::nullopt;
    // Scales from points to pixels; the floor of 1 keeps an empty size from dividing by zero. With
    // a size of 100 by 50 points and a picture of 200 by 100 pixels, the point (25, 10) reads
    // column 50 and row 80, since y counts upward in the view but rows count downward.
    const int px = int(p.x * image->pixelWidth() / std::max(1.0, pointSize.width));
    const int py = int((pointSize.height - p.y) * image->pixelHeight() / std::max(1.0, pointSize.height));
    // A point on the far edge scales to one past the last pixel: x 100 gives 200 in the example
    // above, clamped to 199. Points outside the picture read the nearest edge pixel.
    const auto color = SelectionToolbarState::bitmapColor(
        std::clamp(px, 0, image->pixelWidth() - 1), std::clamp(py, 0, image->pixelHeight() - 1), *image);
    if (!color) return std::nullopt;
    return CaptureAnnotationRenderer::luminance(*color) < 0.5;
}

}  // namespace

// The single pixel under the point decides. Only when none can be read does the answer come from
// the average over the selection in prefersLightCursor.
bool SelectionOverlayView::ToolHost::isBackgroundDarkAt(Point p) const {
    const std::optional<bool> dark =
        isDarkAt(view_.backgroundBitmap(), view_.backgroundSamplingImageSize_, p);
    return dark ? *dark : view_.prefersLightCursor(p);
}

// Judges the whole selection by its average luminance, not the spot at the point, which only has
// to lie within 16 points of the selection. With no selection or no average to read, the answer is
// false.
bool SelectionOverlayView::prefersLightCursor(Point p) const {
    const std::optional<Rect> current = selection_.currentRect();
    if (!current) return false;
    const Rect selection = current->standardized();
    if (!selection.insetBy(-16, -16).contains(p)) return false;
    const std::optional<double> luminance = colorSamplerPixels_->averageBackgroundLuminance(selection);
    return luminance && *luminance < 0.5;
}

// The first match wins, so the order of the tests is the priority where areas overlap.
OverlayCursorStyle SelectionOverlayView::cursorStyle(Point p) const {
    using S = OverlayCursorStyle;
    using M = InteractionMode;
    if (scrollCaptureOverlayState_.isActive() || activeTool_.isWatermark()) return S::arrow;
    // Grips come before the toolbar area, which would otherwise answer with the arrow for a grip
    // lying inside it.
    for (const Rect& grip : mainToolbar_->dragHandleRects())
        if (grip.contains(p)) return S::move;
    if (isPointInToolbarArea(p)) return S::arrow;
    const std::optional<Rect> current = selection_.currentRect();
    const bool inside = current && current->standardized().contains(p);
    const bool annotating = interactionMode_ == M::annotating;
    if (interactionMode_ == M::movingSelection) return S::move;
    // The active tool's cursor (the drawing, text and number tools always answer one).
    if (activeOverlayTool_) {
        // A tool that returns no style leaves the choice to the tests below.
        if (const std::optional<S> style = activeOverlayTool_->cursorStyle(p)) return *style;
    }
    // This branch always returns, so with this option set the handles and annotation bodies below
    // do not affect the cursor while annotating.
    if (configuration_.usesArrowCursorWhenIdle && annotating) {
        return configuration_.usesMoveCursorInsideSelectionWhenIdle && lockedSelectionRect_ &&
                       lockedSelectionRect_->standardized().contains(p)
                   ? S::move
                   : S::arrow;
    }
    // No tool that picks its own: the selected annotation's knobs and body, and the selection's.
    const AnnotationHitTesting hits = hitTesting();
    // s is the handle of the selection, h that of the selected annotation, and a tells whether an
    // annotation lies under the point. Outside annotating all three stay empty.
    std::optional<OverlayResizeHandle> s, h;
    bool a = false;
    if (annotating) {
        if (lockedSelectionRect_ && configuration_.allowsSelectionGeometryEditing)
            s = SelectionToolbarGeometry::shapeResizeHandle(p, *lockedSelectionRect_,
                                                            kSelectionHandleTolerance);
        h = hits.selectedResizeHandle(p);
        a = hits.topmostToolAnnotationIndex(p).has_value();
    }
    if (hits.textDeleteHandleIndex(p)) return S::arrow;
    // A gesture in progress keeps its cursor whatever handle or body the pointer passes over; only
    // the text delete handle is tested earlier.
    if (interactionMode_ == M::movingShape) return S::move;
    if (annotating && hits.rotationHandleIndex(p)) return S::rotationHandle;
    if (interactionMode_ == M::resizingMarkerLine) return S::resizeUpDown;
    if (interactionMode_ == M::rotatingMosaicRectangle) return S::rotationHandle;
    // The selected annotation's handles win over annotation bodies, and both win over the
    // selection's own handles, so an annotation at the selection's edge can still be grabbed.
    if (h) return resizeCursorStyle(*h);
    if (a) return S::move;
    if (s) return resizeCursorStyle(*s);
    if (mainToolbar_->isPointOnDragArea(p)) return S::move;
    if (interactionMode_ == M::selecting || inside) return S::crosshair;
    return S::arrow;
}

}  // namespace tarnix
