/*
 * Changes the document and its undo history together, then lets host_ bring the rest of the
 * overlay into line. Commands that remove annotations copy them with their indexes first, since
 * the history entry needs both to put them back. The record methods at the end only write history
 * for changes that have already been made to the document.
 */
#include "overlay/tools/overlay_edit_commands.h"

#include "overlay/core/number_mark_rules.h"
#include "overlay/tools/annotation_hit_testing.h"
#include "platform/core/system_log.h"

namespace tarnix {

// ---- history --------------------------------------------------------------------------------

void OverlayEditCommands::undo() {
    const bool stepped =
        history_.step(AnnotationHistory::Direction::undo, document_,
                      [this](const HistoryStepResult& step) { host_.settleHistoryStep(step); });
    if (!stepped) {
        // Nothing recorded (an annotation the document started with, say): the newest
        // annotation goes, and redo can bring it back.
        const std::optional<CaptureAnnotation> removed = history_.undoUnrecorded(document_);
        if (!removed) return;
        host_.unrecordedUndoDidRemove(*removed);
    }
    // Reached after a recorded step and after the fallback removal alike, but not when there was
    // nothing to undo.
    host_.historyDidStep();
}

void OverlayEditCommands::redo() {
    const bool stepped =
        history_.step(AnnotationHistory::Direction::redo, document_,
                      [this](const HistoryStepResult& step) { host_.settleHistoryStep(step); });
    if (!stepped) return;
    host_.historyDidStep();
}

// Reverts the given entry directly. Unlike undo, it doesn't go through history_, so the history's
// own position isn't touched.
void OverlayEditCommands::applyUndo(const AnnotationHistoryEntry& entry) {
    host_.settleHistoryStep(entry.revert(document_));
}

void OverlayEditCommands::applyRedo(const AnnotationHistoryEntry& entry) {
    host_.settleHistoryStep(entry.apply(document_));
}

// Everything goes into a single history entry, so one undo brings back all annotations and masks.
// Masks alone are enough to count as content; with neither, nothing is recorded and the result is
// false.
bool OverlayEditCommands::clearAll() {
    std::vector<DeletedAnnotationEntry> entries;
    std::vector<CaptureAnnotationKind> kinds;
    for (size_t i = 0; i < document_.annotations.size(); ++i) {
        entries.push_back({document_.annotations[i], i});
        kinds.push_back(document_.annotations[i].kind);
    }
    std::vector<EraserMask> masks = document_.eraserMasks;
    if (entries.empty() && masks.empty()) {
        host_.redisplayAll();
        return false;
    }
    // Must be read before the annotations are emptied, as the groups are gathered from them.
    const NumberGroupIDs groups = numberSequenceGroupIDs(document_.annotations);
    document_.setAnnotations({});
    document_.setEraserMasks({});
    history_.record({AnnotationHistoryEntry::DeleteMany{std::move(entries), std::move(masks)}});
    document_.markEdited();
    host_.settleAfterHistoryChange(kinds, std::nullopt, groups);
    platform::systemLogf("tarnix overlay cleared all annotations");
    host_.redisplayAll();
    return true;
}

// ---- deletion and eraser masks --------------------------------------------------------------

bool OverlayEditCommands::deleteAnnotation(size_t index) {
    if (index >= document_.annotations.size()) return false;
    // A copy, not a reference: the element is erased below, but is still needed for the history
    // entry and the host.
    const CaptureAnnotation removed = document_.annotations[index];
    // Asked while the mark is still in the document, because the answer depends on the annotations
    // present.
    const bool groupWasAutomatic =
        removed.kind == CaptureAnnotationKind::numberSequence &&
        !number_marks::isGroupManual(document_.annotations, removed.numberSequenceGroupID);
    host_.annotationWillBeDeleted(removed);
    document_.eraseAnnotation(index);
    recordDeleted(removed, index, document_.removeEraserMasks({removed.id}));
    host_.annotationDidDelete(removed, groupWasAutomatic);
    return true;
}

// The selected annotation comes first. The mark whose controls are revealed is deleted only if the
// selection doesn't qualify.
bool OverlayEditCommands::deleteSelectedAnnotation(const AnnotationHitTesting& hits,
                                                   std::optional<size_t> revealedNumberControls) {
    const std::optional<size_t> selected = hits.selectedIndex();
    if (selected && hits.isEditable(*selected) && hits.selects(document_.annotations[*selected].kind))
        return deleteAnnotation(*selected);
    if (revealedNumberControls && hits.isEditable(*revealedNumberControls) &&
        document_.annotations[*revealedNumberControls].kind == CaptureAnnotationKind::numberSequence &&
        hits.selects(CaptureAnnotationKind::numberSequence))
        return deleteAnnotation(*revealedNumberControls);
    return false;
}

void OverlayEditCommands::addEraserMask(const EraserMask& mask) {
    document_.addEraserMask(mask);
    history_.record({AnnotationHistoryEntry::AddEraserMask{mask}});
    document_.markEdited();
    host_.eraserMaskDidAdd();
    platform::systemLogf("tarnix overlay eraser mask added annotations=%ld rect=(%.0f, %.0f, %.0f, %.0f)",
                         long(mask.affectedAnnotationIDs.size()), mask.rect.minX(), mask.rect.minY(),
                         mask.rect.width(), mask.rect.height());
}

// ---- history entries of changes made elsewhere ----------------------------------------------

void OverlayEditCommands::recordDeleted(const CaptureAnnotation& annotation, size_t index,
                                        std::vector<EraserMask> masks) {
    history_.record({AnnotationHistoryEntry::Delete{annotation, index, std::move(masks)}});
}

// Expects the annotation as it was before the change and reads the new state from the document by
// id. If it is gone or unchanged, no entry is made, though the redo steps are already discarded.
void OverlayEditCommands::recordEdit(const CaptureAnnotation& before, std::optional<uint64_t> sliderPress) {
    history_.discardRedo();
    const std::optional<size_t> now = document_.indexOf(before.id);
    if (!now || document_.annotations[*now] == before) return;
    const CaptureAnnotation& after = document_.annotations[*now];
    // Changes made during one slider press are merged. Dragging a value from 4 through 5 and 6 to
    // 7 records 4 to 5, then extends that entry, so one undo returns to 4. An edit without a press
    // clears the serial and ends the run.
    if (sliderPress && sliderEditPressSerial_ == sliderPress && history_.extendNewestEdit(after)) return;
    sliderEditPressSerial_ = sliderPress;
    history_.record({AnnotationHistoryEntry::Edit{before, after}});
}

}  // namespace tarnix
