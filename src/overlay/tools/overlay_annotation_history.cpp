// The edit history as the view runs it: undo and redo are one step of the history
// (overlay/document/annotation_history.h) in opposite directions, after which the editing
// state is reset; and clear all.

#include <algorithm>

#include "overlay/selection/selection_overlay_view.h"
#include "platform/core/system_log.h"

namespace tarnix {

using K = CaptureAnnotationKind;
using Entry = SelectionOverlayView::AnnotationHistoryEntry;

namespace {

std::vector<K> clearedKinds(const std::vector<SelectionOverlayView::DeletedAnnotationEntry>& entries) {
    std::vector<K> kinds;
    for (const auto& e : entries) kinds.push_back(e.annotation.kind);
    return kinds;
}

std::vector<CaptureAnnotation> clearedAnnotations(
    const std::vector<SelectionOverlayView::DeletedAnnotationEntry>& entries) {
    std::vector<CaptureAnnotation> annotations;
    for (const auto& e : entries) annotations.push_back(e.annotation);
    return annotations;
}

}  // namespace

void SelectionOverlayView::undo() {
    const bool stepped = history_.step(AnnotationHistory::Direction::undo, document_,
                                       [this](const HistoryStepResult& step) { settleHistoryStep(step); });
    if (!stepped) {
        // Nothing recorded (an annotation the document started with, say): the newest
        // annotation goes, and redo can bring it back.
        const std::optional<CaptureAnnotation> removed = history_.undoUnrecorded(document_);
        if (!removed) return;
        if (!annotations_.empty() && isAnnotationEditable(annotations_.size() - 1) &&
            isSelectableByActiveTool(annotations_.back().kind)) {
            selectedAnnotationIndex_ = annotations_.size() - 1;
        } else {
            selectedAnnotationIndex_.reset();
        }
        if (isRedaction(removed->kind)) annotationLayers_.resetMosaicCaches();
    }
    fitWatermarksToSelection();
    setNeedsDisplay();
    notifyAnnotationHistoryChanged();
}

void SelectionOverlayView::redo() {
    const bool stepped = history_.step(AnnotationHistory::Direction::redo, document_,
                                       [this](const HistoryStepResult& step) { settleHistoryStep(step); });
    if (!stepped) return;
    fitWatermarksToSelection();
    setNeedsDisplay();
    notifyAnnotationHistoryChanged();
}

void SelectionOverlayView::applyUndo(const AnnotationHistoryEntry& entry) {
    settleHistoryStep(entry.revert(document_));
}

void SelectionOverlayView::applyRedo(const AnnotationHistoryEntry& entry) {
    settleHistoryStep(entry.apply(document_));
}

void SelectionOverlayView::settleHistoryStep(const HistoryStepResult& step) {
    resetStateAfterHistoryChange(step.kinds, step.selecting, step.numberGroupIDs);
    // A restyle taken back or made again leaves its annotation selected; the options toolbar
    // then shows that annotation's style, as after a click on it. Otherwise it would show the
    // style from before the step, and a toggle (bold, italic, fill) pressed next would only
    // set what the annotation already has.
    if (step.changedInPlace && selectedAnnotationIndex_)
        selectAnnotationAdoptingStyle(*selectedAnnotationIndex_);
}

void SelectionOverlayView::restoreEraserMasks(const std::vector<EraserMask>& masks) {
    document_.restoreEraserMasks(masks);
}

void SelectionOverlayView::reapplyEraserMaskRemoval(
    const std::vector<EraserMask>& masks, const std::unordered_set<platform::Uuid>& removedAnnotationIDs) {
    document_.reapplyEraserMaskRemoval(masks, removedAnnotationIDs);
}

std::vector<EraserMask> SelectionOverlayView::removeEraserMasks(
    const std::unordered_set<platform::Uuid>& annotationIDs) {
    return document_.removeEraserMasks(annotationIDs);
}

void SelectionOverlayView::resetStateAfterHistoryChange(const std::vector<CaptureAnnotationKind>& kinds,
                                                        std::optional<size_t> selecting,
                                                        const std::optional<NumberGroupIDs>& numberGroupIDs) {
    document_.markEdited();
    clearNumberEditingState();
    clearPendingTextEdit();
    textEditing_.forgetTextEdit();
    auto has = [&](K kind) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); };
    if (has(K::numberSequence)) {
        const NumberGroupIDs groups =
            numberGroupIDs && !numberGroupIDs->empty() ? *numberGroupIDs : NumberGroupIDs{std::nullopt};
        for (const auto& group : groups)
            if (!isNumberGroupManual(group)) renumberNumberGroup(group);
        revealedNumberControlsIndex_.reset();
        refreshCursor();
    }
    if (has(K::mosaicStroke) || has(K::mosaicRectangle)) annotationLayers_.resetMosaicCaches();
    if (selecting && isAnnotationEditable(*selecting) &&
        isSelectableByActiveTool(annotations_[*selecting].kind))
        selectedAnnotationIndex_ = selecting;
    else
        selectedAnnotationIndex_.reset();
    optionsToolbar_->closeMenus();
}

bool SelectionOverlayView::clearAllAnnotations() {
    std::vector<DeletedAnnotationEntry> entries;
    for (size_t i = 0; i < annotations_.size(); ++i) entries.push_back({annotations_[i], i});
    std::vector<EraserMask> masks = eraserMasks_;
    if (entries.empty() && masks.empty()) {
        setNeedsDisplay();
        return false;
    }
    document_.setAnnotations({});
    document_.setEraserMasks({});
    const std::vector<K> kinds = clearedKinds(entries);
    const NumberGroupIDs groups = numberSequenceGroupIDs(clearedAnnotations(entries));
    history_.record({Entry::DeleteMany{std::move(entries), std::move(masks)}});
    document_.markEdited();
    resetStateAfterHistoryChange(kinds, std::nullopt, groups);
    platform::systemLogf("tarnix overlay cleared all annotations");
    setNeedsDisplay();
    return true;
}

}  // namespace tarnix
