// The view as the main toolbar's host: the selection, the screens, the active tool and the
// history the toolbar shows, and what its buttons, drag and measurement control do to the
// overlay. Also the toolbar surfaces the view routes presses by, and the scroll button's
// hand-off of the selection to the scrolling capture.

#include "overlay/selection/overlay_toolbar_host.h"

#include "overlay/core/annotation_geometry.h"
#include "overlay/selection/selection_overlay_window.h"
#include "platform/core/screen.h"
#include "platform/core/system_log.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

namespace {

using B = MainToolbarButton;
using K = CaptureAnnotationKind;

// Prints "nil" when no drawing tool is active, since the log format needs a string in any case.
const char* optionalKindName(std::optional<K> kind) {
    return kind ? annotationKindName(*kind) : "nil";
}

// The enum value is the index, so the entries must keep the order of OverlayCursorStyle; a style
// added there needs its name at the same position here.
const char* cursorName(OverlayCursorStyle style) {
    static constexpr const char* names[] = {"arrow",
                                            "crosshair",
                                            "textInput",
                                            "eyedropper",
                                            "move",
                                            "resizeLeftRight",
                                            "resizeUpDown",
                                            "resizeTopLeft",
                                            "resizeTopRight",
                                            "resizeBottomLeft",
                                            "resizeBottomRight",
                                            "rotationHandle",
                                            "eraser",
                                            "eraserLight",
                                            "brush",
                                            "brushLight",
                                            "marker",
                                            "markerLight",
                                            "eyedropperLight",
                                            "numberMark",
                                            "numberCheck",
                                            "numberCross"};
    return names[static_cast<int>(style)];
}

}  // namespace

// Hands out the view's own object, not a copy, so callers see later changes and must not keep the
// reference beyond the view's life.
const SelectionOverlayConfiguration& SelectionOverlayView::ToolbarHost::configuration() const {
    return view_.configuration_;
}

AppLanguage SelectionOverlayView::ToolbarHost::language() const {
    return view_.settings_.language;
}

std::optional<Rect> SelectionOverlayView::ToolbarHost::currentSelectionRect() const {
    return view_.selection_.currentRect();
}

// Has a value only once a selection is locked. The measurement control and the scroll request both
// depend on that.
std::optional<Rect> SelectionOverlayView::ToolbarHost::lockedSelectionRect() const {
    return view_.lockedSelectionRect_;
}

bool SelectionOverlayView::ToolbarHost::isScrollCaptureActive() const {
    return view_.scrollCaptureOverlayState_.isActive();
}

// Either source is enough: annotations present without a recorded undo entry still make undo
// available.
bool SelectionOverlayView::ToolbarHost::canUndo() const {
    return !view_.history_.undoEntries.empty() || !view_.annotations_.empty();
}

bool SelectionOverlayView::ToolbarHost::canRedo() const {
    return !view_.history_.redoEntries.empty();
}

// A drawing tool's button is lit while its family is on and the kind last chosen is one of
// its kinds (the pen and the marker share a family).
bool SelectionOverlayView::ToolbarHost::isToolActive(B button) const {
    // Buttons without a row in the tool table are never lit here, whatever state the view is in.
    const OverlayToolRow* row = toolRowForButton(button);
    if (!row) return false;
    const ActiveTool& active = view_.activeTool_;
    // For drawing tools the family alone is not enough. With the marker chosen, active.isDrawing()
    // holds for the pen's row too, and only draws() with the current kind tells the two buttons
    // apart. Other tools have a family to themselves, or are at least told apart by it alone.
    if (row->isDrawing()) return active.isDrawing() && row->draws(view_.toolSettings_.currentShapeKind);
    return active.is(row->family);
}

Rect SelectionOverlayView::ToolbarHost::windowScreenBounds() const {
    return view_.selection_.windowScreenBounds();
}

std::vector<Rect> SelectionOverlayView::ToolbarHost::screenAreasInView() const {
    return view_.selection_.screenAreasInView();
}

Rect SelectionOverlayView::ToolbarHost::toolbarScreenBounds(Point point) const {
    return view_.selection_.toolbarScreenBounds(point);
}

Rect SelectionOverlayView::ToolbarHost::layoutBounds(const Rect& rect) const {
    return view_.selection_.layoutBounds(rect);
}

std::string SelectionOverlayView::ToolbarHost::selectionSizeLabelText(const Rect& rect) const {
    return view_.selectionSizeLabelText(rect);
}

double SelectionOverlayView::ToolbarHost::selectionCornerRadius() const {
    return view_.selection_.cornerRadius();
}

bool SelectionOverlayView::ToolbarHost::isSelectionAspectRatioLocked() const {
    return view_.selection_.isAspectRatioLocked();
}

// Passes on the dirty rectangle the view currently holds, or no value when it holds none, so
// callers must handle both.
std::optional<Rect> SelectionOverlayView::ToolbarHost::frameDirtyRect() const {
    return view_.currentDrawingDirtyRect_;
}

std::optional<SelectionToolbarState::OptionsTooltipTarget>
SelectionOverlayView::ToolbarHost::optionsTooltipTarget(Point point) const {
    return view_.optionsToolbar_->tooltipTarget(point);
}

bool SelectionOverlayView::ToolbarHost::isPointOverOptionsPopup(Point point) const {
    return view_.optionsToolbar_->isPointOverPopup(point);
}

// Wider than isPointOverOptionsPopup: it goes through the view's toolbarCursorRects, which also
// covers the main toolbar and the measurement control.
bool SelectionOverlayView::ToolbarHost::isPointInToolbarArea(Point point) const {
    return view_.isPointInToolbarArea(point);
}

void SelectionOverlayView::ToolbarHost::setNeedsDisplay() {
    view_.setNeedsDisplay();
}

// Puts the view in the dragging mode for the length of the drag; toolbarDragDidEnd is the
// counterpart that takes it out again. The stroke style menu and the corner radius panel are
// closed at the start, so neither is left open while the toolbar moves.
void SelectionOverlayView::ToolbarHost::toolbarDragDidBegin() {
    view_.setCurrentCursor(sharedMoveCursor());
    view_.setInteractionMode(InteractionMode::draggingToolbar);
    view_.optionsToolbar_->closeStrokeStyleMenu();
    view_.optionsToolbar_->closeCornerRadiusPanel();
}

void SelectionOverlayView::ToolbarHost::toolbarDragDidEnd(Point point) {
    // The mode before the drag is not remembered, so a drag always ends in annotating. The mode is
    // set before the cursor is updated, so the update no longer runs under the dragging mode.
    view_.setInteractionMode(InteractionMode::annotating);
    view_.updateCursor(point);
    view_.setNeedsDisplay();
}

void SelectionOverlayView::ToolbarHost::closeOptionMenus() {
    view_.optionsToolbar_->closeMenus();
}

void SelectionOverlayView::ToolbarHost::closeToolbarPopups() {
    view_.optionsToolbar_->closePopups();
}

void SelectionOverlayView::ToolbarHost::setSelectionCornerRadius(double radius) {
    view_.selection_.setCornerRadius(radius);
}

void SelectionOverlayView::ToolbarHost::setSelectionAspectRatioLocked(bool locked) {
    view_.selection_.setAspectRatioLocked(locked);
}

void SelectionOverlayView::ToolbarHost::refreshSelectionBackground() {
    view_.refreshSelectionBackground();
}

// The first half of a button press, to be called before the action, as toolbarButtonDidPerform is
// after it. The watermark button is exempt from the closing below because toggleWatermarkTool
// decides by the tool's state: were the panel closed here first, the same press would open it
// again instead of switching it off.
void SelectionOverlayView::ToolbarHost::toolbarButtonWillPerform(B button) {
    // Another button closes the active tool's panel (the watermark tool goes with it).
    if (view_.activeOverlayTool_ && button != B::watermark) view_.activeOverlayTool_->closePanel();
    platform::systemLogf(
        "tarnix toolbar perform button=%s before text=%s eyedropper=%s shape=%s activeShape=%s",
        MainToolbar::caseName(button), platform::yesNo(view_.activeTool_.isText()),
        platform::yesNo(view_.activeTool_.isColorSampler()), platform::yesNo(view_.activeTool_.isDrawing()),
        optionalKindName(view_.activeTool_.drawingKind()));
    // Happens before the tool changes, so the drafts dropped belong to the outgoing tool. Buttons
    // such as undo or copy are not tool buttons and leave the drafts alone.
    if (isToolButton(button)) view_.leaveToolPopupsAndDrafts();
}

// The switcher holds the rules for changing tools and works on the view through the
// ToolSwitcherHost methods further down.
void SelectionOverlayView::ToolbarHost::toggleTool(B button) {
    view_.toolSwitcher_->toggle(button);
}

void SelectionOverlayView::ToolbarHost::undo() {
    view_.editCommands_.undo();
}

void SelectionOverlayView::ToolbarHost::redo() {
    view_.editCommands_.redo();
}

void SelectionOverlayView::ToolbarHost::cancelOverlay() {
    // Without a listener the press has no effect. The callback is copied because it may destroy
    // the view, and with it the member, while it is still running. The empty value reports that
    // nothing was selected.
    if (view_.selectionDidFinish) {
        auto callback = view_.selectionDidFinish;
        callback(std::nullopt);
    }
}

// May end with the view destroyed, as cancelOverlay may, so callers should not count on the host
// or the view afterwards without checking.
void SelectionOverlayView::ToolbarHost::finishSelection(CaptureCompletionAction action) {
    view_.finishSelection(action);
}

void SelectionOverlayView::ToolbarHost::requestScrollCapture() {
    view_.requestScrollCapture();
}

void SelectionOverlayView::ToolbarHost::finishScrollCapture() {
    // Does not test whether a capture is running; the caller has to choose between this and
    // finishSelection by isScrollCaptureActive. The local copy keeps the callback alive until it
    // returns.
    if (view_.scrollCaptureFinishDidRequest) {
        auto callback = view_.scrollCaptureFinishDidRequest;
        callback();
    }
}

void SelectionOverlayView::ToolbarHost::clearAllAnnotations() {
    // The order of the two tests matters: clearAll does its work in the condition itself, so it
    // must come first or a missing callback would stop the clearing. The host is told only when
    // clearAll returns true.
    if (view_.editCommands_.clearAll() && view_.configuration_.annotationHistoryChanged)
        view_.configuration_.annotationHistoryChanged();
}

// The second half of a press. It reads the view throughout, so it must not be called once an
// action has closed the overlay.
void SelectionOverlayView::ToolbarHost::toolbarButtonDidPerform(B button) {
    // Converted to window coordinates because cursorStyle expects a point in the view. With no
    // window the default point is used, which affects only the logged cursor name.
    const Point pointer = view_.overlayWindow_ != nullptr
                              ? view_.overlayWindow_->convertPointFromScreen(platform::pointerLocation())
                              : Point();
    platform::systemLogf(
        "tarnix toolbar performed button=%s after text=%s eyedropper=%s shape=%s activeShape=%s cursor=%s",
        MainToolbar::caseName(button), platform::yesNo(view_.activeTool_.isText()),
        platform::yesNo(view_.activeTool_.isColorSampler()), platform::yesNo(view_.activeTool_.isDrawing()),
        optionalKindName(view_.activeTool_.drawingKind()), cursorName(view_.cursorStyle(pointer)));
    view_.setNeedsDisplay();
}

// ---- The tool switcher's host ----

bool SelectionOverlayView::ToolbarHost::isTeachingPen() const {
    return view_.configuration_.isTeachingPen;
}

// Refers to the live tool: after setActiveTool the same reference shows the new tool, so copy it
// if the old one is still needed.
const ActiveTool& SelectionOverlayView::ToolbarHost::activeTool() const {
    return view_.activeTool_;
}

void SelectionOverlayView::ToolbarHost::setActiveTool(const ActiveTool& tool) {
    view_.setActiveTool(tool);
}

void SelectionOverlayView::ToolbarHost::commitTextEditing() {
    view_.commitTextEditing();
}

// The index counts into annotations(); no value means that nothing is selected.
std::optional<size_t> SelectionOverlayView::ToolbarHost::selectedAnnotationIndex() const {
    return view_.selectedAnnotationIndex_;
}

void SelectionOverlayView::ToolbarHost::setSelectedAnnotationIndex(std::optional<size_t> index) {
    // Stores the index as given, without a range check or a redraw, so the caller must pass a
    // position that exists in annotations() or no value.
    view_.selectedAnnotationIndex_ = index;
}

bool SelectionOverlayView::ToolbarHost::isAnnotationEditable(size_t index) const {
    return view_.isAnnotationEditable(index);
}

// Gives the view's own list. References to its elements, and indexes taken from it, can go stale
// once annotations are added or removed.
const std::vector<CaptureAnnotation>& SelectionOverlayView::ToolbarHost::annotations() const {
    return view_.annotations_;
}

std::optional<size_t> SelectionOverlayView::ToolbarHost::topmostUnmaskedMagnifierIndex() const {
    return view_.hitTesting().topmostUnmaskedMagnifierIndex();
}

OverlayInteractionMode SelectionOverlayView::ToolbarHost::interactionMode() const {
    return view_.interactionMode_;
}

void SelectionOverlayView::ToolbarHost::setInteractionMode(OverlayInteractionMode mode) {
    view_.setInteractionMode(mode);
}

void SelectionOverlayView::ToolbarHost::clearColorSampler() {
    view_.clearColorSampler();
}

void SelectionOverlayView::ToolbarHost::toggleWatermarkTool() {
    // Relies on activeOverlayTool_ being set whenever the watermark tool is active, since it is
    // used here without a test. Closing the panel is also what switches the tool off.
    if (view_.activeTool_.isWatermark()) {
        view_.activeOverlayTool_->closePanel();
    } else {
        view_.openWatermarkTool();
    }
}

void SelectionOverlayView::ToolbarHost::refreshCursor() {
    view_.refreshCursor();
}

// A tool button (clicked or by its key) closes the options toolbar's lists and panels and
// drops a drawing still under way: nothing of the outgoing tool stays open or half-drawn.
void SelectionOverlayView::leaveToolPopupsAndDrafts() {
    // The pop-ups and drafts go first, whatever the mode; the test below then only has to put the
    // mode right.
    optionsToolbar_->closePopups();
    clearDrawingDrafts();
    // Drops what the active overlay tool has under way. There may be no such tool, hence the test.
    if (activeOverlayTool_) activeOverlayTool_->cancel();
    // Only these two modes mean that a drawing was interrupted, so only they return to annotating.
    // In any other mode the mode and the mosaic caches are left as they are.
    if (interactionMode_ == InteractionMode::drawingShape ||
        interactionMode_ == InteractionMode::drawingEraserRectangle) {
        setInteractionMode(InteractionMode::annotating);
        // The drawing these caches served has just been dropped, so they are reset along with it.
        annotationLayers_.resetMosaicRedactionCaches();
    }
    setNeedsDisplay();
}

// Every toolbar surface: the main toolbar, the measurement control and the options toolbar
// with its open pop-ups. Presses on them never reach the canvas.
std::vector<Rect> SelectionOverlayView::toolbarCursorRects() const {
    std::vector<Rect> rects;
    // Surfaces that are absent, null or empty are skipped, so callers get only areas that can hold
    // a point. The rest are standardized before they are stored.
    auto add = [&rects](const std::optional<Rect>& r) {
        if (r && !r->isNull() && !r->isEmpty()) rects.push_back(r->standardized());
    };
    add(mainToolbar_->frame());
    // The measurement control is laid out from the locked selection, so it counts only when there
    // is one and the configuration shows the control.
    if (lockedSelectionRect_ && configuration_.showsSelectionMeasurementControl)
        add(mainToolbar_->measurementControlLayout(*lockedSelectionRect_).panelRect);
    // options: the options toolbar and its open pop-ups.
    for (const Rect& r : optionsToolbar_->surfaceRects()) add(r);
    return rects;
}

// Uses the same rectangles as toolbarCursorRects, so the cursor areas and the routing of presses
// cannot disagree. The list is built anew on each call, and the first hit is enough.
bool SelectionOverlayView::isPointInToolbarArea(Point point) const {
    for (const Rect& r : toolbarCursorRects()) {
        if (r.contains(point)) return true;
    }
    return false;
}

// The scroll button: hands a seed of the locked selection to the window (and through it to
// the coordinator) and enters the capturing state.
void SelectionOverlayView::requestScrollCapture() {
    // All three tests come before any change: a running capture, a missing locked selection or a
    // missing background image leaves the view untouched.
    if (scrollCaptureOverlayState_.isActive() || !lockedSelectionRect_ || !backgroundImage_) return;
    // Text and number edits are closed off before the seed is made. They stay committed even when
    // the seed fails.
    commitTextEditing();
    commitNumberEditing();
    const Rect selection = lockedSelectionRect_->standardized();
    std::optional<ScrollCaptureSeed> seed = makeScrollCaptureSeed(false, selection);
    // No seed means no capture. The open lists and menus and the selection's state have not been
    // touched yet, so there is nothing to roll back.
    if (!seed) return;
    optionsToolbar_->closeLists();
    optionsToolbar_->closeMenus();
    // The target search starts from the same rectangle the seed was made from, and before the
    // state turns to capturing.
    selection_.beginScrollCaptureTargetSearch(selection);
    setNeedsDisplay();
    selection_.setScrollCaptureOverlayState(ScrollCaptureOverlayState::capturing());
    // Called after the state is set, so whatever it updates already sees the capture as active.
    scrollCaptureOverlayStateDidChange();
    // Kept to the end so the listener finds the view fully in the capturing state. Nothing follows
    // it, and the seed has been moved away by then.
    if (scrollCaptureDidRequest) {
        auto callback = scrollCaptureDidRequest;
        callback(std::move(*seed));
    }
}

}  // namespace tarnix
