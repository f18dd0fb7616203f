// The overlay's side of a scrolling capture: the seed it hands over, the alignment of the
// selection to the scrollable area the coordinator found, and the toolbar frames by which the
// coordinator places its panels.

#include <algorithm>
#include <cmath>

#include "annotation/annotation_drawing.h"
#include "overlay/layers/eraser_composite.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/selection/selection_overlay_window.h"
#include "overlay/tools/eraser_mask_index.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

void SelectionOverlayView::setScrollCaptureTargetVisualState(ScrollCaptureTargetVisualState state) {
    if (scrollCaptureTargetVisualState_ == state) return;
    scrollCaptureTargetVisualState_ = state;
    setNeedsDisplay();
}

std::optional<ScrollCaptureSeed> SelectionOverlayView::makeScrollCaptureSeed(
    bool requiringExactCrop, const Rect& selectionRect) const {
    if (overlayWindow_ == nullptr || !backgroundImage_) return std::nullopt;
    const Rect selection = selectionRect.standardized();
    const std::optional<PixelAlignedCrop> crop = pixelAlignedCrop(*backgroundImage_, selection);
    if (!crop) return std::nullopt;
    // The view fills its window from the origin: view and window coordinates are the same.
    const Rect windowRect = crop->drawRect;

    ScrollCaptureSeed seed;
    if (requiringExactCrop) {
        if (crop->drawRect != selection) return std::nullopt;
        const Rect bounds({0, 0}, selection.size);
        std::unordered_set<platform::Uuid> kept;
        for (const auto& annotation : annotations_) {
            const Rect drawn = CaptureAnnotationRenderer::visualBounds(annotation).standardized();
            if (drawn.isEmpty() || !bounds.contains(drawn)) continue;
            seed.annotations.push_back(annotation);
            kept.insert(annotation.id);
        }
        for (const auto& mask : eraserMasks_) {
            EraserMask reduced = mask;
            std::erase_if(reduced.affectedAnnotationIDs,
                          [&](const platform::Uuid& id) { return !kept.contains(id); });
            reduced.rect = mask.rect.standardized().intersection(bounds);
            if (reduced.affectedAnnotationIDs.empty() || reduced.rect.isEmpty()) continue;
            seed.eraserMasks.push_back(std::move(reduced));
        }
    } else {
        seed.annotations = annotations_;
        seed.eraserMasks = eraserMasks_;
    }
    seed.screenRect = overlayWindow_->convertRectToScreen(windowRect).standardized();
    seed.snapshotRect = selection;
    seed.frozenImage = crop->image;
    return seed;
}

std::optional<Rect> SelectionOverlayView::alignSelection(const Rect& target, const Rect& original) const {
    if (!backgroundImage_ || backgroundImage_->isNull() || target.isEmpty()) return std::nullopt;
    const platform::Size imageSize = backgroundImage_->pointSize();
    const Rect imageBounds({0, 0}, imageSize);
    const Rect r = target.standardized().intersection(original.standardized()).intersection(imageBounds);
    if (r.isEmpty()) return std::nullopt;
    const double sx = backgroundImage_->pixelWidth() / std::max(1.0, imageSize.width);
    const double sy = backgroundImage_->pixelHeight() / std::max(1.0, imageSize.height);
    if (!std::isfinite(sx) || !std::isfinite(sy) || sx <= 0 || sy <= 0) return std::nullopt;
    const double minX = std::ceil(r.minX() * sx) / sx;
    const double minY = std::ceil(r.minY() * sy) / sy;
    const double maxX = std::floor(r.maxX() * sx) / sx;
    const double maxY = std::floor(r.maxY() * sy) / sy;
    if (!(minX < maxX && minY < maxY)) return std::nullopt;
    const Rect aligned({minX, minY}, {maxX - minX, maxY - minY});
    if (aligned.width() < 8 || aligned.height() < 8) return std::nullopt;
    if (!original.standardized().contains(aligned) || !imageBounds.contains(aligned)) return std::nullopt;
    return aligned;
}

void SelectionOverlayView::installSelectionRect(const Rect& rect) {
    if (!lockedSelectionRect_) return;
    const Rect to = rect.standardized();
    remapAnnotations(to);
    eraserPreviewScene_.reset();
    colorSamplerPixels_->dropRetainedPatch();
    invalidateEraserComposites(true);
    selectionStartPoint_ = Point(to.minX(), to.minY());
    selectionCurrentPoint_ = Point(to.maxX(), to.maxY());
    setNeedsDisplay();
}

std::optional<ScrollCaptureSeed> SelectionOverlayView::applyResolvedScrollCaptureTarget(const Rect& target) {
    if (scrollCaptureTargetVisualState_ != ScrollCaptureTargetVisualState::resolving ||
        !scrollCaptureOriginalSelectionRect_ || !lockedSelectionRect_ || target.isEmpty()) {
        return std::nullopt;
    }
    const Rect original = scrollCaptureOriginalSelectionRect_->standardized();
    const std::optional<Rect> aligned = alignSelection(target, original);
    if (!aligned) return std::nullopt;
    installSelectionRect(*aligned);
    std::optional<ScrollCaptureSeed> seed = makeScrollCaptureSeed(true, *aligned);
    if (!seed) {
        installSelectionRect(original);
        return std::nullopt;
    }
    scrollCaptureTargetVisualState_ = ScrollCaptureTargetVisualState::resolved;
    setNeedsDisplay();
    return seed;
}

std::optional<std::pair<Rect, Rect>> SelectionOverlayView::toolbarAndFinishButtonFrames() const {
    if (!currentSelectionRect() || !configuration_.showsMainToolbar) return std::nullopt;
    const std::optional<Rect> frame = mainToolbar_->frame();
    if (!frame) return std::nullopt;
    for (const auto& [button, rect] : mainToolbar_->buttonRects(*frame)) {
        if (button == ToolbarButton::finishEditing) return std::pair{*frame, rect};
    }
    return std::nullopt;
}

namespace {

// A rounded rectangle as whole-point rows: one rectangle for the straight middle, one for each
// row of the rounded ends, narrowed to the corners' arcs.
void appendRoundedRect(std::vector<Rect>& rects, const Rect& rect, double radius) {
    const Rect r = rect.standardized();
    const double rows = std::floor(std::min({radius, r.width() / 2, r.height() / 2}));
    if (rows < 1) {
        rects.push_back(r);
        return;
    }
    rects.emplace_back(r.minX(), r.minY() + rows, r.width(), r.height() - 2 * rows);
    for (double row = 0; row < rows; ++row) {
        const double dy = rows - row - 0.5;
        const double inset = std::floor(rows - std::sqrt(std::max(0.0, rows * rows - dy * dy)));
        rects.emplace_back(r.minX() + inset, r.minY() + row, r.width() - 2 * inset, 1);
        rects.emplace_back(r.minX() + inset, r.maxY() - row - 1, r.width() - 2 * inset, 1);
    }
}

}  // namespace

std::vector<Rect> SelectionOverlayView::scrollCaptureDrawnRects() const {
    std::vector<Rect> drawn;
    const std::optional<Rect> selection = currentSelectionRect();
    if (!selection) return drawn;
    const Rect sel = selection->standardized();
    // The frame is stroked on the selection's edge: its outer half shows (the window's hole
    // takes the inner half away). Nothing wider: without a compositing manager every pixel the
    // window shows but does not paint is black, and the veil is not wanted there either. The
    // handles, of no use while capturing, are left out.
    const double band = std::max(configuration_.selectionBorderWidth, 1.0) / 2;
    drawn.push_back(Rect(sel.minX() - band, sel.minY() - band, sel.width() + 2 * band, 2 * band));
    drawn.push_back(Rect(sel.minX() - band, sel.maxY() - band, sel.width() + 2 * band, 2 * band));
    drawn.push_back(Rect(sel.minX() - band, sel.minY() - band, 2 * band, sel.height() + 2 * band));
    drawn.push_back(Rect(sel.maxX() - band, sel.minY() - band, 2 * band, sel.height() + 2 * band));
    // The size label and the toolbar are rounded panels: their corners are left out too.
    if (configuration_.showsSelectionMeasurementControl)
        appendRoundedRect(drawn, mainToolbar_->measurementControlLayout(sel).panelRect, 5);
    if (configuration_.showsMainToolbar) {
        if (const std::optional<Rect> toolbar = mainToolbar_->frame()) appendRoundedRect(drawn, *toolbar, 6);
    }
    return drawn;
}

}  // namespace tarnix
