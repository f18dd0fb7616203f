#include "overlay/document/annotation_history.h"

#include <algorithm>

namespace tarnix {

namespace {

std::vector<CaptureAnnotationKind> kindsOfDeleted(const std::vector<DeletedAnnotationEntry>& entries) {
    std::vector<CaptureAnnotationKind> kinds;
    for (const auto& e : entries) kinds.push_back(e.annotation.kind);
    return kinds;
}

std::vector<CaptureAnnotation> annotationsOfDeleted(const std::vector<DeletedAnnotationEntry>& entries) {
    std::vector<CaptureAnnotation> annotations;
    for (const auto& e : entries) annotations.push_back(e.annotation);
    return annotations;
}

std::unordered_set<platform::Uuid> maskIDsOf(const std::vector<EraserMask>& masks) {
    std::unordered_set<platform::Uuid> ids;
    for (const EraserMask& m : masks) ids.insert(m.id);
    return ids;
}

// An in-place edit in one direction: the annotation with `from`'s id becomes `to` (it keeps
// its id, so the eraser masks that list it still do).
HistoryStepResult replaceInPlace(AnnotationDocument& document, const CaptureAnnotation& from,
                                 const CaptureAnnotation& to) {
    const std::optional<size_t> index = document.indexOf(from.id);
    if (!index) return {{from.kind, to.kind}, std::nullopt, std::nullopt};
    document.replaceAnnotation(*index, to);
    return {{from.kind, to.kind}, index, numberSequenceGroupIDs({from, to}), true};
}

}  // namespace

// ---- the whole document of a watermark change ----

HistoryStepResult AnnotationHistoryEntry::Watermark::apply(AnnotationDocument& document) const {
    document.setAnnotations(after);
    document.setEraserMasks(afterMasks);
    return {{CaptureAnnotationKind::watermark}, std::nullopt, std::nullopt};
}

HistoryStepResult AnnotationHistoryEntry::Watermark::revert(AnnotationDocument& document) const {
    document.setAnnotations(before);
    document.setEraserMasks(beforeMasks);
    return {{CaptureAnnotationKind::watermark}, std::nullopt, std::nullopt};
}

// ---- one annotation added ----

HistoryStepResult AnnotationHistoryEntry::Add::apply(AnnotationDocument& document) const {
    const size_t at = std::min(index, document.annotations.size());
    document.insertAnnotation(at, annotation);
    return {{annotation.kind}, at, numberSequenceGroupIDs({annotation})};
}

// Removes the annotation at its recorded place, or the last one when the list is shorter now;
// the annotation that is last afterwards is offered for selection.
HistoryStepResult AnnotationHistoryEntry::Add::revert(AnnotationDocument& document) const {
    auto& annotations = document.annotations;
    if (!annotations.empty())
        document.eraseAnnotation(index < annotations.size() ? index : annotations.size() - 1);
    const std::optional<size_t> last =
        annotations.empty() ? std::nullopt : std::optional(annotations.size() - 1);
    return {{annotation.kind}, last, numberSequenceGroupIDs({annotation})};
}

// ---- one annotation deleted ----

HistoryStepResult AnnotationHistoryEntry::Delete::apply(AnnotationDocument& document) const {
    document.eraseAnnotation(index);
    document.reapplyEraserMaskRemoval(masks, {annotation.id});
    return {{annotation.kind}, std::nullopt, numberSequenceGroupIDs({annotation})};
}

HistoryStepResult AnnotationHistoryEntry::Delete::revert(AnnotationDocument& document) const {
    const size_t at = std::min(index, document.annotations.size());
    document.insertAnnotation(at, annotation);
    document.restoreEraserMasks(masks);
    return {{annotation.kind}, at, numberSequenceGroupIDs({annotation})};
}

// ---- several annotations deleted at once ----

// Removed from the highest index down, so the recorded indices stay right; the masks lose the
// ids, or all go with the last annotation.
HistoryStepResult AnnotationHistoryEntry::DeleteMany::apply(AnnotationDocument& document) const {
    auto sorted = entries;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.index > b.index; });
    for (const auto& e : sorted) document.eraseAnnotation(e.index);
    if (!document.annotations.empty()) {
        std::unordered_set<platform::Uuid> ids;
        for (const auto& e : entries) ids.insert(e.annotation.id);
        document.reapplyEraserMaskRemoval(masks, ids);
    } else {
        document.removeEraserMasksByID(maskIDsOf(masks));
    }
    return {kindsOfDeleted(entries), std::nullopt, numberSequenceGroupIDs(annotationsOfDeleted(entries))};
}

// Put back from the lowest index up, each at its recorded place.
HistoryStepResult AnnotationHistoryEntry::DeleteMany::revert(AnnotationDocument& document) const {
    auto sorted = entries;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.index < b.index; });
    for (const auto& e : sorted) document.insertAnnotation(e.index, e.annotation);
    document.restoreEraserMasks(masks);
    return {kindsOfDeleted(entries), std::nullopt, numberSequenceGroupIDs(annotationsOfDeleted(entries))};
}

// ---- an eraser rectangle ----

HistoryStepResult AnnotationHistoryEntry::AddEraserMask::apply(AnnotationDocument& document) const {
    document.addEraserMask(mask);
    return {document.kindsErasedBy(mask), std::nullopt, std::nullopt};
}

HistoryStepResult AnnotationHistoryEntry::AddEraserMask::revert(AnnotationDocument& document) const {
    document.removeEraserMasksByID({mask.id});
    return {document.kindsErasedBy(mask), std::nullopt, std::nullopt};
}

// ---- an annotation changed in place ----

HistoryStepResult AnnotationHistoryEntry::Edit::apply(AnnotationDocument& document) const {
    return replaceInPlace(document, before, after);
}

HistoryStepResult AnnotationHistoryEntry::Edit::revert(AnnotationDocument& document) const {
    return replaceInPlace(document, after, before);
}

// ---- entries and the history ----

HistoryStepResult AnnotationHistoryEntry::apply(AnnotationDocument& document) const {
    return std::visit([&](const auto& c) { return c.apply(document); }, change);
}

HistoryStepResult AnnotationHistoryEntry::revert(AnnotationDocument& document) const {
    return std::visit([&](const auto& c) { return c.revert(document); }, change);
}

void AnnotationHistory::record(AnnotationHistoryEntry entry) {
    undoEntries.push_back(std::move(entry));
    redoEntries.clear();
}

bool AnnotationHistory::step(Direction direction, AnnotationDocument& document,
                             const std::function<void(const HistoryStepResult&)>& settle) {
    const bool undoing = direction == Direction::undo;
    std::vector<AnnotationHistoryEntry>& from = undoing ? undoEntries : redoEntries;
    if (from.empty()) return false;
    AnnotationHistoryEntry entry = std::move(from.back());
    from.pop_back();
    settle(undoing ? entry.revert(document) : entry.apply(document));
    (undoing ? redoEntries : undoEntries).push_back(std::move(entry));
    return true;
}

}  // namespace tarnix
