// The view's side of the watermark tool: turning it on, and what the tool reads and asks of
// the view through its host (the canvas of a new watermark, the document's date, the panel's
// placement, the document edits and the end of the tool).

#include <algorithm>

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/selection/selection_overlay_window.h"
#include "overlay/tools/watermark_tool.h"
#include "overlay/windows/watermark_panel.h"
#include "platform/ui/window.h"

namespace tarnix {

using platform::Rect;
using platform::Size;

// The cast relies on activeTool_ and activeOverlayTool_ changing together: while the first says
// watermark, the second must hold a WatermarkTool. Callers have to expect null at other times.
WatermarkTool* SelectionOverlayView::watermarkTool() const {
    return activeTool_.isWatermark() ? static_cast<WatermarkTool*>(activeOverlayTool_.get()) : nullptr;
}

WatermarkPanel* SelectionOverlayView::watermarkPanel() const {
    const WatermarkTool* tool = watermarkTool();
    return tool ? tool->watermarkPanel() : nullptr;
}

std::string SelectionOverlayView::watermarkDefaultsKey() const {
    return watermarkPreferencesDefaultsKey(toolPreferencesContext());
}

// Text and number edits are ended and the pending press dropped while the previous tool is still
// active; only then does the tool change.
void SelectionOverlayView::openWatermarkTool() {
    commitTextEditing();
    commitNumberEditing();
    closeTextOutlineToolbar();
    clearPendingTextEdit();
    setActiveTool(ActiveTool::of(OverlayToolFamily::watermark));
    selectedAnnotationIndex_.reset();
    clearColorSampler();
    // The pointer is used unchecked because setActiveTool has just made the watermark tool active.
    // If the panel does not show, the cursor and display refresh are skipped.
    if (!watermarkTool()->showWatermarkPanel()) return;
    refreshCursor();
    setNeedsDisplay();
}

void SelectionOverlayView::ToolHost::setAnnotations(std::vector<CaptureAnnotation> annotations) {
    view_.document_.setAnnotations(std::move(annotations));
}

void SelectionOverlayView::ToolHost::replaceEraserMasks(std::vector<EraserMask> masks) {
    view_.document_.setEraserMasks(std::move(masks));
}

void SelectionOverlayView::ToolHost::fitWatermarksToSelection() {
    view_.fitWatermarksToSelection();
}

// Takes over the entry, then marks the document as edited, so callers need not do that themselves.
void SelectionOverlayView::ToolHost::recordHistoryEntry(AnnotationHistoryEntry entry) {
    view_.history_.record(std::move(entry));
    view_.document_.markEdited();
}

bool SelectionOverlayView::ToolHost::notifyHistoryChanged() {
    return view_.notifyAnnotationHistoryChanged();
}

// Yields the canvas in points and in pixels, with configured values taking precedence over derived
// ones. A 400 x 300 selection over a background 2880 pixels and 1440 points wide has scale 2, so
// the pixel size is 800 x 600.
SelectionOverlayView::WatermarkCanvas SelectionOverlayView::ToolHost::newWatermarkCanvas() const {
    const SelectionOverlayConfiguration& configuration = view_.configuration_;
    Rect rect;
    if (configuration.watermarkDocumentRect) {
        rect = *configuration.watermarkDocumentRect;
    } else {
        const std::optional<Rect>& locked = view_.lockedSelectionRect_;
        const Size s = (locked ? locked->standardized() : view_.bounds()).size;
        // Only the size is taken over; the canvas starts at the origin wherever the selection
        // lies.
        rect = Rect(0, 0, s.width, s.height);
    }
    if (configuration.watermarkPixelSize) return {rect, *configuration.watermarkPixelSize};
    double scale = view_.backingScaleFactor();
    const std::optional<platform::Image>& background = view_.backgroundImage_;
    // The image's own ratio replaces the window's scale when there is an image. It is measured on
    // the width and used for both axes.
    if (background && !background->isNull())
        scale = background->pixelWidth() / std::max(background->pointSize().width, 1.0);
    return {rect, Size(rect.width() * scale, rect.height() * scale)};
}

std::optional<platform::Date> SelectionOverlayView::ToolHost::documentCreatedAt() const {
    return view_.configuration_.documentCreatedAt;
}

AnnotationToolPreferencesContext SelectionOverlayView::ToolHost::toolPreferencesContext() const {
    return view_.toolPreferencesContext();
}

// Returns the area to stay beside, then the bounds for the layout, both in screen space. There is
// no placement without an overlay window to convert through.
std::optional<std::pair<Rect, Rect>> SelectionOverlayView::ToolHost::watermarkPanelPlacement() const {
    if (view_.overlayWindow_ == nullptr) return std::nullopt;
    const Rect selection = view_.currentSelectionRect().value_or(view_.bounds()).standardized();
    // The panel goes beside the selection and the toolbars around it together, so that it
    // covers neither toolbar.
    Rect anchor = selection;
    if (const std::optional<Rect> toolbar = view_.mainToolbar_->frame()) anchor = anchor.unionWith(*toolbar);
    if (const std::optional<Rect> options = view_.optionsToolbar_->frame())
        anchor = anchor.unionWith(*options);
    platform::Window& window = view_.overlayWindow_->platformWindow();
    // The layout bounds come from the selection alone, not from the anchor widened by the
    // toolbars.
    return std::pair(window.convertRectToScreen(anchor),
                     window.convertRectToScreen(view_.layoutBounds(selection)));
}

// Switches the tool off if it is still active, then reports the history change. A false answer
// ends the method before it touches the view again.
void SelectionOverlayView::ToolHost::watermarkToolDidEnd() {
    SelectionOverlayView& view = view_;
    if (view.activeTool_.isWatermark()) view.setActiveTool(ActiveTool());
    if (!view.notifyAnnotationHistoryChanged()) return;
    // The visibility test matters because ordering the window front would bring a hidden overlay
    // back on screen.
    if (view.overlayWindow_ != nullptr && view.overlayWindow_->platformWindow().isVisible())
        view.overlayWindow_->platformWindow().makeKeyAndOrderFront();
    view.refreshCursor();
    view.setNeedsDisplay();
}

}  // namespace tarnix
