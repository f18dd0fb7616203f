// Stand-ins for operations that other parts of the overlay own, until they land: the least
// that lets text editing and the watermark tool run on their own.

#include <cmath>

#include "overlay/selection/selection_overlay_view.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

namespace {

// The point turned back by the annotation's rotation about its box's centre.
Point unrotated(const Rect& r, double angle, Point p) {
    const double c = std::cos(-angle), s = std::sin(-angle);
    const double dx = p.x - r.midX(), dy = p.y - r.midY();
    return {r.midX() + dx * c - dy * s, r.midY() + dx * s + dy * c};
}

Rect grown(const Rect& r, double d) {
    return Rect(r.minX() - d, r.minY() - d, r.width() + 2 * d, r.height() + 2 * d);
}

}  // namespace

void SelectionOverlayView::recordAnnotationAdded(size_t index) {
    if (index >= annotations_.size()) return;
    undoAnnotationEntries_.push_back({AnnotationHistoryEntry::Add{annotations_[index], index}});
    redoAnnotationEntries_.clear();
    ++editorDocumentRevision_;
}

// Undo and redo of the two entry kinds recorded here (an addition, a watermark change).
void SelectionOverlayView::undo() {
    if (undoAnnotationEntries_.empty()) {
        // Nothing recorded: the newest annotation goes, and redo can bring it back.
        if (annotations_.empty()) return;
        CaptureAnnotation last = annotations_.back();
        annotations_.pop_back();
        annotationsDidChange();
        redoAnnotationEntries_.push_back({AnnotationHistoryEntry::Add{std::move(last), annotations_.size()}});
        selectedAnnotationIndex_.reset();
        setNeedsDisplay();
        return;
    }
    AnnotationHistoryEntry entry = std::move(undoAnnotationEntries_.back());
    undoAnnotationEntries_.pop_back();
    leaveTextEditingState();
    if (const auto* add = std::get_if<AnnotationHistoryEntry::Add>(&entry.change)) {
        if (add->index < annotations_.size()) {
            annotations_.erase(annotations_.begin() + long(add->index));
        } else if (!annotations_.empty()) {
            annotations_.pop_back();
        }
    } else if (const auto* watermark = std::get_if<AnnotationHistoryEntry::Watermark>(&entry.change)) {
        annotations_ = watermark->before;
        eraserMasks_ = watermark->beforeMasks;
        rebuildWatermarkEraserMaskIndex();
    }
    annotationsDidChange();
    selectedAnnotationIndex_.reset();
    ++editorDocumentRevision_;
    redoAnnotationEntries_.push_back(std::move(entry));
    setNeedsDisplay();
}

void SelectionOverlayView::redo() {
    if (redoAnnotationEntries_.empty()) return;
    AnnotationHistoryEntry entry = std::move(redoAnnotationEntries_.back());
    redoAnnotationEntries_.pop_back();
    leaveTextEditingState();
    if (const auto* add = std::get_if<AnnotationHistoryEntry::Add>(&entry.change)) {
        annotations_.insert(annotations_.begin() + long(std::min(add->index, annotations_.size())),
                            add->annotation);
    } else if (const auto* watermark = std::get_if<AnnotationHistoryEntry::Watermark>(&entry.change)) {
        annotations_ = watermark->after;
        eraserMasks_ = watermark->afterMasks;
        rebuildWatermarkEraserMaskIndex();
    }
    annotationsDidChange();
    ++editorDocumentRevision_;
    undoAnnotationEntries_.push_back(std::move(entry));
    setNeedsDisplay();
}

std::optional<size_t> SelectionOverlayView::textAnnotationIndex(Point point) const {
    for (size_t i = annotations_.size(); i-- > 0;) {
        const CaptureAnnotation& a = annotations_[i];
        if (a.kind != CaptureAnnotationKind::text || !isAnnotationEditable(i)) continue;
        const Rect r = viewRect(a);
        if (grown(r, 6).contains(unrotated(r, a.rotationAngle, point))) return i;
    }
    return std::nullopt;
}

std::optional<OverlayResizeHandle> SelectionOverlayView::selectedAnnotationResizeHandle(Point) const {
    return std::nullopt;
}

std::optional<OverlayResizeHandle> SelectionOverlayView::resizeHandle(const CaptureAnnotation&, Point) const {
    return std::nullopt;
}

bool SelectionOverlayView::isPointNearRotatedEdge(const CaptureAnnotation& annotation, Point point,
                                                  double tolerance) const {
    const Rect r = viewRect(annotation);
    const Point p = unrotated(r, annotation.rotationAngle, point);
    const Rect inner = grown(r, -tolerance);
    if (!grown(r, tolerance).contains(p)) return false;
    return inner.width() <= 0 || inner.height() <= 0 || !inner.contains(p);
}

void SelectionOverlayView::beginAnnotationResize(OverlayResizeHandle) {}

void SelectionOverlayView::beginAnnotationMove(size_t index, Point) {
    selectedAnnotationIndex_ = index;
}

std::optional<Rect> SelectionOverlayView::moveSelectedAnnotation(Point) {
    return std::nullopt;
}

void SelectionOverlayView::resizeSelectedAnnotation(Point) {}

void SelectionOverlayView::selectAnnotationAdoptingStyle(size_t index) {
    if (index >= annotations_.size()) return;
    if (annotations_[index].kind == CaptureAnnotationKind::text) isTextToolActive_ = true;
    selectedAnnotationIndex_ = index;
    currentStyle_ = annotations_[index].style;
    storeCurrentStyleForActiveTool();
}

std::optional<double> SelectionOverlayView::averageBackgroundLuminance(const Rect& rect) const {
    if (!backgroundImage_ || backgroundImage_->isNull()) return std::nullopt;
    const platform::Image& image = *backgroundImage_;
    const platform::Size points = backgroundSamplingImageSize_;
    const double sx = image.pixelWidth() / std::max(1.0, points.width);
    const double sy = image.pixelHeight() / std::max(1.0, points.height);
    double sum = 0;
    int count = 0;
    for (int j = 0; j < 24; ++j) {
        for (int i = 0; i < 24; ++i) {
            const double x = rect.minX() + rect.width() * (i + 0.5) / 24;
            const double y = rect.minY() + rect.height() * (j + 0.5) / 24;
            const int px = std::clamp(int(x * sx), 0, image.pixelWidth() - 1);
            const int py = std::clamp(int((points.height - y) * sy), 0, image.pixelHeight() - 1);
            const platform::RGBA8 c = image.pixel(px, py);
            if (c.a == 0) continue;
            sum += (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / c.a;
            ++count;
        }
    }
    if (count == 0) return std::nullopt;
    return sum / count;
}

void SelectionOverlayView::closeTextOutlineToolbar() {}

void SelectionOverlayView::invalidateEraserComposites(bool) {
    annotationLayerCache_.reset();
}

void SelectionOverlayView::clearTeachingPenToolbarAnchor(Point) {}

}  // namespace tarnix
