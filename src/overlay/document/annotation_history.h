#pragma once
// The edit history of an annotation document: one entry per added or removed annotation,
// eraser rectangle, clear all, committed watermark change and finished in-place edit. Each
// kind of entry is a command that applies itself to the document (redo) and reverts itself
// (undo); undo and redo are one step of the history in opposite directions. Indices are
// positions in the document's annotations.
//
// A step answers what the view resets afterwards (HistoryStepResult): the kinds of annotation
// it touched, the annotation to select, the number groups to renumber, and whether the step
// changed an annotation in place (so that its style, not the one before the step, is what the
// options toolbar shows).
//
// The entries hold copies of annotations and masks in the document's selection-local
// coordinates. When the selection's corner moves, moveFrame moves the document and every entry
// by the same amount, so that an entry applied later puts its annotations back on the spot of
// the picture they had, whatever moves and resizes of the selection came between.

#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "annotation/capture_annotation.h"
#include "overlay/document/annotation_document.h"
#include "overlay/document/eraser_mask_index.h"

namespace tarnix {

struct HistoryStepResult {
    std::vector<CaptureAnnotationKind> kinds;
    std::optional<size_t> selecting;
    std::optional<NumberGroupIDs> numberGroupIDs;
    bool changedInPlace = false;
};

struct DeletedAnnotationEntry {
    CaptureAnnotation annotation;
    size_t index = 0;
    friend bool operator==(const DeletedAnnotationEntry&, const DeletedAnnotationEntry&) = default;
};

struct AnnotationHistoryEntry {
    // A committed watermark change: the whole document before and after it.
    struct Watermark {
        std::vector<CaptureAnnotation> before, after;
        std::vector<EraserMask> beforeMasks, afterMasks;
        HistoryStepResult apply(AnnotationDocument& document) const;
        HistoryStepResult revert(AnnotationDocument& document) const;
        friend bool operator==(const Watermark&, const Watermark&) = default;
    };
    struct Add {
        CaptureAnnotation annotation;
        size_t index = 0;
        HistoryStepResult apply(AnnotationDocument& document) const;
        HistoryStepResult revert(AnnotationDocument& document) const;
        friend bool operator==(const Add&, const Add&) = default;
    };
    struct Delete {
        CaptureAnnotation annotation;
        size_t index = 0;
        std::vector<EraserMask> masks;  // the masks that listed it, before the removal
        HistoryStepResult apply(AnnotationDocument& document) const;
        HistoryStepResult revert(AnnotationDocument& document) const;
        friend bool operator==(const Delete&, const Delete&) = default;
    };
    // Several annotations removed at once (clear all), with the masks there were.
    struct DeleteMany {
        std::vector<DeletedAnnotationEntry> entries;
        std::vector<EraserMask> masks;
        HistoryStepResult apply(AnnotationDocument& document) const;
        HistoryStepResult revert(AnnotationDocument& document) const;
        friend bool operator==(const DeleteMany&, const DeleteMany&) = default;
    };
    struct AddEraserMask {
        EraserMask mask;
        HistoryStepResult apply(AnnotationDocument& document) const;
        HistoryStepResult revert(AnnotationDocument& document) const;
        friend bool operator==(const AddEraserMask&, const AddEraserMask&) = default;
    };
    // One finished change of an annotation in place (a move, resize, rotation or restyle):
    // the annotation before and after it, found again by its id.
    struct Edit {
        CaptureAnnotation before, after;
        HistoryStepResult apply(AnnotationDocument& document) const;
        HistoryStepResult revert(AnnotationDocument& document) const;
        friend bool operator==(const Edit&, const Edit&) = default;
    };
    std::variant<Watermark, Add, Delete, DeleteMany, AddEraserMask, Edit> change;

    HistoryStepResult apply(AnnotationDocument& document) const;
    HistoryStepResult revert(AnnotationDocument& document) const;
    // Every annotation and mask of the entry moved as the document moves them (its shifted).
    void shift(const AnnotationDocument& document, double dx, double dy);
    friend bool operator==(const AnnotationHistoryEntry&, const AnnotationHistoryEntry&) = default;
};

struct AnnotationHistory {
    enum class Direction { undo, redo };
    // Newest last. Undo takes from undoEntries and puts the entry on redoEntries; redo the
    // other way round. Changed only through the operations below.
    std::vector<AnnotationHistoryEntry> undoEntries;
    std::vector<AnnotationHistoryEntry> redoEntries;

    // A new entry: the redo entries go.
    void record(AnnotationHistoryEntry entry);
    // A change outside the history (an annotation changed in place, the selection resized):
    // the redo entries go.
    void discardRedo() { redoEntries.clear(); }
    // The selection's minimum corner moved from `from` to `to`: the document's annotations and
    // masks, and every entry with them, move the opposite way, so that all stay on their spots
    // of the picture.
    void moveFrame(AnnotationDocument& document, platform::Point from, platform::Point to);
    // The newest entry, when it is an in-place edit of after's annotation, ends at `after`
    // instead (the steps of one slider drag make one entry); false, with nothing changed,
    // otherwise.
    bool extendNewestEdit(const CaptureAnnotation& after);
    // The add entry of that annotation, the newest one, goes (a draft that was never kept);
    // false when there is none.
    bool forgetAdded(const platform::Uuid& id);
    // The newest add entry of the annotation with that id holds it as it is now (a text
    // finished in its editor after it was added).
    void refreshAdded(const CaptureAnnotation& annotation);
    // Undo with no entry: the newest annotation goes (one the document started with, say) and
    // an add entry on the redo list can bring it back. Nothing for an empty document.
    std::optional<CaptureAnnotation> undoUnrecorded(AnnotationDocument& document);
    // Reverts (undo) or applies (redo) the newest entry, hands its result to `settle` and
    // only then moves the entry to the other list, so that what settle records lands before
    // it. False, with nothing called, when there is no entry.
    bool step(Direction direction, AnnotationDocument& document,
              const std::function<void(const HistoryStepResult&)>& settle);
};

}  // namespace tarnix
