// The view's side of the tool objects: switching the active tool, and the host interface
// through which a tool reaches the view.

#include <algorithm>

#include "overlay/selection/overlay_view_tool_host.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/selection/selection_overlay_window.h"
#include "overlay/tools/watermark_tool.h"
#include "overlay/windows/watermark_panel.h"
#include "platform/ui/window.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

// Asking for the tool that is already active does nothing, so a gesture in progress is not
// cancelled. Otherwise the old tool object gets cancel() while activeTool_ still names it, and is
// released before the new one is made, so the two never exist together. toolStates_ belongs to the
// view and is handed to the factory each time, so what a tool keeps there outlives the tool
// object.
void SelectionOverlayView::setActiveTool(const ActiveTool& tool) {
    if (tool == activeTool_) return;
    if (activeOverlayTool_) activeOverlayTool_->cancel();
    activeOverlayTool_.reset();
    activeTool_ = tool;
    activeOverlayTool_ = makeOverlayTool(tool, *toolHost_, toolStates_);
}

// This is the view's live list and not a copy. Once an annotation is added or erased through the
// host, references into the list may dangle and indices may have shifted, so a tool must look them
// up again.
const std::vector<CaptureAnnotation>& SelectionOverlayView::ToolHost::toolAnnotations() const {
    return view_.annotations_;
}

const std::vector<EraserMask>& SelectionOverlayView::ToolHost::toolEraserMasks() const {
    return view_.eraserMasks_;
}

CaptureAnnotation SelectionOverlayView::ToolHost::viewSpaceAnnotation(
    const CaptureAnnotation& annotation) const {
    return view_.viewSpaceAnnotation(annotation);
}

const CaptureAnnotationStyle& SelectionOverlayView::ToolHost::workingStyle() const {
    return view_.toolSettings_.currentStyle;
}

std::optional<size_t> SelectionOverlayView::ToolHost::topmostAnnotationIndex(Point point) const {
    return view_.hitTesting().topmostAnnotationIndex(point);
}

bool SelectionOverlayView::ToolHost::deleteAnnotation(size_t index) {
    return view_.editCommands_.deleteAnnotation(index);
}

void SelectionOverlayView::ToolHost::addEraserMask(EraserMask mask) {
    view_.editCommands_.addEraserMask(std::move(mask));
}

// Text is committed before a number. The number commit runs only if a number mark is being edited
// at that moment, so a tool can call this without knowing whether an edit is open.
void SelectionOverlayView::ToolHost::commitEdits() {
    view_.commitTextEditing();
    if (view_.editingNumberAnnotationIndex()) view_.commitNumberEditing();
}

// Only the index is dropped and no repaint is asked for here. A tool that wants the change to show
// calls redisplay or redisplayRect as well.
void SelectionOverlayView::ToolHost::clearAnnotationSelection() {
    view_.selectedAnnotationIndex_.reset();
}

std::optional<Rect> SelectionOverlayView::ToolHost::lockedSelection() const {
    return view_.lockedSelectionRect_;
}

std::optional<Rect> SelectionOverlayView::ToolHost::shownSelection() const {
    return view_.selection_.currentRect();
}

Rect SelectionOverlayView::ToolHost::viewBounds() const {
    return view_.bounds();
}

Rect SelectionOverlayView::ToolHost::screenBounds() const {
    return view_.selection_.windowScreenBounds();
}

bool SelectionOverlayView::ToolHost::isOnToolbars(Point point) const {
    return view_.isPointInToolbarArea(point);
}

OverlayInteractionMode SelectionOverlayView::ToolHost::interactionMode() const {
    return view_.interactionMode_;
}

void SelectionOverlayView::ToolHost::setInteractionMode(OverlayInteractionMode mode) {
    view_.setInteractionMode(mode);
}

OverlayEraserMode SelectionOverlayView::ToolHost::eraserMode() const {
    return view_.toolSettings_.eraserMode;
}

bool SelectionOverlayView::ToolHost::isScrollCaptureRunning() const {
    return view_.scrollCaptureOverlayState_.isActive();
}

ColorSamplerLoupe& SelectionOverlayView::ToolHost::colorSamplerLoupe() {
    return *view_.colorSamplerLoupe_;
}

void SelectionOverlayView::ToolHost::redisplay() {
    view_.setNeedsDisplay();
}

void SelectionOverlayView::ToolHost::redisplayRect(const Rect& rect) {
    view_.setNeedsDisplayInRect(rect);
}

void SelectionOverlayView::ToolHost::updateCursorAt(Point point) {
    view_.updateCursor(point);
}

CaptureArrowType SelectionOverlayView::ToolHost::startArrowType() const {
    return view_.toolSettings_.startArrowType;
}

CaptureArrowType SelectionOverlayView::ToolHost::endArrowType() const {
    return view_.toolSettings_.endArrowType;
}

CaptureMosaicRedaction SelectionOverlayView::ToolHost::mosaicRedaction() const {
    return view_.currentMosaicRedaction();
}

void SelectionOverlayView::ToolHost::mosaicDraftDidChange() {
    view_.annotationLayers_.resetMosaicRedactionCaches();
}

// The mode goes back to annotating before closingRefresh, so the refresh at the release point
// already runs with the gesture over.
void SelectionOverlayView::ToolHost::endGesture(Point point) {
    view_.setInteractionMode(InteractionMode::annotating);
    view_.closingRefresh(point);
}

// The editing gestures a tool's press begins on existing annotations.

std::optional<size_t> SelectionOverlayView::ToolHost::topmostToolAnnotationIndex(Point point) const {
    return view_.hitTesting().topmostToolAnnotationIndex(point);
}

std::optional<size_t> SelectionOverlayView::ToolHost::textDeleteHandleIndex(Point point) const {
    return view_.hitTesting().textDeleteHandleIndex(point);
}

std::optional<size_t> SelectionOverlayView::ToolHost::rotationHandleIndex(Point point) const {
    return view_.hitTesting().rotationHandleIndex(point);
}

std::optional<std::pair<size_t, SelectionToolbarGeometry::BrushRotationHitTarget>>
SelectionOverlayView::ToolHost::markerLineHandleHit(Point point) const {
    return view_.hitTesting().markerLineHandleHit(point);
}

std::optional<std::pair<size_t, SelectionToolbarGeometry::ArrowLineHitTarget>>
SelectionOverlayView::ToolHost::arrowLineHit(Point point) const {
    return view_.hitTesting().arrowLineHit(point);
}

void SelectionOverlayView::ToolHost::beginAnnotationBodyMove(size_t index, Point point) {
    view_.beginAnnotationBodyMove(index, point);
}

void SelectionOverlayView::ToolHost::beginAnnotationRotation(size_t index, Point point) {
    view_.beginAnnotationRotation(index, point);
}

void SelectionOverlayView::ToolHost::beginLineHandleDrag(size_t index, Point point,
                                                         std::optional<BrushRotationHitTarget> markerEnd,
                                                         std::optional<ArrowLineHitTarget> arrowPart) {
    view_.beginLineHandleDrag(index, point, markerEnd, arrowPart);
}

// Without a locked selection there is no edge to grab, so the answer is nullopt. Otherwise the
// point is tested against the locked rectangle with kSelectionHandleTolerance, both taken in the
// same coordinates with no conversion.
std::optional<OverlayResizeHandle> SelectionOverlayView::ToolHost::selectionEdgeHandle(Point point) const {
    if (!view_.lockedSelectionRect_) return std::nullopt;
    return SelectionToolbarGeometry::shapeResizeHandle(point, *view_.lockedSelectionRect_,
                                                       kSelectionHandleTolerance);
}

bool SelectionOverlayView::ToolHost::allowsSelectionEditing() const {
    return view_.configuration_.allowsSelectionGeometryEditing;
}

void SelectionOverlayView::ToolHost::adoptDrawnStyle(const CaptureAnnotation& annotation) {
    view_.adoptDrawnStyle(annotation);
}

void SelectionOverlayView::ToolHost::beginDrawing(Point point) {
    view_.beginDrawing(point);
}

// The drawing is finished first, while the view is still in the mode it was drawn in. Only then
// does endGesture reset the mode and refresh at the release point.
void SelectionOverlayView::ToolHost::endDrawing(Point point) {
    view_.endDrawing();
    endGesture(point);
}

AnnotationHitTesting SelectionOverlayView::ToolHost::hitTesting() const {
    return view_.hitTesting();
}

// The magnifier.

CaptureMagnifierShape SelectionOverlayView::ToolHost::magnifierShape() const {
    return view_.toolSettings_.magnifierShape;
}

double SelectionOverlayView::ToolHost::magnifierZoom() const {
    return view_.toolSettings_.magnifierZoom;
}

std::optional<OverlayResizeHandle> SelectionOverlayView::ToolHost::selectedResizeHandle(Point point) const {
    return view_.hitTesting().selectedResizeHandle(point);
}

// Number marks.

void SelectionOverlayView::ToolHost::replaceAnnotation(size_t index, CaptureAnnotation annotation) {
    // The change goes through the document and not straight into annotations_. Unlike
    // addAnnotation, this makes no history call of its own, so a caller that wants an undo step
    // has to record one.
    view_.document_.changeAnnotation(index,
                                     [&](CaptureAnnotation& changed) { changed = std::move(annotation); });
}

// The new annotation goes to the end of the list, so existing indices stay valid. With three
// annotations it is inserted at 3, the size becomes 4 and the returned index is 3. The insertion
// has to come before recordAnnotationAdded, which is given the index of an element that must
// already be there.
size_t SelectionOverlayView::ToolHost::addAnnotation(CaptureAnnotation annotation) {
    view_.document_.insertAnnotation(view_.annotations_.size(), std::move(annotation));
    const size_t index = view_.annotations_.size() - 1;
    view_.recordAnnotationAdded(index);
    return index;
}

std::optional<size_t> SelectionOverlayView::ToolHost::selectedAnnotationIndex() const {
    return view_.selectedAnnotationIndex_;
}

bool SelectionOverlayView::ToolHost::deleteSelectedAnnotation() {
    return view_.deleteSelectedAnnotation();
}

Rect SelectionOverlayView::ToolHost::annotationChangeDirtyRect(const CaptureAnnotation& from,
                                                               const CaptureAnnotation& to,
                                                               size_t index) const {
    return view_.annotationChangeDirtyRect(from, to, index);
}

CaptureNumberMarkType SelectionOverlayView::ToolHost::numberMarkType() const {
    return view_.toolSettings_.numberMarkType;
}

// This writes the number tool's own style slot and leaves currentStyle alone. setWorkingStyle is
// the call that changes the style in use.
void SelectionOverlayView::ToolHost::setNumberStyle(const CaptureAnnotationStyle& style) {
    view_.toolSettings_.style(OptionsToolbarKind::number) = style;
}

// Hands out the view's own state for writing. applyNumberMarkTypeToSelection consults the same
// object, so what a tool changes here also decides how a selected mark follows the type dropdown.
NumberMarkState& SelectionOverlayView::ToolHost::numberMarkState() {
    return view_.numberMarks_;
}

// The view's side of the text tool and the in-place editor: ending the edit and the pending
// press from the view's own paths, the caret colour over the frozen desktop, and what the text
// tool and the editor ask of the view through the host.

using platform::Point;

namespace {

double premultipliedLuminance(const platform::RGBA8& pixel) {
    // A fully transparent pixel counts as dark, which also avoids dividing by zero below.
    if (pixel.a == 0) return 0;
    // Premultiplied samples: undo the alpha before weighing the channels.
    const double a = pixel.a;
    // The weights add up to 1, and channels and alpha share one scale, so the result runs from 0
    // to 1. Half-transparent white stored as 128, 128, 128, 128 gives 128 / 128 = 1; without the
    // division by its own alpha it would look mid-grey.
    return (0.2126 * pixel.r + 0.7152 * pixel.g + 0.0722 * pixel.b) / a;
}

}  // namespace

void SelectionOverlayView::commitTextEditing() {
    textEditing_.commitTextEditing();
}

void SelectionOverlayView::clearPendingTextEdit() {
    textEditing_.clearPendingTextEdit();
}

// Picks white over dark and black over light. With a locked selection the average over the whole
// selection decides and the point plays no part. If there is no selection, or no average can be
// had, the single background pixel under the point decides, and without a background image the
// caret is black.
platform::Color SelectionOverlayView::textCaretColor(Point point) {
    if (lockedSelectionRect_) {
        // The limit for the average is 0.5, while the single pixel further down uses 0.18. A
        // luminance of 0.3 therefore gives a white caret here but a black one there.
        if (auto luminance =
                colorSamplerPixels_->averageBackgroundLuminance(lockedSelectionRect_->standardized()))
            return *luminance < 0.5 ? platform::Color::white() : platform::Color::black();
    }
    if (!backgroundImage_ || backgroundImage_->isNull()) return platform::Color::black();
    const platform::Size points = backgroundSamplingImageSize_;
    const platform::Image& image = *backgroundImage_;
    // Scales view points to image pixels: with 2880 pixels over 1440 points, x = 100 lands on
    // pixel 200. The lower bound of 1.0 keeps an unset sampling size from dividing by zero.
    const double px = point.x * image.pixelWidth() / std::max(1.0, points.width);
    // The subtraction flips the vertical axis, since y grows upwards in the view and the image
    // rows run down from the top. With 1800 rows over 900 points, y = 890 reads row 20.
    const double py = (points.height - point.y) * image.pixelHeight() / std::max(1.0, points.height);
    // A point on the far edge scales to one past the last pixel, for example 2880 in an image 2880
    // wide, and is pulled back to 2879. Points outside the image use the nearest edge pixel.
    const int x = std::clamp(int(px), 0, image.pixelWidth() - 1);
    const int y = std::clamp(int(py), 0, image.pixelHeight() - 1);
    return premultipliedLuminance(image.pixel(x, y)) < 0.18 ? platform::Color::white()
                                                            : platform::Color::black();
}

// Before the overlay hands its result back or goes: the edit keeps its text, the watermark
// panel reports its pending change.
void SelectionOverlayView::finishTextAndWatermarkEditing() {
    commitTextEditing();
    // closePanel goes to whichever tool is active, not just the watermark tool, and the pointer
    // can be null when there is no tool object.
    if (activeOverlayTool_) activeOverlayTool_->closePanel();
}

platform::View& SelectionOverlayView::ToolHost::editorParentView() {
    return view_;
}

// Sets the index without checking it, and nullopt clears the selection. The working style stays as
// it is; selectAnnotationAdoptingStyle is the separate call for selecting with the style.
void SelectionOverlayView::ToolHost::selectAnnotation(std::optional<size_t> index) {
    view_.selectedAnnotationIndex_ = index;
}

void SelectionOverlayView::ToolHost::selectAnnotationAdoptingStyle(size_t index) {
    view_.selectAnnotationAdoptingStyle(index);
}

// currentStyle must be assigned before the store, because storing works from the toolbar's current
// settings. With storing false the style is in use at once, but the active tool's remembered style
// is not updated from here.
void SelectionOverlayView::ToolHost::setWorkingStyle(const CaptureAnnotationStyle& style, bool storing) {
    view_.toolSettings_.currentStyle = style;
    if (storing) view_.storeCurrentStyleForActiveTool();
}

// If another tool is active, setActiveTool cancels and releases it before this returns. A tool
// that calls this must therefore not use its own members afterwards.
void SelectionOverlayView::ToolHost::switchToTextTool() {
    view_.setActiveTool(ActiveTool::of(OverlayToolFamily::text));
}

// Removes a text as if it had never been added: its history entry goes too, so undo has nothing to
// bring back. The id has to be read before the erase, because afterwards the index names the next
// annotation or none. An index past the end is ignored.
void SelectionOverlayView::ToolHost::discardTextDraft(size_t index) {
    if (index >= view_.annotations_.size()) return;
    view_.history_.forgetAdded(view_.annotations_[index].id);
    view_.document_.eraseAnnotation(index);
}

void SelectionOverlayView::ToolHost::removeEditedText(size_t index,
                                                      const std::optional<CaptureAnnotation>& restorable) {
    view_.document_.eraseAnnotation(index);
    // removeEraserMasks both takes the text's masks out of the document and returns them, so the
    // deletion entry holds the annotation, its old index and its masks, all that undo needs.
    // Without a restorable annotation nothing is recorded and the masks are not touched here.
    if (restorable)
        view_.editCommands_.recordDeleted(*restorable, index,
                                          view_.document_.removeEraserMasks({restorable->id}));
}

void SelectionOverlayView::ToolHost::refreshAddedTextEntry(const CaptureAnnotation& annotation) {
    view_.history_.refreshAdded(annotation);
}

// For changes that add no history entry of their own: the redo steps are dropped, since they were
// made for the earlier state of the document. recordHistoryEntry is the counterpart that does add
// an entry.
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

void SelectionOverlayView::ToolHost::beginSelectionResize(OverlayResizeHandle handle) {
    view_.selection_.beginResize(handle);
}

void SelectionOverlayView::ToolHost::beginAnnotationResize(OverlayResizeHandle handle) {
    view_.beginAnnotationResize(handle);
}

void SelectionOverlayView::ToolHost::resizeSelectedAnnotation(Point point) {
    view_.editGesture_.resize(point);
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

// The event goes into the view's own handler unchanged, as do the two below. Nothing is converted
// here, so its coordinates must already be the ones the view expects.
void SelectionOverlayView::ToolHost::forwardMouseDragged(const platform::MouseEvent& event) {
    view_.mouseDragged(event);
}

void SelectionOverlayView::ToolHost::forwardMouseUp(const platform::MouseEvent& event) {
    view_.mouseUp(event);
}

void SelectionOverlayView::ToolHost::forwardRightMouseDown(const platform::MouseEvent& event) {
    view_.rightMouseDown(event);
}

// The view's side of the watermark tool: turning it on, and what the tool reads and asks of
// the view through its host (the canvas of a new watermark, the document's date, the panel's
// placement, the document edits and the end of the tool).

using platform::Rect;
using platform::Size;

std::string SelectionOverlayView::watermarkDefaultsKey() const {
    return watermarkPreferencesDefaultsKey(toolPreferencesContext());
}

// Open text and number edits are committed before the tool changes, so that their content is in
// the document when the watermark tool starts. If the watermark tool is already active,
// setActiveTool returns at once and the existing tool object is asked to show its panel.
void SelectionOverlayView::openWatermarkTool() {
    commitTextEditing();
    commitNumberEditing();
    closeTextOutlineToolbar();
    clearPendingTextEdit();
    setActiveTool(ActiveTool::of(OverlayToolFamily::watermark));
    selectedAnnotationIndex_.reset();
    clearColorSampler();
    // This relies on the factory having made an object for the watermark family. When the panel is
    // not shown, the function ends here without refreshing the cursor or the view, and it does not
    // switch the tool back.
    if (!activeOverlayTool_->showPanel()) return;
    refreshCursor();
    setNeedsDisplay();
}

// The whole list is replaced, so indices taken before the call can't be relied on after it. No
// history entry is made here; recordHistoryEntry is a separate call.
void SelectionOverlayView::ToolHost::setAnnotations(std::vector<CaptureAnnotation> annotations) {
    view_.document_.setAnnotations(std::move(annotations));
}

void SelectionOverlayView::ToolHost::replaceEraserMasks(std::vector<EraserMask> masks) {
    view_.document_.setEraserMasks(std::move(masks));
}

void SelectionOverlayView::ToolHost::fitWatermarksToSelection() {
    view_.fitWatermarksToSelection();
}

void SelectionOverlayView::ToolHost::recordHistoryEntry(AnnotationHistoryEntry entry) {
    view_.history_.record(std::move(entry));
    view_.document_.markEdited();
}

bool SelectionOverlayView::ToolHost::notifyHistoryChanged() {
    return view_.notifyAnnotationHistoryChanged();
}

// Returns the canvas twice over: a rectangle in points and its size in pixels. Each half can be
// fixed by the configuration independently, and what is not fixed is worked out from the
// selection, the view and the background.
SelectionOverlayView::WatermarkCanvas SelectionOverlayView::ToolHost::newWatermarkCanvas() const {
    const SelectionOverlayConfiguration& configuration = view_.configuration_;
    Rect rect;
    if (configuration.watermarkDocumentRect) {
        rect = *configuration.watermarkDocumentRect;
    } else {
        // Only the size is taken, and the origin becomes 0, 0, so the canvas is relative to the
        // selection's own corner. standardized() turns a rectangle with negative extents into one
        // with positive width and height.
        const std::optional<Rect>& locked = view_.lockedSelectionRect_;
        const Size s = (locked ? locked->standardized() : view_.bounds()).size;
        rect = Rect(0, 0, s.width, s.height);
    }
    if (configuration.watermarkPixelSize) return {rect, *configuration.watermarkPixelSize};
    double scale = view_.backingScaleFactor();
    const std::optional<platform::Image>& background = view_.backgroundImage_;
    // The background's own density takes precedence over the window's scale factor. An image 2880
    // pixels wide shown over 1440 points gives 2, so a 400 by 300 rectangle becomes 800 by 600
    // pixels. The horizontal ratio serves both axes.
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

// The panel opens beside the selection, clear of the toolbars (and of the size label), on the
// visible frame of the screen under the selection. The long-image editor keeps it over its
// document when it fits there; a pin's overlay window and the editor's are smaller than the
// panel, so the panel takes the screen rather than their bounds.
std::optional<WatermarkPanelPlacement> SelectionOverlayView::ToolHost::watermarkPanelPlacement() const {
    // Every rectangle in the placement is in screen coordinates, and the conversion needs the
    // platform window, so without one there is no placement.
    if (view_.overlayWindow_ == nullptr) return std::nullopt;
    const Rect selection = view_.selection_.currentRect().value_or(view_.bounds()).standardized();
    platform::Window& window = view_.overlayWindow_->platformWindow();
    WatermarkPanelPlacement placement;
    placement.selection = window.convertRectToScreen(selection);
    for (const std::optional<Rect>& toolbar : {view_.mainToolbar_->frame(), view_.optionsToolbar_->frame()}) {
        if (toolbar) placement.toolbars.push_back(window.convertRectToScreen(*toolbar));
    }
    // The size label is added as one more toolbar to keep clear of. Its layout is computed from
    // the locked rectangle, so it is skipped while there is none.
    if (view_.configuration_.showsSelectionMeasurementControl && view_.selection_.lockedRect()) {
        placement.toolbars.push_back(window.convertRectToScreen(
            view_.mainToolbar_->measurementControlLayout(*view_.selection_.lockedRect()).panelRect));
    }
    const Rect viewOnScreen = window.convertRectToScreen(view_.bounds());
    const platform::Point centre = placement.selection.center();
    // The vector has to stay alive until the end of the function, because screen points into it.
    const std::vector<ScreenFrames> screens = view_.selection_.currentScreens();
    const ScreenFrames* screen = nullptr;
    double best = 0;
    for (const ScreenFrames& candidate : screens) {
        const Rect& f = candidate.frame;
        // The gap is 0 while the centre lies between the two edges, otherwise the distance to the
        // nearer one. For a frame from 0 to 1920 and a centre at 2000 the three values are -2000,
        // 0 and 80, so dx is 80.
        const double dx = std::max({f.minX() - centre.x, 0.0, centre.x - f.maxX()});
        const double dy = std::max({f.minY() - centre.y, 0.0, centre.y - f.maxY()});
        if (f.contains(centre)) {
            screen = &candidate;
            break;
        }
        // The first candidate is taken whatever its distance; best starts at 0, and no distance
        // could be less than that. Later ones must be strictly nearer, so a tie keeps the earlier
        // screen. Squared distances are enough for comparing.
        if (!screen || dx * dx + dy * dy < best) screen = &candidate, best = dx * dx + dy * dy;
    }
    // If no screens are reported, the view's own rectangle on the screen stands in for the visible
    // frame.
    const Rect visible = screen ? screen->visibleFrame.standardized() : viewOnScreen;
    // The order of areas matters: the document comes first and the whole visible frame last, as
    // the fallback. Only the on-screen part of the document counts, and it is left out when
    // nothing of it is visible.
    if (view_.toolPreferencesContext() == AnnotationToolPreferencesContext::longImage) {
        const Rect document = viewOnScreen.intersection(visible);
        if (!document.isEmpty()) placement.areas.push_back(document);
    }
    placement.areas.push_back(visible);
    return placement;
}

AppLanguage SelectionOverlayView::ToolHost::interfaceLanguage() const {
    return view_.settings_.language;
}

void SelectionOverlayView::ToolHost::watermarkToolDidEnd() {
    SelectionOverlayView& view = view_;
    // The tool is cleared only if the watermark tool is still the active one, so a switch already
    // made to another tool is kept. Clearing it releases the tool object, which must not use its
    // own members after this call.
    if (view.activeTool_.isWatermark()) view.setActiveTool(ActiveTool());
    if (!view.notifyAnnotationHistoryChanged()) return;
    // The visibility check matters because ordering a window to the front would also show one that
    // had been hidden.
    if (view.overlayWindow_ != nullptr && view.overlayWindow_->platformWindow().isVisible())
        view.overlayWindow_->platformWindow().makeKeyAndOrderFront();
    view.refreshCursor();
    view.setNeedsDisplay();
}

}  // namespace tarnix
