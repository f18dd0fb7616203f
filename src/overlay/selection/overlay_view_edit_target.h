/*
 * One adapter stands between the view and two ways of editing its annotations. The view's
 * constructor makes it and hands the same object to the edit gesture, as an AnnotationEditTarget,
 * and to the editing commands, as an OverlayEditCommandsHost, so both work on one document and one
 * selection. It keeps no state of its own beyond a reference to the view.
 */
#pragma once
// SelectionOverlayView::EditTarget: what the gesture on the selected annotation edits of the
// view, and how the view settles after the editing commands (overlay_annotation_editing.cpp).

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/tools/annotation_edit_gesture.h"
#include "overlay/tools/overlay_edit_commands.h"

namespace tarnix {

class SelectionOverlayView::EditTarget final : public AnnotationEditTarget, public OverlayEditCommandsHost {
  public:
    explicit EditTarget(SelectionOverlayView& view) : view_(view) {}
    const std::vector<CaptureAnnotation>& editedAnnotations() const override;
    std::optional<size_t> editableSelectedIndex() const override;
    std::optional<platform::Rect> editSelectionRect() const override;
    platform::Rect editBounds() const override;
    void changeEditedAnnotation(size_t index, const std::function<void(CaptureAnnotation&)>& change,
                                bool moving) override;
    void adoptResizedStyle(CaptureAnnotationKind kind, const CaptureAnnotationStyle& style) override;
    void recordGestureEdit(const CaptureAnnotation& before) override;
    void discardRedo() override;
    void settleHistoryStep(const HistoryStepResult& step) override;
    void settleAfterHistoryChange(const std::vector<CaptureAnnotationKind>& kinds,
                                  std::optional<size_t> selecting,
                                  const std::optional<NumberGroupIDs>& numberGroupIDs) override;
    void unrecordedUndoDidRemove(const CaptureAnnotation& removed) override;
    void historyDidStep() override;
    void annotationWillBeDeleted(const CaptureAnnotation& annotation) override;
    void annotationDidDelete(const CaptureAnnotation& removed, bool renumbering) override;
    void eraserMaskDidAdd() override;
    void redisplayAll() override;

  private:
    // Not owned: the view makes this object and holds it, while the gesture and the commands are
    // built on references to it. None of them may be used once the view is gone.
    SelectionOverlayView& view_;
};

}  // namespace tarnix
