#pragma once
// OverlayLayerSource: what the overlay's annotation layers read of the overlay they draw for,
// and the one thing they hand back (the reset of the input-event stamp the slow-frame report reads).
// The overlay implements it; the layers never see the overlay itself.
//
// Coordinates as in the overlay: y-up view points; annotation geometry relative to the
// minimum corner of the locked selection.

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "annotation/capture_annotation.h"
#include "overlay/core/annotation_geometry.h"
#include "overlay/core/overlay_interaction_mode.h"
#include "overlay/core/selection_overlay_configuration.h"
#include "overlay/layers/annotation_move_snapshot.h"
#include "platform/core/geometry.h"
#include "platform/core/uuid.h"
#include "platform/drawing/graphics_context.h"
#include "platform/drawing/image.h"

namespace tarnix {

class OverlayLayerSource {
  public:
    virtual ~OverlayLayerSource() = default;

    // The document and the selection.
    virtual const std::vector<CaptureAnnotation>& annotations() const = 0;
    virtual const std::vector<EraserMask>& eraserMasks() const = 0;
    // Every eraser mask that lists an annotation, by the annotation's id.
    virtual const std::unordered_map<platform::Uuid, std::vector<EraserMask>>& eraserMasksByAnnotationID()
        const = 0;
    // Annotations an embedding editor's picture already holds: the layers leave them out.
    virtual const std::unordered_set<platform::Uuid>& suppressedAnnotationIDs() const = 0;
    virtual uint64_t documentRevision() const = 0;
    virtual std::optional<platform::Rect> lockedSelectionRect() const = 0;
    virtual double selectionCornerRadius() const = 0;
    // The selection's outline (rounded corners included).
    virtual platform::Path selectionPath(const platform::Rect& rect) const = 0;
    virtual platform::Rect bounds() const = 0;
    virtual double backingScaleFactor() const = 0;
    virtual const SelectionOverlayConfiguration& configuration() const = 0;

    // The pictures: the frozen desktop shown, and the full-resolution one colours come from.
    virtual const std::optional<platform::Image>& backgroundImage() const = 0;
    virtual const std::optional<platform::Image>& backgroundSamplingImage() const = 0;
    virtual const platform::Size& backgroundSamplingImageSize() const = 0;
    // The pixels colours are sampled from (a refreshed background's, else the sampling image's).
    virtual const platform::Image* backgroundBitmap() const = 0;
    virtual bool isRefreshingSelectionBackground() const = 0;
    virtual bool isScrollCaptureShown() const = 0;
    virtual bool isSelectionWheelZooming() const = 0;

    // The pointer state and the active tool's part.
    virtual OverlayInteractionMode interactionMode() const = 0;
    virtual std::optional<size_t> selectedAnnotationIndex() const = 0;
    // The annotation the active tool is drawing (selection-local), if any.
    virtual std::optional<CaptureAnnotation> draftAnnotation() const = 0;
    // Whether the active tool is a drawing tool of a redaction kind.
    virtual bool isDrawingRedaction() const = 0;
    virtual bool isAnnotationEditable(size_t index) const = 0;
    virtual bool isSelectableByActiveTool(CaptureAnnotationKind kind) const = 0;
    // The id of the magnifier the magnifier tool is drawing.
    virtual std::optional<platform::Uuid> magnifierDraftID() const = 0;
    // The text annotation the live text editor shows, which the layers leave to it.
    virtual bool isDrawnByTextEditor(const CaptureAnnotation& annotation) const = 0;
    // The index of the text annotation being edited in place while its editor shows text.
    virtual std::optional<size_t> liveEditedTextIndex() const = 0;
    // The number mark whose digits are being typed (none before the first key), and the digits.
    virtual std::optional<size_t> numberMarkDraftIndex() const = 0;
    virtual std::string numberMarkDraftText() const = 0;

    // Geometry of annotations as the overlay's tools see it.
    virtual CaptureAnnotation viewSpaceAnnotation(const CaptureAnnotation& annotation) const = 0;
    virtual platform::Rect erasableBounds(const CaptureAnnotation& annotation) const = 0;
    virtual platform::Rect clippedDrawingBounds(const CaptureAnnotation& annotation) const = 0;
    virtual std::optional<platform::Point> rotationHandlePosition(
        const CaptureAnnotation& annotation) const = 0;
    virtual std::vector<EraserMask> topOriginEraserMasks() const = 0;

    // The number marks' controls on the selected mark.
    virtual bool selectedAnnotationIsNumberMark() const = 0;
    virtual std::optional<platform::Rect> numberMarkControlRect(const CaptureAnnotation& annotation,
                                                                NumberMarkControl control) const = 0;
    virtual bool canStepSelectedNumberMark(int delta) const = 0;
    // One number mark (with the typed digits and caret while it is edited).
    virtual void drawNumberMark(platform::GraphicsContext& g, const CaptureAnnotation& annotation,
                                bool inSelectionSpace, bool suppressingContent) = 0;

    // What a move or a drawing keeps unchanged while it lasts (empty outside them).
    virtual const AnnotationMoveSnapshot& moveSnapshot() const = 0;

    // The frame being drawn: its dirty rectangle (none outside a frame).
    virtual std::optional<platform::Rect> drawingDirtyRect() const = 0;
    // The rectangles the frame being drawn repaints (empty when unknown).
    virtual const std::vector<platform::Rect>& rectsBeingDrawn() const = 0;
    // The monotonic stamp of the input event the next frame answers (0 for none), and its reset.
    virtual double lastAnnotationEventTimestamp() const = 0;
    virtual void clearAnnotationEventTimestamp() = 0;
};

}  // namespace tarnix
