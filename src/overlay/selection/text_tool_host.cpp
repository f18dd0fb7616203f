// The view's side of the text tool and the in-place editor: the text tool's object, ending the
// edit and the pending press from the view's own paths, the caret colour over the frozen
// desktop, and what the text tool and the editor ask of the view through the host.

#include <algorithm>

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/tools/text_tool.h"
#include "overlay/tools/watermark_tool.h"
#include "platform/core/system_log.h"

namespace tarnix {

using platform::Point;

namespace {

double premultipliedLuminance(const platform::RGBA8& pixel) {
    if (pixel.a == 0) return 0;
    // Premultiplied samples: undo the alpha before weighing the channels.
    const double a = pixel.a;
    return (0.2126 * pixel.r + 0.7152 * pixel.g + 0.0722 * pixel.b) / a;
}

}  // namespace

TextTool* SelectionOverlayView::textTool() const {
    return activeTool_.isText() ? static_cast<TextTool*>(activeOverlayTool_.get()) : nullptr;
}

void SelectionOverlayView::commitTextEditing() {
    textEditing_.commitTextEditing();
}

void SelectionOverlayView::clearPendingTextEdit() {
    if (TextTool* tool = textTool()) tool->clearPendingTextEdit();
}

platform::Color SelectionOverlayView::textCaretColor(Point point) {
    if (lockedSelectionRect_) {
        if (auto luminance = averageBackgroundLuminance(lockedSelectionRect_->standardized()))
            return *luminance < 0.5 ? platform::Color::white() : platform::Color::black();
    }
    if (!backgroundImage_ || backgroundImage_->isNull()) return platform::Color::black();
    const platform::Size points = backgroundSamplingImageSize_;
    const platform::Image& image = *backgroundImage_;
    const double px = point.x * image.pixelWidth() / std::max(1.0, points.width);
    const double py = (points.height - point.y) * image.pixelHeight() / std::max(1.0, points.height);
    const int x = std::clamp(int(px), 0, image.pixelWidth() - 1);
    const int y = std::clamp(int(py), 0, image.pixelHeight() - 1);
    return premultipliedLuminance(image.pixel(x, y)) < 0.18 ? platform::Color::white()
                                                            : platform::Color::black();
}

// Before the overlay hands its result back or goes: the edit keeps its text, the watermark
// panel reports its pending change.
void SelectionOverlayView::finishTextAndWatermarkEditing() {
    commitTextEditing();
    if (WatermarkTool* tool = watermarkTool()) tool->closeWatermarkPanel();
}

InPlaceTextEditor& SelectionOverlayView::ToolHost::textEditing() {
    return view_.textEditing_;
}

platform::View& SelectionOverlayView::ToolHost::editorParentView() {
    return view_;
}

void SelectionOverlayView::ToolHost::selectAnnotation(std::optional<size_t> index) {
    view_.selectedAnnotationIndex_ = index;
}

void SelectionOverlayView::ToolHost::selectAnnotationAdoptingStyle(size_t index) {
    view_.selectAnnotationAdoptingStyle(index);
}

void SelectionOverlayView::ToolHost::setWorkingStyle(const CaptureAnnotationStyle& style, bool storing) {
    view_.currentStyle_ = style;
    if (storing) view_.storeCurrentStyleForActiveTool();
}

void SelectionOverlayView::ToolHost::switchToTextTool() {
    view_.setActiveTool(ActiveTool::of(OverlayToolFamily::text));
}

void SelectionOverlayView::ToolHost::clearPendingTextEdit() {
    view_.clearPendingTextEdit();
}

void SelectionOverlayView::ToolHost::recordAnnotationAdded(size_t index) {
    view_.recordAnnotationAdded(index);
}

void SelectionOverlayView::ToolHost::recordAnnotationRemoved(const CaptureAnnotation& annotation,
                                                             size_t index) {
    view_.recordAnnotationDeleted(annotation, index, view_.removeEraserMasks({annotation.id}));
}

AnnotationHistory& SelectionOverlayView::ToolHost::annotationHistory() {
    return view_.history_;
}

void SelectionOverlayView::ToolHost::documentDidChange() {
    view_.history_.discardRedo();
    view_.document_.markEdited();
}

void SelectionOverlayView::ToolHost::invalidateErasedComposites() {
    view_.annotationLayers_.invalidateEraserComposites(true);
}

platform::Color SelectionOverlayView::ToolHost::textCaretColor(Point point) {
    return view_.textCaretColor(point);
}

void SelectionOverlayView::ToolHost::focusOverlay() {
    view_.setFocus();
}

bool SelectionOverlayView::ToolHost::isOverlayActive() const {
    return view_.isActiveWindow();
}

bool SelectionOverlayView::ToolHost::isTeachingPen() const {
    return view_.configuration_.isTeachingPen;
}

std::optional<size_t> SelectionOverlayView::ToolHost::textAnnotationIndex(Point point) const {
    return view_.textAnnotationIndex(point);
}

std::optional<OverlayResizeHandle> SelectionOverlayView::ToolHost::selectedAnnotationResizeHandle(
    Point point) const {
    return view_.selectedAnnotationResizeHandle(point);
}

std::optional<OverlayResizeHandle> SelectionOverlayView::ToolHost::selectionFillingTextEdgeHandle(
    const CaptureAnnotation& annotation, Point point) const {
    return view_.selectionFillingTextEdgeHandle(annotation, point);
}

bool SelectionOverlayView::ToolHost::rotatedBorderContains(const CaptureAnnotation& annotation, Point point,
                                                           double tolerance) const {
    return view_.rotatedBorderContains(annotation, point, tolerance);
}

void SelectionOverlayView::ToolHost::beginAnnotationResize(OverlayResizeHandle handle) {
    view_.beginAnnotationResize(handle);
}

void SelectionOverlayView::ToolHost::resizeSelectedAnnotation(Point point) {
    view_.resizeSelectedAnnotation(point);
}

void SelectionOverlayView::ToolHost::beginAnnotationMove(size_t index, Point point) {
    view_.beginAnnotationMove(index, point);
}

void SelectionOverlayView::ToolHost::moveSelectedAnnotation(Point point) {
    view_.moveSelectedAnnotation(point);
}

void SelectionOverlayView::ToolHost::annotatingPress(Point point) {
    view_.handleAnnotatingMouseDown(1, point);
}

void SelectionOverlayView::ToolHost::clearTeachingPenToolbarAnchor(Point point) {
    view_.clearTeachingPenToolbarAnchor(point);
}

// Only the text tool takes a press through the live editor; with another tool on, the press
// still sends the presentation pen's palette home.
bool SelectionOverlayView::ToolHost::textEditorMouseDown(const platform::MouseEvent& event) {
    if (TextTool* tool = view_.textTool()) return tool->textEditorMouseDownForwardingHandler(event);
    view_.clearTeachingPenToolbarAnchor(event.locationInWindow);
    return false;
}

void SelectionOverlayView::ToolHost::forwardMouseDragged(const platform::MouseEvent& event) {
    const Point p = event.locationInWindow;
    const TextTool* tool = view_.textTool();
    const std::optional<size_t> pending = tool ? tool->pendingTextEditAnnotationIndex() : std::nullopt;
    platform::systemLogf(
        "tarnix text editor forwarding mouseDragged point=(%.0f, %.0f) mode=%d pendingText=%ld", p.x, p.y,
        int(view_.interactionMode_), pending ? long(*pending) : -1L);
    view_.mouseDragged(event);
}

void SelectionOverlayView::ToolHost::forwardMouseUp(const platform::MouseEvent& event) {
    view_.mouseUp(event);
}

void SelectionOverlayView::ToolHost::forwardRightMouseDown(const platform::MouseEvent& event) {
    view_.rightMouseDown(event);
}

}  // namespace tarnix
