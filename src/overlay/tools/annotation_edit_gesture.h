#pragma once
// Moving, resizing, rotating and reshaping the selected annotation by the pointer. A press
// records the annotation's geometry as it was (in view space); every drag step computes the new
// geometry from that record and the pointer, never from the previous step, and changes the
// annotation in place through the target; the release records one history entry from the
// annotation as it was at the press to the annotation as it is now.
//
// The gesture owns its start state only: the cursor, the pointer mode, the layer caches a move
// draws from and the redisplay stay with whoever drives it (the overlay view).

#include <functional>
#include <optional>
#include <vector>

#include "annotation/capture_annotation.h"
#include "overlay/core/selection_geometry.h"
#include "overlay/core/toolbar_state/hit_target_geometry.h"
#include "platform/core/geometry.h"

namespace tarnix {

// What a gesture edits: the stored annotations, the frame they are placed in, and the document
// operations a gesture needs.
class AnnotationEditTarget {
  public:
    // The annotations as stored (selection space).
    virtual const std::vector<CaptureAnnotation>& editedAnnotations() const = 0;
    // The selected annotation's index when it may be edited (no eraser mask lists it).
    virtual std::optional<size_t> editableSelectedIndex() const = 0;
    // The locked selection (annotations are stored relative to its minimum corner), and the
    // area the pointer is kept in.
    virtual std::optional<platform::Rect> editSelectionRect() const = 0;
    virtual platform::Rect editBounds() const = 0;
    // One step of a gesture: the annotation at index changes in place, without a history entry.
    // `moving` marks the steps of a move, which rewrite the whole annotation on every drag step.
    virtual void changeEditedAnnotation(size_t index, const std::function<void(CaptureAnnotation&)>& change,
                                        bool moving) = 0;
    // A resize of a text or a number mark changes its text size: the style the tool works with
    // follows.
    virtual void adoptResizedStyle(CaptureAnnotationKind kind, const CaptureAnnotationStyle& style) = 0;
    // The end of a gesture: one history entry from `before` to the annotation with its id now
    // (none when it did not change).
    virtual void recordGestureEdit(const CaptureAnnotation& before) = 0;
    // The end of a gesture that changed no annotation: the redo entries go.
    virtual void discardRedo() = 0;

  protected:
    ~AnnotationEditTarget() = default;
};

class AnnotationEditGesture {
  public:
    using ArrowLineHitTarget = SelectionToolbarGeometry::ArrowLineHitTarget;
    using BrushRotationHitTarget = SelectionToolbarGeometry::BrushRotationHitTarget;

    // One applied drag step of a move: the annotation as stored before and after it, and the
    // moved annotation in view space.
    struct MoveStep {
        size_t index = 0;
        CaptureAnnotation before, after, viewSpace;
    };

    explicit AnnotationEditGesture(AnnotationEditTarget& target) : target_(target) {}

    // The annotation as the press found it, for the history entry of the release.
    void noteStart(const CaptureAnnotation& annotation) { start_ = annotation; }
    void forgetStart() { start_.reset(); }

    // Presses. A resize and a move take the selected annotation (a move the one at index) as
    // it is now; a rotation the angle between its centre and the pointer; the line handles the
    // line as the caller found it in view space.
    void beginResize(OverlayResizeHandle handle);
    void beginMove(size_t index, platform::Point point);
    void beginRotation(size_t index, platform::Point point);
    void beginMarkerEndDrag(BrushRotationHitTarget end, std::optional<CaptureMarkerLine> start);
    void beginArrowHandleDrag(ArrowLineHitTarget part, std::optional<CaptureArrowLine> start);

    // Drag steps; each does nothing without its press or with no editable selected annotation.
    void resize(platform::Point point);
    // Whether a move is under way on an editable selected annotation.
    bool canMove() const;
    // The step applied; nothing when the annotation would not change.
    std::optional<MoveStep> move(platform::Point point);
    void dragArrowHandle(platform::Point point);
    // Whether the marker line changed (an end closer than 8 pt to the other is refused).
    bool dragMarkerEnd(platform::Point point);
    // Whether the rotation applied (mosaic rectangles and texts turn).
    bool rotate(platform::Point point);

    // The release: the start state goes, and one history entry is recorded for the annotation
    // the press noted (else the redo entries go).
    void end();

    // The resize's start rectangle, and the move's start rectangle and pointer offset from its
    // minimum corner, for log lines.
    const std::optional<platform::Rect>& resizeStartRect() const { return resizeStartRect_; }
    const std::optional<platform::Rect>& moveStartRect() const { return moveStartRect_; }
    platform::Point moveOffset() const { return moveOffset_; }

  private:
    void resizeRotatedMosaicRectangle(size_t index, OverlayResizeHandle handle, platform::Point point,
                                      const platform::Rect& startRect);
    void resizeText(size_t index, OverlayResizeHandle handle, const CaptureAnnotationStyle& startStyle,
                    platform::Point point, const platform::Rect& startRect);
    void resizeNumberMark(size_t index, const CaptureAnnotationStyle& startStyle, platform::Point point,
                          const platform::Rect& startRect);
    CaptureAnnotation viewSpace(const CaptureAnnotation& annotation) const;
    void change(size_t index, const std::function<void(CaptureAnnotation&)>& change, bool moving = false) {
        target_.changeEditedAnnotation(index, change, moving);
    }

    AnnotationEditTarget& target_;
    // The annotation as it was when the press began the gesture.
    std::optional<CaptureAnnotation> start_;
    // Resizes (view coordinates).
    std::optional<OverlayResizeHandle> resizeHandle_;
    std::optional<platform::Rect> resizeStartRect_;
    std::optional<CaptureAnnotationStyle> resizeStartStyle_;
    // Line handles.
    std::optional<CaptureMarkerLine> markerLineStart_;
    std::optional<BrushRotationHitTarget> markerLineHandle_;
    std::optional<CaptureArrowLine> arrowLineStart_;
    std::optional<ArrowLineHitTarget> arrowLineHandle_;
    // Rotations: the pointer's angle about the centre at the press, and the annotation's.
    std::optional<double> rotationStartPointerAngle_;
    double rotationStartAnnotationAngle_ = 0;
    // Moves: the geometry at the press and the pointer's offset from the rect's minimum corner.
    std::optional<platform::Rect> moveStartRect_;
    std::optional<CaptureArrowLine> moveStartArrowLine_;
    std::optional<CaptureBrushPath> moveStartBrushPath_;
    std::optional<CaptureMarkerLine> moveStartMarkerLine_;
    std::optional<CaptureMosaicStroke> moveStartMosaicStroke_;
    platform::Point moveOffset_;
};

}  // namespace tarnix
