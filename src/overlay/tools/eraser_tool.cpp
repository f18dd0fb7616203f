// The eraser: in point mode a click deletes the topmost annotation under the pointer; in
// rectangle mode a dragged rectangle becomes an eraser mask over the annotations it touches.
// Also the deletion of one annotation with history (the Delete keys, the number-mark delete
// control), and the masks as the editing scene wants them (top-left origin, view space).

#include <cmath>

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/tools/eraser_mask_index.h"
#include "overlay/tools/tool_colors.h"
#include "platform/system_log.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

namespace {

constexpr double kMinimumEraserSide = 3;
constexpr double kRotationEpsilon = 0.001;

}  // namespace

void SelectionOverlayView::eraserMasksDidChange() {
    eraserMasksByAnnotationID_ = eraserMasksByAnnotationID(eraserMasks_);
    invalidateEraserComposites(true);
}

bool SelectionOverlayView::handleEraserMouseDown(Point p) {
    if (!activeTool_.isEraser() || isPointInToolbarArea(p)) return false;
    commitTextEditing();
    if (editingNumberAnnotationIndex_) commitNumberEditing();
    if (eraserMode_ == EraserMode::rectangle) {
        const Point start = clampedPoint(p, bounds());
        eraserRectangleStartPoint_ = start;
        eraserRectangleCurrentPoint_ = start;
        setInteractionMode(InteractionMode::drawingEraserRectangle);
        selectedAnnotationIndex_.reset();
    } else {
        if (auto index = topmostAnnotationIndex(p)) deleteAnnotation(*index);
        setInteractionMode(InteractionMode::erasingAnnotation);
    }
    setNeedsDisplay();
    return true;
}

std::optional<Rect> SelectionOverlayView::eraserRectangle() const {
    if (!eraserRectangleStartPoint_ || !eraserRectangleCurrentPoint_) return std::nullopt;
    return rectSpanning(*eraserRectangleStartPoint_, *eraserRectangleCurrentPoint_);
}

// Only the bands along the old and the new dashed outline are redrawn, not the inside.
void SelectionOverlayView::dragEraserRectangle(Point p) {
    if (!eraserRectangleStartPoint_) return;
    const std::optional<Rect> before = eraserRectangle();
    eraserRectangleCurrentPoint_ = clampedPoint(p, bounds());
    for (const std::optional<Rect>& r : {before, eraserRectangle()}) {
        if (!r) continue;
        const Rect strips[] = {Rect(r->minX() - 3, r->minY() - 3, r->width() + 6, 6),
                               Rect(r->minX() - 3, r->maxY() - 3, r->width() + 6, 6),
                               Rect(r->minX() - 3, r->minY(), 6, r->height()),
                               Rect(r->maxX() - 3, r->minY(), 6, r->height())};
        for (const Rect& strip : strips) {
            const Rect visible = strip.intersection(bounds());
            if (!visible.isNull() && !visible.isEmpty()) setNeedsDisplayInRect(visible.integral());
        }
    }
}

// The dashed outline of the eraser rectangle being dragged.
void SelectionOverlayView::drawEraserRectangleOutline(platform::GraphicsContext& g) {
    if (eraserMode_ != EraserMode::rectangle || interactionMode_ != InteractionMode::drawingEraserRectangle)
        return;
    const std::optional<Rect> r = eraserRectangle();
    if (!r || r->width() < 1 || r->height() < 1) return;
    g.saveGState();
    g.setStrokeColor(kSystemBlue);
    g.setLineWidth(2);
    g.setLineDash(0, {6, 4});
    g.strokeRect(*r);
    g.restoreGState();
}

void SelectionOverlayView::commitEraserRectangle() {
    const std::optional<Rect> spanned = eraserRectangle();
    const auto finish = [this] { setNeedsDisplay(); };
    if (!spanned || spanned->width() < kMinimumEraserSide || spanned->height() < kMinimumEraserSide ||
        !lockedSelectionRect_)
        return finish();
    const Rect rect = *spanned;
    std::unordered_set<platform::Uuid> touched;
    for (const auto& a : annotations_) {
        const bool rotated =
            (a.kind == CaptureAnnotationKind::mosaicRectangle || a.kind == CaptureAnnotationKind::text) &&
            std::abs(a.rotationAngle) >= kRotationEpsilon;
        if (rotated) {
            if (rotatedBodyIntersects(a, rect)) touched.insert(a.id);
        } else if (const Rect bounds = erasableBounds(a); !bounds.isEmpty() && bounds.intersects(rect)) {
            touched.insert(a.id);
        }
    }
    if (touched.empty()) return finish();
    EraserMask mask;
    mask.rect = rect.offsetBy(-lockedSelectionRect_->minX(), -lockedSelectionRect_->minY()).standardized();
    mask.affectedAnnotationIDs = std::move(touched);
    eraserMasks_.push_back(mask);
    eraserMasksDidChange();
    recordEraserMaskAdded(mask);
    selectedAnnotationIndex_.reset();
    editingTextAnnotationIndex_.reset();
    clearNumberEditingState();
    removeTextEditor();
    resetMosaicCaches();
    platform::systemLogf("tarnix overlay eraser mask added annotations=%ld rect=(%.0f, %.0f, %.0f, %.0f)",
                         long(mask.affectedAnnotationIDs.size()), mask.rect.minX(), mask.rect.minY(),
                         mask.rect.width(), mask.rect.height());
    finish();
}

std::optional<size_t> SelectionOverlayView::topmostAnnotationIndex(Point p) const {
    for (size_t i = annotations_.size(); i-- > 0;)
        if (annotationContainsPoint(annotations_[i], p)) return i;
    return std::nullopt;
}

bool SelectionOverlayView::deleteAnnotation(size_t index) {
    if (index >= annotations_.size()) return false;
    const CaptureAnnotation removed = annotations_[index];
    const bool isNumberMark = removed.kind == CaptureAnnotationKind::numberSequence;
    const bool groupWasAutomatic = isNumberMark && !isNumberGroupManual(removed.numberSequenceGroupID);
    if (number_marks::isNumberTypeMark(removed)) {
        currentNumberSequenceGroupID_ = removed.numberSequenceGroupID;
        nextNumberSequenceIndexAfterReset_.reset();
    }
    annotations_.erase(annotations_.begin() + std::ptrdiff_t(index));
    annotationsDidChange();
    std::vector<EraserMask> masks = removeEraserMasks({removed.id});
    recordAnnotationDeleted(removed, index, std::move(masks));
    selectedAnnotationIndex_.reset();
    editingTextAnnotationIndex_.reset();
    clearNumberEditingState();
    clearPendingTextEdit();
    removeTextEditor();
    closeAnnotationStyleMenus();
    ++editorDocumentRevision_;
    if (isNumberMark) {
        if (groupWasAutomatic) renumberNumberGroup(removed.numberSequenceGroupID);
        revealedNumberControlsIndex_.reset();
        refreshCursor();
    } else if (isRedaction(removed.kind)) {
        resetMosaicCaches();
    }
    setNeedsDisplay();
    return true;
}

// The Delete keys and the number mark's delete control: the selected annotation when the
// active tool may edit it, else the number mark whose controls are shown.
bool SelectionOverlayView::deleteSelectedAnnotation() {
    if (selectedAnnotationIndex_ && isAnnotationEditable(*selectedAnnotationIndex_) &&
        isSelectableByActiveTool(annotations_[*selectedAnnotationIndex_].kind))
        return deleteAnnotation(*selectedAnnotationIndex_);
    if (revealedNumberControlsIndex_ && isAnnotationEditable(*revealedNumberControlsIndex_) &&
        annotations_[*revealedNumberControlsIndex_].kind == CaptureAnnotationKind::numberSequence &&
        isSelectableByActiveTool(CaptureAnnotationKind::numberSequence))
        return deleteAnnotation(*revealedNumberControlsIndex_);
    return false;
}

bool SelectionOverlayView::isDrawnByTextEditor(const CaptureAnnotation& a) const {
    const auto index = editingTextAnnotationIndex_;
    if (!index || *index >= annotations_.size()) return false;
    const CaptureAnnotation& edited = annotations_[*index];
    return edited.kind == CaptureAnnotationKind::text && textEditorShowsVisibleText() &&
           a.kind == CaptureAnnotationKind::text && a.rect == edited.rect && a.text == edited.text;
}

std::vector<EraserMask> SelectionOverlayView::topOriginEraserMasks() const {
    std::vector<EraserMask> result;
    result.reserve(eraserMasks_.size());
    const double height = bounds().height();
    for (EraserMask mask : eraserMasks_) {
        Rect r = mask.rect.standardized();
        if (lockedSelectionRect_) r = r.offsetBy(lockedSelectionRect_->minX(), lockedSelectionRect_->minY());
        mask.rect = Rect(r.minX(), height - r.maxY(), r.width(), r.height());
        result.push_back(std::move(mask));
    }
    return result;
}

}  // namespace tarnix
