/*
 * Maps annotations, eraser masks and rectangles between the document, the overlay and the scene,
 * and merges the overlay's edits back. documentForOverlay converts the document and records a copy
 * of each converted value; mergeOverlayEdits compares what the overlay holds with that record,
 * converts back what differs and renews the record for the next merge. The merge needs the same
 * mapping the overlay's values were made with, because it simply inverts it. The conversions share
 * a lower bound on the display scale, so both directions use the same factor.
 */
#include "results/long_image_editor/long_image_editor_document.h"

#include <algorithm>
#include <cmath>

namespace tarnix::long_image {

using platform::Rect;

double Geometry::displayScale() const {
    // Written as a negation so that a NaN width also gives 1. The result has no lower bound; the
    // conversions apply theirs through safeScale.
    if (!(imageSize.width > 0)) return 1;
    return viewportSize.width / imageSize.width;
}

// An image of 1000 by 5000 in a viewport of 500 by 400 has scale 0.5 and shows 800 points of
// height. The top can reach 4200, so a scroll offset of 4500 gives the slice from 4200 to 5000.
Rect Geometry::visibleImageRect() const {
    double scale = 1;
    if (imageSize.width > 0) {
        scale = viewportSize.width / imageSize.width;
        if (!(scale > kMinimumDisplayScale)) scale = kMinimumDisplayScale;
    }
    const double visibleHeight = viewportSize.height / scale;
    const double maximumTop = std::max(imageSize.height - visibleHeight, 0.0);
    // A negative, infinite or NaN offset shows the top of the image.
    double top = std::isfinite(scrollOffset) && scrollOffset > 0 ? scrollOffset : 0;
    top = std::min(top, maximumTop);
    // An image shorter than the viewport gives a slice of its own height, not of the viewport's.
    return Rect(0, top, imageSize.width, std::max(0.0, std::min(visibleHeight, imageSize.height - top)));
}

namespace {

double safeScale(double scale) {
    return std::max(scale, kMinimumDisplayScale);
}

CaptureAnnotation scaledAnnotation(const CaptureAnnotation& annotation, double factor) {
    return annotation.scaled(factor);
}

// With the slice at (0, 100), scale 0.5 and overlay height 400, the rectangle (20, 140, 60, 40)
// becomes (10, 20, 30, 20), then (10, 360, 30, 20) after mirroring. The bottom edge supplies the
// new origin, because y now grows upward.
Rect maskRectToOverlay(const Rect& rect, const OverlayMapping& m) {
    const double s = safeScale(m.displayScale);
    const Rect r = rect.standardized();
    const Rect scaled((r.minX() - m.sliceRect.minX()) * s, (r.minY() - m.sliceRect.minY()) * s, r.width() * s,
                      r.height() * s);
    return Rect(scaled.minX(), m.overlayHeight - scaled.maxY(), scaled.width(), scaled.height());
}

Rect maskRectFromOverlay(const Rect& rect, const OverlayMapping& m) {
    const double f = 1 / safeScale(m.displayScale);
    const Rect r = rect.standardized();
    // Mirroring comes first, as the overlay height is in overlay points and has to be used before
    // the lengths are scaled back.
    const Rect flipped(r.minX(), m.overlayHeight - r.maxY(), r.width(), r.height());
    return Rect(flipped.minX() * f + m.sliceRect.minX(), flipped.minY() * f + m.sliceRect.minY(),
                flipped.width() * f, flipped.height() * f);
}

}  // namespace

// The order follows the units: the slice origin is in image points, so the move precedes the
// scaling, and the overlay height is in overlay points, so the mirroring follows it.
CaptureAnnotation annotationToOverlay(const CaptureAnnotation& annotation, const OverlayMapping& m) {
    const CaptureAnnotation moved = annotation.offsetBy(-m.sliceRect.minX(), -m.sliceRect.minY());
    return scaledAnnotation(moved, safeScale(m.displayScale)).flippedVertically(m.overlayHeight);
}

CaptureAnnotation annotationFromOverlay(const CaptureAnnotation& annotation, const OverlayMapping& m) {
    const CaptureAnnotation flipped = annotation.flippedVertically(m.overlayHeight);
    return scaledAnnotation(flipped, 1 / safeScale(m.displayScale))
        .offsetBy(m.sliceRect.minX(), m.sliceRect.minY());
}

// Just the rectangle is converted; the identifier and the affected annotation identifiers stay as
// they are, which lets the merge match masks and annotations.
EraserMask maskToOverlay(const EraserMask& mask, const OverlayMapping& m) {
    EraserMask result = mask;
    result.rect = maskRectToOverlay(mask.rect, m);
    return result;
}

EraserMask maskFromOverlay(const EraserMask& mask, const OverlayMapping& m) {
    EraserMask result = mask;
    result.rect = maskRectFromOverlay(mask.rect, m);
    return result;
}

// With scale 0.5 and the slice at y 100, a scene rectangle at y 20 with height 30 lands at y 140
// with height 60.
Rect sceneRectToDocument(const Rect& rect, const OverlayMapping& m) {
    const double f = 1 / safeScale(m.displayScale);
    const Rect r = rect.standardized();
    return Rect(r.minX() * f + m.sliceRect.minX(), r.minY() * f + m.sliceRect.minY(), r.width() * f,
                r.height() * f);
}

Rect documentRectToScene(const Rect& rect, const OverlayMapping& m) {
    const double s = safeScale(m.displayScale);
    const Rect r = rect.standardized();
    return Rect((r.minX() - m.sliceRect.minX()) * s, (r.minY() - m.sliceRect.minY()) * s, r.width() * s,
                r.height() * s);
}

CaptureAnnotation sceneAnnotationToDocument(const CaptureAnnotation& annotation, const OverlayMapping& m) {
    // Scaled before it is moved, because the slice origin is already in image points.
    return scaledAnnotation(annotation, 1 / safeScale(m.displayScale))
        .offsetBy(m.sliceRect.minX(), m.sliceRect.minY());
}

EraserMask sceneMaskToDocument(const EraserMask& mask, const OverlayMapping& m) {
    EraserMask result = mask;
    result.rect = sceneRectToDocument(mask.rect, m);
    return result;
}

OverlayDocument documentForOverlay(const Document& document, const OverlayMapping& mapping) {
    OverlayDocument result;
    result.annotations.reserve(document.annotations.size());
    for (const auto& a : document.annotations) {
        result.annotations.push_back(annotationToOverlay(a, mapping));
        // The record takes the converted value itself, so an annotation the overlay leaves alone
        // compares equal at the merge without any rounding difference.
        result.presented.annotations.emplace(a.id, result.annotations.back());
    }
    result.masks.reserve(document.eraserMasks.size());
    for (const auto& mask : document.eraserMasks) {
        result.masks.push_back(maskToOverlay(mask, mapping));
        result.presented.masks.emplace(mask.id, result.masks.back());
    }
    return result;
}

// The steps depend on their order: deletions, then replacements and additions, then the clean-up
// of masks, and the record last, since the earlier steps compare against the old one.
bool mergeOverlayEdits(Document& document, Presented& presented,
                       const std::vector<CaptureAnnotation>& overlayAnnotations,
                       const std::vector<EraserMask>& overlayMasks, const OverlayMapping& mapping) {
    bool changed = false;

    std::unordered_set<platform::Uuid> overlayIDs;
    for (const auto& a : overlayAnnotations) overlayIDs.insert(a.id);
    std::unordered_set<platform::Uuid> removed;
    // Deletion is judged from the record, not from the document, so an annotation that was never
    // handed over is not taken for a deleted one.
    for (const auto& [id, a] : presented.annotations)
        if (!overlayIDs.contains(id)) removed.insert(id);
    if (!removed.empty()) {
        const size_t before = document.annotations.size();
        std::erase_if(document.annotations,
                      [&](const CaptureAnnotation& a) { return removed.contains(a.id); });
        changed |= document.annotations.size() != before;
    }

    // Built after the deletions, which shift positions. Later additions go to the end, so the
    // stored positions stay valid.
    std::unordered_map<platform::Uuid, size_t> index;
    for (size_t i = 0; i < document.annotations.size(); ++i) index.emplace(document.annotations[i].id, i);
    for (const auto& a : overlayAnnotations) {
        // An unchanged annotation is skipped only if the document still has it; otherwise it is
        // converted and appended again.
        const auto shown = presented.annotations.find(a.id);
        const auto at = index.find(a.id);
        // Untouched since it was handed over: the document keeps its own value.
        if (shown != presented.annotations.end() && shown->second == a && at != index.end()) continue;
        CaptureAnnotation back = annotationFromOverlay(a, mapping);
        if (at != index.end()) {
            CaptureAnnotation& current = document.annotations[at->second];
            // A strength the user did not change keeps its exact document value (the scaled
            // integer would round).
            if (shown != presented.annotations.end() && shown->second.mosaicRedaction == a.mosaicRedaction)
                back.mosaicRedaction = current.mosaicRedaction;
            // A value that differs from the record may still convert to what the document holds,
            // and then the document does not count as changed.
            if (!(current == back)) {
                current = std::move(back);
                changed = true;
            }
        } else {
            // The size before the append is the new element's position. Indexing it makes a
            // repeated identifier in the overlay's list replace this entry instead of adding a
            // second one.
            index.emplace(a.id, document.annotations.size());
            document.annotations.push_back(std::move(back));
            changed = true;
        }
    }

    // Masks go through the same steps as annotations, without the redaction strength.
    std::unordered_set<platform::Uuid> overlayMaskIDs;
    for (const auto& mask : overlayMasks) overlayMaskIDs.insert(mask.id);
    std::unordered_set<platform::Uuid> removedMasks;
    for (const auto& [id, mask] : presented.masks)
        if (!overlayMaskIDs.contains(id)) removedMasks.insert(id);
    if (!removedMasks.empty()) {
        const size_t before = document.eraserMasks.size();
        std::erase_if(document.eraserMasks, [&](const EraserMask& m) { return removedMasks.contains(m.id); });
        changed |= document.eraserMasks.size() != before;
    }
    std::unordered_map<platform::Uuid, size_t> maskIndex;
    for (size_t i = 0; i < document.eraserMasks.size(); ++i) maskIndex.emplace(document.eraserMasks[i].id, i);
    for (const auto& mask : overlayMasks) {
        const auto shown = presented.masks.find(mask.id);
        const auto at = maskIndex.find(mask.id);
        if (shown != presented.masks.end() && shown->second == mask && at != maskIndex.end()) continue;
        EraserMask back = maskFromOverlay(mask, mapping);
        if (at != maskIndex.end()) {
            if (!(document.eraserMasks[at->second] == back)) {
                document.eraserMasks[at->second] = std::move(back);
                changed = true;
            }
        } else {
            maskIndex.emplace(mask.id, document.eraserMasks.size());
            document.eraserMasks.push_back(std::move(back));
            changed = true;
        }
    }

    // Runs after the masks are merged, because a mask just converted from the overlay can still
    // name a deleted annotation. Any mask whose set is empty at this point is removed, but only
    // when this merge found deleted annotations.
    if (!removed.empty()) {
        for (auto& mask : document.eraserMasks)
            for (const auto& id : removed) mask.affectedAnnotationIDs.erase(id);
        const size_t before = document.eraserMasks.size();
        std::erase_if(document.eraserMasks,
                      [](const EraserMask& m) { return m.affectedAnnotationIDs.empty(); });
        changed |= document.eraserMasks.size() != before;
    }

    // The record takes the overlay's own values, not the document's, because the next comparison
    // is again made in overlay space. With the old record, the same edits would be converted again
    // at each merge.
    presented.annotations.clear();
    for (const auto& a : overlayAnnotations) presented.annotations.emplace(a.id, a);
    presented.masks.clear();
    for (const auto& mask : overlayMasks) presented.masks.emplace(mask.id, mask);
    return changed;
}

}  // namespace tarnix::long_image
