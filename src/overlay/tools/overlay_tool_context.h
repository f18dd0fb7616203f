#pragma once
// The narrow context every overlay tool works through: the document and the operations that
// record its history, the selected annotation and the editing gestures begun on it, the locked
// selection and the view's bounds, the working style, the pointer's gesture and redisplay. The
// selection overlay view implements it; the drawing tools need nothing else, so a small fake of
// it is enough to drive them.
//
// Coordinates as in the view: y-up points from the view's bottom-left corner; annotation
// geometry is relative to the locked selection's minimum corner. Main thread only.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "annotation/capture_annotation.h"
#include "overlay/core/overlay_interaction_mode.h"
#include "overlay/core/toolbar_state/hit_target_geometry.h"
#include "platform/core/geometry.h"

namespace tarnix {

class OverlayToolContext {
  public:
    using ArrowLineHitTarget = SelectionToolbarGeometry::ArrowLineHitTarget;
    using BrushRotationHitTarget = SelectionToolbarGeometry::BrushRotationHitTarget;

    virtual ~OverlayToolContext() = default;

    // ---- The document and its history.
    // The annotations (selection space, drawn first to last) and their masks.
    virtual const std::vector<CaptureAnnotation>& toolAnnotations() const = 0;
    virtual const std::vector<EraserMask>& toolEraserMasks() const = 0;
    // An annotation in view space.
    virtual CaptureAnnotation viewSpaceAnnotation(const CaptureAnnotation& annotation) const = 0;
    // The topmost annotation whose shape contains a view point.
    virtual std::optional<size_t> topmostAnnotationIndex(platform::Point point) const = 0;
    // Appends an annotation with its history entry; answers its index.
    virtual size_t addAnnotation(CaptureAnnotation annotation) = 0;
    // Removes one annotation with a history entry (its masks kept for undo).
    virtual bool deleteAnnotation(size_t index) = 0;
    // Removes the selected annotation with a history entry.
    virtual bool deleteSelectedAnnotation() = 0;
    // Adds an eraser mask (selection space) with a history entry; the selection of an
    // annotation and the edits under way end.
    virtual void addEraserMask(EraserMask mask) = 0;
    // Ends the text and number edits under way, keeping what they typed.
    virtual void commitEdits() = 0;

    // ---- The selected annotation and the editing gestures on existing annotations.
    virtual std::optional<size_t> selectedAnnotationIndex() const = 0;
    // The selected annotation (none: no annotation selected).
    virtual void selectAnnotation(std::optional<size_t> index) = 0;
    // No annotation selected any more.
    virtual void clearAnnotationSelection() = 0;
    // Hit tests (view points; erased annotations skipped): the knob of the selected annotation
    // (only of a kind the active tool edits), the topmost annotation the active tool edits, the
    // selected text's delete badge, a rotation handle, and the ends or body of a marker band or
    // an arrow (only while that kind is drawn).
    virtual std::optional<OverlayResizeHandle> selectedResizeHandle(platform::Point point) const = 0;
    virtual std::optional<size_t> topmostToolAnnotationIndex(platform::Point point) const = 0;
    virtual std::optional<size_t> textDeleteHandleIndex(platform::Point point) const = 0;
    virtual std::optional<size_t> rotationHandleIndex(platform::Point point) const = 0;
    virtual std::optional<std::pair<size_t, BrushRotationHitTarget>> markerLineHandleHit(
        platform::Point point) const = 0;
    virtual std::optional<std::pair<size_t, ArrowLineHitTarget>> arrowLineHit(
        platform::Point point) const = 0;
    // The editing gestures a press begins; the drags and the release that records the
    // history entry follow without the tool.
    virtual void beginAnnotationResize(OverlayResizeHandle handle) = 0;
    // Selects an annotation (adopting its style) and begins moving its body.
    virtual void beginAnnotationBodyMove(size_t index, platform::Point point) = 0;
    virtual void beginAnnotationRotation(size_t index, platform::Point point) = 0;
    // Drags a marker band's end, or an arrow's end, bend point or (moving it) body.
    virtual void beginLineHandleDrag(size_t index, platform::Point point,
                                     std::optional<BrushRotationHitTarget> markerEnd,
                                     std::optional<ArrowLineHitTarget> arrowPart) = 0;

    // ---- The selection and the view.
    // The locked selection, and the one shown now (also while it is drawn).
    virtual std::optional<platform::Rect> lockedSelection() const = 0;
    virtual std::optional<platform::Rect> shownSelection() const = 0;
    // The view's bounds, and the bounds of the screen the overlay window covers (view space).
    virtual platform::Rect viewBounds() const = 0;
    virtual platform::Rect screenBounds() const = 0;
    // Whether a point lies on a toolbar or one of its pop-ups.
    virtual bool isOnToolbars(platform::Point point) const = 0;
    // The locked selection's edge or corner handle under a point (whether or not the selection
    // may be edited), and whether it may be moved and resized.
    virtual std::optional<OverlayResizeHandle> selectionEdgeHandle(platform::Point point) const = 0;
    virtual bool allowsSelectionEditing() const = 0;
    // The selection's handle under a point where the selection may be resized; none elsewhere.
    std::optional<OverlayResizeHandle> selectionResizeHandleAt(platform::Point point) const {
        return allowsSelectionEditing() ? selectionEdgeHandle(point) : std::nullopt;
    }
    // A scrolling capture is running: the tools draw nothing and take no input.
    virtual bool isScrollCaptureRunning() const = 0;
    // The frozen desktop under a point: dark (below half luminance) or light; without a pixel
    // to read there, prefersLightCursor decides.
    virtual bool isBackgroundDarkAt(platform::Point point) const = 0;
    // Whether the light variants of the tool cursors suit a point: it lies within 16 pt of the
    // selection, and the desktop under the selection is dark on average.
    virtual bool prefersLightCursor(platform::Point point) const = 0;

    // ---- Style.
    // The working style the next annotation is drawn with.
    virtual const CaptureAnnotationStyle& workingStyle() const = 0;
    // The drawing tools' options, remembered with the tool preferences across tool switches:
    // the arrowheads of the next arrow, and the redaction of the next mosaic.
    virtual CaptureArrowType startArrowType() const = 0;
    virtual CaptureArrowType endArrowType() const = 0;
    virtual CaptureMosaicRedaction mosaicRedaction() const = 0;
    // A drawn annotation's style and kind become the working ones and are remembered with the
    // tool preferences; the redo list empties and the document counts as edited.
    virtual void adoptDrawnStyle(const CaptureAnnotation& annotation) = 0;

    // ---- The pointer's gesture and redisplay.
    // The pointer state; annotating: no gesture under way, a press begins the next one.
    virtual OverlayInteractionMode interactionMode() const = 0;
    virtual void setInteractionMode(OverlayInteractionMode mode) = 0;
    // A drawing begins at a point (its draft already started): no annotation stays selected, the
    // frame keeps what the drawing leaves unchanged, the pointer is drawing.
    virtual void beginDrawing(platform::Point point) = 0;
    // The drawing ended (its draft already dropped): the frame forgets what it kept, and the
    // gesture ends as endGesture does.
    virtual void endDrawing(platform::Point point) = 0;
    // The end of a gesture: back to the annotating mode, the cursor and the hover refreshed.
    virtual void endGesture(platform::Point point) = 0;
    // The mosaic draft's stroke grew, or a mosaic was added: the previews of its redaction are
    // stale.
    virtual void mosaicDraftDidChange() = 0;
    virtual void redisplay() = 0;
    virtual void redisplayRect(const platform::Rect& rect) = 0;
    virtual void updateCursorAt(platform::Point point) = 0;
};

}  // namespace tarnix
