// The view's side of the text tool and the in-place editor: ending the edit and the pending
// press from the view's own paths, the caret colour over the frozen desktop, and what the text
// tool and the editor ask of the view through the host.

#include <algorithm>

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/tools/watermark_tool.h"

namespace tarnix {

using platform::Point;

namespace {

// The result runs from 0 (black) to 1 (white). A fully transparent pixel counts as black, which
// also keeps the division below away from zero.
double premultipliedLuminance(const platform::RGBA8& pixel) {
    if (pixel.a == 0) return 0;
    // Premultiplied samples: undo the alpha before weighing the channels.
    const double a = pixel.a;
    // Dividing by alpha both undoes the premultiplication and scales to 0..1: a grey stored as 64,
    // 64, 64 with alpha 128 gives 64 / 128 = 0.5.
    return (0.2126 * pixel.r + 0.7152 * pixel.g + 0.0722 * pixel.b) / a;
}

}  // namespace

// Ends a running edit and keeps its text. openWatermarkTool and finishTextAndWatermarkEditing both
// call it before they go on to the watermark side.
void SelectionOverlayView::commitTextEditing() {
    textEditing_.commitTextEditing();
}

// Drops a press that has not yet become an edit. That is state apart from a running edit, so
// openWatermarkTool calls this as well as commitTextEditing.
void SelectionOverlayView::clearPendingTextEdit() {
    textEditing_.clearPendingTextEdit();
}

// Picks white or black, whichever stands out from the frozen desktop. A locked selection is judged
// by its average, so the point plays no part then; otherwise, or when no average is available, the
// single background pixel under the point decides.
platform::Color SelectionOverlayView::textCaretColor(Point point) {
    if (lockedSelectionRect_) {
        // The average is split at 0.5, while the single pixel further down is split at 0.18, so a
        // mid grey of 0.3 gives a white caret here and a black one there.
        if (auto luminance = averageBackgroundLuminance(lockedSelectionRect_->standardized()))
            return *luminance < 0.5 ? platform::Color::white() : platform::Color::black();
    }
    // With no background there is nothing to measure, and the lookup below would have no pixel to
    // read.
    if (!backgroundImage_ || backgroundImage_->isNull()) return platform::Color::black();
    const platform::Size points = backgroundSamplingImageSize_;
    const platform::Image& image = *backgroundImage_;
    // Scales points to pixels: with a 1000 x 500 point background of 2000 x 1000 pixels, the point
    // (100, 400) becomes px 200 and, counted from the top, py (500 - 400) * 2 = 200. The floor of
    // 1.0 prevents a division by zero when the size is empty.
    const double px = point.x * image.pixelWidth() / std::max(1.0, points.width);
    // The view's y axis points up while image rows run down, hence the subtraction.
    const double py = (points.height - point.y) * image.pixelHeight() / std::max(1.0, points.height);
    // Points on the far edges or outside need the clamp: y = 0 in a 1000 pixel high image gives
    // row 1000, one past the last, and becomes 999.
    const int x = std::clamp(int(px), 0, image.pixelWidth() - 1);
    const int y = std::clamp(int(py), 0, image.pixelHeight() - 1);
    return premultipliedLuminance(image.pixel(x, y)) < 0.18 ? platform::Color::white()
                                                            : platform::Color::black();
}

// Before the overlay hands its result back or goes: the edit keeps its text, the watermark
// panel reports its pending change.
void SelectionOverlayView::finishTextAndWatermarkEditing() {
    commitTextEditing();
    // Null unless the watermark tool is the active one, in which case there is no panel to close.
    if (WatermarkTool* tool = watermarkTool()) tool->closeWatermarkPanel();
}

platform::View& SelectionOverlayView::ToolHost::editorParentView() {
    return view_;
}

// Sets only the index, and none clears the selection. The working style stays as it is, unlike in
// selectAnnotationAdoptingStyle.
void SelectionOverlayView::ToolHost::selectAnnotation(std::optional<size_t> index) {
    view_.selectedAnnotationIndex_ = index;
}

void SelectionOverlayView::ToolHost::selectAnnotationAdoptingStyle(size_t index) {
    view_.selectAnnotationAdoptingStyle(index);
}

// The style must be in place before the store call, which takes no argument and works from the
// view's current style. Without storing, the change affects only the working style.
void SelectionOverlayView::ToolHost::setWorkingStyle(const CaptureAnnotationStyle& style, bool storing) {
    view_.toolSettings_.currentStyle = style;
    if (storing) view_.storeCurrentStyleForActiveTool();
}

void SelectionOverlayView::ToolHost::switchToTextTool() {
    view_.setActiveTool(ActiveTool::of(OverlayToolFamily::text));
}

// Typing changes the characters first, then the box that fits them.
void SelectionOverlayView::ToolHost::updateEditedText(size_t index, const std::string& text,
                                                      const platform::Rect& rect) {
    view_.document_.changeAnnotation(index, [&](CaptureAnnotation& annotation) { annotation.text = text; });
    view_.document_.changeAnnotation(index, [&](CaptureAnnotation& annotation) { annotation.rect = rect; });
}

// Removes a new text together with the history entry for its addition, so undo has no step for a
// draft that was given up. An index past the end is ignored.
void SelectionOverlayView::ToolHost::discardTextDraft(size_t index) {
    if (index >= view_.annotations_.size()) return;
    // The id has to be read before the erase, since afterwards this index names the next
    // annotation or nothing.
    view_.history_.forgetAdded(view_.annotations_[index].id);
    view_.document_.eraseAnnotation(index);
}

// Removes a text that an edit has ended. With a restorable copy, the deletion is recorded with
// that copy, its index and the eraser masks taken away with it; without one, no deletion is
// recorded.
void SelectionOverlayView::ToolHost::removeEditedText(size_t index,
                                                      const std::optional<CaptureAnnotation>& restorable) {
    view_.document_.eraseAnnotation(index);
    if (restorable)
        view_.recordAnnotationDeleted(*restorable, index, view_.removeEraserMasks({restorable->id}));
}

// Updates the existing entry for the added text instead of recording another one.
void SelectionOverlayView::ToolHost::refreshAddedTextEntry(const CaptureAnnotation& annotation) {
    view_.history_.refreshAdded(annotation);
}

// For edits that record no entry of their own: redo steps are dropped because they belong to the
// document as it was before the change.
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

std::optional<size_t> SelectionOverlayView::ToolHost::textDeleteHandleIndex(Point point) const {
    return view_.textDeleteHandleIndex(point);
}

std::optional<size_t> SelectionOverlayView::ToolHost::rotationHandleIndex(Point point) const {
    return view_.rotationHandleIndex(point);
}

// Gives a handle only when the configuration lets the selection's geometry be edited and a
// selection is locked; the second test also guards the dereference below.
std::optional<OverlayResizeHandle> SelectionOverlayView::ToolHost::selectionResizeHandleAt(
    Point point) const {
    if (!view_.configuration_.allowsSelectionGeometryEditing || !view_.lockedSelectionRect_)
        return std::nullopt;
    return SelectionToolbarGeometry::shapeResizeHandle(point, *view_.lockedSelectionRect_,
                                                       kSelectionHandleTolerance);
}

void SelectionOverlayView::ToolHost::beginSelectionResize(OverlayResizeHandle handle) {
    view_.beginSelectionResize(handle);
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

// This and the two methods after it hand the event unchanged to the view's own handlers, so a
// gesture that reaches the text side first continues as if the view had received it.
void SelectionOverlayView::ToolHost::forwardMouseDragged(const platform::MouseEvent& event) {
    view_.mouseDragged(event);
}

void SelectionOverlayView::ToolHost::forwardMouseUp(const platform::MouseEvent& event) {
    view_.mouseUp(event);
}

void SelectionOverlayView::ToolHost::forwardRightMouseDown(const platform::MouseEvent& event) {
    view_.rightMouseDown(event);
}

}  // namespace tarnix
