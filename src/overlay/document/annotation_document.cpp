/*
 * Changes the annotation and mask lists and tells the observer once the list is in its new state,
 * so a listener can read it at once. Masks refer to annotations by id, not by position, and
 * erasing an annotation leaves the masks' ids alone. Taking ids out of masks is a separate step:
 * removeEraserMasks answers the masks as they were, restoreEraserMasks puts such records back, and
 * reapplyEraserMaskRemoval repeats the removal from them. None of these operations raises the
 * revision; that is left to markEdited.
 */
#include "overlay/document/annotation_document.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace tarnix {

void AnnotationDocument::load(std::vector<CaptureAnnotation> list, std::vector<EraserMask> masks) {
    annotations = std::move(list);
    eraserMasks = std::move(masks);
}

std::optional<size_t> AnnotationDocument::indexOf(const platform::Uuid& id) const {
    const auto it = std::find_if(annotations.begin(), annotations.end(),
                                 [&](const CaptureAnnotation& a) { return a.id == id; });
    if (it == annotations.end()) return std::nullopt;
    // The position holds only until the list is next changed, so look it up again after an
    // insertion or removal.
    return static_cast<size_t>(it - annotations.begin());
}

void AnnotationDocument::annotationsChanged() {
    if (observer) observer->annotationsDidChange();
}

void AnnotationDocument::eraserMasksChanged() {
    if (observer) observer->eraserMasksDidChange();
}

void AnnotationDocument::insertAnnotation(size_t index, CaptureAnnotation annotation) {
    // An index of 9 in a list of three becomes 3, which appends.
    const size_t at = std::min(index, annotations.size());
    annotations.insert(annotations.begin() + static_cast<std::ptrdiff_t>(at), std::move(annotation));
    annotationsChanged();
}

bool AnnotationDocument::eraseAnnotation(size_t index) {
    if (index >= annotations.size()) return false;
    annotations.erase(annotations.begin() + static_cast<std::ptrdiff_t>(index));
    annotationsChanged();
    return true;
}

void AnnotationDocument::replaceAnnotation(size_t index, CaptureAnnotation annotation) {
    // The index must be below the list's size; it isn't checked here. The list's notice goes out
    // before the one about erased parts.
    annotations[index] = std::move(annotation);
    annotationsChanged();
    if (observer) observer->erasedAnnotationDidChange();
}

void AnnotationDocument::setAnnotations(std::vector<CaptureAnnotation> list) {
    annotations = std::move(list);
    annotationsChanged();
}

void AnnotationDocument::changeAnnotation(size_t index,
                                          const std::function<void(CaptureAnnotation&)>& change) {
    if (index >= annotations.size()) return;
    // The callback holds a reference into the vector, so it must not add or remove annotations,
    // which could leave that reference dangling. The notice follows whether or not a value really
    // changed.
    change(annotations[index]);
    annotationsChanged();
}

bool AnnotationDocument::editAnnotations(const std::function<bool(std::vector<CaptureAnnotation>&)>& edit) {
    // An edit that altered the list must answer true; on false the observer hears nothing and
    // keeps what it derived from the old list.
    if (!edit(annotations)) return false;
    annotationsChanged();
    return true;
}

std::optional<CaptureAnnotation> AnnotationDocument::removeLastAnnotation() {
    if (annotations.empty()) return std::nullopt;
    // The value is moved out first because pop_back destroys the element.
    CaptureAnnotation removed = std::move(annotations.back());
    annotations.pop_back();
    annotationsChanged();
    return removed;
}

void AnnotationDocument::addEraserMask(EraserMask mask) {
    eraserMasks.push_back(std::move(mask));
    eraserMasksChanged();
}

void AnnotationDocument::removeEraserMasksByID(const std::unordered_set<platform::Uuid>& maskIDs) {
    std::erase_if(eraserMasks, [&](const EraserMask& m) { return maskIDs.contains(m.id); });
    eraserMasksChanged();
}

void AnnotationDocument::setEraserMasks(std::vector<EraserMask> masks) {
    eraserMasks = std::move(masks);
    eraserMasksChanged();
}

void AnnotationDocument::restoreEraserMasks(const std::vector<EraserMask>& masks) {
    if (masks.empty()) return;
    std::unordered_set<platform::Uuid> present;
    // Present masks are overwritten where they stand, keeping their order, and missing ones follow
    // in recorded order. A list of A and B with records of B and C becomes A, recorded B, C.
    for (EraserMask& mask : eraserMasks) {
        present.insert(mask.id);
        auto recorded =
            std::find_if(masks.begin(), masks.end(), [&](const EraserMask& m) { return m.id == mask.id; });
        if (recorded != masks.end()) mask = *recorded;
    }
    for (const EraserMask& mask : masks)
        if (!present.contains(mask.id)) eraserMasks.push_back(mask);
    eraserMasksChanged();
}

void AnnotationDocument::reapplyEraserMaskRemoval(
    const std::vector<EraserMask>& masks, const std::unordered_set<platform::Uuid>& removedAnnotationIDs) {
    if (masks.empty()) return;
    // An empty optional marks a recorded mask that loses its last id and must go, while an id
    // absent from the map means the mask wasn't recorded. A record listing 1 and 2 keeps 2 when 1
    // is removed, and becomes empty when both are.
    std::unordered_map<platform::Uuid, std::optional<EraserMask>> reduced;
    // Each mask is copied, so the caller's records stay whole for a later restore.
    for (EraserMask mask : masks) {
        std::erase_if(mask.affectedAnnotationIDs,
                      [&](const platform::Uuid& id) { return removedAnnotationIDs.contains(id); });
        reduced[mask.id] = mask.affectedAnnotationIDs.empty() ? std::nullopt : std::optional(mask);
    }
    std::unordered_set<platform::Uuid> present;
    std::vector<EraserMask> kept;
    for (const EraserMask& mask : eraserMasks) {
        present.insert(mask.id);
        auto it = reduced.find(mask.id);
        // Unrecorded masks stay as they are. Recorded ones are replaced by the reduced record, not
        // by a reduction of their present contents, or dropped when nothing is left.
        if (it == reduced.end()) {
            kept.push_back(mask);
        } else if (it->second) {
            kept.push_back(*it->second);
        }
    }
    for (const EraserMask& mask : masks) {
        if (present.contains(mask.id)) continue;
        // Every recorded id was entered in the map by the first loop, so this lookup never adds an
        // entry.
        if (const auto& r = reduced[mask.id]) kept.push_back(*r);
    }
    eraserMasks = std::move(kept);
    eraserMasksChanged();
}

std::vector<EraserMask> AnnotationDocument::removeEraserMasks(
    const std::unordered_set<platform::Uuid>& annotationIDs) {
    if (annotationIDs.empty()) return {};
    std::vector<EraserMask> affected, kept;
    for (const EraserMask& mask : eraserMasks) {
        const bool touches =
            std::any_of(mask.affectedAnnotationIDs.begin(), mask.affectedAnnotationIDs.end(),
                        [&](const platform::Uuid& id) { return annotationIDs.contains(id); });
        if (!touches) {
            kept.push_back(mask);
            continue;
        }
        // The copy is taken before the reduction so the caller can restore it. Removing 2 from a
        // mask listing 1, 2 and 3 answers the full mask and keeps one listing 1 and 3. The
        // observer is told even if no mask was touched.
        affected.push_back(mask);
        EraserMask reduced = mask;
        std::erase_if(reduced.affectedAnnotationIDs,
                      [&](const platform::Uuid& id) { return annotationIDs.contains(id); });
        if (!reduced.affectedAnnotationIDs.empty()) kept.push_back(std::move(reduced));
    }
    eraserMasks = std::move(kept);
    eraserMasksChanged();
    return affected;
}

std::vector<CaptureAnnotationKind> AnnotationDocument::kindsErasedBy(const EraserMask& mask) const {
    std::vector<CaptureAnnotationKind> kinds;
    // Kinds come in the annotations' order and may repeat; a listed id without an annotation adds
    // nothing.
    for (const auto& a : annotations)
        if (mask.affectedAnnotationIDs.contains(a.id)) kinds.push_back(a.kind);
    return kinds;
}

CaptureAnnotation AnnotationDocument::shifted(CaptureAnnotation a, double dx, double dy) const {
    if (watermarksFillSelection && a.kind == CaptureAnnotationKind::watermark) return a;
    // The points must be moved before the rectangle is rebuilt from them. A marker line from (30,
    // 10) to (10, 40) after the move gets the rectangle at (10, 10) sized 20 x 30, whichever way
    // it was drawn. Annotations without points keep the rectangle offsetBy gave them.
    a = a.offsetBy(dx, dy);
    if (a.arrowLine) {
        a.rect = boundingRect({a.arrowLine->start, a.arrowLine->end, a.arrowLine->control});
    } else if (a.markerLine) {
        const platform::Point p = a.markerLine->start, q = a.markerLine->end;
        a.rect = platform::Rect(std::min(p.x, q.x), std::min(p.y, q.y), std::fabs(p.x - q.x),
                                std::fabs(p.y - q.y));
    } else if (a.brushPath) {
        a.rect = boundingRect(a.brushPath->points);
    } else if (a.mosaicStroke) {
        a.rect = boundingRect(a.mosaicStroke->points);
    }
    return a;
}

EraserMask AnnotationDocument::shifted(EraserMask mask, double dx, double dy) const {
    mask.rect = mask.rect.offsetBy(dx, dy);
    return mask;
}

void AnnotationDocument::moveContents(double dx, double dy) {
    // Elements are changed in place, so positions in the list stay valid. Annotations are
    // announced before the masks move, and without masks the second notice is left out.
    for (CaptureAnnotation& a : annotations) a = shifted(std::move(a), dx, dy);
    annotationsChanged();
    if (eraserMasks.empty()) return;
    for (EraserMask& m : eraserMasks) m = shifted(std::move(m), dx, dy);
    eraserMasksChanged();
}

}  // namespace tarnix
