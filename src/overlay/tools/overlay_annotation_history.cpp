// The edit history of the overlay's document: undo, redo and clear all, each entry applied
// backwards and forwards, the eraser masks kept consistent with the annotations they list,
// and the editing state reset after every history change.

#include <algorithm>

#include "overlay/selection/selection_overlay_view.h"
#include "platform/system_log.h"

namespace tarnix {

using K = CaptureAnnotationKind;
using Entry = SelectionOverlayView::AnnotationHistoryEntry;

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

std::unordered_set<platform::Uuid> idsOf(const std::vector<EraserMask>& masks) {
    std::unordered_set<platform::Uuid> ids;
    for (const EraserMask& m : masks) ids.insert(m.id);
    return ids;
}

}  // namespace

void SelectionOverlayView::undo() {
    if (!undoAnnotationEntries_.empty()) {
        Entry entry = std::move(undoAnnotationEntries_.back());
        undoAnnotationEntries_.pop_back();
        applyUndo(entry);
        redoAnnotationEntries_.push_back(std::move(entry));
    } else {
        // Nothing recorded (an annotation the document started with, say): the newest
        // annotation goes, and redo can bring it back.
        if (annotations_.empty()) return;
        CaptureAnnotation removed = annotations_.back();
        annotations_.pop_back();
        annotationsDidChange();
        redoAnnotationEntries_.push_back({Entry::Add{removed, annotations_.size()}});
        if (!annotations_.empty() && isAnnotationEditable(annotations_.size() - 1) &&
            isSelectableByActiveTool(annotations_.back().kind)) {
            selectedAnnotationIndex_ = annotations_.size() - 1;
        } else {
            selectedAnnotationIndex_.reset();
        }
        if (isRedaction(removed.kind)) resetMosaicCaches();
    }
    fitWatermarksToSelection();
    setNeedsDisplay();
    notifyAnnotationHistoryChanged();
}

void SelectionOverlayView::redo() {
    if (redoAnnotationEntries_.empty()) return;
    Entry entry = std::move(redoAnnotationEntries_.back());
    redoAnnotationEntries_.pop_back();
    applyRedo(entry);
    undoAnnotationEntries_.push_back(std::move(entry));
    fitWatermarksToSelection();
    setNeedsDisplay();
    notifyAnnotationHistoryChanged();
}

namespace {

std::vector<K> kindsOf(const std::vector<SelectionOverlayView::DeletedAnnotationEntry>& entries) {
    std::vector<K> kinds;
    for (const auto& e : entries) kinds.push_back(e.annotation.kind);
    return kinds;
}

std::vector<CaptureAnnotation> annotationsOf(
    const std::vector<SelectionOverlayView::DeletedAnnotationEntry>& entries) {
    std::vector<CaptureAnnotation> annotations;
    for (const auto& e : entries) annotations.push_back(e.annotation);
    return annotations;
}

}  // namespace

void SelectionOverlayView::applyUndo(const AnnotationHistoryEntry& entry) {
    auto kindsAffectedBy = [this](const EraserMask& mask) {
        std::vector<K> kinds;
        for (const auto& a : annotations_)
            if (mask.affectedAnnotationIDs.contains(a.id)) kinds.push_back(a.kind);
        return kinds;
    };
    std::visit(
        Overloaded{
            [&](const Entry::Add& add) {
                if (!annotations_.empty()) {
                    const size_t at = add.index < annotations_.size() ? add.index : annotations_.size() - 1;
                    annotations_.erase(annotations_.begin() + static_cast<std::ptrdiff_t>(at));
                    annotationsDidChange();
                }
                const std::optional<size_t> last =
                    annotations_.empty() ? std::nullopt : std::optional(annotations_.size() - 1);
                resetStateAfterHistoryChange({add.annotation.kind}, last,
                                             numberSequenceGroupIDs({add.annotation}));
            },
            [&](const Entry::Delete& del) {
                const size_t at = std::min(del.index, annotations_.size());
                annotations_.insert(annotations_.begin() + static_cast<std::ptrdiff_t>(at), del.annotation);
                annotationsDidChange();
                restoreEraserMasks(del.masks);
                resetStateAfterHistoryChange({del.annotation.kind}, at,
                                             numberSequenceGroupIDs({del.annotation}));
            },
            [&](const Entry::DeleteMany& many) {
                auto entries = many.entries;
                std::stable_sort(entries.begin(), entries.end(),
                                 [](const auto& a, const auto& b) { return a.index < b.index; });
                for (const auto& e : entries) {
                    const size_t at = std::min(e.index, annotations_.size());
                    annotations_.insert(annotations_.begin() + static_cast<std::ptrdiff_t>(at), e.annotation);
                    annotationsDidChange();
                }
                restoreEraserMasks(many.masks);
                resetStateAfterHistoryChange(kindsOf(many.entries), std::nullopt,
                                             numberSequenceGroupIDs(annotationsOf(many.entries)));
            },
            [&](const Entry::AddEraserMask& add) {
                std::erase_if(eraserMasks_, [&](const EraserMask& m) { return m.id == add.mask.id; });
                eraserMasksByAnnotationID_ = eraserMasksByAnnotationID(eraserMasks_);
                invalidateEraserComposites(true);
                resetStateAfterHistoryChange(kindsAffectedBy(add.mask), std::nullopt, std::nullopt);
            },
            [&](const Entry::Edit& edit) { applyAnnotationEdit(edit.after, edit.before); },
            [&](const Entry::Watermark& change) {
                annotations_ = change.before;
                annotationsDidChange();
                eraserMasks_ = change.beforeMasks;
                eraserMasksByAnnotationID_ = eraserMasksByAnnotationID(eraserMasks_);
                invalidateEraserComposites(true);
                resetStateAfterHistoryChange({K::watermark}, std::nullopt, std::nullopt);
            },
        },
        entry.change);
}

void SelectionOverlayView::applyRedo(const AnnotationHistoryEntry& entry) {
    auto kindsAffectedBy = [this](const EraserMask& mask) {
        std::vector<K> kinds;
        for (const auto& a : annotations_)
            if (mask.affectedAnnotationIDs.contains(a.id)) kinds.push_back(a.kind);
        return kinds;
    };
    std::visit(
        Overloaded{
            [&](const Entry::Add& add) {
                const size_t at = std::min(add.index, annotations_.size());
                annotations_.insert(annotations_.begin() + static_cast<std::ptrdiff_t>(at), add.annotation);
                annotationsDidChange();
                resetStateAfterHistoryChange({add.annotation.kind}, at,
                                             numberSequenceGroupIDs({add.annotation}));
            },
            [&](const Entry::Delete& del) {
                if (del.index < annotations_.size()) {
                    annotations_.erase(annotations_.begin() + static_cast<std::ptrdiff_t>(del.index));
                    annotationsDidChange();
                }
                reapplyEraserMaskRemoval(del.masks, {del.annotation.id});
                resetStateAfterHistoryChange({del.annotation.kind}, std::nullopt,
                                             numberSequenceGroupIDs({del.annotation}));
            },
            [&](const Entry::DeleteMany& many) {
                auto entries = many.entries;
                std::stable_sort(entries.begin(), entries.end(),
                                 [](const auto& a, const auto& b) { return a.index > b.index; });
                for (const auto& e : entries) {
                    if (e.index >= annotations_.size()) continue;
                    annotations_.erase(annotations_.begin() + static_cast<std::ptrdiff_t>(e.index));
                    annotationsDidChange();
                }
                if (!annotations_.empty()) {
                    std::unordered_set<platform::Uuid> ids;
                    for (const auto& e : many.entries) ids.insert(e.annotation.id);
                    reapplyEraserMaskRemoval(many.masks, ids);
                } else {
                    const auto ids = idsOf(many.masks);
                    std::erase_if(eraserMasks_, [&](const EraserMask& m) { return ids.contains(m.id); });
                    eraserMasksByAnnotationID_ = eraserMasksByAnnotationID(eraserMasks_);
                    invalidateEraserComposites(true);
                }
                resetStateAfterHistoryChange(kindsOf(many.entries), std::nullopt,
                                             numberSequenceGroupIDs(annotationsOf(many.entries)));
            },
            [&](const Entry::AddEraserMask& add) {
                eraserMasks_.push_back(add.mask);
                eraserMasksByAnnotationID_ = eraserMasksByAnnotationID(eraserMasks_);
                invalidateEraserComposites(true);
                resetStateAfterHistoryChange(kindsAffectedBy(add.mask), std::nullopt, std::nullopt);
            },
            [&](const Entry::Edit& edit) { applyAnnotationEdit(edit.before, edit.after); },
            [&](const Entry::Watermark& change) {
                annotations_ = change.after;
                annotationsDidChange();
                eraserMasks_ = change.afterMasks;
                eraserMasksByAnnotationID_ = eraserMasksByAnnotationID(eraserMasks_);
                invalidateEraserComposites(true);
                resetStateAfterHistoryChange({K::watermark}, std::nullopt, std::nullopt);
            },
        },
        entry.change);
}

// An in-place edit applied in one direction: the annotation with `from`'s id becomes `to`
// (it keeps its id, so the eraser masks that list it still do).
void SelectionOverlayView::applyAnnotationEdit(const CaptureAnnotation& from, const CaptureAnnotation& to) {
    const auto it = std::find_if(annotations_.begin(), annotations_.end(),
                                 [&](const CaptureAnnotation& a) { return a.id == from.id; });
    if (it == annotations_.end()) {
        resetStateAfterHistoryChange({from.kind, to.kind}, std::nullopt, std::nullopt);
        return;
    }
    const size_t index = static_cast<size_t>(it - annotations_.begin());
    *it = to;
    annotationsDidChange();
    invalidateEraserComposites(true);
    resetStateAfterHistoryChange({from.kind, to.kind}, index, numberSequenceGroupIDs({from, to}));
}

void SelectionOverlayView::restoreEraserMasks(const std::vector<EraserMask>& masks) {
    if (masks.empty()) return;
    std::unordered_set<platform::Uuid> present;
    for (EraserMask& mask : eraserMasks_) {
        present.insert(mask.id);
        auto recorded =
            std::find_if(masks.begin(), masks.end(), [&](const EraserMask& m) { return m.id == mask.id; });
        if (recorded != masks.end()) mask = *recorded;
    }
    for (const EraserMask& mask : masks)
        if (!present.contains(mask.id)) eraserMasks_.push_back(mask);
    eraserMasksByAnnotationID_ = eraserMasksByAnnotationID(eraserMasks_);
    invalidateEraserComposites(true);
}

void SelectionOverlayView::reapplyEraserMaskRemoval(
    const std::vector<EraserMask>& masks, const std::unordered_set<platform::Uuid>& removedAnnotationIDs) {
    if (masks.empty()) return;
    std::unordered_map<platform::Uuid, std::optional<EraserMask>> reduced;
    for (EraserMask mask : masks) {
        std::erase_if(mask.affectedAnnotationIDs,
                      [&](const platform::Uuid& id) { return removedAnnotationIDs.contains(id); });
        reduced[mask.id] = mask.affectedAnnotationIDs.empty() ? std::nullopt : std::optional(mask);
    }
    std::unordered_set<platform::Uuid> present;
    std::vector<EraserMask> kept;
    for (const EraserMask& mask : eraserMasks_) {
        present.insert(mask.id);
        auto it = reduced.find(mask.id);
        if (it == reduced.end()) {
            kept.push_back(mask);
        } else if (it->second) {
            kept.push_back(*it->second);
        }
    }
    for (const EraserMask& mask : masks) {
        if (present.contains(mask.id)) continue;
        if (const auto& r = reduced[mask.id]) kept.push_back(*r);
    }
    eraserMasks_ = std::move(kept);
    eraserMasksByAnnotationID_ = eraserMasksByAnnotationID(eraserMasks_);
    invalidateEraserComposites(true);
}

std::vector<EraserMask> SelectionOverlayView::removeEraserMasks(
    const std::unordered_set<platform::Uuid>& annotationIDs) {
    if (annotationIDs.empty()) return {};
    std::vector<EraserMask> affected, kept;
    for (const EraserMask& mask : eraserMasks_) {
        const bool touches =
            std::any_of(mask.affectedAnnotationIDs.begin(), mask.affectedAnnotationIDs.end(),
                        [&](const platform::Uuid& id) { return annotationIDs.contains(id); });
        if (!touches) {
            kept.push_back(mask);
            continue;
        }
        affected.push_back(mask);
        EraserMask reduced = mask;
        std::erase_if(reduced.affectedAnnotationIDs,
                      [&](const platform::Uuid& id) { return annotationIDs.contains(id); });
        if (!reduced.affectedAnnotationIDs.empty()) kept.push_back(std::move(reduced));
    }
    eraserMasks_ = std::move(kept);
    eraserMasksByAnnotationID_ = eraserMasksByAnnotationID(eraserMasks_);
    invalidateEraserComposites(true);
    return affected;
}

void SelectionOverlayView::resetStateAfterHistoryChange(const std::vector<CaptureAnnotationKind>& kinds,
                                                        std::optional<size_t> selecting,
                                                        const std::optional<NumberGroupIDs>& numberGroupIDs) {
    ++editorDocumentRevision_;
    editingTextAnnotationIndex_.reset();
    clearNumberEditingState();
    pendingTextEditAnnotationIndex_.reset();
    pendingTextEditStartPoint_.reset();
    pendingTextEditResizeHandle_.reset();
    pendingTextEditShouldBeginEditing_ = true;
    removeTextEditor();
    auto has = [&](K kind) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); };
    if (has(K::numberSequence)) {
        const NumberGroupIDs groups =
            numberGroupIDs && !numberGroupIDs->empty() ? *numberGroupIDs : NumberGroupIDs{std::nullopt};
        for (const auto& group : groups)
            if (!isNumberGroupManual(group)) renumberNumberGroup(group);
        revealedNumberControlsIndex_.reset();
        refreshCursor();
    }
    if (has(K::mosaicStroke) || has(K::mosaicRectangle)) resetMosaicCaches();
    if (selecting && isAnnotationEditable(*selecting) &&
        isSelectableByActiveTool(annotations_[*selecting].kind))
        selectedAnnotationIndex_ = selecting;
    else
        selectedAnnotationIndex_.reset();
    optionsToolbar_->popups().showsStrokeStyleMenu = false;
    optionsToolbar_->popups().showsCornerRadiusPanel = false;
    optionsToolbar_->popups().showsStartArrowTypeMenu = false;
    optionsToolbar_->popups().showsEndArrowTypeMenu = false;
}

bool SelectionOverlayView::clearAllAnnotations() {
    std::vector<DeletedAnnotationEntry> entries;
    for (size_t i = 0; i < annotations_.size(); ++i) entries.push_back({annotations_[i], i});
    std::vector<EraserMask> masks = eraserMasks_;
    if (entries.empty() && masks.empty()) {
        setNeedsDisplay();
        return false;
    }
    annotations_.clear();
    annotationsDidChange();
    eraserMasks_.clear();
    eraserMasksByAnnotationID_.clear();
    invalidateEraserComposites(true);
    const std::vector<K> kinds = kindsOf(entries);
    const NumberGroupIDs groups = numberSequenceGroupIDs(annotationsOf(entries));
    undoAnnotationEntries_.push_back({Entry::DeleteMany{std::move(entries), std::move(masks)}});
    redoAnnotationEntries_.clear();
    ++editorDocumentRevision_;
    resetStateAfterHistoryChange(kinds, std::nullopt, groups);
    platform::systemLogf("tarnix overlay cleared all annotations");
    setNeedsDisplay();
    return true;
}

}  // namespace tarnix
