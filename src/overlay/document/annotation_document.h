#pragma once
// The annotation document of an overlay: the annotations, the eraser masks that hide parts of
// them, and the revision an embedding editor compares to see whether anything changed.
// Annotation geometry is selection-local: relative to the minimum corner of the locked
// selection, in points, y up. When that corner moves (the selection is moved, resized, zoomed
// or placed anew by an embedding editor) the annotations and masks are moved the opposite way,
// so that each stays on its spot of the picture; AnnotationHistory::moveFrame does that for the
// document and its history together.
//
// Every change of the lists goes through the operations below (the view holds the lists
// read-only), which tell the observer (the view) after each change, so that what the view
// derives from the document (caches, the mask index, composites) follows in the same order
// whichever way the tools or the history change it.

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

#include "annotation/capture_annotation.h"

namespace tarnix {

class AnnotationDocumentObserver {
  public:
    // After every change of the annotation list.
    virtual void annotationsDidChange() = 0;
    // After a change of the eraser masks.
    virtual void eraserMasksDidChange() = 0;
    // After an annotation changed in place: the masks still list it, what they hide is redrawn.
    virtual void erasedAnnotationDidChange() = 0;

  protected:
    ~AnnotationDocumentObserver() = default;
};

struct AnnotationDocument {
    std::vector<CaptureAnnotation> annotations;
    std::vector<EraserMask> eraserMasks;
    uint64_t revision = 0;
    AnnotationDocumentObserver* observer = nullptr;
    // Watermarks fill the selection (the plain capture): a move of the selection's corner
    // leaves them where they are, at the selection's origin, for the view to fit.
    bool watermarksFillSelection = false;

    // The contents the document starts with; the observer is not told (nothing is derived yet).
    void load(std::vector<CaptureAnnotation> annotations, std::vector<EraserMask> masks);

    // The position of the annotation with that id.
    std::optional<size_t> indexOf(const platform::Uuid& id) const;

    // ---- annotations ----
    // Inserts at index, or at the end past it.
    void insertAnnotation(size_t index, CaptureAnnotation annotation);
    // Removes the annotation at index; nothing (and false) past the end.
    bool eraseAnnotation(size_t index);
    // The annotation at index becomes `annotation` (an in-place change).
    void replaceAnnotation(size_t index, CaptureAnnotation annotation);
    void setAnnotations(std::vector<CaptureAnnotation> annotations);
    // A change of the annotation at index under way (a gesture step, a style, a text, a number,
    // a fit to the selection): `change` edits it in place, then the observer hears of it.
    // Nothing past the end.
    void changeAnnotation(size_t index, const std::function<void(CaptureAnnotation&)>& change);
    // A change of the list as a whole (numbering, a watermark's rewrite, a text's draft):
    // `edit` answers whether it changed anything, and only then the observer hears of it.
    bool editAnnotations(const std::function<bool(std::vector<CaptureAnnotation>&)>& edit);
    // Removes the last annotation and answers it; nothing for an empty list.
    std::optional<CaptureAnnotation> removeLastAnnotation();
    // A recorded edit or an applied step: the revision an embedding editor compares grows.
    void markEdited() { ++revision; }

    // ---- eraser masks ----
    void addEraserMask(EraserMask mask);
    // Removes the masks with these ids; tells the observer even when none was there.
    void removeEraserMasksByID(const std::unordered_set<platform::Uuid>& maskIDs);
    void setEraserMasks(std::vector<EraserMask> masks);
    // Puts recorded masks back as they were recorded: a present mask of the same id is
    // replaced, a missing one appended. Nothing for no masks.
    void restoreEraserMasks(const std::vector<EraserMask>& masks);
    // Removes the annotations' ids from the recorded masks again (redoing a deletion): a mask
    // left listing nothing goes, a recorded mask no longer present comes back reduced.
    // Nothing for no masks.
    void reapplyEraserMaskRemoval(const std::vector<EraserMask>& masks,
                                  const std::unordered_set<platform::Uuid>& removedAnnotationIDs);
    // Takes the annotations' ids out of every mask (a mask left listing nothing goes) and
    // answers the masks that listed any of them, as they were. Nothing for no ids.
    std::vector<EraserMask> removeEraserMasks(const std::unordered_set<platform::Uuid>& annotationIDs);

    // The kinds of the annotations a mask lists.
    std::vector<CaptureAnnotationKind> kindsErasedBy(const EraserMask& mask) const;

    // An annotation moved by (dx, dy) in selection-local coordinates: its points, and its
    // rectangle (the points' bounds for the kinds drawn along points). A watermark stays where
    // it is when watermarks fill the selection.
    CaptureAnnotation shifted(CaptureAnnotation annotation, double dx, double dy) const;
    EraserMask shifted(EraserMask mask, double dx, double dy) const;

  private:
    friend struct AnnotationHistory;
    // Every annotation and mask moved by (dx, dy): the selection's corner moved by (-dx, -dy).
    // Only through AnnotationHistory::moveFrame, which moves the history's records with it.
    void moveContents(double dx, double dy);
    void annotationsChanged();
    void eraserMasksChanged();
};

}  // namespace tarnix
