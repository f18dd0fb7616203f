#pragma once
// The editing commands of an overlay's annotation document: undo and redo (one step of the
// history in opposite directions), clear all, deleting one annotation, adding an eraser mask,
// and the history entries of deletions, masks and finished in-place edits. Each command changes
// the document and records its history entry here; what the overlay resets afterwards (the
// selection, the number and text editing, the redaction caches, the redisplay) it leaves to its
// host.

#include <cstdint>
#include <optional>
#include <vector>

#include "annotation/capture_annotation.h"
#include "overlay/document/annotation_document.h"
#include "overlay/document/annotation_history.h"
#include "overlay/document/eraser_mask_index.h"

namespace tarnix {

class AnnotationHitTesting;

// What the commands tell the overlay, and ask it.
class OverlayEditCommandsHost {
  public:
    // A history step applied or reverted an entry: the overlay settles (selection, editing
    // states, caches) after it.
    virtual void settleHistoryStep(const HistoryStepResult& step) = 0;
    // Annotations of these kinds went or came back (clear all): the same settling, selecting
    // `selecting` when the active tool may edit it.
    virtual void settleAfterHistoryChange(const std::vector<CaptureAnnotationKind>& kinds,
                                          std::optional<size_t> selecting,
                                          const std::optional<NumberGroupIDs>& numberGroupIDs) = 0;
    // An undo with no entry took the newest annotation away.
    virtual void unrecordedUndoDidRemove(const CaptureAnnotation& removed) = 0;
    // After an undo or redo that changed something: watermarks fit, redisplay, the toolbar hears.
    virtual void historyDidStep() = 0;
    // The annotation about to be deleted (a numbered mark's group becomes the current one).
    virtual void annotationWillBeDeleted(const CaptureAnnotation& annotation) = 0;
    // After a deletion; `renumbering` when the deleted mark's group numbers itself.
    virtual void annotationDidDelete(const CaptureAnnotation& removed, bool renumbering) = 0;
    // After an eraser mask was added.
    virtual void eraserMaskDidAdd() = 0;
    virtual void redisplayAll() = 0;

  protected:
    ~OverlayEditCommandsHost() = default;
};

class OverlayEditCommands {
  public:
    // The commands change this document and record into this history (the overlay's own).
    OverlayEditCommands(AnnotationDocument& document, AnnotationHistory& history,
                        OverlayEditCommandsHost& host)
        : document_(document), history_(history), host_(host) {}

    void undo();
    void redo();
    // One entry reverted (undo) or applied (redo) on the document outside the history, and the
    // overlay settled after it.
    void applyUndo(const AnnotationHistoryEntry& entry);
    void applyRedo(const AnnotationHistoryEntry& entry);
    // Every annotation and mask goes, with one history entry; false (and nothing recorded)
    // when there was nothing.
    bool clearAll();
    // The annotation at index goes with the masks' mention of it, with one history entry;
    // false past the end.
    bool deleteAnnotation(size_t index);
    // The selected annotation when the active tool may edit it, else the number mark whose
    // controls are shown (the Delete keys, a number mark's delete control).
    bool deleteSelectedAnnotation(const AnnotationHitTesting& hits,
                                  std::optional<size_t> revealedNumberControls);
    // A mask the eraser rectangle made, kept with one history entry.
    void addEraserMask(const EraserMask& mask);

    // History entries of changes made elsewhere.
    void recordDeleted(const CaptureAnnotation& annotation, size_t index, std::vector<EraserMask> masks);
    // A finished in-place edit of before's annotation (nothing when it did not change; the
    // redo entries go either way). The steps of one slider drag (the same press serial) extend
    // one entry: sliderPress is the serial of the press a slider drag belongs to.
    void recordEdit(const CaptureAnnotation& before, std::optional<uint64_t> sliderPress);

  private:
    AnnotationDocument& document_;
    AnnotationHistory& history_;
    OverlayEditCommandsHost& host_;
    // The press whose slider drag recorded the newest edit entry.
    std::optional<uint64_t> sliderEditPressSerial_;
};

}  // namespace tarnix
