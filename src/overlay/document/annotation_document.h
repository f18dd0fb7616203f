#pragma once
// The annotation document of an overlay: the annotations, the eraser masks that hide parts of
// them, and the revision an embedding editor compares to see whether anything changed.
// Annotation geometry is selection-local: relative to the minimum corner of the locked
// selection, in points, y up.
//
// The edits the history makes go through the document's operations below, which tell the
// observer (the view) after each change, so that what the view derives from the document
// (caches, the mask index, composites) follows in the same order whichever way the history
// runs. The lists are plain values the view still edits in place as well.

#include <cstdint>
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

  private:
    void annotationsChanged();
    void eraserMasksChanged();
};

}  // namespace tarnix
